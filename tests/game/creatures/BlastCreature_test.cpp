// The blast creature on a flat level: its keys, its aura's burn, the switch
// hold count and distraction, the gun's tracking and pitch limits, the
// anti-air kind's choice of targets, its death's blasts and wreck, and its
// gun angles over the network.
#include "game/creatures/BlastCreature.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "DataBuilder.h"
#include "game/objects/AiTarget.h"
#include "game/objects/MissionStats.h"
#include "game/objects/ObjectFactory.h"
#include "game/objects/ObjectPlayer.h"
#include "game/objects/Side.h"
#include "game/objects/WorldServices.h"
#include "kit/core/FixMath.h"
#include "tests/game/creatures/TurretFixture.h"

namespace {

namespace db = databuilder;

// The creature is never told the ids 54 and 58: the death test finds its debris under them because
// the creature's own code asks for those templates. Changing either here would leave that test
// counting nothing.
constexpr int16_t kTemplate = 40, kWreck = 54, kColumn = 58;
constexpr uint16_t kShape = 5;

using turrettest::Vehicle;

// Holds one call to the explode service. The record and the position are kept by value, so a test
// can read them after the call has returned.
struct Blast {
  BlastRecord blast;
  ShortVector at;
  uint32_t owner;
};
// The explode service is a plain function pointer, so its lambda can't capture the fixture and
// reaches the running test's list through this pointer instead. It is valid only between the
// fixture's constructor and destructor.
std::vector<Blast>* Blasts = nullptr;

class BlastCreatureTest : public turrettest::TurretTest {
 protected:
  BlastCreatureTest() {
    PutFlatMap(0, -100);
    for (uint16_t id : {kShape, kBlastAntiAirGraphic, kBlastWreckGraphic}) PutSphere(id, 100);
    EXPECT_STATUS(SidesModule_Open(), 0);
    // A fixed seed makes the random looks and the shaken aim come out the same on each run.
    RandomSeed = 54;
    // The copy has to be taken before explode is replaced below, or the destructor would put the
    // test's own hook back.
    savedServices = World_Services;
    Blasts = &blasts;
    World_Services.explode = +[](const BlastRecord& b, const ShortVector& at, uint32_t owner, bool) {
      Blasts->push_back({b, at, owner});
    };
    // The wreck and the column: plain bodies.
    for (int16_t id : {kWreck, kColumn}) PutTemplate(id, db::BodyTemplate(56, kShape, 0x107, 100, 10, 2, 0, 256));
  }
  ~BlastCreatureTest() override {
    // Puts the whole table back, so the hooks that single tests set, such as missionStats and
    // markDestroyed, go too. After this no recording hook is left that could use Blasts once it is
    // null.
    World_Services = savedServices;
    Blasts = nullptr;
    SidesModule_Close();
  }

  // Template 40: a blast creature of side 18 (code 2), armed with weapon
  // set 3 (one weapon, a shot a second) unless told otherwise.
  BlastCreature* Make(const std::vector<db::LevelProperty>& properties = {}, uint8_t weaponSet = 3,
                      uint16_t graphic = kShape) {
    db::ObjectTemplateData t = db::BodyTemplate(kBlastCreatureType, graphic, 0x127, 1000, 100, 2, 0, 256);
    db::MobileTemplate mobile;
    // Set 0 leaves the creature unarmed, with a null weapons pointer. Tests of the aura, the
    // signals and the death use it to keep the gun out of the result.
    mobile.weaponSet = weaponSet;
    mobile.awareness = 4000;
    t.mobile = mobile;
    PutTemplate(kTemplate, t);
    const int16_t p[3] = {0, 0, 0};
    GameObject* o = ObjectFactory_Create(kTemplate, properties.empty() ? nullptr : PropertyList(properties), p, nullptr,
                                         -1, kCreateLocal, NoObjectHandle);
    // Null means the factory refused the template or a property, which the key test relies on.
    // Otherwise the caller owns the creature and deletes it.
    return o ? dynamic_cast<BlastCreature*>(o) : nullptr;
  }
  static bool Fired(const BlastCreature& c) {
    // A non-zero next fire time on the first weapon stands for a shot having been fired. An
    // unarmed creature gives false rather than a null access.
    return c.weapons && c.weapons->fireStates && c.weapons->fireStates[0].nextFireTime != 0;
  }
  // Steps of 20 ms for the time given.
  static void Run(BlastCreature& c, uint32_t microseconds) {
    // A part step counts as a whole one: 3000000 gives 150 updates, and 3000001 would give 151.
    for (uint32_t t = 0; t < microseconds; t += 20000) c.Update(20000);
  }

