#include "SampleWorkers.h"

#include <cmath>
#include <stdexcept>
#include <string>

#include "SampleFurniture.h"

namespace databuilder {

namespace {

// The kit's creature colours: the coat, the pale belly, the dark hooves.
constexpr uint16_t kCoat = 123, kPale = 126, kDark = 127;

// The worker standing, facing +z, about its middle: two legs, a round body,
// a pack on its back, a head with a pale face.
constexpr int16_t kLegs = kSampleWorkerScale * 45 / 100;
std::vector<ShapeBox> Standing() {
  constexpr int16_t kFeet = -kLegs;
  return {
      {-16, kFeet, -6, -6, 0, 6, kDark}, {6, kFeet, -6, 16, 0, 6, kDark}, {-18, 0, -14, 18, 18, 14, kCoat},
      {-14, 2, -20, 14, 16, -14, kPale}, {-8, 18, -6, 8, 26, 10, kCoat},  {-6, 19, 10, 6, 25, 13, kPale},
  };
}

// Tumbling: turned on its side, a quarter turn about the forward axis.
ShapeBox OnItsSide(const ShapeBox& b) {
  return {static_cast<int16_t>(-b.y1), b.x0, b.z0, static_cast<int16_t>(-b.y0), b.x1, b.z1, b.colour};
}

ShapeBox Raised(const ShapeBox& b, int16_t by) {
  return {b.x0, static_cast<int16_t>(b.y0 + by), b.z0, b.x1, static_cast<int16_t>(b.y1 + by), b.z1, b.colour};
}

// A live worker's centre is on the ground, so it stands on its feet there:
// its body and its collision sphere above, the sphere's top where its head
// is (a herd creature's belly is no higher, so a worker walking into one
// touches it). Dying, it settles 10 above the ground and lies on its flank
// with the sphere resting on the ground.
Bytes WorkerShape(bool dying) {
  const int16_t lift = dying ? 10 : kLegs;
  std::vector<ShapeBox> boxes = Standing();
  for (ShapeBox& b : boxes) b = Raised(dying ? OnItsSide(b) : b, lift);
  return BoxShape({{boxes, {}}}, {{0, static_cast<int16_t>(4 + lift), 0, 24}}, kSampleWorkerScale);
}

// The lander: a flat hull on four legs under a cabin, grey with dark feet.
constexpr uint16_t kHull = 124, kCabin = 126;
Bytes LanderShape() {
  std::vector<ShapeBox> boxes = {{-420, -120, -420, 420, 60, 420, kHull}, {-200, 60, -200, 200, 260, 200, kCabin}};
  for (int sx : {-1, 1})
    for (int sz : {-1, 1}) {
      const auto x = static_cast<int16_t>(sx * 330), z = static_cast<int16_t>(sz * 330);
      boxes.push_back({static_cast<int16_t>(x - 30), -360, static_cast<int16_t>(z - 30), static_cast<int16_t>(x + 30),
                       -120, static_cast<int16_t>(z + 30), kDark});
    }
  return BoxShape({{boxes, {}}}, {{0, -60, 0, 460}}, kSampleLanderScale);
}

// Partials that make whole cycles in the second, throbbing at 4 a second.
std::vector<int16_t> EngineHum() {
  constexpr double kRate = 22050, kPi = 3.14159265358979323846;
  std::vector<int16_t> out;
  for (int i = 0; i < int(kRate); ++i) {
    const double t = i / kRate;
    const double v = 0.5 * std::sin(2 * kPi * 55 * t) + 0.3 * std::sin(2 * kPi * 110 * t) +
                     0.15 * std::sin(2 * kPi * 165 * t) + 0.05 * std::sin(2 * kPi * 770 * t);
    out.push_back(static_cast<int16_t>(std::lround(v * 17000 * (0.75 + 0.25 * std::sin(2 * kPi * 4 * t)))));
  }
  return out;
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
  if (templates.size() <= kSampleLanderTemplate || templates[kSampleLanderTemplate].typeMinusOne != 0xFFFF)
    throw std::logic_error("Creature " + std::to_string(kSampleLanderTemplate) + " is not free for the lander");
  // Drawn, updated, collidable, a live target and solid, side 2; mass 600,
  // heavy enough for the deep engine. It travels between landing sites
  // above all, wanders a little, runs from danger and goes home; thrust
  // 1000 (3812 in velocity units) holds it against gravity with room to
  // spare.
  ObjectTemplateData lander = BodyTemplate(35, static_cast<uint16_t>(kSampleLanderShape), 0x127, 1500, 600, 3, 50, 256);
  MobileTemplate m;
  m.awareness = 4000;
  lander.mobile = m;
  lander.classData = LanderTemplatePart({0, 300, 60, 0, 40, 0, 500, 100, 0, 0}, 1000, false);
  templates[kSampleLanderTemplate] = lander;
}

std::vector<Bytes> SampleWorkerShapes() { return {LanderShape(), WorkerShape(false), WorkerShape(true)}; }

std::vector<Range> SampleWorkerShapeRanges(uint16_t firstIndex) {
  static_assert(kSampleWorkerShape == kSampleLanderShape + 1 && kSampleWorkerDyingShape == kSampleWorkerShape + 1,
                "the lander, the worker and its dying look run on");
  return {{firstIndex, static_cast<int16_t>(kSampleLanderShape - firstIndex)}};
}

std::vector<SampleSound> SampleWorkerSounds() {
  SoundRecord engine;
  engine.samples = EngineHum();
  return {{kSampleLanderEngineSound, engine}};
}

}  // namespace databuilder
