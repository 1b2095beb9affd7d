// The flock creature on a hand-built level: its weights from the template
// and key 23, the ground look-ahead's pull-up and clearance flag, the
// attack's passes and its switching only to a nearer target, the low
// flight from a threat, the bank's levelling, and the smoking dive that
// ends in a crash.
#include "game/creatures/FlockCreature.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "DataBuilder.h"
#include "game/creatures/Behaviours.h"
#include "game/machines/Pickup.h"
#include "game/objects/AiTarget.h"
#include "game/objects/ObjectFactory.h"
#include "game/objects/WorldServices.h"
#include "game/sound/SoundEffect.h"
#include "kit/core/FixMath.h"
#include "tests/game/objects/ObjectFixture.h"

namespace {

namespace db = databuilder;

constexpr int16_t kTemplate = 40;
constexpr uint16_t kShape = 5;

int Explosions = 0;

class FlockCreatureTest : public objecttest::ObjectTest {
 protected:
  FlockCreatureTest() {
    PutFlatMap(0, -100);
    PutSphere(kShape, 100);
    RandomSeed = 34;
    savedServices = World_Services;
    Explosions = 0;
    World_Services.explode = +[](const BlastRecord&, const ShortVector&, uint32_t, bool) { ++Explosions; };
    PutTemplate(kTemplate, Template({100, 20, 30, 40, 50, 60, 70, 80, 90}));
  }
  ~FlockCreatureTest() override { World_Services = savedServices; }

  static db::ObjectTemplateData Template(const std::array<uint16_t, 9>& weights, size_t dropBytes = 0) {
    db::ObjectTemplateData t = db::BodyTemplate(kFlockCreatureType, kShape, 0x127, 500, 50, 2, 0, 256);
    t.mobile = db::MobileTemplate{};
    t.classData = db::FlockTemplatePart(weights);
    t.classData.resize(t.classData.size() - dropBytes);
    return t;
  }
  FlockCreature* Make(const std::vector<db::LevelProperty>& properties = {}, ShortVector at = {0, 1000, 0}) {
    const int16_t p[3] = {at.x, at.y, at.z};
    GameObject* o = ObjectFactory_Create(kTemplate, properties.empty() ? nullptr : PropertyList(properties), p, nullptr,
                                         -1, kCreateLocal, NoObjectHandle);
    return o ? dynamic_cast<FlockCreature*>(o) : nullptr;
  }

