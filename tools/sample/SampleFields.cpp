#include "SampleFields.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "SampleFurniture.h"
#include "SampleJets.h"

namespace databuilder {

namespace {

// The furniture's colours: rock, the drum's red, fence wood, soot, ash.
constexpr uint16_t kRock = kFurnitureFirstColour + 3, kRed = kFurnitureFirstColour + 4,
                   kWood = kFurnitureFirstColour + 7, kSoot = kFurnitureFirstColour + 9,
                   kAsh = kFurnitureFirstColour + 10;
constexpr uint16_t kKeyed = 0x0001, kPlainOffset = 0x0004, kAdditive = 0x0010;
constexpr uint16_t kPaletteColours = 256;

ShapeBox Box(int x0, int y0, int z0, int x1, int y1, int z1, uint16_t colour) {
  const auto c = [](int v) { return static_cast<int16_t>(v); };
  return {c(x0), c(y0), c(z0), c(x1), c(y1), c(z1), colour};
}

// A hexagonal cell pattern, bright along the cell edges, fading to a glow
// inside; tight makes the cells smaller.
TexelImage Cells(uint16_t size, double tight, double floor) {
  return TexelImage::Paletted(size, size, [=](int x, int y) -> uint8_t {
    const double u = (x + 0.5) / size * tight, v = (y + 0.5) / size * tight;
    const double a = std::abs(std::sin(u * 3.14159)), b = std::abs(std::sin((u * 0.5 + v * 0.866) * 3.14159)),
                 c = std::abs(std::sin((u * 0.5 - v * 0.866) * 3.14159));
    const double edge = 1 - std::min({a, b, c});
    const double t = std::clamp(floor + (1 - floor) * std::pow(edge, 6), 0.0, 1.0);
    return static_cast<uint8_t>(std::clamp(std::lround(t * 255), 1l, 255l));
  });
}

}  // namespace

void AddSampleFieldTemplates(std::vector<ObjectTemplateData>& templates) {
  for (uint16_t id : {kSamplePenTemplate, kSampleCaptureZoneTemplate, kSampleAreaFieldTemplate, kSampleScannerTemplate,
                      kSampleCatcherTemplate})
    if (templates.size() <= id || templates[id].typeMinusOne != 0xFFFF)
      throw std::logic_error("Creature " + std::to_string(id) + " is not free for the fields");
  // The pen: drawn, updated, collidable, fixed, present, and seen by the
  // catcher's search (live target, bit 6); side 0, hard to harm.
  templates[kSamplePenTemplate] =
      BodyTemplate(3, static_cast<uint16_t>(kSamplePenShape), 0x16F, 3000, 3000, 0, 2000, 64);
  // The zone: drawn and updated; 4 x 4 = 16 points, held 5 s.
  ObjectTemplateData zone;
  zone.typeMinusOne = 46 - 1;
  zone.graphic = static_cast<uint16_t>(kSampleZoneRingShape);
  zone.lists = 0x3;
  zone.classData = CaptureZoneTemplatePart(4, 5);
  templates[kSampleCaptureZoneTemplate] = zone;
  // The field: drawn, updated and present, no shape of its own; side 1.
  templates[kSampleAreaFieldTemplate] = BodyTemplate(18, 0xFFFF, 0x103, 1000, 1000, 1, 30000, 0);
  // The scanner and the catcher: drawn, updated, collidable, a live
  // target, taken by a vehicle, present; side 0.
  templates[kSampleScannerTemplate] =
      BodyTemplate(17, static_cast<uint16_t>(kSampleScannerShape), 0x167, 400, 80, 0, 200, 128);
  templates[kSampleCatcherTemplate] =
      BodyTemplate(55, static_cast<uint16_t>(kSampleCatcherShape), 0x167, 400, 120, 0, 200, 128);
}

std::vector<Bytes> SampleFieldShapes() {
  // The ring: two posts and a lintel across x, the gap 800 wide and 560
  // high, and a red band on each post.
  const Bytes ring = BoxShape({{{Box(-470, 0, -30, -400, 640, 30, kRock), Box(400, 0, -30, 470, 640, 30, kRock),
                                 Box(-470, 560, -30, 470, 640, 30, kAsh), Box(-480, 280, -40, -390, 330, 40, kRed),
                                 Box(390, 280, -40, 480, 330, 40, kRed)},
                                {}}},
                              {{-435, 320, 0, 60}, {435, 320, 0, 60}}, 600);
  // The scanner: a squat base, a mast and a dish on it.
  const Bytes scanner = BoxShape({{{CentredBox(60, 0, 40, 60, kSoot), CentredBox(12, 40, 190, 12, kAsh),
                                    Box(-55, 190, -10, 55, 215, 40, kRock), Box(-8, 200, 40, 8, 212, 70, kRed)},
                                   {}}},
                                 {{0, 60, 0, 70}}, 220);
  // The catcher: a wide drum with four prongs leaning out.
  const Bytes catcher = BoxShape({{{CentredBox(90, 0, 70, 90, kRock), CentredBox(70, 70, 90, 70, kSoot),
                                    Box(-100, 60, -100, -70, 170, -70, kAsh), Box(70, 60, -100, 100, 170, -70, kAsh),
                                    Box(-100, 60, 70, -70, 170, 100, kAsh), Box(70, 60, 70, 100, 170, 100, kAsh)},
                                   {}}},
                                 {{0, 60, 0, 100}}, 180);
  // The pen: four low fence walls round a square, a gap in the front one.
  const Bytes pen = BoxShape({{{Box(-300, 0, -300, 300, 90, -280, kWood), Box(-300, 0, 280, -60, 90, 300, kWood),
                                Box(60, 0, 280, 300, 90, 300, kWood), Box(-300, 0, -300, -280, 90, 300, kWood),
                                Box(280, 0, -300, 300, 90, 300, kWood)},
                               {}}},
                             {{-290, 45, 0, 40}, {290, 45, 0, 40}}, 430);
  return {ring, scanner, catcher, pen};
}

std::vector<Range> SampleFieldShapeRanges(uint16_t firstIndex) {
  return {{firstIndex, static_cast<int16_t>(kSampleZoneRingShape - firstIndex)}};
}

void AddSampleFieldGraphics(GraphicSet& graphics, const GraphicFile& file) {
  const uint16_t flags = kKeyed | kPlainOffset | kAdditive;
  const struct {
    uint16_t id;
    double r, g, b, tight, floor;
  } textures[] = {
      {kSampleDomeWallGraphic, 4, 26, 10, 2, 0.25},
      {kSampleDomeTopGraphic, 8, 30, 16, 3, 0.4},
      {kSampleDomeMarkGraphic, 28, 30, 10, 1, 0.6},
  };
  for (const auto& t : textures) {
    const int32_t palette = graphics.AddPalette(file, SampleAdditiveRamp(t.r, t.g, t.b));
    graphics.Add(file, t.id, PalettedRecord(palette, flags, kPaletteColours), Cells(32, t.tight, t.floor));
  }
}

TextList SampleFieldTexts() {
  return {
      {318, "The worker's kind hunt what carries it"},
      {321, "No hostiles near: the field lets you through"},
      {322, "Hostiles near: the field holds"},
  };
}

}  // namespace databuilder