  WorldServices savedServices{};
  std::vector<Blast> blasts;
};

TEST_F(BlastCreatureTest, ItsKeysSetItsFlagsBlastAndSpreadAndShortOrUnknownOnesAreRefused) {
  db::BlastValue value;
  value.amount = 3000, value.kind = 2, value.innerRadius = 10, value.outerRadius = 900, value.push = 300;
  const db::LevelProperty full = db::BlastRecordProperty(value);
  // The size is pinned first because the refused case below drops the last byte of this value; it
  // tests a record one byte short only if the full one is 10.
  ASSERT_EQ(full.value.size(), 10u);
  struct Case {
    const char* name;
    std::vector<db::LevelProperty> properties;
    bool made;
    uint16_t flags;
  };
  const Case cases[] = {
      {"help", {db::BlastCallsForHelpProperty(true)}, true, BlastCreature::kCallsForHelp},
      {"no help", {db::BlastCallsForHelpProperty(false)}, true, 0},
      {"glow", {db::BlastHuntsGlowProperty(true)}, true, BlastCreature::kHuntsGlow},
      {"still", {db::BlastStillWhenIdleProperty(true)}, true, BlastCreature::kStillWhenIdle},
      {"still, any non-zero", {{23, db::PropertyU16(5)}}, true, BlastCreature::kStillWhenIdle},
      {"blast", {full}, true, 0},
      {"blast of 9 bytes", {{20, db::Bytes(full.value.begin(), full.value.end() - 1)}}, false, 0},
      {"spread", {db::BlastAimSpreadProperty(7000)}, true, 0},
      {"key 24", {{24, db::PropertyU16(1)}}, false, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    BlastCreature* c = Make(k.properties);
    ASSERT_EQ(c != nullptr, k.made);
    if (!c) continue;
    // Compares the whole flag field, so a key that set a second flag besides its own would fail as
    // well.
    EXPECT_EQ(c->blastFlags, k.flags);
    delete c;
  }
  BlastCreature* c = Make({full, db::BlastAimSpreadProperty(7000)});
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->blast.damage.amount, 3000);
  EXPECT_EQ(c->blast.damage.kind, 2);
  EXPECT_EQ(c->blast.innerRadius, 10);
  EXPECT_EQ(c->blast.outerRadius, 900);
  EXPECT_EQ(c->blast.push, 300);
  EXPECT_EQ(c->weapons->spread, 7000);
  delete c;
  // Unarmed, the spread is ignored; the default blast stays.
  c = Make({db::BlastAimSpreadProperty(7000)}, 0);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->weapons, nullptr);
  EXPECT_EQ(c->blast.damage.amount, 2000);
  EXPECT_EQ(c->blast.outerRadius, 512);
  delete c;
}

// The expected burns fit (600 - distance) x 8 for one 20 ms step: 4800 at 0, 2400 at 300 and 808
// at 499. At 500 the same sum would still give 800, so the empty list there shows a sharp cut-off
// and not a fade to nothing. The case at -300 shows that distance counts whichever side the
// vehicle is on.
TEST_F(BlastCreatureTest, TheAuraBurnsTheVehicleMoreTheCloserItComesAndNotFrom500) {
  const struct {
    int16_t distance;
    std::vector<int16_t> taken;
  } cases[] = {{499, {808}}, {0, {4800}}, {500, {}}, {-300, {2400}}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.distance);
    Vehicle v;
    v.position = {0, 0, k.distance};
    player.vehicle = &v;
    BlastCreature* c = Make({}, 0);
    ASSERT_NE(c, nullptr);
    c->Update(20000);
    EXPECT_EQ(v.taken, k.taken);
    // One signal 23 goes with each burn, and none is sent when nothing is taken.
    EXPECT_EQ(v.signals, std::vector<int32_t>(k.taken.size(), 23));
    // A remote copy burns the local vehicle too.
    v.taken.clear();
    // The earlier burn was cleared, so the list below holds only what the ghost's own update path
    // dealt.
    c->flags |= kFlagGhost;
    c->UpdateGhost(20000);
    EXPECT_EQ(v.taken, k.taken);
    delete c;
    // The vehicle is a local of this loop pass, so the player must let go of it before it goes out
    // of scope.
    player.vehicle = nullptr;
  }
}

