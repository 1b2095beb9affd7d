// The mobile object: its model variation from the level's range, its
// template block, its properties, waking and the flash of a hit, and the
// fixed-point steering against 64-bit products.
#include "game/objects/MobileObject.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/objects/PositionAiTarget.h"
#include "game/objects/WorldServices.h"
#include "kit/core/ByteReader.h"
#include "tests/game/objects/ObjectFixture.h"

namespace {

class MobileObjectTest : public objecttest::ObjectTest {
 protected:
  ~MobileObjectTest() override { World_Services.variationRange = saved; }
  static void Range(int32_t& minimum, int32_t& maximum) { minimum = maximum = RangeEnds; }
  static inline int32_t RangeEnds = 0;
  void (*saved)(int32_t&, int32_t&) = World_Services.variationRange;
};

TEST_F(MobileObjectTest, ItStartsOnSideOneAwareTo2500WithTheLevelsVariationBits) {
  World_Services.variationRange = Range;
  // A range whose ends are equal gives exactly that many bits, whatever the
  // random draw.
  for (const auto& [n, mask] : {std::pair{0, 0u}, {3, 7u}, {-2, 0u}, {16, 0xFFFFu}, {20, 0xFFFFu}}) {
    RangeEnds = n;
    MobileObject m;
    EXPECT_EQ(m.variationMask, mask) << n;
    EXPECT_EQ(m.GetAttribute(9), static_cast<int16_t>(mask)) << n;
    EXPECT_EQ(m.side, 1);
    EXPECT_EQ(m.awareness, 2500);
    EXPECT_NE(m.dirtyMask & kDirtyFlags, 0);
  }
  MobileObject m;
  for (uint32_t channel : {0u, 1u, 8u, 10u}) EXPECT_EQ(m.GetAttribute(channel), 0) << channel;
}

TEST_F(MobileObjectTest, TheTemplatesMobileBlockLiesAtBytes68To87) {
  std::vector<uint8_t> data(88, 0);
  data[68] = 0x85;  // bit 7 of the byte is not the second mount
  const int16_t awareness = -5;
  std::memcpy(&data[74], &awareness, 2);
  const uint32_t style = 2;
  std::memcpy(&data[76], &style, 4);
  const int16_t noises[4] = {11, 12, -13, 14};
  std::memcpy(&data[80], noises, 8);
  {
    MobileObject m;
    ByteReader reader(data.data(), data.size(), 0, "template");
    m.ReadTemplate(reader);
    EXPECT_EQ(m.weaponSet, 5);
    EXPECT_EQ(m.awareness, -5);
    EXPECT_EQ(m.deathStyle, 2u);
    EXPECT_EQ(m.idleNoiseA, 11);
    EXPECT_EQ(m.idleNoiseB, 12);
    EXPECT_EQ(m.attackNoise, -13);
    EXPECT_EQ(m.deathNoise, 14);
  }
  data[72] = 1;
  {
    MobileObject m;
    ByteReader reader(data.data(), data.size(), 0, "template");
    m.ReadTemplate(reader);
    EXPECT_EQ(m.weaponSet, 5 | MobileObject::kSecondMount);
  }
  // A template that ends before the block keeps the defaults.
  MobileObject m;
  ByteReader reader(data.data(), 87, 0, "template");
  m.ReadTemplate(reader);
  EXPECT_EQ(m.weaponSet, 0);
  EXPECT_EQ(m.awareness, 2500);
}

TEST_F(MobileObjectTest, PropertiesAbove15AreItsOwn) {
  MobileObject m;
  auto set = [&](uint32_t key, std::vector<uint8_t> value) {
    ByteReader reader(value.data(), value.size(), 0, "property");
    return m.SetProperty(key, reader);
  };
  EXPECT_TRUE(set(16, {}));
  EXPECT_TRUE(set(17, {0x10, 0x27}));
  EXPECT_EQ(m.awareness, 10000);
  EXPECT_TRUE(set(18, {0, 0, 0, 0}));  // no delay: awake
  EXPECT_EQ(m.wakeDelay, 0);
  EXPECT_EQ(m.flags & MobileObject::kDormantFlags, 0u);
  EXPECT_TRUE(set(18, {5, 0, 0, 0}));
  EXPECT_EQ(m.wakeDelay, -5);
  EXPECT_NE(m.flags & (1u << 21), 0u);
  EXPECT_FALSE(set(19, {0, 0, 0, 0}));
  EXPECT_TRUE(set(5, {0x34, 0x12}));  // the dynamic object's mass
  EXPECT_EQ(m.mass, 0x1234);
}

TEST_F(MobileObjectTest, ATouchOrAHitWakesItAndOnlyALiveOnesHitFlashes) {
  const DamageRecord damage{0, 0, 0};
  const struct {
    int16_t amount;
    int32_t life;
    uint16_t flash;   // timer after the hit
    uint16_t points;  // of 5000
  } cases[] = {
      {1000, 3, (32767 * 31250) >> 15, 4000},  // the size saturates
      {10, 2, (5120 * 31250) >> 15, 4990},
      {-100, 3, (32767 * 31250) >> 15, 5000},  // a heal by its magnitude, not a wrapped timer
      {-20, 3, (10240 * 31250) >> 15, 5000},
      {0, 3, 0, 5000},
      {1000, 1, 0, 5000},  // dead: it only wakes
  };
  for (const auto& c : cases) {
    MobileObject m;
    m.flags |= kFlagNoDamageScale;
    m.hitPoints = m.maxHitPoints = 5000;
    if (c.amount < 0) m.hitPoints = 4000;
    m.lifeState = c.life;
    m.wakeDelay = -2;
    m.flags |= MobileObject::kDormantFlags;
    m.TakeDamage(c.amount, &damage, NoObjectHandle);
    EXPECT_EQ(m.wakeDelay, 2000) << c.amount;
    EXPECT_EQ(m.flags & MobileObject::kDormantFlags, 0u) << c.amount;
    EXPECT_EQ(m.flashTimer, c.flash) << c.amount;
    EXPECT_EQ(int32_t(m.hitPoints), c.amount < 0 ? std::min(4000 - c.amount, 5000) : int32_t(c.points)) << c.amount;
  }
  MobileObject touched;
  touched.wakeDelay = -1;
  touched.OnCollide(nullptr, {0, 0, 0}, {0, 0, 0});
  EXPECT_EQ(touched.wakeDelay, 1000);
}

TEST_F(MobileObjectTest, ItsTargetIsWhatItAimsAtAndGoesWithIt) {
  auto* m = new MobileObject;
  EXPECT_EQ(m->GetAiTarget(), nullptr);
  m->target = new PositionAiTarget({1, 2, 3});
  EXPECT_EQ(m->GetAiTarget(), m->target);
  delete m;  // the sanitizer holds the target freed
}

// Speeds at scale 256, identity axes: forward is +z.
TEST_F(MobileObjectTest, DriveForwardSpeedsUpBrakesAndReversesWithinTheTable) {
  const SpeedTable table{40960, -16384, 16384, 8192};
  const struct {
    int16_t vz;
    int32_t wanted, drive;
    int16_t after;
  } cases[] = {
      // From rest at full drive: 312 + 312 (far below the top speed), then
      // to velocity: ((624 x 65535) >> 16) x 256 >> 12 = 38.
      {0, 0x7FFFF, 65535, 38},      // the wanted speed << 12 needs 64 bits
      {0, 0x7FFFF, 32768, 19},      // half the drive, half the push
      {0, 0, 65535, 0},             // at the wanted speed: nothing
      {100, 0, 65535, 80},          // braking from 1600 by 156 + 156: -20 (shifts round down)
      {0, -32767, 65535, -20},      // reverse from rest: the same doubled braking limit
      {2560, 0x7FFFF, 65535, 2560}  // at the top (40960 of 40960): no push
  };
  for (const auto& c : cases) {
    MobileObject m;
    m.scale = 256;
    m.velocity = {0, 0, c.vz};
    m.DriveForward(c.drive, c.wanted, table, 625);
    EXPECT_EQ(m.velocity.z, c.after) << c.vz << " " << c.wanted;
    EXPECT_EQ(m.velocity.x, 0);
  }
  MobileObject unscaled;  // no scale: no speed to drive at
  unscaled.DriveForward(65535, 1000, table, 625);
  EXPECT_EQ(unscaled.velocity.z, 0);
}

TEST_F(MobileObjectTest, SteerYawRampsTheTurnAndReversesHalfAsFastAgain) {
  const TurnTable table{65536, 65536};
  const struct {
    int32_t spin, wanted, drive;
    int32_t after;
  } cases[] = {
      {0, 65536, 65535, 1249},       // limit ((1250 x 65535) >> 16)
      {0, 1024, 65535, 1024},        // a small wanted turn is met at once
      {0, -65536, 65535, -1249},     //
      {-1000, 65536, 65535, 873},    // reversing: 1249 x 6 / 4 = 1873
      {5000, 65536, 0, 5000},        // no drive, no steering
      {0, 0x7FFFFFFF, 65535, 1249},  // wanted << 10 needs 64 bits
  };
  for (const auto& c : cases) {
    MobileObject m;
    m.spin = {0, c.spin, 0};
    m.SteerYaw(c.drive, c.wanted, table, 625, nullptr);
    EXPECT_EQ(m.spin.y, c.after) << c.spin << " " << c.wanted;
  }
  // About a world axis given.
  MobileObject m;
  const FloatVector x{1, 0, 0};
  m.SteerYaw(65535, 65536, table, 625, &x);
  EXPECT_EQ(m.spin.x, 1249);
  EXPECT_EQ(m.spin.y, 0);
}

TEST_F(MobileObjectTest, AlignUpAxisTurnsTowardsTheDirectionOnlyWithStrength) {
  MobileObject m;
  m.AlignUpAxis({1, 0, 0}, 0, 625);
  EXPECT_EQ(m.spin.z, 0);
  m.AlignUpAxis({0.6f, 0.8f, 0}, 65535, 625);
  EXPECT_NE(m.spin.z, 0);
  EXPECT_EQ(m.spin.x, 0);
}

}  // namespace
