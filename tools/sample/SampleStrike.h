// The sample set's strikes: the trail strike (Creature 17, after the fixed
// cube's 16; the pickups hold 9 and 10) with its beacon, Shape 76, and the staged strike
// (Creature 11) with its tower, Shape 77, whose five parts move by the
// object's channels 1 to 5; both shapes in the kit after the drop beam's.
// Level 18 holds the trail strike on a hilltop more than 4000 from both its
// start points; the staged strike stands in no sample level (its scene
// places it).
#pragma once

#include <cstdint>
#include <vector>

#include "DataBuilder.h"

namespace databuilder {

inline constexpr uint16_t kSampleTrailStrikeTemplate = 17, kSampleStagedStrikeTemplate = 11;
inline constexpr int16_t kSampleStrikeShape = 76, kSampleStagedStrikeShape = 77;
// The hilltop of level 18's trail strike (vertex (29, -19) of level 22's
// ground): 4437 from the first start, 4093 from the other.
inline constexpr int16_t kSampleStrikeX = 29 * 128, kSampleStrikeZ = -19 * 128;

// The beacon: a plinth, a mast and a red lamp on top.
Bytes SampleStrikeShape();
// The tower: a plinth; a mast whose top sinks as channel 5 falls; a white
// cap on it that sinks into the ground as channel 2 falls; two red wings
// that droop as channels 3 and 4 fall; a red core about the mast that
// shrinks to nothing as channel 1 falls.
Bytes SampleStagedStrikeShape();

// Puts the two strikes at their ids (which must be empty): side 0, immune to
// every damage (their own blasts land on them), 300 their scale.
void AddSampleStrikeTemplates(std::vector<ObjectTemplateData>& templates);

// Level 18's trail strike on its hill.
LevelObject SampleStrikeLevelObject();

}  // namespace databuilder
