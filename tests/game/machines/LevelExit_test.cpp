// The level exit gate: the ring's pass test and the search for what comes
// near, its count and the side-18 and item rules, the level's completion
// marks, the carry to a linked gate, the start it sets, the approach line,
// glow and hum, its death, deliveries; and the radar markers' list.
#include "game/machines/LevelExit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/base/Settings.h"
#include "game/machines/LevelHooks.h"
#include "game/objects/ItemSet.h"
#include "game/objects/ObjectFactory.h"
#include "game/objects/WorldServices.h"
#include "game/sound/SoundEffect.h"
#include "kit/Windows/Net/Net.h"
#include "kit/core/Resource.h"
#include "tests/game/player/VehicleFixture.h"

namespace {

namespace db = databuilder;
using vehicletest::kStep;

constexpr int16_t kGateTemplate = 160, kBodyTemplate = 161, kMarkerTemplate = 162;
// PutSphere gives this shape a radius of 2 * kR = 800, twice the radius the gate reports as its
// ring.
constexpr int16_t kRingShape = 81;
// The ring's model radius 800: r = 400, the centre 400 up.
constexpr int32_t kR = 400;

// One call of the completeLevel hook, in the order of its arguments.
struct Exit {
  uint32_t level;
  int32_t entry;
  GameObject* object;
};
// These three lists are globals because the hooks that fill them are plain function pointers and
// can capture nothing. SetUp empties them before each test.
std::vector<Exit> Exits;
std::vector<std::string> Lines;
std::vector<int32_t> Flashes;

// A plain object that records the signals it is sent.
class Listening final : public DynamicObject {
 public:
  // Returning 0 leaves the signal at that; the test looks at the code and value kept here.
  int32_t HandleSignal(DynamicObject*, uint32_t, int32_t code, intptr_t value) override {
    signals.push_back({code, value});
    return 0;
  }
  std::vector<std::pair<int32_t, intptr_t>> signals;
};

// Registers itself for as long as it lives. The destructor empties the list it was registered
// with, so a listener on a test's stack must not outlive its scope in that list.
class Told final : public CreationListener {
 public:
  Told() { CreationListener_Register(own, this); }
  ~Told() { LinkList_Clear(own); }
  void OnObjectCreated(DynamicObject* o) override { told.push_back(o); }
  std::vector<DynamicObject*> told;
  ObjectList own;
};

class LevelExitTest : public vehicletest::VehicleTest {
 protected:
  // The base fixture comes first, since it sets up the world and tables that the shapes, templates
  // and texts go into. All of these must be in place before a test creates a gate.
  void SetUp() override {
    VehicleTest::SetUp();
    PutSphere(kRingShape, 2 * kR);
    db::ObjectTemplateData gate;
    // The template stores the type less one, here and in the two templates below.
    gate.typeMinusOne = kLevelExitPointType - 1;
    gate.graphic = kRingShape;
    gate.lists = 0x3;
    gate.dynamic = db::DynamicTemplate{};
    db::ByteWriter w;
    // The class data ends in 18 and 1. A gate without a next level of its own hands these to
    // completeLevel as level and entry, which the completion test reads back.
    w.U32(0).I16(0).I16(0).I16(0).U16(0).U32(18).U32(1);
    gate.classData = w.Data();
    PutTemplate(kGateTemplate, gate);
    PutSphere(1, 50);
    db::ObjectTemplateData body;
    body.typeMinusOne = 4 - 1;
    body.graphic = 1;
    body.lists = 0x907;  // searched for by gates
    body.dynamic = db::DynamicTemplate{};
    PutTemplate(kBodyTemplate, body);
    db::ObjectTemplateData marker;
    marker.typeMinusOne = kRadarMarkerType - 1;
    marker.lists = 0;
    PutTemplate(kMarkerTemplate, marker);
    // 351 is the format of the approach line and 242 the name that fills its %s for level 18. 352
    // is said when there is no next level, and 356 heads the line about a required item.
    for (const auto& [id, text] : {std::pair{351, "Go to %s"}, std::pair{352, "Out"}, std::pair{242, "Ridge Camp"},
                                   std::pair{356, "Need"}, std::pair{881, "Key"}}) {
      const std::string t = text;
      std::vector<uint8_t> bytes(t.begin(), t.end());
      // The texts are read as C strings, so each needs its closing zero.
      bytes.push_back(0);
      Table(ResourceTable::Text).Put(id, bytes);
    }
    Table(ResourceTable::SoundFX).Put(kGateHumSound, std::vector<uint8_t>(16, 26));
    // Both hook tables are global to the program. They are copied before any entry is replaced, so
    // that TearDown can put them back for the tests that follow.
    savedServices = World_Services;
    savedLevel = Level_Hooks;
    Exits.clear();
    Lines.clear();
    Flashes.clear();
    // The unary plus turns the lambda into a function pointer, which is why it must not capture
    // and writes to a global instead.
    World_Services.completeLevel = +[](uint32_t level, int32_t entry, GameObject* o) {
      Exits.push_back({level, entry, o});
      return int32_t{0};
    };
    World_Services.flashNear = +[](const ShortVector*, int32_t radius, int16_t) { Flashes.push_back(radius); };
    Level_Hooks.showText = +[](ObjectPlayer*, const char* text) { Lines.emplace_back(text); };
  }
  void TearDown() override {
    World_Services = savedServices;
    Level_Hooks = savedLevel;
    VehicleTest::TearDown();
  }

