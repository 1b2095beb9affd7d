// The race: the manager's grid and its refusals, laps, finishes and best
// laps through a ring of markers, the off-course bit and the recovery, the
// start control, the records the vehicles report into, the ranking with its
// scores and grid slots, the hold on the grid, message 42 both ways, the
// checkpoint's trigger band and the direction gate.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "game/machines/Race.h"
#include "game/multiplayer/Multiplayer.h"
#include "game/objects/ObjectFactory.h"
#include "game/objects/ObjectPlayer.h"
#include "kit/Windows/Graph2D/DrawList.h"
#include "kit/Windows/Net/Net.h"
#include "kit/core/ViewState.h"
#include "support/RacePlayer.h"
#include "support/TestView.h"
#include "tests/game/objects/ObjectFixture.h"

namespace {

using databuilder::Bytes;

// Template ids chosen by this fixture. They say which template the factory builds from, while the
// class comes from the type number stored inside that template.
constexpr int16_t kManager = 20, kMarker = 21, kGate = 22, kCheckpoint = 23;

// Writes the low byte first, so 0x01020304 becomes 04 03 02 01. The caller must leave four bytes
// of room at the offset, since nothing here grows the block.
void Put32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

using testsupport::RacePlayer;

// The score hook is a plain function pointer and cannot capture the fixture, so its calls are
// logged in this static list. The list outlives a test, which is why the constructor clears it.
std::vector<std::pair<uint32_t, uint16_t>>& Scores() {
  static std::vector<std::pair<uint32_t, uint16_t>> scores;
  return scores;
}

// Replaces process-wide state (the two hook tables, the current player and the session variables)
// for the length of a test. The constructor saves both tables before overwriting them and the
// destructor puts them back, so a global that a new test changes needs the same treatment.
class RaceTest : public objecttest::ObjectTest {
 protected:
  RaceTest() {
    EXPECT_STATUS(Objtable_Init(17, 256), 0);
    savedPlayers = Player_Hooks;
    savedHooks = MpScore_Hooks;
    testsupport::RacePlayer_Current() = &player;
    Scores().clear();
    testsupport::RacePlayer_FillHooks();
    // The unary plus turns the lambda into a function pointer. Calls are kept in order, as pairs
    // of player and score, because the ranking test reads meaning from that order.
    MpScore_Hooks.setScore = +[](uint32_t p, uint16_t s) { Scores().push_back({p, s}); };
    PutFlatMap(0, -20);
    PutManagerTemplate(2);
    PutPlain(kMarker, kCourseMarkerType, {0x58, 0x02, 0xC8, 0x00});  // width 600, depth 200
    PutPlain(kGate, kDirectionGateType, {0x90, 0x01, 0x20, 0x03});   // width 400, depth 800
    PutPlain(kCheckpoint, kCheckpointType, {});
  }
  ~RaceTest() override {
    Player_Hooks = savedPlayers;
    MpScore_Hooks = savedHooks;
    testsupport::RacePlayer_Current() = nullptr;
    // The tests switch to host or client freely, so the session is put back to none, with own slot
    // 1, whatever the test left behind.
    NetSessionActive = 0;
    NetIsHost = 0;
    NetOwnSlot = 1;
  }

