// The herd creature on a hand-built flat level: its template's herd part
// and the short templates and weights it refuses, its level keys, the AI
// profile it chooses, a dormant creature's update, steering onto its own
// target, taming by a worker, and its body sinking once dead.
#include "game/creatures/HerdCreature.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DataBuilder.h"
#include "game/creatures/AiMemory.h"
#include "game/creatures/NavGrid.h"
#include "game/creatures/WorkerCreature.h"
#include "game/objects/AiTarget.h"
#include "game/objects/ObjectFactory.h"
#include "kit/core/FixMath.h"
#include "tests/game/objects/ObjectFixture.h"

namespace {

using databuilder::Bytes;

// A herd creature's mobile and herd parts as the data builder writes them.
struct HerdPart {
  uint8_t weaponSet = 0;
  std::array<uint16_t, 8> weights{10, 20, 30, 40, 50, 60, 70, 80};
  uint32_t groundKind = 0;
  uint16_t flags = 0;
  int16_t deadGraphic = -1;
  uint32_t speedKind = 0;
};

class HerdCreatureTest : public objecttest::ObjectTest {
 protected:
  HerdCreatureTest() {
    PutFlatMap(0, -100);
    PutSphere(5, 100);
    RandomSeed = 4242;
  }

  // Template 40: a herd creature of the side code and herd part.
  void PutHerd(const HerdPart& part, uint32_t sideCode = 2, uint16_t type = kHerdCreatureType) {
    PutTemplate(40, Template(part, sideCode, type));
  }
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
    part.groundKind = k.groundKind, part.speedKind = k.speedKind, part.flags = k.flags, part.deadGraphic = 9;
    PutHerd(part);
    HerdCreature* c = Make();
    ASSERT_NE(c, nullptr);
    ASSERT_NE(c->weights, nullptr);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(c->weights->w[i], part.weights[i]) << i;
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
  bytes.pop_back();
  PutTemplateBytes(41, bytes);
  const int16_t p[3] = {0, 0, 0};
  EXPECT_EQ(ObjectFactory_Create(41, nullptr, p, nullptr, -1, kCreateLocal, NoObjectHandle), nullptr);

  Bytes eight;
  for (uint16_t w : {1, 2, 3, 4, 5, 6, 7, 8}) eight.push_back(uint8_t(w)), eight.push_back(0);
  struct Case {
    const char* name;
    std::vector<databuilder::LevelProperty> properties;
    bool made;
    uint16_t w0, w7;
  };
  const Case cases[] = {
      {"key 24, eight weights", {{24, eight}}, true, 1, 8},
      {"key 24, fifteen bytes", {{24, Bytes(eight.begin(), eight.end() - 1)}}, false, 0, 0},
      {"key 23, no effect", {{23, Bytes{}}}, true, 10, 80},
      {"key 25 refused", {{25, eight}}, false, 0, 0},
  };
  for (const Case& k : cases) {
    HerdCreature* c = Make(k.properties);
    EXPECT_EQ(c != nullptr, k.made) << k.name;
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
    int32_t zeal;
  };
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
  const Case cases[] = {{1, 1, false}, {2, 2, true}, {3, 0, true}, {0, 0, false}, {7, 0, false}, {1, 1, true}};
  for (const Case& k : cases) {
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
  HerdCreature* c = Make({{18, databuilder::PropertyI32(3)}}, {0, 400, 0});
  ASSERT_NE(c, nullptr);
  ASSERT_LT(c->wakeDelay, 0);
  c->AddBurn(2000);
  const uint16_t hitPoints = c->hitPoints;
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
  c->Update(2000);
  EXPECT_EQ(c->wakeDelay, 0);
  EXPECT_EQ(c->alertTime, 100);
  c->Update(20000);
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
  const Case cases[] = {{-400, {0, 0, 0}, false}, {-400, {0, 0, 3000}, true}, {0, {0, 0, 3000}, true}};
  for (const Case& k : cases) {
    c->position = {0, 0, 0};
    c->velocity = {0, 0, 0};
    c->spin = {0, 0, 0};
    c->matrix.SetIdentity();
    c->currentBehaviour = -1;
    AiTarget_Delete(c->target);
    c->target = new PointAiTarget({Wrap16(c->position.x + k.at.x), c->position.y, Wrap16(c->position.z + k.at.z)});
    c->approachDistance = k.approach;
    c->avoidObstacles = 0;
    c->aiFlags |= Creature::kHold;
    for (int i = 0; i < 5; ++i) c->Update(20000);
    EXPECT_EQ(c->velocity.z > 0, k.moves) << k.approach << " " << k.at.z;
  }
  delete c;
}

TEST_F(HerdCreatureTest, ASpeedKind5CreatureNeverStopsGoingForward) {
  HerdPart part;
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
  const float forward = float(c->velocity.x) * c->matrix.row[2].x + float(c->velocity.z) * c->matrix.row[2].z;
  EXPECT_GE(forward * 4096, 1228.0f * c->scale * 0.9f);
  delete c;
}

TEST_F(HerdCreatureTest, AWorkerTamesAWildCreatureAndGoes) {
  PutHerd(HerdPart{}, 0);
  HerdCreature* c = Make();
  ASSERT_EQ(c->side, 0);
  auto* worker = new WorkerCreature;
  worker->side = 4;
  worker->position = {50, 0, 0};
  worker->lifeState = 2;
  EXPECT_FALSE(c->OnContact(worker));
  EXPECT_EQ(c->side, 0);
  worker->lifeState = 3;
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
  c->Remove(handle, nullptr);
  EXPECT_EQ(GameObject_FromHandle(handle), c);
  c->DeadStart(1);
  EXPECT_STREQ(c->label, "Dead");
  EXPECT_EQ(c->flags & (kFlagCollidable | kFlagPresent), 0u);
  const int32_t sink = c->scale * 5 / 4;
  c->position.y = static_cast<int16_t>(-sink);
  c->DeadRun(20000);
  EXPECT_NE(c->flags & kFlagInUpdateList, 0u);
  c->position.y = static_cast<int16_t>(-sink - 1);
  c->DeadRun(20000);
  EXPECT_EQ(c->flags & (kFlagInUpdateList | kFlagInDrawList), 0u);
}

}  // namespace
