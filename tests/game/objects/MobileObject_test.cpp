// The mobile object: its model variation from the level's range, its
// template block, its weapon sets, its properties, waking and the flash of a
// hit, hiding, the alert signal, nearness scores, the ground and water
// contact, and the fixed-point steering against 64-bit products.
#include "game/objects/MobileObject.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "game/base/GameClock.h"
#include "game/landscape/Landscape.h"
#include "game/landscape/LandscapeHooks.h"
#include "game/navigation/PositionAiTarget.h"
#include "game/objects/WeaponBank.h"
#include "game/objects/WorldServices.h"
#include "kit/core/ByteReader.h"
#include "kit/core/FixMath.h"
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

TEST_F(MobileObjectTest, ARangeOf1To3GivesOneToFourBits) {
  // n = 1 + ((r x 2) >> 15): the shift is 15, so the count reaches
  // 2 x max - min - 1 = 4.
  World_Services.variationRange = +[](int32_t& minimum, int32_t& maximum) { minimum = 1, maximum = 3; };
  RandomSeed = 12345;
  std::map<uint16_t, int> seen;
  for (int i = 0; i < 400; ++i) ++seen[MobileObject().variationMask];
  EXPECT_EQ(seen.size(), 4u);
  for (uint16_t mask : {1, 3, 7, 15}) EXPECT_GT(seen[mask], 0) << mask;
}

TEST_F(MobileObjectTest, TheWeaponSetGivesTheBankAndTheSideItsWeapon) {
  const struct {
    uint8_t set;
    int32_t side;
    int32_t weapons;  // 0: unarmed
    int32_t chosen, mounts;
  } cases[] = {
      {0, 2, 0, 0, 0},
      {14, 2, 0, 0, 0},
      {0x7F, 18, 0, 0, 0},  // no such set
      {3, 1, 1, 0, 1},
      {3, 2, 1, 0, 1},
      {3, 18, 1, 0, 1},  // 1 modulo 1
      {1, 18, 2, 0, 1},
      {1, 3, 2, 0, 1},
      {1, 2, 2, 1, 1},
      {1, 1, 2, 1, 1},  //
      {1 | MobileObject::kSecondMount, 2, 2, 1, 2},
      {13 | MobileObject::kSecondMount, 18, 2, 0, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.set));
    MobileObject m;
    m.weaponSet = c.set;
    m.side = c.side;
    EXPECT_TRUE(m.Validate());
    WeaponBank* bank = m.GetWeaponBank();
    if (c.weapons == 0) {
      EXPECT_EQ(bank, nullptr);
      continue;
    }
    ASSERT_NE(bank, nullptr);
    EXPECT_EQ(bank->primaryCount, c.weapons);
    EXPECT_EQ(bank->extraCount, 0);
    EXPECT_EQ(bank->currentPrimary, c.chosen);
    EXPECT_EQ(bank->mountCount, c.mounts);
    EXPECT_EQ(bank->aimWithLead, 1);
  }
  // A set's row: the weapons' words, the spread and the pause after a volley.
  const struct {
    uint8_t set;
    int16_t kind, speed, sound, shots;
    uint32_t interval, cooldown;
    int32_t spread, pause;
  } rows[] = {
      {1, 2, 3000, 57, 2, 150000, 100000, 8000, 150000},
      {4, 2, 3000, 57, 1, 250000, 0, 2500, 0},
      {10, 29, 1000, 57, 1, 75000, 100000, 2560, 5000000},
      {11, 31, 1500, 63, 1, 125000, 100000, 8000, 500000},
  };
  for (const auto& r : rows) {
    MobileObject m;
    m.weaponSet = r.set;
    m.Validate();
    ASSERT_NE(m.GetWeaponBank(), nullptr);
    const WeaponDefinition& d = m.GetWeaponBank()->definitions[0];
    EXPECT_EQ(d.kind, r.kind) << int(r.set);
    EXPECT_EQ(d.launchSpeed, r.speed);
    EXPECT_EQ(d.sound, r.sound);
    EXPECT_EQ(d.shotsPerVolley, r.shots);
    EXPECT_EQ(d.interval, r.interval);
    EXPECT_EQ(d.mountCooldown, r.cooldown);
    EXPECT_EQ(d.reload | d.jitter | d.aimCone | d.heatPerShot, 0u);
    EXPECT_EQ(m.GetWeaponBank()->spread, r.spread);
    EXPECT_EQ(m.GetWeaponBank()->jitter, r.pause);
  }
  // Flag 13 keeps the weapon the bank has; validating again makes a new
  // bank, and a set changed to none leaves it unarmed.
  MobileObject m;
  m.weaponSet = 1;
  m.side = 2;
  m.Validate();
  m.GetWeaponBank()->currentPrimary = 0;
  m.flags |= 1u << 13;
  m.SelectWeaponBySide();
  EXPECT_EQ(m.GetWeaponBank()->currentPrimary, 0);
  m.weaponSet = 0;
  m.Validate();
  EXPECT_EQ(m.GetWeaponBank(), nullptr);
}

