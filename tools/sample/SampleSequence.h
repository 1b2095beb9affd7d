// The sample set's scripted scenes: Creature 142, the script actor (type
// 90) in no list, on Shape 117 (the vehicle: the escort's actor B shows as
// the player's vehicle); Creature 69, the scripted sequence (type 88), and
// Creature 70, the path mover (type 78), updated and never drawn; and
// level 21 (overlay 31), the scripted sequence along a route of path nodes
// (template 7) over level 22's ground, with its groups: intro, two dormant
// grazers; attack, three side-18 hunters; destroy, three bodies; final,
// two workers; and a dormant grazer leading.
#pragma once

#include <array>
#include <vector>

#include "DataBuilder.h"

namespace databuilder {

inline constexpr uint16_t kSampleScriptActorTemplate = 142, kSampleSequenceTemplate = 69, kSamplePathMoverTemplate = 70,
                          kSamplePathNodeTemplate = 7;
// Puts them at their ids, which must be free.
void AddSampleSequenceTemplates(std::vector<ObjectTemplateData>& templates);

inline constexpr int32_t kSampleSequenceLevel = 21;
inline constexpr const char* kSampleSequenceLevelName = "Sunken Yard";
// A route of path nodes at level indices first, first + 1, ... through the
// points (height above the ground), its head following itself.
void AddSamplePathRoute(std::vector<LevelObject>& objects, const std::vector<std::array<int16_t, 3>>& points);
// Level 21's objects and the sequence's record, added to the level.
void AddSampleSequenceLevel(LevelData& level);

}  // namespace databuilder
