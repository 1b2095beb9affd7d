// The small triggers: the activator's radius and first sight, the timer
// trigger's hold, the gates' passes and reward, the transmitter's charge,
// the launcher's safe zones and the altitude limit's debris.
#include "game/machines/Triggers.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>

#include "SampleContent.h"
#include "SampleTriggers.h"
#include "game/machines/BeamBarrier.h"
#include "game/machines/ClaimableSite.h"
#include "game/machines/TerrainDeformer.h"
#include "game/objects/AiTarget.h"
#include "game/objects/MobileObject.h"
#include "game/objects/ObjectManager.h"
#include "game/objects/ParticlePool.h"
#include "game/ordnance/GuidedProjectile.h"
#include "game/sound/SoundEffect.h"
#include "kit/core/Catch.h"
#include "kit/core/Preload.h"
#include "support/SampleWorld.h"
#include "tests/game/creatures/TurretFixture.h"
#include "tests/game/objects/TriggerFixture.h"

namespace {

namespace db = databuilder;

// Flattens a vector into a container that gtest can compare and print, so one EXPECT_EQ covers all
// three coordinates and a failure shows each of them.
std::vector<int> Xyz(const ShortVector& v) { return {v.x, v.y, v.z}; }
using objecttest::PropertyKeyU16;
using objecttest::PropertyKeyU32;
using objecttest::PropertyU8;

// Shared base of the gate, transmitter, launcher and altitude fixtures below. Tests set public
// fields and call Update or Draw directly on the object under test, so each step's length and
// order is exactly what the test says.
class TriggersTest : public objecttest::TriggerTest {
 protected:
  TriggersTest() { Table(ResourceTable::SoundFX).Put(1, std::vector<uint8_t>(16, 1)); }
  ~TriggersTest() override {
    // The game mode is a global function pointer, and one test below switches it to 3. Setting it
    // here keeps that 3 from leaking into the next test when an ASSERT returns before the test
    // puts 4 back.
    ParticlePool_GameMode = +[] { return int32_t{4}; };
  }

  // The activator stands at (0, 128, 0), so a case's x and z are directly the horizontal distance
  // to it.
  ProximityActivator* Activator(const std::vector<db::LevelProperty>& properties) {
    return Make<ProximityActivator>(Template(kProximityActivatorType, false), properties, {0, 128, 0});
  }
  // A sleeping mobile object waiting for an activator.
  MobileObject* Sleeper(ShortVector at) {
    auto* m = new MobileObject;
    m->position = at;
    m->flags |= MobileObject::kDormantFlags;
    // A negative wakeDelay is a delay not yet started. On waking it turns positive and changes
    // unit by a factor of 1000: -250 becomes 250000, which the first activator test checks.
    m->wakeDelay = -250;
    return m;
  }
  // Counts all particles in the world's pool, whoever made them, so a test that wants the yield of
  // a single update must clear the pool first.
  size_t DebrisCount() { return objecttest::Particles(world->particles).size(); }
};

// Two radii are at work. Key 3 is how close the local player must come, with the edge outside (999
// fires, 1000 does not). The wake radius then picks the sleepers, with its edge inside (2500
// wakes, 2501 does not).
TEST_F(TriggersTest, AnActivatorWakesWhatWaitsWithinItsWakeRadiusOnceTheNearerLocalObjectComesClose) {
  struct Case {
    const char* what;
    // A 0 is not written as a property with value 0: the key is left out altogether, so the first
    // case tests an activator that has no key 3.
    int radius;  // key 3; 0 absent
    ShortVector vehicle;
    bool controlled;
    ShortVector controlledAt;
    bool wakes;
  } cases[] = {
      {"no radius never fires by distance", 0, {0, 128, 0}, false, {}, false},
      {"vehicle inside", 1000, {999, 128, 0}, false, {}, true},
      {"vehicle at the radius is outside", 1000, {1000, 128, 0}, false, {}, false},
      {"height does not count", 1000, {0, 20000, 500}, false, {}, true},
      {"the controlled object nearer decides", 1000, {5000, 128, 0}, true, {0, 128, 900}, true},
      {"the vehicle nearer decides", 1000, {100, 128, 0}, true, {0, 128, 9000}, true},
      {"both far", 1000, {3000, 128, 0}, true, {0, 128, 3000}, false},
  };
  // Objects of earlier cases are not removed here, so a later activator may also wake an old
  // sleeper. That does no harm, as each case looks at its own pointers.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<db::LevelProperty> p;
    if (c.radius) p.push_back(PropertyKeyU16(3, static_cast<uint16_t>(c.radius)));
    ProximityActivator* a = Activator(p);
    ASSERT_NE(a, nullptr);
    MobileObject* near = Sleeper({0, 128, 2500});  // on the default wake radius
    MobileObject* far = Sleeper({0, 128, 2501});
    // Well inside the wake radius but not dormant: the activator must pass it over and leave its
    // flags alone.
    DynamicObject* plain = Body({100, 128, 0});  // does not wait
    Vehicle(c.vehicle);
    // With both a vehicle and a controlled object present, the nearer one is measured. In the
    // fifth case the vehicle is 5000 away, but the controlled object at 900 is within 1000, so the
    // activator fires.
    player.controlled = c.controlled ? Body(c.controlledAt) : nullptr;
    a->Update(20000);
    EXPECT_EQ(Killed(a), c.wakes);
    // A woken sleeper must have lost every dormant bit, while the check on the far one is
    // satisfied by any bit that remains.
    EXPECT_EQ((near->flags & MobileObject::kDormantFlags) == 0, c.wakes);
    EXPECT_EQ(near->wakeDelay, c.wakes ? 250000 : -250);
    EXPECT_NE(far->flags & MobileObject::kDormantFlags, 0u);
    EXPECT_EQ(plain->flags & kFlagDamageLatched, 0u);
    player.controlled = nullptr;
  }
}