  // The manager's template: laps at word 1, the grid's block offset + 1 at
  // word 3 (grid slot i at (i, 2 i)), or the given word there.
  void PutManagerTemplate(uint32_t laps, int64_t gridWord = -1, size_t gridBytes = 64) {
    // The block is a 20-byte head followed by the grid, 4 bytes a slot, so 64 bytes hold 16 slots.
    // The words named above are counted from byte 4: word 1 lies at byte 8 and word 3 at byte 16.
    Bytes block(20 + gridBytes, 0);
    block[0] = uint8_t(kRaceManagerType - 1);
    block[2] = block[3] = 0xFF;
    Put32(block, 4, 3);
    Put32(block, 8, laps);
    // A stored offset is one too high so that 0 can mean no grid. The grid starts at byte 20,
    // hence the default of 21.
    Put32(block, 16, gridWord < 0 ? 21 : uint32_t(gridWord));
    // The size check lets a shortened grid be built without writing past the block: with 60 grid
    // bytes the block ends at 80 and slot 15, which needs bytes 80 to 83, is left out.
    for (size_t i = 0; i < 16 && 20 + 4 * i + 4 <= block.size(); ++i) {
      block[20 + 4 * i] = uint8_t(i);
      block[22 + 4 * i] = uint8_t(2 * i);
    }
    PutTemplateBytes(kManager, block);
  }
  void PutPlain(int16_t id, uint32_t type, Bytes classData) {
    databuilder::ObjectTemplateData t;
    t.typeMinusOne = uint16_t(type - 1);
    t.lists = 3;
    t.classData = std::move(classData);
    PutTemplate(id, t);
  }
  template <class T>
  T* Make(int16_t id, ShortVector at, const std::vector<databuilder::LevelProperty>& properties = {},
          int16_t turn = 0) {
    const int16_t p[3] = {at.x, at.y, at.z};
    const int16_t angles[3] = {0, turn, 0};
    const void* list = properties.empty() ? nullptr : PropertyList(properties);
    // The factory may refuse the object, and an object of another class fails the cast. Both give
    // null, so a test that expects success has to check the pointer before using it.
    GameObject* o = ObjectFactory_Create(id, list, p, angles, -1, kCreateLocal, NoObjectHandle);
    return o ? dynamic_cast<T*>(o) : nullptr;
  }
  // Property 3 is the marker's own number and property 4 the number of the marker that follows it.
  // The course is the chain these links form, so a ring needs its last marker to name 1.
  CourseMarker* Marker(uint32_t index, uint32_t next, ShortVector at) {
    return Make<CourseMarker>(
        kMarker, at, {{3, databuilder::PropertyI32(int32_t(index))}, {4, databuilder::PropertyI32(int32_t(next))}});
  }
  DynamicObject* Vehicle(uint32_t owner, ShortVector at) {
    const uint8_t own = NetOwnSlot;
    // The constructor takes no owner, so the owner's number stands in NetOwnSlot while it runs.
    // The old slot is restored straight after, or the test would go on as another player.
    NetOwnSlot = uint8_t(owner);
    auto* v = new DynamicObject;
    NetOwnSlot = own;
    v->position = at;
    v->maxHitPoints = 20000;
    // Well below the maximum, so that the refill on the grid can be seen: at 5000 a frame, 1000
    // passes 20000 on the fourth frame and is capped there.
    v->hitPoints = 1000;
    vehicles.push_back(v);
    return v;
  }
  // A session hosted here (own player 1) whose countdown has just ended:
  // every racer, the host's own record too, races from marker 1.
  void StartRace(RaceManager& race) {
    NetSessionActive = 1;
    NetIsHost = 1;
    NetOwnSlot = 1;
    race.TickStartState();
    // The two steps add up to 3,050,000 µs, the second one carrying the clock over the end of the
    // countdown.
    race.Update(2950000);
    race.Update(100000);
    // A failed ASSERT leaves this helper but not the test that called it, so the test carries on
    // with a race that has not started.
    ASSERT_EQ(race.startState, 0);
  }
  // The vehicle driven through the marker, then off it again.
  void Through(RaceManager& race, DynamicObject* v, const CourseMarker* m) {
    // The first update sees the vehicle 100 above the marker, the second sees it 3000 aside and
    // 2500 further on, clear of a marker 600 wide and 200 deep. One call therefore costs 100,000
    // µs of race time, which the lap comparisons depend on.
    v->position = {m->position.x, m->position.y, int16_t(m->position.z + 100)};
    race.Update(50000);
    v->position = {int16_t(m->position.x + 3000), m->position.y, int16_t(m->position.z + 2500)};
    race.Update(50000);
  }
  PlayerHooks savedPlayers;
  MpScoreHooks savedHooks;
  RacePlayer player;
  std::vector<DynamicObject*> vehicles;
};

TEST_F(RaceTest, TheManagerReadsItsLapsAndTurnsItsGridAndIsTheCurrentOneWhenFirst) {
  RaceManager* first = Make<RaceManager>(kManager, {1000, 50, 2000});
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->totalLaps, 2);
  EXPECT_EQ(first->startState, kRaceWaiting);
  for (int i = 0; i < 16; ++i) {
    // The grid's stored units are scaled by 220 and added to the manager's position: slot 3,
    // stored as (3, 6), lands at x 1660 and z 3320. Height comes from the manager alone.
    EXPECT_EQ(first->gridPoints[i].x, 1000 + 220 * i) << i;
    EXPECT_EQ(first->gridPoints[i].y, 50) << i;
    EXPECT_EQ(first->gridPoints[i].z, 2000 + 440 * i) << i;
    // Players are numbered from 1 and slots from 0, so before any ranking player n stands in slot
    // n - 1.
    EXPECT_EQ(first->records[i + 1].gridSlot, i);
  }
  EXPECT_EQ(CurrentRaceManager, first);
  RaceManager* second = Make<RaceManager>(kManager, {0, 0, 0});
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(CurrentRaceManager, first);
  delete first;
  // Deleting the current manager clears the pointer even though the second one is still alive; the
  // role is not handed on.
  EXPECT_EQ(CurrentRaceManager, nullptr);
  delete second;
}