  // Gives null when the factory refuses the record or makes something other than a gate; the test
  // of refused keys depends on this. An empty property list is passed as no list at all.
  LevelExitPoint* Gate(const std::vector<db::LevelProperty>& properties = {}, ShortVector at = {0, 0, 0}) {
    const int16_t p[3] = {at.x, at.y, at.z};
    GameObject* o = ObjectFactory_Create(kGateTemplate, properties.empty() ? nullptr : PropertyList(properties), p,
                                         nullptr, -1, kCreateLocal, NoObjectHandle);
    return o ? dynamic_cast<LevelExitPoint*>(o) : nullptr;
  }
  DynamicObject* Body(ShortVector at) {
    const int16_t p[3] = {at.x, at.y, at.z};
    GameObject* o = ObjectFactory_Create(kBodyTemplate, nullptr, p, nullptr, -1, kCreateLocal, NoObjectHandle);
    return o ? o->AsDynamic() : nullptr;
  }
  // The point whose offset from the gate's ring centre, in its axes, is l.
  static ShortVector At(const LevelExitPoint& g, ShortVector l) {
    // The offset is centre minus point, so it is turned from the gate's axes into the world's and
    // then subtracted. For an unturned gate at the origin, {0, 0, 100} gives the point (0, 400,
    // -100): a positive z means ahead of the ring, and an object passes by moving towards +Z.
    ShortVector world;
    g.TransposeMulShortVector(world, l);
    const ShortVector q = g.RingCentre();
    return {int16_t(q.x - world.x), int16_t(q.y - world.y), int16_t(q.z - world.z)};
  }
  // Killed: out of the draw list (a wreck stays in it).
  static bool Killed(const GameObject* o) { return !(o->flags & kFlagInDrawList); }
  // The 0x800 set here is also among the 0x907 of the body template, so gates can find the
  // vehicle. The fixed and under-control flags are cleared so that it counts as a free, driven
  // vehicle.
  PlayerVehicle* Driven(ShortVector at) {
    PlayerVehicle* v = Vehicle(kFormBuggy, at);
    v->WriteFlags((v->flags | 0x800) & ~(kFlagFixed | kFlagUnderControl));
    return v;
  }

