/*
 * Checks the level controller: the requested and loaded level, the per-level sets of taken pickups
 * and destroyed objects, the saved block, and what a Tick does to light, view distance, clocks,
 * radar disturbance and countdown. The cases write the controller's fields directly, call Tick
 * with microseconds, and read the outcome from those fields or from globals such as LevelShade and
 * GameClock. Tick and most of the free Level_ accessors throw unless a level record exists, so
 * PutLevel has to come before them. The mission statistics are checked at the end on an object of
 * their own, without the world.
 */
#include "game/world/LevelController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "DataBuilder.h"
#include "game/base/DrawContext.h"
#include "game/base/GameClock.h"
#include "game/objects/Particle.h"
#include "game/player/PlayerController.h"
#include "game/player/RadarMap.h"
#include "game/world/World.h"
#include "kit/core/Catch.h"
#include "kit/core/Preload.h"
#include "support/TestSupport.h"
#include "tests/game/objects/ObjectFixture.h"

namespace {

using namespace objecttest;
namespace db = databuilder;

// A level record of the case (PutLevel) and Shade records.
class LevelTest : public ObjectTest {
 protected:
  // The fourth byte matters to the fade case, which gives each step a different one to see when it
  // reaches LevelShade.
  void PutShade(int16_t id, uint8_t r, uint8_t g, uint8_t b, uint8_t spare = 0) {
    Table(ResourceTable::Shade).Put(id, {r, g, b, spare});
  }
  LevelController& Level() { return world->level; }
};

TEST_F(LevelTest, ConstructionSelectsLevel22WithAFullReset) {
  LevelController& l = Level();
  EXPECT_EQ(l.requestedLevel, 22u);
  // The loaded level is kept apart from the requested one, and the marks go by the loaded level:
  // marks made on a fresh controller land in the row of level 1, not of level 22.
  EXPECT_EQ(l.loadedLevel, 1u);
  EXPECT_EQ(l.entryPoint, 0u);
  EXPECT_EQ(l.clockRunning, 1u);
  EXPECT_EQ(l.countdownEffects, 1u);
  EXPECT_EQ(l.fogEnd, 10240);
  EXPECT_EQ(l.fogOffset, 1024);
  EXPECT_EQ(l.levelRunning, 0u);
  EXPECT_EQ(l.radarMap, nullptr);
}

TEST_F(LevelTest, SelectLevelClearsEveryLevelsSetsAndOnlyAFullOneThePlayTime) {
  LevelController& l = Level();
  l.loadedLevel = 3;
  l.MarkPickupTaken(5);
  l.MarkDestroyed(7, false);
  l.levelFlags[3] = 1;
  l.playTime = 99;
  l.entryPoint = 4;
  // With false the sets, the flags and the entry point are wiped but the play time stays at 99;
  // the same call with true below resets that as well.
  l.SelectLevel(6, false);
  EXPECT_EQ(l.requestedLevel, 6u);
  EXPECT_EQ(l.entryPoint, 0u);
  EXPECT_FALSE(l.IsPickupTaken(5));
  EXPECT_FALSE(l.IsDestroyed(7));
  EXPECT_EQ(l.levelFlags[3], 0u);
  EXPECT_EQ(l.playTime, 99u);
  l.SelectLevel(6, true);
  EXPECT_EQ(l.playTime, 0u);
}

TEST_F(LevelTest, SetsTakeIndices0To127OfTheLoadedLevelAndArenasShareOneRow) {
  LevelController& l = Level();
  struct Case {
    int32_t index;
    bool kept;
  };
  // A set is 128 bits in four 32-bit words. 31 and 32 sit on either side of a word boundary and
  // 127 is the last bit; an index outside the range is dropped and does not wrap onto another bit.
  for (const Case c : {Case{0, true}, Case{31, true}, Case{32, true}, Case{127, true}, Case{128, false},
                       Case{-1, false}, Case{-5, false}, Case{1000, false}}) {
    l.MarkDestroyed(c.index, true);
    l.MarkPickupTaken(c.index);
    EXPECT_EQ(l.IsDestroyed(c.index), c.kept) << c.index;
    EXPECT_EQ(l.IsPickupTaken(c.index), c.kept) << c.index;
    // Undoing both marks also leaves the sets empty for the next index.
    l.ClearDestroyed(c.index, true);
    l.ClearPickupTaken(c.index);
    EXPECT_FALSE(l.IsDestroyed(c.index)) << c.index;
    EXPECT_FALSE(l.IsPickupTaken(c.index)) << c.index;
  }
  // Tearing down ignores marks unless forced.
  l.tearingDown = 1;
  l.MarkDestroyed(3, false);
  EXPECT_FALSE(l.IsDestroyed(3));
  l.MarkDestroyed(3, true);
  // Clearing obeys the same gate as marking: unforced during teardown it does nothing, so the
  // forced mark on 3 is still there.
  l.ClearDestroyed(3, false);
  EXPECT_TRUE(l.IsDestroyed(3));
  l.tearingDown = 0;
  // Each level its own set; arenas 25..33 the one extra row.
  l.loadedLevel = 4;
  // The mark on 3 went into the row of level 1, the starting loadedLevel, so the row of level 4
  // does not show it.
  EXPECT_FALSE(l.IsDestroyed(3));
  l.loadedLevel = 25;
  l.MarkPickupTaken(9);
  l.loadedLevel = 33;
  EXPECT_TRUE(l.IsPickupTaken(9));
  // Selecting a level empties the shared arena row too, not just the campaign rows.
  l.SelectLevel(1, false);
  EXPECT_FALSE(l.IsPickupTaken(9));
}

TEST_F(LevelTest, ImportedPickupSetsAreCutTo16BytesWithTheErrorBox) {
  LevelController& l = Level();
  l.loadedLevel = 2;
  const uint32_t words[5] = {0x1, 0x2, 0x4, 0x80000000u, 0xFFFFFFFFu};
  {
    testsupport::ExpectMessageBoxes boxes;
    // 20 bytes are five words, one more than a set holds: the fifth is dropped, the first four are
    // still imported and one message box is raised.
    l.ImportPickupSet(words, 20);
    ASSERT_EQ(boxes.Texts().size(), 1u);
    EXPECT_NE(boxes.Texts()[0].find("Too much PU information"), std::string::npos);
  }
  const uint32_t* set = nullptr;
  EXPECT_EQ(l.GetPickupSet(&set), 16);
  EXPECT_EQ(std::memcmp(set, words, 16), 0);
  // A count that is not whole words copies just its bytes.
  const uint8_t three[3] = {0xAA, 0xBB, 0xCC};
  l.SelectLevel(1, false);
  l.ImportPickupSet(three, 3);
  // The pointer fetched earlier leads into the controller's own storage, so it shows the new
  // import without another GetPickupSet. The first byte is the lowest: AA BB CC reads as
  // 0x00CCBBAA.
  EXPECT_EQ(set[0], 0x00CCBBAAu);
}

// The block is the requested level at 0, the play time at 4, 25 pickup sets of 16 bytes from 8, 25
// destroyed sets from 408, 25 flag words from 808 and the 16-bit entry point at 908, which makes
// 910. The arenas' shared row has no place in it.
TEST_F(LevelTest, SaveAndLoadRoundTripThe910ByteLayout) {
  LevelController& l = Level();
  l.requestedLevel = 7;
  l.playTime = 3600;
  l.entryPoint = 0xFFFF;
  for (uint32_t level : {0u, 12u, 24u}) {
    l.loadedLevel = level;
    l.MarkPickupTaken(int32_t(level) + 1);
    l.MarkDestroyed(127 - int32_t(level), true);
    l.levelFlags[level] = level + 0x100;
  }
  std::vector<uint8_t> buffer(1000, 0xEE);
  // A start other than 0 shows that the offset is honoured and moved on: 10 + 910 = 920, and byte
  // 920 must keep its filler.
  uint32_t offset = 10;
  ASSERT_TRUE(l.Save(buffer.data(), offset, 990));
  EXPECT_EQ(offset, 920u);
  const uint8_t* p = buffer.data() + 10;
  // Puts the bytes together lowest first, so the check holds the file's byte order whatever the
  // machine's own.
  auto u32 = [&](size_t at) { return uint32_t(p[at] | p[at + 1] << 8 | p[at + 2] << 16 | uint32_t(p[at + 3]) << 24); };
  EXPECT_EQ(u32(0), 7u);
  EXPECT_EQ(u32(4), 3600u);
  EXPECT_EQ(u32(8 + 16 * 12), 1u << 13);        // pickup 13 of level 12
  // Level 24 marked 127 - 24 = 103, and 103 = 3 x 32 + 7: bit 7 of the fourth word, 12 bytes into
  // the set.
  EXPECT_EQ(u32(408 + 16 * 24 + 12), 1u << 7);  // destroyed 103 of level 24
  EXPECT_EQ(u32(808 + 4 * 24), 24u + 0x100);
  EXPECT_EQ(p[908] | p[909] << 8, 0xFFFF);
  EXPECT_EQ(buffer[920], 0xEE);

  LevelController other;
  uint32_t readAt = 10;
  ASSERT_TRUE(other.Load(buffer.data(), readAt, 990));
  EXPECT_EQ(readAt, 920u);
  EXPECT_EQ(other.requestedLevel, 7u);
  EXPECT_EQ(other.playTime, 3600u);
  EXPECT_EQ(other.entryPoint, 0xFFFF);
  EXPECT_EQ(std::memcmp(other.pickupSets, l.pickupSets, sizeof(uint32_t) * 4 * kCampaignLevels), 0);
  EXPECT_EQ(std::memcmp(other.destroyedSets, l.destroyedSets, sizeof(uint32_t) * 4 * kCampaignLevels), 0);
  EXPECT_EQ(std::memcmp(other.levelFlags, l.levelFlags, sizeof(uint32_t) * kCampaignLevels), 0);
}

TEST_F(LevelTest, ShortRoomSavesAndLoadsNothing) {
  LevelController& l = Level();
  std::vector<uint8_t> buffer(909, 0xEE);
  uint32_t offset = 0;
  EXPECT_FALSE(l.Save(buffer.data(), offset, 909));
  // The offset moves on by the full 910 even though nothing was written, so it is no sign of
  // success; the returned bool is. A failed Load leaves its offset alone.
  EXPECT_EQ(offset, 910u);
  EXPECT_EQ(buffer[0], 0xEE);
  // Loading from 909 bytes changes nothing.
  l.requestedLevel = 5;
  uint32_t readAt = 0;
  EXPECT_FALSE(l.Load(buffer.data(), readAt, 909));
  EXPECT_EQ(readAt, 0u);
  EXPECT_EQ(l.requestedLevel, 5u);
  // Through the saved-game part's slots.
  GameStatePart& part = l;
  // Exactly 910 bytes is enough, one more than the room refused above.
  std::vector<uint8_t> room(910);
  offset = 0;
  EXPECT_TRUE(part.WriteState(room.data(), offset, 910));
  offset = 0;
  EXPECT_TRUE(part.ReadState(room.data(), offset, 910));
}

TEST_F(LevelTest, CompleteLevelNeedsAPlayerForAnExitingObject) {
  LevelController& l = Level();
  l.loadedLevel = 3;
  auto* stray = new DynamicObject;
  // The object belongs to no player, so the call refuses: the object is put on the dying list,
  // while the flags and the requested level stay as they were.
  EXPECT_FALSE(l.CompleteLevel(stray, 9, 2));
  const auto dying = Owners(Objects().dying);
  EXPECT_NE(std::find(dying.begin(), dying.end(), stray), dying.end());
  EXPECT_EQ(l.levelFlags[3], 0u);
  EXPECT_EQ(l.requestedLevel, 22u);

  PlayerController player(&Objects());
  auto* vehicle = new DynamicObject;
  // The handle is what ties the object to a player; with it the same call goes through.
  player.vehicle = vehicle->handle;
  player.checkpointValid = 1;
  EXPECT_TRUE(l.CompleteLevel(vehicle, 9, 2));
  // The flag goes to the level being left, 3, not to the requested 9. Entries count from 1 in the
  // call and from 0 in the field, so entry 2 is stored as 1.
  EXPECT_EQ(l.levelFlags[3], 1u);
  EXPECT_EQ(l.requestedLevel, 9u);
  EXPECT_EQ(l.entryPoint, 1u);
  EXPECT_EQ(player.checkpointValid, 0u);
  // Without an object the local player's position is cleared; entry 0 wraps.
  player.checkpointValid = 1;
  EXPECT_TRUE(l.CompleteLevel(nullptr, 4, 0));
  EXPECT_EQ(l.entryPoint, 0xFFFF);
  EXPECT_EQ(player.checkpointValid, 0u);
}

// No PutLevel here on purpose. Catch_Try turns the thrown status into a value that can be
// compared.
TEST_F(LevelTest, AccessorsThrowWithoutARecordButTheTimeLeftIsZero) {
  EXPECT_EQ(Level_GetTimeLeft(), 0u);
  EXPECT_STATUS(Catch_Try([] { Level_GetMusicTrack(); }), kLevelRecordMissing);
  EXPECT_STATUS(Catch_Try([] { Level_GetViewParam(); }), kLevelRecordMissing);
  EXPECT_STATUS(Catch_Try([] { Level_HasFlag(1); }), kLevelRecordMissing);
  EXPECT_STATUS(Catch_Try([] {
                  int32_t a, b;
                  Level_GetVariationRange(a, b);
                }),
                kLevelRecordMissing);
  EXPECT_STATUS(Catch_Try([this] { Level().Tick(20000); }), kLevelRecordMissing);
  EXPECT_STATUS(Catch_Try([] { Level_ResetClock(); }), kLevelRecordMissing);
}

TEST_F(LevelTest, AccessorsReadTheRecord) {
  db::LevelData d;
  d.timeLimit = 1000;
  d.flags = 0x4001;
  d.variationMin = 2;
  d.variationMax = 6;
  d.viewParam = -7;
  d.musicTrack = 3;
  d.deathLimit = 4;
  PutLevel(d);
  GameClock_Reset();
  EXPECT_EQ(Level_GetTimeLeft(), 1000u);
  GameClock_Advance(500000);  // 25 ticks = 500 ms
  EXPECT_EQ(Level_GetTimeLeft(), 500u);
  // 500 ms + 600 ms passes the limit of 1000, and the unsigned time left stops at 0 instead of
  // wrapping to a huge number.
  GameClock_Advance(600000);
  EXPECT_EQ(Level_GetTimeLeft(), 0u);
  int32_t lo = 0, hi = 0;
  Level_GetVariationRange(lo, hi);
  EXPECT_EQ(lo, 2);
  EXPECT_EQ(hi, 6);
  EXPECT_EQ(Level_GetViewParam(), -7);
  EXPECT_EQ(Level_GetMusicTrack(), 3);
  EXPECT_EQ(Level_GetDeathLimit(), 4);
  EXPECT_TRUE(Level_HasFlag(0x4000));
  EXPECT_FALSE(Level_HasFlag(0x2));
  Level_ResetClock();
  EXPECT_EQ(GameClock.ticks, 0u);
}

TEST_F(LevelTest, CountsPastTheBlockAreCorrupt) {
  db::LevelData d;
  d.lightSteps = {1};
  PutLevel(d);
  // A reference to the table's own bytes, so the edits below are what the next Tick reads.
  std::vector<uint8_t>& bytes = Table(ResourceTable::Level).Record(0);
  for (size_t at : {size_t(48), size_t(56)}) {
    const uint32_t saved = bytes[at];
    bytes[at] = 200;
    EXPECT_STATUS(Catch_Try([this] { Level().Tick(20000); }), kDataCorrupt) << at;
    // Put back before the other count is spoiled, so each is tested alone; the last Tick then
    // shows the record is good again.
    bytes[at] = uint8_t(saved);
  }
  EXPECT_STATUS(Catch_Try([this] { Level().Tick(20000); }), 0);
}

TEST_F(LevelTest, TheLightFadesBetweenStepsAndStaysOnTheLast) {
  db::LevelData d;
  d.lightPeriod = 10;
  d.lightSteps = {1, 2, 3};
  PutLevel(d);
  PutShade(1, 0, 0, 0, 9);
  PutShade(2, 100, 200, 40, 8);
  PutShade(3, 200, 0, 240, 7);
  struct Case {
    int32_t clock;
    uint8_t r, g, b, spare;
  };
  // Each step lasts 10 s. At 15000 the light is halfway from step 2 to step 3: red 100 to 200
  // gives 150, and green 200 to 0 gives 99, one under the exact half. The fourth byte comes
  // through once the last step holds, as at 30000, and not during a fade.
  const Case cases[] = {
      {0, 0, 0, 0, 0},         {5000, 50, 100, 20, 0},  {15000, 150, 99, 140, 0},
      {19999, 199, 0, 239, 0}, {30000, 200, 0, 240, 7}, {90000, 200, 0, 240, 7},
  };
  for (const Case& c : cases) {
    // Cleared each time so that a fourth byte left over from an earlier case cannot pass for one
    // written by this Tick.
    std::memset(LevelShade, 0, 4);
    Level().levelClock = c.clock;
    // With the clock stopped, Tick does not add its own 20 ms, and the light is taken at exactly
    // the time given.
    Level().clockRunning = 0;
    Level().Tick(20000);
    EXPECT_EQ(LevelShade[0], c.r) << c.clock;
    EXPECT_EQ(LevelShade[1], c.g) << c.clock;
    EXPECT_EQ(LevelShade[2], c.b) << c.clock;
    EXPECT_EQ(LevelShade[3], c.spare) << c.clock;
    EXPECT_EQ(std::memcmp(CurrentShade, LevelShade, 4), 0);
  }
  // Vision's green replaces the colour.
  world->visionActive = 1;
  // The clock still stands at 90000, where the steps alone would give 200, 0, 240.
  Level().Tick(20000);
  EXPECT_EQ(LevelShade[0], 0);
  EXPECT_EQ(LevelShade[1], 127);
  EXPECT_EQ(LevelShade[2], 0);
}

TEST_F(LevelTest, AOneSecondPeriodNeverOvershootsItsNextStep) {
  db::LevelData d;
  d.lightPeriod = 1;
  d.lightSteps = {1, 2};
  PutLevel(d);
  PutShade(1, 0, 0, 0);
  PutShade(2, 250, 250, 250);
  Level().clockRunning = 0;
  for (int32_t clock = 0; clock < 1000; clock += 7) {
    Level().levelClock = clock;
    Level().Tick(20000);
    ASSERT_LE(LevelShade[0], 250) << clock;
    // The - 1 allows for rounding: at 994 the exact share is 248.5, the integer sum gives 248, and
    // 247 still passes.
    ASSERT_GE(LevelShade[0], clock * 250 / 1000 - 1) << clock;
  }
  // A period and a step count of 0 count as 1; nothing divides by zero.
  db::LevelData zero;
  zero.lightSteps = {1};
  PutLevel(zero);
  Level().levelClock = 5000;
  EXPECT_STATUS(Catch_Try([this] { Level().Tick(20000); }), 0);
  EXPECT_EQ(LevelShade[0], 0);
}

TEST_F(LevelTest, TheViewDistanceFollowsTheSlowdownFactor) {
  PutLevel(db::LevelData{});
  LevelController& l = Level();
  SlowdownFactor = 65536;
  l.fogEnd = 12400;
  l.Tick(20000);
  EXPECT_EQ(l.fogEnd, 12496);
  l.Tick(20000);
  // The first Tick added 96, but here 48 is all that is left before the ceiling of 12544.
  EXPECT_EQ(l.fogEnd, 12544);
  SlowdownFactor = 0;
  l.Tick(20000);
  // At factor 0 the distance shrinks by 208 a Tick, faster than it grew.
  EXPECT_EQ(l.fogEnd, 12544 - 208);
  l.fogEnd = 5200;
  l.fogOffset = 1000;
  l.Tick(20000);
  // 5200 - 208 would be 4992, so the floor of 5120 holds.
  EXPECT_EQ(l.fogEnd, 5120);
  l.fogOffset = 5000;
  l.Tick(20000);
  // A large offset lifts the floor: the distance stays at least 256 beyond it, 5000 + 256 = 5256.
  EXPECT_EQ(l.fogEnd, 5256);
  SlowdownFactor = 0;
}

TEST_F(LevelTest, TheClockRadarAndMillisecondsAdvance) {
  PutLevel(db::LevelData{});
  LevelController& l = Level();
  l.radarMap = new RadarMap(false);
  l.radarMap->disturbance = 1000;
  l.Tick(150999);
  EXPECT_EQ(l.levelMilliseconds, 150u);
  EXPECT_EQ(l.levelClock, 150);
  // The disturbance fades by one for each whole 200 microseconds: 150999 / 200 = 754. The second
  // Tick would take 1500 from the 246 left and stops at 0.
  EXPECT_EQ(l.radarMap->disturbance, 1000u - 754u);
  l.clockRunning = 0;
  l.Tick(300000);
  // Stopping the clock freezes levelClock, which drives the light, while levelMilliseconds goes on
  // counting.
  EXPECT_EQ(l.levelClock, 150);
  EXPECT_EQ(l.levelMilliseconds, 450u);
  EXPECT_EQ(l.radarMap->disturbance, 0u);
}

TEST_F(LevelTest, ACountdownWithEffectsDestroysTheVehicleWaitsAndRestartsTheLevel) {
  PutLevel(db::LevelData{});
  LevelController& l = Level();
  l.loadedLevel = 6;
  PlayerController player(&Objects());
  auto* vehicle = new DynamicObject;
  player.vehicle = vehicle->handle;
  l.countdown = 50000;
  l.Tick(40000);
  EXPECT_EQ(l.countdown, 10000);
  l.Tick(40000);  // the first expiry
  EXPECT_EQ(l.countdownSecondStage, 1u);
  // The second stage starts at a full 3 s; the 30000 by which the Tick overran the first is not
  // taken off.
  EXPECT_EQ(l.countdown, 3000000);
  EXPECT_EQ(l.timedOut, 0u);
  // 150 Ticks of 20000 are exactly the 3000000 of the second stage, so the wait must end within
  // this loop.
  for (int i = 0; i < 150 && l.countdown; ++i) l.Tick(20000);
  EXPECT_EQ(l.countdown, 0);
  EXPECT_EQ(l.countdownSecondStage, 0u);
  EXPECT_EQ(l.timedOut, 1u);
  EXPECT_EQ(l.requestedLevel, 6u);  // the same level again
  EXPECT_EQ(l.entryPoint, 0u);
  EXPECT_EQ(l.levelFlags[6], 1u);
  // Without effects it only stops.
  l.countdownEffects = 0;
  l.timedOut = 0;
  l.countdown = 10000;
  l.Tick(20000);
  EXPECT_EQ(l.countdown, 0);
  EXPECT_EQ(l.timedOut, 0u);
  EXPECT_EQ(l.countdownSecondStage, 0u);
}

TEST_F(LevelTest, TheCountdownsLastSecondsDropObjectsWithBursts) {
  PutLevel(db::LevelData{});
  db::ObjectTemplateData drop;
  drop.typeMinusOne = 2;
  drop.dynamic = db::DynamicTemplate{};
  PutTemplate(55, drop);
  PutShade(40, 255, 128, 32);
  LevelController& l = Level();
  PlayerController player(&Objects());
  auto* vehicle = new DynamicObject;
  vehicle->position = {1000, 200, -1000};
  player.vehicle = vehicle->handle;
  // 200 Ticks take 4000000 off, which leaves 900000: the countdown does not expire inside the
  // loop.
  l.countdown = 4900000;
  int bursts = 0;
  for (int i = 0; i < 200; ++i) {
    // Emptied before each Tick so that the sprites found afterwards belong to that Tick's drop
    // alone.
    world->particles.Clear();
    l.Tick(20000);
    std::vector<Particle*> fire;
    for (Particle* p : Particles(world->particles))
      if (dynamic_cast<BurstSprite*>(p)) fire.push_back(p);
    if (fire.empty()) continue;
    ++bursts;
    // A burst of kind 1: eight fireballs, the first on the point.
    EXPECT_EQ(fire.size(), 8u);
    // The point is picked around the vehicle at 1000, 200: up to 400 to either side in x, and from
    // its own height to less than 400 above it.
    EXPECT_GE(fire[0]->position.x, 600);
    EXPECT_LT(fire[0]->position.x, 1400);
    EXPECT_GE(fire[0]->position.y, 200);
    EXPECT_LT(fire[0]->position.y, 600);
  }
  // Odds 1 in 4 over 200 frames: tens of drops, each an object of record 55.
  EXPECT_GT(bursts, 20);
  // About 200 / 4 = 50 drops are expected; the wide bounds keep the test from hanging on the exact
  // random sequence.
  EXPECT_LT(bursts, 100);
  int drops = 0;
  for (DynamicObject* o : Owners<DynamicObject>(Objects().physical)) drops += o->templateId == 55;
  EXPECT_EQ(drops, bursts);
  // Nothing drops without a current object.
  player.vehicle = NoObjectHandle;
  world->particles.Clear();
  // The 900000 left runs out after 45 of these 50 Ticks, so the first expiry falls in here too and
  // must leave no particle either.
  for (int i = 0; i < 50; ++i) l.Tick(20000);
  EXPECT_EQ(world->particles.Count(), 0u);
}

TEST_F(LevelTest, RegistryIndicesCountUp) {
  LevelController& l = Level();
  EXPECT_EQ(l.NextRegistryIndex(), 0u);
  EXPECT_EQ(l.NextRegistryIndex(), 1u);
  EXPECT_EQ(l.registryCounter, 2u);
}

// Row 0 counts launches and row 1 shots, with the side kind as column. The other calls take the
// row from their first side kind and the column from the second: hits 2 + 1 = 3, kills 7 + 3 = 10,
// damage 12 + 4 = 16. Side kinds run from 0 to 4.
TEST(MissionStatsTest, RowsAndColumnsBySideKind) {
  MissionStats s;
  s.Reset();
  s.CountLaunched(2);
  s.CountFired(0);
  s.CountFired(0);
  s.CountHit(1, 4);
  s.CountKill(3, 0);
  s.AddDamage(250, 4, 2);
  s.AddDamage(5, 4, 2);
  s.CountHit(5, 0);  // not a side kind
  s.CountFired(-1);
  EXPECT_EQ(s.counts[0][2], 1u);
  EXPECT_EQ(s.counts[1][0], 2u);
  EXPECT_EQ(s.counts[3][4], 1u);
  EXPECT_EQ(s.counts[10][0], 1u);
  EXPECT_EQ(s.counts[16][2], 255u);
  uint32_t total = 0;
  for (auto& row : s.counts)
    for (uint32_t c : row) total += c;
  // The sum over the whole table shows that the two calls with a bad side kind touched no cell,
  // not even a wrong one.
  EXPECT_EQ(total, 1u + 2 + 1 + 1 + 255);
  // This counter lies outside the table, so Reset has to clear it separately.
  s.side18Destroyed = 3;
  s.Reset();
  EXPECT_EQ(s.side18Destroyed, 0u);
  EXPECT_EQ(s.counts[16][2], 0u);
}

}  // namespace
