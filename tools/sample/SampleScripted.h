// Level 20, "Scripted Road" (overlay 30): level 22's ground, untimed, from
// beside level 22's first start point along the way ahead (+x, "the road"),
// every guard, gate and scripted object of the sample set in the order a
// drive meets them, and at the road's end the escort scene and the gate on
// to level 21. Left Alt+N reaches it from level 19, the cheat menu's level
// select from anywhere.
#pragma once

#include <cstdint>
#include <vector>

#include "DataBuilder.h"
#include "SampleLevels.h"

namespace databuilder {

inline constexpr int32_t kSampleScriptedLevel = 20;
inline constexpr const char* kSampleScriptedLevelName = "Scripted Road";

// Its start points: on the road heading along it (the level select keeps
// the position the vehicle had, level 22's first start, just north of the
// road), and level 22's other.
inline constexpr int16_t kSampleScriptedRoadZ = -400;
inline constexpr SampleStartPoint kSampleScriptedStart{0, kSampleScriptedRoadZ, 90};

// The level record: the ground's settings with the road's objects.
LevelData SampleScriptedLevel(const LevelData& ground);

}  // namespace databuilder