TEST_F(BlastCreatureTest, SignalsSevenAndEightAreAHoldCountOnAndOff) {
  BlastCreature* c = Make({}, 0);
  ASSERT_NE(c, nullptr);
  // Switched off to begin with: the count goes below 1.
  c->HandleSignal(nullptr, 0, 8, 0);
  EXPECT_EQ(c->lifeState, 2);
  // Starts the table from a known count. The steps then run 1, 2, 1, 0, 1, and the creature is on
  // (3) whenever the count is at least 1 and off (2) at 0. The third step is the telling one: one
  // of two holds is released and it stays on.
  c->switchCounter = 0;
  const struct {
    int32_t code;
    int32_t lifeState;
  } steps[] = {{7, 3}, {7, 3}, {8, 3}, {8, 2}, {7, 3}};
  for (const auto& s : steps) {
    c->HandleSignal(nullptr, 0, s.code, 0);
    EXPECT_EQ(c->lifeState, s.lifeState) << "after " << s.code << ", count " << c->switchCounter;
  }
  // Distraction, alert and destruction; codes outside 7..21 change nothing.
  c->HandleSignal(nullptr, 0, 11, 0);
  EXPECT_EQ(c->distractionTime, 8000);
  c->HandleSignal(nullptr, 0, 12, 0);
  EXPECT_EQ(c->distractionTime, 12000);
  // The shorter distraction of 8000 must not cut down the 12000 already running. No update runs
  // between these signals, so the times can be compared exactly.
  c->HandleSignal(nullptr, 0, 11, 0);
  EXPECT_EQ(c->distractionTime, 12000);
  c->HandleSignal(nullptr, 0, 13, 0);
  EXPECT_EQ(c->alertTime, 8000);
  // Codes 6 and 22 lie just outside the two ends of the range, while 21, sent next, is its last
  // code and destroys the creature.
  c->HandleSignal(nullptr, 0, 6, 0);
  c->HandleSignal(nullptr, 0, 22, 0);
  EXPECT_EQ(c->lifeState, 3);
  c->HandleSignal(nullptr, 0, 21, 0);
  EXPECT_EQ(c->lifeState, 1);
  delete c;
}

// Switched off, an emplacement counts as put out of action: the kill goes
// into the mission's figures (side 18's apart) and the level's registry
// marks it destroyed, as a death would; switching it on again undoes
// neither.
TEST_F(BlastCreatureTest, SwitchingOffCountsAsDestroyedInTheMissionAndTheRegistry) {
  // Static, so that the lambdas below can use them without a capture and still convert to function
  // pointers. They outlive the test, hence the clearing before use.
  static MissionStats stats;
  static std::vector<int32_t> marked;
  stats.Reset();
  marked.clear();
  World_Services.missionStats = +[] { return &stats; };
  World_Services.markDestroyed = +[](int32_t index, bool) { marked.push_back(index); };
  BlastCreature* c = Make();
  ASSERT_NE(c, nullptr);
  // The kill is looked for in side 18's separate figure, so the creature must belong to that side
  // for the check to mean anything.
  ASSERT_EQ(c->side, 18);
  c->registryIndex = 9;
  c->HandleSignal(nullptr, 0, 8, 0);
  ASSERT_EQ(c->lifeState, 2);
  EXPECT_EQ(stats.side18Destroyed, 1u);
  EXPECT_EQ(marked, std::vector<int32_t>{9});
  EXPECT_TRUE(c->flags & kFlagWrecked);
  // Two are sent because the signal 8 takes a count of 0 to -1: the first 7 only brings it back to
  // 0, and the second reaches 1 and switches it on.
  c->HandleSignal(nullptr, 0, 7, 0);
  c->HandleSignal(nullptr, 0, 7, 0);
  ASSERT_EQ(c->lifeState, 3);
  EXPECT_EQ(stats.side18Destroyed, 1u);
  EXPECT_EQ(marked, std::vector<int32_t>{9});
  delete c;
}

