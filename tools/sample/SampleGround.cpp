#include "SampleGround.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

namespace databuilder {

namespace {

constexpr int kMaterials = 4;
constexpr int kTones = 56;
constexpr int kWaterBase = kMaterials * kTones;  // 224 to 255: water
constexpr int kWaterTones = 32;
constexpr int kPaletteColours = 256;

// Base colours of the materials and of water, 8 bits a channel.
constexpr std::array<std::array<double, 3>, kMaterials> kMaterialColour = {{
    {196, 178, 124},  // sand
    {92, 128, 60},    // grass
    {124, 116, 106},  // rock
    {226, 230, 236},  // snow
}};
constexpr std::array<double, 3> kWaterColour = {40, 84, 140};

// The tile classes as the tile table numbers them: each n = w0 + 4 w1 + 16 w2
// + 64 w3 that no symmetry of the corner cycle makes smaller, ascending.
std::vector<std::array<int, 4>> TileClasses() {
  static constexpr int kOrder[8][4] = {{0, 1, 2, 3}, {2, 1, 0, 3}, {1, 2, 3, 0}, {3, 2, 1, 0},
                                       {2, 3, 0, 1}, {0, 3, 2, 1}, {3, 0, 1, 2}, {1, 0, 3, 2}};
  std::vector<std::array<int, 4>> classes;
  for (int n = 0; n < 256; ++n) {
    const int w[4] = {n & 3, (n >> 2) & 3, (n >> 4) & 3, (n >> 6) & 3};
    bool least = true;
    for (const auto& o : kOrder) least = least && w[o[0]] + 4 * w[o[1]] + 16 * w[o[2]] + 64 * w[o[3]] >= n;
    if (least) classes.push_back({w[0], w[1], w[2], w[3]});
  }
  return classes;
}

uint32_t Hash(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7FEB352Du;
  x ^= x >> 15;
  x *= 0x846CA68Bu;
  x ^= x >> 16;
  return x;
}

// A texel's noise: near the edges the same under every symmetry of the
// square, so a tile turned or mirrored by its orientation code meets its
// neighbours with the same grain; inside, the tile's own.
double Noise(int i, int j, uint32_t salt, uint32_t tile, int size = kGroundTileSize) {
  const int n = size - 1;
  int a = std::min(i, n - i), b = std::min(j, n - j);
  const int edge = std::min(a, b);
  if (a > b) std::swap(a, b);
  const double shared = (Hash(uint32_t(a) * 131u + uint32_t(b) * 7919u + salt) & 0xFFFF) / 65536.0;
  const double own = (Hash(uint32_t(i) * 3571u + uint32_t(j) * 97u + salt * 7u + tile * 104729u) & 0xFFFF) / 65536.0;
  const double w = std::clamp((edge - 2.0 * size / kGroundTileSize) / (6.0 * size / kGroundTileSize), 0.0, 1.0);
  return (1 - w) * shared + w * own;
}

// 5-5-5 of 8-bit channels.
uint16_t Pack(double r, double g, double b) {
  const auto c = [](double v) { return static_cast<uint16_t>(std::clamp(static_cast<int>(v / 8.0), 0, 31)); };
  return static_cast<uint16_t>(c(r) << 10 | c(g) << 5 | c(b));
}

// The lit palette: colour c at light level L (0 to 31) is entry 32 c + L,
// level 28 (light 128) its own colour; then the 256 unlit colours.
std::vector<uint16_t> GroundPalette() {
  std::array<std::array<double, 3>, kPaletteColours> colour{};
  for (int m = 0; m < kMaterials; ++m)
    for (int t = 0; t < kTones; ++t)
      for (int ch = 0; ch < 3; ++ch) colour[m * kTones + t][ch] = kMaterialColour[m][ch] * (0.84 + 0.3 * t / kTones);
  for (int t = 0; t < kWaterTones; ++t)
    for (int ch = 0; ch < 3; ++ch) colour[kWaterBase + t][ch] = kWaterColour[ch] * (0.8 + 0.45 * t / kWaterTones);
  std::vector<uint16_t> palette;
  palette.reserve(33 * kPaletteColours);
  for (const auto& c : colour)
    for (int level = 0; level < 32; ++level) {
      const double f = level / 28.0;
      palette.push_back(Pack(c[0] * f, c[1] * f, c[2] * f));
    }
  for (const auto& c : colour) palette.push_back(Pack(c[0], c[1], c[2]));
  return palette;
}

// A tone of a material at a texel: blotches of four texels and a grain.
int ToneAt(int i, int j, int material, uint32_t tile) {
  const double blotch = Noise(i >> 2, j >> 2, 31u + material, tile, kGroundTileSize / 4);
  const double grain = Noise(i, j, 17u + material, tile);
  const double t = material == 2 ? 0.3 * blotch + 0.7 * grain : 0.6 * blotch + 0.4 * grain;
  return std::clamp(static_cast<int>(t * kTones), 0, kTones - 1);
}

}  // namespace

void AddSampleGroundTiles(GraphicSet& graphics, const GraphicFile& file) {
  const int32_t palette = graphics.AddPalette(file, GroundPalette());
  const std::vector<std::array<int, 4>> classes = TileClasses();
  constexpr int n = kGroundTileSize;
  auto place = [&](int index, const std::function<uint8_t(int, int)>& texel, uint16_t flags) {
    graphics.Add(file, static_cast<uint16_t>(kGroundFirstTile + index), PalettedRecord(palette, flags, kPaletteColours),
                 TexelImage::Paletted(n, n, texel));
  };
  // Ground: the corners' bilinear weights, summed per material, pick the
  // material against the texel's noise; u runs from w0 to w3, v from w0 to w1.
  for (size_t c = 0; c < classes.size(); ++c) {
    const auto& w = classes[c];
    place(
        static_cast<int>(c),
        [&](int i, int j) -> uint8_t {
          const double u = (i + 0.5) / n, v = (j + 0.5) / n;
          const double corner[4] = {(1 - u) * (1 - v), (1 - u) * v, u * v, u * (1 - v)};
          double weight[kMaterials] = {0, 0, 0, 0};
          for (int k = 0; k < 4; ++k) weight[w[k]] += corner[k];
          // Sharpened so each material holds its corner and the mix stays
          // near the middle of an edge.
          double total = 0;
          for (double& x : weight) total += x = x * x * x;
          const double r = Noise(i, j, 5u, uint32_t(c)) * total;
          int material = 0;
          for (double cumulative = 0; material < kMaterials - 1; ++material) {
            cumulative += weight[material];
            if (r < cumulative) break;
          }
          return static_cast<uint8_t>(material * kTones + ToneAt(i, j, material, uint32_t(c)));
        },
        0);
  }
  // Water: the flooded corners of each tile weighed the same way; dry texels
  // are the colour key.
  constexpr bool kFlooded[5][4] = {
      {true, false, false, false}, {true, true, false, false}, {true, false, true, false},
      {true, true, true, false},   {true, true, true, true},
  };
  for (int t = 0; t < 5; ++t) {
    place(
        kGroundTileCount + t,
        [&](int i, int j) -> uint8_t {
          const double u = (i + 0.5) / n, v = (j + 0.5) / n;
          const double corner[4] = {(1 - u) * (1 - v), (1 - u) * v, u * v, u * (1 - v)};
          double wet = 0;
          for (int k = 0; k < 4; ++k) wet += kFlooded[t][k] ? corner[k] : 0;
          if (wet < 0.5) return 0;
          const double ripple = 0.5 + 0.25 * (std::cos(4 * M_PI * u) * std::cos(6 * M_PI * v) +
                                              std::cos(6 * M_PI * u) * std::cos(4 * M_PI * v));
          const int tone = static_cast<int>((0.85 * ripple + 0.15 * Noise(i, j, 99u, 0)) * (kWaterTones - 1));
          return static_cast<uint8_t>(kWaterBase + std::clamp(tone, 0, kWaterTones - 1));
        },
        0x0009);  // colour key, translucent
  }
}

}  // namespace databuilder
