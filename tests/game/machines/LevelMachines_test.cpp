// The level's machines: the ramp builder's release, shaping and rising
// water, the countdown trigger's countdowns, burning, hit points and link
// list, the emerging structure's rise, and the alarm beacon's alarm.
#include "game/machines/LevelMachines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "game/landscape/Landscape.h"
#include "game/landscape/Map.h"
#include "game/machines/LevelHooks.h"
#include "game/objects/ObjectFactory.h"
#include "game/objects/ObjectPlayer.h"
#include "game/sound/SoundEffect.h"
#include "kit/core/Resource.h"
#include "tests/game/objects/ObjectFixture.h"

namespace {

namespace db = databuilder;

constexpr int16_t kTemplate = 170, kBodyTemplate = 171;

// A player whose vehicle and owned item a test sets directly, and which keeps the hints and items
// it is given.
class FakePlayer final : public ObjectPlayer {
 public:
  DynamicObject* GetCurrentObject() override { return vehicle; }
  DynamicObject* PrepareFrame(int32_t) override { return vehicle; }
  int32_t ReadControls(int32_t, DynamicObject*) override { return 0; }
  void DrawOverlay(void*, RenderView*) override {}
  void ShowHintOnce(int32_t hint, bool silent) override { hints.push_back({hint, silent}); }
  bool GiveItem(uint32_t id, int32_t) override {
    given.push_back(id);
    return true;
  }
  // Item 0 stands for no requirement, so it counts as held by everyone.
  bool HasItem(uint32_t id) const override { return id == 0 || id == owned; }
  DynamicObject* vehicle = nullptr;
  uint32_t owned = 0;
  std::vector<std::pair<int32_t, bool>> hints;
  std::vector<uint32_t> given;
  // In the object manager's player list, as a player controller is.
  ObjectListNode node;
};
// The player hooks are plain function pointers and cannot capture the fixture, so they reach its
// player through this.
FakePlayer* Local = nullptr;

// Every kind of damage taken whole.
constexpr uint8_t kWholeDamage[40] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1,
                                      0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};

// A vehicle that keeps the damage it takes.
class Target final : public DynamicObject {
 public:
  // Without a profile that takes each kind of damage whole, the amounts would depend on the kind
  // that the machine deals.
  Target() { damageProfile = kWholeDamage; }
  // The hit as given, before its scaling over the step.
  void TakeDamage(int16_t amount, const DamageRecord* record, ObjectHandle) override {
    taken.push_back(record ? record->amount : amount);
  }
  int32_t HandleSignal(DynamicObject*, uint32_t, int32_t code, intptr_t) override {
    signals.push_back(code);
    return 0;
  }
  std::vector<int16_t> taken;
  std::vector<int32_t> signals;
};

class LevelMachinesTest : public objecttest::ObjectTest {
 protected:
  LevelMachinesTest() {
    PutFlatMap(4, -4);  // ground 128, water -1024 >> 8
    PutSphere(1, 100);
    PutTemplate(kBodyTemplate, Template(4, 0));
    // Player_Hooks is global, so it is copied before being changed and put back by the destructor,
    // which also clears Local before the player it points to is gone.
    savedPlayers = Player_Hooks;
    Local = &player;
    Player_Hooks.first = +[]() -> ObjectPlayer* { return Local; };
    Player_Hooks.vehicleOf = +[](ObjectPlayer* p) { return static_cast<FakePlayer*>(p)->vehicle; };
    Table(ResourceTable::SoundFX).Put(kRampStartSound, std::vector<uint8_t>(16, 23));
    Table(ResourceTable::SoundFX).Put(kTriggerWarningSound, std::vector<uint8_t>(16, 50));
    Table(ResourceTable::SoundFX).Put(kAlarmSound, std::vector<uint8_t>(16, 14));
  }
  ~LevelMachinesTest() override {
    Player_Hooks = savedPlayers;
    Local = nullptr;
  }