TEST_F(MobileObjectTest, DrawnItsQueuedShotsLeave) {
  // One shot queued in its bank: a detonator that finds nothing to set off.
  WeaponDefinition weapon{};
  weapon.shotsPerVolley = 1;
  weapon.interval = 100000;
  weapon.sound = -1;
  MobileObject m;
  m.weapons = WeaponBank::Create(1, 1, 0, &weapon);
  m.weapons->Fire(&m, 1, {0, 0, 1}, 0);
  ASSERT_NE(m.weapons->Pending(), nullptr);
  ASSERT_TRUE(m.flags & kFlagShotsPending);
  RenderView view{};
  m.Draw(view);
  EXPECT_FALSE(m.flags & kFlagShotsPending);
  EXPECT_EQ(m.weapons->Pending(), nullptr);
  // Unarmed, a draw only clears the flag.
  MobileObject unarmed;
  unarmed.flags |= kFlagShotsPending;
  unarmed.Draw(view);
  EXPECT_FALSE(unarmed.flags & kFlagShotsPending);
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
  EXPECT_TRUE(set(18, {5, 0, 0, 0}));  // milliseconds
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
    EXPECT_EQ(m.flashColour, c.flash ? 55 : 0) << c.amount;
    EXPECT_EQ(int32_t(m.hitPoints), c.amount < 0 ? std::min(4000 - c.amount, 5000) : int32_t(c.points)) << c.amount;
  }
  MobileObject touched;
  touched.wakeDelay = -1;
  touched.OnCollide(nullptr, {0, 0, 0}, {0, 0, 0});
  EXPECT_EQ(touched.wakeDelay, 1000);
}

TEST_F(MobileObjectTest, HidingLeavesTheDrawListAndTheAlertSignalRaisesTheAlertTime) {
  MobileObject m;
  m.SetInDrawList(true);
  for (const auto& [hidden, drawn] : {std::pair{uint8_t{1}, false},
                                      {uint8_t{0}, true},
                                      {uint8_t{5}, false},
                                      {uint8_t{0xFF}, true}}) {  // a signed byte: -1 shows it
    EXPECT_TRUE(m.SetHidden(hidden));
    EXPECT_EQ((m.flags & kFlagInDrawList) != 0, drawn) << int(hidden);
    EXPECT_EQ(m.classByte, hidden);
  }
  const struct {
    int32_t code;
    uint16_t before, after;
  } signals[] = {{13, 0, 8000}, {13, 7999, 8000}, {13, 9000, 9000}, {12, 0, 0}, {14, 0, 0}};
  for (const auto& c : signals) {
    m.alertTime = c.before;
    EXPECT_EQ(m.HandleSignal(nullptr, 0, c.code, 0), 0);
    EXPECT_EQ(m.alertTime, c.after) << c.code << " " << c.before;
  }
}

