#include "SampleFlocksTurrets.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <string>

#include "SampleCreatures.h"
#include "SampleFurniture.h"
#include "SampleOrdnance.h"
#include "SampleStation.h"
#include "ShapeAssembler.h"

namespace databuilder {

namespace {

constexpr double kRate = 22050;
constexpr double kPi = 3.14159265358979323846;

// The bird in the creatures' colours; the turrets in the furniture's:
// gunmetal rock, soot, ash and the drum's red.
constexpr uint16_t kFeather = kSampleCreatureFirstColour + 1, kWing = kSampleCreatureFirstColour + 3,
                   kBeak = kSampleCreatureFirstColour + 4, kEye = kSampleCreatureFirstColour + 5;
constexpr uint16_t kMetal = kFurnitureFirstColour + 3, kDark = kFurnitureFirstColour + 9,
                   kPale = kFurnitureFirstColour + 10, kRed = kFurnitureFirstColour + 4;

constexpr uint8_t kCull = 0x01;

// The six faces, culled, lit by the axis normals (0 -z, 1 +z, 2 -x, 3 +x,
// 4 -y, 5 +y).
void ClosedBox(ShapeAssembler& a, uint16_t first, uint16_t colour) {
  static const int kFaces[6][4] = {{0, 2, 3, 1}, {5, 7, 6, 4}, {4, 6, 2, 0}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 6, 7, 3}};
  for (int f = 0; f < 6; ++f) {
    a.Op("LitQuad", kCull).W({colour, static_cast<uint16_t>(2 + 2 * f)});
    for (int k = 0; k < 4; ++k) a.W(ShapeSlot(static_cast<uint16_t>(first + kFaces[f][k])));
  }
}

// The vertices a part takes, in the order the program uses them.
struct PlacedPart {
  uint16_t hub = 0, muzzle = 0, reported = 0;
  std::vector<uint16_t> boxes;
  std::vector<PlacedPart> parts;
};

PlacedPart PlaceVertices(ShapeAssembler& a, const Part& part) {
  PlacedPart placed;
  placed.hub = a.Vertex(part.hub[0], part.hub[1], part.hub[2]);
  for (const ShapeBox& b : part.boxes) placed.boxes.push_back(ShapeBoxCorners(a, b));
  if (part.hasMuzzle) {
    placed.muzzle = a.Vertex(part.muzzle[0], part.muzzle[1], part.muzzle[2]);
    placed.reported = a.Vertex(0, 0, 0);
  }
  for (const Part& p : part.parts) placed.parts.push_back(PlaceVertices(a, p));
  return placed;
}

// The child at the hub: the six axis normals lit again in its frame, so
// that its faces take the light as they are turned; its vertices placed
// again in its frame (the boxes', the muzzle's and the sub-parts' hubs),
// its boxes drawn, then its parts (each lighting the normals afresh, after
// this part's faces are drawn).
void EmitPart(ShapeAssembler& a, const Part& part, const PlacedPart& placed) {
  const uint16_t none = ShapeAssembler::Const(0), lights = 2 + 2 * 6;
  a.Op("Child", 0).W({ShapeSlot(placed.hub), part.yaw, part.pitch, none, 0, 0, 0, 0, 0, 2, lights, lights});
  const auto place = [&](uint16_t v) { a.Op("Transform", 0x03).W(ShapeSlot(v)); };
  for (uint16_t first : placed.boxes)
    for (uint16_t v = first; v < first + 8; ++v) place(v);
  if (part.hasMuzzle) place(placed.muzzle);
  for (const PlacedPart& p : placed.parts) place(p.hub);
  for (size_t k = 0; k < part.boxes.size(); ++k) ClosedBox(a, placed.boxes[k], part.boxes[k].colour);
  if (part.hasMuzzle)
    a.Op("ObjectPoint", 0x21).W({ShapeSlot(placed.reported), part.muzzleKind, ShapeSlot(placed.muzzle), part.mount});
  for (size_t k = 0; k < part.parts.size(); ++k) EmitPart(a, part.parts[k], placed.parts[k]);
  a.W(0);
}

}  // namespace

Bytes JointedShape(const Part& root, int32_t radius, int16_t sphereY, uint16_t sphereRadius,
                   const std::vector<std::array<uint16_t, 3>>& prelude) {
  std::vector<ShapeStep> steps;
  for (const auto& [op, dest, source] : prelude) steps.push_back({op, dest, ShapeAssembler::Const(0), source});
  return JointedShapeSteps(root, radius, sphereY, sphereRadius, steps);
}