  static db::ObjectTemplateData Template(uint16_t type, uint32_t maximum) {
    db::ObjectTemplateData t;
    t.typeMinusOne = static_cast<uint16_t>(type - 1);
    t.graphic = 1;
    t.lists = 0x107;
    t.dynamic = db::DynamicTemplate{};
    db::ByteWriter w;
    // The class data opens with the maximum count; a ramp builder made with 0 does not wait for
    // deliveries.
    w.U32(maximum).I16(0).I16(0).I16(0);
    t.classData = w.Data();
    return t;
  }
  template <class T>
  T* Make(uint16_t type, uint32_t maximum, const std::vector<db::LevelProperty>& properties = {},
          ShortVector at = {0, 128, 0}) {
    // The same template number is written anew on each call, so a test can make machines of
    // different types and maxima in turn. A refused record comes back as null.
    PutTemplate(kTemplate, Template(type, maximum));
    const int16_t p[3] = {at.x, at.y, at.z};
    GameObject* o = ObjectFactory_Create(kTemplate, properties.empty() ? nullptr : PropertyList(properties), p, nullptr,
                                         -1, kCreateLocal, NoObjectHandle);
    return dynamic_cast<T*>(o);
  }
  DynamicObject* Body() {
    const int16_t p[3] = {0, 0, 0};
    return ObjectFactory_Create(kBodyTemplate, nullptr, p, nullptr, -1, kCreateLocal, NoObjectHandle)->AsDynamic();
  }
  // A sound is known by its sample: the playing effects are compared with the resource entry of
  // that number. The count bounds the walk, so it ends even where the links do not.
  bool Played(int32_t id) {
    SoundEffect* s = SoundEffect_First();
    for (uint32_t i = 0; s && i < SoundEffect_Count(); ++i, s = s->next)
      if (s->sample == Resource_Entry(ResourceTable::SoundFX, id)) return true;
    return false;
  }
  static int8_t CellByte(int16_t x, int16_t z) {
    // The masked cell is cast to a signed byte so that ground below zero reads as negative. One
    // unit is 32 of height: 4 stands for 128.
    return static_cast<int8_t>(LandscapeMap_Cell(Landscape_CurrentMap(), x, z) & kMapCellHeight);
  }

  FakePlayer player;
  PlayerHooks savedPlayers{};
};

db::LevelProperty U8(uint32_t key, uint8_t v) { return {key, {v}}; }

// The builder needs 3 deliveries and raises its strip by 640. It waits while short of them, then
// runs down a release delay of 1 s, and after that shapes the ground over 4 s.
TEST_F(LevelMachinesTest, ARampBuilderWaitsUntilFullThenDelaysASecondAndShapes) {
  auto* r = Make<RampBuilder>(kRampBuilderType, 3, {{23, db::PropertyU16(640)}});
  ASSERT_NE(r, nullptr);
  // Two of three: neither the delay nor the remaining time moves, and the ground stays at 4.
  r->AddCount(2);
  r->Update(20000);
  EXPECT_EQ(r->releaseDelay, 1000000u);
  EXPECT_EQ(r->remaining, 4000000u);
  EXPECT_EQ(CellByte(0, 256), 4);
  // The third delivery is accepted and fills the builder, which lets the delay start.
  EXPECT_TRUE(r->Absorb(Body()));
  r->Update(500000);
  EXPECT_EQ(r->releaseDelay, 500000u);
  EXPECT_FALSE(Played(kRampStartSound));
  r->Update(500000);
  EXPECT_EQ(r->releaseDelay, 0u);
  EXPECT_TRUE(Played(kRampStartSound));
  // The update that ends the delay also counts in full for the shaping: 4,000,000 - 500,000.
  EXPECT_EQ(r->remaining, 3500000u);
  // Both ends sampled at ground 128 plus the offset: the strip rises.
  EXPECT_EQ(r->startHeight, 128 + 640);
  EXPECT_GT(CellByte(0, 256), 4);
  // Signal 2 cuts the work short: one more update of 20 ms finishes what had 3.5 s left.
  r->HandleSignal(nullptr, 0, 2, 0);
  r->Update(20000);
  EXPECT_EQ(r->remaining, 0u);
  // (128 + 640) >> 5 = 24.
  EXPECT_EQ(CellByte(0, 256), (128 + 640) >> 5);
  EXPECT_EQ(CellByte(256, 256), (128 + 640) >> 5);
  EXPECT_EQ(CellByte(0, 1024 + 256), 4);  // the strip ends at its extent
  // Both are cleared once the ramp is done, so a finished builder has no room for more deliveries.
  EXPECT_EQ(r->count, 0);
  EXPECT_EQ(r->maximum, 0);
}

