// The herd creature on a hand-built flat level: its template's herd part
// and the short templates and weights it refuses, its level keys, the AI
// profile it chooses, a dormant creature's update, steering onto its own
// target, taming by a worker, the death sequence's blasts, drops, stages
// and pickups, the herds' hum, and its body sinking once dead.
#include "game/creatures/HerdCreature.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "DataBuilder.h"
#include "game/creatures/AiMemory.h"
#include "game/creatures/NavGrid.h"
#include "game/creatures/WorkerCreature.h"
#include "game/machines/Pickup.h"
#include "game/objects/AiTarget.h"
#include "game/objects/ControlRecord.h"
#include "game/objects/ObjectFactory.h"
#include "game/objects/WorldServices.h"
#include "game/sound/SoundEffect.h"
#include "kit/core/FixMath.h"
#include "tests/game/objects/ObjectFixture.h"

namespace {

using databuilder::Bytes;

// A herd creature's mobile and herd parts as the data builder writes them.
struct HerdPart {
  uint8_t weaponSet = 0;
  // Eight different values let a slot read from the wrong place show up. The first and last, 10
  // and 80, are also what the later tests expect when nothing has overridden the template's
  // weights.
  std::array<uint16_t, 8> weights{10, 20, 30, 40, 50, 60, 70, 80};
  uint32_t groundKind = 0;
  uint16_t flags = 0;
  int16_t deadGraphic = -1;
  uint32_t speedKind = 0;
};

// A test puts its template first and then calls Make, which builds from whatever template 40 holds
// at that moment. The caller owns the creature it gets back.
class HerdCreatureTest : public objecttest::ObjectTest {
 protected:
  HerdCreatureTest() {
    // Ground at height 0 with the water at -100, so a creature at the origin stands on dry land.
    // Shape 5 is the body graphic that Template names, and the fixed seed makes runs repeatable.
    PutFlatMap(0, -100);
    PutSphere(5, 100);
    RandomSeed = 4242;
  }

