// Settling bodies: the half second of rest before sleep, sleeping under
// gravity, what wakes a sleeper, the settling damping, a crate dropped on
// the ground; the carried lamp's colour cycle, its light and its mark on the
// carrier.
#include "game/ordnance/SettlingObject.h"

#include <gtest/gtest.h>

#include "game/base/Settings.h"
#include "game/landscape/DynamicLight.h"
#include "game/objects/ObjectManager.h"
#include "game/ordnance/HeldObjectSet.h"
#include "tests/game/objects/BodyFixture.h"

namespace {

using objecttest::BodyDescription;

class SettlingTest : public objecttest::BodyTest {};

TEST_F(SettlingTest, AStillBodySleepsAfterHalfASecondAndThenStaysPutUnderGravity) {
  SettlingObject* o = Make<SettlingObject>({});
  ASSERT_NE(o, nullptr);
  o->Update(20000);  // the first step takes the position as the last one
  o->velocity = {0, 0, 0};
  const ShortVector at = o->position;
  o->lastPosition = at;
  o->Update(499999);
  EXPECT_EQ(o->restTimer, 499999u);
  EXPECT_FALSE(o->flags & kFlagAsleep);
  EXPECT_LT(o->velocity.y, 0);  // still integrated: gravity pulled
  // Put back still where it was, the last microsecond puts it to sleep.
  o->velocity = {0, 0, 0};
  o->position = at;
  o->Update(1);
  EXPECT_TRUE(o->flags & kFlagAsleep);
  for (int i = 0; i < 50; ++i) o->Update(20000);
  EXPECT_EQ(o->position.y, at.y);
  EXPECT_EQ(o->velocity.y, 0);
}

TEST_F(SettlingTest, AMoveAVelocityOrALatchedHitWakesASleeper) {
  const struct {
    const char* what;
    void (*disturb)(SettlingObject&);
    bool wakes;
  } cases[] = {
      {"moved by another", [](SettlingObject& o) { o.position.x += 5; }, true},
      {"pushed", [](SettlingObject& o) { o.velocity.x = 200; }, true},
      {"a slow fall", [](SettlingObject& o) { o.velocity.y = -32; }, false},
      {"a faster fall", [](SettlingObject& o) { o.velocity.y = -33; }, true},
      {"hit, set to wake on damage",
       [](SettlingObject& o) {
         o.flags |= kFlagDamageLatch;
         o.ApplyDamage({10, 1, 0}, NoObjectHandle);
       },
       true},
      {"hit, not set to",
       [](SettlingObject& o) {
         o.ApplyDamage({10, 1, 0}, NoObjectHandle);
       },
       false},
  };
  for (const auto& c : cases) {
    SettlingObject* o = Make<SettlingObject>({});
    o->lastPosition = o->position;
    o->Update(kSettleTime);
    ASSERT_TRUE(o->flags & kFlagAsleep) << c.what;
    c.disturb(*o);
    const int16_t y = o->position.y;
    o->Update(20000);
    EXPECT_EQ(!(o->flags & kFlagAsleep), c.wakes) << c.what;
    EXPECT_EQ(o->restTimer == 0, c.wakes) << c.what;
    EXPECT_FALSE(o->flags & (kFlagDamageLatch | kFlagDamageLatched)) << c.what;
    if (!c.wakes) {
      EXPECT_EQ(o->position.y, y) << c.what;
    }
  }
}

TEST_F(SettlingTest, TheDampingStopsSlowComponentsAndNeverCrossesZero) {
  const struct {
    int16_t v;
    uint32_t dt;
    int16_t after;
  } cases[] = {
      // 32 or less: stopped at once.
      {32, 20000, 0},
      {-32, 20000, 0},
      // k = (33 x 625) >> 14 = 1.
      {33, 20000, 32},
      {1000, 20000, 962},
      {-1000, 20000, -961},
      // A step that would reach zero or pass it.
      {100, 524288, 0},
      {-100, 524288, 0},
      // k = 99: one left.
      {100, 520000, 1},
      {32767, 20000, 31518},
      {-32768, 20000, -31518},
  };
  for (const auto& c : cases) {
    SettlingObject* o = Make<SettlingObject>({});
    o->lastPosition = o->position;
    o->velocity = {c.v, 0, 0};
    o->Update(c.dt);
    EXPECT_EQ(o->velocity.x, c.after) << c.v << " over " << c.dt;
  }
}

TEST_F(SettlingTest, ACrateDroppedOnTheGroundComesToRestAndSleeps) {
  PutFlatMap(0, -10);
  // Over the middle of a triangle, well clear of its edges: the ground's
  // contact there is its face's, straight up. (Near an edge the edge's
  // contact can win a tie and nudge a resting body a unit sideways every
  // frame, which keeps it from the sleep test.)
  SettlingObject* o = Make<SettlingObject>({20, 100, 100, 1000, 384 + 64, 300, 128 + 32});
  int asleepAfter = -1;
  for (int frame = 0; frame < 1000 && asleepAfter < 0; ++frame) {
    Objects().Update(20000);
    if (o->flags & kFlagAsleep) asleepAfter = frame;
  }
  ASSERT_GE(asleepAfter, 0) << "still moving at " << o->position.y;
  // At 50 frames a second the damping takes each frame's gravity (19) away
  // again: it sinks about a unit a frame, 200 to the ground.
  EXPECT_GT(asleepAfter, 200);
  EXPECT_NEAR(o->position.y, 100, 2);  // a sphere of 100 on ground 0
  EXPECT_EQ(o->velocity.x, 0);
  EXPECT_EQ(o->velocity.z, 0);
  const ShortVector rest = o->position;
  for (int frame = 0; frame < 100; ++frame) Objects().Update(20000);
  EXPECT_EQ(o->position.x, rest.x);
  EXPECT_EQ(o->position.y, rest.y);
  EXPECT_EQ(o->position.z, rest.z);
}

class LampTest : public objecttest::BodyTest {
 protected:
  LampTest() { Settings_Word(kSettingDynamicLighting) = 1; }
  ~LampTest() override { LastUpdateStep = 0; }
};

TEST_F(LampTest, TheColourTurnsOnceIn2To21MicrosecondsInThreeSignedBytes) {
  // Phase 0: sin 0, sin 120 and sin 240 degrees, each >> 10.
  EXPECT_EQ(CarryableLight::ColourAt(0), 0x00u | 27u << 8 | uint32_t(uint8_t(-28)) << 16);
  // A quarter turn in: red at its top.
  EXPECT_EQ(CarryableLight::ColourAt(1u << 19) & 0xFF, 31u);
  for (uint32_t phase : {0u, 12345u, 1u << 20, 3000000u}) {
    EXPECT_EQ(CarryableLight::ColourAt(phase), CarryableLight::ColourAt(phase + (1u << 21))) << phase;
    EXPECT_NE(CarryableLight::ColourAt(phase), CarryableLight::ColourAt(phase + (1u << 20))) << phase;
  }
}

TEST_F(LampTest, TheLampLightsTheGroundWithTheFrameTimeAdvancingItsPhase) {
  auto* lamp = Make<CarryableLight>({kCarryableLightType});
  ASSERT_NE(lamp, nullptr);
  lamp->position = {0, 0, 0};
  DynamicLight_SetOrigin(0, 0);
  LastUpdateStep = 1u << 19;
  lamp->DrawPass();
  EXPECT_EQ(lamp->colourPhase, 1u << 19);
  EXPECT_TRUE(lamp->flags & kFlagWantsDrawPass);  // asked for again next frame
  const int8_t* cell = DynamicLightGrid.cells[45 * kDynamicLightCells + 45];
  EXPECT_GT(cell[0], 0);  // red up, green and blue down
  EXPECT_LT(cell[1], 0);
  EXPECT_LT(cell[2], 0);
}

TEST_F(LampTest, TheCarrierIsMarkedWhileItHoldsTheLampAndNotAfterReleaseOrDeath) {
  auto* carrier = new DynamicObject;
  auto* lamp = Make<CarryableLight>({kCarryableLightType});
  lamp->flags |= kFlagControllable;
  HeldObjectSet set(1);
  ASSERT_TRUE(set.Take(carrier->handle, lamp));
  EXPECT_EQ(lamp->holder, carrier->handle);
  set.Update(20000, carrier);
  EXPECT_TRUE(carrier->flags & kFlagCarriesLight);
  set.Drop(carrier, 0);
  EXPECT_FALSE(carrier->flags & kFlagCarriesLight);
  EXPECT_EQ(lamp->holder, NoObjectHandle);
  // Taken again, then destroyed in the carrier's hold.
  ASSERT_TRUE(set.Take(carrier->handle, lamp));
  set.Update(20000, carrier);
  EXPECT_TRUE(carrier->flags & kFlagCarriesLight);
  lamp->Destroy();
  EXPECT_FALSE(carrier->flags & kFlagCarriesLight);
  EXPECT_EQ(lamp->holder, NoObjectHandle);
  EXPECT_FALSE(lamp->flags & kFlagInUpdateList);
  // A lamp whose flags come back unchanged when it is let go (no collision
  // or presence flags of its own) still frees its carrier.
  auto* bare = Make<CarryableLight>({kCarryableLightType});
  bare->WriteFlags(bare->flags & ~(kFlagCollidable | kFlagPresent));
  bare->flags |= kFlagControllable;
  HeldObjectSet hand(1);
  ASSERT_TRUE(hand.Take(carrier->handle, bare));
  hand.Update(20000, carrier);
  EXPECT_TRUE(carrier->flags & kFlagCarriesLight);
  hand.Drop(carrier, 0);
  EXPECT_FALSE(bare->flags & kFlagUnderControl);
  EXPECT_FALSE(carrier->flags & kFlagCarriesLight);
  // A holder that is gone is only forgotten.
  auto* other = Make<CarryableLight>({kCarryableLightType});
  other->holder = 0x00010005u;
  other->Destroy();
  EXPECT_EQ(other->holder, NoObjectHandle);
}

}  // namespace