TEST_F(LevelMachinesTest, ALongRampsProductStaysExact) {
  // 20 s: (target - h) x elapsed passes 32 bits halfway.
  auto* r = Make<RampBuilder>(kRampBuilderType, 0, {{23, db::PropertyU16(2000)}, U8(24, 20)});
  // An update of no time gets the shaping under way, so that the remaining time can then be set by
  // hand.
  r->Update(0);
  // After the next 20,000 this leaves 10 of the 20 s. The product is then 2000 x 10,000,000 =
  // 20,000,000,000, far over 32 bits, and half of the 2000 must have been added: 1128 >> 5 = 35.
  r->remaining = 10000000 + 20000;
  r->Update(20000);
  EXPECT_EQ(CellByte(0, 256), (128 + 1000) >> 5);
}

// Property 25 makes the builder raise the water and not the ground. Over the 4 s, 4,000,000 / 1024
// is cut to 3906, and 3906 x 1024 / 4000 is cut to 999. The water therefore stops short of the
// 1024 asked for, and the test holds it to that.
TEST_F(LevelMachinesTest, TheWaterRisesByElapsedMicrosecondsOver1024AgainstTheSeconds) {
  auto* r = Make<RampBuilder>(kRampBuilderType, 0, {U8(25, 1), {23, db::PropertyU16(1024)}});
  const int16_t start = LandscapeMap_WaterLevel(Landscape_CurrentMap());
  // 400 steps of 10 ms are exactly the 4 s. The bound keeps a builder that does not finish from
  // hanging the test.
  for (int i = 0; i < 400 && r->remaining; ++i) r->Update(10000);
  EXPECT_EQ(r->remaining, 0u);
  EXPECT_EQ(LandscapeMap_WaterLevel(Landscape_CurrentMap()) - start, 999);
}

// Property 24 gives the trigger 10 s. With 4 s left the result is 10 / 2 + 4 = 9 s, and with 20 s
// left it is cut to 10. A slow trigger multiplies by four.
TEST_F(LevelMachinesTest, ADestroyedTriggerStartsOrShortensTheLevelsCountdown) {
  const struct {
    const char* what;
    int32_t left;
    bool slow;
    int32_t after;
  } cases[] = {
      {"4 s left: half of 10 and the 4", 4000000, false, 9000000},
      {"20 s left: its own 10", 20000000, false, 10000000},
      {"none running", 0, false, 10000000},
      {"slow: four times as long", 0, true, 40000000},
  };
  for (const auto& c : cases) {
    world->level.countdown = c.left;
    // Set to 1 beforehand, so that the check below shows Die clearing it.
    world->level.countdownEffects = 1;
    world->level.countdownSecondStage = 0;
    auto* t = Make<CountdownTrigger>(kCountdownTriggerType, 0, {U8(24, 10)});
    t->slow = c.slow;
    t->Die(NoObjectHandle);
    EXPECT_EQ(world->level.countdown, c.after) << c.what;
    EXPECT_EQ(world->level.countdownEffects, 0) << c.what;
    t->Kill();
  }
}