  // Template 40: a herd creature of the side code and herd part.
  void PutHerd(const HerdPart& part, uint32_t sideCode = 2, uint16_t type = kHerdCreatureType) {
    PutTemplate(40, Template(part, sideCode, type));
  }
  // Builds the template without storing it, so that a test can cut its bytes short or put it under
  // another number than 40.
  static databuilder::ObjectTemplateData Template(const HerdPart& part, uint32_t sideCode = 2,
                                                  uint16_t type = kHerdCreatureType) {
    databuilder::ObjectTemplateData t = databuilder::BodyTemplate(type, 5, 0x127, 500, 100, sideCode, 0, 256);
    databuilder::MobileTemplate mobile;
    mobile.weaponSet = part.weaponSet;
    t.mobile = mobile;
    databuilder::HerdTemplate herd;
    herd.weights = part.weights;
    herd.groundKind = part.groundKind, herd.flags = part.flags, herd.deadGraphic = part.deadGraphic;
    herd.speedKind = part.speedKind;
    t.herd = herd;
    return t;
  }
  // Goes through the object factory as a level load would. Null means that the factory refused the
  // template or the properties, or made some other class. An empty property list is passed as a
  // null pointer, not as a list with no entries.
  HerdCreature* Make(const std::vector<databuilder::LevelProperty>& properties = {}, ShortVector at = {0, 0, 0}) {
    const int16_t p[3] = {at.x, at.y, at.z};
    GameObject* o = ObjectFactory_Create(40, properties.empty() ? nullptr : PropertyList(properties), p, nullptr, -1,
                                         kCreateLocal, NoObjectHandle);
    return o ? dynamic_cast<HerdCreature*>(o) : nullptr;
  }
};

TEST_F(HerdCreatureTest, TheTemplatesHerdPartGivesItsWeightsTablesAndFlags) {
  struct Case {
    uint32_t groundKind, speedKind;
    uint16_t flags;
    GroundTable ground;
    SpeedTable speed;
    uint8_t swims;
  };
  // Several ground kinds share one set of values: 1 and 7, 3 and 8, 0 and 9. The two rows that
  // expect swims to be 1 have flags 1 and 0x21, both with the lowest bit set; the others have
  // flags 0.
  const Case cases[] = {
      {0, 0, 0, {680, 1024, 2048, 2048, 4096, 0}, {24576, -8192, 16384, 8192}, 0},
      {1, 1, 1, {680, 682, 1228, 2457, 2457, 4096}, {10240, -8192, 16384, 8192}, 1},
      {7, 2, 0, {680, 682, 1228, 2457, 2457, 4096}, {10240, -2048, 16384, 8192}, 0},
      {3, 5, 0x21, {680, 2457, 3276, 4096, 3891, 4096}, {4096, 1228, 4915, 4096}, 1},
      {8, 6, 0, {680, 2457, 3276, 4096, 3891, 4096}, {8192, -4096, 6144, 4096}, 0},
      {4, 8, 0, {680, 2457, 2457, 2867, 2867, 4096}, {24576, -16384, 8192, 6144}, 0},
      {5, 9, 0, {680, 1638, 1638, 2457, 2457, 2867}, {13653, -8192, 10922, 8192}, 0},
      {6, 10, 0, {680, 0, 40, 409, 2867, 4096}, {24576, -8192, 16384, 8192}, 0},
      {9, 4, 0, {680, 1024, 2048, 2048, 4096, 0}, {6826, -4096, 5461, 4096}, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "ground " << k.groundKind << " speed " << k.speedKind);
    HerdPart part;
    // The dead graphic 9 differs from the default -1, so the check below can pass only if the
    // template's value was carried over.
    part.groundKind = k.groundKind, part.speedKind = k.speedKind, part.flags = k.flags, part.deadGraphic = 9;
    PutHerd(part);
    HerdCreature* c = Make();
    ASSERT_NE(c, nullptr);
    ASSERT_NE(c->weights, nullptr);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(c->weights->w[i], part.weights[i]) << i;
    // The tables are compared by content and not by address. Packing the values into arrays makes
    // a failure report the whole table at once.
    const GroundTable& g = *c->groundTable;
    EXPECT_EQ((std::array{g.spring, g.lowest, g.springFull, g.springNone, g.driveFull, g.driveNone}),
              (std::array{k.ground.spring, k.ground.lowest, k.ground.springFull, k.ground.springNone,
                          k.ground.driveFull, k.ground.driveNone}));
    const SpeedTable& s = *c->speedTable;
    EXPECT_EQ((std::array{s.forward, s.reverse, s.acceleration, s.braking}),
              (std::array{k.speed.forward, k.speed.reverse, k.speed.acceleration, k.speed.braking}));
    EXPECT_EQ(c->templateFlags, k.flags);
    EXPECT_EQ(c->swims, k.swims);
    EXPECT_EQ(c->deadGraphic, 9);
    EXPECT_EQ(c->turnTable->rate, 65536);
    EXPECT_EQ(c->slipTable->limit, 10000);
    // Its grid has 16 cells a side.
    ASSERT_NE(c->grid, nullptr);
    EXPECT_EQ(c->grid->size, 16);
    delete c;
  }
}

TEST_F(HerdCreatureTest, AShortTemplateAndShortWeightsAreRefusedAndKeys23And24Accepted) {
  HerdPart part;
  PutHerd(part);
  // The same template's data to offset 114 only.
  std::vector<uint8_t> bytes = databuilder::CreatureBlock({Template(part)}).block;
  // A single missing byte at the end is enough for the factory to refuse the template.
  bytes.pop_back();
  PutTemplateBytes(41, bytes);
  const int16_t p[3] = {0, 0, 0};
  EXPECT_EQ(ObjectFactory_Create(41, nullptr, p, nullptr, -1, kCreateLocal, NoObjectHandle), nullptr);

  Bytes eight;
  // Each weight is two bytes, low byte first, so weight 1 becomes 01 00 and the eight weights take
  // 16 bytes.
  for (uint16_t w : {1, 2, 3, 4, 5, 6, 7, 8}) eight.push_back(uint8_t(w)), eight.push_back(0);
  struct Case {
    const char* name;
    std::vector<databuilder::LevelProperty> properties;
    bool made;
    uint16_t w0, w7;
  };
  // Key 24 replaces the template's weights, giving 1 and 8 at the ends. One byte less, 15, refuses
  // the whole creature instead of filling seven weights. Key 23 is accepted even with no data and
  // leaves the template's 10 and 80.
  const Case cases[] = {
      {"key 24, eight weights", {{24, eight}}, true, 1, 8},
      {"key 24, fifteen bytes", {{24, Bytes(eight.begin(), eight.end() - 1)}}, false, 0, 0},
      {"key 23, no effect", {{23, Bytes{}}}, true, 10, 80},
      {"key 25 refused", {{25, eight}}, false, 0, 0},
  };
  for (const Case& k : cases) {
    HerdCreature* c = Make(k.properties);
    EXPECT_EQ(c != nullptr, k.made) << k.name;
    // A refused creature has no weights to read, so w0 and w7 mean nothing in the rows where made
    // is false.
    if (!c) continue;
    EXPECT_EQ(c->weights->w[0], k.w0) << k.name;
    EXPECT_EQ(c->weights->w[7], k.w7) << k.name;
    delete c;
  }
}

TEST_F(HerdCreatureTest, TheSideAndWeaponsChooseTheProfileWildFlagZealAndObstacleMemory) {
  struct Case {
    uint32_t sideCode;
    uint8_t weaponSet;
    uint16_t w0, w7;
    uint16_t profile;
    bool wild, obstacles;
    // The expected zeal equals w7 * 1024 / w0: 80 * 1024 / 10 is 8192, 1 * 1024 / 4 is 256, and a
    // w7 of 0 gives 0. With w0 at 0 there is no quotient, and the row expects 256.
    int32_t zeal;
  };
  // The obstacle memory goes with the weapons alone: set 4 has it on either side, sets 0 and 99 do
  // not. The profile needs both, since 2 appears only for an armed creature of side code 1.
  const Case cases[] = {
      {0, 0, 10, 80, 0, true, false, 8192},   // side 0: wild, StayStill
      {2, 0, 10, 80, 1, false, false, 8192},  // side 18
      {2, 4, 10, 80, 1, false, true, 8192},   // side 18, armed: still 1
      {1, 4, 4, 1, 2, false, true, 256},      // another side, armed
      {1, 0, 0, 80, 1, false, false, 256},    // unarmed; w0 0 keeps the zeal
      {1, 99, 10, 0, 1, false, false, 0},     // an unknown set is unarmed
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "side code " << k.sideCode << " set " << int(k.weaponSet));
    HerdPart part;
    part.weaponSet = k.weaponSet;
    part.weights[0] = k.w0, part.weights[7] = k.w7;
    PutHerd(part, k.sideCode);
    HerdCreature* c = Make();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->aiProfile, k.profile);
    EXPECT_EQ((c->flags & Creature::kFlagWild) != 0, k.wild);
    EXPECT_EQ(c->obstacles != nullptr, k.obstacles);
    EXPECT_EQ(c->escortZeal, k.zeal);
    delete c;
  }
}

