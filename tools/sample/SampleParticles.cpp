#include "SampleParticles.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <tuple>
#include <utility>
#include <vector>

#include "game/effects/ParticleGraphics.h"

namespace databuilder {

namespace {

namespace pg = particle_graphics;

// The chips are solid: 16-bit texels, colour 0 the key. Every other sprite
// blends with what lies beneath it (smoke, dust and water translucent; fire,
// sparks and the glow additive), so its texels are 8-bit through a palette:
// the software renderer's 16-bit rows only halve a blended texel and never
// read the pixel beneath, while its palettised rows blend with it. Index 0
// is the key; a palette's plain colours stand at its palette offset.
constexpr uint16_t kKeyed = 0x0001, kWide = 0x0002, kPlainOffset = 0x0004, kTranslucent = 0x0008, kAdditive = 0x0010;
constexpr uint16_t kSolid = kWide | kKeyed;
constexpr uint16_t kVeil = kKeyed | kPlainOffset | kTranslucent, kFire = kKeyed | kPlainOffset | kAdditive;
constexpr uint16_t kPaletteColours = 256;
constexpr int kTones = 16;

struct Rgb {
  double r, g, b;  // 0..31
};

Rgb Mix(Rgb a, Rgb b, double t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }
Rgb Scaled(Rgb c, double f) { return {c.r * f, c.g * f, c.b * f}; }

uint16_t Pack(Rgb c) {
  const auto q = [](double v) { return static_cast<uint16_t>(std::clamp(std::lround(v), 1l, 31l)); };
  return static_cast<uint16_t>(q(c.r) << 10 | q(c.g) << 5 | q(c.b));
}

// A little fixed noise per texel, -1..1.
double Noise(int x, int y, int seed) {
  uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + uint32_t(seed) * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return double((h ^ (h >> 16)) & 0xFFFF) / 32767.5 - 1;
}

// The sprites of one blend sharing a palette: each a ramp of tones, stored
// at a strength. A translucent colour is stored at half (0.5), as both
// renderers take it: the software one adds half the pixel beneath, the 3D
// one doubles it and blends it half and half. An additive colour adds to
// the pixel beneath as it is stored.
class SpritePalette {
 public:
  explicit SpritePalette(double strength) : strength_(strength) {}
  // kTones colours from a to b; the ramp's first index.
  uint8_t Ramp(Rgb a, Rgb b) {
    const auto first = static_cast<uint8_t>(colours_.size());
    for (int k = 0; k < kTones; ++k) colours_.push_back(Mix(a, b, double(k) / (kTones - 1)));
    if (colours_.size() > kPaletteColours) throw std::logic_error("a particle sprite palette is full");
    return first;
  }
  // Colour c at light level L (0 to 31) is entry 32 c + L, level 31 its own
  // (where an unfogged sprite reads it, fog lowering the level); the plain
  // colours follow at entry 32 x 256.
  std::vector<uint16_t> Entries() const {
    std::vector<uint16_t> entries(33 * kPaletteColours, 0);
    const auto channel = [&](double v, int level) {
      return static_cast<uint16_t>(std::clamp(std::lround(v * level * strength_ / 31), 0l, 31l));
    };
    const auto colour = [&](const Rgb& c, int level) {
      return static_cast<uint16_t>(channel(c.r, level) << 10 | channel(c.g, level) << 5 | channel(c.b, level));
    };
    for (size_t c = 0; c < colours_.size(); ++c) {
      for (int level = 0; level < 32; ++level) entries[32 * c + level] = colour(colours_[c], level);
      entries[32 * kPaletteColours + c] = colour(colours_[c], 31);
    }
    return entries;
  }