TEST_F(BlastCreatureTest, TheGunTurnsOntoAVehicleAndFiresButADistractedOneOnlyLooksAround) {
  Vehicle v;
  v.position = {1500, 200, 2000};
  player.vehicle = &v;
  BlastCreature* c = Make();
  ASSERT_NE(c, nullptr);
  c->HandleSignal(nullptr, 0, 12, 0);
  // 12 s (12000 ms) of looking at random points, never firing.
  std::vector<ShortVector> looks;
  // Stops at 11.5 s, still inside the 12 s of distraction; the 3 s run afterwards goes past its
  // end and leaves time to turn and fire.
  for (uint32_t t = 0; t < 11500000; t += 20000) {
    c->Update(20000);
    ASSERT_FALSE(Fired(*c)) << t;
    ASSERT_NE(c->target, nullptr);
    EXPECT_EQ(c->target->kind, kAiTargetPoint);
    const ShortVector& at = c->target->position;
    // Notes a look only when x or z differs from the last one, so a point held over many steps
    // counts once.
    if (looks.empty() || looks.back().x != at.x || looks.back().z != at.z) looks.push_back(at);
  }
  EXPECT_GT(looks.size(), 10u);
  // Then it finds the vehicle, turns its gun onto it and fires.
  Run(*c, 3000000);
  ASSERT_NE(c->target, nullptr);
  EXPECT_EQ(c->target->handle, v.handle);
  EXPECT_TRUE(Fired(*c));
  // On target: the vehicle lies ahead of the gun, within the weapon set's
  // aim spread (4000 x 2500 >> 16 each way).
  IntVector local;
  // The creature stands at the origin, so the vehicle's position is already the vector from it.
  // The vehicle is about 2508 away, which nearly all falls on z when the gun is on target; the
  // spread comes to 152, just under the 160 allowed.
  c->GunFrame().MulXYZ(local, v.position.x, v.position.y, v.position.z);
  EXPECT_GT(local.z, 2400);
  EXPECT_LT(std::abs(local.x), 160);
  EXPECT_LT(std::abs(local.y), 160);
  EXPECT_EQ(c->GetAttribute(3), c->gunPitch);
  EXPECT_EQ(c->GetAttribute(0), static_cast<int16_t>(c->gunYaw));
  delete c;
  player.vehicle = nullptr;
}

// At speed 2000 a shot needs 1 to cover 2000, so the exact lead would be 200. In whole numbers 200
// x 134217728 >> 31 is 12.5 cut to 12, and 12 << 4 is 192.
TEST_F(BlastCreatureTest, TheGunLeadsAMovingTargetUnlessAlerted) {
  // No spread: the weapon (launch speed 2000) at 2000 away leads a target
  // moving at 200 across by (200 x (1024 << 17) >> 31) << 4 = 192; alerted,
  // it shakes its aim instead.
  const struct {
    const char* name;
    int16_t speed;
    bool alerted;
    double lead;
  } cases[] = {{"still", 0, false, 0}, {"moving", 200, false, 192}, {"moving, alerted", 200, true, 0}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    Vehicle v;
    v.position = {0, 0, 2000};
    v.velocity = {k.speed, 0, 0};
    player.vehicle = &v;
    // With the set's own spread left in, the random offset would blur the lead being measured.
    BlastCreature* c = Make({db::BlastAimSpreadProperty(0)});
    ASSERT_NE(c, nullptr);
    // Where the gun points at the target's range, across.
    const auto across = [&] {
      const FloatVector forward = c->GunFrame().row[2];
      // The gun's forward row gives a direction; x over z, times the range, is how far to the side
      // it points at the target's distance.
      return double(forward.x) / double(forward.z) * 2000;
    };
    double lowest = 1e9, highest = -1e9;
    for (int i = 0; i < 300; ++i) {
      // Renewed before each update, so the alert is at its full 8000 throughout and never runs
      // down during the measuring.
      if (k.alerted) c->alertTime = 8000;
      c->Update(20000);
      // The first 200 steps let the gun turn and settle; only the last 100 count. Nothing in the
      // loop moves the vehicle, so a steady aim gives nearly equal lowest and highest values.
      if (i >= 200) lowest = std::min(lowest, across()), highest = std::max(highest, across());
    }
    ASSERT_NE(c->target, nullptr);
    ASSERT_EQ(c->target->handle, v.handle);
    if (k.alerted) {
      // Shaking (up to dist >> 2 each way) in place of the lead.
      EXPECT_GT(highest - lowest, 100);
    } else {
      // Both ends must lie within 40 of 192, so an aim without lead fails and so does one that
      // wanders. The absolute value leaves open to which side the frame counts.
      EXPECT_NEAR(std::abs(lowest), k.lead, 40);
      EXPECT_NEAR(std::abs(highest), k.lead, 40);
    }
    delete c;
    player.vehicle = nullptr;
  }
}

