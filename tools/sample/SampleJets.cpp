#include "SampleJets.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "SampleFurniture.h"
#include "ShapeAssembler.h"

namespace databuilder {

namespace {

// The beams and trails add to what lies beneath them, so their texels are
// 8-bit through a palette of their own, as the fire particles' are (the
// software renderer blends only palettised rows): index 0 the key, 1 to 255
// the colour from dark to whole; colour c at light level L is entry
// 32 c + L, the plain colours after 32 x 256.
constexpr uint16_t kKeyed = 0x0001, kPlainOffset = 0x0004, kAdditive = 0x0010;
constexpr uint16_t kPaletteColours = 256;

// A strip bright along its middle row and falling off across it, with a
// faint grain along it.
TexelImage Strip(uint16_t width, uint16_t height, int seed) {
  return TexelImage::Paletted(width, height, [=](int x, int y) -> uint8_t {
    const double across = std::abs((y + 0.5) / height - 0.5) * 2;  // 0 middle, 1 edge
    const double grain = 0.8 + 0.2 * std::sin((x + 1) * (seed + 3) * 0.9 + y * 0.3);
    const double t = std::max(0.0, 1 - across * across) * grain;
    return static_cast<uint8_t>(std::clamp(std::lround(t * 255), 0l, 255l));
  });
}

}  // namespace

std::vector<uint16_t> SampleAdditiveRamp(double r, double g, double b) {
  std::vector<uint16_t> entries(33 * kPaletteColours, 0);
  const auto colour = [&](double t) {
    const auto q = [&](double v) { return static_cast<uint16_t>(std::clamp(std::lround(v * t), 0l, 31l)); };
    return static_cast<uint16_t>(q(r) << 10 | q(g) << 5 | q(b));
  };
  for (int c = 1; c < kPaletteColours; ++c) {
    for (int level = 0; level < 32; ++level) entries[32 * c + level] = colour(c / 255.0 * level / 31);
    entries[32 * kPaletteColours + c] = colour(c / 255.0);
  }
  return entries;
}

Bytes SampleDropBeamShape() {
  ShapeAssembler a;
  a.radius = 620;
  a.flags = 0x40;  // no name
  a.AxisNormals();
  const uint16_t root = a.Vertex(0, 0, 0);
  // Three tongues of flame about the root, lit red to yellow.
  struct Tongue {
    int16_t hx, y0, y1, hz;
    uint16_t colour;
  };
  const Tongue tongues[] = {
      {70, -20, 200, 70, kFurnitureFirstColour + 4},
      {45, 200, 420, 45, kFurnitureFirstColour + 5},
      {20, 420, 600, 20, 2},
  };
  std::vector<uint16_t> firsts;
  for (const Tongue& t : tongues) {
    uint16_t first = 0;
    for (int i = 0; i < 8; ++i) {
      const uint16_t v = a.Vertex((i & 1) ? t.hx : static_cast<int16_t>(-t.hx), (i & 2) ? t.y1 : t.y0,
                                  (i & 4) ? t.hz : static_cast<int16_t>(-t.hz));
      if (i == 0) first = v;
    }
    firsts.push_back(first);
  }
  const uint16_t last = a.Vertex(0, 0, 0);
  if (last % 2 == 0) a.Vertex(0, 0, 0);
  a.collisionRadius = 0;
  a.CollideEnd();
  const auto slot = [](uint16_t v) { return static_cast<uint16_t>(2 * v); };
  a.Op("OwnPoint", 0x01).W({slot(root), 0});
  for (uint16_t v = firsts.front(); v < last; ++v) {
    a.Op("Transform", 0x01).W(slot(v));
    a.Op("Lerp", 0x03).W({slot(v), slot(root), slot(v), ShapeAssembler::Channel(1)});
  }
  static const int kFaces[6][4] = {{0, 2, 3, 1}, {5, 7, 6, 4}, {4, 6, 2, 0}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 6, 7, 3}};
  for (size_t k = 0; k < firsts.size(); ++k)
    for (int f = 0; f < 6; ++f) {
      a.Op("LitQuad", 0x01).W({tongues[k].colour, static_cast<uint16_t>(2 + 2 * f)});
      for (int c = 0; c < 4; ++c) a.W(slot(static_cast<uint16_t>(firsts[k] + kFaces[f][c])));
    }
  a.Op(0);
  a.AllSingles();
  a.projectFirst = a.worldFirst = a.pairStart = a.worldEnd = a.projectEnd = 0;
  return a.Build();
}

void AddSampleJetTemplates(std::vector<ObjectTemplateData>& templates) {
  if (templates.size() <= kSampleDropBeamTemplate)
    throw std::logic_error("the jets' templates come after the ordnance's");
  if (templates[kSampleFixedCubeTemplate].typeMinusOne != 0xFFFF)
    throw std::logic_error("Creature 16 is taken: the fixed cube has nowhere to go");
  templates[kSampleFixedCubeTemplate] = templates[kSampleTrailTemplate];
  ObjectTemplateData trail;
  trail.typeMinusOne = 67 - 1;
  trail.lists = 0x3;  // drawn and updated
  templates[kSampleTrailTemplate] = trail;
  // Weapon 2's laser: a beam jet of 60 a hit, as weapon 0's jet (116).
  ObjectTemplateData beam;
  beam.typeMinusOne = 31 - 1;
  beam.lists = 0x3;
  beam.dynamic = DynamicTemplate{};
  beam.classData = {60, 0};
  templates[kSampleBeamJetTemplate] = beam;
  ObjectTemplateData drop;
  drop.typeMinusOne = 76 - 1;
  drop.graphic = kSampleDropBeamShape;
  drop.lists = 0x3;
  templates[kSampleDropBeamTemplate] = drop;
}

void AddSampleJetGraphics(GraphicSet& graphics, const GraphicFile& file) {
  const struct {
    uint16_t id, width;
    double r, g, b;
  } strips[] = {
      {590, 16, 16, 22, 31},  // the laser's pale blue
      {278, 16, 10, 28, 8},   // its green, for a negative amount
      {669, 32, 17, 18, 21},  // a trail's vapour
      {907, 32, 26, 11, 2},   // a strike's fire
  };
  const uint16_t flags = kKeyed | kPlainOffset | kAdditive;
  for (const auto& s : strips) {
    const int32_t palette = graphics.AddPalette(file, SampleAdditiveRamp(s.r, s.g, s.b));
    graphics.Add(file, s.id, PalettedRecord(palette, flags, kPaletteColours), Strip(s.width, 16, s.id % 7));
  }
}

}  // namespace databuilder
