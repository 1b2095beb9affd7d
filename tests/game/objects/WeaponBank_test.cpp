// The weapon bank: volley timing, heat, selection, the mount limit, aiming
// with lead and spread, launching (jets made once per mount and signalled
// after, the shots' positions, the firing sound), the detonation and the
// silent sample that judges a weapon against a target.
#include "game/objects/WeaponBank.h"
#include "game/objects/ParticlePool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "game/effects/JetEmitter.h"
#include "game/multiplayer/Multiplayer.h"
#include "game/objects/AiTarget.h"
#include "game/objects/ObjectFactory.h"
#include "game/ordnance/Projectile.h"
#include "game/player/PlayerVehicle.h"
#include "kit/Windows/Net/Net.h"
#include "support/RecordingPeer.h"
#include "tests/game/objects/ObjectFixture.h"

namespace {

// Value-initialised, so the fields not set here are zero: a shot adds no heat unless a test sets
// heatPerShot afterwards. The launch speed of 3000 is the divisor in the lead times further down.
WeaponDefinition Gun(uint32_t interval, uint32_t reload, int16_t kind = 0) {
  WeaponDefinition d{};
  d.kind = kind;
  d.launchSpeed = 3000;
  d.sound = -1;
  d.shotsPerVolley = 1;
  d.interval = interval;
  d.reload = reload;
  return d;
}

// The pending shots oldest first, as (time offset, mount).
std::vector<std::pair<int32_t, uint32_t>> Queued(const WeaponBank& bank) {
  std::vector<std::pair<int32_t, uint32_t>> out;
  // Pending() runs from the newest shot to the oldest, so inserting at the front turns the order
  // round.
  for (const PendingShot* s = bank.Pending(); s; s = s->next) out.insert(out.begin(), {s->timeOffset, s->mount});
  return out;
}

class Heard final : public DynamicObject {
 public:
  int32_t HandleSignal(DynamicObject*, uint32_t, int32_t code, intptr_t) override {
    codes.push_back(code);
    return 0;
  }
  std::vector<int32_t> codes;
};

class Moving final : public AiTarget {
 public:
  // GetVelocity() hands out a reference, so the velocity has to be kept in a member that lives as
  // long as the target.
  explicit Moving(ShortVector v) : AiTarget(NoObjectHandle, {0, 0, 0}, kAiTargetPosition), v(v) {}
  AiTarget* Clone() override { return nullptr; }
  const ShortVector& GetVelocity() override { return v; }
  ShortVector v;
};

class WeaponBankTest : public objecttest::ObjectTest {
 protected:
  WeaponBankTest() {
    // The log of sent messages outlives a test, so it is emptied here; the size checks below then
    // count only the messages of their own test.
    testsupport::SentLog().clear();
    PutWeaponJet();
  }
  // NetSessionActive is a global that two tests set to 1; left on, it would carry a live session
  // into the tests that run after them.
  ~WeaponBankTest() override { NetSessionActive = 0; }

