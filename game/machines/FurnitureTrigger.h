// A level object (type 75) that keeps a group of chained furniture
// (reaction 14) destroyed across visits of its level: its registry index
// in the level's destroyed-object set remembers that the group went.
#pragma once

#include <cstdint>

#include "game/objects/GameObject.h"

inline constexpr int kFurnitureTriggerType = 75;

class FurnitureTrigger : public GameObject {
 public:
  // Killed without a level index; otherwise takes its registry index and,
  // when the level remembers the group destroyed, removes it again.
  void OnCreated() override;
  // Removes the group; when nothing was left of it, the level remembers it
  // destroyed.
  void OnDestroy() override;

  uint32_t reaction = 14;
  uint8_t registryIndex = 255;
};
