// The weapon bank of armed objects.
#pragma once

#include <cstdint>

#include "kit/core/Math3D.h"

class DynamicObject;

// The weapons of an armed object, as far as the passes and searches ask
// them: one mount whose position the drawn model sets, and the count of the
// times the pending shots were let go.
class WeaponBank {
 public:
  // Stops the bank's looping firing sound.
  void StopSound() { ++soundStops; }
  // The current weapon's next mount: without use mounts, or while the mount
  // holds no position, the owner's position.
  ShortVector GetMuzzlePosition(int32_t useMounts, const DynamicObject* owner) const;
  // Launches the pending shots.
  void ProcessShots(DynamicObject* owner);

  uint32_t soundStops = 0;
  ShortVector mountPosition{0, 0, 0};
  bool mountValid = false;
  uint32_t shotsProcessed = 0;
};
