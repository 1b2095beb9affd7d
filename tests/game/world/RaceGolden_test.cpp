// Level 28, the buggy race, run as the host of a session: its objects made
// as the level start makes them, the player's buggy (Creature 0) bobbing on
// the grid, the start control pressed through the host's controller, the
// countdown, the laps driven round the ring of markers (the buggy put along
// the course frame by frame), the recoveries on and off the course, and the
// finish back on the grid with score 17. Its frames are drawn by the world's
// view with the software renderer at 640 x 480 and held against goldens.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "game/base/GameClock.h"
#include "game/base/Settings.h"
#include "game/multiplayer/Multiplayer.h"
#include "game/objects/DynamicObject.h"
#include "game/objects/ObjectFactory.h"
#include "game/objects/ObjectPlayer.h"
#include "game/objects/Race.h"
#include "game/player/PlayerController.h"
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
    SampleLevelViewTest::TearDown();
  }

  // One frame of the race: the vehicle reports into its record (as its own
  // update does) and the manager, markers, gate and checkpoint update.
  void Frame() {
    GameClock_Advance(kStep);
    race->TrackPlayer(vehicle);
    for (GameObject* o : made) o->Update(kStep);
  }
  CourseMarker* MarkerAt(uint32_t index) const {
    for (ObjectListNode* n = CourseMarkerList.First(); n; n = ObjectList_Next(n))
      if (static_cast<CourseMarker*>(n->owner)->index == index) return static_cast<CourseMarker*>(n->owner);
    return nullptr;
  }
  // The buggy a step further round the ring (t in turns from marker 1),
  // heading along it.
  void DriveTo(double t) {
    constexpr double kPi = 3.14159265358979323846, kRadius = 1400;
    const double a = 2 * kPi * t;
    const auto x = int16_t(std::lround(300 + kRadius * std::sin(a)));
    const auto z = int16_t(std::lround(kRadius - kRadius * std::cos(a)));
    vehicle->position = At(x, 20, z);
    vehicle->matrix.SetIdentity();
    vehicle->matrix.RotateY(int16_t(uint16_t(0x4000 - std::lround(a * 65536 / (2 * kPi)))));
    vehicle->velocity = {0, 0, 0};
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
  int frames = 0;
  while (race->startState != 0 && frames < 200) {
    Frame();
    ++frames;
  }
  EXPECT_EQ(frames, 151);
  ASSERT_TRUE(race->records[1].raceFlags & kRaceRacing);

  // Racing: round the ring past marker 8, the bars before the vehicle.
  double t = -0.02;
  for (; t < 0.3; t += 0.005) {
    DriveTo(t);
    Frame();
  }
  EXPECT_EQ(race->records[1].laps, 1u);
  EXPECT_EQ(race->records[1].lastMarker, 3u);
  Shot("race-markers", 700, 350, 14);

  // 1 on course: back 250 above the last marker.
  player->controlRecord.vehicleForm = 1;
  player->ReadControls(kStep, nullptr);
  Frame();
  EXPECT_EQ(vehicle->position.x, markers[2]->position.x);
  EXPECT_EQ(vehicle->position.y, markers[2]->position.y + 250);

  // Across the ring to marker 7: off course; 1.75 s later 500 above marker 4.
  DriveTo(0.755);
  Frame();
  ASSERT_TRUE(race->records[1].raceFlags & kRaceOffCourse);
  vehicle->position = At(-3000, 0, 4000);
  for (int i = 0; i < 100 && vehicle->position.x == -3000; ++i) Frame();
  EXPECT_EQ(vehicle->position.x, markers[3]->position.x);
  EXPECT_EQ(vehicle->position.y, markers[3]->position.y + 500);

  // On round from marker 4; the second pass through marker 1 finishes.
  for (t = 0.36; t < 1.02; t += 0.005) {
    DriveTo(t);
    Frame();
  }
  EXPECT_FALSE(race->records[1].raceFlags & kRaceRacing);
  EXPECT_EQ(race->records[1].laps, 1u + 17 + 1);
  EXPECT_EQ(MpScores[1].score, 17);
  for (int i = 0; i < 5; ++i) Frame();
  const ShortVector& back = race->GridPoint(race->records[1].gridSlot);
  EXPECT_LE(std::abs(vehicle->position.x - back.x) + std::abs(vehicle->position.z - back.z), 32);
}

}  // namespace