TEST_F(LevelMachinesTest, ADestroyedTriggersItemGoesToEveryPlayer) {
  // The local player and another machine's, both in the player list; a
  // trigger of hint 12 marks hint 35 of the last one seen.
  FakePlayer other;
  for (FakePlayer* p : {&player, &other}) {
    // The node gets the pointer as an ObjectPlayer, the base type, and not as a FakePlayer.
    p->node.owner = static_cast<ObjectPlayer*>(p);
    Objects().players.Append(&p->node);
  }
  auto* t = Make<CountdownTrigger>(kCountdownTriggerType, 0, {{22, db::PropertyI32(12)}});
  t->itemId = 41;
  t->Die(NoObjectHandle);
  EXPECT_EQ(player.given, std::vector<uint32_t>{41});
  EXPECT_EQ(other.given, std::vector<uint32_t>{41});
  // The other player was appended last, so it is the one that gets hint 35, and silently.
  EXPECT_NE(std::find(other.hints.begin(), other.hints.end(), std::pair<int32_t, bool>{35, true}), other.hints.end());
  t->Kill();
  // The nodes live inside players that are about to go, one of them on this stack, so they must
  // leave the manager's list before the test returns.
  for (FakePlayer* p : {&player, &other}) p->node.Unlink();
}

// The hit points grow as the countdown runs: with 5 of 10 s left they are 1000 x 5 / 10 = 500, and
// with 1 s left 900. A countdown of 40 s, longer than the trigger's own, would come out below zero
// and is held at 0.
TEST_F(LevelMachinesTest, TheTriggersHitPointsShowTheCountdownAndStopAtEmpty) {
  const struct {
    int32_t left;
    uint16_t hitPoints;
  } cases[] = {{5000000, 500}, {1000000, 900}, {40000000, 0}, {10000000, 0}};
  for (const auto& c : cases) {
    auto* t = Make<CountdownTrigger>(kCountdownTriggerType, 0, {U8(24, 10), U8(28, 1)});
    t->maxHitPoints = 1000;
    t->lifeState = 1;
    world->level.countdown = c.left;
    world->level.countdownSecondStage = 0;
    t->Update(20000);
    EXPECT_EQ(t->hitPoints, c.hitPoints) << c.left;
    t->Kill();
  }
  // The countdown at its end: the trigger is whole again.
  auto* t = Make<CountdownTrigger>(kCountdownTriggerType, 0, {U8(24, 10), U8(28, 1)});
  t->maxHitPoints = 1000;
  t->hitPoints = 0;
  t->lifeState = 1;
  // At zero the trigger leaves its wrecked state for life state 3 with full hit points, even
  // though it started from none.
  world->level.countdown = 0;
  t->Update(20000);
  EXPECT_EQ(t->lifeState, 3);
  EXPECT_EQ(t->hitPoints, 1000);
}

// The amounts fit 800 + 4 x (1000 - distance): 804 at 999 and 4800 at the centre. At exactly 1000
// there is no burn. Each hit comes with one signal.
TEST_F(LevelMachinesTest, TheTriggerBurnsAVehicleCloserThan1000) {
  const struct {
    int16_t distance;
    std::vector<int16_t> taken;
  } cases[] = {{999, {804}}, {1000, {}}, {0, {4800}}};
  for (const auto& c : cases) {
    Target v;
    v.position = {c.distance, 128, 0};
    // The vehicle belongs to this pass of the loop, so the player's pointer to it is cleared again
    // at the end.
    player.vehicle = &v;
    auto* t = Make<CountdownTrigger>(kCountdownTriggerType, 0, {U8(24, 10)});
    t->Update(2000000);
    EXPECT_EQ(v.taken, c.taken) << c.distance;
    EXPECT_EQ(v.signals.size(), c.taken.size()) << c.distance;
    t->Kill();
    player.vehicle = nullptr;
  }
}