TEST_F(RaceTest, AManagerWhoseGridIsNotWholeInsideItsTemplatesBlockIsRefused) {
  struct Case {
    const char* what;
    int64_t word;
    size_t gridBytes;
  };
  // With 64 grid bytes the block is 84 long, so word 84 means offset 83, its last byte: the start
  // lies inside but the grid does not. In the last case the start is right, yet the 64 bytes
  // needed from 20 on run past the end at 80.
  const Case cases[] = {
      {"no grid", 0, 64},
      {"past the block", 5000, 64},
      {"the last byte of the block", 84, 64},
      {"a grid cut short", 21, 60},
  };
  for (const Case& c : cases) {
    PutManagerTemplate(1, c.word, c.gridBytes);
    EXPECT_EQ(Make<RaceManager>(kManager, {0, 0, 0}), nullptr) << c.what;
    // A refused manager must not stay behind as the current one, since later code would follow a
    // pointer to an object that was never handed out.
    EXPECT_EQ(CurrentRaceManager, nullptr) << c.what;
  }
}

TEST_F(RaceTest, LapsBestLapsAndFinishesCountPassesThroughMarkerOne) {
  RaceManager* race = Make<RaceManager>(kManager, {0, 0, -2000});
  CourseMarker* one = Marker(1, 2, {0, 0, 0});
  CourseMarker* two = Marker(2, 1, {0, 0, 6000});
  ASSERT_TRUE(race && one && two);
  EXPECT_EQ(one->halfWidth, 300);
  EXPECT_EQ(one->depth, 200);
  DynamicObject* a = Vehicle(2, {5000, 0, 3000});
  DynamicObject* b = Vehicle(3, {5000, 0, 3000});
  // Both vehicles are reported while the manager still waits, when a record takes whatever handle
  // comes in.
  race->TrackPlayer(a);
  race->TrackPlayer(b);
  StartRace(*race);
  RaceRecord& ra = race->records[2];
  RaceRecord& rb = race->records[3];
  ASSERT_TRUE(ra.raceFlags & kRaceRacing);
  ASSERT_EQ(ra.nextMarker, 1u);

  // The first pass starts lap 1 and sets no best lap.
  Through(*race, a, one);
  EXPECT_EQ(ra.laps, 1u);
  EXPECT_EQ(ra.bestLap, 0);
  EXPECT_EQ(ra.nextMarker, 2u);
  EXPECT_EQ(ra.lastMarker, 1u);
  // A slow lap, then a quick one: the smaller stays.
  for (int i = 0; i < 10; ++i) race->Update(50000);
  Through(*race, a, two);
  Through(*race, a, one);
  EXPECT_EQ(ra.laps, 2u);
  const uint16_t slow = ra.bestLap;
  EXPECT_GT(slow, 10);
  Through(*race, a, two);
  // b starts and follows a.
  Through(*race, b, one);
  Through(*race, b, two);
  // Third pass with 2 laps: a finishes first, 17 laps above.
  Through(*race, a, one);
  EXPECT_FALSE(ra.raceFlags & kRaceRacing);
  // The third pass counts as a lap (2 + 1) and the finish adds 17, giving 20. The bonus shrinks by
  // one for a finisher already in, so b gets 3 + 16 = 19 and ranks behind a, while both stay above
  // anyone still racing with at most 2 laps.
  EXPECT_EQ(ra.laps, 2u + 17 + 1);
  EXPECT_LT(ra.bestLap, slow);
  EXPECT_EQ(race->finishers, 1);
  Through(*race, b, one);
  Through(*race, b, two);
  Through(*race, b, one);
  EXPECT_FALSE(rb.raceFlags & kRaceRacing);
  EXPECT_EQ(rb.laps, 2u + 16 + 1);
  EXPECT_EQ(ra.rank, 0);
  EXPECT_EQ(rb.rank, 1);
  delete race;
}

TEST_F(RaceTest, AMarkerOutOfTurnSetsTheOffCourseBitUnlessItLeadsToTheSameNextMarker) {
  RaceManager* race = Make<RaceManager>(kManager, {0, 0, -2000});
  CourseMarker* one = Marker(1, 2, {0, 0, 0});
  Marker(2, 3, {0, 0, 6000});
  CourseMarker* shortcut = Marker(5, 3, {4000, 0, 0});
  CourseMarker* stray = Marker(4, 1, {-4000, 0, 0});
  DynamicObject* a = Vehicle(2, {5000, 0, 3000});
  race->TrackPlayer(a);
  StartRace(*race);
  RaceRecord& r = race->records[2];
  Through(*race, a, one);
  ASSERT_EQ(r.nextMarker, 2u);
  // Marker 4 is not the awaited 2, and it leads to 1 rather than to 2, so the pass counts as
  // leaving the course.
  Through(*race, a, stray);
  EXPECT_TRUE(r.raceFlags & kRaceOffCourse);
  // Not the next marker, but it leads where the next one does.
  CourseMarker* rejoin = Marker(6, 2, {-8000, 0, 0});
  Through(*race, a, rejoin);
  EXPECT_FALSE(r.raceFlags & kRaceOffCourse);
  // What counts is that the marker's own next number equals the one the record awaits. Marker 6
  // names 2, the awaited marker, and clears the bit. Marker 5 names 3, which is where marker 2
  // leads, and that is not enough.
  Through(*race, a, shortcut);
  EXPECT_TRUE(r.raceFlags & kRaceOffCourse);
  delete race;
}