  WorldServices savedServices{};
};

TEST_F(FlockCreatureTest, ItsNineWeightsComeFromTheTemplateOrKey23AndShortOnesAreRefused) {
  FlockCreature* c = Make();
  ASSERT_NE(c, nullptr);
  ASSERT_NE(c->weights, nullptr);
  EXPECT_EQ(c->weights->w[0], 100);
  EXPECT_EQ(c->weights->w[8], 90);
  // Escort zeal is weight 7 x 1024 / weight 0, and bit 12 is set.
  EXPECT_EQ(c->escortZeal, 80 * 1024 / 100);
  EXPECT_TRUE(c->flags & (1u << 12));
  delete c;

  const db::LevelProperty nine = db::FlockWeightsProperty({1, 2, 3, 4, 5, 6, 7, 8, 9});
  struct Case {
    const char* name;
    std::vector<db::LevelProperty> properties;
    bool made;
    uint16_t w0;
  };
  const Case cases[] = {
      {"key 23", {nine}, true, 1},
      {"key 23, 17 bytes", {{23, db::Bytes(nine.value.begin(), nine.value.end() - 1)}}, false, 0},
      {"key 24", {{24, nine.value}}, false, 0},
      {"a flyer's key 22", {{22, db::PropertyI32(0)}}, true, 100},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    c = Make(k.properties);
    ASSERT_EQ(c != nullptr, k.made);
    if (c) {
      EXPECT_EQ(c->weights->w[0], k.w0);
    }
    delete c;
  }
  // A template short of its weights is refused.
  PutTemplate(kTemplate, Template({1, 2, 3, 4, 5, 6, 7, 8, 9}, 1));
  EXPECT_EQ(Make(), nullptr);
}

TEST_F(FlockCreatureTest, TheLookAheadPullsUpBelowTheGroundAheadAndFlagsClearanceAbove256) {
  // Flying level and still: the prediction is its own height; the highest
  // ground ahead (height byte 10 << 5 = 320) plus 64 is 384.
  PutFlatMap(10, -100);
  struct Case {
    int16_t y;
    bool pullUp, clear;
  };
  const Case cases[] = {{383, true, false}, {384, false, false}, {640, false, false}, {641, false, true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.y);
    FlockCreature* c = Make({}, {0, k.y, 0});
    ASSERT_NE(c, nullptr);
    c->flags |= kFlagNoLandscape * (k.pullUp ? 1 : 0);
    c->groundClearance = 200, c->heightMargin = 150;
    const int32_t h = c->LookAhead(0);
    EXPECT_EQ(c->pullUp != 0, k.pullUp);
    EXPECT_EQ((c->flags & kFlagNoLandscape) != 0, k.clear);
    // Raised by the clearance above the ground ahead, at least the margin.
    EXPECT_EQ(h, 200 + 384);
    delete c;
  }
}

TEST_F(FlockCreatureTest, GroundBelowZeroAheadIsLowNotAWall) {
  // Height byte -10: the ground ahead is at -320, the highest plus 64 at
  // -256, well under a flyer at 300.
  PutFlatMap(-10, -100);
  FlockCreature* c = Make({}, {0, 300, 0});
  ASSERT_NE(c, nullptr);
  c->groundClearance = 200, c->heightMargin = 150;
  EXPECT_EQ(c->LookAhead(0), 150);
  EXPECT_EQ(c->pullUp, 0);
  EXPECT_NE(c->flags & kFlagNoLandscape, 0u);
  delete c;
}

TEST_F(FlockCreatureTest, AnAttackPassesThroughAPointFarBeyondAndSwitchesOnlyToANearerTarget) {
  FlockCreature* c = Make();
  ASSERT_NE(c, nullptr);
  DynamicObject prey, other;
  prey.position = {0, 1000, 600};
  prey.side = other.side = 1;
  other.position = {0, 1000, -1000};
  c->attackSeen.Set(&prey, 100);
  c->AttackStart(1);
  ASSERT_NE(c->target, nullptr);
  EXPECT_EQ(c->target->handle, prey.handle);
  EXPECT_EQ(c->engaged, 1);
  // Close and flying along +z: the pass point 8192 ahead, 3.0 to 4.05 s.
  c->velocity = {0, 0, 200};
  c->targetDistance = 600, c->targetState = 3;
  c->steering = {0, 0, 600};
  c->AttackRun(20000);
  ASSERT_NE(c->detourTarget, nullptr);
  const ShortVector& pass = c->detourTarget->position;
  EXPECT_GE(pass.z, 8192);
  EXPECT_LT(pass.z, 8192 + 4096);
  EXPECT_EQ(pass.y, prey.position.y);
  EXPECT_GE(c->detourTime, 3000000);
  EXPECT_LE(c->detourTime, 4048560);
  EXPECT_EQ(c->groundClearance, 750);
  // Far from the target again the pass ends at the next update.
  c->targetDistance = c->awareness;
  c->AttackRun(20000);
  EXPECT_EQ(c->detourTime, 1);

  // At the renewal another attacker replaces the target only when a
  // quarter nearer.
  const struct {
    int16_t z;
    bool switches;
  } cases[] = {{-1000, false}, {-740, true}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.z);
    Creature_SetTarget(*c, c->attackSeen.target->Clone());
    other.position.z = k.z;
    c->attackSeen.Set(&other, 100);
    c->behaviourTimer = 0;
    c->targetDistance = 1000;
    c->AttackRun(20000);
    EXPECT_EQ(c->target->handle, k.switches ? other.handle : prey.handle);
    c->attackSeen.Set(&prey, 100);
  }
  delete c;
}

TEST_F(FlockCreatureTest, RunningAwayItFleesLowAndWithoutAThreatReselects) {
  FlockCreature* c = Make();
  ASSERT_NE(c, nullptr);
  c->RunAwayStart(1);
  EXPECT_EQ(c->groundClearance, 500);
  c->aiFlags = 0;
  c->RunAwayRun(20000);
  EXPECT_TRUE(c->aiFlags & Creature::kReselect);
  DynamicObject threat;
  threat.position = {0, 1000, 1000};
  c->fleeSeen.Set(&threat, 50);
  c->RunAwayRun(20000);
  ASSERT_NE(c->target, nullptr);
  EXPECT_EQ(c->target->position.y, -5000);
  EXPECT_LT(c->target->position.z, 0);  // away from the threat
  delete c;
}