 private:
  double strength_;
  std::vector<Rgb> colours_{Rgb{0, 0, 0}};  // 0: the key
};

// The tone of a shade 0 to 1 in a ramp from first.
uint8_t Tone(uint8_t first, double t) {
  return static_cast<uint8_t>(first + std::clamp<long>(std::lround(t * (kTones - 1)), 0, kTones - 1));
}

// Where a round blob's texel lies between its centre (0) and its rim (1),
// cut at the edge (a ragged one with roughness), or -1 outside it.
double BlobShade(int x, int y, uint16_t size, double roughness, int seed) {
  const double h = size / 2.0;
  const double d = std::hypot(x + 0.5 - h, y + 0.5 - h) / h + roughness * Noise(x, y, seed);
  return d >= 1 ? -1 : d * d;
}

TexelImage SolidBlob(uint16_t size, Rgb centre, Rgb rim, double roughness, int seed) {
  return TexelImage::Colours(size, size, [=](int x, int y) -> uint16_t {
    const double t = BlobShade(x, y, size, roughness, seed);
    return t < 0 ? uint16_t{0} : Pack(Mix(centre, rim, t));
  });
}

TexelImage Blob(SpritePalette& palette, uint16_t size, Rgb centre, Rgb rim, double roughness, int seed) {
  const uint8_t first = palette.Ramp(centre, rim);
  return TexelImage::Paletted(size, size, [=](int x, int y) -> uint8_t {
    const double t = BlobShade(x, y, size, roughness, seed);
    return t < 0 ? uint8_t{0} : Tone(first, t);
  });
}

// A flame: a drop narrowing upward, yellow at its hot root (the ramp's
// last tone), red at its edges and tip (the first).
TexelImage Flame(uint8_t first, uint16_t size, double fill) {
  return TexelImage::Paletted(size, size, [=](int x, int y) -> uint8_t {
    const double u = (x + 0.5) / size - 0.5, v = (y + 0.5) / size;  // v 0 top
    const double width = 0.5 * fill * std::sqrt(std::max(v, 0.0)) * (1.2 - v * 0.4);
    if (std::abs(u) >= width || v < 1 - fill) return 0;
    return Tone(first, (1 - std::abs(u) / width) * v);
  });
}

// A ring of water, brightest on its line.
TexelImage Ring(uint8_t first, uint16_t size, double radius, double width) {
  return TexelImage::Paletted(size, size, [=](int x, int y) -> uint8_t {
    const double d = std::hypot(x + 0.5 - size / 2.0, y + 0.5 - size / 2.0);
    const double t = 1 - std::abs(d - radius) / width;
    return t <= 0 ? uint8_t{0} : Tone(first, t);
  });
}

}  // namespace

void AddSampleParticleGraphics(GraphicSet& graphics, const GraphicFile& file) {
  const Rgb chip[4] = {{14, 9, 5}, {8, 18, 5}, {20, 20, 19}, {22, 13, 6}};
  for (int k = 0; k < 4; ++k)
    graphics.Add(file, static_cast<uint16_t>(pg::kChip + k), ColourRecord(kSolid),
                 SolidBlob(8, chip[k], Scaled(chip[k], 0.6), 0.35, 40 + k));

  std::vector<std::pair<int16_t, TexelImage>> fire, veil;
  // Fire at a little over half strength, so that it glows over the
  // ground's and the lake's pale colours rather than turning them white.
  SpritePalette firePalette(0.55), veilPalette(0.5);
  fire.emplace_back(pg::kSpark, Blob(firePalette, 8, {31, 31, 26}, {31, 22, 6}, 0, 1));
  const uint8_t flame = firePalette.Ramp({31, 10, 2}, {31, 30, 14});
  for (int k = 0; k < 4; ++k) fire.emplace_back(pg::kFlame + k, Flame(flame, 16, 0.55 + 0.15 * k));
  const Rgb fireball[4][2] = {
      {{31, 31, 24}, {31, 18, 4}}, {{31, 26, 10}, {28, 10, 2}}, {{30, 16, 4}, {18, 4, 1}}, {{14, 8, 4}, {6, 5, 4}}};
  // The last, dying to smoke, veils what lies behind it.
  for (int k = 0; k < 4; ++k)
    (k < 3 ? fire : veil)
        .emplace_back(pg::kFireball + k,
                      Blob(k < 3 ? firePalette : veilPalette, 32, fireball[k][0], fireball[k][1], 0.12, 10 + k));
  fire.emplace_back(pg::kGlow, Blob(firePalette, 16, {31, 28, 16}, {20, 10, 2}, 0, 60));

  const Rgb smoke[4] = {{24, 24, 24}, {17, 17, 18}, {9, 9, 10}, {16, 13, 9}};
  for (int k = 0; k < 4; ++k)
    veil.emplace_back(pg::kSmoke + k, Blob(veilPalette, 32, smoke[k], Scaled(smoke[k], 0.8), 0.22, 20 + k));
  const Rgb ground[4] = {{16, 11, 6}, {12, 15, 6}, {18, 18, 17}, {27, 24, 15}};
  for (int k = 0; k < 4; ++k)
    veil.emplace_back(pg::kDust + k, Blob(veilPalette, 16, ground[k], ground[k], 0.3, 30 + k));
  veil.emplace_back(pg::kDroplet, Blob(veilPalette, 8, {28, 30, 31}, {16, 22, 31}, 0, 50));
  const uint8_t water = veilPalette.Ramp({20, 26, 31}, {30, 31, 31});
  for (int k = 0; k < 4; ++k) veil.emplace_back(pg::kSplashRing + k, Ring(water, 32, 5 + 3.5 * k, 2));
  veil.emplace_back(pg::kBubble, Ring(water, 8, 3, 1.2));

  for (auto& [sprites, palette, flags] : {std::tuple{&fire, &firePalette, kFire}, {&veil, &veilPalette, kVeil}}) {
    const int32_t index = graphics.AddPalette(file, palette->Entries());
    for (auto& [id, image] : *sprites)
      graphics.Add(file, static_cast<uint16_t>(id), PalettedRecord(index, flags, kPaletteColours), std::move(image));
  }
}

}  // namespace databuilder