TEST_F(HerdCreatureTest, AChangedProfileStopsTheBehaviourAndAsksForAFullThink) {
  PutHerd(HerdPart{});
  HerdCreature* c = Make();
  ASSERT_EQ(c->aiProfile, 1);
  struct Case {
    uint32_t asked;
    uint16_t profile;
    bool changed;
  };
  // The rows run in order on one creature, so each starts from the profile the last one left. From
  // 1, asking for 1 changes nothing and 2 is a change. Asking for 3 gives 0, which is a change
  // from 2; 0 and 7 then also give 0, which is no change, and 1 is a change again.
  const Case cases[] = {{1, 1, false}, {2, 2, true}, {3, 0, true}, {0, 0, false}, {7, 0, false}, {1, 1, true}};
  for (const Case& k : cases) {
    // Known values that differ from what a stop leaves behind (-1 and 0), so that an untouched
    // creature can be told from a stopped one. Clearing the flags first allows the exact
    // comparison below.
    c->aiFlags = 0;
    c->currentBehaviour = 2;
    c->approachDistance = 77;
    c->SetAiProfile(k.asked);
    EXPECT_EQ(c->aiProfile, k.profile) << k.asked;
    EXPECT_EQ(c->aiFlags == (Creature::kFinished | Creature::kAllTriggers), k.changed) << k.asked;
    EXPECT_EQ(c->currentBehaviour, k.changed ? -1 : 2) << k.asked;
    EXPECT_EQ(c->approachDistance, k.changed ? 0 : 77) << k.asked;
  }
  delete c;
}