// Key 5 set to 1 lets Draw fire the activator, a path separate from the distance test in Update.
// No vehicle exists until the last part, so the earlier activators can't have fired by distance.
TEST_F(TriggersTest, AnActivatorSeenOutsideTheIntroWakesAndGoesEvenWithNothingNear) {
  ProximityActivator* quiet = Activator({PropertyU8(5, 0)});
  RenderView view{};
  quiet->Draw(view);
  EXPECT_FALSE(Killed(quiet));

  ParticlePool_GameMode = +[] { return int32_t{3}; };
  // Key 4 replaces the default wake radius of 2500: with 300, the sleeper 200 away is still in
  // reach.
  ProximityActivator* seen = Activator({PropertyU8(5, 1), PropertyKeyU16(4, 300)});
  MobileObject* m = Sleeper({0, 128, 200});
  seen->Draw(view);
  EXPECT_FALSE(Killed(seen));  // the level intro's view does not count
  ParticlePool_GameMode = +[] { return int32_t{4}; };
  seen->Draw(view);
  EXPECT_TRUE(Killed(seen));
  // The same activator ignored the view in mode 3 and fires on the next Draw in mode 4, so a view
  // during the intro does not use it up.
  EXPECT_EQ(m->flags & MobileObject::kDormantFlags, 0u);

  ProximityActivator* alone = Activator({PropertyU8(5, 1)});
  alone->Draw(view);
  EXPECT_TRUE(Killed(alone));

  // Disabled, only its coming into view counts.
  ProximityActivator* off = Activator({PropertyKeyU16(3, 5000), PropertyU8(5, 1), PropertyU8(6, 1)});
  // The vehicle stands on the activator itself, far inside the key 3 radius of 5000, so if Update
  // leaves it alive that is due to key 6 and not to distance.
  Vehicle({0, 128, 0});
  off->Update(20000);
  EXPECT_FALSE(Killed(off));
  off->Draw(view);
  EXPECT_TRUE(Killed(off));
  EXPECT_EQ(Activator({{7, {0}}}), nullptr);  // keys past 6 are refused
}

// The timer adds up the update steps spent inside the radius, and leaving sets it back to 0
// instead of pausing it. The hint comes when the timer has passed the hold, not when it equals it.
TEST_F(TriggersTest, ATimerTriggerShowsItsHintOnceAfterTheHoldAndResetsWhenLeft) {
  // Key 3 is the radius, key 4 the hold in seconds, key 5 the hint and key 6 the quiet flag. The
  // hold is kept in microseconds: 3 becomes 3000000.
  const auto make = [&](uint32_t quiet) {
    return Make<ProximityTimerTrigger>(
        Template(kProximityTimerTriggerType, false),
        {PropertyKeyU16(3, 600), PropertyKeyU16(4, 3), PropertyKeyU32(5, 17), PropertyKeyU32(6, quiet)});
  };
  ProximityTimerTrigger* t = make(0);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->holdTime, 3000000u);
  t->Update(20000);  // no vehicle: nothing
  EXPECT_EQ(t->timer, 0u);
  DynamicObject* v = Vehicle({0, 128 + 600, 0});  // exactly on the radius: inside
  t->Update(2000000);
  EXPECT_EQ(t->timer, 2000000u);
  // One unit past the radius of 600. The 2000000 µs gathered so far are lost, so the full 3 s must
  // be spent again from 0.
  v->position = {0, 128, 601};
  t->Update(20000);
  EXPECT_EQ(t->timer, 0u);
  v->position = {300, 128, 300};
  // The timer now equals the hold exactly and nothing happens; the 1 µs of the next update carries
  // it over.
  t->Update(3000000);
  EXPECT_TRUE(player.hints.empty());  // at the hold, not past it
  t->Update(1);
  ASSERT_EQ(player.hints.size(), 1u);
  EXPECT_EQ(player.hints[0], (std::pair<int32_t, bool>{17, false}));
  EXPECT_TRUE(Killed(t));

  // Quiet only marks it; one already seen removes the trigger at load.
  player.hints.clear();
  ProximityTimerTrigger* q = make(1);
  // One step longer than the hold is enough, since the whole step counts at once. The hint is
  // recorded with true as its second value, where the shown one had false.
  q->Update(3000001);
  EXPECT_EQ(player.hints, (std::vector<std::pair<int32_t, bool>>{{17, true}}));
  // By now hint 17 has been marked by the quiet trigger, so a new trigger for the same hint is
  // killed while it is being made, without a single update.
  EXPECT_TRUE(Killed(make(0)));
}

// The gate's radius is 300, so a z of 200 is within it and 400 is outside. The sign of z tells the
// side: positive is ahead, negative behind.
class GateTest : public TriggersTest {
 protected:
  // Gates of scale 300 at the origin, facing +z.
  template <class T>
  T* Gate(uint32_t type, const std::vector<db::LevelProperty>& properties = {}) {
    PutSphere(1, 300);
    return Make<T>(Template(type, false), properties, {0, 128, 0});
  }
  // The vehicle at z, then an update.
  void At(PassThroughGate* g, int16_t z, uint32_t dt = 20000) {
    // The vehicle is 40 off the centre in x and level with the gate, so between updates only z
    // changes. Vehicle() must have been called before, because this writes through player.vehicle.
    player.vehicle->position = {40, 128, z};
    g->Update(dt);
  }
};