Bytes JointedShapeSteps(const Part& root, int32_t radius, int16_t sphereY, uint16_t sphereRadius,
                        const std::vector<ShapeStep>& prelude) {
  ShapeAssembler a;
  a.flags = 0x40;  // no name follows
  a.radius = radius;
  a.AxisNormals();
  const PlacedPart placed = PlaceVertices(a, root);
  const uint16_t centre = a.Vertex(0, sphereY, 0);
  // Records stay whole words long: an even number of vertices.
  if (centre % 2 == 0) a.Vertex(0, 0, 0);
  a.collisionRadius = static_cast<uint16_t>(std::abs(sphereY) + sphereRadius);
  a.CollisionOp(7).CollisionI16(static_cast<int16_t>(ShapeSlot(centre)));
  a.CollideSphere(sphereRadius, ShapeSlot(centre));
  a.CollideEnd();
  a.AllSingles();
  for (const auto& step : prelude) a.Op(static_cast<uint8_t>(step.op)).W({step.dest, step.a, step.b});
  EmitPart(a, root, placed);
  a.Op(0);
  return a.Build();
}

namespace {

// The hover turrets: a round body hanging at the creature's position,
// turned by J3 and J2; on it the gun's housing at the hub above, turned by
// J5 and J1 (which the model reads negated, so they are turned back first),
// its barrel along +z to the muzzle. The glow turret carries a lamp at the
// barrel's end; the bob turret floats on a buoy below.
enum class Hover { kPlain, kGlow, kBob };

Bytes HoverShape(Hover kind) {
  const uint16_t gunYaw = ShapeAssembler::Var(0), gunPitch = ShapeAssembler::Var(1);
  Part gun;
  gun.hub[1] = 50;
  gun.yaw = gunYaw;
  gun.pitch = gunPitch;
  gun.boxes = {
      {-30, -22, -35, 30, 22, 35, kMetal}, {-11, -11, 35, 11, 11, 150, kPale}, {-15, -15, 140, 15, 15, 160, kDark}};
  gun.hasMuzzle = true;
  gun.muzzle[2] = 165;
  if (kind == Hover::kGlow) gun.boxes.push_back({-20, 22, -20, 20, 46, 20, kBeak});
  Part body;
  body.yaw = ShapeAssembler::Channel(3);
  body.pitch = ShapeAssembler::Channel(2);
  body.boxes = {
      {-80, -25, -80, 80, 25, 80, kMetal}, {-55, -50, -55, 55, -25, 55, kDark}, {-35, 25, -35, 35, 30, 35, kPale}};
  if (kind == Hover::kBob) body.boxes.push_back({-70, -110, -70, 70, -50, 70, kRed});
  body.parts = {gun};
  const uint16_t kSub = ShapeAssembler::OpcodeByName("Sub");
  return JointedShape(body, 200, 0, 100,
                      {{kSub, 0, ShapeAssembler::Channel(5)}, {kSub, 1, ShapeAssembler::Channel(1)}});
}

// The blast emplacement: a squat base on the ground, the turret on it
// turned by the gun yaw (attribute 1; 0 is the clock), the barrel on the
// turret pitched by attribute 3, its muzzle at the end. The anti-air kind
// has two long thin barrels side by side, the muzzle between their ends.
Bytes BlastShape(bool antiAir) {
  Part barrel;
  barrel.hub[1] = 45;
  barrel.hub[2] = 20;
  barrel.pitch = ShapeAssembler::Channel(3);
  barrel.boxes = {{-22, -18, -20, 22, 18, 30, kDark}, {-10, -10, 30, 10, 10, 170, kMetal}};
  if (antiAir)
    barrel.boxes = {
        {-30, -16, -20, 30, 16, 30, kDark}, {-22, -6, 30, -10, 6, 200, kPale}, {10, -6, 30, 22, 6, 200, kPale}};
  barrel.hasMuzzle = true;
  barrel.muzzle[2] = antiAir ? 205 : 175;
  Part turret;
  turret.hub[1] = 60;
  turret.yaw = ShapeAssembler::Channel(1);
  turret.boxes = {{-60, 0, -60, 60, 45, 60, kMetal}, {-40, 45, -40, 40, 60, 10, kDark}};
  turret.parts = {barrel};
  Part base;
  base.boxes = {{-100, 0, -100, 100, 60, 100, kDark}, {-110, 0, -110, 110, 15, 110, antiAir ? kPale : kRed}};
  base.parts = {turret};
  return JointedShape(base, 220, 60, 110, {});
}

// The bird, facing +z: a body, a head with a pale beak and dark eyes, two
// long wings and a tail.
Bytes BirdShape() {
  const std::vector<ShapeBox> boxes = {
      {-18, -14, -50, 18, 14, 50, kFeather}, {-12, -8, 50, 12, 12, 76, kFeather}, {-4, -2, 76, 4, 4, 96, kBeak},
      {-13, 4, 62, 13, 8, 68, kEye},         {-130, 0, -20, -18, 6, 25, kWing},   {18, 0, -20, 130, 6, 25, kWing},
      {-14, -4, -80, 14, 2, -50, kWing},
  };
  Part bird;
  bird.boxes = boxes;
  return JointedShape(bird, 140, 0, 50, {});
}

int16_t Clip(double v) { return static_cast<int16_t>(std::clamp(v, -32767.0, 32767.0)); }

// The hover turret's death: a crackling burst over a whine that falls away
// as the machine fails.
SoundRecord Failing(double seconds, double level) {
  const int n = static_cast<int>(seconds * kRate);
  std::vector<double> v(static_cast<size_t>(n));
  uint32_t seed = 40;
  double phase = 0, peak = 1e-9;
  for (int i = 0; i < n; ++i) {
    const double t = i / kRate, u = double(i) / n;
    phase += 2 * kPi * (900 - 780 * u) / kRate;
    seed = seed * 1103515245u + 12345u;
    const double noise = (int32_t(seed >> 16 & 0x7FFF) - 16384) / 16384.0;
    const double crackle = (seed >> 28) == 0 ? noise * 2 : noise * 0.3;
    const double whine = std::sin(phase) + 0.4 * std::sin(3 * phase);
    const double s = crackle * std::exp(-4 * t) + 0.6 * whine * (1 - u);
    v[static_cast<size_t>(i)] = s * std::min(1.0, t / 0.004);
    peak = std::max(peak, std::abs(v[static_cast<size_t>(i)]));
  }
  SoundRecord rec;
  for (double x : v) rec.samples.push_back(Clip(x / peak * level));
  return rec;
}

}  // namespace