TEST_F(HerdCreatureTest, ADormantCreatureBurnsButNeitherMovesNorThinksAndAWakingOneOnlyMoves) {
  PutHerd(HerdPart{});
  // Key 18 with the value 3 makes the creature dormant, which shows as a negative wake delay;
  // waking turns it into 3000 microseconds. It hangs at height 400 so that any motion would show
  // as a fall.
  HerdCreature* c = Make({{18, databuilder::PropertyI32(3)}}, {0, 400, 0});
  ASSERT_NE(c, nullptr);
  ASSERT_LT(c->wakeDelay, 0);
  c->AddBurn(2000);
  // Read after the burn is added, so that the comparison below measures what the updates burn away
  // and not the call itself.
  const uint16_t hitPoints = c->hitPoints;
  // The alert time serves as the sign of thinking: it counts down in an update that thinks and
  // stands still in the others.
  c->alertTime = 100;
  for (int i = 0; i < 50; ++i) c->Update(20000);
  EXPECT_EQ(c->position.y, 400);
  EXPECT_EQ(c->alertTime, 100);
  EXPECT_LT(c->hitPoints, hitPoints);
  // A touch wakes it: 3 ms of motion alone (it falls), then it thinks.
  c->Wake();
  EXPECT_EQ(c->wakeDelay, 3000);
  c->Update(2000);
  EXPECT_EQ(c->wakeDelay, 1000);
  EXPECT_EQ(c->alertTime, 100);
  // This step is longer than the 1000 that remain. The delay has to stop at 0, because a negative
  // one would mean dormant again. The update still counts as part of the waking, so the alert time
  // stays at 100.
  c->Update(2000);
  EXPECT_EQ(c->wakeDelay, 0);
  EXPECT_EQ(c->alertTime, 100);
  c->Update(20000);
  // The alert time falls by the step shifted right by 10: 20000 >> 10 is 19, which leaves 81.
  EXPECT_EQ(c->alertTime, 100 - (20000 >> 10));
  EXPECT_LT(c->position.y, 400);
  delete c;
}

TEST_F(HerdCreatureTest, OnItsOwnTargetACreatureThatKeepsMovingWantsNoSpeed) {
  PutHerd(HerdPart{});
  HerdCreature* c = Make();
  ASSERT_NE(c, nullptr);
  c->Update(20000);
  struct Case {
    int32_t approach;
    ShortVector at;
    bool moves;
  };
  // The approach distance -400 is tried both on the target and 3000 short of it, to show that it
  // is being at the target that stops the creature and not the negative distance. The last row is
  // the ordinary approach with distance 0.
  const Case cases[] = {{-400, {0, 0, 0}, false}, {-400, {0, 0, 3000}, true}, {0, {0, 0, 3000}, true}};
  for (const Case& k : cases) {
    // Position, motion and heading start afresh for each row, so the speed read at the end comes
    // from that row's updates. With the identity matrix the creature faces along z, towards the
    // targets that lie ahead.
    c->position = {0, 0, 0};
    c->velocity = {0, 0, 0};
    c->spin = {0, 0, 0};
    c->matrix.SetIdentity();
    c->currentBehaviour = -1;
    // The old target is deleted before its pointer is overwritten, as nothing else in the test
    // refers to it.
    AiTarget_Delete(c->target);
    c->target = new PointAiTarget({Wrap16(c->position.x + k.at.x), c->position.y, Wrap16(c->position.z + k.at.z)});
    c->approachDistance = k.approach;
    c->avoidObstacles = 0;
    c->aiFlags |= Creature::kHold;
    // Five steps of 20 ms, a tenth of a second, are enough for a creature that wants speed to show
    // some along z.
    for (int i = 0; i < 5; ++i) c->Update(20000);
    EXPECT_EQ(c->velocity.z > 0, k.moves) << k.approach << " " << k.at.z;
  }
  delete c;
}

