// The pickups: their graphics by kind, numbers in the level's taken set
// (and the numbers the set has no room for), collection by the local
// vehicle alone and in a session as host and client, the pulsing light,
// the spin, the pickups made for drops, the bonus count, the pickup
// spawner and message 37's receiver.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "game/base/GameClock.h"
#include "game/base/Settings.h"
#include "game/effects/ParticleKinds.h"
#include "game/machines/Pickup.h"
#include "game/multiplayer/MpReceive.h"
#include "game/objects/ObjectFactory.h"
#include "game/objects/ObjectPlayer.h"
#include "game/objects/ObjectUpdate.h"
#include "game/objects/Particle.h"
#include "game/objects/WorldServices.h"
#include "game/sound/SoundEffect.h"
#include "game/world/LevelController.h"
#include "game/world/World.h"
#include "kit/Windows/Net/Net.h"
#include "kit/core/FixMath.h"
#include "kit/core/ViewState.h"
#include "kit/resources/ResourceLoaders.h"
#include "support/RacePlayer.h"
#include "support/RecordingPeer.h"
#include "tests/game/objects/BodyFixture.h"

namespace {

using databuilder::LevelProperty;
using databuilder::PropertyU16;

// The world hooks set in PickupTest are plain function pointers and can capture nothing, so they
// reach the level through this global. Each fixture points it at its own world's level.
LevelController* CurrentLevel = nullptr;
// Counted up by the bonusPickupGone hook and set back to 0 for each test.
int BonusesGone = 0;
// The payloads of the pickup messages (37) sent since the last clear.
std::vector<std::vector<uint8_t>> Sent37() {
  // Copies the payloads in the order they were sent, so a result stays usable after the log grows
  // or is cleared.
  std::vector<std::vector<uint8_t>> out;
  for (const MpSent& m : testsupport::SentLog())
    if (m.type == kNetMsgPickupTaken) out.push_back(m.payload);
  return out;
}

class PickupTest : public objecttest::BodyTest {
 protected:
  PickupTest() {
    // The three globals are saved before anything below overwrites them; saved later, the test's
    // own hooks would be put back by the destructor and reach other tests.
    savedWorld = World_Services;
    savedPlayers = Player_Hooks;
    savedRespawn = Settings_Word(kSettingRespawn);
    testsupport::RacePlayer_FillHooks();
    testsupport::RacePlayer_Current() = &player;
    player.accepts = true;
    CurrentLevel = &world->level;
    BonusesGone = 0;
    testsupport::SentLog().clear();
    // The plus sign turns the captureless lambda into the plain function pointer that the hook
    // holds.
    World_Services.isPickupTaken = +[](int32_t i) { return CurrentLevel->IsPickupTaken(i); };
    World_Services.markPickupTaken = +[](int32_t i) { CurrentLevel->MarkPickupTaken(i); };
    World_Services.clearPickupTaken = +[](int32_t i) { CurrentLevel->ClearPickupTaken(i); };
    World_Services.bonusPickupGone = +[]() { ++BonusesGone; };
    Table(ResourceTable::SoundFX).Put(2, std::vector<uint8_t>(sizeof(SoundSample), 0));
    SoundEffect_DestroyAll();
    PutFlatMap(0, -10);
    databuilder::ObjectTemplateData t;
    t.typeMinusOne = kPickupType - 1;
    t.lists = 1;
    PutTemplate(kPickupTemplate, t);
    // Both templates are of the one pickup type. Pickup_Spawn uses the second for kind 131, which
    // the test of the drops checks.
    PutTemplate(kPickupTemplate131, t);
    databuilder::ObjectTemplateData spawner;
    spawner.typeMinusOne = kPickupSpawnerType - 1;
    spawner.lists = 0;
    spawner.dynamic = databuilder::DynamicTemplate{};
    PutTemplate(kSpawnerTemplate, spawner);
    vehicle = std::make_unique<DynamicObject>();
    vehicle->scale = 200;
    // Far from the origin, where most tests make their pickups, so that a Draw there does not
    // collect by accident. A test that wants a collection moves the vehicle.
    vehicle->position = {5000, 0, 5000};
    player.vehicle = vehicle.get();
    // The counter is global and numbers the level's pickups as they are created; from 0, the first
    // one made in a test is number 0.
    PickupCounter = 0;
    GameClock.ticks = 1000;
  }
  // Runs before the members are destroyed, so the hooks and the current player are put back while
  // player and vehicle still exist. The session flags are cleared here because several tests end
  // with them set.
  ~PickupTest() override {
    SoundEffect_DestroyAll();
    NetSessionActive = 0;
    NetIsHost = 0;
    Settings_Word(kSettingRespawn) = savedRespawn;
    World_Services = savedWorld;
    Player_Hooks = savedPlayers;
    testsupport::RacePlayer_Current() = nullptr;
  }

