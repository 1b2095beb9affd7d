#include "SampleExits.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "SampleFurniture.h"

namespace databuilder {

namespace {

constexpr double kRate = 22050;
constexpr double kPi = 3.14159265358979323846;
constexpr uint16_t kRock = kFurnitureFirstColour + 3, kDrumRed = kFurnitureFirstColour + 4,
                   kStraw = kFurnitureFirstColour + 5, kSoot = kFurnitureFirstColour + 9;
constexpr uint32_t kDrawnUpdated = 0x3, kBody = 0x107;
// The gate's model radius: the ring's half size r is half of it.
constexpr int16_t kGateRadius = 800, kRing = kGateRadius / 2;
// Where the vehicle's centre rides above the ground.
constexpr int16_t kDrivingHeight = 80;
constexpr int16_t kAlongX = 0x4000;

int16_t Clip(double v) { return static_cast<int16_t>(std::clamp(v, -32767.0, 32767.0)); }

SoundRecord Tones(double seconds, const std::vector<std::pair<double, double>>& partials, double wobble, double level) {
  const int n = static_cast<int>(seconds * kRate);
  SoundRecord r;
  for (int i = 0; i < n; ++i) {
    const double t = double(i) / kRate;
    double v = 0;
    for (const auto& [f, a] : partials)
      v += a * std::sin(2 * kPi * f * t * (1 + 0.01 * std::sin(2 * kPi * wobble * t)));
    r.samples.push_back(Clip(v * level));
  }
  return r;
}

// The dispenser's part: maximum, release offset.
ByteWriter DispenserData(uint32_t maximum) {
  ByteWriter w;
  w.U32(maximum).I16(0).I16(0).I16(0);
  return w;
}

ObjectTemplateData Machine(uint16_t type, uint16_t shape, uint32_t lists, uint16_t hitPoints) {
  ObjectTemplateData t = BodyTemplate(type, shape, lists, hitPoints, 1000, 0, 100, 256);
  t.classData = DispenserData(0).Data();
  return t;
}

}  // namespace

void AddSampleExitTemplates(std::vector<ObjectTemplateData>& templates) {
  for (uint16_t id : {kSampleGateTemplate, kSampleMarkerTemplate, kSampleRampTemplate, kSampleTriggerTemplate,
                      kSampleEmergingTemplate, kSampleBeaconTemplate})
    if (templates.size() <= id || templates[id].typeMinusOne != 0xFFFF)
      throw std::logic_error("Creature " + std::to_string(id) + " is not free for the level's exits");
  // The gate holds nothing: after the dispenser's part, two spare bytes,
  // the next level (80) and entry point (84), which level records override.
  ObjectTemplateData gate = Machine(30, kSampleGateShape, kDrawnUpdated, 1000);
  ByteWriter g = DispenserData(0);
  g.U16(0).U32(0).U32(0);
  gate.classData = g.Data();
  templates[kSampleGateTemplate] = gate;
  // A marker is neither drawn nor stepped: the radar reads the list.
  ObjectTemplateData marker;
  marker.typeMinusOne = 87 - 1;
  marker.lists = 0;
  templates[kSampleMarkerTemplate] = marker;
  templates[kSampleRampTemplate] = Machine(37, kSampleMachineFirstShape, kBody, 1000);
  templates[kSampleTriggerTemplate] = Machine(39, kSampleMachineFirstShape + 1, kBody, 600);
  templates[kSampleEmergingTemplate] = Machine(49, kSampleMachineFirstShape + 2, kBody, 1500);
  templates[kSampleBeaconTemplate] = Machine(47, kSampleMachineFirstShape + 3, kBody, 400);
}

std::vector<Bytes> SampleExitShapes() {
  // The ring: a square frame of half size r about its centre r up, in the
  // x-y plane, facing +z; no collision, so what passes goes through. Its
  // kind-8 point is the centre.
  const int16_t in = kRing, out = kRing + 40, top = 2 * kRing;
  const std::vector<ShapeBox> ring = {{-out, 0, -20, -in, top, 20, kRock},
                                      {in, 0, -20, out, top, 20, kRock},
                                      {-out, top, -20, out, top + 40, 20, kDrumRed},
                                      {-out, -20, -20, out, 0, 20, kSoot}};
  const Bytes gate = BoxShape({{ring, {{0, kRing, 0, 0, 8}}}}, {}, kGateRadius);
  const Bytes ramp = BoxShape({{{CentredBox(160, 0, 120, 160, kStraw), CentredBox(60, 120, 200, 60, kSoot)}, {}}},
                              {{0, 100, 0, 170}}, 260);
  const Bytes trigger = BoxShape({{{CentredBox(90, 0, 420, 90, kDrumRed), CentredBox(140, 420, 470, 140, kSoot)}, {}}},
                                 {{0, 220, 0, 150}}, 480);
  const Bytes structure = BoxShape(
      {{{CentredBox(200, 0, 600, 200, kRock), CentredBox(120, 600, 760, 120, kDrumRed)}, {}}}, {{0, 380, 0, 260}}, 780);
  const Bytes beacon = BoxShape({{{CentredBox(30, 0, 500, 30, kSoot), CentredBox(70, 500, 600, 70, kDrumRed)}, {}}},
                                {{0, 300, 0, 100}}, 600);
  // The wreck: the ring's feet and a fallen beam.
  const Bytes wreck = BoxShape({{{{-out, 0, -20, -in, kRing / 2, 20, kSoot},
                                  {in, 0, -20, out, kRing / 3, 20, kSoot},
                                  {-out, 0, 40, out, 40, 80, kRock}},
                                 {}}},
                               {}, kGateRadius);
  return {gate, ramp, trigger, structure, beacon, wreck};
}

std::vector<Range> SampleExitShapeRanges(uint16_t firstIndex) {
  return {{firstIndex, static_cast<int16_t>(kSampleGateShape - firstIndex)},
          {static_cast<uint16_t>(firstIndex + 1), static_cast<int16_t>(kSampleMachineFirstShape - firstIndex - 1)}};
}

std::vector<LevelObject> SampleExitLevel22Objects() {
  // Sunk so that the ring's centre is where the vehicle rides; turned so
  // that its ring faces along +x, the way the vehicle comes.
  return {
      {kSampleGateTemplate,
       1600,
       static_cast<int16_t>(kDrivingHeight - kRing),
       0,
       {kAlongX, 0, 0},
       {{22, {18}}, {23, {1}}}},
      {kSampleMarkerTemplate, 900, 0, 380, {0, 0, 0}, {{2, PropertyU16(1)}}},
      {kSampleMarkerTemplate, 1600, 0, 0, {0, 0, 0}, {{2, PropertyU16(2)}}},
      {kSampleMarkerTemplate,
       16384,
       0,
       16384,
       {0, 0, 0},
       {{2, PropertyU16(0)}, {6, PropertyU16(3000)}, {3, {32}}, {4, {64}}, {5, {224}}}},
  };
}

void AddSampleExitLevel18Objects(std::vector<LevelObject>& objects) {
  // South-west of the camp's start (1200, 800), out of its first view.
  objects.push_back({kSampleRampTemplate, -1800, 0, 2200, {0, 0, 0}, {{16, {0}}}});
  objects.push_back({kSampleBeaconTemplate, -2400, 0, 1400, {0, 0, 0}, {{6, PropertyI32(2)}, {22, {8}}}});
  // The trigger's link list: one entry, the structure that follows it.
  const auto structure = static_cast<uint32_t>(objects.size() + 1);
  ByteWriter links;
  links.U32(1).U32(structure + 1);
  objects.push_back({kSampleTriggerTemplate, -1400, 0, 3000, {0, 0, 0}, {{24, {10}}, {25, {1}}, {21, links.Data()}}});
  objects.push_back({kSampleEmergingTemplate,
                     -900,
                     0,
                     3400,
                     {0, 0, 0},
                     {{21, PropertyU16(256)}, {22, PropertyU16(640)}, {23, PropertyI32(10)}}});
}

std::vector<SampleSound> SampleExitSounds() {
  return {
      {14, Tones(0.8, {{620, 0.5}, {930, 0.3}}, 2.5, 14000)},              // the alarm's wail
      {26, Tones(1.0, {{90, 0.5}, {180, 0.3}, {270, 0.15}}, 0.8, 12000)},  // the gate's hum
  };
}

std::vector<std::pair<int16_t, std::string>> SampleExitTexts() {
  return {
      {281, "Gates to open"},
      {351, "This gate leads to %s"},
      {352, "This gate leads out"},
      {353, "Clear the camp first"},
      {356, "You need"},
  };
}

}  // namespace databuilder