TEST_F(HerdCreatureTest, ASpeedKind5CreatureNeverStopsGoingForward) {
  HerdPart part;
  // In the first test's table this kind has a reverse speed of +1228 where the others have
  // negative ones, so even its lowest speed is forward.
  part.speedKind = 5;
  PutHerd(part);
  HerdCreature* c = Make();
  ASSERT_NE(c, nullptr);
  c->Update(20000);
  c->position = {0, 0, 0};
  AiTarget_Delete(c->target);
  c->target = new PointAiTarget(c->position);  // there already: no speed wanted
  c->approachDistance = 0;
  c->avoidObstacles = 0;
  c->aiFlags |= Creature::kHold;
  for (int i = 0; i < 100; ++i) c->Update(20000);
  // The speed along the creature's own forward axis, matrix row 2, using the horizontal parts. It
  // may have turned during the two seconds of updates, so the speed along world z would not do.
  const float forward = float(c->velocity.x) * c->matrix.row[2].x + float(c->velocity.z) * c->matrix.row[2].z;
  // The table's speeds are parts of 4096 of the scale, so 1228 is about 0.3 of the scale. The left
  // side is multiplied by 4096 instead of dividing the right. The factor 0.9 allows the creature
  // to be a tenth slower than the table says.
  EXPECT_GE(forward * 4096, 1228.0f * c->scale * 0.9f);
  delete c;
}

TEST_F(HerdCreatureTest, APilotDrivesItByTheControls) {
  PutHerd(HerdPart{});
  HerdCreature* c = Make();
  ASSERT_NE(c, nullptr);
  // A null pilot is accepted as well; the updates below need just the control record.
  EXPECT_TRUE(c->AcceptPilot(nullptr));
  struct Case {
    const char* name;
    int32_t thrust, steer;
    int forward;  // the sign of the speed along the forward axis
    int turn;     // the sign of the spin about the up axis
  };
  // Negative thrust drives ahead and negative steer turns left.
  const Case cases[] = {{"ahead", -20000, 0, 1, 0}, {"back", 20000, 0, -1, 0}, {"ahead, left", -20000, -20000, 1, 1}};
  for (const Case& k : cases) {
    c->position = {0, 0, 0};
    c->velocity = {0, 0, 0};
    c->spin = {0, 0, 0};
    c->matrix.SetIdentity();
    // The braces zero every other control, so thrust and steer alone act on the creature.
    ControlRecord controls{};
    controls.thrust = k.thrust;
    controls.steer = k.steer;
    for (int i = 0; i < 25; ++i) c->UpdateControlled(20000, &controls);
    const float forward = float(c->velocity.x) * c->matrix.row[2].x + float(c->velocity.z) * c->matrix.row[2].z;
    // The two comparisons subtract to 1, 0 or -1: a speed of 150 gives 1 - 0, and -150 gives 0 -
    // 1. Anything within 20 of zero counts as standing still.
    EXPECT_EQ((forward > 20) - (forward < -20), k.forward) << k.name << " " << forward;
    // The turn is read from the heading reached. After the reset the forward axis has x 0, and a
    // left turn makes it positive; up to 0.02 either way counts as straight.
    const float yaw = c->matrix.row[2].x;
    EXPECT_EQ((yaw > 0.02f) - (yaw < -0.02f), k.turn) << k.name << " " << yaw;
  }
  delete c;
}

TEST_F(HerdCreatureTest, AWorkerTamesAWildCreatureAndGoes) {
  // Side code 0 makes a wild creature with profile 0, which is what the taming must change.
  PutHerd(HerdPart{}, 0);
  HerdCreature* c = Make();
  ASSERT_EQ(c->side, 0);
  auto* worker = new WorkerCreature;
  worker->side = 4;
  worker->position = {50, 0, 0};
  // A worker in life state 2 tames nothing, and the contact reports false. The same worker at 3,
  // touching the same creature, succeeds.
  worker->lifeState = 2;
  EXPECT_FALSE(c->OnContact(worker));
  EXPECT_EQ(c->side, 0);
  worker->lifeState = 3;
  // Something has to be in the memory beforehand, or the count of 0 after the taming would prove
  // nothing.
  c->memory.Remember(worker->handle, 100, 100);
  EXPECT_TRUE(c->OnContact(worker));
  EXPECT_EQ(c->side, 4);
  EXPECT_EQ(c->aiProfile, 1);
  EXPECT_EQ(c->flags & Creature::kFlagWild, 0u);
  EXPECT_EQ(c->memory.count, 0);
  // Killed: out of the update and draw lists, gone at the next pass.
  EXPECT_EQ(worker->flags & (kFlagInUpdateList | kFlagInDrawList), 0u);
  delete c;
}

