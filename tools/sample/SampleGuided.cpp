/*
 * Overwrites four slots of an existing template table with guided ordnance, and separately adds
 * four noise strips to a graphic set. Each template is a common body plus class data holding its
 * blast and, for the homing missile, its speed and targets.
 */
#include "SampleGuided.h"

#include <cstdint>
#include <stdexcept>

#include "SampleContent.h"
#include "SampleOrdnance.h"

namespace databuilder {

namespace {

// Drawn, updated, collidable and present, with the ground-light pass.
constexpr uint32_t kFlying = 0x8000107;
constexpr uint32_t kAsksForPilot = 1u << 9;
constexpr uint16_t kShellShape = kSampleOrdnanceFirstShape;

// The blast (68 to 77), then from 80 the homing missile's speed and target
// bytes (read by it alone).
Bytes GuidedData(int16_t damage, uint16_t inner, uint16_t outer, uint16_t push, uint16_t speed = 0, uint8_t air = 0,
                 uint8_t ground = 0) {
  ByteWriter w;
  // The layout is positional: damage lands at 68, the radii at 72 and 74, push at 76, and the zero
  // word fills 78 so that speed falls at 80.
  w.I16(damage).U8(1).U8(0).U16(inner).U16(outer).U16(push).U16(0).U16(speed).U8(air).U8(ground);
  return w.Data();
}

ObjectTemplateData Guided(uint16_t type, uint32_t lists, Bytes data) {
  ObjectTemplateData t = BodyTemplate(type, kShellShape, lists, 40, 20, 0, 200, 256);
  t.dynamic->scale = 40;
  t.classData = std::move(data);
  return t;
}

}  // namespace

void AddSampleGuidedTemplates(std::vector<ObjectTemplateData>& templates) {
  // 114 is the highest index written, so this one check covers all four assignments.
  if (templates.size() <= kSampleTransferPodTemplate)
    throw std::logic_error("the guided ordnance comes after the ordnance");
  templates[kSampleHomingMissileTemplate] = Guided(25, kFlying, GuidedData(700, 100, 800, 400, 2000, 1, 1));
  templates[kSamplePilotedRocketTemplate] = Guided(28, kFlying | kAsksForPilot, GuidedData(900, 100, 900, 500));
  templates[kSampleRocketTemplate] = Guided(28, kFlying, GuidedData(700, 100, 800, 400));
  // The pod carries its pilot, no charge: a blast that harms nobody.
  templates[kSampleTransferPodTemplate] = Guided(68, kFlying | kAsksForPilot, GuidedData(0, 0, 0, 0));
}

void AddSampleStaticGraphics(GraphicSet& graphics, const GraphicFile& file, int32_t greyPalette) {
  for (uint16_t k = 0; k < 4; ++k) {
    const auto width = static_cast<uint16_t>(64 + 16 * k);
    uint32_t state = 0x9E3779B9u * (k + 1);
    graphics.Add(file, static_cast<uint16_t>(kSampleFirstStaticGraphic + k),
                 PalettedRecord(greyPalette, 0, kSampleGreyColours), TexelImage::Paletted(width, 1, [&](int, int) {
                   // The state advances once per call and ignores the coordinates, so the noise
                   // repeats from run to run only while texels are requested in the same order.
                   state = state * 1664525u + 1013904223u;
                   // Takes the top byte, since this generator's low bits repeat soonest; 255 gives
                   // 6, and the result stays within 1 to 250, never 0.
                   return static_cast<uint8_t>(1 + (state >> 24) % 250);
                 }));
  }
}

}  // namespace databuilder