// A gate must see the vehicle within its radius on both sides, with no update outside in between.
// In the last case 200 is seen ahead, 400 is out of range and clears that, and -200 then counts as
// a first sight, so the gate stays dark.
TEST_F(GateTest, AGateLightsWhenPassedFromEitherSideButNotWhenLeftOnTheSideEntered) {
  struct Case {
    const char* what;
    std::vector<int16_t> path;  // local z, one update each
    bool lit;
  } cases[] = {
      {"ahead to behind", {200, 50, -50, -200}, true},
      {"behind to ahead", {-200, 0, 1, 200}, true},
      {"in and out ahead", {200, 50, 200, 400}, false},
      {"a gap outside clears what was seen", {200, 400, -200}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto* g = Gate<PassThroughGate>(kPassThroughGateType);
    ASSERT_NE(g, nullptr);
    Vehicle({0, 128, 1000});
    for (int16_t z : c.path) At(g, z);
    EXPECT_EQ(g->lit, c.lit);
  }
  auto* g = Gate<PassThroughGate>(kPassThroughGateType);
  Vehicle({0, 128, 1000});
  g->lit = 1;
  // Long enough to bring channel 3 up to 65535. The cast reads the low 16 bits as unsigned, so a
  // full channel compares as 65535 and not as -1.
  g->Update(1600000);
  EXPECT_EQ(static_cast<uint16_t>(g->GetAttribute(3)), 65535);
  g->lit = 0;
  // An unlit gate fades by 1 for every 16 µs: 160000 / 16 = 10000 below full.
  g->Update(160000);
  EXPECT_EQ(static_cast<uint16_t>(g->GetAttribute(1)), 65535 - 10000);
  // The two positions that follow lie on opposite sides and within the radius, so with a live
  // vehicle they would light the gate.
  player.vehicle->lifeState = 2;  // a dying vehicle passes unseen
  At(g, 100);
  At(g, -100);
  EXPECT_EQ(g->lit, 0);
}

// The gate's link names another object of the level, so the test builds a real Level record with
// two objects and hands the gate its properties from inside that record, as in play.
TEST_F(GateTest, ARewardGateRepairsSoundsAndSignalsItsLinkOnTheFirstPassOnly) {
  db::LevelData level;
  db::LevelObject gate;
  gate.templateId = kTemplate;
  db::ByteWriter reward;
  // The link is stored as the object's index plus one: 2 means object 1. The second word, 77, is
  // the value that the linked object later receives with signal 21.
  reward.U32(2).U32(77);  // link: level object 1
  gate.properties.push_back({3, reward.Data()});
  db::LevelObject target;
  target.templateId = 181;
  level.objects = {gate, target};
  PutTemplate(kTemplate, Template(kRewardGateType, false));
  PutSphere(1, 300);
  PutLevel(level);
  const uint8_t* record = static_cast<const uint8_t*>(Resource_Entry(ResourceTable::Level, 0));
  // A copy of the whole record, compared after two activations: resolving the link must leave the
  // loaded level data as it was, or a second visit would start from a changed link.
  const std::vector<uint8_t> before(record, record + Table(ResourceTable::Level).Record(0).size());
  auto* listener = new objecttest::Listener;
  // The level's second object is never made from its record. This listener takes its place by
  // carrying levelIndex 1, which is how the gate finds its handle.
  listener->levelIndex = 1;
  // The words from byte 60 on hold each object's offset plus one, hence the -1 when the address is
  // formed.
  const auto objectRecord = [&](int i) {
    uint32_t word;
    std::memcpy(&word, record + 60 + 4 * i, 4);
    return record + word - 1;
  };
  // The properties begin 16 bytes into the object's record.
  const void* gateProperties = objectRecord(0) + 16;
  auto* g = MakeFrom<RewardGate>(kTemplate, gateProperties, {0, 128, 0});
  ASSERT_NE(g, nullptr);
  g->levelIndex = 0;
  g->Activate();
  g->Activate();  // a second visit reads the same link
  EXPECT_EQ(g->linked, listener->handle);
  EXPECT_EQ(std::vector<uint8_t>(record, record + before.size()), before);

  Vehicle({0, 128, 1000});
  // The first pass goes from ahead to behind and the second back again. Both are complete passes,
  // so the single reward, signal and sound expected below show that a lit gate does not pay out
  // twice.
  for (int pass = 0; pass < 2; ++pass)
    for (int16_t z : {200, -200}) At(g, pass ? int16_t(-z) : z);
  EXPECT_EQ(g->lit, 1);
  EXPECT_EQ(player.given, (std::vector<std::pair<uint32_t, int32_t>>{{4, 5000}}));
  EXPECT_EQ(listener->signals, (std::vector<std::pair<int32_t, intptr_t>>{{21, 77}}));
  EXPECT_EQ(SoundEffect_Count(), 1u);

  // Without a link, or with its object gone, the reward is still given.
  auto* lone = Gate<RewardGate>(kRewardGateType);
  // No key 3 at all: activation finds nothing to link, and the pass must still light the gate and
  // give the second reward.
  lone->Activate();
  At(lone, 200);
  At(lone, -200);
  EXPECT_EQ(lone->lit, 1);
  EXPECT_EQ(player.given.size(), 2u);
  EXPECT_EQ(Gate<RewardGate>(kRewardGateType, {{4, {0}}}), nullptr);
  // Key 3 needs both words, 8 bytes. With 4 the object is refused at creation instead of being
  // made with half a link.
  EXPECT_EQ(Gate<RewardGate>(kRewardGateType, {{3, {1, 0, 0, 0}}}), nullptr);  // short
}

class TransmitterTest : public TriggersTest {
 protected:
  ChargeTransmitter* Transmitter(const std::vector<db::LevelProperty>& properties = {}) {
    auto* t = Make<ChargeTransmitter>(Template(kChargeTransmitterType, true, {}, 0x147), properties, {0, 128, 0});
    return t;
  }
};

// The expected values climb in steps of 10922, at 6 per unit of level. At 20000, channel 1 is
// (20000 - 10922) * 6 = 54468; at 40000, channel 4 is (40000 - 3 * 10922) * 6 = 43404; at 50000,
// channel 8 is (50000 - 4 * 10922) * 6 = 37872. Channel 5 starts half a step late and climbs twice
// as fast: (40000 - 38227) * 12 = 21276.
TEST_F(TransmitterTest, ItsChannelsLightOneAfterAnotherAsTheLevelRises) {
  ChargeTransmitter* t = Transmitter();
  ASSERT_NE(t, nullptr);
  struct Case {
    uint16_t level;
    // Channel 3 never reads below 6144 here, even with no charge, and channel 9 is a plain flag
    // that turns 1 at exactly 65535, not at 65534.
    int32_t channels[10];  // 0..9
  } cases[] = {
      {0, {0, 0, 0, 6144, 0, 0, 0, 0, 0, 0}},
      {10922, {0, 0, 0, 65532, 0, 0, 0, 0, 0, 0}},
      {20000, {0, 54468, 0, 65535, 0, 0, 0, 0, 0, 0}},
      {40000, {0, 65535, 65535, 65535, 43404, 21276, 0, 0, 0, 0}},
      {50000, {0, 65535, 65535, 65535, 65535, 65535, 0, 0, 37872, 0}},
      {65534, {0, 65535, 65535, 65535, 65535, 65535, 0, 0, 65535, 0}},
      {65535, {0, 65535, 65535, 65535, 65535, 65535, 0, 0, 65535, 1}},
  };
  for (const Case& c : cases) {
    // The level is set by hand with no update between, so the channels must follow from the level
    // alone.
    t->level = c.level;
    for (uint32_t ch = 0; ch < 10; ++ch)
      EXPECT_EQ(static_cast<uint16_t>(t->GetAttribute(ch)), c.channels[ch]) << c.level << " channel " << ch;
    EXPECT_EQ(t->GetAttribute(10), 0);
  }
}

// Setting the transmitter down sends signal 15 around it, and an answer other than 0 starts the
// charge. It asks again once full, and when no one answers then, it stops charging and drains.
TEST_F(TransmitterTest, CarriedAndSetDownNearAnAnsweringObjectItChargesToFullThenStops) {
  ChargeTransmitter* t = Transmitter();
  DynamicObject* v = Vehicle({0, 128, 300});
  // The keys must match for the vehicle to be allowed to take it.
  t->controlKey = v->controlKey;
  ASSERT_TRUE(t->TakeControl(true, v->handle, nullptr));
  EXPECT_EQ(player.hints, (std::vector<std::pair<int32_t, bool>>{{31, false}}));
  EXPECT_EQ(player.given, (std::vector<std::pair<uint32_t, int32_t>>{{35, 1}}));
  auto* answering = new objecttest::Listener;
  answering->position = {0, 128, 1000};
  answering->answer = 1;
  ASSERT_TRUE(t->TakeControl(false, v->handle, nullptr));
  EXPECT_EQ(t->charging, 1);
  ASSERT_EQ(answering->signals.size(), 1u);
  EXPECT_EQ(answering->signals[0].first, 15);

  // 65535 / (20000 / 100) updates: about 6.6 s.
  int updates = 0;
  while (t->level < 65535 && updates < 1000) t->Update(20000), ++updates;
  // Each 20000 µs step adds 200. After 327 steps the level is 65400; the 328th would make 65600
  // and is held at 65535.
  EXPECT_EQ(updates, 328);
  // Reaching full does not end the charge by itself. The flag falls in the next update, when the
  // broadcast from the full transmitter gets no answer.
  EXPECT_EQ(t->charging, 1);
  // While it holds a charge it cannot be taken again.
  player.hints.clear();
  EXPECT_FALSE(t->TakeControl(true, v->handle, nullptr));
  EXPECT_EQ(player.hints, (std::vector<std::pair<int32_t, bool>>{{24, false}}));
  answering->answer = 0;
  t->Update(20000);  // full: broadcasts, and no one answered
  EXPECT_EQ(t->charging, 0);
  t->Update(20000);
  // Draining runs at the same rate as charging, 200 for a 20000 µs step. That it starts from 65535
  // shows the level was capped.
  EXPECT_EQ(t->level, 65535 - 200);
}

// Signal 7 raises a count of holds and signal 8 lowers it. While the count is above 0 each update
// broadcasts and the level stands still; at 0 the broadcasts end and the drain resumes.
TEST_F(TransmitterTest, HeldBySignalsItOnlyBroadcastsAndKey16DisablesIt) {
  ChargeTransmitter* t = Transmitter();
  auto* far = new objecttest::Listener;
  far->position = {0, 128, 1900};
  t->HandleSignal(nullptr, 0, 7, 0);
  t->HandleSignal(nullptr, 0, 7, 0);
  t->HandleSignal(nullptr, 0, 8, 0);
  // Two holds and one release leave one, so a single release does not free a transmitter held
  // twice.
  EXPECT_EQ(t->signalCount, 1);
  t->level = 500;
  t->Update(20000);
  EXPECT_EQ(t->level, 500);  // no draining while held
  EXPECT_EQ(far->signals.size(), 1u);
  t->HandleSignal(nullptr, 0, 8, 0);
  t->Update(20000);
  // The last hold is gone: 500 - 200 = 300, and the listener's count below stays at 1 because
  // nothing more was broadcast.
  EXPECT_EQ(t->level, 300);
  EXPECT_EQ(far->signals.size(), 1u);

  ChargeTransmitter* off = Transmitter({PropertyU8(16, 1)});
  ASSERT_NE(off, nullptr);
  EXPECT_EQ(off->enabled, 0);
  EXPECT_EQ(off->flags & kFlagControllable, 0u);
  off->level = 500;
  // Disabled, it does not even drain: without key 16 this step would have taken 200 off the level.
  off->Update(20000);
  EXPECT_EQ(off->level, 500);
  EXPECT_EQ(Transmitter({PropertyU8(17, 1)}), nullptr);
}

class LauncherTest : public TriggersTest {
 protected:
  LauncherTest() {
    // The launcher makes its missiles from this template, so it must be in place before any
    // launcher updates.
    db::ObjectTemplateData missile = Template(kHomingMissileType, true, db::Bytes(16, 0));
    PutTemplate(kHomingMissileTemplate, missile);
  }
  // A launcher at the origin with a table of the zones (none: no table),
  // written as the data builder writes it.
  ZoneMissileLauncher* Launcher(const std::vector<LauncherZone>* zones) {
    // A null pointer means a launcher without any table, which never fires. An empty table is a
    // different case, which fires everywhere, so the two must not be merged.
    if (!zones) return LauncherOf(nullptr);
    std::vector<std::array<int16_t, 6>> rows;
    for (const LauncherZone& z : *zones) rows.push_back({z.kind, z.x, z.y, z.z, z.halfX, z.halfZ});
    const db::LevelDataProperty table = db::LauncherZonesProperty(0, rows);
    return LauncherOf(&table);
  }
  // Level object 0 of Level record 0, a launcher, with the table.
  ZoneMissileLauncher* LauncherOf(const db::LevelDataProperty* table) {
    // A launcher finds its zones through the level's data, so the table goes into a Level record
    // and the launcher is made with a pointer into that same record, past the 16 bytes before the
    // object's properties.
    db::LevelData level;
    db::LevelObject o;
    o.templateId = kTemplate;
    level.objects = {o};
    if (table) level.dataProperties.push_back(*table);
    PutTemplate(kTemplate, Template(kZoneMissileLauncherType, false, {}, 0x102));
    PutLevel(level);
    const auto* record = static_cast<const uint8_t*>(Resource_Entry(ResourceTable::Level, 0));
    uint32_t word;
    std::memcpy(&word, record + 60, 4);
    // Without a table the object has no properties, and null is passed in place of an address.
    return MakeFrom<ZoneMissileLauncher>(kTemplate, table ? record + word - 1 + 16 : nullptr, {0, 0, 0});
  }
  // Counts the missiles of all launchers so far, including those of earlier cases, which is why
  // the cases compare differences.
  size_t Missiles() { return objecttest::OwnersOf<HomingMissile>(Objects().physical).size(); }
};

// Zones are gone through in order and the last one containing the vehicle decides. (2050, 50) lies
// in the first rectangle, 1500 to 2500, but also in the second, 1900 to 2100, which is listed
// later and makes it unsafe again.
TEST_F(LauncherTest, OutsideTheSafeRectanglesAMissileComesEvery1Point5Seconds) {
  const std::vector<LauncherZone> none;
  const std::vector<LauncherZone> zones = {
      {0, 2000, 0, 0, 500, 500},   // safe
      {1, 2000, 0, 0, 100, 100},   // unsafe inside the safe one: the last decides
      {2, -2000, 0, 0, 500, 500},  // safe
  };
  struct Case {
    const char* what;
    const std::vector<LauncherZone>* table;
    ShortVector vehicle;
    bool fires;
  } cases[] = {
      {"no table never fires", nullptr, {100, 0, 0}, false},
      {"an empty table fires everywhere", &none, {100, 0, 0}, true},
      {"inside a safe rectangle", &zones, {2300, 0, 0}, false},
      {"on its edge is outside", &zones, {2500, 0, 0}, true},
      {"a kind-1 rectangle listed later", &zones, {2050, 0, 50}, true},
      {"the other safe rectangle", &zones, {-2000, 0, -499}, false},
      {"outside every rectangle", &zones, {0, 0, 3000}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ZoneMissileLauncher* l = Launcher(c.table);
    ASSERT_NE(l, nullptr);
    const size_t before = Missiles();
    player.vehicle = nullptr;
    // An update without a vehicle must neither fire nor start the wait, so the next one can fire
    // at once.
    l->Update(20000);  // no vehicle yet
    Vehicle(c.vehicle);
    l->Update(20000);
    EXPECT_EQ(Missiles() - before, c.fires ? 1u : 0u);
    // 20000 µs short of the 1500000 since the first missile; the update after it reaches that sum
    // exactly, and this is enough.
    l->Update(1480000);
    EXPECT_EQ(Missiles() - before, c.fires ? 1u : 0u);
    l->Update(20000);
    EXPECT_EQ(Missiles() - before, c.fires ? 2u : 0u);
    l->Kill();
  }
}

TEST_F(LauncherTest, TheMissileStarts1500BeyondTheVehicleAnd500AboveAimedAtIt) {
  // The start lies on the line from the launcher through the vehicle. Here (3000, 4000) is 5000
  // long, so 1500 more adds 900 and 1200, and the height is 100 + 500. With the vehicle right at
  // the launcher there is no direction, and +x is taken.
  EXPECT_EQ(Xyz(ZoneMissileLauncher_LaunchPoint({0, 0, 0}, {3000, 100, 4000})), (std::vector<int>{3900, 600, 5200}));
  EXPECT_EQ(Xyz(ZoneMissileLauncher_LaunchPoint({0, 0, 0}, {0, 100, 0})), (std::vector<int>{1500, 600, 0}));
  // Across the world's seam the nearer way counts.
  EXPECT_EQ(Xyz(ZoneMissileLauncher_LaunchPoint({32000, 0, 0}, {-32000, 0, 0})), (std::vector<int>{-30500, 500, 0}));
  const std::vector<LauncherZone> none;
  ZoneMissileLauncher* l = Launcher(&none);
  DynamicObject* v = Vehicle({3000, 100, 4000});
  l->Update(20000);
  const auto missiles = objecttest::OwnersOf<HomingMissile>(Objects().physical);
  ASSERT_EQ(missiles.size(), 1u);
  EXPECT_EQ(Xyz(missiles[0]->position), (std::vector<int>{3900, 600, 5200}));
  ASSERT_NE(missiles[0]->target, nullptr);
  // The target follows the vehicle's own place, not the raised start point.
  EXPECT_EQ(Xyz(missiles[0]->target->GetPosition()), Xyz(v->position));
}

TEST_F(LauncherTest, ATableReachingPastItsBlockIsRefused) {
  db::LevelDataProperty table = db::LauncherZonesProperty(0, {{0, 0, 0, 0, 10, 10}, {0, 0, 0, 0, 10, 10}});
  // The head now claims far more than the two rows that follow it. The launcher must be refused
  // when it is made, before an update could read past the block.
  table.head = db::PropertyI32(1000);
  EXPECT_EQ(LauncherOf(&table), nullptr);
  // The largest unsigned value must be refused too, instead of wrapping round to something small.
  EXPECT_EQ(Make<ZoneMissileLauncher>(Template(kZoneMissileLauncherType, false), {PropertyKeyU32(2, uint32_t(-1))}),
            nullptr);
}

// The limit object stands at height 1000 unless a case says otherwise, which matters for the
// relative limit and for the radius.
class AltitudeTest : public TriggersTest {
 protected:
  AltitudeLimit* Limit(const std::vector<db::LevelProperty>& properties, ShortVector at = {0, 1000, 0}) {
    return Make<AltitudeLimit>(Template(kAltitudeLimitType, false, {}, 0x102), properties, at);
  }
};

// In the comments a is 2000 less the height above the limit, and the interval is 40000 + 10 * a
// µs. Each update throws one sprite at once and then one per full interval exceeded: at 1001,
// 119980 µs is exactly two intervals and gives 2, while 1 µs more gives 3.
TEST_F(AltitudeTest, DebrisComesFasterAndTighterTheHigherTheObjectFlies) {
  struct Case {
    int16_t height;  // limit 1000
    uint32_t dt;
    size_t sprites;
  } cases[] = {
      {1000, 200000, 0},                    // at the limit: nothing
      {1001, 1, 1},                         // a = 1999: one at once
      {1001, 119980, 2},                    // then every 59,990 µs
      {1001, 119981, 3}, {2999, 80020, 2},  // a = 1: every 40,010 µs
      {2999, 80021, 3},  {20000, 80021, 3}, {1001, 0, 0},
  };
  AltitudeLimit* l = Limit({PropertyKeyU16(3, 1000)});
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(AltitudeLimit_DebrisInterval(1999), 59990u);
  EXPECT_EQ(AltitudeLimit_DebrisInterval(1), 40010u);
  DynamicObject* v = Vehicle({0, 0, 0});
  for (const Case& c : cases) {
    // The same limit object serves every case, so the pool is emptied to count one update's
    // sprites.
    world->particles.Clear();
    v->position.y = c.height;
    l->Update(c.dt);
    EXPECT_EQ(DebrisCount(), c.sprites) << c.height << " " << c.dt;
  }
  EXPECT_EQ(player.hints.front(), (std::pair<int32_t, bool>{46, false}));
}

// At 8000 above the limit the interval is still the 40010 µs of a = 1: a step of 400100 is ten of
// these and gives 10 sprites.
TEST_F(AltitudeTest, FarAboveTheLimitEverySpriteIsAimedAtThePredictedPosition) {
  AltitudeLimit* l = Limit({PropertyKeyU16(3, 1000)});
  DynamicObject* v = Vehicle({1000, 9000, -2000});
  v->velocity = {4000, 0, -800};
  l->Update(400100);
  const auto sprites = objecttest::Particles(world->particles);
  ASSERT_EQ(sprites.size(), 10u);
  // The aim leads the vehicle by a fortieth of its velocity: 1000 + 4000 / 40 = 1100 and -2000 -
  // 800 / 40 = -2020.
  const ShortVector predicted{1100, 9000, -2020};
  for (const Particle* p : sprites) {
    EXPECT_LE(std::abs(p->position.x - v->position.x), 1000);  // the spread's minimum of 2000
    EXPECT_LE(std::abs(p->position.z - v->position.z), 1000);
    EXPECT_GE(p->position.y, 9000);
    const float dx = predicted.x - p->position.x, dy = predicted.y - p->position.y, dz = predicted.z - p->position.z;
    const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
    // Each sprite flies at 4000 from its own start towards the predicted point, so the direction
    // is worked out anew for every one. The tolerance allows for rounding to whole units.
    EXPECT_NEAR(p->velocity.x, dx / d * 4000, 1.5);
    EXPECT_NEAR(p->velocity.y, dy / d * 4000, 1.5);
    EXPECT_NEAR(p->velocity.z, dz / d * 4000, 1.5);
  }
}

// The radius is measured in height as well: the object is at 1000, so a vehicle at 1400 is within
// 500 and one at 1500 is on the edge, which is outside. With key 5 the limit is added to the
// object's height, 1000 + 100, and 1100 itself is not yet above it.
TEST_F(AltitudeTest, ItsRadiusAndRelativeHeightAndAHeldItemLimitWhereItActs) {
  struct Case {
    const char* what;
    std::vector<db::LevelProperty> properties;
    ShortVector vehicle;
    bool throws;
  } cases[] = {
      {"inside the radius", {PropertyKeyU16(3, 100), PropertyKeyU16(4, 500)}, {0, 1400, 0}, true},
      {"on the radius", {PropertyKeyU16(3, 100), PropertyKeyU16(4, 500)}, {0, 1500, 0}, false},
      {"relative: above the object", {PropertyKeyU16(3, 100), PropertyU8(5, 1)}, {0, 1101, 0}, true},
      {"relative: below it", {PropertyKeyU16(3, 100), PropertyU8(5, 1)}, {0, 1100, 0}, false},
      {"absolute", {PropertyKeyU16(3, 100)}, {0, 101, 0}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    world->particles.Clear();
    AltitudeLimit* l = Limit(c.properties);
    ASSERT_NE(l, nullptr);
    Vehicle(c.vehicle);
    // Shorter than the shortest interval of 40010 µs, so a vehicle above the limit gets exactly
    // one sprite.
    l->Update(20000);
    EXPECT_EQ(DebrisCount(), c.throws ? 1u : 0u);
    l->Kill();
  }
  // The controlled object counts in place of the vehicle.
  world->particles.Clear();
  AltitudeLimit* l = Limit({PropertyKeyU16(3, 100)});
  // The vehicle at 0 is below the limit of 100 and would throw nothing; the sprite can come only
  // from the controlled object at 500.
  Vehicle({0, 0, 0});
  player.controlled = Body({0, 500, 0});
  l->Update(20000);
  EXPECT_EQ(DebrisCount(), 1u);
  player.items.Add(60);
  // Key 6 names an item that makes the limit needless: if the player holds it, the object is
  // killed while being made.
  EXPECT_TRUE(Killed(Limit({PropertyKeyU16(6, 60)})));
  EXPECT_TRUE(Killed(Limit({PropertyKeyU16(6, 0)})));  // item 0 is always held
  EXPECT_FALSE(Killed(Limit({PropertyKeyU16(6, 61)})));
}

}  // namespace

// The sample set's records: as the game loads them, each template makes its
// class with its shape, the deformer its rectangle, and the kit holds the
// beam's texture at Graphic 0 and the grass at its own graphic.
namespace {

class SampleTriggersTest : public testsupport::SampleWorldTest {
 protected:
  void SetUp() override {
    SampleWorldTest::SetUp();
    // Catch_Try turns an error raised by the loader into a status, so a failed overlay stops the
    // test here and not later at a missing record.
    ASSERT_STATUS(Catch_Try([] { Preload_LoadOverlay(0); }), 0);
    ASSERT_STATUS(Catch_Try([] { Preload_LoadOverlay(48); }), 0);
  }
  template <class T>
  T* Make(uint16_t id) {
    const int16_t at[3] = {0, 0, 0};
    GameObject* o =
        ObjectFactory_Create(static_cast<int16_t>(id), nullptr, at, nullptr, -1, kCreateLocal, NoObjectHandle);
    // Null means either that nothing was created or that the template made another class, so a
    // null check in the tests covers both.
    return o ? dynamic_cast<T*>(o) : nullptr;
  }
};

// Checks the sample data against the classes that read it: a wrong type number, shape id or
// property in a template shows up here before it does in a level.
TEST_F(SampleTriggersTest, EachTemplateMakesItsClassWithItsShape) {
  EXPECT_NE(Make<ProximityActivator>(db::kSampleActivatorTemplate), nullptr);
  EXPECT_NE(Make<ProximityTimerTrigger>(db::kSampleTimerTriggerTemplate), nullptr);
  EXPECT_NE(Make<ZoneMissileLauncher>(db::kSampleLauncherTemplate), nullptr);
  EXPECT_NE(Make<AltitudeLimit>(db::kSampleAltitudeLimitTemplate), nullptr);
  auto* gate = Make<PassThroughGate>(db::kSamplePassGateTemplate);
  ASSERT_NE(gate, nullptr);
  EXPECT_EQ(gate->graphicId, uint16_t(db::kSampleTriggerGateShape));
  EXPECT_EQ(gate->scale, db::kSampleTriggerGateRadius);
  auto* reward = Make<RewardGate>(db::kSampleRewardGateTemplate);
  ASSERT_NE(reward, nullptr);
  auto* transmitter = Make<ChargeTransmitter>(db::kSampleTransmitterTemplate);
  ASSERT_NE(transmitter, nullptr);
  EXPECT_NE(transmitter->flags & kFlagControllable, 0u);
  auto* barrier = Make<BeamBarrier>(db::kSampleBarrierTemplate);
  ASSERT_NE(barrier, nullptr);
  EXPECT_EQ(barrier->flags & kFlagCollidable, 0u);
  EXPECT_EQ(barrier->halfLength, 300);  // the default length
  EXPECT_EQ(barrier->itemId, db::kSampleBarrierItem);
  auto* deformer = Make<TerrainDeformer>(db::kSampleDeformerTemplate);
  ASSERT_NE(deformer, nullptr);
  // Compared as one list in the order of the deformer's record: size, drop, morph time and the two
  // holds. Two swapped fields would therefore show.
  EXPECT_EQ(std::vector<int>({deformer->width, deformer->depth, deformer->drop, deformer->morph, deformer->holdCaptured,
                              deformer->holdFlat}),
            (std::vector<int>{1024, 1024, 300, 2000, 3000, 3000}));
  auto* site = Make<ClaimableSite>(db::kSampleSiteTemplate);
  ASSERT_NE(site, nullptr);
  EXPECT_EQ(site->side, 18);
  EXPECT_NE(site->flags & kFlagCollidable, 0u);
  // Workers find work only among what their scans see: a site without the
  // live-target bit is never claimed.
  EXPECT_NE(site->flags & kFlagLiveTarget, 0u);
  // The cast to the base class would succeed for any dynamic object, so it is the graphic that
  // tells this is the post.
  auto* post = Make<DynamicObject>(db::kSampleBarrierPostTemplate);
  ASSERT_NE(post, nullptr);
  EXPECT_EQ(post->graphicId, uint16_t(db::kSampleBarrierPostShape));
  for (int16_t shape :
       {db::kSampleTriggerGateShape, db::kSampleBarrierPostShape, db::kSampleSiteShape, db::kSampleTransmitterShape})
    EXPECT_NE(Resource_Entry(ResourceTable::Shape, shape), nullptr) << shape;
  EXPECT_NE(Resource_Entry(ResourceTable::Creature, kBeamBarrierEffectTemplate), nullptr);
  EXPECT_NE(Resource_Entry(ResourceTable::Graphic, db::kSampleBeamGraphic), nullptr);
  EXPECT_NE(Resource_Entry(ResourceTable::Graphic, db::kSampleGrassGraphic), nullptr);
}

class SampleTriggerDrawTest : public turrettest::DrawTest {
 protected:
  SampleTriggerDrawTest() {
    // The shapes get consecutive numbers from the gate's on, so their order in the list must match
    // the order of the shape constants.
    const std::vector<db::Bytes> shapes = db::SampleTriggerShapes();
    for (size_t k = 0; k < shapes.size(); ++k)
      Table(ResourceTable::Shape).Put(static_cast<int32_t>(db::kSampleTriggerGateShape + k), shapes[k]);
    // Indexed by template id, hence one more than the last id. Every slot starts with type 0xFFFF,
    // so one that is not filled in below does not pass for a real type.
    std::vector<db::ObjectTemplateData> templates(db::kSampleBarrierPostTemplate + 1);
    for (db::ObjectTemplateData& t : templates) t.typeMinusOne = 0xFFFF;
    db::AddSampleTriggerTemplates(templates);
    for (uint16_t id = db::kSampleActivatorTemplate; id <= db::kSampleBarrierPostTemplate; ++id)
      PutTemplate(static_cast<int16_t>(id), templates[id]);
  }
};

// One picture: the gate ring ahead, its spinner turned; the site with its
// vanes opening one after another; the transmitter half charged; a post.
TEST_F(SampleTriggerDrawTest, TheShapesDrawAndTheirPartsTurnWithTheirChannels) {
  frame.FillWords(0);
  auto* gate = Make<PassThroughGate>(db::kSamplePassGateTemplate, {0, -300, 2600});
  ASSERT_NE(gate, nullptr);
  gate->level = 9000;
  auto* site = Make<ClaimableSite>(db::kSampleSiteTemplate, {-500, -250, 1200});
  ASSERT_NE(site, nullptr);
  auto* transmitter = Make<ChargeTransmitter>(db::kSampleTransmitterTemplate, {450, -300, 1300});
  ASSERT_NE(transmitter, nullptr);
  auto* post = Make<DynamicObject>(db::kSampleBarrierPostTemplate, {150, -250, 1000});
  ASSERT_NE(post, nullptr);
  DrawFrame();
  const size_t closed = Lit();
  // At least a fortieth of the screen, 1920 pixels, must be lit: enough to tell a drawn scene from
  // an empty one.
  EXPECT_GT(closed, 320u * 240u / 40);
  // The second picture is drawn into the same frame, so the first has to be copied out before it
  // is cleared.
  std::vector<uint16_t> before(320 * 240);
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 320; ++x) before[size_t(y) * 320 + x] = static_cast<uint16_t>(frame.At(x, y));
  site->claimTimer = 150000;  // channel 1 full, 2 starting
  // Only the site's timer and this level change between the pictures, and nothing is updated, so
  // every pixel that differs comes from parts following their channels. At 40000 channels 1 to 3
  // are full and 4 and 5 part way.
  transmitter->level = 40000;
  // Without clearing, pixels of the first picture would remain where a part has moved away, and
  // the comparison would miss them.
  frame.FillWords(0);
  DrawFrame();
  EXPECT_FALSE(frame.Save("sample-triggers").empty());
  size_t changed = 0;
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 320; ++x) changed += before[size_t(y) * 320 + x] != frame.At(x, y);
  EXPECT_GT(changed, 50u);
}

}  // namespace
