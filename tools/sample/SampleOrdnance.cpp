#include "SampleOrdnance.h"

#include <stdexcept>

#include "SampleFurniture.h"

namespace databuilder {

namespace {

// The furniture's colours the ordnance is painted in, and the base set's
// white for the flash.
constexpr uint16_t kWhite = 2;
constexpr uint16_t kBark = kFurnitureFirstColour, kRock = kFurnitureFirstColour + 3,
                   kDrumRed = kFurnitureFirstColour + 4, kStraw = kFurnitureFirstColour + 5,
                   kRoof = kFurnitureFirstColour + 6, kSoot = kFurnitureFirstColour + 9,
                   kAsh = kFurnitureFirstColour + 10;

enum OrdnanceShape : uint16_t {
  kShellShape = kSampleOrdnanceFirstShape,
  kBombShape,
  kLampShape,
  kCarriedLampShape,
  kFlareRecord,   // the flare's record: the kit holds it at kSampleFlareShape
  kChargeRecord,  // the charge's record: the kit holds it at kSampleChargeShape
  kFlashShape,
  kFadeShape,
  kDispenserShape,
  kBarrelShape,
  kWreckShape,
};
static_assert(kWreckShape == kSampleWreckShape, "the wreck is the last of the shapes");
constexpr uint16_t kCrateShape = kFurnitureFirstShape + 5, kDrumShape = kFurnitureFirstShape + 2;

constexpr uint16_t kNoGraphicId = 0xFFFF;

// Side codes as templates and properties give them.
constexpr uint32_t kSideCode2 = 3, kSideCode18 = 2;

ObjectTemplateData Graphic(uint16_t type, uint16_t graphic, uint32_t lists, Bytes classData = {}) {
  ObjectTemplateData t;
  t.typeMinusOne = static_cast<uint16_t>(type - 1);
  t.graphic = graphic;
  t.lists = lists;
  t.classData = std::move(classData);
  return t;
}

// A physical object of the type: hit points, mass and scale; every damage
// kind taken above the threshold, at the factor (256 whole).
ObjectTemplateData Body(uint16_t type, uint16_t graphic, uint32_t lists, uint16_t hitPoints, uint16_t mass,
                        uint32_t scale, uint16_t threshold = 0, uint16_t factor = 256) {
  ObjectTemplateData t = BodyTemplate(type, graphic, lists, hitPoints, mass, 0, threshold, factor);
  t.dynamic->scale = scale;
  return t;
}

Bytes Blast(int16_t damage, uint8_t kind, uint16_t inner, uint16_t outer, uint16_t push) {
  ByteWriter w;
  w.I16(damage).U8(kind).U8(0).U16(inner).U16(outer).U16(push);
  return w.Data();
}

// A shell's class data: the blast (68 to 77), the after-bursts (80), the
// flags (84); a proximity shell's flat word (88) and range (92) after.
Bytes ShellData(const Bytes& blast, uint8_t bursts, uint8_t flags) {
  ByteWriter w;
  w.Append(blast).U16(0).U8(bursts).U8(0).U16(0).U8(flags).U8(0).U16(0);
  return w.Data();
}

// A shell shrugs off knocks (its landings and bounces, the bodies it rolls
// into: impacts, damage kind 1, up to this much), so what sets it off on
// contact is its flags' choice; a blast near it still does.
constexpr uint16_t kShellKnockThreshold = 200;

ObjectTemplateData Shell(uint16_t type, uint8_t flags, uint8_t bursts, const Bytes& blast) {
  ObjectTemplateData t = Body(type, kShellShape, 0x107, 40, 20, 40);
  t.dynamic->damage[1] = {kShellKnockThreshold, 256};
  t.classData = ShellData(blast, bursts, flags);
  return t;
}

constexpr uint32_t kShown = 0x1, kStepped = 0x3, kBody = 0x127, kCarriable = 0x167, kSolid = 0x107;

}  // namespace

void AddSampleOrdnanceTemplates(std::vector<ObjectTemplateData>& templates, const ObjectTemplateData& none) {
  if (templates.size() > kSampleFurnitureTriggerTemplate)
    throw std::logic_error("the ordnance's templates come after the set's own");
  templates.resize(kSampleCreatureCount, none);
  const Bytes small = Blast(300, 1, 0, 400, 200);
  templates[24] = Shell(26, 0x40, 0, small);
  templates[46] = Body(66, kNoGraphicId, 0x103, 1000, 1, 0);
  templates[56] = Graphic(22, kFadeShape, kStepped);
  templates[57] = Graphic(22, kFlashShape, kStepped);
  templates[58] = Graphic(65, kFadeShape, kStepped);
  templates[119] = Shell(26, 0x01, 3, Blast(600, 1, 100, 700, 300));
  templates[129] = Shell(26, 0x01, 3, Blast(800, 1, 100, 800, 400));
  // The furniture trigger stands in no list.
  templates[kSampleFurnitureTriggerTemplate] = Graphic(75, kNoGraphicId, 0);
  const Bytes shellBlast = Blast(500, 1, 50, 600, 300);
  uint16_t id = 132;
  for (const uint8_t flags : {0x01, 0x02, 0x04, 0x08, 0x20}) templates[id++] = Shell(26, flags, 0, shellBlast);
  // Creature 137 is the hover turret's wreck: the shell the ground sets off
  // sits below, among the set's free ids.
  if (templates[kSampleGroundShellTemplate].typeMinusOne != 0xFFFF)
    throw std::logic_error("Creature 43 is not free for the ground's shell");
  templates[kSampleGroundShellTemplate] = Shell(26, 0x40, 0, shellBlast);
  // 134 is the player-area spawner's floating body: a shell with neither
  // fuse nor contact blast floats in water at a depth of its own and bursts
  // only when destroyed. The fire shell that stood there is 111.
  templates[kSampleFireShellTemplate] = templates[134];
  templates[134] = Shell(26, 0, 0, shellBlast);
  // A fire shell outlasts its own fire blasts.
  templates[kSampleFireShellTemplate].dynamic->damage[2] = {500, 256};
  templates[138] = Shell(27, 0, 0, shellBlast);
  templates[139] = Shell(38, 0, 0, Blast(700, 1, 100, 900, 400));
  ByteWriter proximity;
  proximity.U32(1).U32(1500);
  templates[139].classData.insert(templates[139].classData.end(), proximity.Data().begin(), proximity.Data().end());
  templates[140] = Body(29, kSampleChargeShape, kCarriable, 100, 30, 60);
  templates[140].classData = Blast(1500, 1, 200, 1200, 600);
  // Loose bodies shrug off knocks too: the crates land from high, the barrel
  // from its roll and the fuse bomb from its first fall unharmed, and a
  // shell's blast a few hundred away throws a crate without breaking it.
  templates[141] = Body(20, kCrateShape, kBody, 500, 200, 120, 0, 128);
  templates[141].dynamic->damage[1] = {750, 128};
  templates[kSampleBarrelTemplate] = Body(59, kBarrelShape, kBody, 400, 150, 110);
  templates[kSampleBarrelTemplate].dynamic->damage[1] = {600, 256};
  templates[143] = Body(82, kBombShape, kBody, 200, 80, 70);
  templates[143].dynamic->damage[1] = {300, 256};
  templates[144] = Body(57, kDrumShape, kBody, 300, 300, 120);
  templates[145] = Body(73, kCarriedLampShape, kCarriable, 200, 40, 60);
  // Lights: colour, show model, radius.
  ByteWriter lamp, orientedLamp, emitter, zone, dispenser;
  lamp.U8(90).U8(80).U8(40).U8(0).U16(1200);
  templates[146] = Graphic(19, kLampShape, kShown, lamp.Data());
  orientedLamp.U8(40).U8(60).U8(100).U8(1).U16(1000);
  templates[147] = Graphic(54, kLampShape, kShown, orientedLamp.Data());
  templates[148] = Body(44, kSampleFlareShape, kSolid, 50, 10, 40);
  // Radius, rate per minute, effect index, period (computed).
  emitter.I16(1500).I16(120).I16(3).I16(0);
  templates[149] = Graphic(86, kNoGraphicId, kStepped, emitter.Data());
  // Half height, width, depth.
  templates[150] = Body(74, kNoGraphicId, 0x103, 1000, 1, 0);
  zone.U16(400).U16(0).U32(1600).U16(1600);
  templates[150].classData = zone.Data();
  templates[kSampleDispenserTemplate] = Body(23, kDispenserShape, kBody, 400, 1000, 160);
  dispenser.U32(2).I16(0).I16(0).I16(300);
  templates[kSampleDispenserTemplate].classData = dispenser.Data();
}

std::vector<Bytes> SampleOrdnanceShapes() {
  const auto one = [](std::vector<ShapeBox> boxes, ShapeSphere sphere, int32_t radius) {
    return BoxShape({{std::move(boxes), {}}}, {sphere}, radius);
  };
  std::vector<Bytes> shapes;
  // A shell's flight keeps it half its scale (40) above the ground: its
  // sphere reaches no lower, so the landscape pass finds it only once that
  // flight has bounced it, and it rolls and rests by its own rule.
  shapes.push_back(one({CentredBox(20, -20, 20, 30, kSoot), CentredBox(8, 20, 28, 8, kDrumRed)}, {0, 0, 0, 20}, 45));
  shapes.push_back(one({CentredBox(35, 0, 70, 35, kSoot), CentredBox(6, 70, 95, 6, kBark)}, {0, 35, 0, 45}, 100));
  shapes.push_back(one({CentredBox(8, 0, 220, 8, kRock), CentredBox(30, 220, 260, 30, kStraw)}, {0, 120, 0, 40}, 270));
  shapes.push_back(one({CentredBox(25, 0, 40, 25, kRock), CentredBox(18, 40, 80, 18, kStraw)}, {0, 40, 0, 45}, 90));
  shapes.push_back(one({CentredBox(10, -30, 30, 10, kDrumRed), CentredBox(14, 30, 40, 14, kStraw)}, {0, 0, 0, 30}, 50));
  shapes.push_back(one({CentredBox(40, 0, 30, 30, kBark), CentredBox(10, 30, 50, 10, kDrumRed)}, {0, 20, 0, 45}, 70));
  shapes.push_back(one({CentredBox(60, -60, 60, 60, kWhite)}, {0, 0, 0, 60}, 110));
  shapes.push_back(one({CentredBox(120, 0, 6, 120, kSoot)}, {0, 0, 0, 60}, 170));
  shapes.push_back(one(
      {CentredBox(120, 0, 180, 100, kRoof), CentredBox(60, 180, 260, 60, kRock), CentredBox(30, 60, 120, 102, kStraw)},
      {0, 120, 0, 140}, 280));
  shapes.push_back(
      one({CentredBox(55, -55, 55, 70, kDrumRed), CentredBox(58, -10, 10, 72, kSoot)}, {0, 0, 0, 70}, 110));
  shapes.push_back(one({CentredBox(130, 0, 60, 110, kSoot), CentredBox(70, 60, 100, 60, kAsh)}, {0, 40, 0, 100}, 190));
  return shapes;
}

std::vector<LevelObject> SampleOrdnanceLevelObjects() {
  const auto u8 = [](uint32_t key, uint8_t v) { return LevelProperty{key, {v}}; };
  const auto side = [](uint32_t code) { return LevelProperty{6, PropertyI32(static_cast<int32_t>(code))}; };
  // The chase view looks down ahead of the start point (+x up the screen,
  // +z to its left): everything lies within about 900 of it.
  return {
      // Crates dropped from high beside the vehicle: they fall and settle.
      {141, 350, 900, -300, {0, 0, 0}, {}},
      {141, 420, 1300, -80, {0, 0x30, 0}, {}},
      {141, 330, 1700, 160, {0, 0x18, 0}, {}},
      // The barrel, awake, rolls past the proximity shell and away from it.
      {kSampleBarrelTemplate, 700, 60, -900, {0, 0, 0}, {u8(16, 1), side(kSideCode2), {4, PropertyVector(0, 0, 700)}}},
      {139, 750, 0, -450, {0, 0, 0}, {side(kSideCode18)}},
      // The fuse bomb lies in view, beyond the proximity shell's blast, whose
      // touch would wake it to roll away down the slope.
      {143, -100, 0, 150, {0, 0, 0}, {}},
      {144, 600, 0, 500, {0, 0, 0}, {}},
      // Two lamps, the second showing its model, an oriented one and one to
      // carry.
      {146, 150, 0, 650, {0, 0, 0}, {}},
      {146, 150, 0, -650, {0, 0, 0}, {u8(6, 1)}},
      {147, -300, 0, -500, {0, 0x40, 0}, {}},
      {145, 100, 0, 300, {0, 0, 0}, {}},
      // A flare hanging in the air, beyond its blast's reach of the vehicle.
      {148, 700, 250, 450, {0, 0, 0}, {}},
      {149, -200, 0, -200, {0, 0, 0}, {}},
      // The block zone stands clear of the vehicle and its shells.
      {150, -900, 0, -900, {0, 0, 0}, {}},
      {kSampleDispenserTemplate, 300, 0, 800, {0, 0x80, 0}, {u8(18, 1)}},
  };
}

}  // namespace databuilder