void AddSampleFlockTurretTemplates(std::vector<ObjectTemplateData>& templates) {
  for (uint16_t id : {kSampleBirdTemplate, kSampleHoverTemplate, kSampleGlowTemplate, kSampleBobTemplate,
                      kSampleBlastTemplate, kSampleAntiAirTemplate, kSampleHoverWreckTemplate})
    if (templates.size() <= id || templates[id].typeMinusOne != 0xFFFF)
      throw std::logic_error("Creature " + std::to_string(id) + " is not free for the flyers and turrets");
  // All of side 18 (side code 2): drawn, updated, collidable, a live target
  // and a solid body.
  const auto armed = [](uint16_t type, int16_t shape, uint16_t hitPoints, uint16_t mass, uint8_t weaponSet,
                        int16_t awareness) {
    ObjectTemplateData t = BodyTemplate(type, static_cast<uint16_t>(shape), 0x127, hitPoints, mass, 2, 20, 256);
    MobileTemplate m;
    m.weaponSet = weaponSet;
    m.awareness = awareness;
    t.mobile = m;
    return t;
  };
  // The bird: two guns fired in turn; it attacks and escorts ahead of all
  // else, runs when hurt and wanders between: Attack, Run Away, Going Home,
  // Herding, Wander, (unread), the random bonus, Escort, (unread).
  ObjectTemplateData bird = armed(34, kSampleBirdShape, 250, 40, 2, 6000);
  bird.classData = FlockTemplatePart({500, 300, 100, 200, 150, 0, 100, 400, 0});
  templates[kSampleBirdTemplate] = bird;
  // The turrets: two guns in turn, the weapon side picks the first.
  templates[kSampleHoverTemplate] = armed(77, kSampleHoverShape, 600, 300, 4, 3500);
  templates[kSampleGlowTemplate] = armed(79, kSampleGlowShape, 600, 300, 4, 3500);
  templates[kSampleBobTemplate] = armed(80, kSampleBobShape, 500, 300, 4, 3000);
  // The emplacement: one slow heavy gun.
  templates[kSampleBlastTemplate] = armed(11, kSampleBlastShape, 1200, 2000, 3, 5000);
  // The anti-air kind (its graphic says so): a quick pair of guns that
  // reaches far up.
  templates[kSampleAntiAirTemplate] = armed(11, kSampleAntiAirShape, 1000, 2000, 4, 7000);
  // The hover turret's wreck: solid, neither a target nor alive, it drops
  // from where the turret hung and settles; knocks and fire leave it be.
  ObjectTemplateData wreck = BodyTemplate(20, kSampleWreckShape, 0x107, 2000, 400, 0, 3000, 0);
  wreck.dynamic->scale = 120;
  templates[kSampleHoverWreckTemplate] = wreck;
}

std::vector<Bytes> SampleFlockTurretShapes() {
  return {BirdShape(),       HoverShape(Hover::kPlain), HoverShape(Hover::kGlow), HoverShape(Hover::kBob),
          BlastShape(false), BlastShape(true)};
}

std::vector<Range> SampleFlockTurretShapeRanges(uint16_t firstIndex) {
  static_assert(kSampleHoverShape == kSampleBirdShape + 1 && kSampleGlowShape == kSampleBirdShape + 2 &&
                    kSampleBobShape == kSampleBirdShape + 3 && kSampleBlastShape == kSampleBirdShape + 4,
                "the turrets follow the bird");
  const auto antiAir = static_cast<uint16_t>(firstIndex + 5);
  return {{firstIndex, static_cast<int16_t>(kSampleBirdShape - firstIndex)},
          {antiAir, static_cast<int16_t>(kSampleAntiAirShape - antiAir)}};
}

std::vector<SampleSound> SampleFlockTurretSounds() { return {{kSampleHoverDeathSound, Failing(0.9, 17000)}}; }

}  // namespace databuilder
