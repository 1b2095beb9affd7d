// Level 28, the buggy race, run as the host of a session: its objects made
// as the level start makes them, the player's buggy (Creature 0) bobbing on
// the grid, the start control pressed through the host's controller, the
// countdown, the lap driven round the ring of markers by the buggy itself
// (a driver in the test steers its control record towards the next marker
// with the throttle held, as the keys would), the recoveries on and off the
// course, and the finish back on the grid with score 17. Its frames are
// drawn by the world's view with the software renderer at 640 x 480 and
// held against goldens.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "game/base/GameClock.h"
#include "game/base/Settings.h"
#include "game/machines/Race.h"
#include "game/multiplayer/Multiplayer.h"
#include "game/objects/DynamicObject.h"
#include "game/objects/ObjectFactory.h"
#include "game/objects/ObjectPlayer.h"
#include "game/objects/SessionScores.h"
#include "game/player/PlayerController.h"
#include "game/player/PlayerVehicle.h"
#include "kit/Windows/Net/Net.h"
#include "kit/core/FixMath.h"
#include "support/Frame.h"
#include "support/SampleLevelView.h"

namespace {

constexpr int32_t kWidth = 640, kHeight = 480;
constexpr int32_t kStep = 20000;

class RaceGoldenTest : public testsupport::SampleLevelViewTest<kWidth, kHeight> {
 protected:
  // Level 28's own record on level 22's ground.
  int8_t LevelOverlay() const override { return 38; }

  void SetUp() override {
    SampleLevelViewTest::SetUp();
    // The grid's bobbing draws the kit's sequence; the bars run with the
    // race clock.
    RandomSeed = 4800;
    RaceClock = 0;
    Player_RegisterHooks();
    Multiplayer_RegisterHooks();
    NetSessionActive = 1;
    NetIsHost = 1;
    NetOwnSlot = 1;
    Settings_Word(kSettingGameType) = 3;
    Settings_Word(kSettingArena) = 10;
    player = new PlayerController(&world->objects);
    made = testsupport::MakeSampleLevelObjects();
    for (GameObject* o : made) o->Activate();
    const int16_t at[3] = {-300, 0, 0};
    GameObject* v = ObjectFactory_Create(0, nullptr, at, nullptr, -1, kCreatePlayer, NoObjectHandle);
    ASSERT_NE(v, nullptr);
    vehicle = v->AsDynamic();
    player->SetVehicle(vehicle->handle);
    race = CurrentRaceManager;
  }
  void TearDown() override {
    NetSessionActive = 0;
    NetIsHost = 0;
    Settings_Word(kSettingGameType) = 0;
    Settings_Word(kSettingArena) = 0;
    SampleLevelViewTest::TearDown();
  }

  // One frame of the race: the buggy drives on its player's record (its
  // own update reports into the race), then the manager, markers, gate and
  // checkpoint update.
  void Frame() {
    GameClock_Advance(kStep);
    vehicle->UpdateControlled(kStep, &player->controlRecord);
    for (GameObject* o : made) o->Update(kStep);
  }
  CourseMarker* MarkerAt(uint32_t index) const {
    for (ObjectListNode* n = CourseMarkerList.First(); n; n = ObjectList_Next(n))
      if (static_cast<CourseMarker*>(n->owner)->index == index) return static_cast<CourseMarker*>(n->owner);
    return nullptr;
  }
  // The driver's hands for one frame: Left or Right held the whole frame
  // while the heading is more than a few degrees off the way to the point,
  // and Up held (the throttle) when asked and the point lies within a
  // quarter turn ahead; else it rolls.
  void SteerTowards(const ShortVector& to, bool throttle) {
    const FloatVector& f = vehicle->matrix.row[2];
    const double want =
        std::atan2(double(Wrap16(to.x - vehicle->position.x)), double(Wrap16(to.z - vehicle->position.z)));
    const double error = std::remainder(want - std::atan2(double(f.x), double(f.z)), 2 * M_PI);
    ControlRecord& r = player->controlRecord;
    r.steer = error > 0.05 ? -kStep : error < -0.05 ? kStep : 0;
    r.thrust = throttle && std::abs(error) < M_PI / 4 ? -kStep : 0;
  }
  // Where the driver makes for to pass the marker's gate: the middle of its
  // depth, and from far behind its line a point on the way in, so that
  // the buggy meets the gate head on.
  ShortVector GateOf(const CourseMarker* m) const {
    const FloatVector& f = m->matrix.row[2];
    const double dx = Wrap16(vehicle->position.x - m->position.x), dz = Wrap16(vehicle->position.z - m->position.z);
    const double behind = -(dx * f.x + dz * f.z);
    const double along = behind > 600 ? -400.0 : m->depth / 2.0;
    return {Wrap16(m->position.x + int32_t(f.x * along)), m->position.y, Wrap16(m->position.z + int32_t(f.z * along))};
  }
  // Drives round the course until its record's last marker is the one
  // given (at most frames frames); the frames it took.
  int DriveThrough(uint32_t last, int frames) {
    int n = 0;
    for (; n < frames && race->records[1].lastMarker != last; ++n) {
      const CourseMarker* next = MarkerAt(race->records[1].nextMarker);
      if (!next) break;
      SteerTowards(GateOf(next), true);
      Frame();
    }
    return n;
  }
  // The start control of the host's controller: the reset request of its
  // record in a race game.
  void PressStart() {
    player->controlRecord.resetRequest = 1;
    player->ReadControls(kStep, nullptr);
  }
  // From behind the vehicle and above it, looking along its heading.
  void Shot(const char* name, int32_t back, int32_t up, float pitch) {
    const FloatVector& f = vehicle->matrix.row[2];
    const float yaw = std::atan2(f.x, f.z) * 180 / float(M_PI);
    const int32_t x = vehicle->position.x - int32_t(f.x * float(back)),
                  z = vehicle->position.z - int32_t(f.z * float(back));
    RenderView view = ViewFrom(x, Ground(x, z) + up, z, yaw, pitch, 3000, 10240);
    DrawWorld(view);
    frame.Save(name);
    EXPECT_TRUE(testsupport::MatchesGolden(frame, name)) << name;
  }