TEST_F(RaceTest, OffCourseForAboutOneAndThreeQuarterSecondsPutsTheVehicleAboveTheNextMarker) {
  RaceManager* race = Make<RaceManager>(kManager, {0, 0, -2000});
  CourseMarker* one = Marker(1, 2, {0, 0, 0});
  CourseMarker* two = Marker(2, 1, {1000, 40, 6000});
  CourseMarker* stray = Marker(7, 9, {-4000, 0, 0});
  DynamicObject* mine = Vehicle(1, {5000, 0, 3000});
  player.vehicle = mine;
  race->TrackPlayer(mine);
  StartRace(*race);
  Through(*race, mine, one);
  // A reset while on course: 250 above the last marker, heading along it.
  race->resetRequest = 1;
  race->Update(50000);
  EXPECT_EQ(race->resetRequest, 0);
  EXPECT_EQ(mine->position.x, one->position.x);
  EXPECT_EQ(mine->position.y, one->position.y + 250);
  // The marker was made without a turn, so its heading is along +z and the speed given to the
  // vehicle shows up in z.
  EXPECT_EQ(mine->velocity.z, 128);
  // Off course: the timer runs and, past 1,750,000 µs, restarts at 1.
  Through(*race, mine, stray);
  ASSERT_TRUE(race->records[1].raceFlags & kRaceOffCourse);
  ASSERT_GT(player.recoveryTimer, 0u);
  // Far from both markers, so the position checked below can only come from the recovery.
  mine->position = {-9000, 0, -9000};
  while (player.recoveryTimer > 1 && player.recoveryTimer < 1750001) race->Update(50000);
  EXPECT_EQ(player.recoveryTimer, 1u);
  EXPECT_EQ(mine->position.x, two->position.x);
  EXPECT_EQ(mine->position.y, two->position.y + 500);
  EXPECT_EQ(mine->position.z, two->position.z);
  // A reset is not taken while the timer runs.
  race->resetRequest = 1;
  mine->position = {-9000, 0, -9000};
  // The timer restarted at 1 and not at 0, so it still counts as running and blocks the reset. The
  // short step keeps it far from the next recovery.
  race->Update(1000);
  EXPECT_EQ(mine->position.x, -9000);
  delete race;
}

TEST_F(RaceTest, TheStartControlStartsTheCountdownIgnoresASecondPressAndEndsARaceNobodyRaces) {
  RaceManager* race = Make<RaceManager>(kManager, {0, 0, 0});
  DynamicObject* mine = Vehicle(1, {5000, 0, 5000});
  player.vehicle = mine;
  race->TrackPlayer(mine);
  NetSessionActive = 1;
  NetIsHost = 1;
  race->TickStartState();
  EXPECT_EQ(race->startState, kRaceCountdown);
  race->Update(500000);
  const uint16_t counting = race->startState;
  race->TickStartState();  // within the second
  EXPECT_EQ(race->startState, counting);
  // Together with the 500,000 µs before it this passes the end of the countdown, which shows that
  // the ignored press did not restart it.
  race->Update(3000000);
  ASSERT_EQ(race->startState, 0);
  ASSERT_TRUE(race->records[1].raceFlags & kRaceRacing);
  // While someone races a press only clears the flags ...
  race->TickStartState();
  EXPECT_EQ(race->startState, 0);
  race->ClearRecordFlags();
  for (int i = 1; i < 17; ++i) EXPECT_EQ(race->records[i].raceFlags, 0) << i;
  // ... so that the next press ends the race.
  race->Update(1000000);
  race->TickStartState();
  EXPECT_EQ(race->startState, kRaceWaiting);
  // The flags are only cleared while racing.
  race->records[3].raceFlags = kRaceOffCourse;
  race->ClearRecordFlags();
  EXPECT_EQ(race->records[3].raceFlags, kRaceOffCourse);
  delete race;
}