TEST_F(HerdCreatureTest, ADeadBodyStaysUntilItHasSunkFiveQuartersOfItsScale) {
  PutHerd(HerdPart{});
  HerdCreature* c = Make({}, {0, 0, 0});
  ASSERT_NE(c, nullptr);
  const ObjectHandle handle = c->handle;
  // Remove leaves the creature in existence: its handle still finds it, so the body can stay
  // behind and sink.
  c->Remove(handle, nullptr);
  EXPECT_EQ(GameObject_FromHandle(handle), c);
  c->DeadStart(1);
  EXPECT_STREQ(c->label, "Dead");
  EXPECT_EQ(c->flags & (kFlagCollidable | kFlagPresent), 0u);
  // The ground is at 0, so the height is the depth sunk with its sign turned. The limit itself
  // still counts as staying: a scale of 100 gives 125, where a body at -125 remains and one at
  // -126 goes.
  const int32_t sink = c->scale * 5 / 4;
  c->position.y = static_cast<int16_t>(-sink);
  c->DeadRun(20000);
  EXPECT_NE(c->flags & kFlagInUpdateList, 0u);
  c->position.y = static_cast<int16_t>(-sink - 1);
  c->DeadRun(20000);
  EXPECT_EQ(c->flags & (kFlagInUpdateList | kFlagInDrawList), 0u);
}

// The death sequence with the world's blasts and flashes recorded.
class HerdDeathTest : public HerdCreatureTest {
 protected:
  // The blast and the place are held as copies, because the recorder receives them by reference
  // and they are read after the call has returned.
  struct Blast {
    BlastRecord blast;
    ShortVector at;
  };
  // Replaces two of the world's services with recorders. The records are static and outlive a
  // test, so they are emptied here, and the old services are kept for the destructor to put back.
  HerdDeathTest() {
    saved = World_Services;
    Blasts().clear();
    Flashes() = 0;
    // The plus sign turns the lambda into a plain function pointer. Such a lambda cannot capture
    // the fixture, which is why the records are reached through static functions.
    World_Services.explode = +[](const BlastRecord& b, const ShortVector& at, uint32_t, bool) {
      Blasts().push_back({b, at});
    };
    World_Services.flashNear = +[](const ShortVector*, int32_t radius, int16_t) {
      // A flash of another radius is let through uncounted, so the tests count just the one of
      // 3840.
      if (radius == 3840) ++Flashes();
    };
    databuilder::ObjectTemplateData pickup;
    // The template stores the type less one.
    pickup.typeMinusOne = kPickupType - 1;
    pickup.lists = 1;
    PutTemplate(kPickupTemplate, pickup);
    PutTemplate(kPickupTemplate131, pickup);
    // The drops: plain bodies.
    PutTemplate(84, databuilder::BodyTemplate(4, 5, 3, 10, 10, 2, 0, 256));
    PutTemplate(2, databuilder::BodyTemplate(4, 5, 3, 10, 10, 2, 0, 256));
  }
  // Without this, tests that run later in the same program would still call the recorders.
  ~HerdDeathTest() override { World_Services = saved; }
  static std::vector<Blast>& Blasts() {
    static std::vector<Blast> b;
    return b;
  }
  static int& Flashes() {
    static int n = 0;
    return n;
  }
  std::vector<Pickup*> Pickups() { return objecttest::OwnersOf<Pickup>(*Objects().currentDraw); }
  // The live objects made from the drop records.
  std::vector<DynamicObject*> Drops(const HerdCreature* c) {
    std::vector<DynamicObject*> out;
    // The update flag leaves out drops already killed but still on the physical list, so one
    // case's drops are not counted in the next.
    for (DynamicObject* o : objecttest::Owners<DynamicObject>(Objects().physical))
      if (o != c && (o->flags & kFlagInUpdateList) && (o->templateId == 84 || o->templateId == 2)) out.push_back(o);
    return out;
  }
  // A dying creature of the flags, death style, side code and remote-ness.
  HerdCreature* Dying(uint16_t flags, uint32_t style = 0, uint32_t sideCode = 2, bool ghost = false) {
    HerdPart part;
    part.flags = flags;
    PutHerd(part, sideCode);
    HerdCreature* c = Make();
    c->deathStyle = style;
    if (ghost) c->flags |= kFlagGhost;
    c->lifeState = 1;
    c->DyingStart(1);
    return c;
  }

