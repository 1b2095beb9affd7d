#include "SampleHerdKinds.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "SampleCreatures.h"
#include "SampleStation.h"
#include "ShapeAssembler.h"

namespace databuilder {

namespace {

constexpr double kRate = 22050;
constexpr double kPi = 3.14159265358979323846;

// The creatures' colours (the herd's): the body dark brown, the legs the
// hooves' near-black, the head and tail the pale of a muzzle.
constexpr uint16_t kBodyColour = kSampleCreatureFirstColour + 3, kLegColour = kSampleCreatureFirstColour + 5,
                   kHeadColour = kSampleCreatureFirstColour + 4;

// The feet where the ground's spring holds the body.
constexpr int16_t kFeet = -kSampleLeggedScale * 45 / 100;

int16_t I16(int v) { return static_cast<int16_t>(v); }

struct Point {
  int16_t x, y, z;
};
// A leg's model points: hip, knee, ankle (three-joint legs only) and the
// foot at rest.
struct LegModel {
  Point hip, knee, ankle, foot;
};

// Rig kind k's legs in the order the rig counts them. Spiders (kinds 0 and
// 1) and the front legs of kind 2 bend their knees up and out; kind 2's
// hind legs and the striders (3 and 4) bend forward.
std::vector<LegModel> Legs(uint32_t kind) {
  std::vector<LegModel> legs;
  const auto side = [&](int16_t hx, int16_t hz, int16_t kx, int16_t ky, int16_t kz, int16_t fx, int16_t fz) {
    legs.push_back({{hx, 0, hz}, {kx, ky, kz}, {0, 0, 0}, {fx, kFeet, fz}});
  };
  switch (kind) {
    case 0:
      for (int16_t z : {60, 0, -60})
        for (int16_t s : {1, -1}) side(I16(40 * s), z, I16(110 * s), 40, I16(z * 3 / 2), I16(150 * s), I16(z * 2));
      break;
    case 1:
      for (int16_t z : {50, -50})
        for (int16_t s : {1, -1}) side(I16(40 * s), z, I16(110 * s), 40, I16(z * 8 / 5), I16(150 * s), I16(z * 2));
      break;
    case 2:
      for (int16_t s : {1, -1}) side(I16(40 * s), 60, I16(100 * s), 30, 90, I16(120 * s), 110);
      for (int16_t s : {1, -1}) side(I16(40 * s), -60, I16(40 * s), -40, -30, I16(40 * s), -60);
      break;
    case 3:
      for (int16_t s : {1, -1}) side(I16(30 * s), 0, I16(30 * s), -45, 25, I16(30 * s), 0);
      break;
    default:
      for (int16_t s : {1, -1})
        legs.push_back(
            {{I16(30 * s), 20, 0}, {I16(30 * s), -20, 30}, {I16(30 * s), -60, -20}, {I16(30 * s), kFeet, 0}});
      break;
  }
  return legs;
}

// The body of rig kind k: a wide low one for the spiders, a long one for
// kind 2, an upright one for the striders.
ShapeBox Body(uint32_t kind) {
  switch (kind) {
    case 0:
    case 1:
      return {-45, -20, -80, 45, 30, 80, 0};
    case 2:
      return {-45, -15, -90, 45, 35, 90, 0};
    default:
      return {-35, -10, -30, 35, 70, 30, 0};
  }
}

// The head ahead of the body at rest and swung each way.
ShapeBox Head(uint32_t kind, int16_t dx, int16_t dy) {
  const ShapeBox b = Body(kind);
  return {I16(-20 + dx), I16(b.y1 - 30 + dy), b.z1, I16(20 + dx), I16(b.y1 + 5 + dy), I16(b.z1 + 40), 0};
}
ShapeBox Tail(uint32_t kind, int16_t dy) {
  const ShapeBox b = Body(kind);
  return {-8, I16(b.y1 - 20 + dy), I16(b.z0 - 50), 8, I16(b.y1 - 8 + dy), b.z0, 0};
}

// T = (attribute + 8192) << 2 in variable v: about a quarter of the way at
// -4096, three quarters at 4096.
void SwayFraction(ShapeAssembler& a, uint16_t v, uint16_t channel) {
  a.Op("Add").W({v, ShapeAssembler::Channel(channel), ShapeAssembler::Const(8192)});
  a.Op("Shl").W({v, ShapeAssembler::Var(v), ShapeAssembler::Const(2)});
}
void LerpBox(ShapeAssembler& a, uint16_t moving, uint16_t from, uint16_t to, uint16_t v) {
  for (uint16_t k = 0; k < 8; ++k)
    a.Op("Lerp", 0x03)
        .W({ShapeSlot(static_cast<uint16_t>(moving + k)), ShapeSlot(static_cast<uint16_t>(from + k)),
            ShapeSlot(static_cast<uint16_t>(to + k)), ShapeAssembler::Var(v)});
}

Bytes LeggedShape(uint32_t kind, bool sways) {
  ShapeAssembler a;
  a.flags = 0x40;  // no name follows
  a.radius = kSampleLeggedScale;
  a.AxisNormals();
  const uint16_t body = ShapeBoxCorners(a, Body(kind));
  uint16_t head = 0, headFrom = 0, headTo = 0, tail = 0, tailFrom = 0, tailTo = 0;
  if (sways) {
    head = ShapeBoxCorners(a, Head(kind, 0, 0));
    headFrom = ShapeBoxCorners(a, Head(kind, -60, 0));
    headTo = ShapeBoxCorners(a, Head(kind, 60, 0));
    tail = ShapeBoxCorners(a, Tail(kind, 0));
    tailFrom = ShapeBoxCorners(a, Tail(kind, -50));
    tailTo = ShapeBoxCorners(a, Tail(kind, 50));
  }
  // Each leg: its four model points and the three joints the rig places.
  struct LegSlots {
    uint16_t hip, knee, ankle, foot, jointFoot, jointKnee, jointAnkle;
  };
  const std::vector<LegModel> legs = Legs(kind);
  std::vector<LegSlots> slots;
  for (const LegModel& l : legs) {
    LegSlots s;
    s.hip = a.Vertex(l.hip.x, l.hip.y, l.hip.z);
    s.knee = a.Vertex(l.knee.x, l.knee.y, l.knee.z);
    s.ankle = a.Vertex(l.ankle.x, l.ankle.y, l.ankle.z);
    s.foot = a.Vertex(l.foot.x, l.foot.y, l.foot.z);
    s.jointFoot = a.Vertex(l.foot.x, l.foot.y, l.foot.z);
    s.jointKnee = a.Vertex(l.knee.x, l.knee.y, l.knee.z);
    s.jointAnkle = a.Vertex(l.ankle.x, l.ankle.y, l.ankle.z);
    slots.push_back(s);
  }
  // One collision sphere round the body.
  const uint16_t centre = a.Vertex(0, 10, 0);
  if (centre % 2 == 0) a.Vertex(0, 0, 0);  // an even number of vertices
  if (ShapeSlot(centre) > 255) throw std::logic_error("a legged shape's points must have byte-sized slots");
  a.collisionRadius = 110;
  a.CollisionOp(7).CollisionI16(static_cast<int16_t>(ShapeSlot(centre)));
  a.CollideSphere(100, ShapeSlot(centre));
  a.CollideEnd();
  a.AllSingles();

  ShapeLitBox(a, body, kBodyColour);
  if (sways) {
    SwayFraction(a, 0, 1);
    LerpBox(a, head, headFrom, headTo, 0);
    SwayFraction(a, 1, 2);
    LerpBox(a, tail, tailFrom, tailTo, 1);
    ShapeLitBox(a, head, kHeadColour);
    ShapeLitBox(a, tail, kHeadColour);
  }
  const bool threeJoint = kind == 4;
  for (size_t i = 0; i < slots.size(); ++i) {
    const LegSlots& s = slots[i];
    const uint16_t args[2] = {static_cast<uint16_t>(ShapeSlot(s.ankle) | ShapeSlot(s.foot) << 8),
                              static_cast<uint16_t>(ShapeSlot(s.hip) | ShapeSlot(s.knee) << 8)};
    const auto joint = [&](uint16_t slot, uint16_t jointKind) {
      a.Op("ObjectPoint", 0x23).W({ShapeSlot(slot), static_cast<uint16_t>(jointKind | i << 8), args[0], args[1]});
    };
    joint(s.jointFoot, 0);
    joint(s.jointKnee, 1);
    if (threeJoint) joint(s.jointAnkle, 5);
    a.Op("Line").W({kLegColour, ShapeSlot(s.hip), ShapeSlot(s.jointKnee)});
    if (threeJoint) {
      a.Op("Line").W({kLegColour, ShapeSlot(s.jointKnee), ShapeSlot(s.jointAnkle)});
      a.Op("Line").W({kLegColour, ShapeSlot(s.jointAnkle), ShapeSlot(s.jointFoot)});
    } else {
      a.Op("Line").W({kLegColour, ShapeSlot(s.jointKnee), ShapeSlot(s.jointFoot)});
    }
  }
  a.Op(0);
  return a.Build();
}

int16_t Clip(double v) { return static_cast<int16_t>(std::clamp(v, -32767.0, 32767.0)); }

// Noise through a resonance that glides from one frequency to another,
// under an envelope that rises and falls; its peak at the level.
SoundRecord Thud(double seconds, double from, double to, double level, uint32_t seed) {
  const int n = static_cast<int>(seconds * kRate);
  std::vector<double> v(static_cast<size_t>(n));
  double y1 = 0, y2 = 0, peak = 1e-9;
  for (int i = 0; i < n; ++i) {
    const double t = i / kRate, u = double(i) / n;
    const double f = from + (to - from) * u;
    const double r = 0.995, w = 2 * kPi * f / kRate;
    seed = seed * 1103515245u + 12345u;
    const double noise = (int32_t(seed >> 16 & 0x7FFF) - 16384) / 16384.0;
    const double y = noise + 2 * r * std::cos(w) * y1 - r * r * y2;
    y2 = y1, y1 = y;
    v[static_cast<size_t>(i)] = y * std::min(1.0, t / 0.005) * std::exp(-5 * t / seconds);
    peak = std::max(peak, std::abs(v[static_cast<size_t>(i)]));
  }
  SoundRecord rec;
  for (double x : v) rec.samples.push_back(Clip(x / peak * level));
  return rec;
}

// A looping groan: two low tones beating, with a slow tremolo; whole
// cycles of each so that the loop is seamless.
SoundRecord Groan(double level) {
  const int n = static_cast<int>(kRate);  // 1 s: 90 Hz, 93 Hz and 3 Hz all whole
  SoundRecord rec;
  for (int i = 0; i < n; ++i) {
    const double t = i / kRate;
    const double s = std::sin(2 * kPi * 90 * t) + 0.7 * std::sin(2 * kPi * 93 * t) + 0.3 * std::sin(2 * kPi * 270 * t);
    const double tremolo = 0.75 + 0.25 * std::sin(2 * kPi * 3 * t);
    rec.samples.push_back(Clip(s / 2.0 * tremolo * level));
  }
  return rec;
}

// A short cry: a pitch that leaps up and falls away, with its harmonics.
SoundRecord Cry(double seconds, double level) {
  const int n = static_cast<int>(seconds * kRate);
  SoundRecord rec;
  double phase = 0;
  for (int i = 0; i < n; ++i) {
    const double t = i / kRate, u = double(i) / n;
    const double f = 380 + 520 * std::sin(kPi * u) * (1 - u);
    phase += 2 * kPi * f / kRate;
    const double s = std::sin(phase) + 0.5 * std::sin(2 * phase) + 0.25 * std::sin(3 * phase);
    const double envelope = std::min(1.0, t / 0.02) * std::min(1.0, (seconds - t) / 0.15);
    rec.samples.push_back(Clip(s / 1.75 * envelope * level));
  }
  return rec;
}

}  // namespace

void AddSampleHerdKindTemplates(std::vector<ObjectTemplateData>& templates) {
  std::vector<uint16_t> ids = {kSampleWildHerdTemplate, kSampleHostileHerdTemplate, kSampleSide18Drop,
                               kSampleSwayingTemplate};
  for (uint16_t id : kSampleLeggedTemplates) ids.push_back(id);
  for (uint16_t id : ids)
    if (templates.size() <= id || templates[id].typeMinusOne != 0xFFFF)
      throw std::logic_error("Creature " + std::to_string(id) + " is not free for the herd kinds");
  // Drawn, updated, collidable, a live target and a solid body.
  const auto herd = [](uint32_t sideCode, uint16_t hitPoints, uint16_t flags) {
    ObjectTemplateData t =
        BodyTemplate(8, static_cast<uint16_t>(kSampleHerdShape), 0x127, hitPoints, 150, sideCode, 20, 256);
    MobileTemplate m;
    m.idleNoiseA = kSampleCallSound;
    m.deathNoise = kSampleDeathCrySound;
    t.mobile = m;
    HerdTemplate h;
    h.groundKind = 1;
    h.speedKind = 6;
    h.flags = flags;
    h.deadGraphic = kSampleHerdDeadShape;
    h.weights = {0, 24, 6, 5, 3, 2, 3, 0};
    t.herd = h;
    return t;
  };
  // The wild herd (side 0) stands still until a worker tames it. Tamed,
  // it wanders among its wild kin, and a beast that is herded shrugs off
  // the knocks of a herd: impacts (damage kind 1, blasts of that kind too)
  // hurt it only past 300. One ambling (at 400) into another standing
  // knocks about 230 out of each; the vehicle ramming one at half its full
  // speed (1100) about 470, at full speed about 950. At the old 20 a tamed
  // creature walking into its kin took 216 of their 300 hit points from
  // each, and a second touch killed both.
  templates[kSampleWildHerdTemplate] = herd(0, 300, 0x0002);
  templates[kSampleWildHerdTemplate].dynamic->damage[1] = {kSampleHerdKnockThreshold, 256};
  // The hostile herd (side 18): its body shows from stage 0, stage 1 bursts
  // and lasts, two marked drops as it dies.
  templates[kSampleHostileHerdTemplate] = herd(2, 400, 0x0002 | 0x0020 | (2u << 7));
  // The side-18 drop: a small solid body.
  templates[kSampleSide18Drop] = BodyTemplate(3, 1, 0x127, 100, 40, 2, 0, 256);
  templates[kSampleSide18Drop].dynamic->scale = 60;
  // The legged creatures (side 18) wander and run; dying, stage 1 bursts
  // and takes the rig away.
  const auto legged = [](uint16_t type, uint32_t rigKind, int16_t shape) {
    ObjectTemplateData t = BodyTemplate(type, static_cast<uint16_t>(shape), 0x127, 350, 120, 2, 20, 256);
    t.mobile = MobileTemplate{};
    HerdTemplate h;
    h.groundKind = 1;
    h.speedKind = rigKind >= 3 ? 9 : 6;
    h.flags = 0x0010 | 0x0020;
    h.weights = {0, 20, 6, 4, 5, 2, 3, 0};
    t.herd = h;
    t.classData = LeggedClassData(rigKind);
    return t;
  };
  for (uint32_t k = 0; k < 5; ++k)
    templates[kSampleLeggedTemplates[k]] = legged(10, k, static_cast<int16_t>(kSampleLeggedFirstShape + k));
  templates[kSampleSwayingTemplate] = legged(21, 1, kSampleSwayingShape);
}

std::vector<Bytes> SampleHerdKindShapes() {
  std::vector<Bytes> shapes;
  for (uint32_t k = 0; k < 5; ++k) shapes.push_back(LeggedShape(k, false));
  shapes.push_back(LeggedShape(1, true));
  return shapes;
}

std::vector<Range> SampleHerdKindShapeRanges(uint16_t firstIndex) {
  static_assert(kSampleSwayingShape == kSampleLeggedFirstShape + 5, "the swaying creature follows the legged ones");
  return {{firstIndex, static_cast<int16_t>(kSampleLeggedFirstShape - firstIndex)}};
}

std::vector<SampleSound> SampleHerdKindSounds() {
  return {
      {kSampleFootstepSound, Thud(0.12, 160, 90, 14000, 24)},
      {kSampleGroanSound, Groan(15000)},
      {kSampleDyingCrySound, Cry(0.5, 16000)},
  };
}

}  // namespace databuilder
