#include "SampleCreatures.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "SampleStation.h"
#include "ShapeAssembler.h"

namespace databuilder {

namespace {

constexpr double kRate = 22050;
constexpr double kPi = 3.14159265358979323846;

enum CreatureColour : uint16_t {
  kFawn = kSampleCreatureFirstColour,
  kChestnut,
  kDun,
  kDarkBrown,
  kPale,
  kHoof,
  kCreatureColourEnd
};
static_assert(kCreatureColourEnd - kSampleCreatureFirstColour == kSampleCreatureColourCount);

// What colours a piece of the creature: its coat, or one colour whatever
// the coat.
enum class Part { kCoat, kPale, kHoof };
struct Piece {
  ShapeBox box;
  Part part;
};

int16_t I16(int v) { return static_cast<int16_t>(v); }

// A box and its mirror image about x = 0, for x0 < x1 on the positive side.
void Pair(std::vector<Piece>& out, int x0, int x1, int y0, int y1, int z0, int z1, Part part) {
  out.push_back({{I16(x0), I16(y0), I16(z0), I16(x1), I16(y1), I16(z1), 0}, part});
  out.push_back({{I16(-x1), I16(y0), I16(z0), I16(-x0), I16(y1), I16(z1), 0}, part});
}
void Wide(std::vector<Piece>& out, int hx, int y0, int y1, int z0, int z1, Part part) {
  out.push_back({{I16(-hx), I16(y0), I16(z0), I16(hx), I16(y1), I16(z1), 0}, part});
}

// The creature standing, facing +z, its feet 0.45 of its scale below its
// centre: legs with dark hooves, the body with a pale belly, the neck, the
// head with its pale muzzle, ears, short horns, dark eyes and a tail.
constexpr int kFeet = -kSampleHerdScale * 45 / 100;
std::vector<Piece> Standing() {
  std::vector<Piece> p;
  for (const auto& [z0, z1] : {std::pair{56, 74}, std::pair{-86, -68}}) {
    Pair(p, 24, 38, kFeet + 12, -12, z0, z1, Part::kCoat);
    Pair(p, 23, 39, kFeet, kFeet + 12, z0 - 1, z1 + 1, Part::kHoof);
  }
  Wide(p, 42, -24, 44, -96, 84, Part::kCoat);
  Wide(p, 34, -32, -24, -74, 62, Part::kPale);
  Wide(p, 18, 24, 76, 68, 112, Part::kCoat);
  Wide(p, 20, 54, 90, 104, 150, Part::kCoat);
  Wide(p, 15, 50, 74, 150, 172, Part::kPale);
  Pair(p, 20, 32, 80, 88, 110, 120, Part::kCoat);
  Pair(p, 9, 14, 90, 116, 112, 118, Part::kHoof);
  Pair(p, 20, 22, 74, 80, 134, 142, Part::kHoof);
  Wide(p, 5, 0, 38, -108, -96, Part::kCoat);
  Wide(p, 7, -12, 2, -111, -97, Part::kHoof);
  return p;
}

// The same turned a quarter about the z axis onto its left side (x' = y,
// y' = -x), its legs out towards -x, resting on the body's flank.
ShapeBox Lying(const ShapeBox& b) { return {b.y0, I16(-b.x1), b.z0, b.y1, I16(-b.x0), b.z1, b.colour}; }

int32_t Radius(const std::vector<Piece>& pieces) {
  double r = 0;
  for (const Piece& piece : pieces) {
    const ShapeBox& b = piece.box;
    for (int i = 0; i < 8; ++i) {
      const double x = (i & 1) ? b.x1 : b.x0, y = (i & 2) ? b.y1 : b.y0, z = (i & 4) ? b.z1 : b.z0;
      r = std::max(r, std::sqrt(x * x + y * y + z * z));
    }
  }
  return static_cast<int32_t>(std::ceil(r));
}

struct Sphere {
  int16_t x, y, z;
  uint16_t radius;
};

// The coats by attribute 9's value; any other value is fawn.
constexpr std::pair<uint16_t, uint16_t> kCoats[3] = {{3, kChestnut}, {7, kDun}, {15, kDarkBrown}};

Bytes HerdShape(bool dead) {
  std::vector<Piece> pieces = Standing();
  if (dead)
    for (Piece& piece : pieces) piece.box = Lying(piece.box);
  ShapeAssembler a;
  a.flags = 0x40;  // no name follows
  a.radius = dead ? Radius(pieces) : kSampleHerdScale;
  if (Radius(pieces) > a.radius) throw std::logic_error("the herd creature reaches past its radius");
  a.AxisNormals();
  std::vector<uint16_t> firsts;
  for (const Piece& piece : pieces) firsts.push_back(ShapeBoxCorners(a, piece.box));
  // The weapon mounts by the horns, and the collision spheres: along the
  // body and the head standing, the flank lying.
  uint16_t mounts[2] = {0, 0};
  if (!dead)
    for (int m = 0; m < 2; ++m) mounts[m] = a.Vertex(I16(m ? -12 : 12), 76, 168);
  const std::vector<Sphere> spheres = dead ? std::vector<Sphere>{{0, 0, 40, 44}, {0, 0, -45, 44}}
                                           : std::vector<Sphere>{{0, 10, 40, 55}, {0, 10, -45, 55}, {0, 70, 130, 34}};
  std::vector<uint16_t> centres;
  for (const Sphere& s : spheres) centres.push_back(a.Vertex(s.x, s.y, s.z));
  // Records stay whole words long: an even number of vertices.
  if (centres.back() % 2 == 0) a.Vertex(0, 0, 0);
  uint32_t reach = 0;
  for (const Sphere& s : spheres)
    reach = std::max<uint32_t>(
        reach,
        static_cast<uint32_t>(std::sqrt(double(s.x) * s.x + double(s.y) * s.y + double(s.z) * s.z)) + s.radius + 1);
  a.collisionRadius = static_cast<uint16_t>(reach);
  for (size_t k = 0; k < spheres.size(); ++k) {
    a.CollisionOp(7).CollisionI16(static_cast<int16_t>(ShapeSlot(centres[k])));
    a.CollideSphere(spheres[k].radius, ShapeSlot(centres[k]));
  }
  a.CollideEnd();
  a.AllSingles();

  for (size_t k = 0; k < pieces.size(); ++k)
    if (pieces[k].part != Part::kCoat) ShapeLitBox(a, firsts[k], pieces[k].part == Part::kPale ? kPale : kHoof);
  const auto coat = [&](uint16_t colour) {
    for (size_t k = 0; k < pieces.size(); ++k)
      if (pieces[k].part == Part::kCoat) ShapeLitBox(a, firsts[k], colour);
  };
  for (const auto& [value, colour] : kCoats) {
    const std::string other = "coat" + std::to_string(value);
    ShapeUnlessEqual(a, ShapeAssembler::Channel(9), value, other);
    coat(colour);
    ShapeJumpAlways(a, "coated");
    a.Label(other);
  }
  coat(kFawn);
  a.Label("coated");
  if (!dead)
    for (uint16_t m = 0; m < 2; ++m) a.Op("ObjectPoint", 0x21).W({ShapeSlot(mounts[m]), 2, ShapeSlot(mounts[m]), m});
  a.Op(0);
  return a.Build();
}

int16_t Clip(double v) { return static_cast<int16_t>(std::clamp(v, -32767.0, 32767.0)); }

// A voice: a pitch gliding from one frequency to another (with a vibrato),
// its harmonics shaped by two formants as a throat shapes them, a tremolo
// of the given rate and depth, roughness (noise on the amplitude), under an
// envelope that rises, holds and falls; its peak at the level.
SoundRecord Voice(double seconds, double from, double to, double tremolo, double depth, double rough, double level,
                  uint32_t seed) {
  const int n = static_cast<int>(seconds * kRate);
  std::vector<double> v(static_cast<size_t>(n));
  double phase = 0, noise = 0, peak = 1e-9;
  for (int i = 0; i < n; ++i) {
    const double t = i / kRate, u = double(i) / n;
    const double f = (from + (to - from) * u) * (1 + 0.015 * std::sin(2 * kPi * 5.5 * t));
    phase += 2 * kPi * f / kRate;
    double s = 0;
    for (int k = 1; k <= 12; ++k) {
      const double h = k * f;
      const double w =
          std::exp(-std::pow((h - 650) / 350, 2)) + 0.6 * std::exp(-std::pow((h - 1250) / 450, 2)) + 0.35 / k;
      s += w * std::sin(k * phase);
    }
    seed = seed * 1103515245u + 12345u;
    noise += ((int32_t(seed >> 16 & 0x7FFF) - 16384) / 16384.0 - noise) * 0.05;
    const double envelope = std::min(1.0, t / 0.06) * std::min(1.0, (seconds - t) / 0.2);
    const double beat = 1 - depth * (0.5 + 0.5 * std::cos(2 * kPi * tremolo * t));
    v[static_cast<size_t>(i)] = s * envelope * beat * (1 + rough * noise * 4);
    peak = std::max(peak, std::abs(v[static_cast<size_t>(i)]));
  }
  SoundRecord r;
  for (double x : v) r.samples.push_back(Clip(x / peak * level));
  return r;
}

LevelProperty Property(uint32_t key, const ByteWriter& w) { return {key, w.Data()}; }

}  // namespace

void AddSampleCreatureTemplates(std::vector<ObjectTemplateData>& templates) {
  for (uint16_t id : {kSampleGrazerTemplate, kSampleHunterTemplate})
    if (templates.size() <= id || templates[id].typeMinusOne != 0xFFFF)
      throw std::logic_error("Creature " + std::to_string(id) + " is not free for the herd");
  // Drawn, updated, collidable, a live target and a solid body; side code
  // 2 (side 18), which gives them AI profile 1. Hurt by every kind of
  // damage above a graze.
  const auto creature = [](uint16_t hitPoints, uint16_t mass) {
    ObjectTemplateData t = BodyTemplate(8, static_cast<uint16_t>(kSampleHerdShape), 0x127, hitPoints, mass, 2, 20, 256);
    MobileTemplate m;
    m.idleNoiseA = kSampleCallSound;
    m.idleNoiseB = kSampleOtherCallSound;
    m.attackNoise = kSampleCrySound;
    m.deathNoise = kSampleDeathCrySound;
    t.mobile = m;
    HerdTemplate h;
    // The ground's spring fades out from 0.3 to 0.6 of the scale, holding
    // the body near 0.45 above the ground, where its hooves are.
    h.groundKind = 1;
    h.flags = 0x0002;  // the dead body shows from death stage 0
    h.deadGraphic = kSampleHerdDeadShape;
    t.herd = h;
    return t;
  };
  // The grazer: unarmed, it never attacks; it runs from what hurts or
  // threatens it ahead of anything else, herds and wanders, and follows a
  // trail when one is near. Home outweighs wandering: a wander point lies
  // up to 8191 ahead, and beyond its awareness a home counts only half of
  // it, so a lighter home would let the herd stray for good; so it keeps
  // within about 400 to 1250 of home. Dying, it does not smoke. Speed kind
  // 6: an amble.
  ObjectTemplateData grazer = creature(300, 120);
  grazer.mobile->deathStyle = 1;
  grazer.herd->weights = {0, 24, 6, 5, 3, 2, 3, 0};
  grazer.herd->speedKind = 6;
  // The hunter: weapon set 4 (two guns, alternately) from a mount by each
  // horn; it attacks what its side is hostile to, never runs, and wanders
  // within about 1000 of its home, far from where the player drives
  // unless sought out. Speed kind 9: quicker than the herd.
  ObjectTemplateData hunter = creature(800, 200);
  hunter.mobile->weaponSet = 4;
  hunter.mobile->secondMount = 1;
  hunter.herd->weights = {4, 0, 5, 0, 2, 1, 2, 0};
  hunter.herd->speedKind = 9;
  templates[kSampleGrazerTemplate] = grazer;
  templates[kSampleHunterTemplate] = hunter;
}

std::vector<Bytes> SampleCreatureShapes() { return {HerdShape(false), HerdShape(true)}; }

std::vector<Range> SampleCreatureShapeRanges(uint16_t firstIndex) {
  static_assert(kSampleHerdDeadShape == kSampleHerdShape + 1, "the dead body follows the living one");
  return {{firstIndex, static_cast<int16_t>(kSampleHerdShape - firstIndex)}};
}

void AddSampleCreatureColours(std::vector<std::array<uint16_t, 2>>& colours) {
  if (colours.size() < kCreatureColourEnd) throw std::logic_error("the creatures' colours lie past the kit's");
  const uint16_t own[kSampleCreatureColourCount] = {Colour555(196, 150, 96),  Colour555(110, 54, 28),
                                                    Colour555(134, 122, 98),  Colour555(72, 50, 36),
                                                    Colour555(226, 212, 178), Colour555(40, 34, 30)};
  for (uint16_t k = 0; k < kSampleCreatureColourCount; ++k) colours[kSampleCreatureFirstColour + k] = {own[k], 0};
}

std::vector<SampleSound> SampleCreatureSounds() {
  return {
      // A low call falling a little, and a higher bleat that wavers.
      {kSampleCallSound, Voice(0.9, 170, 140, 0, 0, 0.1, 15000, 7)},
      {kSampleOtherCallSound, Voice(0.6, 330, 290, 7, 0.6, 0.15, 14000, 8)},
      // The cry of an attack: a rough bellow rising.
      {kSampleCrySound, Voice(0.7, 200, 320, 0, 0, 0.6, 18000, 13)},
      // The death cry: a long groan falling away.
      {kSampleDeathCrySound, Voice(1.3, 300, 80, 3, 0.3, 0.4, 17000, 15)},
  };
}

LevelProperty AwarenessProperty(uint16_t range) { return {17, PropertyU16(range)}; }

LevelProperty WakeDelayProperty(uint32_t milliseconds) { return Property(18, ByteWriter().U32(milliseconds)); }

LevelProperty HomeProperty(int16_t x, int16_t z) {
  return Property(20, ByteWriter().U16(static_cast<uint16_t>(x)).U16(static_cast<uint16_t>(z)));
}

LevelProperty HomeAboveProperty(int16_t x, int16_t y, int16_t z) { return {21, PropertyVector(x, y, z)}; }

LevelProperty EscortProperty(uint32_t levelIndexPlusOne) { return Property(22, ByteWriter().U32(levelIndexPlusOne)); }

LevelProperty WeightsProperty(const std::array<uint16_t, 8>& weights) {
  ByteWriter w;
  for (uint16_t weight : weights) w.U16(weight);
  return Property(24, w);
}

std::vector<LevelObject> SampleCreatureLevel22Objects() {
  // Start points and homes: x, z, home x, home z, heading (the first
  // orientation word turns a level object about y). The homes lie 600 to
  // 750 short of the fence line (z 4352, x 2048 to 3840) and well inside
  // its ends, the last by the crates (x 1792 to 2304, z 2304 to 2560); the
  // wrecks at z 3328 (x 1536, 2048, 2560) stand between. The line's touch
  // kills, and a grazer steering round something may still brush it (one
  // standing in a blocked cell walks on at half speed), so homes nearer the
  // line, or by its ends, lose grazers on it within a minute: from here
  // they wander up to the line and back, and round its ends seldom.
  struct Grazer {
    int16_t x, z, homeX, homeZ;
    int16_t heading;
  };
  constexpr Grazer kGrazers[6] = {{2600, 3500, 2650, 3700, 0x1000},  {2900, 3700, 2900, 3750, -0x3000},
                                  {3350, 3600, 3250, 3700, 0x6000},  {2900, 3450, 2800, 3650, 0x2800},
                                  {3300, 3300, 3100, 3600, -0x1800}, {2150, 2850, 2250, 3150, 0x4000}};
  // Their centres where the ground's spring holds them.
  constexpr int16_t kAbove = kSampleHerdScale / 2;
  std::vector<LevelObject> out;
  for (const Grazer& g : kGrazers) {
    LevelObject o{kSampleGrazerTemplate, g.x, kAbove, g.z, {g.heading, 0, 0}, {HomeProperty(g.homeX, g.homeZ)}};
    if (&g == &kGrazers[5]) o.properties.push_back(WakeDelayProperty(kSampleDormantGrazerDelay));
    out.push_back(std::move(o));
  }
  // The hunter on the far side of the fence's west end, its home where it
  // stands.
  out.push_back({kSampleHunterTemplate, 600, kAbove, 7000, {-0x4000, 0, 0}, {}});
  return out;
}

}  // namespace databuilder