  // A pickup of the level record (its level index given), or made for a
  // drop (level index -1).
  Pickup* Make(uint16_t kind, ShortVector at = {0, 0, 0}, int16_t levelIndex = 3, uint16_t amount = 1) {
    const int16_t p[3] = {at.x, at.y, at.z};
    // Property 3 carries the kind and 4 the amount. When the factory refuses the object, the cast
    // of its null gives null too, so callers check the result.
    const std::vector<LevelProperty> props{{3, PropertyU16(kind)}, {4, PropertyU16(amount)}};
    return dynamic_cast<Pickup*>(ObjectFactory_Create(kPickupTemplate, PropertyList(props), p, nullptr, levelIndex,
                                                      kCreateLocal, NoObjectHandle));
  }
  void Draw(Pickup* p) {
    RenderView view{};
    p->Draw(view);
  }
  // Both flags must be gone. A pickup that is only hidden until it comes back in a session has to
  // give false here, which is how the session tests tell the two apart.
  static bool Removed(const GameObject* o) { return !(o->flags & kFlagInDrawList) && !(o->flags & kFlagPresent); }
  // Gives the pitches in the order of the sound list, which need not be the order of playing; the
  // caller sorts before it compares.
  std::vector<uint32_t> Pitches() {
    std::vector<uint32_t> out;
    for (SoundEffect* e = SoundEffect_First(); e; e = e->next) out.push_back(e->pitch);
    return out;
  }
  // Reads the current draw list, so pickups that have left it are not counted.
  std::vector<Pickup*> Pickups() { return objecttest::OwnersOf<Pickup>(*Objects().currentDraw); }

