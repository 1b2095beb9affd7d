// The hunter flyer on flat ground: whom it acquires, the speed it wants
// behind its target, the slow rise of its speed, its sway, its crash, its
// weapon's range and its death.
#include "game/machines/HunterFlyer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "DataBuilder.h"
#include "game/navigation/ObjectAiTarget.h"
#include "game/objects/AiTarget.h"
#include "game/objects/ObjectFactory.h"
#include "kit/core/FixMath.h"
#include "tests/game/creatures/TurretFixture.h"

namespace {

namespace db = databuilder;
using turrettest::Vehicle;

constexpr int16_t kTemplate = 40;
constexpr uint16_t kShape = 5;

// Fixture for the flyer tests, with flat ground and one template each for the flyer and its wreck.
// Tests that are not about acquiring set f->target by hand, because the flyer's own look happens
// only in some updates and would make them depend on chance.
class HunterFlyerTest : public turrettest::TurretTest {
 protected:
  HunterFlyerTest() {
    PutFlatMap(0, -100);  // ground 0, water far below
    PutSphere(kShape, 100);
    RandomSeed = 61;
    PutTemplate(kTemplate, db::BodyTemplate(kHunterFlyerType, kShape, 0x127, 500, 50, 2, 0, 256));
    // The wreck needs its own record here. The death test finds the wreck by this template id, and
    // the crash test uses the same id to clean up.
    PutTemplate(kHunterFlyerWreckTemplate, db::BodyTemplate(56, kShape, 0x107, 100, 10, 2, 0, 256));
  }