// A pitch below zero points the gun up, so the high target ends at the lowest limit. At only 100
// away and 30000 up or down the target is almost straight overhead or underfoot, well past what
// the gun can reach.
TEST_F(BlastCreatureTest, TheGunPitchStaysWithinItsLimitsHoweverHighOrLowTheTarget) {
  const struct {
    int16_t y;
    int32_t pitch;
  } cases[] = {{30000, BlastCreature::kPitchLowest}, {-30000, BlastCreature::kPitchHighest}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.y);
    Vehicle v;
    v.position = {0, k.y, 100};
    player.vehicle = &v;
    BlastCreature* c = Make({{17, db::PropertyU16(40000)}});
    ASSERT_NE(c, nullptr);
    for (int i = 0; i < 400; ++i) {
      c->Update(20000);
      // Checked after each step and not just at the end, so an overshoot while turning would also
      // be caught.
      ASSERT_GE(c->gunPitch, BlastCreature::kPitchLowest);
      ASSERT_LE(c->gunPitch, BlastCreature::kPitchHighest);
    }
    // Shows that the gun came to its limit by following the vehicle and not by idle looking
    // around.
    EXPECT_EQ(c->target ? c->target->handle : NoObjectHandle, v.handle);
    EXPECT_EQ(c->gunPitch, k.pitch);
    delete c;
    player.vehicle = nullptr;
  }
}

