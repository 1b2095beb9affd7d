#include "SampleExits.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "SampleFurniture.h"
#include "SampleStation.h"
#include "ShapeAssembler.h"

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

// A machine's shape: its fixed boxes, and boxes that a channel moves.
struct MachineParts {
  std::vector<ShapeBox> fixed;
  // Turned about the hub by the channel: about y (a spin) or z (a dial).
  int16_t hub[3] = {0, 0, 0};
  bool aboutZ = false;
  uint16_t channel = 0;
  std::vector<ShapeBox> turning;
  // Lerped between two places by the channel (0 the first, 65535 the
  // second): a door.
  std::vector<std::pair<ShapeBox, ShapeBox>> sliding;
  // A point of kind 9 (where a spawner lets its objects out), when given.
  bool spawnPoint = false;
  int16_t spawnAt[3] = {0, 0, 0};
  int16_t sphereY = 0;
  uint16_t sphereRadius = 0;
  int32_t radius = 0;
};

Bytes MachineShape(const MachineParts& m) {
  ShapeAssembler a;
  a.radius = m.radius;
  a.flags = 0x40;  // no name follows
  a.AxisNormals();
  std::vector<std::pair<uint16_t, uint16_t>> fixed, turning;
  for (const ShapeBox& b : m.fixed) fixed.push_back({ShapeBoxCorners(a, b), b.colour});
  for (const ShapeBox& b : m.turning) turning.push_back({ShapeBoxCorners(a, b), b.colour});
  struct Slide {
    uint16_t from, to, moving, colour;
  };
  std::vector<Slide> slides;
  for (const auto& [closed, open] : m.sliding) {
    const uint16_t from = ShapeBoxCorners(a, closed), to = ShapeBoxCorners(a, open);
    slides.push_back({from, to, ShapeBoxCorners(a, closed), closed.colour});
  }
  const uint16_t hub = a.Vertex(m.hub[0], m.hub[1], m.hub[2]);
  const uint16_t centre = a.Vertex(0, m.sphereY, 0);
  const uint16_t spawn = a.Vertex(m.spawnAt[0], m.spawnAt[1], m.spawnAt[2]);
  // Records stay whole words long: an even number of vertices.
  if (spawn % 2 == 0) a.Vertex(0, 0, 0);
  a.collisionRadius = static_cast<uint16_t>(m.sphereY + m.sphereRadius);
  a.CollisionOp(7).CollisionI16(static_cast<int16_t>(ShapeSlot(centre)));
  a.CollideSphere(m.sphereRadius, ShapeSlot(centre));
  a.CollideEnd();
  a.AllSingles();
  for (const auto& [first, colour] : fixed) ShapeLitBox(a, first, colour);
  for (const Slide& sl : slides) {
    ShapeLerpBox(a, sl.moving, sl.from, sl.to, m.channel);
    ShapeLitBox(a, sl.moving, sl.colour);
  }
  if (!turning.empty()) {
    // A child at the hub turned by the channel; its boxes, given about the
    // hub, are placed again in its frame.
    const uint16_t angle = ShapeAssembler::Channel(m.channel), none = ShapeAssembler::Const(0);
    a.Op("Child", 0)
        .W({ShapeSlot(hub), m.aboutZ ? none : angle, none, m.aboutZ ? angle : none, 0, 0, 0, 0, 0, 0, 0, 0});
    for (const auto& [first, colour] : turning)
      for (uint16_t v = first; v < first + 8; ++v) a.Op("Transform", 0x03).W(ShapeSlot(v));
    for (const auto& [first, colour] : turning) ShapeLitBox(a, first, colour);
    a.W(0);
  }
  if (m.spawnPoint) a.Op("ObjectPoint", 0x21).W({ShapeSlot(spawn), 9, ShapeSlot(spawn), 0});
  a.Op(0);
  return a.Build();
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
  // Level 18's machines stand fixed (flag bit 3): nothing shoves them, and
  // a lander takes them for its landing sites.
  constexpr uint32_t kFixedBody = kBody | 0x8;
  templates[kSampleRampTemplate] = Machine(37, kSampleMachineFirstShape, kFixedBody, 1000);
  templates[kSampleTriggerTemplate] = Machine(39, kSampleMachineFirstShape + 1, kFixedBody, 600);
  templates[kSampleEmergingTemplate] = Machine(49, kSampleMachineFirstShape + 2, kFixedBody, 1500);
  templates[kSampleBeaconTemplate] = Machine(47, kSampleMachineFirstShape + 3, kFixedBody, 400);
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
  // The trigger: a red column under a cap, a dial on each face whose hand
  // turns with its countdown (channel 2: 65535 at rest, upright).
  MachineParts t;
  t.fixed = {CentredBox(90, 0, 420, 90, kDrumRed),
             CentredBox(140, 420, 470, 140, kSoot),
             {-70, 230, -100, 70, 370, -90, kStraw},
             {-70, 230, 90, 70, 370, 100, kStraw}};
  t.hub[1] = 300;
  t.aboutZ = true;
  t.channel = 2;
  t.turning = {{-8, 0, -112, 8, 64, -100, kSoot}, {-8, 0, 100, 8, 64, 112, kSoot}};
  t.sphereY = 220;
  t.sphereRadius = 150;
  t.radius = 480;
  const Bytes trigger = MachineShape(t);
  const Bytes structure = BoxShape(
      {{{CentredBox(200, 0, 600, 200, kRock), CentredBox(120, 600, 760, 120, kDrumRed)}, {}}}, {{0, 380, 0, 260}}, 780);
  // The beacon: a mast with a lamp on top and a reflector round it, spun
  // by the alarm's rising level (channel 2, the phase).
  MachineParts b;
  b.fixed = {CentredBox(30, 0, 500, 30, kSoot), CentredBox(40, 500, 600, 40, kDrumRed),
             CentredBox(50, 600, 620, 50, kSoot)};
  b.hub[1] = 550;
  b.channel = 2;
  b.turning = {{40, -40, -30, 130, 40, 30, kStraw}, {-130, -25, -12, -40, 25, 12, kRock}};
  b.sphereY = 300;
  b.sphereRadius = 100;
  b.radius = 640;
  const Bytes beacon = MachineShape(b);
  // The wreck: the ring's feet and a fallen beam.
  const Bytes wreck = BoxShape({{{{-out, 0, -20, -in, kRing / 2, 20, kSoot},
                                  {in, 0, -20, out, kRing / 3, 20, kSoot},
                                  {-out, 0, 40, out, 40, 80, kRock}},
                                 {}}},
                               {}, kGateRadius);
  // The wave spawner: a hut whose door (channel 7) slides up before a
  // release; its bodies come out at the kind-9 point before the door.
  MachineParts w;
  w.fixed = {{-160, 0, -140, 160, 200, 140, kRock},  {-180, 200, -160, 180, 230, 160, kSoot},
             {-160, 0, -160, -50, 200, -140, kRock}, {50, 0, -160, 160, 200, -140, kRock},
             {-50, 150, -160, 50, 200, -140, kRock}, {-50, 0, -143, 50, 150, -141, kSoot}};
  w.channel = 7;
  w.sliding = {{{-50, 0, -170, 50, 150, -160, kDrumRed}, {-50, 140, -170, 50, 290, -160, kDrumRed}}};
  w.spawnPoint = true;
  w.spawnAt[2] = -300;
  w.sphereY = 110;
  w.sphereRadius = 160;
  w.radius = 320;
  return {gate, ramp, trigger, structure, beacon, wreck, MachineShape(w)};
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
      {kSampleMarkerTemplate, kSampleStationX, 0, kSampleStationZ, {0, 0, 0}, {{2, PropertyU16(1)}}},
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

void AddSampleExitLevel18Gate(std::vector<LevelObject>& objects) {
  // Turned half a turn: a ring passes what comes along its own -z, here
  // from the start along the world's -z.
  constexpr int16_t kX = 1200, kZ = -2200, kAlongMinusZ = static_cast<int16_t>(0x8000);
  objects.push_back({kSampleGateTemplate,
                     kX,
                     static_cast<int16_t>(kDrivingHeight - kRing),
                     kZ,
                     {kAlongMinusZ, 0, 0},
                     {{22, {7}}, {23, {1}}}});
  objects.push_back({kSampleMarkerTemplate, kX, 0, kZ, {0, 0, 0}, {{2, PropertyU16(2)}}});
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