  static constexpr int16_t kSpawnerTemplate = 141;
  WorldServices savedWorld{};
  PlayerHooks savedPlayers{};
  int32_t savedRespawn = 0;
  testsupport::RacePlayer player;
  std::unique_ptr<DynamicObject> vehicle;
};

// Each kind is made alone and again in a session. A kind without a graphic gives null alone, but
// in a session it stays as an object with kNoGraphic. The level index of -1 keeps these pickups
// out of the numbering.
TEST_F(PickupTest, KindsChooseTheirGraphicAndOthersAreRefusedOutsideSessions) {
  struct Case {
    uint16_t kind;
    uint16_t graphic;  // 0: refused alone, kept in a session
    int16_t height;
  };
  // A shared graphic does not mean a shared height: 4 and 131 both show 168, but only 4 is raised
  // by 100. Kinds 3 and 119 share 263 and both stay at 0.
  const Case cases[] = {{3, 263, 0},   {4, 168, 100},  {7, 59, 0},   {14, 251, 0}, {15, 250, 0},
                        {16, 249, 0},  {26, 625, 100}, {28, 170, 0}, {29, 3, 0},   {37, 81, 0},
                        {119, 263, 0}, {131, 168, 0},  {168, 83, 0}, {169, 80, 0}, {170, 84, 0},
                        {171, 86, 0},  {173, 82, 0},   {5, 0, 0},    {172, 0, 0},  {0, 0, 0}};
  for (const Case& c : cases) {
    for (int session = 0; session < 2; ++session) {
      // Set before Make, since the refusal is decided during creation.
      NetSessionActive = session;
      Pickup* p = Make(c.kind, {0, 0, 0}, -1);
      if (c.graphic == 0 && !session) {
        EXPECT_EQ(p, nullptr) << c.kind;
        continue;
      }
      ASSERT_NE(p, nullptr) << c.kind;
      EXPECT_EQ(p->kind, c.kind);
      EXPECT_EQ(p->graphicId, c.graphic ? c.graphic : kNoGraphic) << c.kind;
      EXPECT_EQ(p->position.y, c.height) << c.kind;
      EXPECT_EQ(p->GetAttribute(1), static_cast<int16_t>(c.kind));
      EXPECT_EQ(p->GetAttribute(6), 6);
      // Compares addresses: kinds 14 to 16 use the fixed identity matrix, the others point at the
      // one shared spin matrix and so turn together.
      EXPECT_EQ(p->GetTransform(), c.kind >= 14 && c.kind <= 16 ? &IdentityMatrix : &PickupSpinMatrix.matrix);
      p->Kill();
    }
  }
  NetSessionActive = 0;
  // Keys above 4 are refused.
  const int16_t at[3] = {0, 0, 0};
  EXPECT_EQ(ObjectFactory_Create(kPickupTemplate, PropertyList({{5, PropertyU16(1)}}), at, nullptr, 3, kCreateLocal,
                                 NoObjectHandle),
            nullptr);
}

TEST_F(PickupTest, LevelPickupsNumberInOrderAndTakenOnesGoAtCreation) {
  // Marked before the pickups are made, because the set is looked up at creation.
  world->level.MarkPickupTaken(1);
  std::vector<Pickup*> made;
  // All three get the same level index, 3, so the numbers 0, 1 and 2 can come only from the order
  // of creation.
  for (int k = 0; k < 3; ++k) made.push_back(Make(14));
  ASSERT_EQ(made.size(), 3u);
  for (int k = 0; k < 3; ++k) {
    ASSERT_NE(made[k], nullptr);
    EXPECT_EQ(made[k]->index, k);
    EXPECT_EQ(Pickup_NumberOf(made[k]), k);
    // Outside a session pickups work from their Draw alone.
    EXPECT_FALSE(made[k]->flags & kFlagInUpdateList);
  }
  EXPECT_FALSE(Removed(made[0]));
  // The taken pickup is still created and still uses up number 1. Skipping it would shift the
  // numbers of those after it, and their marks would no longer fit.
  EXPECT_TRUE(Removed(made[1]));
  EXPECT_FALSE(Removed(made[2]));
  // Made for a drop: no number, never taken.
  Pickup* dropped = Make(14, {0, 0, 0}, -1);
  EXPECT_EQ(dropped->index, -1);
  EXPECT_EQ(PickupCounter, 3);
  // A session's host keeps them in the update list.
  NetSessionActive = 1;
  NetIsHost = 1;
  EXPECT_TRUE(Make(14)->flags & kFlagInUpdateList);
}

TEST_F(PickupTest, PickupsPastTheSetsRoomAreCollectedButComeBackOnTheNextVisit) {
  // The counter starts again on each visit while the level's taken set is kept, so the same pickup
  // gets the same number and meets its own mark.
  for (int visit = 0; visit < 2; ++visit) {
    PickupCounter = 0;
    std::vector<Pickup*> made;
    for (int k = 0; k < kPickupSetSize + 2; ++k) made.push_back(Make(15, {0, 0, 0}));
    for (int k : {0, kPickupSetSize + 1}) {
      ASSERT_NE(made[k], nullptr);
      EXPECT_EQ(made[k]->index, k);
      // The first visit collects both; the second finds only the last back.
      EXPECT_EQ(Removed(made[k]), visit == 1 && k == 0) << visit << " " << k;
      if (visit == 0) {
        // All the pickups lie on the same spot; only the one that is drawn gets collected.
        vehicle->position = made[k]->position;
        Draw(made[k]);
        EXPECT_TRUE(Removed(made[k]));
      }
    }
    for (Pickup* p : made) p->Kill();
  }
}

TEST_F(PickupTest, TheVehicleCollectsWithinTheSumOfTheScales) {
  struct Case {
    const char* what;
    int32_t dx;
    int32_t life;
    bool accepts;
    bool collected;
  };
  const Case cases[] = {
      {"at the reach", 0, 3, true, true},  {"one past it", 1, 3, true, false},   {"dying vehicle", 0, 2, true, true},
      {"dead vehicle", 0, 1, true, false}, {"refused item", 0, 3, false, false},
  };
  for (const Case& c : cases) {
    SoundEffect_DestroyAll();
    const size_t particlesBefore = Spawned().size();
    // The counter runs on from case to case, so each pickup has a fresh number and is not removed
    // at creation by the mark of an earlier case.
    Pickup* p = Make(3, {1000, 0, 1000}, 3, 5);
    ASSERT_NE(p, nullptr);
    const int32_t reach = vehicle->scale + p->scale;
    // Along a diagonal the wrapped offsets add in three axes.
    vehicle->position = {static_cast<int16_t>(1000 + reach + c.dx), 0, 1000};
    vehicle->lifeState = c.life;
    player.accepts = c.accepts;
    player.given.clear();
    Draw(p);
    EXPECT_EQ(Removed(p), c.collected) << c.what;
    EXPECT_EQ(world->level.IsPickupTaken(p->index), c.collected) << c.what;
    if (c.collected) {
      ASSERT_EQ(player.given.size(), 1u);
      EXPECT_EQ(player.given[0], (std::pair<uint32_t, int32_t>{3, 5}));
      ASSERT_EQ(Spawned().size(), particlesBefore + 1) << c.what;
      EXPECT_NE(dynamic_cast<PlainSprite*>(Spawned().back()), nullptr);
      // Sound 2 at (kind mod 6) x 0x2000 and two steps higher.
      std::vector<uint32_t> pitches = Pitches();
      std::sort(pitches.begin(), pitches.end());
      // For kind 3, 3 mod 6 is 3, which gives 0x6000, and two steps higher 0xA000. The sounds were
      // cleared at the top of the case, so these are its own two.
      EXPECT_EQ(pitches, (std::vector<uint32_t>{3 * 0x2000, 5 * 0x2000})) << c.what;
    }
    p->Kill();
  }
}

TEST_F(PickupTest, SessionsHideCollectedPickupsUntilTheyComeBack) {
  struct Case {
    const char* what;
    uint16_t kind;
    bool host;
    bool respawn;
  };
  const Case cases[] = {{"host, kind 119", 119, true, true},
                        {"host, kind 3", 3, true, true},
                        {"host, respawn off", 3, true, false},
                        {"client, kind 14", 14, false, true},
                        {"client, respawn off", 14, false, false}};
  for (const Case& c : cases) {
    NetSessionActive = 1;
    NetIsHost = c.host;
    Settings_Word(kSettingRespawn) = c.respawn;
    testsupport::SentLog().clear();
    // The cases with respawn off leave number 0 marked. Without this and the counter's reset, the
    // next pickup would be gone at creation or have another number.
    world->level.ClearPickupTaken(0);
    PickupCounter = 0;
    Pickup* p = Make(c.kind, {1000, 0, 1000});
    ASSERT_NE(p, nullptr);
    vehicle->position = p->position;
    vehicle->lifeState = 3;
    GameClock.ticks = 1000;
    Draw(p);
    // Kind 119 is due back after 30 ticks, at 1030, the others after 200, at 1200. The tick is set
    // even when respawn is off and the pickup is removed.
    const uint32_t back = 1000 + (c.kind == 119 ? 30 : 200);
    EXPECT_EQ(p->respawnTick, back) << c.what;
    if (c.host) {
      EXPECT_TRUE(world->level.IsPickupTaken(0));
      EXPECT_EQ(Removed(p), !c.respawn) << c.what;
      EXPECT_TRUE(Sent37().empty());
      if (!c.respawn) continue;
      // Hidden until the tick passes; then back, cleared from the set.
      GameClock.ticks = back;
      p->Update(20000);
      EXPECT_EQ(p->respawnTick, back);
      GameClock.ticks = back + 1;
      p->Update(20000);
      EXPECT_EQ(p->respawnTick, 0u) << c.what;
      EXPECT_FALSE(world->level.IsPickupTaken(0));
    } else {
      // The client reports it and asks again until the host agrees.
      EXPECT_EQ(p->awaiting, 1);
      ASSERT_EQ(Sent37().size(), 1u);
      // The payload is the pickup's number in four bytes, here number 0.
      EXPECT_EQ(Sent37()[0], (std::vector<uint8_t>{0, 0, 0, 0}));
      Draw(p);
      EXPECT_EQ(Sent37().size(), 2u);
      // Plays the part of the host's answer: the client learns of the agreement from the mark in
      // the set.
      world->level.MarkPickupTaken(0);
      Draw(p);
      EXPECT_EQ(p->awaiting, 0);
      // The clock stands at 1000 through the whole client branch, so the return below comes from
      // the cleared mark and not from time passing.
      EXPECT_EQ(p->respawnTick, 1u);
      EXPECT_EQ(Removed(p), !c.respawn) << c.what;
      if (!c.respawn) continue;
      // The host clears it: the client shows it again.
      world->level.ClearPickupTaken(0);
      // Moved away first, or the Draw that shows the pickup again could collect it at once.
      vehicle->position = {9000, 0, 9000};
      Draw(p);
      EXPECT_EQ(p->respawnTick, 0u);
      EXPECT_FALSE(Removed(p));
    }
    p->Kill();
  }
}

TEST_F(PickupTest, TheHostHidesAPickupAClientReportedTaken) {
  NetSessionActive = 1;
  NetIsHost = 1;
  Settings_Word(kSettingRespawn) = 1;
  Pickup* p = Make(37);
  const uint8_t report[4] = {0, 0, 0, 0};
  // The message only marks the number and returns the bytes it used. The pickup notices the mark
  // in its next Update and counts from the clock then: 500 + 200 = 700.
  EXPECT_EQ(NetMsg_ReceivePickupTaken(report, 4, SessionInfo{2}), 4);
  GameClock.ticks = 500;
  p->Update(20000);
  EXPECT_EQ(p->respawnTick, 700u);
  EXPECT_FALSE(Removed(p));
}

TEST_F(PickupTest, MessageThirtySevenMarksOnlyWhatItHoldsWhole) {
  struct Case {
    int32_t size;
    int32_t used;
    bool marked;
  };
  const uint8_t bytes[6] = {9, 0, 0, 0, 0xFF, 0xFF};
  // Fewer than four bytes are used up without marking anything. Of six, the first four give number
  // 9, low byte first, and the other two are left to the caller.
  for (const Case& c : {Case{0, 0, false}, Case{1, 1, false}, Case{3, 3, false}, Case{4, 4, true}, Case{6, 4, true}}) {
    world->level.ClearPickupTaken(9);
    // A copy of exactly the given size, so that a read past the end leaves the buffer and a memory
    // checker can see it.
    std::vector<uint8_t> exact(bytes, bytes + c.size);
    EXPECT_EQ(NetMsg_ReceivePickupTaken(exact.data(), c.size, SessionInfo{1}), c.used) << c.size;
    EXPECT_EQ(world->level.IsPickupTaken(9), c.marked) << c.size;
  }
  // Without a world nothing is marked, and nothing breaks.
  World_Services = savedWorld;
  EXPECT_EQ(NetMsg_ReceivePickupTaken(bytes, 4, SessionInfo{1}), 4);
}

TEST_F(PickupTest, TheLightPulsesOnTheKindsChannel) {
  struct Case {
    uint16_t kind;
    uint32_t ticks;
    uint8_t light[3];
  };
  // 200 x 82 = 16400 lies just past a quarter turn: the sine's top, 62.
  const Case cases[] = {{3, 0, {128, 127, 127}},   {3, 82, {189, 66, 66}},    {16, 82, {189, 128, 128}},
                        {15, 82, {128, 189, 128}}, {14, 82, {128, 128, 189}}, {7, 246, {66, 189, 189}}};
  for (const Case& c : cases) {
    Pickup* p = Make(c.kind, {0, 0, 0}, -1);
    ASSERT_NE(p, nullptr);
    uint8_t light[4];
    p->LightColour(c.ticks, light);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(light[k], c.light[k]) << c.kind << " " << k;
    // Drawn, the pickup gives what comes after it the light it found.
    const uint8_t found[4] = {10, 20, 30, 40};
    View_SetLight(ViewLightDirection, found);
    GameClock.ticks = c.ticks;
    const size_t before = Spawned().size();
    Draw(p);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(CurrentViewState.lightColour[k], found[k]) << c.kind << " " << k;
    // No splash under kind 7 or the upright ones.
    if (c.kind != 3) {
      EXPECT_EQ(Spawned().size(), before) << c.kind;
    }
    p->Kill();
  }
}

TEST_F(PickupTest, TheSpinTurnsBySixtyFourthsOfTheStep) {
  // Close to the wrap: 20000 >> 6 is 312, and 65520 + 312 = 65832 comes out as 296.
  PickupSpinMatrix.angle = 0xFFF0;
  Pickup_AdvanceSpin(20000);
  EXPECT_EQ(PickupSpinMatrix.angle, (0xFFF0 + (20000 >> 6)) & 0xFFFF);
  Matrix expected = IdentityMatrix;
  expected.RotateY(static_cast<int16_t>(PickupSpinMatrix.angle));
  for (int r = 0; r < 3; ++r) {
    EXPECT_FLOAT_EQ(PickupSpinMatrix.matrix.row[r].x, expected.row[r].x);
    EXPECT_FLOAT_EQ(PickupSpinMatrix.matrix.row[r].y, expected.row[r].y);
    EXPECT_FLOAT_EQ(PickupSpinMatrix.matrix.row[r].z, expected.row[r].z);
  }
}

TEST_F(PickupTest, DropsLieOnTheGroundRaisedButForTheFlatKinds) {
  PutFlatMap(10, -10);  // the ground at 320
  struct Case {
    uint32_t kind;
    int16_t y;
    int16_t expected;
    int16_t templateId;
  };
  // The raise by 64 comes after the height is settled. Kind 4 first gains its own 100: from 0 that
  // is still under the ground, so 320 + 64 = 384, while from 1000 it gives 1100 + 64 = 1164. Kinds
  // 7 and 15 get no 64.
  const Case cases[] = {{3, 0, 320 + 64, kPickupTemplate},    {3, 1000, 1000 + 64, kPickupTemplate},
                        {7, 0, 320, kPickupTemplate},         {15, 0, 320, kPickupTemplate},
                        {4, 0, 320 + 64, kPickupTemplate},    {131, 0, 320 + 64, kPickupTemplate131},
                        {4, 1000, 1100 + 64, kPickupTemplate}};
  for (const Case& c : cases) {
    Pickup* p = Pickup_Spawn(c.kind, 7, {100, c.y, 100});
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->position.y, c.expected) << c.kind << " at " << c.y;
    EXPECT_EQ(p->templateId, c.templateId);
    EXPECT_EQ(p->amount, 7);
    EXPECT_EQ(p->index, -1);
    EXPECT_FALSE(p->flags & kFlagInUpdateList);
    p->Kill();
  }
}

