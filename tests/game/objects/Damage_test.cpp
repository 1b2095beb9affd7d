// Damage from its record to the hit points: the profile, the level's scale
// and the attacker's upgrades, fire and healing, the latch, sides,
// creatures and statistics, network reports, life states, calls for help,
// burning and control.
#include "game/landscape/Damage.h"

#include <gtest/gtest.h>

#include "game/base/Settings.h"
#include "game/multiplayer/Multiplayer.h"
#include "game/objects/CreatureHooks.h"
#include "game/objects/MobileObject.h"
#include "game/objects/Side.h"
#include "game/player/PlayerController.h"
#include "game/player/PlayerVehicle.h"
#include "kit/Windows/Net/Net.h"
#include "support/RecordingPeer.h"
#include "tests/game/objects/ObjectFixture.h"

namespace {

// A profile of (threshold, factor) for every kind.
std::vector<uint8_t> Profile(uint16_t threshold, uint16_t factor) {
  // Ten kinds of four bytes each, low byte first. Objects keep a bare pointer to such bytes, so
  // the vector must outlive them.
  std::vector<uint8_t> p;
  for (int k = 0; k < 10; ++k)
    for (uint16_t v : {threshold, factor}) {
      p.push_back(static_cast<uint8_t>(v));
      p.push_back(static_cast<uint8_t>(v >> 8));
    }
  return p;
}

TEST(DamageFunctions, TheProfileLetsTheExcessThroughByItsFactor) {
  const std::vector<uint8_t> p = Profile(100, 128);
  const struct {
    int16_t amount;
    uint8_t kind;
    int32_t scale;
    // With threshold 100 and factor 128, 300 becomes (300 - 100) x 128 / 256 = 100. An amount at
    // or below the threshold gives 0, while a negative one skips the profile and stays -20. A
    // scale of 0 means unscaled; the one given for kind 9 halves its 100 to 50. Kinds from 10 on
    // lie past the table and give 0.
    int32_t result;
  } cases[] = {{300, 1, 0, 100},         {50, 1, 0, 0},   {100, 1, 0, 0},  {-20, 1, 0, -20},
               {300, 9, 0x40000000, 50}, {300, 10, 0, 0}, {300, 255, 0, 0}};
  for (const auto& c : cases)
    EXPECT_EQ(Damage_ApplyProfile({c.amount, c.kind, 0}, p.data(), c.scale), c.result)
        << c.amount << " " << int(c.kind);
}

TEST(DamageFunctions, ABlastFallsOffFromItsInnerToItsOuterRadius) {
  // The inner radius is 0 and the outer 512, so the strength falls evenly: at 256 it is half, 500
  // of the damage and 200 of the push along x. The outer radius itself is already out of reach.
  const BlastRecord blast{{1000, 3, 0}, 0, 512, 400};
  DamageRecord d{};
  ShortVector push{};
  ASSERT_TRUE(Blast_DamageAtDistance(blast, {0, 0, 0}, 0, &d, &push));
  EXPECT_EQ(d.amount, 1000);
  EXPECT_EQ(d.kind, 3);
  ASSERT_TRUE(Blast_DamageAtDistance(blast, {256, 0, 0}, 256, &d, &push));
  EXPECT_EQ(d.amount, 500);
  EXPECT_EQ(push.x, 200);
  EXPECT_FALSE(Blast_DamageAtDistance(blast, {512, 0, 0}, 512, &d, &push));
  // Both outputs may be null when a caller only wants to know whether the blast reaches.
  EXPECT_TRUE(Blast_DamageAtDistance(blast, {0, 300, 0}, 300, nullptr, nullptr));
  const BlastRecord harmless{{0, 3, 0}, 0, 512, 400};
  // A blast without damage reaches nothing, even inside its radius and with a push of its own.
  EXPECT_FALSE(Blast_DamageAtDistance(harmless, {0, 300, 0}, 300, nullptr, nullptr));
}

// A mobile object that answers as a creature: what the object room tells
// creatures through their hooks is recorded on it.
class TestCreature final : public MobileObject {
 public:
  // There is no Creature behind this pointer. It is a token that the hooks turn back into a
  // TestCreature through Of, so nothing may read it as a Creature.
  Creature* AsCreature() override { return reinterpret_cast<Creature*>(this); }
  struct AlertCall {
    ObjectHandle source;
    int32_t level, flags;
  };
  struct Part {
    std::vector<AlertCall> alerts;
    std::vector<ObjectHandle> escorts;
    std::vector<DynamicObject*> damaged;
  } part;

