#include "SampleRace.h"

#include <cmath>
#include <stdexcept>

#include "SampleFurniture.h"

namespace databuilder {

namespace {

constexpr uint16_t kRock = kFurnitureFirstColour + 3, kDrumRed = kFurnitureFirstColour + 4,
                   kStraw = kFurnitureFirstColour + 5, kRoof = kFurnitureFirstColour + 6,
                   kSoot = kFurnitureFirstColour + 9;
constexpr uint16_t kMarkerShape = kSampleRaceFirstShape, kGateShape = kSampleRaceFirstShape + 1,
                   kCheckpointShape = kSampleRaceFirstShape + 2;
constexpr uint16_t kNoGraphicId = 0xFFFF;

// The manager's record: type and graphic, the list word (template word 0),
// laps (word 1), a spare word, the grid's pointer word (word 3, filled by
// the fix-up), then the grid table; offsets from the record's start.
constexpr uint32_t kGridWordAt = 4 + 4 * 3, kGridAt = kGridWordAt + 4;

ObjectTemplateData Plain(uint16_t type, uint16_t graphic, Bytes classData) {
  ObjectTemplateData t;
  t.typeMinusOne = static_cast<uint16_t>(type - 1);
  t.graphic = graphic;
  t.lists = 0x3;
  t.classData = std::move(classData);
  return t;
}

// Width then depth, the template's i16 words 2 and 3.
Bytes Extent(int16_t width, int16_t depth) {
  ByteWriter w;
  w.I16(width).I16(depth);
  return w.Data();
}

// Level 22's first start point, heading along +x (yaw a quarter turn).
constexpr int16_t kAlongX = 0x4000;

}  // namespace

void AddSampleRaceTemplates(std::vector<ObjectTemplateData>& templates, const ObjectTemplateData& none) {
  if (templates.size() > kSampleRaceManagerTemplate) throw std::logic_error("the race's templates come last");
  templates.resize(kSampleRaceCreatureCount, none);
  // Sixteen slots in two columns a place either side, eight rows back
  // (0xFFFF is one place back).
  ByteWriter manager;
  manager.U32(1).U32(0).U32(0);
  for (uint16_t i = 0; i < 16; ++i) manager.U16(i % 2 ? 1 : 0xFFFF).U16(static_cast<uint16_t>(-(i / 2)));
  templates[kSampleRaceManagerTemplate] = Plain(70, kNoGraphicId, manager.Data());
  templates[kSampleCourseMarkerTemplate] = Plain(72, kMarkerShape, Extent(600, 200));
  templates[kSampleDirectionGateTemplate] = Plain(71, kGateShape, Extent(600, 400));
  templates[kSampleCheckpointTemplate] = Plain(58, kCheckpointShape, {});
}

RelocatableBlock SampleRaceFixups(RelocatableBlock block) {
  if (block.entries.size() <= kSampleRaceManagerTemplate) throw std::logic_error("the block has no race manager");
  const uint32_t record = block.entries[kSampleRaceManagerTemplate];
  const uint32_t word = record + kGridWordAt, grid = record + kGridAt;
  if (grid + 64 > block.block.size()) throw std::logic_error("the race manager's grid is cut short");
  for (int i = 0; i < 4; ++i) block.block[word + i] = static_cast<uint8_t>(grid >> (8 * i));
  block.fixups.push_back(word);
  return block;
}

std::vector<Bytes> SampleRaceShapes() {
  const auto one = [](std::vector<ShapeBox> boxes, int32_t radius) {
    return BoxShape({{std::move(boxes), {}}}, {}, radius);
  };
  const auto box = [](int16_t x0, int16_t y0, int16_t z0, int16_t x1, int16_t y1, int16_t z1, uint16_t colour) {
    return ShapeBox{x0, y0, z0, x1, y1, z1, colour};
  };
  std::vector<Bytes> shapes;
  // The marker's arch across its width (local x), its banner overhead.
  shapes.push_back(one({box(-320, 0, -12, -290, 260, 12, kRock), box(290, 0, -12, 320, 260, 12, kRock),
                        box(-320, 220, -8, 320, 260, 8, kDrumRed)},
                       420));
  // The gate's sign: a post and a board facing its way.
  shapes.push_back(one({box(-8, 0, -8, 8, 180, 8, kSoot), box(-90, 120, -6, 90, 200, 6, kRoof)}, 230));
  // The checkpoint's pad, flat on the ground, radius 128.
  shapes.push_back(one({CentredBox(128, 0, 6, 128, kStraw), CentredBox(40, 6, 10, 40, kDrumRed)}, 190));
  return shapes;
}

std::vector<LevelObject> SampleRaceCheckpoints() {
  // Just ahead of the first start point (+x up the screen), then further on.
  return {
      {kSampleCheckpointTemplate, 600, 0, 0, {0, 0, 0}, {}},
      {kSampleCheckpointTemplate, 1500, 0, -400, {0, 0, 0}, {}},
  };
}

std::vector<LevelObject> SampleRaceLevelObjects() {
  std::vector<LevelObject> objects;
  // The grid stands behind marker 1, heading along +x.
  objects.push_back({kSampleRaceManagerTemplate, -300, 30, 0, {kAlongX, 0, 0}, {}});
  // Eight markers on a circle of 1400 to the left of the start line, each
  // across the way round, marker 1 on the line.
  constexpr int kMarkers = 8;
  constexpr double kRadius = 1400, kPi = 3.14159265358979323846;
  for (int k = 0; k < kMarkers; ++k) {
    const double t = 2 * kPi * k / kMarkers;
    const auto x = static_cast<int16_t>(std::lround(300 + kRadius * std::sin(t)));
    const auto z = static_cast<int16_t>(std::lround(kRadius - kRadius * std::cos(t)));
    // Heading along the way round: forward (cos t, 0, sin t).
    const auto yaw = static_cast<int16_t>(static_cast<uint16_t>(kAlongX - std::lround(t * 65536 / (2 * kPi))));
    objects.push_back({kSampleCourseMarkerTemplate,
                       x,
                       0,
                       z,
                       {yaw, 0, 0},
                       {{3, PropertyI32(k + 1)}, {4, PropertyI32((k + 1) % kMarkers + 1)}}});
  }
  // A checkpoint a little past marker 1, and a gate between markers 3 and 4
  // that a vehicle driving the wrong way round meets head on.
  objects.push_back({kSampleCheckpointTemplate, 700, 0, 60, {0, 0, 0}, {}});
  const double half = 2 * kPi * 2.5 / kMarkers;
  objects.push_back(
      {kSampleDirectionGateTemplate,
       static_cast<int16_t>(std::lround(300 + kRadius * std::sin(half))),
       0,
       static_cast<int16_t>(std::lround(kRadius - kRadius * std::cos(half))),
       {static_cast<int16_t>(static_cast<uint16_t>(kAlongX - std::lround(half * 65536 / (2 * kPi)))), 0, 0},
       {}});
  return objects;
}

}  // namespace databuilder
