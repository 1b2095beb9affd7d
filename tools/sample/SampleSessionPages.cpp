#include "SampleSessionPages.h"

#include <cstdint>

namespace databuilder {

namespace {

// The game's arena table names its pictures in this order of Graphic
// records: arena i shows kPictures[i].
constexpr uint16_t kPictures[11] = {1827, 1818, 1822, 1817, 1824, 1819, 1820, 1823, 1825, 1826, 1821};
// The arenas' game kinds (the game's table), for each picture's emblem:
// 0 capture, 2 and 3 races, 4 the ball game.
constexpr uint8_t kKinds[11] = {4, 4, 0, 0, 0, 2, 2, 0, 3, 3, 3};
// Each arena's ground colour, 5-5-5 components.
constexpr uint8_t kGround[11][3] = {{6, 14, 6},  {8, 16, 5},  {20, 10, 4}, {18, 12, 6}, {14, 8, 18}, {22, 18, 6},
                                    {20, 16, 8}, {6, 10, 20}, {16, 6, 6},  {18, 8, 4},  {10, 12, 14}};

constexpr uint16_t Texel(int r, int g, int b) { return static_cast<uint16_t>((r << 10) | (g << 5) | b); }

constexpr uint16_t kSize = 64;

// A framed square of the arena's ground with an emblem of its game: two
// bases facing each other for capture, a track ring for races, a ball for
// the ball game.
uint16_t PictureTexel(int arena, int x, int y) {
  const uint8_t* g = kGround[arena];
  if (x < 2 || y < 2 || x >= kSize - 2 || y >= kSize - 2) return Texel(28, 28, 30);
  if (x < 4 || y < 4 || x >= kSize - 4 || y >= kSize - 4) return Texel(4, 4, 6);
  const int dx = x - kSize / 2, dy = y - kSize / 2, d2 = dx * dx + dy * dy;
  switch (kKinds[arena]) {
    case 0:
      if (y > 26 && y < 38 && (x < 16 || x > 47) && x > 7 && x < 56) return x < 32 ? Texel(28, 6, 4) : Texel(4, 10, 28);
      break;
    case 2:
    case 3:
      if (d2 >= 17 * 17 && d2 <= 21 * 21) return Texel(26, 26, 24);
      break;
    default:
      if (d2 <= 10 * 10) return Texel(30, 30, 20);
      break;
  }
  // A little texture in the ground: diagonal rows a shade darker.
  const int dark = ((x + y) / 4 + arena) % 3 == 0 ? 2 : 0;
  return Texel(g[0] - dark, g[1] - dark, g[2] - dark);
}

TextList MakeTexts() {
  return {
      {33, "Host a new game"},
      {34, "Waiting for the host to start"},
      {50, "Network Game"},
      {51, "Start"},
      {74, "Respawn"},
      {75, "Off"},
      {76, "On"},
      {77, "Recharge"},
      {78, "Off"},
      {79, "On"},
      {89, "Arena"},
      {93, "Show Names"},
      {94, "Off"},
      {95, "On"},
      {96, "Landscape Damage"},
      {97, "Off"},
      {98, "On"},
      {99, "Winning Score"},
      {124, "Catchup"},
      {125, "Off"},
      // The arenas past the kit's levels (1 to 25) the table gives no name:
      // 224 + their level.
      {250, "Twin Bases"},
      {251, "Crater Ring"},
      {252, "Canyon Run"},
      {253, "Dune Sprint"},
      {255, "Iron Basin"},
      {256, "Shard Field"},
      {257, "High Mesa"},
  };
}

}  // namespace

const TextList& SampleSessionPageTexts() {
  static const TextList texts = MakeTexts();
  return texts;
}

void AddSampleArenaPictures(GraphicSet& graphics, const GraphicFile& frontEndFile) {
  for (int arena = 0; arena < 11; ++arena) {
    graphics.Add(frontEndFile, kPictures[arena], ColourRecord(0x0003),
                 TexelImage::Colours(kSize, kSize, [arena](int x, int y) { return PictureTexel(arena, x, y); }));
  }
}

}  // namespace databuilder
