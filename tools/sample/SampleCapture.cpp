#include "SampleCapture.h"

#include <stdexcept>
#include <string>

#include "SampleFurniture.h"

namespace databuilder {

namespace {

constexpr uint16_t kLeaves = kFurnitureFirstColour + 1, kRock = kFurnitureFirstColour + 3,
                   kDrumRed = kFurnitureFirstColour + 4, kFenceWood = kFurnitureFirstColour + 7;

Bytes U32Bytes(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }
Bytes PointBytes(const std::array<int16_t, 3>& p) {
  Bytes out;
  for (int16_t c : p) {
    out.push_back(uint8_t(uint16_t(c)));
    out.push_back(uint8_t(uint16_t(c) >> 8));
  }
  return out;
}

ObjectTemplateData Flag(uint32_t sideCode, int16_t shape) {
  ObjectTemplateData flag;
  flag.typeMinusOne = 40 - 1;
  flag.graphic = static_cast<uint16_t>(shape);
  flag.lists = 0x3;  // drawn and updated: it is driven through, never hit
  DynamicTemplate d;
  d.hitPoints = 1000;
  d.mass = 10;
  d.sideCode = sideCode;
  flag.dynamic = d;
  return flag;
}

// A pole 300 high with its cloth in the side's colour near the top.
Bytes FlagShape(uint16_t colour) {
  return BoxShape({{{ShapeBox{-10, 0, -10, 10, 300, 10, kFenceWood}, ShapeBox{10, 190, -4, 130, 290, 4, colour}}, {}}},
                  {}, 300);
}

}  // namespace

std::vector<LevelProperty> SpawnPointProperties(uint32_t side, std::array<int16_t, 3> a, std::array<int16_t, 3> b) {
  // Key 3 holds the side less one.
  return {{3, U32Bytes(side - 1)}, {4, PointBytes(a)}, {5, PointBytes(b)}};
}

void AddSampleCaptureTemplates(std::vector<ObjectTemplateData>& templates) {
  for (uint16_t id : {kSampleFlagTemplate, kSampleOtherFlagTemplate, kSamplePadTemplate, kSampleSpawnPointTemplate}) {
    if (templates.size() <= id || templates[id].typeMinusOne != 0xFFFF)
      throw std::logic_error("Creature " + std::to_string(id) + " is not free for the capture game");
  }
  // Side codes 4 and 5 are sides 2 and 3.
  templates[kSampleFlagTemplate] = Flag(4, kSampleFlagShape);
  templates[kSampleOtherFlagTemplate] = Flag(5, kSampleOtherFlagShape);
  ObjectTemplateData pad;
  pad.typeMinusOne = 41 - 1;
  pad.graphic = kSamplePadShape;
  pad.lists = 0x3;
  pad.dynamic = DynamicTemplate{};
  templates[kSamplePadTemplate] = pad;
  // The spawn point: in no list, no graphic; side word 0 (side 1, any
  // team) until the level says; point A where the vehicle starts, on the
  // point itself; B ahead of it.
  ObjectTemplateData spawn;
  spawn.typeMinusOne = 45 - 1;
  spawn.lists = 0;
  spawn.classData = U32Bytes(0);
  for (uint8_t b : PointBytes({0, 0, 0})) spawn.classData.push_back(b);
  for (uint8_t b : PointBytes({0, 0, 600})) spawn.classData.push_back(b);
  templates[kSampleSpawnPointTemplate] = spawn;
}

std::vector<Bytes> SampleCaptureShapes() {
  // The pad: a low slab of rock, 250 across its middle, with a rim.
  const std::vector<ShapeBox> pad = {{-250, 0, -250, 250, 12, 250, kRock},
                                     {-250, 12, -250, 250, 24, -226, kFenceWood},
                                     {-250, 12, 226, 250, 24, 250, kFenceWood}};
  return {FlagShape(kDrumRed), FlagShape(kLeaves), BoxShape({{pad, {}}}, {}, 360)};
}

std::vector<Range> SampleCaptureShapeRanges(uint16_t firstIndex) {
  static_assert(kSampleOtherFlagShape == kSampleFlagShape + 1 && kSamplePadShape == kSampleFlagShape + 2,
                "the capture game's shapes follow the first flag's");
  return {{firstIndex, static_cast<int16_t>(kSampleFlagShape - firstIndex)}};
}

std::vector<LevelObject> SampleCaptureLevelObjects() {
  const SampleCaptureLane& red = kSampleCaptureLanes[0];
  const SampleCaptureLane& green = kSampleCaptureLanes[1];
  // Side codes of the pads (key 6): 4 side 2, 5 side 3.
  return {
      // Side 2's start faces +x (the vehicle turns a quarter from the
      // point), side 3's -x: towards each other.
      {kSampleSpawnPointTemplate, red.startX, 0, red.z, {0, 0, 0}, SpawnPointProperties(2, {0, 0, 0}, {0, 0, 600})},
      {kSampleSpawnPointTemplate,
       green.startX,
       0,
       green.z,
       {int16_t(-0x8000), 0, 0},
       SpawnPointProperties(3, {0, 0, 0}, {0, 0, 600})},
      // Each side's flag lies on its own pad, in the other side's way.
      {kSampleOtherFlagTemplate, red.otherFlagX, 0, red.z, {0, 0, 0}, {}},
      {kSampleFlagTemplate, green.otherFlagX, 0, green.z, {0, 0, 0}, {}},
      {kSamplePadTemplate, red.ownPadX, 0, red.z, {0, 0, 0}, {{6, U32Bytes(4)}}},
      {kSamplePadTemplate, green.ownPadX, 0, green.z, {0, 0, 0}, {{6, U32Bytes(5)}}},
  };
}

}  // namespace databuilder