  PlayerController* player = nullptr;
  std::vector<GameObject*> made;
  DynamicObject* vehicle = nullptr;
  RaceManager* race = nullptr;
};

TEST_F(RaceGoldenTest, TheBuggyWaitsOnTheGridRacesALapAndFinishesBackOnItWithScore17) {
  ASSERT_NE(race, nullptr);
  EXPECT_EQ(race->totalLaps, 1);
  std::vector<CourseMarker*> markers;
  for (uint32_t i = 1; i <= 8; ++i) markers.push_back(MarkerAt(i));
  for (CourseMarker* m : markers) ASSERT_NE(m, nullptr);

  // Waiting: the buggy bobs on its grid slot, the manager's heading.
  for (int i = 0; i < 25; ++i) Frame();
  EXPECT_EQ(race->startState, kRaceWaiting);
  const ShortVector& slot = race->GridPoint(race->records[1].gridSlot);
  EXPECT_LE(std::abs(vehicle->position.x - slot.x) + std::abs(vehicle->position.z - slot.z), 32);
  Shot("race-grid", 1100, 420, 12);

  // The start, then the countdown from 11718 (3 s).
  PressStart();
  EXPECT_EQ(race->startState, kRaceCountdown);
  int counted = 0;
  while (race->startState != 0 && counted < 200) {
    Frame();
    ++counted;
  }
  EXPECT_EQ(counted, 151);
  ASSERT_TRUE(race->records[1].raceFlags & kRaceRacing);

  // Racing: the buggy drives off the grid through markers 1, 2 and 3.
  EXPECT_LT(DriveThrough(1, 1500), 1500);
  // Over the checkpoint past marker 1, which chimes and makes it the
  // restart point, then on through markers 2 and 3.
  Checkpoint* pad = nullptr;
  for (GameObject* o : made)
    if (auto* c = dynamic_cast<Checkpoint*>(o)) pad = c;
  ASSERT_NE(pad, nullptr);
  int frames = 0;
  for (; frames < 500 && !player->checkpointValid; ++frames) {
    SteerTowards(pad->position, true);
    Frame();
  }
  EXPECT_TRUE(player->checkpointValid);
  EXPECT_NE(pad->chime, 0);
  EXPECT_LT(DriveThrough(3, 1500), 1500);
  EXPECT_EQ(race->records[1].laps, 1u);
  EXPECT_EQ(race->records[1].lastMarker, 3u);
  EXPECT_EQ(race->records[1].nextMarker, 4u);
  // Through marker 3's gate, its bars about the buggy.
  Shot("race-markers", 700, 350, 14);

  // 1 on course: back 250 above the last marker.
  player->controlRecord = {};
  player->controlRecord.vehicleForm = 1;
  player->ReadControls(kStep, nullptr);
  Frame();
  EXPECT_EQ(vehicle->position.x, markers[2]->position.x);
  EXPECT_EQ(vehicle->position.y, markers[2]->position.y + 250);

  // Turned round, back through marker 2: off course; 1.75 s later 500
  // above marker 4, the next.
  for (frames = 0; frames < 1500 && !(race->records[1].raceFlags & kRaceOffCourse); ++frames) {
    SteerTowards(markers[1]->position, true);
    Frame();
  }
  ASSERT_TRUE(race->records[1].raceFlags & kRaceOffCourse);
  const ShortVector off = vehicle->position;
  for (frames = 0; frames < 100 && vehicle->position.y != markers[3]->position.y + 500; ++frames) {
    SteerTowards(markers[1]->position, false);
    Frame();
  }
  EXPECT_EQ(frames, 87);  // with the frame it went off in, 1.75 s and a frame
  EXPECT_NE(off.x, markers[3]->position.x);
  EXPECT_EQ(vehicle->position.x, markers[3]->position.x);
  EXPECT_EQ(vehicle->position.y, markers[3]->position.y + 500);

  // On round from marker 4; the second pass through marker 1 finishes.
  EXPECT_LT(DriveThrough(1, 3000), 3000);
  EXPECT_FALSE(race->records[1].raceFlags & kRaceRacing);
  EXPECT_EQ(race->records[1].laps, 1u + 17 + 1);
  EXPECT_EQ(MpScores[1].score, 17);
  player->controlRecord = {};
  for (int i = 0; i < 5; ++i) Frame();
  const ShortVector& back = race->GridPoint(race->records[1].gridSlot);
  EXPECT_LE(std::abs(vehicle->position.x - back.x) + std::abs(vehicle->position.z - back.z), 32);
}

}  // namespace