  static TestCreature* Of(Creature* c) { return reinterpret_cast<TestCreature*>(c); }
  // The entries are filled in by position: alert, escort, damaged and a query that answers false.
  // They are plain function pointers, so the lambdas can't capture and record on the creature they
  // are given.
  static constexpr CreatureHooks kHooks{
      +[](Creature* c, ObjectHandle source, int32_t level, int32_t flags) {
        Of(c)->part.alerts.push_back({source, level, flags});
        return true;
      },
      +[](Creature* c, ObjectHandle object) { Of(c)->part.escorts.push_back(object); },
      +[](Creature* c, DynamicObject* object) { Of(c)->part.damaged.push_back(object); },
      +[](const Creature*) { return false; },
  };
};

class Burnable final : public DynamicObject {
 public:
  // As with TestCreature, the pointer only has to be non-null for the code under test to take the
  // object for a projectile.
  Projectile* AsProjectile() override { return projectile ? reinterpret_cast<Projectile*>(this) : nullptr; }
  void Die(ObjectHandle attacker) override {
    died.push_back(attacker);
    DynamicObject::Die(attacker);
  }
  // Notes whether a damage record came along, which tells a removal by damage from one through a
  // bare change of life state.
  void Remove(ObjectHandle, const DamageRecord* record) override {
    removedWithRecord = record != nullptr;
    Kill();
  }
  bool projectile = false;
  std::vector<ObjectHandle> died;
  bool removedWithRecord = false;
};

class DamageTest : public objecttest::ObjectTest {
 protected:
  DamageTest() {
    // Threshold 0 and factor 256 let every amount through unchanged, so the expected numbers below
    // are those of the later steps.
    profile = Profile(0, 256);
    testsupport::SentLog().clear();
    RandomSeed = 0;
    // The sides must be open before a test touches SideTable; the destructor closes them again and
    // takes the creature hooks out.
    EXPECT_STATUS(SidesModule_Open(), 0);
    Creature_Hooks = TestCreature::kHooks;
  }
  ~DamageTest() override {
    Creature_Hooks = Creature_NoHooks;
    NetSessionActive = 0;
    Settings_Word(kSettingGameType) = 0;
    SidesModule_Close();
  }
  template <class T = Burnable>
  T* Make(uint16_t hitPoints = 1000) {
    auto* o = new T;
    // Points into the fixture's own vector, which must not be resized while the objects made here
    // are in use.
    o->damageProfile = profile.data();
    o->hitPoints = o->maxHitPoints = hitPoints;
    return o;
  }
  std::vector<uint8_t> profile;
};

TEST_F(DamageTest, AnObjectDiesOfExactlyItsHitPoints) {
  // 99 of 100 leaves the object alive in state 3 with one hit point; the next point takes it to
  // state 1 and calls Die once.
  Burnable* o = Make(100);
  o->ApplyDamage({99, 1, 0}, NoObjectHandle);
  EXPECT_EQ(o->hitPoints, 1);
  EXPECT_EQ(o->lifeState, 3);
  EXPECT_TRUE(o->dirtyMask & 0x2000);
  o->ApplyDamage({1, 1, 0}, NoObjectHandle);
  EXPECT_EQ(o->lifeState, 1);
  EXPECT_EQ(o->hitPoints, 0);
  EXPECT_EQ(o->died.size(), 1u);
  EXPECT_TRUE(o->flags & kFlagWrecked);
}

TEST_F(DamageTest, TheLevelScaleAndTheAttackersUpgradeScaleTheAmount) {
  DynamicObject* attacker = Make<DynamicObject>();
  // Marking changes the handle in place, so this has to come before the handle is copied to the
  // player as its vehicle.
  Objtable_MarkPlayer(&attacker->handle);
  auto* player = new PlayerController(&Objects());
  player->vehicle = attacker->handle;
  // The six upgrades get different values, 5 to 30, so that reading the wrong one shows in the
  // result.
  for (int u = 0; u < 6; ++u) player->options[u] = static_cast<int8_t>(5 * (u + 1));
  world->level.damageScale = 128;
  const struct {
    uint8_t kind;
    int upgrade;  // -1: none
  } cases[] = {{1, -1}, {3, -1}, {4, 4}, {6, 0}, {7, 1}, {8, 2}, {9, 5}};
  for (const auto& c : cases) {
    Burnable* o = Make();
    o->ApplyDamage({400, c.kind, 0}, attacker->handle);
    int32_t expected = 200;
    // The level scale comes first: 400 x 128 / 256 = 200. The upgrade adds its share in 25ths of
    // that, so kind 6 with a value of 5 gives 240 and kind 9 with 30 gives 440. Kinds 1 and 3 have
    // no upgrade and stay at 200.
    if (c.upgrade >= 0) expected += 200 * (5 * (c.upgrade + 1)) / 25;
    EXPECT_EQ(1000 - o->hitPoints, expected) << int(c.kind);
  }
  Burnable* unscaled = Make();
  unscaled->flags |= kFlagNoDamageScale;
  unscaled->ApplyDamage({400, 1, 0}, attacker->handle);
  EXPECT_EQ(unscaled->hitPoints, 600);
  NetSessionActive = 1;
  Burnable* inSession = Make();
  // In a session neither the level scale nor the upgrade for kind 4 applies, and the full 400 is
  // taken.
  inSession->ApplyDamage({400, 4, 0}, attacker->handle);
  EXPECT_EQ(inSession->hitPoints, 600);
}

TEST_F(DamageTest, FireBurnsAndNegativeAmountsHeal) {
  Burnable* o = Make(500);
  // Fire takes no hit points at once. It is stored as an amount to burn, at a rate of a fifth of
  // it: 600 / 5 = 120.
  o->ApplyDamage({600, 2, 0}, NoObjectHandle);
  EXPECT_EQ(o->hitPoints, 500);
  EXPECT_EQ(o->burnAmount, 600);
  EXPECT_EQ(o->burnRate, 120);
  o->hitPoints = 300;
  o->ApplyDamage({-150, 1, 0}, NoObjectHandle);
  EXPECT_EQ(o->hitPoints, 450);
  o->ApplyDamage({-150, 1, 0}, NoObjectHandle);
  EXPECT_EQ(o->hitPoints, 500);  // not past the maximum
  // The fire burns it down over time and destroys it.
  SlowdownFactor = 65536;
  int steps = 0;
  // The fire of 600 is more than the 500 hit points, so it can finish the object. The step limit
  // keeps the test from hanging should the fire go out early.
  while (o->lifeState == 3 && steps < 100000) {
    o->UpdateBurning(20000);
    ++steps;
  }
  EXPECT_EQ(o->lifeState, 1);
  Burnable* shell = Make();
  shell->projectile = true;
  shell->ApplyDamage({100, 2, 0}, NoObjectHandle);
  EXPECT_EQ(shell->lifeState, 1);  // a projectile set on fire is destroyed
}

TEST_F(DamageTest, CoolingPastTheBurnAmountEndsTheFire) {
  Burnable* o = Make();
  o->AddBurn(5000);
  EXPECT_EQ(o->burnRate, 1000);
  o->AddBurn(100);  // already burning: the larger rate stays
  EXPECT_EQ(o->burnRate, 1000);
  EXPECT_EQ(o->burnAmount, 5100);
  // Cooling is no plain subtraction: 3000 clears the whole 5100 and halves the rate from 1000 to
  // 500.
  o->AddBurn(-3000);
  EXPECT_EQ(o->burnAmount, 0);
  EXPECT_EQ(o->burnRate, 500);
  o->AddBurn(60000);
  o->AddBurn(60000);
  EXPECT_EQ(o->burnAmount, 65535);  // saturated, not wrapped
}

TEST_F(DamageTest, DamageLatchesSidesCreaturesAndStatistics) {
  auto* attacker = Make<TestCreature>();
  attacker->side = 18;
  Burnable* o = Make();
  o->side = 1;
  o->flags |= kFlagDamageLatch;
  // The attacker is made the one side 1 is looking for. A hit on an object of that side takes the
  // mark away again, as the check on wanted shows.
  SideTable[1]->SetWanted(attacker->handle, true);
  o->ApplyDamage({50, 1, 0}, attacker->handle);
  EXPECT_TRUE(o->flags & kFlagDamageLatched);
  EXPECT_EQ(SideTable[1]->wanted, NoObjectHandle);
  EXPECT_EQ(attacker->part.damaged, std::vector<DynamicObject*>{o});
  // The statistics add up the amount, 50, not the number of hits.
  EXPECT_EQ(world->level.stats->counts[12 + 3][1], 50u);
  // Nothing let through: no news, no statistics.
  Burnable* tough = Make();
  tough->damageProfile = DefaultDamageProfile;
  tough->ApplyDamage({50, 1, 0}, attacker->handle);
  EXPECT_EQ(attacker->part.damaged.size(), 1u);
}

// The score reports the damage code hands the scoring, as {kind, record}.
constexpr uint32_t kMpScoreHit = 1000;
constexpr uint32_t kMpScoreKill = 1001;
// The hooks are plain function pointers and can't capture, so the reports have to go to a global
// list. It is cleared before each hit that is checked.
std::vector<MpSent> Reports;

TEST_F(DamageTest, SessionHitsAndKillsAreScoredForPlayers) {
  NetSessionActive = 1;
  NetOwnSlot = 1;
  const MpScoreHooks saved = MpScore_Hooks;
  // The four bytes are copied, so the report stays valid after the hook returns.
  MpScore_Hooks.reportHit = +[](const uint8_t r[4]) { Reports.push_back({kMpScoreHit, {r, r + 4}}); };
  MpScore_Hooks.reportKill = +[](const uint8_t r[4]) { Reports.push_back({kMpScoreKill, {r, r + 4}}); };
  ASSERT_STATUS(Objtable_Init(17, 256), 0);
  DynamicObject* shooter = Make<DynamicObject>();
  // A handle carries the player's slot from bit 27 up. Slot 3 here is what the last byte of each
  // report is expected to show.
  shooter->handle = 3u << 27 | kHandlePlayerBit | 5u << 16 | 1;  // a player of slot 3
  const struct {
    uint8_t kind;
    uint16_t points;
  } kinds[] = {{1, 10}, {6, 1}, {8, 1}, {9, 10}};
  for (const auto& k : kinds) {
    Burnable* o = Make();
    o->flags |= kFlagPlayerDriven;
    Reports.clear();
    o->ApplyDamage({10, k.kind, 0}, shooter->handle);
    ASSERT_EQ(Reports.size(), 1u);
    EXPECT_EQ(Reports[0].type, kMpScoreHit);
    // The points come first, then 1, the own slot set above, then the shooter's slot.
    EXPECT_EQ(Reports[0].payload, (std::vector<uint8_t>{uint8_t(k.points), 0, 1, 3}));
  }
  Settings_Word(kSettingGameType) = 2;
  Burnable* ball = Make();
  ball->flags |= kFlagPlayerDriven;
  Reports.clear();
  ball->ApplyDamage({10, 1, 0}, shooter->handle);
  // In game type 2 a hit on a driven object is not scored at all.
  EXPECT_TRUE(Reports.empty());
  // Kills: the attacker's slot with the player bit, else the vehicle's last
  // hitter within 200 ticks, else 0 (in a game type whose vehicles take
  // damage).
  Settings_Word(kSettingGameType) = 0;
  auto* vehicle = Make<PlayerVehicle>(10);
  vehicle->flags |= kFlagPlayerDriven;
  // The damage below names no attacker, so the kill can only be credited through this last hitter
  // in slot 7. At tick 1000 its hit at 850 is 150 ticks old and counts; the one at 700 for the
  // late vehicle is 300 old, so slot 0 is reported.
  vehicle->lastAttacker = 7u << 27 | 9u << 16 | 1;
  GameClock.ticks = 1000;
  vehicle->lastAttackTick = 850;
  Reports.clear();
  vehicle->ApplyDamage({20, 1, 0}, NoObjectHandle);
  ASSERT_EQ(Reports.size(), 1u);
  EXPECT_EQ(Reports[0].payload, (std::vector<uint8_t>{0, 0, 1, 7}));
  auto* late = Make<PlayerVehicle>(10);
  late->flags |= kFlagPlayerDriven;
  late->lastAttacker = 7u << 27 | 9u << 16 | 1;
  late->lastAttackTick = 700;
  Reports.clear();
  late->ApplyDamage({20, 1, 0}, NoObjectHandle);
  EXPECT_EQ(Reports[0].type, kMpScoreKill);
  EXPECT_EQ(Reports[0].payload, (std::vector<uint8_t>{0, 0, 1, 0}));
  MpScore_Hooks = saved;
}

TEST_F(DamageTest, AGhostSendsItsDamageToItsOwnerAndKeepsItsHitPoints) {
  NetSessionActive = 1;
  Burnable* ghost = Make();
  ghost->flags |= kFlagGhost;
  ghost->ApplyDamage({70, 4, 0}, 0x12345678u);
  EXPECT_EQ(ghost->hitPoints, 1000);
  ASSERT_EQ(testsupport::SentLog().size(), 1u);
  EXPECT_EQ(testsupport::SentLog()[0].type, kNetMsgObjectDamage);
  // The message is the amount in two bytes, the kind, a zero, then the handles of the ghost and of
  // the attacker, each low byte first. The hit points stay as they are, because the damage is left
  // to the owner.
  std::vector<uint8_t> expected = {70, 0, 4, 0};
  for (uint32_t h : {ghost->handle, 0x12345678u})
    for (int i = 0; i < 4; ++i) expected.push_back(uint8_t(h >> (8 * i)));
  EXPECT_EQ(testsupport::SentLog()[0].payload, expected);
}

TEST_F(DamageTest, LifeStatesStepOneAtATime) {
  auto* mobile = Make<TestCreature>();
  mobile->levelIndex = 0;
  mobile->registryIndex = 5;
  mobile->side = 18;
  // Leaving state 3 for 2 is the step that counts: it feeds the statistics, marks registry entry 5
  // as destroyed and sets the wrecked flag. Going on to 1 empties the hit points.
  mobile->SetLifeState(nullptr, NoObjectHandle, 2);
  EXPECT_EQ(world->level.stats->counts[7 + 1][4], 1u);
  EXPECT_EQ(world->level.stats->side18Destroyed, 1u);
  EXPECT_TRUE(world->level.IsDestroyed(5));
  EXPECT_TRUE(mobile->flags & kFlagWrecked);
  mobile->SetLifeState(nullptr, NoObjectHandle, 1);
  EXPECT_EQ(mobile->hitPoints, 0);
  mobile->SetLifeState(nullptr, NoObjectHandle, 3);  // back up through 2
  // Coming back to life gives one hit point, not the former number, and clears the wrecked flag.
  EXPECT_EQ(mobile->hitPoints, 1);
  EXPECT_FALSE(mobile->flags & kFlagWrecked);
  EXPECT_EQ(world->level.stats->counts[7 + 1][4], 1u);  // rising counts nothing
  Burnable* shell = Make();
  shell->projectile = true;
  // One call goes from 3 down to 0 through the states between, so Die still runs, and just once.
  shell->SetLifeState(nullptr, NoObjectHandle, 0);
  EXPECT_EQ(world->level.stats->counts[7 + 4][4], 0u);  // projectiles are not counted
  EXPECT_EQ(shell->died.size(), 1u);
  EXPECT_FALSE(shell->removedWithRecord);  // the reader's path passes no record
  Burnable* above = Make();
  // An object in a state above 3 takes no damage: 5000 leaves its 1000 untouched.
  above->lifeState = 4;
  above->ApplyDamage({5000, 1, 0}, NoObjectHandle);
  EXPECT_EQ(above->hitPoints, 1000);
}

TEST_F(DamageTest, ACallForHelpAlertsAndAsksEscortsThenWaits) {
  Burnable* victim = Make();
  victim->side = 2;
  // Radii count in steps of 256 units. The creature at 1000 is inside the inner 1024 and is
  // alerted to the attacker; those at 2000 are inside the outer 2048 only.
  victim->alertRadius1 = 4;  // 1024 units
  victim->alertRadius2 = 8;  // 2048 units
  auto* near = Make<TestCreature>();
  near->side = 2;
  near->position = {1000, 0, 0};
  auto* escort = Make<TestCreature>();
  escort->side = 2;
  escort->position = {0, 0, 2000};
  // This flag is all that sets the escort apart from the idle creature at the same place: it is
  // asked to escort the victim, the other hears nothing.
  escort->flags |= 1u << 12;
  auto* idle = Make<TestCreature>();
  idle->side = 2;
  idle->position = {0, 0, 2000};
  auto* other = Make<TestCreature>();
  // Closest of all, but on another side, so it is not called.
  other->side = 3;
  other->position = {10, 0, 0};
  GameClock.ticks = 100;
  victim->ApplyDamage({1, 1, 0}, 0x0801ABCDu);
  ASSERT_EQ(near->part.alerts.size(), 1u);
  EXPECT_EQ(near->part.alerts[0].source, 0x0801ABCDu);
  EXPECT_EQ(near->part.alerts[0].level, 0x7800000);
  EXPECT_EQ(escort->part.escorts, std::vector<ObjectHandle>{victim->handle});
  EXPECT_TRUE(escort->part.alerts.empty());
  EXPECT_TRUE(idle->part.escorts.empty());
  EXPECT_TRUE(other->part.alerts.empty());
  // The next call has to wait 150 ticks and a random 0 to 127 more: from tick 100 that is 250 to
  // 377. The second hit comes at the same tick and so alerts nobody.
  EXPECT_GE(victim->callForHelpTime, 250u);
  EXPECT_LT(victim->callForHelpTime, 250u + 128u);
  victim->ApplyDamage({1, 1, 0}, 0x0801ABCDu);
  EXPECT_EQ(near->part.alerts.size(), 1u);  // waiting
}

TEST_F(DamageTest, TakingControlNeedsTheControllersKey) {
  // A player has to exist for the refusals below to mark hint 66 as seen.
  auto* player = new PlayerController(&Objects());
  DynamicObject* carrier = Make<DynamicObject>();
  carrier->controlKey = 7;
  Burnable* o = Make();
  o->flags |= kFlagControllable;
  o->controlKey = 8;
  uint32_t saved = 0;
  EXPECT_FALSE(o->TakeControl(true, carrier->handle, &saved));
  EXPECT_FALSE(o->TakeControl(true, carrier->handle, &saved));
  EXPECT_TRUE(player->HasSeenHint(66));
  o->controlKey = 7;
  const uint32_t before = o->flags;
  // With matching keys the flags are saved for the caller before the object is taken out of
  // collision, drawing and updating. The caller must keep that value, since releasing needs it.
  ASSERT_TRUE(o->TakeControl(true, carrier->handle, &saved));
  EXPECT_EQ(saved, before);
  EXPECT_EQ(o->controller, carrier->handle);
  EXPECT_TRUE(o->flags & kFlagUnderControl);
  EXPECT_FALSE(o->flags & (kFlagCollidable | kFlagPresent | kFlagInDrawList | kFlagInUpdateList));
  EXPECT_TRUE(o->dirtyMask & 0x8);
  // Refused even with the right key. It must also leave the saved flags alone, or the release
  // below would bring back those of a held object.
  EXPECT_FALSE(o->TakeControl(true, carrier->handle, &saved));  // already held
  ASSERT_TRUE(o->TakeControl(false, NoObjectHandle, &saved));
  EXPECT_EQ(o->flags, before);
  EXPECT_EQ(o->controller, NoObjectHandle);
  EXPECT_FALSE(o->TakeControl(false, NoObjectHandle, &saved));  // not held
}

}  // namespace
