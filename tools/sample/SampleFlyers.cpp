#include "SampleFlyers.h"

#include <stdexcept>
#include <string>

#include "SampleFlocksTurrets.h"
#include "SampleFurniture.h"
#include "SampleHerdKinds.h"
#include "ShapeAssembler.h"

namespace databuilder {

namespace {

// The furniture's gunmetal, soot, ash and red.
constexpr uint16_t kMetal = kFurnitureFirstColour + 3, kDark = kFurnitureFirstColour + 9,
                   kPale = kFurnitureFirstColour + 10, kRed = kFurnitureFirstColour + 4;

// The flyer, facing +z: a long body with a pale canopy, swept wings, a red
// fin, and under each wing a gun pod whose muzzle is one weapon mount.
Bytes HunterFlyerShape() {
  Part body;
  body.boxes = {{-22, -16, -90, 22, 16, 90, kMetal},
                {-12, 16, -10, 12, 28, 50, kPale},
                {-150, -4, -40, -22, 4, 20, kDark},
                {22, -4, -40, 150, 4, 20, kDark},
                {-4, 16, -90, 4, 60, -50, kRed}};
  for (int side = 0; side < 2; ++side) {
    Part pod;
    pod.hub[0] = static_cast<int16_t>(side ? 90 : -90);
    pod.hub[1] = -14;
    pod.boxes = {{-10, -10, -30, 10, 10, 40, kPale}};
    pod.hasMuzzle = true;
    pod.muzzle[2] = 45;
    pod.mount = static_cast<uint16_t>(side);
    body.parts.push_back(pod);
  }
  return JointedShape(body, 170, 0, 90, {});
}

// The turret creature: a hull on two tracks of two wheels each (a cross
// that shows the turning), the turret on top turned by attribute 1, its
// gun pitched by attribute 4 (negative upwards), the hatch behind the gun the
// deploy point; open, the hatch's lid stands up behind it.
Bytes TurretShape(bool open) {
  Part gun;
  gun.hub[1] = 28;
  gun.hub[2] = 55;
  gun.pitch = ShapeAssembler::Channel(4);
  gun.boxes = {{-16, -16, -10, 16, 16, 30, kDark}, {-9, -9, 30, 9, 9, 190, kMetal}};
  gun.hasMuzzle = true;
  gun.muzzle[2] = 195;
  Part hatch;
  hatch.hub[1] = 50;
  hatch.hub[2] = -25;
  hatch.boxes = {open ? ShapeBox{-24, 0, -30, 24, 48, -22, kRed} : ShapeBox{-24, 0, -24, 24, 8, 24, kRed}};
  hatch.hasMuzzle = true;
  hatch.muzzle[1] = 30;
  hatch.muzzleKind = 11;
  Part turret;
  turret.hub[1] = 70;
  turret.yaw = ShapeAssembler::Channel(1);
  turret.boxes = {{-70, 0, -75, 70, 50, 60, kMetal}};
  turret.parts = {gun, hatch};
  Part hull;
  hull.boxes = {{-100, 20, -150, 100, 70, 150, kDark}, {-90, 70, -130, 90, 74, 130, kMetal}};
  hull.parts = {turret};
  for (int side = 0; side < 2; ++side)
    for (int16_t z : {int16_t(-90), int16_t(90)}) {
      Part wheel;
      wheel.hub[0] = static_cast<int16_t>(side ? 120 : -120);
      wheel.hub[1] = 38;
      wheel.hub[2] = z;
      wheel.pitch = ShapeAssembler::Channel(side ? 6 : 5);
      wheel.boxes = {{-18, -38, -8, 18, 38, 8, kPale}, {-18, -8, -38, 18, 8, 38, kPale}};
      hull.parts.push_back(wheel);
    }
  return JointedShape(hull, 260, 60, 150, {});
}

}  // namespace

void AddSampleFlyerTemplates(std::vector<ObjectTemplateData>& templates) {
  for (uint16_t id : {kSampleHunterFlyerTemplate, kSampleTurretTemplate})
    if (templates.size() <= id || templates[id].typeMinusOne != 0xFFFF)
      throw std::logic_error("Creature " + std::to_string(id) + " is not free for the flyer and the turret");
  // Side 18 (code 2): drawn, updated, collidable, a live target and solid.
  templates[kSampleHunterFlyerTemplate] =
      BodyTemplate(61, static_cast<uint16_t>(kSampleHunterFlyerShape), 0x127, 400, 100, 2, 20, 256);

  ObjectTemplateData turret =
      BodyTemplate(36, static_cast<uint16_t>(kSampleTurretShape), 0x127, 1500, 3000, 2, 40, 256);
  MobileTemplate m;
  m.weaponSet = 3;  // one slow heavy gun
  m.awareness = 5000;
  turret.mobile = m;
  HerdTemplate h;
  h.groundKind = 1;
  h.speedKind = 4;
  // Stage 1 bursts, so that its wreckage is thrown.
  h.flags = 0x0020;
  // A guard: it attacks what it sees and never runs (a herd creature's
  // first weight is its attack, the second its flight), so its turret
  // swings onto the vehicle, fires and lets its passenger out.
  h.weights = {4, 0, 5, 0, 2, 1, 2, 0};
  turret.herd = h;
  turret.classData =
      TurretClassData(0x1 | 0x4, static_cast<uint16_t>(kSampleTurretOpenShape), kSampleHostileHerdTemplate);
  templates[kSampleTurretTemplate] = turret;
}

std::vector<Bytes> SampleFlyerShapes() { return {HunterFlyerShape(), TurretShape(false), TurretShape(true)}; }

std::vector<Range> SampleFlyerShapeRanges(uint16_t firstIndex) {
  static_assert(kSampleTurretShape == kSampleHunterFlyerShape + 1 && kSampleTurretOpenShape == kSampleTurretShape + 1,
                "the turret's shapes follow the flyer's");
  return {{firstIndex, static_cast<int16_t>(kSampleHunterFlyerShape - firstIndex)}};
}

}  // namespace databuilder
