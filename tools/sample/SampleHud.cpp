#include "SampleHud.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "SampleContent.h"
#include "SampleFurniture.h"
#include "SampleVehicle.h"

namespace databuilder {

namespace {

constexpr double kPi = 3.14159265358979323846;

uint16_t Rgb5(int r, int g, int b) { return static_cast<uint16_t>(r << 10 | g << 5 | b); }

// Where sub-sample j of a pixel lies inside it: the four quarters' centres.
constexpr double kSubX[4] = {0.25, 0.75, 0.25, 0.75}, kSubY[4] = {0.25, 0.25, 0.75, 0.75};

// The radius of a point of the radar rectangle as a fraction of the half
// sizes: 1 is the disc's rim.
double RimFraction(double sx, double sy) { return std::hypot(sx / kSampleRadarHalfWidth, sy / kSampleRadarHalfHeight); }

TableRecord RadarRecord(const Bytes& data) {
  TableRecord r;
  r.head[0] = 2;  // two data words
  const uint32_t length = static_cast<uint32_t>(data.size());
  for (int i = 0; i < 4; ++i) r.head[4 + i] = static_cast<uint8_t>(length >> (8 * i));
  r.blocks[0] = ByteWriter().U32(kSampleRadarHalfWidth).U32(kSampleRadarHalfHeight).Data();
  r.blocks[1] = data;
  return r;
}

// 8-bit images through the grey ramp: lit ones show texel t at light level
// L as grey (t >> 3) x L / 31 (SampleGreyPalette).
GraphicData GreyRecord(int32_t palette) { return PalettedRecord(palette, 0x0001, 256); }

// The forms' icons, side on, facing right: 32 x 32 texels, 0 keyed, the
// body bright, wheels, skirts and rotors darker, windows dim.
uint8_t FormIconTexel(int form, int x, int y) {
  constexpr uint8_t kBody = 248, kDark = 128, kWindow = 72;
  const double px = x + 0.5, py = y + 0.5;
  const auto disc = [&](double cx, double cy, double r) { return std::hypot(px - cx, py - cy) < r; };
  const auto box = [&](double x0, double y0, double x1, double y1) {
    return px >= x0 && px < x1 && py >= y0 && py < y1;
  };
  switch (form) {
    case 1:  // buggy: a low body, a roll bar and two big wheels
      if (disc(9, 23, 2) || disc(24, 23, 2)) return kBody;
      if (disc(9, 23, 5.5) || disc(24, 23, 5.5)) return kDark;
      if (box(11, 10, 20, 12) || box(11, 10, 13, 17) || box(18, 10, 20, 17)) return kDark;
      if (box(3, 16, 30, 21) || box(6, 14, 27, 16)) return kBody;
      return 0;
    case 2:  // truck: a cab with its window, a high box, three wheels
      for (double cx : {7.0, 15.0, 25.0}) {
        if (disc(cx, 25, 1.5)) return kBody;
        if (disc(cx, 25, 4)) return kDark;
      }
      if (box(22, 11, 27, 16)) return kWindow;
      if (box(20, 9, 29, 22) || box(2, 6, 19, 22)) return kBody;
      return 0;
    case 3:  // hovercraft: a wide skirt under the deck, a fan duct at the back
      if (disc(7, 10, 2)) return kBody;
      if (disc(7, 10, 6) && !disc(7, 10, 4.5)) return kDark;
      if (box(16, 12, 24, 16)) return kWindow;
      if (box(12, 10, 27, 19) || box(4, 16, 29, 19)) return kBody;
      if (std::hypot((px - 16) / 15, (py - 22) / 5) < 1) return kDark;
      return 0;
    case 4:  // helijet: rotor, fuselage with its canopy, tail boom and skids
      if (box(2, 5, 30, 7) || box(15, 7, 17, 10)) return kDark;
      if (std::hypot((px - 21) / 5, (py - 15) / 3.5) < 1) return kWindow;
      if (std::hypot((px - 19) / 9, (py - 16) / 6) < 1) return kBody;
      if (box(2, 13, 12, 16) || box(2, 9, 5, 14)) return kBody;
      if (box(12, 24, 28, 26) || box(15, 21, 17, 24) || box(23, 21, 25, 24)) return kDark;
      return 0;
    default:  // skimmer: a pointed low hull, its canopy, a tail fin and a stub wing
      if (std::hypot((px - 18) / 5, (py - 14.5) / 2.5) < 1) return kWindow;
      if (px > 8 && px < 24 && py > 19 && py < 22 - (px - 8) * 0.1) return kDark;
      if (px > 3 && px < 29 && py > 15 + std::max(0.0, px - 21) * 0.5 && py < 22 - std::max(0.0, px - 22) * 0.8)
        return kBody;
      if (px > 3 && px < 8 && py > 7 + (8 - px) * 0.5 && py <= 15) return kBody;
      return 0;
  }
}

// The frame's palette: texels 1 to 5, unlit, at entry 0 and again at 256
// (where the 3D renderer reads a palette word of 8).
enum FrameTexel : uint8_t { kKey, kFrameEdge, kFrameRim, kFrameSteel, kFrameGroove, kFrameRivet };

uint8_t StatusFrameTexel(int x, int y) {
  constexpr double n = kSampleStatusFrameSize;
  // The border is the outer 9/32 of the quarter: a picture drawn at 23/32
  // of the frame's size fills its inside.
  constexpr double kBorder = n * 9 / 32, kOuter = 24, kInner = 10;
  const double dx = n - (x + 0.5), dy = y + 0.5;  // from the outer edges
  const double out = dx < kOuter && dy < kOuter ? kOuter - std::hypot(kOuter - dx, kOuter - dy) : std::min(dx, dy);
  double in = kBorder - std::min(dx, dy);
  if (dx > kBorder && dy > kBorder && dx < kBorder + kInner && dy < kBorder + kInner)
    in = std::hypot(kBorder + kInner - dx, kBorder + kInner - dy) - kInner;
  if (out <= 0 || in <= 0) return kKey;
  if (out < 1.5 || in < 1.5) return kFrameEdge;
  if (out < 4 || in < 4) return kFrameRim;
  // Rivets along the band's middle, a groove on either side of them.
  const double middle = (out + in) / 2, across = out - middle;
  const double along = dx < dy ? dy : dx;
  if (std::abs(across) < 2.5 && std::abs(std::fmod(along, 16) - 8) < 2) return kFrameRivet;
  if (std::abs(std::abs(across) - 6) < 0.8) return kFrameGroove;
  return kFrameSteel;
}

// Boxes of a weapon's model, lying along z (its muzzle at +z).
using Boxes = std::vector<ShapeBox>;
ShapeBox B(int x0, int y0, int z0, int x1, int y1, int z1, uint16_t colour) {
  return {int16_t(x0), int16_t(y0), int16_t(z0), int16_t(x1), int16_t(y1), int16_t(z1), colour};
}
// A box about the z axis: half width hx, half height hy, from z0 to z1.
ShapeBox Z(int hx, int hy, int z0, int z1, uint16_t colour, int x = 0, int y = 0) {
  return B(x - hx, y - hy, z0, x + hx, y + hy, z1, colour);
}

constexpr uint16_t kRed = kSampleVehicleFirstColour, kOchre = kRed + 1, kTeal = kRed + 2, kGreen = kRed + 3,
                   kBlue = kRed + 4, kGlass = kRed + 5, kWhite = kRed + 7;
constexpr uint16_t kBark = kFurnitureFirstColour, kRock = kFurnitureFirstColour + 3, kDrum = kFurnitureFirstColour + 4,
                   kStraw = kFurnitureFirstColour + 5, kRoof = kFurnitureFirstColour + 6,
                   kSoot = kFurnitureFirstColour + 9;

// The models by weapon index: small (about 100 across), each its own
// outline and colours, so they read apart at the slot's size; three boxes
// at most (15 faces), so that a carousel of eight and the other slot's
// model fit the renderer's draw list together.
Boxes WeaponBoxes(int index) {
  switch (index) {
    case 0:  // cannons: twin barrels on a breech block
      return {Z(40, 25, -60, 10, kRock), Z(9, 9, 10, 90, kSoot, -20), Z(9, 9, 10, 90, kSoot, 20)};
    case 1:  // plasma guns: a body, a teal coil and a glowing ball
      return {Z(22, 22, -70, 10, kRock), Z(30, 30, 10, 40, kTeal), Z(10, 10, 40, 75, kWhite)};
    case 2:  // lasers: a long thin tube with a fin plate and a red lens
      return {Z(8, 8, -80, 70, kRock), Z(32, 3, -65, -25, kSoot), Z(12, 12, 70, 84, kRed)};
    case 3:  // bolts: a stock with a wide bow across its front
      return {Z(10, 12, -80, 60, kBark), Z(70, 5, 35, 45, kOchre), Z(5, 5, 45, 90, kRock)};
    case 4:  // rockets: a pod of two tubes in a band
      return {Z(16, 16, -50, 60, kGreen, -18), Z(16, 16, -50, 60, kGreen, 18), Z(38, 20, -20, 0, kSoot)};
    case 5:  // missiles: one white missile with a red nose and fins
      return {Z(12, 12, -70, 55, kWhite), Z(7, 7, 55, 80, kRed), Z(36, 3, -70, -40, kRed)};
    case 6:  // heavy lasers: a blue housing, two emitters
      return {Z(45, 22, -60, 20, kBlue), Z(8, 8, 20, 85, kGlass, -24), Z(8, 8, 20, 85, kGlass, 24)};
    case 7:  // charges: a red block with a fuse box on top
      return {B(-45, -25, -35, 45, 15, 35, kDrum), B(-15, 15, -15, 15, 35, 15, kStraw), B(-3, 35, -3, 3, 55, 3, kSoot)};
    case 8:  // shells: an ochre round with its rim and nose
      return {Z(20, 20, -60, 35, kOchre), Z(10, 10, 35, 70, kRock), Z(24, 24, -70, -60, kStraw)};
    case 9:  // grenades: a green body with a band and its pin
      return {B(-32, -40, -32, 32, 30, 32, kGreen), B(-35, -15, -35, 35, 0, 35, kSoot), B(-8, 30, -8, 8, 50, 8, kRock)};
    case 10:  // mines: a flat dark disc, its plate and a red trigger
      return {B(-60, -12, -60, 60, 8, 60, kSoot), B(-42, 8, -42, 42, 14, 42, kRock), B(-12, 14, -12, 12, 28, 12, kRed)};
    case 11:  // homing rockets: a rocket with a teal seeker head
      return {Z(11, 11, -70, 50, kRock), Z(15, 15, 50, 78, kTeal), Z(3, 30, -70, -40, kSoot)};
    case 12:  // piloted rocket: wings and a blue canopy
      return {Z(12, 12, -70, 70, kWhite), Z(60, 3, -30, 10, kRed), Z(8, 8, 10, 40, kGlass, 0, 14)};
    case 13:  // detonator: a box with a T-handled plunger
      return {B(-35, -35, -30, 35, 15, 30, kRoof), B(-5, 15, -5, 5, 55, 5, kRock), B(-35, 55, -6, 35, 65, 6, kRed)};
    case 14:  // flares: a red tube with a bright cap
      return {Z(14, 14, -60, 50, kRed), Z(16, 16, 50, 70, kWhite), Z(18, 18, -70, -60, kStraw)};
    default:  // mortar: a short wide tube on a base plate
      return {B(-50, -40, -50, 50, -30, 50, kRock), Z(22, 22, -30, 45, kSoot), Z(26, 26, 45, 60, kGreen)};
  }
}

}  // namespace

std::vector<TableRecord> SampleRadarTables() {
  constexpr int hw = kSampleRadarHalfWidth, hh = kSampleRadarHalfHeight;
  ByteWriter samples;
  Bytes coverage, tints;
  for (int v = 0; v < hh; ++v)
    for (int u = 0; u < hw; ++u) {
      uint8_t outside = 0;
      for (int j = 0; j < 4; ++j) {
        const double sx = u + kSubX[j] - hw, sy = v + kSubY[j] - hh;
        const double r = RimFraction(sx, sy);
        if (r > 1) outside = static_cast<uint8_t>(outside | 1 << j);
        // The ground d away shows at sin(d) of the radius (65536 a turn):
        // a along the right axis, b forward (up the screen).
        const double d = 65536 * std::asin(std::min(r, 1.0)) / (2 * kPi);
        const double a = r > 0 ? d * (sx / hw) / r : 0, b = r > 0 ? d * (-sy / hh) / r : 0;
        samples.I16(static_cast<int16_t>(std::lround(a))).I16(static_cast<int16_t>(std::lround(b)));
      }
      coverage.push_back(outside);
    }
  // A glow that rises towards the rim over its outer fifth.
  for (int v = 0; v < 2 * hh; ++v)
    for (int u = 0; u < 2 * hw; ++u) {
      const double r = RimFraction(u + 0.5 - hw, v + 0.5 - hh);
      tints.push_back(static_cast<uint8_t>(std::clamp(std::lround(15 * (r - 0.8) / 0.2), 0l, 15l)));
    }
  return {RadarRecord(samples.Data()), RadarRecord(coverage), RadarRecord(tints)};
}

void AddSampleRadarColours(std::vector<std::array<uint16_t, 2>>& colours) {
  if (colours.size() < kSampleRadarBaseColour + 5u) colours.resize(kSampleRadarBaseColour + 5u, {0x4210, 0x0000});
  // Each channel's top bit cleared: a pixel shifted down one keeps to its
  // channels in 5-5-5 and, converted, in 5-6-5.
  colours[kSampleHalvingMaskColour] = {0x3DEF, 0x3DEF};
  colours[kSampleRadarNoiseColour] = {Colour555(200, 216, 200), 0};
  // 86 the player's side, 87 side 18's, 88 spare, 89 neutral, 90 to 97
  // the other sides'.
  const uint16_t sides[12] = {Colour555(120, 248, 120), Colour555(248, 64, 48),   Colour555(248, 200, 64),
                              Colour555(216, 216, 216), Colour555(80, 144, 248),  Colour555(248, 144, 48),
                              Colour555(64, 232, 232),  Colour555(232, 88, 232),  Colour555(248, 240, 72),
                              Colour555(160, 104, 248), Colour555(248, 144, 184), Colour555(48, 184, 144)};
  for (int k = 0; k < 12; ++k) colours[kSampleSideColour + k] = {sides[k], 0};
  // The tints add to pixels of at most half intensity: none above 16 a
  // channel, so no sum carries into the next channel.
  for (int t = 0; t < 16; ++t)
    colours[kSampleRadarTintColour + t] = {Rgb5(t / 5, (9 * t + 7) / 15, (6 * t + 7) / 15), 0};
  // Water, then sand, grass, rock and snow (the corner types 0 to 3).
  const uint16_t bases[5] = {Colour555(56, 96, 168), Colour555(176, 160, 104), Colour555(80, 136, 56),
                             Colour555(128, 112, 96), Colour555(208, 208, 216)};
  for (int k = 0; k < 5; ++k) colours[kSampleRadarBaseColour + k] = {bases[k], 0};
}

void AddSampleHudShades(std::vector<uint32_t>& shades) {
  if (shades.size() <= kSampleMapTintShade) shades.resize(kSampleMapTintShade + 1u, 0x00808080u);
  shades[kSampleMapTintShade] = 0x00D8E8F0u;  // (R, G, B, spare): a pale warm white
}

void AddSampleStatusGraphics(GraphicSet& graphics, const GraphicFile& file, int32_t greyPalette) {
  std::vector<uint16_t> palette(264, 0);
  for (const size_t plain : {0, 256}) {
    palette[plain + kFrameEdge] = Rgb5(2, 3, 5);
    palette[plain + kFrameRim] = Rgb5(22, 24, 26);
    palette[plain + kFrameSteel] = Rgb5(9, 11, 14);
    palette[plain + kFrameGroove] = Rgb5(5, 6, 9);
    palette[plain + kFrameRivet] = Rgb5(18, 19, 22);
  }
  const int32_t own = graphics.AddPalette(file, palette);
  graphics.Add(file, kSampleStatusFrameGraphic, PalettedRecord(own, 0x0001),
               TexelImage::Paletted(kSampleStatusFrameSize, kSampleStatusFrameSize,
                                    [](int x, int y) { return StatusFrameTexel(x, y); }));
  for (int form = 1; form <= 5; ++form)
    graphics.Add(file, static_cast<uint16_t>(kSampleFormIconGraphic + form), GreyRecord(greyPalette),
                 TexelImage::Paletted(32, 32, [form](int x, int y) { return FormIconTexel(form, x, y); }));
}

void AddSampleMapPicture(GraphicSet& graphics, const GraphicFile& file, const Bytes& mapSection) {
  // The section: u32 size, the water word, the sun, a spare word, then the
  // 512 x 512 cell words (vertex (i, j) at i x 512 + j).
  constexpr size_t kCells = 4 + 20;
  if (mapSection.size() < kCells + 2 * 512 * 512) throw std::invalid_argument("a map section without its cells");
  const auto u32 = [&](size_t at) {
    return uint32_t(mapSection[at]) | uint32_t(mapSection[at + 1]) << 8 | uint32_t(mapSection[at + 2]) << 16 |
           uint32_t(mapSection[at + 3]) << 24;
  };
  const auto water = static_cast<int32_t>(u32(4));
  const auto cell = [&](int i, int j) {
    const size_t at = kCells + 2 * ((size_t(i & 511) << 9) + size_t(j & 511));
    return static_cast<uint16_t>(mapSection[at] | mapSection[at + 1] << 8);
  };
  // Colour classes: 0 to 3 water by depth, then 4 + 16 x type + shade.
  const uint8_t land[4][3] = {{200, 184, 128}, {88, 148, 64}, {136, 124, 112}, {232, 232, 240}};
  const uint8_t sea[4][3] = {{84, 132, 184}, {64, 108, 168}, {48, 88, 152}, {36, 68, 136}};
  std::vector<uint16_t> colours;
  for (const auto& c : sea) colours.push_back(Colour555(c[0], c[1], c[2]));
  for (const auto& c : land)
    for (int shade = 0; shade < 16; ++shade) {
      const double f = 0.25 + 0.75 * shade / 15;
      colours.push_back(Colour555(int(c[0] * f), int(c[1] * f), int(c[2] * f)));
    }
  const auto texel = [&](int x, int y) -> uint8_t {
    // Texel (x, y) shows the vertex nearest its top left corner: x across
    // and, from the top (z at its highest), y down, each in 512 / size
    // vertices a texel.
    const int i = x * 512 / kSampleMapPictureSize, j = 511 - y * 512 / kSampleMapPictureSize;
    const uint16_t c = cell(i, j);
    const int height = static_cast<int8_t>(c & 0xFF);
    if (int64_t(height) * 8192 < water) {
      const int64_t depth = (water - int64_t(height) * 8192) / 8192;
      return static_cast<uint8_t>(std::min<int64_t>(depth / 4, 3));
    }
    return static_cast<uint8_t>(4 + 16 * ((c >> 8) & 3) + (c >> 12));
  };
  // At the texture memory's right edge, by hand: the levels never load
  // together, so their pictures share the place, and the layout of the
  // smaller images keeps clear of one block there.
  graphics.AddAt(file, kSampleMapPictureGraphic,
                 PalettedRecord(graphics.AddPalette(file, SampleLitPalette(colours)), 0, 256),
                 TexelImage::Paletted(kSampleMapPictureSize, kSampleMapPictureSize, texel),
                 static_cast<uint16_t>(2048 - kSampleMapPictureSize), 0);
}

std::vector<Bytes> SampleWeaponShapes() {
  std::vector<Bytes> shapes(16);
  for (int index = 0; index < 16; ++index) {
    const int16_t id = kSampleWeaponShapes[static_cast<size_t>(index)];
    const size_t record = id == 64 ? 0 : size_t(id - 171);
    shapes.at(record) = BoxShape({{WeaponBoxes(index), {}}}, {}, 120);
  }
  return shapes;
}

std::vector<Range> SampleWeaponShapeRanges(uint16_t first) {
  return {{first, static_cast<int16_t>(64 - first)},
          {static_cast<uint16_t>(first + 1), static_cast<int16_t>(171 - first)}};
}

std::vector<std::pair<int16_t, std::string>> SampleHudTexts() {
  return {
      {309, "Too deep for this form"},
      {341, "Hostile"},
      {342, "Target"},
      {348, "Hostile"},
      {349, "Friendly"},
      {355, "Target"},
      {365, "You are burning"},
      {767, "Repair beams"},
  };
}

}  // namespace databuilder
