// The arena games as the player reaches them: the ball with its two team
// bytes, and the race (game/objects/Race.h, which its callers find here).
#pragma once

#include <cstdint>

#include "game/objects/DynamicObject.h"
#include "game/objects/Race.h"

// The ball of the ball game.
class Ball : public DynamicObject {
 public:
  Ball();
  ~Ball() override;
  // The ball's state and its holder (the host's reset sets 1, then 4).
  void SetState(int32_t newState, ObjectHandle newHolder) {
    state = newState;
    holder = newHolder;
  }
  int32_t state = 0;
  ObjectHandle holder = NoObjectHandle;
};
// The ball, or null without a ball game.
Ball* Ball_Get();
// The ball game's two team bytes; bit 7 set while a team waits.
extern uint8_t BallTeamBytes[2];