  // Returns null when the factory makes nothing or makes an object of another class, so each
  // caller asserts the result before using it.
  HunterFlyer* Make(ShortVector at = {0, 1000, 0}) {
    const int16_t p[3] = {at.x, at.y, at.z};
    GameObject* o = ObjectFactory_Create(kTemplate, nullptr, p, nullptr, -1, kCreateLocal, NoObjectHandle);
    return o ? dynamic_cast<HunterFlyer*>(o) : nullptr;
  }
  // Projects the velocity onto row 2 of the matrix, the flyer's own forward axis, so sideways and
  // vertical movement do not count towards the speed.
  static int32_t ForwardSpeed(const HunterFlyer& f) {
    return f.matrix.row[2].DotInts(f.velocity.x, f.velocity.y, f.velocity.z);
  }
};

TEST_F(HunterFlyerTest, OnlyAVehicleAheadWithin2000IsAcquiredAndAnUnseenFlyerHangsStill) {
  struct Case {
    const char* name;
    bool vehicle;
    ShortVector at;
    bool acquired;
  };
  // The side case is still ahead: its z is only 200, but the offset (1300, 200, 200) is about 1330
  // long, inside 2000. The case behind is just as near as the first and fails on direction alone.
  const Case cases[] = {
      {"ahead", true, {0, 1000, 1500}, true},    {"ahead to the side", true, {1300, 1200, 200}, true},
      {"behind", true, {0, 1000, -1500}, false}, {"beyond 2000", true, {0, 1000, 2100}, false},
      {"no vehicle", false, {0, 0, 0}, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Vehicle v;
    v.position = k.at;
    player.vehicle = k.vehicle ? &v : nullptr;
    HunterFlyer* f = Make();
    ASSERT_NE(f, nullptr);
    // One update in four looks: forty make a miss all but impossible.
    int i = 0;
    // With a one in four chance per update, forty misses in a row have a probability of 0.75^40,
    // about 1 in 100,000. The loop ends at the first acquisition.
    for (; i < 40 && !f->target; ++i) f->Update(20000);
    EXPECT_EQ(f->target != nullptr, k.acquired);
    if (!k.acquired) {
      EXPECT_EQ(f->position.x, 0);
      EXPECT_EQ(f->position.y, 1000);
      EXPECT_EQ(f->position.z, 0);
    }
    delete f;
    // The vehicle is a local of this pass, so the player's pointer has to be cleared before it
    // goes out of scope.
    player.vehicle = nullptr;
  }
}

// The shift cancels the factors exactly, 2^12 x 2^19 = 2^31, so the measured speed is the desired
// speed itself.
TEST_F(HunterFlyerTest, TheDesiredSpeedKeepsTheFollowingGapAndALargerOneBehindAFastTarget) {
  // With a step of 2^19 µs from rest the speed reaches the desired one in
  // a single update: (desired x 4096 x 2^19) >> 31.
  struct Case {
    const char* name;
    int16_t distance, targetSpeed;
    int32_t expected;  // f stands for the flyer's following distance
    bool fromFollow;
  };
  const Case cases[] = {
      {"slow target", 400, 0, 400 * 2, true},
      {"fast target", 400, 1600, 1600 + (400 - 50) * 2, true},
      {"too close", 100, 0, 50, false},
      {"beyond 2000", 2500, 0, 0, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Vehicle v;
    v.position = {0, 1000, k.distance};
    v.velocity = {0, 0, k.targetSpeed};
    HunterFlyer* f = Make();
    ASSERT_NE(f, nullptr);
    f->target = new ObjectAiTarget(v.handle);
    f->Update(1u << 19);
    // The following distance belongs to the individual flyer, so it is subtracted here, doubled
    // like the gap. The fast case becomes 1600 + (400 - 50 - followDistance) x 2: the target's
    // speed plus twice the gap error, with 50 more room than behind a slow target. The literal
    // cases skip the clamp, since 0 lies below its floor of 50.
    const int32_t expected = k.fromFollow ? std::clamp(k.expected - 2 * f->followDistance, 50, 2600) : k.expected;
    EXPECT_NEAR(ForwardSpeed(*f), expected, 2);
    delete f;
  }
}

TEST_F(HunterFlyerTest, ItsSpeedRisesInProportionToTheGapAndTheStepAndNeverPassesTheDesiredOne) {
  Vehicle v;
  v.position = {0, 1000, 1200};
  HunterFlyer* f = Make();
  ASSERT_NE(f, nullptr);
  f->target = new ObjectAiTarget(v.handle);
  const int32_t desired = std::clamp((1200 - f->followDistance) * 2, 50, 2600);
  f->Update(20000);
  const int32_t first = ForwardSpeed(*f);
  // A 20 ms step gives about 1/26 of the desired speed, for example 1600 gives 61. The product
  // needs 64 bits, as even 50 x 4096 x 20000 exceeds a signed 32-bit value.
  EXPECT_NEAR(first, (int64_t(desired) * 4096 * 20000) >> 31, 1);
  EXPECT_LT(first, desired / 10);
  // Faster than wanted: down to it at once.
  f->matrix.TransposeMulShortXYZ(f->velocity, 0, 0, 2500);
  f->Update(20000);
  EXPECT_LE(ForwardSpeed(*f), desired + 2);
  delete f;
}

TEST_F(HunterFlyerTest, ItSwaysBetweenTheLimitsBothWays) {
  Vehicle v;
  v.position = {0, 1000, 1500};
  HunterFlyer* f = Make();
  ASSERT_NE(f, nullptr);
  f->target = new ObjectAiTarget(v.handle);
  // The most the sway can overshoot in one update: 1250 x 500 >> 15 = 19. It turns only after
  // passing 500, so the extremes must lie beyond 500 but no further than 519.
  const int32_t step = ((20000 >> 4) * 500) >> 15;
  int32_t lowest = 0, highest = 0;
  bool turnedRight = false;
  for (int i = 0; i < 400; ++i) {
    f->Update(20000);
    lowest = std::min(lowest, f->sway), highest = std::max(highest, f->sway);
    turnedRight |= f->swayRight != 0;
    // The vehicle is moved along with the flyer, staying 1500 ahead, so that the target is neither
    // reached nor lost during the 400 updates. One crossing from limit to limit takes about 53 of
    // them.
    v.position = {f->position.x, f->position.y, static_cast<int16_t>(f->position.z + 1500)};
  }
  EXPECT_TRUE(turnedRight);
  EXPECT_LT(lowest, -500);
  EXPECT_GE(lowest, -500 - step);
  EXPECT_GT(highest, 500);
  EXPECT_LE(highest, 500 + step);
  delete f;
}

TEST_F(HunterFlyerTest, AGoneTargetSendsItClimbingAndTheGroundDestroysIt) {
  HunterFlyer* f = Make();
  ASSERT_NE(f, nullptr);
  {
    Vehicle v;
    v.position = {0, 1000, 1500};
    // The vehicle is destroyed at the end of this block, leaving the flyer with a target whose
    // object no longer exists.
    f->target = new ObjectAiTarget(v.handle);
  }
  for (int i = 0; i < 100; ++i) f->Update(20000);
  EXPECT_GT(f->position.y, 1000);
  EXPECT_GT(f->velocity.y, 0);
  EXPECT_EQ(f->lifeState, 3);

  HunterFlyer* low = Make({0, 1000, 0});
  ASSERT_NE(low, nullptr);
  Vehicle v;
  v.position = {0, 1000, 1500};
  low->target = new ObjectAiTarget(v.handle);
  // Lowered only after creation, to a height between the ground at 0 and the water at -100, so it
  // is the ground that the next update meets.
  low->position.y = -10;  // under the ground
  low->Update(20000);
  EXPECT_LT(low->lifeState, 2);
  for (auto* o : objecttest::Owners<GameObject>(Objects().physical))
    if (o->templateId == kHunterFlyerWreckTemplate) delete o;
  delete low;
  delete f;
}

TEST_F(HunterFlyerTest, ItFiresOnlyAtATargetAheadCloserThan750) {
  struct Case {
    const char* name;
    ShortVector at;
    bool fires;
  };
  // The cases at 500 and 800 lie on either side of the limit of 750. The one behind is as near as
  // the first, so distance alone must not be enough to fire.
  const Case cases[] = {
      {"close ahead", {0, 1000, 500}, true},
      {"ahead at 800", {0, 1000, 800}, false},
      {"close behind", {0, 1000, -500}, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Vehicle v;
    v.position = k.at;
    HunterFlyer* f = Make();
    ASSERT_NE(f, nullptr);
    ASSERT_NE(f->weapons, nullptr);
    f->target = new ObjectAiTarget(v.handle);
    f->Update(20000);
    EXPECT_EQ(f->weapons->Pending() != nullptr, k.fires);
    delete f;
  }
}

// Ten seconds of the object manager's updates: the flyer sees the vehicle
// waiting ahead, closes in and stays on it, firing, without touching the
// ground.
TEST_F(HunterFlyerTest, OverTenSecondsItClosesOnAWaitingVehicleAndStaysOnItFiring) {
  Vehicle v;
  v.position = {300, 900, 1800};
  player.vehicle = &v;
  HunterFlyer* f = Make();
  ASSERT_NE(f, nullptr);
  int64_t farthestLate = 0;
  int shots = 0;
  // 500 frames of 20 ms. The vehicle starts about 1828 away, inside the acquiring range, and from
  // frame 250 on, after five seconds, the distance must stay below 1000.
  for (int frame = 0; frame < 500; ++frame) {
    Objects().Update(20000);
    if (f->weapons->Pending()) {
      ++shots;
      // Pending shots are processed here in each frame that has them, so the count is of frames
      // with a shot waiting.
      f->weapons->ProcessShots(f);
    }
    ASSERT_EQ(f->lifeState, 3) << frame;
    if (frame >= 250) farthestLate = std::max(farthestLate, Flyer_Length(Flyer_Offset(v.position, f->position)));
  }
  EXPECT_NE(f->target, nullptr);
  EXPECT_LT(farthestLate, 1000);
  EXPECT_GT(shots, 0);
  player.vehicle = nullptr;
  delete f;
}

TEST_F(HunterFlyerTest, ItsDeathLeavesTheWreckAndRemovesIt) {
  HunterFlyer* f = Make();
  ASSERT_NE(f, nullptr);
  f->Destroy();
  std::vector<GameObject*> wrecks;
  for (auto* o : objecttest::Owners<GameObject>(Objects().physical))
    if (o->templateId == kHunterFlyerWreckTemplate) wrecks.push_back(o);
  ASSERT_EQ(wrecks.size(), 1u);
  EXPECT_EQ(wrecks[0]->position.y, 1000);
  delete wrecks[0];
  // Destroy takes the flyer out of the update list but does not free it, so the test can still
  // read its flags and must delete it.
  EXPECT_FALSE(f->flags & kFlagInUpdateList);
  delete f;
}

}  // namespace