// EnemyScore is called directly, with non-zero meaning a possible target. For the anti-air graphic
// a player's vehicle needs form 4 or 5 as well as height, and 127 against 128 pins the lowest
// height; one that is not the player's is judged without such a form. The last case shows that the
// plain graphic has neither condition.
TEST_F(BlastCreatureTest, TheAntiAirKindShootsOnlyAtFlyersAndFlyingForms) {
  struct Case {
    const char* name;
    uint16_t graphic;
    bool isPlayer;
    int32_t form;
    int16_t height;
    bool scored;
  };
  const Case cases[] = {
      {"helijet", kBlastAntiAirGraphic, true, 4, 500, true},
      {"skimmer", kBlastAntiAirGraphic, true, 5, 500, true},
      {"wheels in the air", kBlastAntiAirGraphic, true, 1, 500, false},
      {"hovercraft", kBlastAntiAirGraphic, true, 3, 500, false},
      {"helijet low", kBlastAntiAirGraphic, true, 4, 127, false},
      {"helijet at 128", kBlastAntiAirGraphic, true, 4, 128, true},
      {"another flyer", kBlastAntiAirGraphic, false, -1, 500, true},
      {"another on the ground", kBlastAntiAirGraphic, false, -1, 0, false},
      {"the plain kind, wheels on the ground", kShape, true, 1, 0, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    BlastCreature* c = Make({}, 3, k.graphic);
    ASSERT_NE(c, nullptr);
    Vehicle v;
    v.isPlayer = k.isPlayer, v.form = k.form;
    v.position = {0, k.height, 1000};
    EXPECT_EQ(c->EnemyScore(&v, 1000000) != 0, k.scored);
    // A dead one never.
    v.lifeState = 1;
    EXPECT_EQ(c->EnemyScore(&v, 1000000), 0u);
    delete c;
  }
}

TEST_F(BlastCreatureTest, ItDiesInTwoBlastsSmokesThenLeavesItsWreckAndColumn) {
  BlastCreature* c = Make({}, 0);
  ASSERT_NE(c, nullptr);
  // 300 / 50 + 2 is 8, so this scale tests the cap of 6; a scale of 100 would give 4.
  c->scale = 300;  // a column of min(300 / 50 + 2, 6) = 6
  const ObjectHandle killer = 77;
  c->SetLifeState(nullptr, killer, 1);
  ASSERT_EQ(blasts.size(), 2u);
  // The first blast carries the creature's own blast record and is credited to the killer; the
  // second has fixed smaller figures and belongs to the creature itself.
  EXPECT_EQ(blasts[0].owner, killer);
  EXPECT_EQ(blasts[0].blast.damage.amount, 2000);
  EXPECT_EQ(blasts[0].blast.outerRadius, 512);
  EXPECT_EQ(blasts[1].owner, c->handle);
  EXPECT_EQ(blasts[1].blast.damage.amount, 1000);
  EXPECT_EQ(blasts[1].blast.outerRadius, 500);
  EXPECT_EQ(c->deathTimer, 2000);

  auto made = [&](int16_t id) {
    int n = 0;
    for (auto* o : objecttest::Owners<GameObject>(Objects().physical))
      if (o->templateId == uint16_t(id)) ++n;
    return n;
  };
  // 2000 ms at 19 ms a step: the 106th step makes them.
  for (int i = 0; i < 105; ++i) c->Update(20000);
  // 105 steps take 1995 of the 2000 ms, so nothing may have been made yet.
  EXPECT_EQ(made(kWreck), 0);
  c->Update(20000);
  EXPECT_EQ(c->deathTimer, -2);
  EXPECT_EQ(made(kWreck), 1);
  EXPECT_EQ(made(kColumn), 6);
  std::vector<int16_t> heights;
  for (auto* o : objecttest::Owners<GameObject>(Objects().physical))
    if (o->templateId == uint16_t(kColumn)) heights.push_back(o->position.y);
  // Sorted so that the order of the object list doesn't matter. The six pieces stand 50 apart:
  // -100 + 5 x 50 = 150 for the top one.
  std::sort(heights.begin(), heights.end());
  EXPECT_EQ(heights, (std::vector<int16_t>{-100, -50, 0, 50, 100, 150}));
  c->Update(20000);
  // The change to the wreck graphic and the exit from the update list come one update after the
  // debris is made. The object itself remains and is still the test's to delete.
  EXPECT_EQ(c->graphicId, kBlastWreckGraphic);
  EXPECT_FALSE(c->flags & kFlagInUpdateList);
  delete c;
}

TEST_F(BlastCreatureTest, ItsNetworkDataCarriesTheGunAnglesAsHalves) {
  BlastCreature* c = Make({}, 0);
  ASSERT_NE(c, nullptr);
  c->gunPitch = -1;
  c->gunYaw = -300;
  uint8_t buffer[4] = {};
  // A buffer one byte too small is refused with -1; the two 16-bit angles need exactly 4, pitch
  // first, each with its low byte first.
  EXPECT_EQ(c->WriteNetExtra(buffer, 3), -1);
  ASSERT_EQ(c->WriteNetExtra(buffer, 4), 4);
  EXPECT_EQ(buffer[0] | buffer[1] << 8, 0xFFFF);
  EXPECT_EQ(int16_t(buffer[2] | buffer[3] << 8), -300);
  BlastCreature* remote = Make({}, 0);
  ASSERT_NE(remote, nullptr);
  // A record shorter than 4 bytes changes nothing.
  remote->ReadNetExtra(buffer, 3);
  EXPECT_EQ(remote->gunPitch, 0);
  EXPECT_EQ(remote->gunYaw, 0);
  remote->ReadNetExtra(buffer, 4);
  // The pitch is read back unsigned, so the -1 sent arrives as 65535, while the yaw keeps its
  // sign. Both pitches have the same low 16 bits, which is why the attribute below still agrees.
  EXPECT_EQ(remote->gunPitch, 65535);
  EXPECT_EQ(remote->gunYaw, -300);
  // The model reads the pitch the same either way.
  EXPECT_EQ(remote->GetAttribute(3), c->GetAttribute(3));
  // The damage fraction.
  c->hitPoints = c->maxHitPoints / 2;
  // The fraction lost is in 65536ths. The + 1 keeps the divisor above zero and the result under
  // 65536 at full damage, and the 64-bit product avoids overflow in the shift. With a maximum of
  // 1000 and 500 left it is 32768000 / 1001 = 32735; past half, the cast to 16 bits turns it
  // negative.
  EXPECT_EQ(c->GetAttribute(2),
            static_cast<int16_t>((int64_t(c->maxHitPoints - c->hitPoints) << 16) / (c->maxHitPoints + 1)));
  delete remote;
  delete c;
}

}  // namespace