  // Keeps the order of the physical list, newest first, so front() is the youngest jet and back()
  // the oldest. AsDynamic() is used unchecked: whatever stands in that list has to be a dynamic
  // object.
  std::vector<JetEmitter*> Jets() {
    std::vector<JetEmitter*> out;
    for (ObjectListNode* n = Objects().physical.First(); n; n = ObjectList_Next(n))
      if (JetEmitter* j = static_cast<GameObject*>(n->owner)->AsDynamic()->AsJetEmitter()) out.push_back(j);
    return out;
  }
};

TEST_F(WeaponBankTest, FireQueuesTheVolleysDueAndReloadsAfterEveryMount) {
  // With two mounts, volleys fall at 0 and 100,000; the second mount also adds the reload, so the
  // next pair falls at 700,000 and 800,000 and the one after at 1,400,000, beyond the 1,000,000
  // given. That last time is returned. Two shots left end the series early with 700,000 as the
  // next time, and an empty weapon returns 0.
  const struct {
    uint32_t shotsLeft;
    std::vector<std::pair<int32_t, uint32_t>> queued;
    uint32_t next;
    uint32_t shotsAfter;
  } cases[] = {
      {kShotsUnlimited, {{0, 0}, {-100000, 1}, {-700000, 0}, {-800000, 1}}, 1400000, kShotsUnlimited},
      {2, {{0, 0}, {-100000, 1}}, 700000, 0},
      {0, {}, 0, 0},
  };
  for (const auto& c : cases) {
    WeaponDefinition gun = Gun(100000, 500000);
    auto bank = WeaponBank::Create(2, 1, 0, &gun);
    bank->fireStates[0].shotsLeft = c.shotsLeft;
    EXPECT_EQ(bank->Fire(nullptr, 1000000, {0, 0, 1}, 0), c.next) << c.shotsLeft;
    EXPECT_EQ(Queued(*bank), c.queued) << c.shotsLeft;
    EXPECT_EQ(bank->fireStates[0].shotsLeft, c.shotsAfter);
  }
}

TEST_F(WeaponBankTest, AWeaponWithoutTimingFiresOneVolleyACall) {
  // With interval and reload both zero the next volley time never moves on, so time alone could
  // not end the series; exactly one shot may be queued.
  WeaponDefinition gun = Gun(0, 0);
  auto bank = WeaponBank::Create(2, 1, 0, &gun);
  EXPECT_EQ(bank->Fire(nullptr, 1000000, {0, 0, 1}, 0), 0u);
  EXPECT_EQ(Queued(*bank).size(), 1u);
}

TEST_F(WeaponBankTest, HeatPastTheLimitCountsThriceAndReadsAsAPercentage) {
  // A reading of 50 at 3,000,000 puts the full scale at 6,000,000. The first row ends at
  // 6,500,000, which would be 108 percent, and reads as 100. A step of 1 against an interval of
  // 100,000 makes one shot due.
  const struct {
    uint32_t heat, perShot;
    uint32_t after;
    int32_t percent;
  } cases[] = {
      {5900000, 200000, 6500000, 100},  // 6,100,000 is past the limit: 400,000 more
      {2800000, 200000, 3000000, 50},
      {0, 0, 0, -1},  // no heat
  };
  for (const auto& c : cases) {
    WeaponDefinition gun = Gun(100000, 0);
    gun.heatPerShot = c.perShot;
    auto bank = WeaponBank::Create(1, 1, 0, &gun);
    bank->fireStates[0].heat = c.heat;
    bank->Fire(nullptr, 1, {0, 0, 1}, 0);
    EXPECT_EQ(bank->fireStates[0].heat, c.after);
    EXPECT_EQ(bank->GetHeatPercent(), c.percent);
  }
}

TEST_F(WeaponBankTest, SelectionWrapsOverEachGroup) {
  // Three primaries take indices 0 to 2 and two extras 3 and 4. Minus one from 0 wraps to 2, and
  // four on from 2 is 6, which wraps to 0 and not to an extra. The extras wrap among themselves
  // from 3 back to 4.
  WeaponDefinition guns[5] = {Gun(1, 0), Gun(1, 0), Gun(1, 0), Gun(1, 0), Gun(1, 0)};
  auto bank = WeaponBank::Create(1, 3, 2, guns);
  bank->SelectNext(-1);
  EXPECT_EQ(bank->currentPrimary, 2);
  bank->SelectNext(4);
  EXPECT_EQ(bank->currentPrimary, 0);
  EXPECT_EQ(bank->currentExtra, 3);
  bank->SelectSecondary(-1);
  EXPECT_EQ(bank->currentExtra, 4);
  bank->SelectSecondary(1);
  EXPECT_EQ(bank->currentExtra, 3);
}

TEST_F(WeaponBankTest, ABankIsRefusedPastFourMountsOrWithoutAPrimaryWeapon) {
  WeaponDefinition guns[2] = {Gun(1, 0), Gun(1, 0)};
  EXPECT_NE(WeaponBank::Create(4, 1, 1, guns), nullptr);
  EXPECT_EQ(WeaponBank::Create(5, 1, 1, guns), nullptr);
  EXPECT_EQ(WeaponBank::Create(-1, 1, 1, guns), nullptr);
  // Two extra weapons do not make up for a missing primary one.
  EXPECT_EQ(WeaponBank::Create(2, 0, 2, guns), nullptr);
  EXPECT_EQ(WeaponBank::Create(2, 1, 0, nullptr), nullptr);
}

TEST_F(WeaponBankTest, FireAtLeadsTheTargetAndRemembersTheFlightTime) {
  auto* owner = new DynamicObject;
  // In the second row the target recedes at 4000 before a shot of 3000, so no flight time would
  // reach it, and it gets the same 5120 as a target too far off. The squared speed in the last row
  // is about 3 x 2^30, more than a signed 32-bit integer holds.
  const struct {
    ShortVector velocity;
    int32_t distance;
    int32_t lead;
  } cases[] = {
      {{0, 0, 0}, 3000, 1280},                  // t = 3000 x 1024 / 3000
      {{0, 0, 4000}, 3000, 5120},               // it outruns the shot
      {{0, 0, 0}, 20000, 5120},                 // too far to lead
      {{32767, -32768, 32767}, 2000000, 5120},  // 64-bit products
  };
  for (const auto& c : cases) {
    WeaponDefinition gun = Gun(100000, 0);
    auto bank = WeaponBank::Create(1, 1, 0, &gun);
    // The largest spread an int can hold: however far the shot is turned aside, its direction must
    // still come out with length 1.
    bank->spread = 0x7FFFFFFF;
    Moving target(c.velocity);
    bank->FireAt(owner, &target, c.distance, {0, 0, 3000}, 1, true);
    EXPECT_EQ(bank->leadTime, c.lead) << c.distance;
    ASSERT_NE(bank->Pending(), nullptr);
    const FloatVector& d = bank->Pending()->direction;
    EXPECT_NEAR(std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z), 1.0f, 1e-5f);
  }
  // A still target straight ahead is aimed at as it is.
  WeaponDefinition gun = Gun(100000, 0);
  auto bank = WeaponBank::Create(1, 1, 0, &gun);
  Moving still({0, 0, 0});
  bank->FireAt(owner, &still, 3000, {0, 0, 3000}, 1, false);
  EXPECT_EQ(bank->leadTime, 0);
  EXPECT_FLOAT_EQ(bank->Pending()->direction.z, 1.0f);
}

