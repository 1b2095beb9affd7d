/*
 * Draws the particle images by formula and adds them to a graphic set. The drawing functions
 * return 16-bit texel images in which 0 stands for the colour key, and Pack keeps drawn texels
 * away from 0. AddSampleParticleGraphics chooses size, colours, noise seed and blend flags, and
 * files the images under the ids of ParticleGraphics.h. Nothing here depends on run-time state, so
 * the images come out the same on each run.
 */
#include "SampleParticles.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "game/objects/ParticleGraphics.h"

namespace databuilder {

namespace {

namespace pg = particle_graphics;

// 16-bit texels, colour 0 the key: smoke, dust, water and chips keyed,
// fire and light keyed and additive.
constexpr uint16_t kWide = 0x0002, kKeyed = 0x0001, kAdditive = 0x0010;
constexpr uint16_t kSoft = kWide | kKeyed, kBright = kWide | kKeyed | kAdditive;

struct Rgb {
  double r, g, b;  // 0..31
};

// Rounds and clamps each channel to 1..31 and packs red highest, so a drawn texel cannot turn into
// the key colour 0. {31, 22, 6} gives 0x7EC6.
uint16_t Pack(Rgb c) {
  const auto q = [](double v) { return static_cast<uint16_t>(std::clamp(std::lround(v), 1l, 31l)); };
  return static_cast<uint16_t>(q(c.r) << 10 | q(c.g) << 5 | q(c.b));
}

// A little fixed noise per texel, -1..1.
double Noise(int x, int y, int seed) {
  // Unsigned products wrap, so the hash is well defined and repeats for the same texel and seed.
  uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + uint32_t(seed) * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  // The low 16 bits, 0..65535, divided by 32767.5 give 0..2, and less 1 that is -1..1.
  return double((h ^ (h >> 16)) & 0xFFFF) / 32767.5 - 1;
}

// A round blob: the colour from the centre's to the rim's, cut at the edge
// (a ragged one with roughness).
TexelImage Blob(uint16_t size, Rgb centre, Rgb rim, double roughness, int seed) {
  return TexelImage::Colours(size, size, [=](int x, int y) -> uint16_t {
    const double h = size / 2.0;
    // Distance of the texel's centre in units of the radius, so 1 is the rim. The noise shifts it
    // and so frays the edge.
    const double d = std::hypot(x + 0.5 - h, y + 0.5 - h) / h + roughness * Noise(x, y, seed);
    if (d >= 1) return 0;
    // Squared, the centre's colour reaches far out: halfway to the rim only a quarter of the
    // change has happened.
    const double t = d * d;
    return Pack(
        {centre.r + (rim.r - centre.r) * t, centre.g + (rim.g - centre.g) * t, centre.b + (rim.b - centre.b) * t});
  });
}

// A flame: a drop narrowing upward, yellow at its root.
TexelImage Flame(uint16_t size, double fill) {
  return TexelImage::Colours(size, size, [=](int x, int y) -> uint16_t {
    const double u = (x + 0.5) / size - 0.5, v = (y + 0.5) / size;  // v 0 top
    // v is at least half a texel, so width stays above 0 and the division below holds. A fill of
    // 0.55 leaves the lowest 55% of the rows.
    const double width = 0.5 * fill * std::sqrt(std::max(v, 0.0)) * (1.2 - v * 0.4);
    if (std::abs(u) >= width || v < 1 - fill) return 0;
    const double heat = 1 - std::abs(u) / width;
    return Pack({31, 10 + 20 * heat * v, 2 + 12 * heat * v * v});
  });
}

TexelImage Ring(uint16_t size, double radius, double width) {
  return TexelImage::Colours(size, size, [=](int x, int y) -> uint16_t {
    const double d = std::hypot(x + 0.5 - size / 2.0, y + 0.5 - size / 2.0);
    // 1 on the circle itself, falling to 0 at width texels to either side of it.
    const double t = 1 - std::abs(d - radius) / width;
    if (t <= 0) return 0;
    return Pack({20 + 10 * t, 26 + 5 * t, 31});
  });
}

}  // namespace

void AddSampleParticleGraphics(GraphicSet& graphics, const GraphicFile& file) {
  const auto add = [&](int16_t id, uint16_t flags, TexelImage image) {
    graphics.Add(file, static_cast<uint16_t>(id), ColourRecord(flags), std::move(image));
  };
  add(pg::kSpark, kBright, Blob(8, {31, 31, 26}, {31, 22, 6}, 0, 1));
  for (int k = 0; k < 4; ++k) add(static_cast<int16_t>(pg::kFlame + k), kBright, Flame(16, 0.55 + 0.15 * k));
  const Rgb fire[4][2] = {
      {{31, 31, 24}, {31, 18, 4}}, {{31, 26, 10}, {28, 10, 2}}, {{30, 16, 4}, {18, 4, 1}}, {{14, 8, 4}, {6, 5, 4}}};
  // The last, darkest image goes in without the additive bit, so it covers what is behind it
  // instead of brightening it.
  for (int k = 0; k < 4; ++k)
    add(static_cast<int16_t>(pg::kFireball + k), k < 3 ? kBright : kSoft,
        Blob(32, fire[k][0], fire[k][1], 0.12, 10 + k));
  const Rgb smoke[4] = {{24, 24, 24}, {17, 17, 18}, {9, 9, 10}, {16, 13, 9}};
  for (int k = 0; k < 4; ++k)
    add(static_cast<int16_t>(pg::kSmoke + k), kSoft,
        Blob(32, smoke[k], {smoke[k].r * 0.8, smoke[k].g * 0.8, smoke[k].b * 0.8}, 0.22, 20 + k));
  const Rgb ground[4] = {{16, 11, 6}, {12, 15, 6}, {18, 18, 17}, {27, 24, 15}};
  for (int k = 0; k < 4; ++k)
    add(static_cast<int16_t>(pg::kDust + k), kSoft, Blob(16, ground[k], ground[k], 0.3, 30 + k));
  const Rgb chip[4] = {{14, 9, 5}, {8, 18, 5}, {20, 20, 19}, {22, 13, 6}};
  for (int k = 0; k < 4; ++k)
    add(static_cast<int16_t>(pg::kChip + k), kWide | kKeyed,
        Blob(8, chip[k], {chip[k].r * 0.6, chip[k].g * 0.6, chip[k].b * 0.6}, 0.35, 40 + k));
  add(pg::kDroplet, kSoft, Blob(8, {28, 30, 31}, {16, 22, 31}, 0, 50));
  for (int k = 0; k < 4; ++k) add(static_cast<int16_t>(pg::kSplashRing + k), kSoft, Ring(32, 5 + 3.5 * k, 2));
  add(pg::kBubble, kSoft, Ring(8, 3, 1.2));
  add(pg::kGlow, kBright, Blob(16, {31, 28, 16}, {20, 10, 2}, 0, 60));
}

}  // namespace databuilder