TEST_F(RaceTest, OutsideASessionNobodyStartsTheRaceAndTheVehicleWaitsOnTheGrid) {
  RaceManager* race = Make<RaceManager>(kManager, {1000, 0, 1000}, {}, 0x4000);
  DynamicObject* mine = Vehicle(1, {0, 0, 0});
  player.vehicle = mine;
  mine->velocity = {100, 0, 0};
  for (int i = 0; i < 40; ++i) {
    race->Update(20000);
    // The target is looked up again for every frame because the slot is a field of the record that
    // the manager itself rewrites.
    const ShortVector& grid = race->GridPoint(race->records[1].gridSlot);
    EXPECT_LE(
        std::abs(mine->position.x - grid.x) + std::abs(mine->position.y - grid.y) + std::abs(mine->position.z - grid.z),
        16 + 8 + 4 + 3);
  }
  EXPECT_EQ(race->startState, kRaceWaiting);
  EXPECT_EQ(mine->velocity.x, 0);
  // The manager stands at a quarter turn, so this component differs from that of an unturned
  // vehicle and the check fails if the heading is not copied.
  EXPECT_FLOAT_EQ(mine->matrix.row[2].x, race->matrix.row[2].x);
  // 5000 a frame, up to the maximum.
  EXPECT_EQ(mine->hitPoints, 20000);
  // A dead vehicle is left where it lies.
  mine->lifeState = 1;
  mine->position = {-5000, 0, -5000};
  race->Update(20000);
  EXPECT_EQ(mine->position.x, -5000);
  delete race;
}

TEST_F(RaceTest, TheVehiclesReportIntoTheirOwnersRecords) {
  RaceManager* race = Make<RaceManager>(kManager, {0, 0, 0});
  struct Case {
    const char* what;
    uint16_t startState;
    // The top five bits of a handle are its owner: 0x08000042 belongs to player 1 and 0x10000042
    // to player 2. These handles stand for a different vehicle of the same owner.
    ObjectHandle held;
    uint32_t owner;
    int32_t life;
    // The vehicle's real handle is unknown until it is made, so 1 is a placeholder swapped for it
    // in the check.
    ObjectHandle expectHeld;  // 1: the vehicle's handle
    bool racing;
  };
  const Case cases[] = {
      {"waiting: taken", kRaceWaiting, 0x08000042, 1, 3, 1, true},
      {"racing with none held: taken", 0, NoObjectHandle, 2, 3, 1, true},
      {"racing with another held: out", 0, 0x10000042, 2, 3, 0x10000042, false},
      {"counting down with another held: out", 5000, 0x10000042, 2, 3, 0x10000042, false},
      {"dying: out", 0, NoObjectHandle, 3, 2, NoObjectHandle, false},
      {"owner 16", 0, NoObjectHandle, 16, 3, 1, true},
  };
  for (const Case& c : cases) {
    race->startState = c.startState;
    RaceRecord& r = race->records[c.owner];
    r.vehicle = c.held;
    // Set before the report so that the flag's loss can be seen: a record that refuses the vehicle
    // keeps its old handle and drops out of the race.
    r.raceFlags = kRaceRacing;
    DynamicObject* v = Vehicle(c.owner, {0, 0, 0});
    v->lifeState = c.life;
    race->TrackPlayer(v);
    EXPECT_EQ(r.vehicle, c.expectHeld == 1 ? v->handle : c.expectHeld) << c.what;
    EXPECT_EQ((r.raceFlags & kRaceRacing) != 0, c.racing) << c.what;
  }
  // Owners past the 17 records change nothing.
  race->startState = kRaceWaiting;
  ObjectHandle held[17];
  for (int i = 0; i < 17; ++i) held[i] = race->records[i].vehicle;
  DynamicObject* stranger = Vehicle(1, {0, 0, 0});
  const ObjectHandle own = stranger->handle;
  for (uint32_t owner = 17; owner < 32; ++owner) {
    // The owner field can hold up to 31 while there are 17 records, so 17 to 31 would index past
    // the array. The mask keeps the low 27 bits and replaces just the owner.
    stranger->handle = (owner << 27) | (own & 0x07FFFFFF);
    race->TrackPlayer(stranger);
  }
  stranger->handle = own;
  for (int i = 0; i < 17; ++i) EXPECT_EQ(race->records[i].vehicle, held[i]) << i;
  delete race;
}