TEST_F(WeaponBankTest, AJetIsMadeOnceAtEachMountAndSignalledByLaterShots) {
  auto* vehicle = new PlayerVehicle;
  vehicle->Validate();
  vehicle->position = {1000, 0, 1000};
  vehicle->velocity = {0, 0, 1024};
  WeaponBank& bank = *vehicle->GetWeaponBank();
  bank.SetMountPosition(vehicle, 0, {1048, 16, 1080});
  bank.SetMountPosition(vehicle, 1, {952, 16, 1080});
  // Four shots: jets at mounts 0 and 1, then a signal to each.
  bank.Fire(vehicle, 400000, vehicle->matrix.row[2], 0);
  ASSERT_EQ(Queued(bank).size(), 2u);
  bank.ProcessShots(vehicle);
  std::vector<JetEmitter*> jets = Jets();
  ASSERT_EQ(jets.size(), 2u);
  // Newest first: the second volley (200,000 µs earlier) left behind its
  // mount along the velocity; the first at its mount.
  EXPECT_EQ(jets[0]->position.x, 952);
  // The product is -204,800,000, or -195.3 after division by 2^20; the shift rounds downwards,
  // hence 196 and not 195.
  EXPECT_EQ(jets[0]->position.z, 1080 - 196);  // 1024 x -200,000 >> 20
  EXPECT_EQ(jets[0]->mount, 1);
  EXPECT_EQ(jets[1]->position.z, 1080);
  EXPECT_EQ(jets[1]->mount, 0);
  EXPECT_EQ(jets[1]->parent, vehicle->handle);
  EXPECT_EQ(jets[1]->damageAmount, 60);
  bank.Update(400000);
  bank.Fire(vehicle, 400000, vehicle->matrix.row[2], 0);
  bank.ProcessShots(vehicle);
  // The two later shots find their mounts still holding a jet, so the number of jets stays at two
  // and the shots show up in pendingHits instead.
  EXPECT_EQ(Jets().size(), 2u);
  for (JetEmitter* j : jets) EXPECT_EQ(j->pendingHits, 2u);
  EXPECT_EQ(bank.loopSoundId, 59);  // weapon 0's looping fire
  EXPECT_EQ(bank.loopHold, 500000);
}

TEST_F(WeaponBankTest, ANegativeSpeedScaleLaunchesBackwards) {
  // The vehicle's drop-behind lays its ordnance behind it at -0x3000 / 65536
  // of the launch speed: a scale with its top bit set is a negative one.
  auto* vehicle = new PlayerVehicle;
  vehicle->Validate();
  WeaponBank& bank = *vehicle->GetWeaponBank();
  // A scale of 0 stands for the full speed. 0x8000 is a half, 1500, and -0x3000 / 65536 x 3000 is
  // -562.5, rounded down to -563. Read as unsigned, the last would be a huge forward speed.
  const struct {
    uint32_t argument;
    int16_t z;
  } cases[] = {{0, 3000}, {0x8000, 1500}, {static_cast<uint32_t>(-0x3000), -563}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argument);
    const PendingShot shot{{0, 0, 1}, 0, 0, 0, c.argument, nullptr};
    bank.LaunchShot(shot, {0, 0, 0}, vehicle);
    std::vector<JetEmitter*> jets = Jets();
    ASSERT_FALSE(jets.empty());
    EXPECT_EQ(jets.back()->velocity.z, c.z);
    for (JetEmitter* j : jets) j->Kill();
    // The mount must be freed as well as the jet killed, or the next round could signal the old
    // jet instead of making one with the new speed.
    bank.mountObjects[0] = NoObjectHandle;
  }
}

