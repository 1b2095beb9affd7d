// The player's vehicle as far as the object system asks it: who hit it last
// and when, read when it dies in a network game to name the killer. The
// vehicle itself comes with the player vehicle's subsystem.
#pragma once

#include <cstdint>

#include "game/Common/DynamicObject.h"

class PlayerVehicle : public DynamicObject {
 public:
  PlayerVehicle* AsPlayerVehicle() override { return this; }

  ObjectHandle lastHitter = NoObjectHandle;
  uint32_t lastHitTick = 0;  // GameClock ticks
};