TEST_F(RaceTest, TheRankingIsStableOnTiesAndWritesScoresAndGridSlots) {
  RaceManager* race = Make<RaceManager>(kManager, {0, 0, 0});
  StartRace(*race);
  // Nobody passed a marker: every player ties and keeps its number's order.
  race->Update(50000);
  for (uint32_t p = 1; p < 17; ++p) {
    // Record 0 is no player and sorts behind players 1 to 16 on a tie, so player 1 gets rank 0 and
    // record 0 gets rank 16. There are 16 slots for 17 ranks, so the last two share slot 15.
    EXPECT_EQ(race->records[p].rank, p - 1) << p;
    EXPECT_EQ(race->records[p].gridSlot, std::min(p - 1, 15u)) << p;
  }
  EXPECT_EQ(race->records[0].rank, 16);
  EXPECT_EQ(race->records[0].gridSlot, 15);
  ASSERT_EQ(Scores().size() % 17, 0u);
  // A ranking reports 17 scores and more than one has run by now, so just the last 17 calls are
  // looked at. They come in rank order, with scores from 17 down to 1.
  const auto last = std::vector(Scores().end() - 17, Scores().end());
  for (uint32_t k = 0; k < 17; ++k) EXPECT_EQ(last[k].second, 17 - k);
  EXPECT_EQ(last[0].first, 1u);
  EXPECT_EQ(last[16].first, 0u);
}

// A larger key means further ahead, so distance to the next marker counts against it. Several
// pairs give A the greatest distance, 32767, and B none: a key whose distance spilled into the
// marker or lap part would turn them round.
TEST_F(RaceTest, TheProgressKeyOrdersLapsAboveMarkersAboveNearnessWithoutRunningTogether) {
  struct Case {
    uint32_t lapsA, markerA;
    int32_t nearA;
    uint32_t lapsB, markerB;
    int32_t nearB;
  };
  // A ranks above B in each.
  const Case cases[] = {
      {1, 0, 32767, 0, 300, 0},        // a marker above 255 stays below a lap
      {129, 0, 32767, 128, 70000, 0},  // past 128 laps
      {2, 5, 100, 2, 5, 200},          // nearer the next marker
      {0x7FFFFFFF, 1, 0, 0x7FFFFF, 0, 0},
      {3, 0x100000, 32767, 3, 0xFFFFF, 0},
  };
  for (const Case& c : cases)
    EXPECT_GT(Race_ProgressKey(c.lapsA, c.markerA, c.nearA), Race_ProgressKey(c.lapsB, c.markerB, c.nearB))
        << c.lapsA << " " << c.markerA;
}

TEST_F(RaceTest, TheMarkerDrawsEightBarsOfTheFaceTheViewSeesAndNoneWithoutAWidthOrAFace) {
  CourseMarker* m = Marker(1, 2, {0, 0, 0});
  ASSERT_NE(m, nullptr);
  testsupport::SetTestView();
  View_SetFogRange(3000, 6000);
  DrawList list(64 * 1024);
  RenderView view{};
  view.drawList = &list;
  view.projection = &DefaultProjectionOps;
  view.fogStart = 3000;
  view.fogEnd = 6000;
  struct Case {
    const char* what;
    int32_t halfWidth;
    int16_t turn;  // of the view about y; 0 looks along the marker
    std::vector<int16_t> faces;
    uint64_t bars;
  };
  const Case cases[] = {
      {"from behind: Graphic 6", 300, 0, {6}, 8},
      {"from behind without Graphic 6", 300, 0, {1}, 0},
      {"from before it: Graphic 1", 300, int16_t(0x8000), {1}, 8},
      {"no width: no bars", 0, 0, {1, 6}, 0},
  };
  for (const Case& c : cases) {
    // Both graphics are removed first, so that a case sees its own faces and none left by the case
    // before.
    for (int16_t id : {1, 6}) Table(ResourceTable::Graphic).Remove(id);
    for (int16_t id : c.faces) Table(ResourceTable::Graphic).Put(id, std::vector<uint8_t>(64, 0));
    m->halfWidth = c.halfWidth;
    view.camera.matrix.SetIdentity();
    view.camera.matrix.RotateY(c.turn);
    // The camera stands 2000 from the marker on the side it looks from, nearer than the fog start
    // at 3000, so fog is no reason for missing bars.
    view.camera.position = {0, 200, c.turn ? 2000 : -2000};
    // The global view has to agree with the view passed to Draw, so the camera is set in both for
    // each case.
    CurrentViewState.camera = view.camera;
    list.Reset();
    // Counted as a difference, so the result does not depend on whether Reset also clears the
    // counter.
    const uint64_t before = list.CommandsQueued();
    m->Draw(view);
    EXPECT_EQ(list.CommandsQueued() - before, c.bars) << c.what;
  }
}

// Message 42 on the host and on a client.
class StandingsTest : public RaceTest {
 protected:
  std::vector<uint8_t> Encode(int32_t room = 512) {
    // Filled with 0xEE so that a byte the encoder leaves unwritten does not pass for a zero. A
    // result of 0 or less comes back as an empty vector.
    std::vector<uint8_t> b(512, 0xEE);
    const int32_t n = MpRace_EncodeStandings(b.data(), room, 0);
    b.resize(n > 0 ? size_t(n) : 0);
    return b;
  }
};