TEST_F(WeaponBankTest, ATemplateThatMakesNothingTakesNoMount) {
  auto* vehicle = new PlayerVehicle;
  vehicle->Validate();
  // Without this record the launch has nothing to build its jet from. The mount must then stay
  // empty, so that a later shot does not take it for one that holds a jet.
  Table(ResourceTable::Creature).Remove(116);
  WeaponBank& bank = *vehicle->GetWeaponBank();
  bank.Fire(vehicle, 1, vehicle->matrix.row[2], 0);
  bank.ProcessShots(vehicle);
  EXPECT_TRUE(Jets().empty());
  EXPECT_EQ(bank.mountObjects[0], NoObjectHandle);
}

TEST_F(WeaponBankTest, ADetonationSignalsNearbyAndTellsTheSessionOfAnOwnedObject) {
  // The listeners stand on either side of the reach: 3000 is heard, 4500 is not. The projectile at
  // 1000 loses its life rather than being asked through a signal.
  auto* heard = new Heard;
  heard->position = {0, 0, 3000};
  auto* far = new Heard;
  far->position = {0, 0, 4500};
  auto* shell = new Projectile;
  shell->position = {0, 0, 1000};
  auto* source = new DynamicObject;
  NetSessionActive = 1;
  Weapon_Detonate(source);
  EXPECT_EQ(heard->codes, (std::vector<int32_t>{9}));
  EXPECT_TRUE(far->codes.empty());
  EXPECT_EQ(shell->life, 0);
  ASSERT_EQ(testsupport::SentLog().size(), 1u);
  EXPECT_EQ(testsupport::SentLog()[0].type, kNetMsgDetonation);
  const uint32_t h = source->handle;
  // The payload is the handle alone, four bytes with the lowest first.
  EXPECT_EQ(testsupport::SentLog()[0].payload,
            (std::vector<uint8_t>{uint8_t(h), uint8_t(h >> 8), uint8_t(h >> 16), uint8_t(h >> 24)}));
  source->flags |= kFlagGhost;
  Weapon_Detonate(source);
  EXPECT_EQ(testsupport::SentLog().size(), 1u);  // a copy's detonation is its owner's to tell
  Weapon_Detonate(nullptr);
}

TEST_F(WeaponBankTest, TheCurrentWeaponIsJudgedOnceBySilentSample) {
  auto* vehicle = new PlayerVehicle;
  vehicle->Validate();
  WeaponBank& bank = *vehicle->GetWeaponBank();
  auto* proof = new DynamicObject;
  auto* soft = new DynamicObject;
  // The profiles are static because the objects keep pointing at them after the test body has
  // returned.
  static uint8_t proofProfile[40] = {};
  // A profile has four bytes for a damage kind: the first is the threshold, the last the high byte
  // of the factor, so a 1 there reads as 256.
  for (int kind = 0; kind < 10; ++kind) proofProfile[4 * kind] = 200;  // threshold 200: a hit of 60 does nothing
  static uint8_t softProfile[40] = {};
  for (int kind = 0; kind < 10; ++kind) softProfile[4 * kind + 3] = 1;  // factor 256
  proof->damageProfile = proofProfile;
  soft->damageProfile = softProfile;
  NetSessionActive = 1;
  const size_t objects = Jets().size();
  EXPECT_FALSE(bank.PrepareCurrent(nullptr));
  EXPECT_FALSE(bank.PrepareCurrent(proof));
  EXPECT_TRUE(bank.PrepareCurrent(soft));
  // The sample's damage is kept in the definition, and prepared marks it as filled in.
  EXPECT_EQ(vehicle->weaponDefs[0].prepared, 1);
  EXPECT_EQ(vehicle->weaponDefs[0].record1.amount, 60);
  EXPECT_EQ(vehicle->weaponDefs[0].record1.kind, 6);
  EXPECT_EQ(Jets().size(), objects);            // the sample is gone at once
  EXPECT_TRUE(testsupport::SentLog().empty());  // and nobody heard of it
  // A spawner's sample particle gives its reach, the debris' damage pair,
  // and goes at once, unheard.
  bank.currentPrimary = 1;  // kind 5, debris
  // There may be no current pool yet, which counts as zero particles both here and in the check
  // below.
  const uint32_t particles = ParticlePool_Current() ? ParticlePool_Current()->Count() : 0;
  // 250 is above the threshold of 200, but the factor bytes of this profile are zero, so the
  // answer is still no.
  EXPECT_FALSE(bank.PrepareCurrent(proof));
  EXPECT_EQ(vehicle->weaponDefs[1].prepared, 1);
  EXPECT_EQ(vehicle->weaponDefs[1].record1.amount, 250);  // debris kind 2
  EXPECT_EQ(vehicle->weaponDefs[1].record1.kind, 7);
  EXPECT_TRUE(bank.PrepareCurrent(soft));
  EXPECT_EQ(ParticlePool_Current() ? ParticlePool_Current()->Count() : 0, particles);
  EXPECT_TRUE(testsupport::SentLog().empty());
}

}  // namespace
