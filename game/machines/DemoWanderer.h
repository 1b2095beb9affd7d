// The attract mode's wanderer (object type 93): the camera rides on it over
// the level. It flies from one randomly chosen physical object to the next,
// keeping between 300 and 1500 above the ground, level and unhidden.
#pragma once

#include <cstdint>

#include "game/objects/DynamicObject.h"

inline constexpr uint32_t kDemoWandererType = 93;
inline constexpr uint16_t kDemoWandererTemplate = 52;

class AiTarget;

class DemoWanderer : public DynamicObject {
 public:
  // A target within this is reached: the next update chooses another.
  static constexpr int32_t kReached = 2000;
  static constexpr int32_t kLowest = 300, kClimbBelow = 1200, kHighest = 1500, kTopSpeed = 3000;

  ~DemoWanderer() override;
  void Update(uint32_t dt) override;
  // Never hidden: the camera's first-person view looks out of it.
  bool SetHidden(uint8_t hidden) override { return !hidden; }

  int32_t speed = 0;
  AiTarget* target = nullptr;  // owned
};

// A wanderer made from Creature record 52 (no position, no owner), or null
// when it cannot be made.
DynamicObject* DemoWanderer_Create();