TEST_F(FlockCreatureTest, AtFullYawTheBankIsLeftAloneAndWithoutYawLevelledHardest) {
  FlockCreature* c = Make();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->RollLevelling(0, 625), 0);  // level wings
  c->matrix.RotateZ(4096);                 // banked
  const int64_t hardest = c->RollLevelling(0, 625);
  EXPECT_GT(std::abs(hardest), 500);
  EXPECT_EQ(c->RollLevelling(65535, 625), 0);
  EXPECT_EQ(c->RollLevelling(-65535, 625), 0);
  const int64_t half = c->RollLevelling(32768, 625);
  EXPECT_NEAR(double(half), double(hardest) / 2, 2);
  // Upside down, twice as hard.
  c->matrix.RotateZ(32768);
  EXPECT_NEAR(double(c->RollLevelling(0, 625)), -2.0 * double(hardest), 4);
  delete c;
}

TEST_F(FlockCreatureTest, ADyingOneDivesIgnoringTheGroundAndCrashesAtOnceOnTouchingIt) {
  FlockCreature* c = Make();
  ASSERT_NE(c, nullptr);
  c->DyingStart(1);
  EXPECT_EQ(c->avoidGround, 0);
  c->DyingRun(20000);
  ASSERT_NE(c->target, nullptr);
  EXPECT_EQ(c->target->position.y, -5000);
  // Alive it only bumps the ground.
  LandscapeContact contact{};
  c->CollideLandscape(contact);
  EXPECT_EQ(Explosions, 0);
  auto pickups = [&] {
    int n = 0;
    for (auto* o : objecttest::Owners<GameObject>(Objects().physical))
      if (dynamic_cast<Pickup*>(o)) ++n;
    return n;
  };
  EXPECT_EQ(pickups(), 0);
  c->lifeState = 1;
  c->CollideLandscape(contact);
  EXPECT_EQ(Explosions, 1);
  EXPECT_EQ(c->lifeState, 0);
  // Once gone, no second crash.
  c->CollideLandscape(contact);
  EXPECT_EQ(Explosions, 1);
  delete c;
}

TEST_F(FlockCreatureTest, LeftToItselfItWandersAboveTheGroundAndKeepsMoving) {
  // Only Wander and Herding weighted.
  PutTemplate(kTemplate, Template({0, 0, 0, 10, 40, 0, 10, 0, 0}));
  FlockCreature* c = Make({}, {0, 600, 0});
  ASSERT_NE(c, nullptr);
  c->Validate();
  int32_t lowest = c->position.y;
  int64_t travelled = 0;
  for (int i = 0; i < 500; ++i) {
    const ShortVector before = c->position;
    c->Update(20000);
    lowest = std::min<int32_t>(lowest, c->position.y);
    travelled += std::abs(c->position.x - before.x) + std::abs(c->position.z - before.z);
  }
  EXPECT_GT(lowest, 0);
  EXPECT_GT(travelled, 1000);
  EXPECT_STREQ(c->label, "Wander");
  delete c;
}

uint32_t CameraDistanceSquared = 0;

TEST_F(FlockCreatureTest, TheEngineHumStopsBeyond7680OfTheCameraAndStartsAgainNearer) {
  Table(ResourceTable::SoundFX).Put(FlockCreature::kEngineSound, std::vector<uint8_t>(16, 21));
  World_Services.viewDistanceSquared = +[](const ShortVector&) { return CameraDistanceSquared; };
  FlockCreature* c = Make();
  ASSERT_NE(c, nullptr);
  const struct {
    uint32_t squared;
    bool hums;
  } steps[] = {{7680u * 7680u, true}, {7680u * 7680u + 1, false}, {1000, true}, {~0u, false}};
  for (const auto& k : steps) {
    SCOPED_TRACE(k.squared);
    CameraDistanceSquared = k.squared;
    c->Update(20000);
    EXPECT_EQ(c->loopSound != nullptr, k.hums);
  }
  delete c;
  SoundEffect_DestroyAll();
}

}  // namespace