TEST_F(LevelMachinesTest, AnOwnTimerCountsDownWarnsAndBringsTheLinksBack) {
  auto* link = new Target;
  link->levelIndex = 4;
  db::ByteWriter links;
  // A list of one link. The number is the target's level index plus one, so 5 names the object
  // with index 4.
  links.U32(1).U32(5);
  // Property 24 gives the timer 2 s and 25 makes it the trigger's own, apart from the level's
  // countdown.
  auto* t = Make<CountdownTrigger>(kCountdownTriggerType, 0, {U8(24, 2), U8(25, 1), U8(28, 1), {21, links.Data()}});
  ASSERT_NE(t, nullptr);
  // Activation looks up the links and sends signal 7. Destruction sends 8, and the trigger's
  // return sends 7 again.
  t->OnActivate();
  EXPECT_EQ(link->signals, std::vector<int32_t>{7});
  // A full 65535 reads as -1 in the signed 16-bit result.
  EXPECT_EQ(t->GetAttribute(2), int16_t(65535u));
  t->Destroy();
  EXPECT_EQ(link->signals, (std::vector<int32_t>{7, 8}));
  EXPECT_EQ(t->wreckTimer, 2000000u);
  EXPECT_EQ(t->GetAttribute(1), 1);
  // Ends the sounds started so far, so that the checks below concern just what the timer plays.
  SoundEffect_DestroyAll();
  // 89 steps of 20 ms take 1,780,000 from the 2,000,000, which leaves 220,000, one step before the
  // warning.
  for (int i = 0; i < 89; ++i) t->Update(20000);
  EXPECT_FALSE(Played(kTriggerWarningSound));
  t->Update(20000);  // from 220,000 to 200,000
  EXPECT_TRUE(Played(kTriggerWarningSound));
  // Ten more steps use up the last 200,000, and the trigger comes back.
  for (int i = 0; i < 10; ++i) t->Update(20000);
  EXPECT_EQ(t->lifeState, 3);
  EXPECT_EQ(link->signals, (std::vector<int32_t>{7, 8, 7}));
  delete link;
}

// The first number is the count of links that follow. A count of 2 with one link behind it makes
// the creation fail, while a count of 0 is a valid, empty list.
TEST_F(LevelMachinesTest, TheLinkListIsReadOnceAndALongCountRefusesTheRecord) {
  db::ByteWriter one, shortList, none;
  one.U32(1).U32(3);
  shortList.U32(2).U32(3);
  none.U32(0);
  EXPECT_NE(Make<CountdownTrigger>(kCountdownTriggerType, 0, {{21, one.Data()}}), nullptr);
  EXPECT_EQ(Make<CountdownTrigger>(kCountdownTriggerType, 0, {{21, shortList.Data()}}), nullptr);
  auto* t = Make<CountdownTrigger>(kCountdownTriggerType, 0, {{21, none.Data()}});
  ASSERT_NE(t, nullptr);
  EXPECT_TRUE(t->links.empty());
  EXPECT_EQ(Make<CountdownTrigger>(kCountdownTriggerType, 0, {U8(26, 1)}), nullptr);
}

// The second case has its ground at -10 x 32 = -320, so the depth, the rise and the cell heights
// all have to work with negative numbers.
TEST_F(LevelMachinesTest, TheStructureRisesFromItsDepthToTheGroundEvenBelowZero) {
  const struct {
    int8_t ground;
    int32_t height;
  } cases[] = {{4, 128}, {-10, -320}};
  for (const auto& c : cases) {
    PutFlatMap(c.ground, -8);
    // Property 22 is the depth, 640. Property 21 asks for a size of 300, which comes out as 256.
    auto* s = Make<EmergingStructure>(kEmergingStructureType, 0,
                                      {{21, db::PropertyU16(300)}, {22, db::PropertyU16(640)}}, {0, 0, 0});
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->size, 256);
    EXPECT_EQ(s->groundHeight, c.height);
    // The first update puts the structure at its full depth below the ground. It stays there until
    // it is signalled.
    s->Update(16384);
    EXPECT_EQ(s->height, c.height - 640);
    EXPECT_EQ(s->position.y, c.height - 640);
    // Not risen: no damage.
    const uint16_t hp = s->hitPoints;
    s->TakeDamage(100, nullptr, NoObjectHandle);
    EXPECT_EQ(s->hitPoints, hp);
    s->HandleSignal(nullptr, 0, 7, 0);
    s->HandleSignal(nullptr, 0, 8, 0);
    // The rise covers 640 in about 320 updates, so 2 per update of 16,384 microseconds. The bound
    // of 1000 ends the loop if the structure does not move.
    int updates = 0;
    while (s->height < c.height && updates < 1000) s->Update(16384), ++updates;
    EXPECT_EQ(s->height, c.height);
    EXPECT_NEAR(updates, 320, 1);  // about 5.2 s
    // One update more, to show that the height stops at the ground and does not run past it.
    s->Update(16384);
    EXPECT_EQ(s->height, c.height);
    // x = 255 is still inside the size of 256. The shift keeps the sign: -320 >> 5 = -10.
    EXPECT_EQ(CellByte(255, 0), c.height >> 5);
    s->Kill();
  }
}

