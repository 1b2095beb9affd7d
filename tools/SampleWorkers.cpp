#include "SampleWorkers.h"

#include <stdexcept>
#include <string>

#include "SampleFurniture.h"

namespace databuilder {

namespace {

// The kit's creature colours: the coat, the pale belly, the dark hooves.
constexpr uint16_t kCoat = 123, kPale = 126, kDark = 127;

// The worker standing, facing +z, its feet 0.45 of its scale below its
// centre (where the ground puts its centre): two legs, a round body, a pack
// on its back, a head with a pale face.
constexpr int16_t kFeet = -kSampleWorkerScale * 45 / 100;
std::vector<ShapeBox> Standing() {
  return {
      {-16, kFeet, -6, -6, 0, 6, kDark}, {6, kFeet, -6, 16, 0, 6, kDark}, {-18, 0, -14, 18, 18, 14, kCoat},
      {-14, 2, -20, 14, 16, -14, kPale}, {-8, 18, -6, 8, 26, 10, kCoat},  {-6, 19, 10, 6, 25, 13, kPale},
  };
}

// Tumbling: turned on its side, a quarter turn about the forward axis.
ShapeBox OnItsSide(const ShapeBox& b) {
  return {static_cast<int16_t>(-b.y1), b.x0, b.z0, static_cast<int16_t>(-b.y0), b.x1, b.z1, b.colour};
}

Bytes WorkerShape(bool dying) {
  std::vector<ShapeBox> boxes = Standing();
  if (dying)
    for (ShapeBox& b : boxes) b = OnItsSide(b);
  return BoxShape({{boxes, {}}}, {{0, 4, 0, 24}}, kSampleWorkerScale);
}

}  // namespace

void AddSampleWorkerTemplates(std::vector<ObjectTemplateData>& templates) {
  for (uint16_t id : {kSampleWorkerTemplate, kSamplePostedWorkerTemplate})
    if (templates.size() <= id || templates[id].typeMinusOne != 0xFFFF)
      throw std::logic_error("Creature " + std::to_string(id) + " is not free for the workers");
  // Drawn, updated, collidable, a live target, taken by a vehicle (bit 6)
  // and no solid body (bit 8 clear); side code 3 (side 2). Frail: every
  // damage above a scratch hurts it whole.
  const auto worker = [](uint16_t type) {
    ObjectTemplateData t = BodyTemplate(type, static_cast<uint16_t>(kSampleWorkerShape), 0x67, 120, 30, 3, 10, 256);
    MobileTemplate m;
    m.awareness = 2000;
    t.mobile = m;
    // It studies what it finds ahead of all but danger, runs from that
    // first, goes to work and to the player, and wanders little: Research,
    // Run away, Goto Player, (unread), Going to work, Going Home, Wander,
    // Attack (unarmed: never), the random bonus.
    t.classData = WorkerTemplatePart({400, 900, 300, 0, 350, 100, 150, 0, 200});
    return t;
  };
  templates[kSampleWorkerTemplate] = worker(12);
  templates[kSamplePostedWorkerTemplate] = worker(13);
}

std::vector<Bytes> SampleWorkerShapes() { return {WorkerShape(false), WorkerShape(true)}; }

std::vector<Range> SampleWorkerShapeRanges(uint16_t firstIndex) {
  static_assert(kSampleWorkerDyingShape == kSampleWorkerShape + 1, "the dying look follows the living one");
  return {{firstIndex, static_cast<int16_t>(kSampleWorkerShape - firstIndex)}};
}

}  // namespace databuilder
