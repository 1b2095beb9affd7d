// The sample set's race: the race manager, course marker, direction gate
// and checkpoint templates with their shapes, the checkpoints level 22
// gains near its start, and level 28, "Buggy Race", on level 22's ground: a
// manager of 16 grid slots and one lap, a ring of eight markers, a
// checkpoint and a gate ("Arena" 10 of a session's race leads there).
#pragma once

#include <cstdint>
#include <vector>

#include "DataBuilder.h"

namespace databuilder {

// Creature templates, after the ordnance's:
//   152 the race manager (type 70): 1 lap at u32 word 1, the grid (16
//   {u16 x, u16 z} in 220s: two columns, eight rows back) at word 3, the
//   block offset + 1 of the table after it;
//   153 the course marker (72): width 600 (i16 word 2), depth 200 (word 3);
//   154 the direction gate (71): width 600, depth 400;
//   155 the checkpoint (58).
inline constexpr uint16_t kSampleRaceManagerTemplate = 152, kSampleCourseMarkerTemplate = 153,
                          kSampleDirectionGateTemplate = 154, kSampleCheckpointTemplate = 155;
inline constexpr uint16_t kSampleRaceCreatureCount = 156;
// Puts them into the list, grown to kSampleRaceCreatureCount with the given
// empty template.
void AddSampleRaceTemplates(std::vector<ObjectTemplateData>& templates, const ObjectTemplateData& none);
// The grid table's pointer word in the Creature block: written and listed
// as a fix-up once the block is laid out.
RelocatableBlock SampleRaceFixups(RelocatableBlock block);

// Shapes 71 to 73 in the kit: the marker's arch, the gate's sign, the
// checkpoint's pad.
inline constexpr int16_t kSampleRaceFirstShape = 71;
std::vector<Bytes> SampleRaceShapes();

// Level 22's checkpoints, on the way ahead of its first start point.
std::vector<LevelObject> SampleRaceCheckpoints();

inline constexpr int32_t kSampleRaceLevel = 28;
inline constexpr const char* kSampleRaceLevelName = "Buggy Race";
// Level 28's objects: the manager at level 22's first start point heading
// along it, the ring of markers ahead (marker 1 the start and finish), a
// checkpoint and a direction gate on the course.
std::vector<LevelObject> SampleRaceLevelObjects();

}  // namespace databuilder