  WorldServices saved;
};

TEST_F(HerdDeathTest, DyingStartsWithItsFlashBlastsAndDrops) {
  struct Case {
    const char* name;
    uint16_t flags;
    uint32_t style, sideCode;
    bool ghost;
    int flashes;
    std::vector<uint16_t> blastDamage;
    size_t drops;
    int16_t dropRecord;
  };
  // Style 2 adds a flash and a 6000 blast ahead of the usual 1000 one; a remote creature keeps the
  // large blast and leaves out the small. The number shifted into the flags is the count of drops,
  // and the side picks their record: 84 for side code 2, 2 for side code 1.
  const Case cases[] = {
      {"plain", 0, 0, 2, false, 0, {1000}, 0, 0},
      {"style 2", 0, 2, 2, false, 1, {6000, 1000}, 0, 0},
      {"style 2, remote", 0, 2, 2, true, 1, {6000}, 0, 0},
      {"two drops, side 18", 2 << kHerdPickupShift, 0, 2, false, 0, {1000}, 2, 84},
      {"seven drops, side 1", 7 << kHerdPickupShift, 0, 1, false, 0, {1000}, 7, 2},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Blasts().clear();
    Flashes() = 0;
    HerdCreature* c = Dying(k.flags, k.style, k.sideCode, k.ghost);
    EXPECT_STREQ(c->label, "Dying");
    EXPECT_NE(c->flags & kFlagPresent, 0u);
    EXPECT_EQ(c->deathStage, 0);
    EXPECT_EQ(c->loopLevelA, 0x8000u);
    EXPECT_EQ(Flashes(), k.flashes);
    // Comparing the whole list checks the order of the blasts as well as their number.
    std::vector<uint16_t> damage;
    for (const Blast& b : Blasts()) damage.push_back(uint16_t(b.blast.damage.amount));
    EXPECT_EQ(damage, k.blastDamage);
    for (const Blast& b : Blasts()) {
      EXPECT_EQ(b.blast.damage.kind, 9);
      // The damage tells which of the two blasts this is, and so which radii and push to expect.
      const bool large = b.blast.damage.amount == 6000;
      EXPECT_EQ(b.blast.innerRadius, large ? 256 : 0);
      EXPECT_EQ(b.blast.outerRadius, large ? 2500 : 500);
      EXPECT_EQ(b.blast.push, large ? 400 : 200);
    }
    const std::vector<DynamicObject*> drops = Drops(c);
    ASSERT_EQ(drops.size(), k.drops);
    for (DynamicObject* d : drops) {
      EXPECT_EQ(d->templateId, k.dropRecord);
      EXPECT_EQ(d->side, c->side);
      // Killed here so that the next case starts with no live drops.
      d->Kill();
    }
    delete c;
  }
}

