#include "SampleTow.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "SampleFurniture.h"

namespace databuilder {

namespace {

constexpr double kRate = 22050;
constexpr double kPi = 3.14159265358979323846;

// The furniture's colours: crate wood for the bed, drum-red sides, soot
// tyres, rock metal.
constexpr uint16_t kSides = kFurnitureFirstColour + 4, kPlank = kFurnitureFirstColour + 8,
                   kTyre = kFurnitureFirstColour + 9, kMetal = kFurnitureFirstColour + 3;

// The rolling body's radius: its shape's lowest point lies this far below
// its centre, where the physics body stands it on the ground.
constexpr uint32_t kTrailerScale = 60;

int16_t Clip(double v) { return static_cast<int16_t>(std::clamp(v, -32767.0, 32767.0)); }

// A low sine falling from 95 to 40 Hz under a fast decay, with a short
// burst of dark noise at its start: something heavy hitting something.
std::vector<int16_t> Thud() {
  const int n = static_cast<int>(0.4 * kRate);
  std::vector<int16_t> out;
  double phase = 0, noise = 0;
  uint32_t seed = 29;
  for (int i = 0; i < n; ++i) {
    const double t = double(i) / kRate;
    phase += 2 * kPi * (40 + 55 * std::exp(-t * 14)) / kRate;
    seed = seed * 1103515245u + 12345u;
    noise += ((int32_t(seed >> 16 & 0x7FFF) - 16384) / 16384.0 - noise) * 0.08;
    const double attack = std::min(1.0, i / 30.0);
    const double body = std::sin(phase) * std::exp(-t * 9);
    const double knock = noise * std::exp(-t * 60) * 2.5;
    out.push_back(Clip((body + knock) * 26000 * attack));
  }
  return out;
}

}  // namespace

void AddSampleTowTemplates(std::vector<ObjectTemplateData>& templates) {
  if (templates.size() <= kSampleTrailerTemplate || templates[kSampleTrailerTemplate].typeMinusOne != 0xFFFF)
    throw std::logic_error("Creature 39 is not free for the trailer");
  // Knocks below 600 leave it whole: it is dragged over the ground.
  ObjectTemplateData t = BodyTemplate(59, kSampleTrailerShape, 0x127, 2000, kSampleTrailerMass, 0, 600, 256);
  t.dynamic->scale = kTrailerScale;
  templates[kSampleTrailerTemplate] = t;
}

std::vector<Bytes> SampleTowShapes() {
  const auto box = [](int16_t x0, int16_t y0, int16_t z0, int16_t x1, int16_t y1, int16_t z1, uint16_t colour) {
    return ShapeBox{x0, y0, z0, x1, y1, z1, colour};
  };
  const int16_t low = -static_cast<int16_t>(kTrailerScale);
  // Its tow bar points along +z; the wheels stand either side of the bed.
  std::vector<ShapeBox> boxes = {
      box(-80, -14, -120, 80, 6, 100, kPlank),  // the bed
      box(-86, 6, -120, -74, 44, 100, kSides),  // its sides
      box(74, 6, -120, 86, 44, 100, kSides),    //
      box(-86, 6, -126, 86, 44, -114, kSides),  // its tail board
      box(-104, low, -34, -86, 16, 34, kTyre),  // the wheels
      box(86, low, -34, 104, 16, 34, kTyre),    //
      box(-92, -10, -6, 92, 2, 6, kMetal),      // the axle
      box(-8, -10, 100, 8, 0, 200, kMetal),     // the tow bar
      box(-14, -14, 186, 14, 4, 206, kMetal),   // its hitch
  };
  return {BoxShape({{std::move(boxes), {}}}, {{0, 0, 0, static_cast<uint16_t>(kTrailerScale + 40)}}, 240)};
}

std::vector<SampleSound> SampleTowSounds() {
  SoundRecord thud;
  thud.samples = Thud();
  return {{kSampleThudSound, thud}};
}

void AddSampleTowShades(std::vector<uint32_t>& shades) { shades.at(kSampleImmuneFlashShade) = 0x00FFE0C0u; }

std::vector<std::pair<int16_t, std::string>> SampleTowTexts() { return {{366, "The hold is full"}}; }

std::vector<LevelObject> SampleTowLevelObjects() {
  return {{kSampleTrailerTemplate, kSampleTrailerX, 0, kSampleTrailerZ, {0, 0x6000, 0}, {}}};
}

}  // namespace databuilder