TEST_F(StandingsTest, TheStandingsRoundTripTo24BytesAnd7Or8PerRecord) {
  RaceManager* race = Make<RaceManager>(kManager, {0, 0, 0});
  EXPECT_EQ(Encode().size(), 24u);  // nobody has a race time
  race->startState = 1234;
  race->records[3] = {5, 2, 40, 12, 300, 0, 0, 9, 0, 3, 0, kRaceRacing};
  race->records[7] = {1, 0, 0, 65535, 65535, 0, 0, 260, 0, 258, 0, kRaceRacing | kRaceOffCourse};
  // Without a race time this record adds no bytes of its own. Its grid slot, rank and flags are
  // still compared below, so they travel in the 24 bytes that are sent in any case.
  race->records[16] = {15, 15, 0, 0, 0, 0, 0, 0, 0, 0, 0, kRaceOffCourse};
  const std::vector<uint8_t> sent = Encode();
  // Record 3 takes 7 bytes. Record 7 is off course and takes 8, the extra one for its next marker.
  EXPECT_EQ(sent.size(), 24u + 7 + 8);
  // One byte less than the 39 needed: the encoder reports -1 instead of sending part of the
  // standings.
  EXPECT_EQ(MpRace_EncodeStandings(std::vector<uint8_t>(38).data(), 38, 0), -1);

  // A client takes them from the host's slot.
  RaceRecord before[17];
  // One manager plays both sides, so the sender's values are copied before the records are
  // overwritten with 9s. A 9 that survives where another value is expected shows a field the
  // decoder did not write.
  std::copy(std::begin(race->records), std::end(race->records), before);
  for (RaceRecord& r : race->records) r = {9, 9, 9, 9, 9, 0, 0, 9, 0, 9, 0, 0};
  race->startState = 0;
  NetSessionActive = 1;
  NetOwnSlot = 2;
  SessionInfo fromHost{4, 4};
  EXPECT_EQ(MpRace_DecodeStandings(sent.data(), uint32_t(sent.size()), &fromHost), sent.size());
  EXPECT_EQ(race->startState, 1234);
  for (int i = 1; i < 17; ++i) {
    const RaceRecord &got = race->records[i], &want = before[i];
    EXPECT_EQ(got.gridSlot, want.gridSlot & 15) << i;
    EXPECT_EQ(got.rank, want.rank & 15) << i;
    EXPECT_EQ(got.raceFlags, want.raceFlags) << i;
    EXPECT_EQ(got.bestLap, want.bestLap) << i;
    EXPECT_EQ(got.lapTime, want.lapTime) << i;
    EXPECT_EQ(got.raceTime, want.raceTime) << i;
    // Laps are sent as one byte, so 258 arrives as 2. The next marker is cut the same way, 260
    // arriving as 4.
    EXPECT_EQ(got.laps, want.laps & 0xFF) << i;
  }
  EXPECT_EQ(race->records[7].nextMarker, 260u & 0xFF);
  EXPECT_EQ(race->records[3].nextMarker, 9u);  // on course: not sent
  delete race;
}

TEST_F(StandingsTest, OnlyAClientTakesThemOnlyFromTheHostsSlotAndAShortMessageChangesNothing) {
  RaceManager* race = Make<RaceManager>(kManager, {0, 0, 0});
  race->startState = 777;
  race->records[2] = {3, 1, 10, 20, 30, 0, 0, 4, 0, 5, 0, kRaceRacing | kRaceOffCourse};
  const std::vector<uint8_t> sent = Encode();
  ASSERT_EQ(sent.size(), 32u);
  race->startState = 5;
  race->records[2] = {};
  NetSessionActive = 1;
  NetOwnSlot = 2;
  struct Case {
    const char* what;
    uint32_t length;
    SessionInfo session;
    uint32_t host;
    // A refused message is still used up, so that the reader can go on behind it. A short one uses
    // up what there is: 31 of 31, or 20 of 20.
    uint32_t consumed;
  };
  const Case cases[] = {
      {"from another client", 32, {3, 0}, 0, 32}, {"a client naming itself the host", 32, {3, 4}, 0, 32},
      {"on the host", 32, {4, 4}, 1, 32},         {"one byte short", 31, {4, 4}, 0, 31},
      {"the header short", 20, {4, 4}, 0, 20},    {"nothing", 0, {4, 4}, 0, 0},
  };
  for (const Case& c : cases) {
    NetIsHost = c.host;
    SessionInfo s = c.session;
    EXPECT_EQ(MpRace_DecodeStandings(sent.data(), c.length, &s), c.consumed) << c.what;
    // The message carries 777, so the 5 set beforehand shows that nothing was written, not even
    // from the header of a message that breaks off later.
    EXPECT_EQ(race->startState, 5) << c.what;
    EXPECT_EQ(race->records[2].raceTime, 0) << c.what;
  }
  // Without a manager the message is still consumed whole.
  delete race;
  NetIsHost = 0;
  SessionInfo s{4, 4};
  EXPECT_EQ(MpRace_DecodeStandings(sent.data(), 32, &s), 32u);
  // No manager means nothing to send and gives 0, unlike the -1 for a buffer that is too small.
  EXPECT_EQ(MpRace_EncodeStandings(std::vector<uint8_t>(64).data(), 64, 0), 0);
}