TEST_F(HerdDeathTest, TheStagesLastTheirTimesAndStageOneDropsThreePickupsAround) {
  struct Case {
    uint16_t flags;
    bool visible;
    // Seconds at which stages 1, 2 and 3 begin and the life state reaches 0.
    std::vector<double> changes;
  };
  // The first row's gaps give the stage lengths: 7.5, 10, 7.5 and 15 seconds. Without the burst
  // flag stage 1 takes no time, so the later changes come 10 seconds sooner. Unseen, stage 3 ends
  // as it begins, at 25.
  const Case cases[] = {
      {kHerdStage1Bursts, true, {7.5, 17.5, 25.0, 40.0}},
      {0, true, {7.5, 7.5, 15.0, 30.0}},                    // stage 1 passed through
      {kHerdStage1Bursts, false, {7.5, 17.5, 25.0, 25.0}},  // unseen: no waiting in stage 3
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "flags " << k.flags << " visible " << k.visible);
    Blasts().clear();
    HerdCreature* c = Dying(k.flags);
    const ShortVector at = c->position;
    // Drops the blast made by the start of dying, so that the count at the end covers the stages
    // alone.
    Blasts().clear();
    std::vector<double> changes;
    int32_t stage = 0;
    constexpr uint32_t kDt = 10000;
    // The limit of 45 seconds lies past the longest row's 40, so a creature that fails to finish
    // ends the loop and then fails the count of changes.
    for (uint32_t t = kDt; t <= 45000000 && c->lifeState > 0; t += kDt) {
      if (k.visible)
        c->flags |= kFlagVisible;
      else
        c->flags &= ~kFlagVisible;
      // DyingRun is called directly here, so the test moves the behaviour time on itself before
      // each step.
      c->behaviourTime += kDt;
      c->DyingRun(kDt);
      // Notes every stage passed since the last step. If the stage goes from 0 to 2 in one step,
      // the same time is entered twice, as in the second row's 7.5 and 7.5.
      for (; stage < c->deathStage; ++stage) changes.push_back(t / 1e6);
      if (c->lifeState == 0) changes.push_back(t / 1e6);
    }
    // Stops the test on a wrong count, since the loop below indexes the expected times by the
    // found ones.
    ASSERT_EQ(changes.size(), k.changes.size());
    for (size_t i = 0; i < changes.size(); ++i) EXPECT_NEAR(changes[i], k.changes[i], 0.05) << i;
    // Three pickups of item 131 (500) 256 ahead. A herd creature turns the
    // axis about the world's z axis between them: facing along z, all three
    // lie straight ahead.
    const std::vector<Pickup*> pickups = Pickups();
    ASSERT_EQ(pickups.size(), 3u);
    for (Pickup* p : pickups) {
      EXPECT_EQ(p->kind, 131);
      EXPECT_EQ(p->amount, 500);
      EXPECT_EQ(p->position.x, at.x);
      EXPECT_EQ(p->position.z, at.z + 256);
      // Killed so that the next case again finds exactly three pickups.
      p->Kill();
    }
    // Stage 1's own burst brings the small blast only when it lasts.
    EXPECT_EQ(Blasts().size(), k.flags & kHerdStage1Bursts ? 1u : 0u);
    delete c;
  }
}

TEST_F(HerdDeathTest, TheHerdsOfRecords33And34HumWhileAliveAndGroanWhileDying) {
  // Zero-filled samples are put under the two numbers so that the sound table has entries there.
  Table(ResourceTable::SoundFX).Put(20, std::vector<uint8_t>(sizeof(SoundSample), 0));
  Table(ResourceTable::SoundFX).Put(47, std::vector<uint8_t>(sizeof(SoundSample), 0));
  SoundEffect_DestroyAll();
  // Record 40 is the contrast: it has the same herd part, so the hum can come only from the
  // record's number.
  for (int16_t record : {int16_t(33), int16_t(34), int16_t(40)}) {
    SCOPED_TRACE(record);
    HerdPart part;
    // With this flag stage 1 lasts. Without it the stage would be passed through at once and its
    // sound could not be observed.
    part.flags = kHerdStage1Bursts;
    PutTemplate(record, Template(part));
    const int16_t p[3] = {0, 0, 0};
    auto* c = dynamic_cast<HerdCreature*>(
        ObjectFactory_Create(record, nullptr, p, nullptr, -1, kCreateLocal, NoObjectHandle));
    ASSERT_NE(c, nullptr);
    c->Update(20000);
    EXPECT_EQ(c->loopSound != nullptr, record != 40);
    c->lifeState = 1;
    c->DyingStart(1);
    EXPECT_EQ(c->loopSound, nullptr);
    // Stage 1 groans, stage 2 is silent.
    c->behaviourTime = HerdCreature::kStageDurations[0] + 1;
    c->DyingRun(20000);
    ASSERT_EQ(c->deathStage, 1);
    // This holds for record 40 too: the groan, unlike the hum, does not depend on the record.
    EXPECT_NE(c->loopSound, nullptr);
    c->behaviourTime = HerdCreature::kStageDurations[1] + 1;
    c->DyingRun(20000);
    EXPECT_EQ(c->deathStage, 2);
    EXPECT_EQ(c->loopSound, nullptr);
    // Stage 1 has dropped its pickups; they are killed before the next record's creature is made.
    for (Pickup* pickup : Pickups()) pickup->Kill();
    delete c;
  }
}

}  // namespace