  WorldServices savedServices{};
  LevelHooks savedLevel{};
};

db::LevelProperty U8(uint32_t key, uint8_t v) { return {key, {v}}; }

// Passing takes two updates: the first picks a candidate ahead of the ring, the second sees that
// the candidate has reached or crossed the plane. An object that was not chosen by the first is
// left alone, wherever it goes next.
TEST_F(LevelExitTest, AnObjectPassesOnlyThroughTheRingFromAheadToBehindIt) {
  const struct {
    const char* what;
    ShortVector first, then;
    bool candidate, passes;
  } cases[] = {
      {"ahead within the ring, then through", {0, 0, 100}, {0, 0, -10}, true, true},
      {"reaching the plane is passing", {0, 0, 100}, {0, 0, 0}, true, true},
      {"still ahead", {0, 0, 100}, {0, 0, 50}, true, false},
      {"ahead but beside the ring", {450, 0, 100}, {450, 0, -10}, false, false},
      {"too far ahead to be chosen", {0, 0, 850}, {0, 0, -10}, false, false},
      {"behind it already", {0, 0, -100}, {0, 0, -200}, false, false},
      {"above the ring's plane radius", {0, 390, 100}, {0, 390, -10}, true, true},
  };
  for (const auto& c : cases) {
    LevelExitPoint* g = Gate({}, {0, 0, 0});
    g->RotateY(0x2000);  // an eighth of a turn: the test turns with the ring
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(g->RingRadius(), kR);
    DynamicObject* o = Body(At(*g, c.first));
    // The first update does the choosing. With a ring radius of 400, an object 390 off the axis is
    // taken and one 450 off is not.
    g->Update(kStep);
    EXPECT_EQ(g->candidate == o->handle, c.candidate) << c.what;
    // The body is moved by hand between the updates, so the gate sees it on one side and then on
    // the other.
    o->position = At(*g, c.then);
    g->Update(kStep);
    EXPECT_EQ(Killed(o), c.passes) << c.what;
    // Out of the search as well as the lists.
    o->lifeState = 0;
    o->Kill();
    g->Kill();
  }
}

// Property 24 sets the count to 3. Signal 21 takes its value off and signal 20 adds to it, and the
// gate lets things pass once the count is zero or less, so overshooting below zero also opens it.
TEST_F(LevelExitTest, TheCountClosesTheGateUntilItReachesZeroOrBelow) {
  LevelExitPoint* g = Gate({U8(24, 3), U8(28, 1)});
  DynamicObject* o = Body(At(*g, {0, 0, 100}));
  g->Update(kStep);
  EXPECT_EQ(world->level.objectiveCount, 3);
  EXPECT_EQ(world->level.objectiveCaption, kGateCountCaption);
  // The body stands where an open gate would choose it, so an empty candidate shows that the count
  // holds the gate shut.
  EXPECT_EQ(g->candidate, NoObjectHandle);
  EXPECT_EQ(g->GetAttribute(2), 0);
  g->HandleSignal(nullptr, 0, 21, 2);
  // 3 - 2 = 1, still closed: the body goes through the ring below and stays.
  EXPECT_EQ(g->remaining, 1);
  g->Update(kStep);
  o->position = At(*g, {0, 0, -10});
  g->Update(kStep);
  EXPECT_FALSE(Killed(o));
  EXPECT_EQ(world->level.objectiveCount, 1);
  g->HandleSignal(nullptr, 0, 21, 2);
  // 1 - 2 = -1. The count is not clamped at zero, and later additions start from this value.
  EXPECT_EQ(g->remaining, -1);
  EXPECT_TRUE(player->HasSeenHint(9));
  // The body is already behind the ring, so it has to be put ahead again to be chosen now that the
  // gate is open.
  o->position = At(*g, {0, 0, 100});
  g->Update(kStep);
  o->position = At(*g, {0, 0, -10});
  g->Update(kStep);
  EXPECT_TRUE(Killed(o));
  // Signal 20 closes it again; 13 is ignored.
  g->HandleSignal(nullptr, 0, 20, 4);
  // -1 + 4 = 3.
  EXPECT_EQ(g->remaining, 3);
  EXPECT_EQ(g->HandleSignal(nullptr, 0, 13, 0), 0);
}

// Pass is called directly here, without the search or the ring test. The mark in property 26
// decides which bit is set in the level's flags: mark 1 gives 0x2 and mark 2 gives 0x8. Not
// holding the item in property 32 withholds the mark but not the exit.
TEST_F(LevelExitTest, ThePlayersVehicleLeavesTheLevelAndTheCompletionMarkFlagsIt) {
  const struct {
    const char* what;
    uint32_t level;
    uint8_t mark;
    uint16_t required;
    uint32_t flags;
    bool cheat;
  } cases[] = {
      {"mark 1 on level 4 unlocks the option", 4, 1, 0, 0x2, true},
      {"mark 2 sets bit 3 alone", 4, 2, 0, 0x8, false},
      {"mark 1 elsewhere", 5, 1, 0, 0x2, false},
      {"mark 1 without the required item", 4, 1, 30, 0x0, false},
      {"no mark", 4, 0, 0, 0x0, false},
  };
  for (const auto& c : cases) {
    // The option and the level flags gather bits, so both are cleared for each case; otherwise the
    // 0x80 won by the first case would show in all the later ones.
    Settings_Word(kSettingCheats) = 0;
    world->level.loadedLevel = c.level;
    std::fill(std::begin(world->level.levelFlags), std::end(world->level.levelFlags), 0u);
    Exits.clear();
    LevelExitPoint* g = Gate({U8(26, c.mark), {32, db::PropertyU16(c.required)}});
    PlayerVehicle* v = Driven(At(*g, {0, 0, 100}));
    // False means that the vehicle was not carried to another gate. The exit itself shows in the
    // completeLevel record.
    EXPECT_FALSE(g->Pass(v)) << c.what;
    EXPECT_EQ(world->level.levelFlags[c.level], c.flags) << c.what;
    EXPECT_EQ((Settings_Word(kSettingCheats) & 0x80) != 0, c.cheat) << c.what;
    ASSERT_EQ(Exits.size(), 1u) << c.what;
    EXPECT_EQ(Exits[0].level, 18u);
    EXPECT_EQ(Exits[0].entry, 1);
    EXPECT_EQ(Exits[0].object, v);
    g->Kill();
  }
}

TEST_F(LevelExitTest, ALinkedGateCarriesWhatPassesAtItsSpeedOutOfTheOtherRingTurnedHalfAround) {
  // The link is stored as the other gate's level index plus one: 8 names the gate whose levelIndex
  // is set to 7 below.
  LevelExitPoint* a = Gate({{21, db::PropertyU16(8)}}, {0, 0, 0});
  LevelExitPoint* g = Gate({}, {10000, 200, 5000});
  g->RotateY(0x4000);
  g->levelIndex = 7;
  // Activation turns the link number into a handle, so it has to come after the far gate has its
  // level index.
  a->OnActivate();
  ASSERT_EQ(a->linkedGate, g->handle);
  // At ring height, 20 ahead of the unturned gate A, and moving at 300 along +Z, straight into it.
  DynamicObject* o = Body({0, kR, -20});
  o->velocity = {0, 0, 300};
  Told listener;
  // True means carried: the object lives on at the far gate, unlike one that leaves by an exit.
  EXPECT_TRUE(a->Pass(o));
  EXPECT_FALSE(Killed(o));
  // Out along G's Z axis, reversed, at the same speed.
  const FloatVector z = g->matrix.row[2];
  // It went in along A's +Z and comes out along G's -Z. G is turned by a quarter, so the motion
  // changes axis; the sum of squares below checks that no speed is lost in the turn.
  EXPECT_NEAR(o->velocity.x, -300 * z.x, 1);
  EXPECT_NEAR(o->velocity.z, -300 * z.z, 1);
  const double speed = std::sqrt(double(o->velocity.x) * o->velocity.x + double(o->velocity.z) * o->velocity.z);
  EXPECT_NEAR(speed, 300, 1);
  // Its place keeps its offset, turned, 10 further out.
  EXPECT_NEAR(o->position.x, 10000 + 30 * z.x, 1);
  // The 30 along G's Z axis is the 20 the object stood from A's plane plus the 10. The height is
  // G's own 200 plus the 400 of the ring centre, as the turn is about the vertical axis.
  EXPECT_NEAR(o->position.y, 200 + kR, 1);
  EXPECT_NEAR(o->position.z, 5000 + 30 * z.z, 1);
  // The creation listeners are told of the carried object once, although nothing new was created.
  ASSERT_EQ(listener.told.size(), 1u);
  EXPECT_EQ(listener.told[0], o);
  EXPECT_TRUE(Flashes.empty());

  // The player's vehicle: the flash, and the far gate taken for side 2.
  PlayerVehicle* v = Driven({0, kR, -20});
  EXPECT_TRUE(a->Pass(v));
  EXPECT_EQ(Flashes, std::vector<int32_t>{3840});
  EXPECT_EQ(g->side, 2);

  // A link to a gate that is gone is dropped: the gate is an exit after.
  g->Kill();
  // Clearing both handles by hand leaves A with a link number that leads to no gate, which is the
  // state the next Pass has to notice.
  g->handle = NoObjectHandle;
  a->linkedGate = NoObjectHandle;
  DynamicObject* b = Body({0, kR, -20});
  // This first Pass spends itself on dropping the link: it clears linkedLevelIndex and leaves the
  // body alive. With no link left, the second one treats the gate as an exit and removes the body.
  EXPECT_FALSE(a->Pass(b));
  EXPECT_EQ(a->linkedLevelIndex, 0u);
  EXPECT_FALSE(Killed(b));
  EXPECT_FALSE(a->Pass(b));
  EXPECT_TRUE(Killed(b));
}

// The distance is taken from the start at the origin: {300, 0, 400} is 500 away, and {600, 0, 800}
// is exactly 1000, which still counts. In the seam case two squares of 32768 already make 2^31,
// which would turn negative in signed 32 bits and look near.
TEST_F(LevelExitTest, AGateNearTheStartSetsTheStartBehindItAndTakesSide2) {
  const struct {
    const char* what;
    ShortVector at;
    bool sets;
  } cases[] = {
      {"within 1000", {300, 0, 400}, true},
      {"at 1000", {600, 0, 800}, true},
      {"beyond", {2000, 0, 0}, false},
      // 64-bit squares: far off across the seam is not near.
      {"far across the seam", {-32768, -32768, -32768}, false},
  };
  for (const auto& c : cases) {
    // The gate writes the start while it is being created, with no update needed, so the stored
    // values are cleared before each one is made.
    world->level.startPositionStored = 0;
    world->level.startKindOverride = 0;
    LevelExitPoint* g = Gate({U8(25, 3)}, c.at);
    EXPECT_EQ(world->level.startPositionStored != 0, c.sets) << c.what;
    EXPECT_EQ(g->side == 2, c.sets) << c.what;
    if (c.sets) {
      EXPECT_EQ(world->level.startKindOverride, 3) << c.what;
      EXPECT_EQ(world->level.storedStartPosition.x, c.at.x) << c.what;
      // For an unturned gate the start lies 450 lower in z: 400 - 450 = -50 in the first case and
      // 800 - 450 = 350 in the second.
      EXPECT_EQ(world->level.storedStartPosition.z, c.at.z - 450) << c.what;
    }
    g->Kill();
  }
}

TEST_F(LevelExitTest, AnApproachGlowsHumsAndSaysOnceWhereTheGateLeads) {
  const struct {
    const char* what;
    uint8_t next;
    uint32_t ms;
    bool session;
    const char* line;
  } cases[] = {
      {"to level 18", 18, 2500, false, "Go to Ridge Camp"},
      {"a level without a name", 7, 2500, false, "Go to "},
      {"no next level", 0, 2500, false, "Out"},
      {"too early in the level", 18, 1500, false, nullptr},
      {"in a session", 18, 2500, true, nullptr},
  };
  for (const auto& c : cases) {
    // The lines, the level's time and the session flag outlast a case, so each case sets all three
    // before its gate is made.
    Lines.clear();
    world->level.levelMilliseconds = c.ms;
    NetSessionActive = c.session ? 1 : 0;
    LevelExitPoint* g = Gate({U8(22, c.next)});
    // 600 from the ring's centre along its axis, which is 200 outside the rim of 400.
    PlayerVehicle* v = Driven(At(*g, {0, 0, 600}));
    GameClock.ticks = 32;
    g->Update(kStep);
    // The second update shows that the line is said once: a repeat would make two entries in
    // Lines.
    g->Update(kStep);
    // Reset ahead of the checks, so that the global does not stay set for later cases or tests.
    NetSessionActive = 0;
    EXPECT_EQ(Lines.size(), c.line ? 1u : 0u) << c.what;
    if (c.line && !Lines.empty()) {
      EXPECT_EQ(Lines[0], c.line) << c.what;
    }
    EXPECT_EQ(g->state, 1u) << c.what;
    EXPECT_EQ(g->rimDistance, 600 - kR) << c.what;
    // 1440000 is 1200 squared. With the rim 200 away this is (1440000 - 40000) >> 13 = 170.
    EXPECT_EQ(g->glowLevel, uint32_t((1440000 - 200 * 200) >> 13)) << c.what;
    // The attribute falls off linearly over 1200: (1200 - 200) * 65535 / 1200 = 54612. It is
    // returned as a signed 16-bit number and so reads as -10924, which is why the expected value
    // takes the same two casts.
    EXPECT_EQ(g->GetAttribute(1), int16_t(uint16_t((1000 * 65535) / 1200))) << c.what;
    EXPECT_NE(g->sound, nullptr) << c.what;
    // Moving away undoes everything in one update: the state and attribute 1 return to 0 and the
    // hum is let go.
    v->position = At(*g, {0, 0, 1300});
    g->Update(kStep);
    EXPECT_EQ(g->state, 0u) << c.what;
    EXPECT_EQ(g->sound, nullptr) << c.what;
    EXPECT_EQ(g->GetAttribute(1), 0) << c.what;
    v->Kill();
    g->Kill();
  }
}

// The blend goes to and fro over 64 ticks. From tick 0 to tick 32 green falls from 40 to 16 and
// blue climbs from 16 to 48, so tick 16 gives 28 and 32. Tick 48 is on the way back and gives the
// same mixture.
TEST_F(LevelExitTest, TheGlowBlendsItsTwoColoursByTheClock) {
  const struct {
    uint32_t ticks;
    uint8_t rgb[3];
  } cases[] = {
      {0, {16, 40, 16}},   // the first colour at half
      {16, {16, 28, 32}},  // halfway
      {32, {16, 16, 48}},  // the second colour at half
      {48, {16, 28, 32}},
  };
  LevelExitPoint* g = Gate();
  world->level.levelMilliseconds = 0;
  DynamicObject* o = Body(At(*g, {0, 0, 600}));
  for (const auto& c : cases) {
    GameClock.ticks = c.ticks;
    g->Update(kStep);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(g->glowColour[i], c.rgb[i]) << c.ticks << " " << i;
  }
  o->Kill();
}

// 32000 squared is 1,024,000,000, and three of them make 3,072,000,000. Read as a signed 32-bit
// number that is negative and would pass for a very short distance, so the sum needs 64 bits.
TEST_F(LevelExitTest, AFarObjectAcrossTheSeamIsNotNear) {
  LevelExitPoint* g = Gate();
  // Offsets of 32,000 on each axis: their squares pass 32 bits.
  DynamicObject* o = Body({-32000, int16_t(kR - 32000), -32000});
  g->Update(kStep);
  EXPECT_EQ(g->state, 0u);
  EXPECT_EQ(g->candidate, NoObjectHandle);
  o->Kill();
}

TEST_F(LevelExitTest, TheSideAndItemRulesHoldTheGateShut) {
  // A live side-18 object: the candidate is told Text 353.
  LevelExitPoint* g = Gate({U8(29, 1)});
  // A body far from the ring, so that it counts as a living object of side 18 without becoming the
  // candidate itself.
  DynamicObject* guard = Body({5000, 0, 5000});
  guard->side = 18;
  auto* o = new Listening;
  // Made with new and not from the body template, so it needs the 0x800 flag set by hand before
  // the gate can find it.
  o->WriteFlags(o->flags | 0x800);
  o->position = At(*g, {0, 0, 100});
  g->Update(kStep);
  o->position = At(*g, {0, 0, -10});
  g->Update(kStep);
  // One signal for one attempt: code 4 carries the text's number as its value.
  ASSERT_EQ(o->signals.size(), 1u);
  EXPECT_EQ(o->signals[0], (std::pair<int32_t, intptr_t>{4, kGateSide18Text}));
  EXPECT_FALSE(Killed(o));
  EXPECT_EQ(world->level.side18Cleared, 0);
  // Gone, or a wreck: the way is clear.
  guard->lifeState = 1;
  o->position = At(*g, {0, 0, 100});
  g->Update(kStep);
  o->position = At(*g, {0, 0, -10});
  g->Update(kStep);
  EXPECT_TRUE(Killed(o));
  EXPECT_EQ(world->level.side18Cleared, 1);

  // A required item the local player lacks: "%s: %s" and no passing.
  const ItemInfo* info = Item_GetInfo(30);
  ASSERT_NE(info, nullptr);
  Table(ResourceTable::Text).Put(info->textId, {'K', 'e', 'y', 0});
  Items({});
  // Property 30 turns the item rule on and property 32 names the item, here 30.
  LevelExitPoint* locked = Gate({U8(30, 1), {32, db::PropertyU16(30)}});
  DynamicObject* b = Body(At(*locked, {0, 0, 100}));
  locked->Update(kStep);
  b->position = At(*locked, {0, 0, -10});
  locked->Update(kStep);
  EXPECT_FALSE(Killed(b));
  // The line joins text 356 with the item's own text. It is the one line of the whole test, as the
  // side-18 refusal above went out as a signal.
  EXPECT_EQ(Lines, std::vector<std::string>{"Need: Key"});
  Items({30});
  b->position = At(*locked, {0, 0, 100});
  locked->Update(kStep);
  b->position = At(*locked, {0, 0, -10});
  locked->Update(kStep);
  EXPECT_TRUE(Killed(b));
}

// Absorb returns false for a gate because the delivered object is not stored: its side is taken
// over and the count stays 0.
TEST_F(LevelExitTest, DeliveriesGiveTheGateTheirSideAndAWorkerGateTakesAnyOne) {
  LevelExitPoint* g = Gate();
  g->registryIndex = 5;
  g->side = 2;
  g->initialSide = 2;
  DynamicObject* o = Body({0, 0, 0});
  o->side = 18;
  EXPECT_FALSE(g->Absorb(o));
  EXPECT_EQ(g->side, 18);
  // The registry mark works both ways: side 18 marks entry 5 as destroyed, and going back to side
  // 2 takes the mark off again.
  EXPECT_TRUE(world->level.IsDestroyed(5));
  o->side = 2;
  EXPECT_FALSE(g->Absorb(o));
  EXPECT_EQ(g->side, 2);
  EXPECT_FALSE(world->level.IsDestroyed(5));
  EXPECT_EQ(g->count, 0);
  // Side locked: nothing changes.
  LevelExitPoint* locked = Gate({U8(31, 1)});
  locked->side = 2;
  o->side = 5;
  locked->Absorb(o);
  EXPECT_EQ(locked->side, 2);

  // An ordinary gate has room for an object whose side differs from its own, so neither no object
  // nor one of side 2 is wanted. With property 27 the gate has room even when asked about no
  // object.
  EXPECT_EQ(g->RoomFor(nullptr), 0);
  o->side = 2;
  EXPECT_EQ(g->RoomFor(o), 0);
  o->side = 7;
  EXPECT_EQ(g->RoomFor(o), 1);
  LevelExitPoint* workers = Gate({U8(27, 1)});
  EXPECT_EQ(workers->RoomFor(nullptr), 1);
}

TEST_F(LevelExitTest, ADeadGateStandsAsItsWreckOrGoesWithoutOne) {
  LevelExitPoint* g = Gate();
  // The wreck's shape must exist before Die, which looks for it to decide between standing as a
  // wreck and being killed.
  PutSphere(kGateWreckGraphic, 300);
  g->Die(NoObjectHandle);
  EXPECT_EQ(g->graphicId, kGateWreckGraphic);
  EXPECT_FALSE(g->flags & kFlagInUpdateList);
  EXPECT_FALSE(Killed(g));
  Table(ResourceTable::Shape).Remove(kGateWreckGraphic);
  LevelExitPoint* bare = Gate();
  bare->Die(NoObjectHandle);
  EXPECT_TRUE(Killed(bare));
}

// Property 32 is the last key a gate accepts. An unknown key makes the whole creation fail, so the
// factory gives null and not a gate with the key ignored.
TEST_F(LevelExitTest, KeysPastTheGatesAreRefused) {
  EXPECT_NE(Gate({{32, db::PropertyU16(0)}}), nullptr);
  EXPECT_EQ(Gate({U8(33, 0)}), nullptr);
}

TEST_F(LevelExitTest, AMarkerGivenItsIdMovesToTheEndOfTheList) {
  // Markers are made without a position. The result is null when the record is refused.
  const auto make = [&](std::vector<db::LevelProperty> properties) {
    GameObject* o = ObjectFactory_Create(kMarkerTemplate, properties.empty() ? nullptr : PropertyList(properties),
                                         nullptr, nullptr, -1, kCreateLocal, NoObjectHandle);
    return dynamic_cast<RadarMarker*>(o);
  };
  RadarMarker* a = make({});
  RadarMarker* b = make({});
  // New ones at the front: b, a.
  EXPECT_EQ(RadarMarker_Next(nullptr), b);
  // Property 2 gives the id, 6 the radius and 5 the blue part. Being given an id is what moves c
  // behind a; without it c would be first.
  RadarMarker* c = make({{2, db::PropertyU16(1)}, {6, db::PropertyU16(3000)}, U8(5, 224)});
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->id, 1u);
  EXPECT_EQ(c->radius, 3000);
  EXPECT_EQ(c->blue, 224);
  std::vector<RadarMarker*> order;
  // RadarMarker_Next starts from the front when given null and returns null after the last marker.
  for (RadarMarker* m = RadarMarker_Next(nullptr); m; m = RadarMarker_Next(m)) order.push_back(m);
  EXPECT_EQ(order, (std::vector<RadarMarker*>{b, a, c}));
  EXPECT_EQ(make({U8(7, 0)}), nullptr);
  // Deleting a marker also takes it off the list. The empty list at the end shows as well that the
  // refused marker left no entry behind.
  delete a;
  delete b;
  delete c;
  EXPECT_EQ(RadarMarker_Next(nullptr), nullptr);
}

}  // namespace
