// The sample set's capture game: the two sides' flags (type 40) of sides 2
// and 3, the sides' pad (type 41, its side from the level) and the spawn
// point (type 45, its side and start from the level), their Shapes in
// overlay 48, and level 26 on level 22's ground: the two sides' starts face
// each other on one line along x, 1600 apart (in the guns' reach), and a
// straight drive from a start passes over the other side's flag, lying on
// its own side's pad, and then over its own side's pad.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "DataBuilder.h"

namespace databuilder {

// The first free ids of the kit's list.
inline constexpr uint16_t kSampleFlagTemplate = 18, kSampleOtherFlagTemplate = 19, kSamplePadTemplate = 32,
                          kSampleSpawnPointTemplate = 35;
// Puts them at their ids, which must be free.
void AddSampleCaptureTemplates(std::vector<ObjectTemplateData>& templates);

inline constexpr int16_t kSampleFlagShape = 730, kSampleOtherFlagShape = 731, kSamplePadShape = 732;
// The three, in that order.
std::vector<Bytes> SampleCaptureShapes();
std::vector<Range> SampleCaptureShapeRanges(uint16_t firstIndex);

inline constexpr int32_t kSampleCaptureLevel = 26;
inline constexpr const char* kSampleCaptureLevelName = "Capture Arena";
// Each side's lane across the ground at its z: its start (side 2 faces +x,
// side 3 -x), the other side's flag and its own pad ahead of it. Both lanes
// are one line: each flag lies on its side's pad, and each start faces the
// other's.
struct SampleCaptureLane {
  int16_t startX, otherFlagX, ownPadX, z;
};
inline constexpr SampleCaptureLane kSampleCaptureLanes[2] = {{-800, -250, 250, 0}, {800, 250, -250, 0}};
// A spawn point's level properties: its side, points A and B.
std::vector<LevelProperty> SpawnPointProperties(uint32_t side, std::array<int16_t, 3> a, std::array<int16_t, 3> b);
std::vector<LevelObject> SampleCaptureLevelObjects();

}  // namespace databuilder
