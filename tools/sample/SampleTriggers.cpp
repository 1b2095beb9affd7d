#include "SampleTriggers.h"

#include <cmath>
#include <stdexcept>
#include <string>

#include "SampleFlocksTurrets.h"
#include "SampleFurniture.h"
#include "ShapeAssembler.h"

namespace databuilder {

namespace {

// The furniture's gunmetal, red, straw (the lamps' yellow), soot and ash.
constexpr uint16_t kMetal = kFurnitureFirstColour + 3, kRed = kFurnitureFirstColour + 4,
                   kStraw = kFurnitureFirstColour + 5, kDark = kFurnitureFirstColour + 9,
                   kPale = kFurnitureFirstColour + 10;

// The ring across the way (x-y plane), posts and lintel, the spinner on top
// turned by the light level; a lamp arm on each post's inner face swings a
// quarter turn with it (level / 4), from along the way, where it stands
// while the gate is dark, to across it, pointing at the middle once lit.
Bytes GateShape() {
  const uint16_t swing = ShapeAssembler::Var(0);
  Part left, right;
  left.hub[0] = -400;
  right.hub[0] = 400;
  left.hub[1] = right.hub[1] = 380;
  left.yaw = right.yaw = swing;
  left.boxes = {{-14, -14, -170, 14, 14, 0, kStraw}};
  right.boxes = {{-14, -14, 0, 14, 14, 170, kStraw}};
  Part spinner;
  spinner.hub[1] = 720;
  spinner.yaw = ShapeAssembler::Channel(1);
  spinner.boxes = {{-120, -10, -12, 120, 10, 12, kRed}, {-12, -10, -120, 12, 10, 120, kRed}};
  Part ring;
  ring.boxes = {{-460, 0, -30, -400, 700, 30, kMetal},
                {400, 0, -30, 460, 700, 30, kMetal},
                {-460, 640, -30, 460, 700, 30, kMetal},
                {-480, 0, -50, -380, 40, 50, kDark},
                {380, 0, -50, 480, 40, 50, kDark}};
  ring.parts = {spinner, left, right};
  return JointedShapeSteps(
      ring, kSampleTriggerGateRadius, 350, 60,
      {{ShapeAssembler::OpcodeByName("Shr"), 0, ShapeAssembler::Channel(1), ShapeAssembler::Const(2)}});
}

// A post under a beam emitter: a dark pole and a pale lamp head.
Bytes BarrierPostShape() {
  Part post;
  post.boxes = {
      {-20, 0, -20, 20, 230, 20, kDark}, {-35, 230, -35, 35, 270, 35, kPale}, {-50, 0, -50, 50, 20, 50, kMetal}};
  return JointedShape(post, 280, 130, 50, {});
}

// A slab with three vanes on it, each turned by its channel as the site
// opens.
Bytes SiteShape() {
  Part slab;
  slab.boxes = {{-200, 0, -200, 200, 40, 200, kDark}, {-180, 40, -180, 180, 50, 180, kMetal}};
  for (uint16_t k = 1; k <= 3; ++k) {
    Part vane;
    vane.hub[0] = static_cast<int16_t>((k - 2) * 120);
    vane.hub[1] = 50;
    vane.yaw = ShapeAssembler::Channel(k);
    vane.boxes = {{-10, 0, -80, 10, 140, 80, k == 2 ? kRed : kPale}};
    slab.parts.push_back(vane);
  }
  return JointedShape(slab, 300, 40, 200, {});
}

// A mast on a base: six vanes up it turned by channels 1 to 5 and 8, the
// cap by 9.
Bytes TransmitterShape() {
  Part mast;
  mast.boxes = {{-70, 0, -70, 70, 40, 70, kDark}, {-12, 40, -12, 12, 400, 12, kMetal}};
  const uint16_t channels[] = {1, 2, 3, 4, 5, 8};
  for (int k = 0; k < 6; ++k) {
    Part vane;
    vane.hub[1] = static_cast<int16_t>(80 + 50 * k);
    vane.yaw = ShapeAssembler::Channel(channels[k]);
    vane.boxes = {{static_cast<int16_t>(-60 + 5 * k), -6, -8, static_cast<int16_t>(60 - 5 * k), 6, 8, kPale}};
    mast.parts.push_back(vane);
  }
  Part cap;
  cap.hub[1] = 400;
  cap.pitch = ShapeAssembler::Channel(9);
  cap.boxes = {{-25, 0, -25, 25, 30, 25, kRed}};
  mast.parts.push_back(cap);
  return JointedShape(mast, 420, 150, 80, {});
}

}  // namespace

void AddSampleTriggerTemplates(std::vector<ObjectTemplateData>& templates) {
  for (uint16_t id = kSampleActivatorTemplate; id <= kSampleBarrierPostTemplate; ++id)
    if (templates.size() <= id || templates[id].typeMinusOne != 0xFFFF)
      throw std::logic_error("Creature " + std::to_string(id) + " is not free for the triggers");
  const auto plain = [&](uint16_t id, uint16_t type, uint16_t graphic, uint32_t lists, Bytes classData = {}) {
    ObjectTemplateData t;
    t.typeMinusOne = static_cast<uint16_t>(type - 1);
    t.graphic = graphic;
    t.lists = lists;
    t.classData = std::move(classData);
    templates[id] = std::move(t);
  };
  // Lists: 0x1 drawn, 0x2 updated; an unseen object drawn only so that its
  // coming into view is known.
  plain(kSampleActivatorTemplate, 42, 0xFFFF, 0x3);
  plain(kSampleTimerTriggerTemplate, 50, 0xFFFF, 0x2);
  plain(kSamplePassGateTemplate, 63, static_cast<uint16_t>(kSampleTriggerGateShape), 0x3);
  plain(kSampleRewardGateTemplate, 64, static_cast<uint16_t>(kSampleTriggerGateShape), 0x3);
  plain(kSampleLauncherTemplate, 94, 0xFFFF, 0x2);
  plain(kSampleAltitudeLimitTemplate, 48, 0xFFFF, 0x2);
  plain(kSampleDeformerTemplate, 83, 0xFFFF, 0x2, DeformerTemplatePart(1024, 1024, 300, 2000, 3000, 3000));
  // Side 0: drawn, updated, collidable, can be taken (0x40), present.
  templates[kSampleTransmitterTemplate] =
      BodyTemplate(52, static_cast<uint16_t>(kSampleTransmitterShape), 0x147, 600, 200, 0, 0, 256);
  // Unharmed, in the draw and update lists, present, not collidable: what
  // crosses it meets the beam, not a body.
  templates[kSampleBarrierTemplate] = BodyTemplate(69, 0xFFFF, 0x103, 1000, 1000, 0, 30000, 0);
  // Gone, it gives the local player item 122, which opens the area field.
  templates[kSampleBarrierTemplate].dynamic->itemId = kSampleBarrierItem;
  // Side 18 (code 2); seen by the workers' scans (0x20) and collidable, so
  // that a worker comes to it and touches it.
  templates[kSampleSiteTemplate] =
      BodyTemplate(84, static_cast<uint16_t>(kSampleSiteShape), 0x12F, 2000, 3000, 2, 30000, 0);
  templates[kSampleBarrierPostTemplate] =
      BodyTemplate(3, static_cast<uint16_t>(kSampleBarrierPostShape), 0x10F, 2000, 3000, 0, 30000, 0);
}

std::vector<Bytes> SampleTriggerShapes() { return {GateShape(), BarrierPostShape(), SiteShape(), TransmitterShape()}; }

std::vector<Range> SampleTriggerShapeRanges(uint16_t firstIndex) {
  static_assert(kSampleBarrierPostShape == kSampleTriggerGateShape + 1 &&
                    kSampleSiteShape == kSampleTriggerGateShape + 2 &&
                    kSampleTransmitterShape == kSampleTriggerGateShape + 3,
                "the triggers' shapes follow the gate's");
  return {{firstIndex, static_cast<int16_t>(kSampleTriggerGateShape - firstIndex)}};
}

void AddSampleBeamGraphic(GraphicSet& graphics, const GraphicFile& file) {
  // 64 x 64, the beam running along u: green, brightest across the middle
  // rows, with faint bands moving along it.
  graphics.Add(file, kSampleBeamGraphic, ColourRecord(), TexelImage::Colours(64, 64, [](int x, int y) {
                 const double across = 1.0 - std::abs(y - 31.5) / 32.0;
                 const double band = 0.85 + 0.15 * std::sin(x * 0.39);
                 const double core = across * across * band;
                 const auto g = static_cast<uint16_t>(std::lround(8 + 23 * core));
                 const auto r = static_cast<uint16_t>(std::lround(2 + 14 * core * core * core));
                 const auto b = static_cast<uint16_t>(std::lround(4 + 10 * core * core));
                 return static_cast<uint16_t>(r << 10 | g << 5 | b);
               }));
}

}  // namespace databuilder
