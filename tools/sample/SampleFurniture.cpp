/*
 * Builds the furniture records from short tables of numbers and scatters the pieces over a map.
 * Lists of boxes per damage stage go through one routine that turns them into a Shape record, and
 * the sounds all come from one noise generator with different settings. Colours, shapes and kinds
 * are tied together only by position: the colour values follow the order of the enum below, and
 * the kinds point at shapes by their place in the returned list, so a change to one order must be
 * made in the other too. No state is kept between calls.
 */
#include "SampleFurniture.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include "ShapeAssembler.h"

namespace databuilder {

namespace {

// Values run without gaps from 149 (kBark) to 159 (kAsh), in the same order as the table in
// AddSampleFurnitureColours.
enum Colour : uint16_t {
  kBark = kFurnitureFirstColour,
  kLeaves,
  kDryLeaves,
  kRock,
  kDrum,
  kStraw,
  kRoof,
  kFenceWood,
  kCrateWood,
  kSoot,
  kAsh,
};

using Box = ShapeBox;
using Sphere = ShapeSphere;
using Emitter = ShapeEmitter;
using Stage = ShapeStage;

// A decaying noise burst, low-passed by the smoothing factor (0 none).
std::vector<int16_t> Noise(double seconds, double decay, double smoothing, double tone, uint32_t seed) {
  std::vector<int16_t> samples;
  const int count = static_cast<int>(22050 * seconds);
  uint32_t noise = seed;
  double low = 0, phase = 0;
  for (int i = 0; i < count; ++i) {
    const double t = double(i) / 22050;
    noise = noise * 1103515245u + 12345u;
    // Bits 16 to 30 of the generator, centred to run from -1 to just under 1.
    const double n = (int32_t(noise >> 16 & 0x7FFF) - 16384) / 16384.0;
    low = smoothing * low + (1 - smoothing) * n;
    // The pitch glides down to half of tone by the end. Adding up the phase step by step keeps the
    // sine continuous while its frequency changes.
    phase += 2 * M_PI * tone * (1 - 0.5 * t / seconds) / 22050;
    const double v = (low * 0.8 + (tone > 0 ? 0.5 * std::sin(phase) : 0)) * std::exp(-decay * t);
    // With a tone the sum can reach 1.3, or 33800 after scaling, so it must be clamped to fit 16
    // bits.
    samples.push_back(static_cast<int16_t>(std::clamp(v * 26000, -32767.0, 32767.0)));
  }
  return samples;
}

}  // namespace

// Adds the vertices first (each stage's box corners and then its emitters, then the sphere
// centres), next the collision part, then the drawing part. The later parts name vertices by the
// indices gathered here, written doubled.
Bytes BoxShape(const std::vector<Stage>& stages, const std::vector<Sphere>& spheres, int32_t radius) {
  ShapeAssembler a;
  a.radius = radius;
  a.flags = 0x40;  // no name follows
  a.AxisNormals();
  struct Placed {
    uint16_t first;
    const Box* box;
  };
  std::vector<std::vector<Placed>> placed(stages.size());
  std::vector<std::vector<uint16_t>> points(stages.size());
  for (size_t s = 0; s < stages.size(); ++s) {
    for (const Box& b : stages[s].boxes) {
      uint16_t first = 0;
      for (int i = 0; i < 8; ++i) {
        // Bit 0 of the corner number picks x, bit 1 y and bit 2 z, so corner 5 is (x1, y0, z1).
        // kFaces relies on this numbering and on a box's eight indices being consecutive.
        const uint16_t v = a.Vertex((i & 1) ? b.x1 : b.x0, (i & 2) ? b.y1 : b.y0, (i & 4) ? b.z1 : b.z0);
        if (i == 0) first = v;
      }
      placed[s].push_back({first, &b});
    }
    for (const Emitter& e : stages[s].emitters) points[s].push_back(a.Vertex(e.x, e.y, e.z));
  }
  std::vector<uint16_t> centres;
  uint16_t last = 0;
  for (const Sphere& sp : spheres) centres.push_back(last = a.Vertex(sp.x, sp.y, sp.z));
  // Records stay whole words long: an even number of vertices.
  if (last % 2 == 0) a.Vertex(0, 0, 0);
  // The collision radius must reach the far side of the furthest sphere from the origin: the
  // tree's sphere at height 120 with radius 90 gives 210. It is separate from the radius passed
  // in.
  uint32_t hit = 0;
  for (const Sphere& sp : spheres)
    hit = std::max<uint32_t>(
        hit,
        static_cast<uint32_t>(std::sqrt(double(sp.x) * sp.x + double(sp.y) * sp.y + double(sp.z) * sp.z)) + sp.radius);
  a.collisionRadius = static_cast<uint16_t>(hit);
  for (size_t k = 0; k < spheres.size(); ++k) {
    a.CollisionOp(7).CollisionI16(static_cast<int16_t>(2 * centres[k]));
    a.CollideSphere(spheres[k].radius, static_cast<uint16_t>(2 * centres[k]));
  }
  a.CollideEnd();
  a.AllSingles();
  // Corner numbers of the z0, z1, x0, x1 and y1 faces, all wound the same way seen from outside as
  // long as x0 < x1, y0 < y1 and z0 < z1. The y0 face, the underside, is not drawn. kLights gives
  // each face's normal in the same order.
  static const int kFaces[5][4] = {{0, 2, 3, 1}, {5, 7, 6, 4}, {4, 6, 2, 0}, {1, 3, 7, 5}, {2, 6, 7, 3}};
  static const uint16_t kLights[5] = {0, 1, 2, 3, 5};
  for (size_t s = 0; s < stages.size(); ++s) {
    const std::string next = "stage" + std::to_string(s + 1);
    // Each stage is skipped unless channel 1 equals its value: 0, 16384, 32768 or 49152. A fifth
    // stage would wrap to 0 in 16 bits, so four is the limit.
    if (stages.size() > 1)
      a.Op("JumpDiffer", 0)
          .OffsetTo(next)
          .W({ShapeAssembler::Channel(1), ShapeAssembler::Const(static_cast<uint16_t>(s * 16384))});
    for (const Placed& p : placed[s])
      for (int f = 0; f < 5; ++f) {
        a.Op("LitQuad", 0).W({p.box->colour, static_cast<uint16_t>(2 + 2 * kLights[f])});
        for (int k = 0; k < 4; ++k) a.W(static_cast<uint16_t>(2 * (p.first + kFaces[f][k])));
      }
    for (size_t e = 0; e < points[s].size(); ++e)
      a.Op("ObjectPoint", 0x21)
          .W({static_cast<uint16_t>(2 * points[s][e]), stages[s].emitters[e].kind,
              static_cast<uint16_t>(2 * points[s][e]), stages[s].emitters[e].smoke});
    if (stages.size() > 1) a.Label(next);
  }
  a.Op(0);
  return a.Build();
}

// hx and hz are half widths: hx 18 gives a box from -18 to 18.
ShapeBox CentredBox(int16_t hx, int16_t y0, int16_t y1, int16_t hz, uint16_t colour) {
  return {static_cast<int16_t>(-hx), y0, static_cast<int16_t>(-hz), hx, y1, hz, colour};
}

void AddSampleFurnitureColours(std::vector<std::array<uint16_t, 2>>& colours) {
  // Only ever grows the list, filling any gap with mid grey; records below 149 keep their values.
  if (colours.size() < kFurnitureColourEnd) colours.resize(kFurnitureColourEnd, {0x4210, 0x0000});
  // 5-5-5 colours, as Colour records are stored: bark, leaves, dry leaves,
  // rock, drum, straw, roof, fence wood, crate wood, soot, ash.
  const uint16_t rgb[11] = {0x30E3, 0x1204, 0x3DA4, 0x420F, 0x6083, 0x66AA, 0x3905, 0x51C7, 0x5A29, 0x0C63, 0x2529};
  for (int k = 0; k < 11; ++k) colours[kFurnitureFirstColour + k] = {rgb[k], 0x0000};
}

// The order of the returned list is the order of the record numbers that SampleFurnitureKinds
// counts on. The collision spheres stay the same through all the damage stages.
std::vector<Bytes> SampleFurnitureShapes() {
  const Box trunk = CentredBox(18, 0, 130, 18, kBark);
  // The crown shrinks, then dries, and the last stage leaves a bare stump.
  const Bytes tree = BoxShape({{{trunk, CentredBox(90, 110, 300, 90, kLeaves)}, {}},
                               {{trunk, CentredBox(80, 110, 270, 80, kLeaves)}, {}},
                               {{trunk, CentredBox(60, 110, 220, 60, kDryLeaves)}, {}},
                               {{CentredBox(20, 0, 60, 20, kBark)}, {}}},
                              {{0, 120, 0, 90}}, 320);
  const Bytes rock =
      BoxShape({{{CentredBox(80, 0, 70, 60, kRock), {-40, 60, -30, 30, 110, 20, kRock}}, {}}}, {{0, 40, 0, 80}}, 140);
  // The soot band is 2 units wider than the drum on each side, so its faces stand clear of the
  // drum's instead of lying in the same plane.
  const Bytes drum =
      BoxShape({{{CentredBox(36, 0, 110, 36, kDrum), CentredBox(38, 96, 104, 38, kSoot)}, {}}}, {{0, 55, 0, 60}}, 130);
  const Box walls = CentredBox(120, 0, 140, 100, kStraw);
  // The undamaged stage has no emitter. In the later ones the smoke point sinks with the building,
  // from 230 to 200 to 100, staying 40 above the top box.
  const Bytes hut =
      BoxShape({{{walls, CentredBox(140, 140, 210, 120, kRoof)}, {}},
                {{walls, CentredBox(140, 140, 190, 120, kSoot)}, {{0, 230, 0, 1}}},
                {{CentredBox(120, 0, 120, 100, kSoot), CentredBox(90, 120, 160, 70, kRoof)}, {{0, 200, 0, 1}}},
                {{CentredBox(120, 0, 60, 100, kAsh)}, {{0, 100, 0, 1}}}},
               {{0, 90, 0, 150}}, 260);
  const Bytes fence = BoxShape({{{CentredBox(8, 0, 90, 8, kFenceWood), CentredBox(64, 30, 45, 5, kFenceWood),
                                  CentredBox(64, 60, 75, 5, kFenceWood)},
                                 {}}},
                               {{0, 45, 0, 60}}, 110);
  const Bytes crate = BoxShape({{{CentredBox(50, 0, 100, 50, kCrateWood), CentredBox(52, 45, 55, 52, kBark)}, {}}},
                               {{0, 50, 0, 60}}, 120);
  // Each stage loses 8 in half width and height, so a height must be over 24 to leave a box at the
  // last stage: 25 gives 25, 17, 9 and 1. The soot lump beside it keeps its size.
  const auto heap = [](uint16_t colour, int16_t height) {
    std::vector<Stage> stages;
    for (int k = 0; k < 4; ++k)
      stages.push_back(
          {{CentredBox(static_cast<int16_t>(70 - 8 * k), 0, static_cast<int16_t>(height - 8 * k), 55, colour),
            {10, 0, -70, 60, static_cast<int16_t>(height / 2), -40, kSoot}},
           {}});
    return stages;
  };
  const Bytes wreck = BoxShape(heap(kSoot, 50), {{0, 20, 0, 60}}, 120);
  const Bytes rubble = BoxShape(heap(kAsh, 35), {{0, 15, 0, 50}}, 110);
  const Bytes scorched = BoxShape(heap(kSoot, 25), {{0, 10, 0, 40}}, 100);
  return {tree, rock, drum, hut, fence, crate, wreck, rubble, scorched};
}

// Unlike the furniture, which stands on height 0, this body spans the origin, and so does its
// sphere.
Bytes SampleWandererShape() {
  // A long body over the camera's line, a pod on either side.
  return BoxShape(
      {{{CentredBox(40, -20, 25, 70, kDrum), {-80, -15, -35, -45, 15, 35, kSoot}, {45, -15, -35, 80, 15, 35, kSoot}},
        {}}},
      {{0, 0, 0, 80}}, 130);
}

Bytes SampleFurnitureKinds() {
  // One entry for each value an 8-bit kind can take; those not set below keep their defaults.
  std::vector<FurnitureKind> kinds(256);
  // The index is the place in SampleFurnitureShapes' list, so the scorched wreck, 8, is record 11.
  const auto shape = [](int k) { return static_cast<int16_t>(kFurnitureFirstShape + k); };
  kinds[kSampleTree] = {shape(0), 0};
  kinds[kSampleRock] = {shape(1), 2};
  kinds[kSampleDrum] = {shape(2), 3};
  kinds[kSampleHut] = {shape(3), 7};
  kinds[kSampleFence] = {shape(4), 14};
  kinds[kSampleCrate] = {shape(5), 32};
  kinds[kSampleWreck] = {shape(6), 0};
  kinds[kSampleRubble] = {shape(7), 0};
  kinds[kSampleScorched] = {shape(8), 0};
  return FurnitureKindRecord(kinds);
}

// Unsmoothed noise with the fastest decay of the three, for a short, sharp sound.
SoundRecord SampleCrack() {
  SoundRecord r;
  r.samples = Noise(0.18, 30, 0.0, 0, 777);
  return r;
}

SoundRecord SampleCrash() {
  SoundRecord r;
  r.samples = Noise(0.6, 7, 0.6, 0, 4242);
  return r;
}

// Heavy smoothing dulls the noise, and a tone falling from 70 to 35 Hz lies under it.
SoundRecord SampleBurst() {
  SoundRecord r;
  r.samples = Noise(0.45, 9, 0.85, 70, 99);
  return r;
}

// Pieces are gathered in a map first, then moved to their columns and sorted. The fixed seed makes
// the layout repeat for the same ground.
void AddSampleFurniture(MapData& map, bool hutOnTheWay) {
  uint32_t seed = 2026;
  const auto next = [&seed]() {
    seed = seed * 1664525u + 1013904223u;
    // The low bits of such a generator repeat after short periods, so they are dropped.
    return seed >> 8;
  };
  const auto height = [&map](uint32_t i, uint32_t j) {
    return static_cast<int8_t>(map.cells[((i & 511) << 9) + (j & 511)] & 0xFF);
  };
  // Tests the four corners of the coarse cell, two vertices on a side; a height of 1 or less at
  // one of them rules it out.
  const auto dry = [&](uint32_t i, uint32_t j) {
    for (uint32_t a : {0u, 2u})
      for (uint32_t b : {0u, 2u})
        if (height(i + a, j + b) <= 1) return false;
    return true;
  };
  std::map<uint32_t, FurnitureEntry> placed;  // by (j << 9) + i
  const auto put = [&](uint32_t i, uint32_t j, uint8_t kind) {
    // Wraps to the 512-vertex map and clears bit 0, leaving even numbers from 0 to 510.
    i &= 510, j &= 510;
    // The first piece on a vertex stays and later ones are dropped, so a grove may end up with
    // fewer than twenty trees. A refused piece draws no number for its entry, so changed ground
    // also shifts the random values after it.
    if (!dry(i, j) || placed.count((j << 9) + i)) return;
    placed[(j << 9) + i] = {static_cast<uint16_t>(i), static_cast<uint8_t>((next() & 15) << 4), kind};
  };
  // Groves: twenty trees about each centre.
  for (const auto& centre : std::vector<std::array<uint32_t, 2>>{{30, 16}, {60, 80}, {480, 44}, {100, 20}}) {
    for (int k = 0; k < 20; ++k) {
      // Offsets of -6 to 6, doubled below, spread a grove up to 12 vertices either way.
      const int di = static_cast<int>(next() % 13) - 6, dj = static_cast<int>(next() % 13) - 6;
      put(static_cast<uint32_t>(static_cast<int>(centre[0]) + 2 * di),
          static_cast<uint32_t>(static_cast<int>(centre[1]) + 2 * dj), kSampleTree);
    }
  }
  for (int k = 0; k < 16; ++k) put(14 + 2 * (next() % 20), 44 + 2 * (next() % 14), kSampleRock);
  for (uint32_t k = 0; k < 6; ++k) put(20 + 2 * k, 10, kSampleDrum);
  // Two rows of three, 6 apart: k = 4 lands on (46, 36).
  for (uint32_t k = 0; k < 6; ++k) put(40 + 6 * (k % 3), 30 + 6 * (k / 3), kSampleHut);
  for (uint32_t k = 0; k < 8; ++k) put(kSampleFenceI + 2 * k, kSampleFenceJ, kSampleFence);
  for (uint32_t k = 0; k < 6; ++k) put(14 + 2 * (k % 3), 18 + 2 * (k / 3), kSampleCrate);
  put(12, 26, kSampleWreck);
  put(16, 26, kSampleRubble);
  put(20, 26, kSampleScorched);
  // A hut ahead of level 22's first start point, in the line of fire; or
  // ahead and to the left of it, beside the way.
  put(10, hutOnTheWay ? 0 : 4, kSampleHut);
  // The key's upper part is j, the column: (10, 4) is stored under 2058, and 2058 >> 9 is 4.
  for (const auto& [where, entry] : placed) map.columns[where >> 9].push_back(entry);
  // Orders each column by key, including entries it held before this call.
  for (auto& line : map.columns)
    std::sort(line.begin(), line.end(), [](const FurnitureEntry& a, const FurnitureEntry& b) { return a.key < b.key; });
}

}  // namespace databuilder