TEST_F(MobileObjectTest, TheProximityScoreIsTheAwarenessLessTheDistance) {
  MobileObject m;
  ProximityScorer scorer(m);
  const struct {
    uint64_t squared;
    int32_t score;
  } cases[] = {
      {0, 2500},
      {1000 * 1000, 1500},
      {1000 * 1000 + 1999, 1500},  // the root rounds down
      {2500 * 2500, 0},
      {3000 * 3000, -500},                    // beyond the range
      {3ull * 65535 * 65535, 2500 - 113509},  // past 32 bits
  };
  for (const auto& c : cases) {
    EXPECT_EQ(m.ProximityScore(c.squared), c.score) << c.squared;
    EXPECT_EQ(scorer.Score(nullptr, c.squared), c.score) << c.squared;
  }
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

TEST_F(MobileObjectTest, DriveForwardsLimitGrowsFarFromTheTopSpeed) {
  const SpeedTable table{40960, -16384, 16384, 8192};
  const struct {
    int16_t vz;
    int32_t wanted;
    int16_t after;
  } cases[] = {
      // Half the top speed: 312 + 20480 x 312 / 40960 = 468.
      {1280, 0x7FFFF, 1280 + 29},
      // Half the top reverse speed, further back: 156 + 8192 x 156 / 16384.
      {-512, -32767, -512 - 15},
      // Past the top reverse speed: back up to it at the accelerating limit,
      // doubled from a forward speed of 0 (624).
      {-1200, -32767, -1200 + 38},
  };
  for (const auto& c : cases) {
    MobileObject m;
    m.scale = 256;
    m.velocity = {0, 0, c.vz};
    m.DriveForward(65535, c.wanted, table, 625);
    EXPECT_EQ(m.velocity.z, c.after) << c.vz;
  }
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

TEST_F(MobileObjectTest, TheSpeedAndTurnStepsAreLimitedAndNotApplied) {
  const SpeedTable speeds{40960, -16384, 16384, 8192};
  MobileObject m;
  m.scale = 256;
  const struct {
    int32_t current, wanted, step;
  } speedCases[] = {
      {0, 0x7FFFF, 19},                       // 312 x 256 >> 12
      {0, 0, 0},           {100, 0, -10},     // -156: braking, the shift rounds down
      {0, -32767, -10},                       // reverse at the braking limit
      {2000, 0x7FFFF, 19}, {2550, 2560, 10},  // within the limit: the whole difference
  };
  for (const auto& c : speedCases) {
    EXPECT_EQ(Steering_SpeedStep(m, c.current, c.wanted, speeds, 625), c.step) << c.current << " " << c.wanted;
    EXPECT_EQ(m.velocity.z, 0);
  }
  MobileObject unscaled;
  EXPECT_EQ(Steering_SpeedStep(unscaled, 0, 1000, speeds, 625), 0);

  const TurnTable turns{65536, 65536};
  const struct {
    int32_t current, wanted, step;
  } turnCases[] = {
      {0, 65536, 1250},      // 65536 x 625 >> 15
      {0, -65536, -1250},    //
      {0, 1024, 1024},       // a small turn asks for less
      {-1000, 65536, 1875},  // reversing: 3/2
      {1000, 0, -1000},      // no turn wanted: straight back to 0
      {5000, 0, -1875},      //
      {5000, 65536, 1250},
  };
  for (const auto& c : turnCases)
    EXPECT_EQ(Steering_TurnStep(c.current, turns, c.wanted, 625), c.step) << c.current << " " << c.wanted;
}

TEST_F(MobileObjectTest, SideSlipGoesWholeWithinTheLimitAndByTheCorrectionBeyondIt) {
  const SlipTable table{3500, 1000};  // limit 109 x drive, correction 19 x drive
  const struct {
    int32_t drive;
    int16_t lateral, after;
  } cases[] = {
      {65535, 50, 0}, {65535, 108, 0}, {65535, 200, 182}, {65535, -200, -182},
      {65535, 0, 0},  {32768, 50, 0},  {32768, 60, 51},  // half the drive: limit 54, correction 9
      {0, 60, 60},
  };
  for (const auto& c : cases) {
    MobileObject m;
    m.velocity = {c.lateral, 0, 77};
    Steering_LimitSideSlip(m, c.drive, 625, table);
    EXPECT_EQ(m.velocity.x, c.after) << c.drive << " " << c.lateral;
    EXPECT_EQ(m.velocity.z, 77);
  }
  // A correction larger than the slide stops it rather than turning it round.
  MobileObject m;
  m.velocity = {10, 0, 0};
  Steering_LimitSideSlip(m, 65535, 625, SlipTable{0, 100000});
  EXPECT_EQ(m.velocity.x, 0);
}

TEST_F(MobileObjectTest, APilotsControlsBecomeASteerCommand) {
  const SpeedTable table{40960, -16384, 16384, 8192};  // at scale 256: 2560 ahead, 1024 back
  struct Case {
    const char* what;
    ControlRecord controls;
    int32_t speed, turn;
  };
  const auto record = [](int32_t lift, int32_t thrust, uint8_t analogue, int32_t y, int32_t steer, int32_t x) {
    ControlRecord r{};
    r.lift = lift, r.thrust = thrust, r.analogue = analogue, r.axisY = y, r.steer = steer, r.axisX = x;
    return r;
  };
  const Case cases[] = {
      {"lift key ahead", record(5, 0, 0, 0, 0, 0), 0x7FFFF, 0},
      {"lift key back", record(-5, 0, 0, 0, 0, 0), -32767, 0},
      {"up key", record(0, -5, 0, 0, 0, 0), 0x7FFFF, 0},
      {"down key", record(0, 5, 0, 0, 0, 0), -32767, 0},
      {"lift before thrust", record(5, 5, 0, 0, 0, 0), 0x7FFFF, 0},
      {"keys before the stick", record(0, 5, 1, 65536, 0, 0), -32767, 0},
      {"stick in the dead zone", record(0, 0, 1, 8192, 0, 0), 77, 0},
      {"stick just out", record(0, 0, 1, 8193, 0, 0), 0, 0},
      {"stick half out", record(0, 0, 1, 36864, 0, 0), 1280, 0},
      {"stick full", record(0, 0, 1, 65536, 0, 0), 2560, 0},
      {"stick full back", record(0, 0, 1, -65536, 0, 0), -1024, 0},
      {"no analogue", record(0, 0, 0, 65536, 0, 30000), 77, 0},
      {"left key", record(0, 0, 0, 0, -3, 0), 77, 65536},
      {"right key", record(0, 0, 1, 0, 3, 20000), 77, -65536},
      {"stick in the turn dead zone", record(0, 0, 1, 0, 0, 2500), 77, 0},
      {"stick just out to turn", record(0, 0, 1, 0, 0, 2501), 77, 2501},
      {"stick out the other way", record(0, 0, 1, 0, 0, -2501), 77, -2501},
  };
  for (const Case& c : cases) {
    MobileObject m;
    m.scale = 256;
    m.velocity = {30, 0, 77};  // the present forward speed is its z
    SteerCommand out{-1, -1};
    m.ControlsToSteering(out, table, 20000, c.controls);
    EXPECT_EQ(out.speed, c.speed) << c.what;
    EXPECT_EQ(out.turn, c.turn) << c.what;
  }
}

TEST_F(MobileObjectTest, AlignUpAxisTurnsTowardsTheDirectionOnlyWithStrength) {
  MobileObject m;
  m.AlignUpAxis({1, 0, 0}, 0, 625);
  EXPECT_EQ(m.spin.z, 0);
  m.AlignUpAxis({0.6f, 0.8f, 0}, 65535, 625);
  EXPECT_NE(m.spin.z, 0);
  EXPECT_EQ(m.spin.x, 0);
}

// The ground contact at scale 4096: the depth d is the height above the
// surface in world units. Flat ground at 128.
class GroundContactTest : public MobileObjectTest {
 protected:
  GroundContactTest() { PutFlatMap(4, -20); }
  ~GroundContactTest() override {
    Landscape_Hooks.levelFlagIsSet = savedFlags;
    GameClock.ticks = 0;
  }
  static constexpr int16_t kGround = 128;
  std::unique_ptr<MobileObject> At(int32_t d, int16_t vy = 0) {
    auto m = std::make_unique<MobileObject>();
    m->scale = 4096;
    m->position = {0, int16_t(kGround + d), 0};
    m->velocity = {0, vy, 0};
    return m;
  }
  bool (*savedFlags)(uint32_t) = Landscape_Hooks.levelFlagIsSet;
};

// The herd creature's default table and its ground kind 1.
constexpr GroundTable kDefaultGround{680, 1024, 2048, 2048, 4096, 0};
constexpr GroundTable kKind1Ground{680, 682, 1228, 2457, 2457, 4096};
// Springs that never reach: traction alone.
constexpr GroundTable kNoSprings{0, -32768, -32768, -32768, 0, 0};

TEST_F(GroundContactTest, TractionFallsOffAboveTheSurface) {
  const struct {
    int32_t d, traction, grip;
  } cases[] = {{-5, 65535, -1}, {0, 65535, 0}, {1, 32764, 0}, {2867, 24575, 69}, {5734, 16383, 139}, {5735, 0, 140}};
  for (const auto& c : cases) {
    auto m = At(c.d);
    GroundContact contact{};
    FloatVector normal;
    m->SenseGround(contact, kNoSprings, 0, normal);
    EXPECT_EQ(contact.traction, c.traction) << c.d;
    EXPECT_EQ(contact.support, 0) << c.d;
    EXPECT_EQ(m->groundGrip, c.grip) << c.d;  // d x 100 >> 12
    EXPECT_EQ(normal.y, 1.0f);
  }
}

TEST_F(GroundContactTest, SupportAndDriveAcrossTheDepthForTheHerdTables) {
  const struct {
    const GroundTable* table;
    int32_t d;
    int16_t support;
    int32_t traction, drive;
  } cases[] = {
      {&kDefaultGround, -100, 1360, 65535, 65535}, {&kDefaultGround, 2047, 1360, 65535, 65535},
      {&kDefaultGround, 2048, 0, 26915, 65535},    {&kDefaultGround, 4096, 0, 21063, 65535},
      {&kDefaultGround, 4097, 0, 21060, 0},        {&kDefaultGround, 6000, 0, 0, 0},
      {&kKind1Ground, 1228, 1360, 65535, 65535},   {&kKind1Ground, 1229, 1359, 65505, 65535},
      {&kKind1Ground, 2000, 932, 41361, 65535},    {&kKind1Ground, 2456, 680, 25781, 65535},
      {&kKind1Ground, 2457, 0, 25746, 65535},      {&kKind1Ground, 3000, 0, 24194, 43823},
      {&kKind1Ground, 4096, 0, 21063, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.d);
    auto m = At(c.d);
    GroundContact contact{};
    FloatVector normal;
    m->SenseGround(contact, *c.table, 0, normal);
    EXPECT_EQ(contact.support, c.support);
    EXPECT_EQ(contact.traction, c.traction);
    EXPECT_EQ(contact.drive, c.drive);
    EXPECT_EQ(m->position.y, kGround + c.d);  // without push nothing moves
    EXPECT_EQ(m->velocity.y, 0);
  }
}

TEST_F(GroundContactTest, APushHoldsItOutOfTheGroundAndTheSpringAnswersItsSpeed) {
  const struct {
    const char* what;
    int32_t d;
    int16_t vy;
    int32_t push;
    int16_t y, vyAfter, support;
  } cases[] = {
      // Below the lowest depth: raised to it, the fall reflected at a
      // quarter; rising, the spring gives 1360 x 4096 / (400 + 4096), and
      // adds (1239 x 625) >> 15.
      {"pushed out", 500, -100, 625, kGround + 682, 25 + 23, 1239},
      {"not pushed", 500, -100, 0, kGround + 500, -100, 1393},  // falling: x (100 + 4096) >> 12
      {"on the springs, falling", 2000, -50, 625, kGround + 2000, -50 + 17, 943},
      {"on the springs, at rest", 2000, 0, 625, kGround + 2000, 17, 932},
      {"clear of them", 3000, -50, 625, kGround + 3000, -50, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto m = At(c.d, c.vy);
    GroundContact contact{};
    FloatVector normal;
    m->SenseGround(contact, kKind1Ground, c.push, normal);
    EXPECT_EQ(m->position.y, c.y);
    EXPECT_EQ(m->velocity.y, c.vyAfter);
    EXPECT_EQ(contact.support, c.support);
  }
}

TEST_F(GroundContactTest, ASwimmerTakesTheWaterAndItsWavesForGround) {
  PutFlatMap(4, 10);  // ground 128, water 320
  // Calm water: a swimmer floats on it, a walker stands on the bottom.
  for (const auto& [swims, traction] : {std::pair{uint8_t{1}, 32764}, {uint8_t{0}, 32215}}) {
    auto m = At(320 - kGround + 1);
    m->position.y = 321;
    m->swims = swims;
    GroundContact contact{};
    FloatVector normal;
    m->SenseGround(contact, kNoSprings, 0, normal);
    EXPECT_EQ(contact.traction, traction) << int(swims);  // 1 above the water; 193 above the ground
  }
  // Animated water moves the surface by the tick and the place.
  Landscape_Hooks.levelFlagIsSet = +[](uint32_t bits) { return (bits & kLevelFlagWaves) != 0; };
  GameClock.ticks = 37;
  const int16_t wave = Water_GetSurfaceHeight(Landscape_CurrentMap(), 1000, 0, 37, kLevelFlagWaves, kGround);
  ASSERT_NE(wave, 320);
  auto m = At(0);
  m->swims = 1;
  m->position = {1000, int16_t(wave + 1), 0};
  GroundContact contact{};
  FloatVector normal;
  m->SenseGround(contact, kNoSprings, 0, normal);
  EXPECT_EQ(contact.traction, 32764);
  EXPECT_EQ(normal.y, 1.0f);
  // Deep under the water a pushed swimmer is held off the bottom, and
  // rising under water its spring is not eased.
  m->scale = 256;  // 16 depth units a world unit: the lowest, 682, is 42 above the bottom
  m->position = {0, kGround + 10, 0};
  m->velocity = {0, 40, 0};
  m->SenseGround(contact, kKind1Ground, 625, normal);
  EXPECT_EQ(m->position.y, kGround + 42);
  EXPECT_EQ(m->velocity.y, 40 + 25);  // (1360 x 625) >> 15, undamped
  EXPECT_EQ(contact.support, 1360);
}

}  // namespace