TEST_F(LevelMachinesTest, AnAlarmStartsForAVehicleOfAnotherSideWithinItsRadius) {
  const struct {
    const char* what;
    int32_t vehicleSide;
    int16_t distance;
    bool alarm;
  } cases[] = {
      {"a side-2 vehicle within 2560", 2, 2500, true},
      {"the beacon's own side", 18, 100, false},
      {"beyond the radius", 2, 2600, false},
  };
  for (const auto& c : cases) {
    Target v;
    v.side = c.vehicleSide;
    v.position = {c.distance, 128, 0};
    player.vehicle = &v;
    // Property 22 gives the 8 s of the alarm. The beacon gets no side here and comes out as side
    // 18, so a vehicle of side 2 is foreign to it.
    auto* b = Make<AlarmBeacon>(kAlarmBeaconType, 0, {{6, db::PropertyI32(2)}, U8(22, 8)});
    ASSERT_EQ(b->side, 18);
    b->Update(20000);
    // The 8 s plus 500,001 microseconds. The update that starts the alarm does not yet take its
    // own time off.
    EXPECT_EQ(b->alarmTimer, c.alarm ? 8500001u : 0u) << c.what;
    b->Kill();
    player.vehicle = nullptr;
  }
  Target v;
  v.side = 2;
  v.position = {100, 128, 0};
  player.vehicle = &v;
  auto* b = Make<AlarmBeacon>(kAlarmBeaconType, 0, {{6, db::PropertyI32(2)}, U8(22, 8)});
  b->Update(20000);
  // Not restarted while more than its 8 s remain.
  b->Update(400000);
  // 8,100,001 is still over 8,000,000, so the vehicle nearby does not restart the alarm. The next
  // 200,000 bring it to 7,900,001, and it is set to the full time again.
  EXPECT_EQ(b->alarmTimer, 8500001u - 400000u);
  EXPECT_GT(b->level, 0);
  EXPECT_TRUE(Played(kAlarmSound));
  b->Update(200000);
  EXPECT_EQ(b->alarmTimer, 8500001u);
  // The attract mode's levels run the alarm without its sound.
  const LevelHooks saved = Level_Hooks;
  Level_Hooks.demoMode = +[]() { return true; };
  SoundEffect_DestroyAll();
  // Ending all sounds leaves the beacon with a pointer to an effect that is gone, so it is cleared
  // by hand.
  b->sound = nullptr;
  auto* quiet = Make<AlarmBeacon>(kAlarmBeaconType, 0, {{6, db::PropertyI32(2)}, U8(22, 8)});
  quiet->Update(20000);
  EXPECT_EQ(quiet->alarmTimer, 8500001u);
  // The first update starts the alarm; the level begins to climb with the second.
  quiet->Update(20000);
  EXPECT_GT(quiet->level, 0);
  EXPECT_FALSE(Played(kAlarmSound));
  EXPECT_EQ(quiet->sound, nullptr);
  quiet->Kill();
  // The hook table is global, so demo mode is taken back before the first beacon is used again.
  Level_Hooks = saved;
  // Silenced by a signal 11: 10 s of quiet.
  b->HandleSignal(nullptr, 0, 11, 0);
  b->Update(20000);
  // The same timer now counts the quiet. The vehicle still stands 100 away, yet no alarm starts
  // and the sound is let go.
  EXPECT_EQ(b->alarmTimer, 10000000u - 20000u);
  EXPECT_EQ(b->sound, nullptr);
  player.vehicle = nullptr;
}

}  // namespace