TEST_F(PickupTest, BonusPickupsCountWhenDeletedWhateverRemovesThem) {
  Pickup* bonus = Make(7);
  Pickup* other = Make(3);
  // Deleted directly, without Kill, so the count must come from the destruction itself. Kind 3
  // leaves it at 0, kind 7 adds one.
  delete other;
  EXPECT_EQ(BonusesGone, 0);
  delete bonus;
  EXPECT_EQ(BonusesGone, 1);
}

TEST_F(PickupTest, TheSpawnerMakesItsCountAroundItselfThenStops) {
  const int16_t at[3] = {2000, 0, 2000};
  // Property 16 picks the kind (2 gives kind 15, and 1 gives 14 in the next test), 17 is the count
  // and 18 the interval in seconds. Key 19, left out here, makes the spawner repeat.
  const std::vector<LevelProperty> props{{16, {2}}, {17, {2}}, {18, {1}}};
  auto* spawner = dynamic_cast<PickupSpawner*>(
      ObjectFactory_Create(kSpawnerTemplate, PropertyList(props), at, nullptr, 4, kCreateLocal, NoObjectHandle));
  ASSERT_NE(spawner, nullptr);
  EXPECT_EQ(spawner->AsPickupSpawner(), spawner);
  EXPECT_FALSE(spawner->flags & kFlagInUpdateList);
  EXPECT_EQ(spawner->HandleSignal(nullptr, 0, 14, 0), 0);
  // Without repeat each signal 15 makes one, after the interval.
  for (int signal = 0; signal < 2; ++signal) {
    EXPECT_EQ(spawner->HandleSignal(nullptr, 0, 15, 0), 2);
    EXPECT_EQ(spawner->timer, 1000000u);
    int updates = 0;
    // One second in steps of 20000 microseconds is 50 updates; the limit of 200 ends the loop
    // should the spawner not leave the list.
    for (; updates < 200 && (spawner->flags & kFlagInUpdateList); ++updates) spawner->Update(20000);
    // The last one leaves with it, the first on the update after.
    EXPECT_EQ(updates, signal == 0 ? 51 : 50);
    EXPECT_FALSE(spawner->flags & kFlagInUpdateList);
    EXPECT_EQ(spawner->count, 1 - signal);
    EXPECT_EQ(Pickups().size(), size_t(signal + 1));
  }
  const std::vector<Pickup*> made = Pickups();
  ASSERT_EQ(made.size(), 2u);
  for (Pickup* p : made) {
    EXPECT_EQ(p->kind, 15);
    EXPECT_EQ(p->graphicId, 250);
    EXPECT_EQ(p->amount, 1);
    EXPECT_GE(p->position.x, 2000 - 512);
    EXPECT_LT(p->position.x, 2000 + 512);
    EXPECT_GE(p->position.z, 2000 - 512);
    EXPECT_LT(p->position.z, 2000 + 512);
  }
  // Lit on the second channel.
  uint8_t light[4];
  made[0]->LightColour(82, light);
  EXPECT_EQ(light[1], 189);
  EXPECT_EQ(light[0], 128);
  // Spent, signal 15 no longer starts it.
  EXPECT_EQ(spawner->HandleSignal(nullptr, 0, 15, 0), 0);
  EXPECT_FALSE(spawner->flags & kFlagInUpdateList);
  // Keys above 19 are refused.
  EXPECT_EQ(
      ObjectFactory_Create(kSpawnerTemplate, PropertyList({{20, {1}}}), at, nullptr, 4, kCreateLocal, NoObjectHandle),
      nullptr);
}