TEST_F(RaceTest, TheCheckpointTriggersOnceInItsBandAndReArmsOnlyOffItsRadius) {
  auto* cp = Make<Checkpoint>(kCheckpoint, {2000, 100, 2000});
  ASSERT_NE(cp, nullptr);
  DynamicObject* mine = Vehicle(1, {2000, 100, 2000});
  player.vehicle = mine;
  struct Step {
    const char* what;
    ShortVector at;
    int32_t life;
    int tracked;  // refreshes so far
    uint8_t passed;
  };
  // The steps run in order on one checkpoint and each starts from the state the last one left. The
  // band ends 256 above it: at height 100, 356 still triggers and 357 does not count. A distance
  // of 128 is already off the radius, while (50, 50), about 71, is on it.
  const Step steps[] = {
      {"on it", {2050, 150, 2050}, 3, 1, 1},
      {"still on it", {2000, 100, 2000}, 3, 1, 1},
      {"high above: no re-arm", {2500, 400, 2000}, 3, 1, 1},
      {"below: no re-arm", {2500, 90, 2000}, 3, 1, 1},
      {"dead off it: no re-arm", {2500, 150, 2000}, 2, 1, 1},
      {"high above it", {2000, 357, 2000}, 3, 1, 1},
      {"off its radius in the band", {2128, 150, 2000}, 3, 1, 0},
      {"back on it", {2000, 356, 2000}, 3, 2, 1},
  };
  for (const Step& s : steps) {
    mine->position = s.at;
    mine->lifeState = s.life;
    cp->Update(1000);
    EXPECT_EQ(player.trackedPositions, s.tracked) << s.what;
    EXPECT_EQ(cp->passed, s.passed) << s.what;
  }
  EXPECT_GT(cp->GetAttribute(1), 0);
  EXPECT_EQ(cp->GetAttribute(2), 0);
  // The chime rises by dt / 4 and ends at 65535.
  for (int i = 0; i < 300 && cp->chime; ++i) cp->Update(1000);
  EXPECT_EQ(cp->chime, 0);
  // Without a local player it re-arms.
  testsupport::RacePlayer_Current() = nullptr;
  cp->Update(1000);
  // The vehicle still stands on the checkpoint, so it is the missing player and not the distance
  // that re-arms it.
  EXPECT_EQ(cp->passed, 0);
}

TEST_F(RaceTest, TheDirectionGateStartsTheGateTimerOnlyAgainstItsDirection) {
  auto* gate = Make<DirectionGate>(kGate, {0, 0, 0});
  ASSERT_NE(gate, nullptr);
  EXPECT_EQ(gate->halfWidth, 200);
  EXPECT_EQ(gate->halfDepth, 400);
  DynamicObject* mine = Vehicle(1, {0, 0, 0});
  player.vehicle = mine;
  struct Case {
    const char* what;
    ShortVector at;
    int16_t turn;
    // The count is a running total. It stays at 1 after the second case, so the later ones show
    // that no further timer was started.
    int timers;
  };
  // The gate reaches 200 to each side and 400 along its depth, so 250 and -450 lie just outside. A
  // turn of 0x3000 is 67.5 degrees, under a quarter turn, so the vehicle still points partly along
  // the gate.
  const Case cases[] = {
      {"with it", {0, 0, 100}, 0, 0},
      {"against it", {0, 0, 100}, int16_t(0x8000), 1},
      {"against it beside", {250, 0, 0}, int16_t(0x8000), 1},
      {"against it beyond its depth", {0, 0, -450}, int16_t(0x8000), 1},
      {"turned aside, still along it", {0, 0, 0}, 0x3000, 1},
  };
  for (const Case& c : cases) {
    mine->position = c.at;
    mine->matrix.SetIdentity();
    mine->matrix.RotateY(c.turn);
    gate->Update(1000);
    EXPECT_EQ(player.gateTimers, c.timers) << c.what;
  }
}

}  // namespace