TEST_F(PickupTest, ARepeatingSpawnerReArmsAfterEachPickup) {
  const int16_t at[3] = {2000, 0, 2000};
  const std::vector<LevelProperty> props{{16, {1}}, {17, {3}}, {18, {2}}, {19, {1}}};
  auto* spawner = dynamic_cast<PickupSpawner*>(
      ObjectFactory_Create(kSpawnerTemplate, PropertyList(props), at, nullptr, 4, kCreateLocal, NoObjectHandle));
  ASSERT_NE(spawner, nullptr);
  spawner->HandleSignal(nullptr, 0, 15, 0);
  // One every 2 s: after 4.1 s two are made.
  for (int k = 0; k < 205; ++k) spawner->Update(20000);
  EXPECT_EQ(Pickups().size(), 2u);
  EXPECT_EQ(spawner->count, 1);
  EXPECT_TRUE(spawner->flags & kFlagInUpdateList);
  for (int k = 0; k < 100; ++k) spawner->Update(20000);
  EXPECT_EQ(Pickups().size(), 3u);
  EXPECT_FALSE(spawner->flags & kFlagInUpdateList);
  for (Pickup* p : Pickups()) EXPECT_EQ(p->kind, 14);
}

}  // namespace

namespace {

TEST_F(PickupTest, ADroppedItemGoesAfterTenSeconds) {
  databuilder::ObjectTemplateData t;
  t.typeMinusOne = kExpiringPickupType - 1;
  t.lists = 1;
  PutTemplate(142, t);
  const int16_t at[3] = {0, 0, 0};
  auto* p = dynamic_cast<ExpiringPickup*>(
      ObjectFactory_Create(142, PropertyList({{3, PropertyU16(37)}}), at, nullptr, -1, kCreateLocal, NoObjectHandle));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->graphicId, 81);
  // Unlike a plain pickup outside a session, this one is in the update list, since its lifetime is
  // counted in Update.
  EXPECT_TRUE(p->flags & kFlagInUpdateList);
  // 500 updates of 20 ms make exactly ten seconds, at which it is still there; the next one
  // removes it.
  for (int k = 0; k < 500; ++k) p->Update(20000);
  EXPECT_FALSE(Removed(p));
  p->Update(20000);
  EXPECT_TRUE(Removed(p));
}

}  // namespace
