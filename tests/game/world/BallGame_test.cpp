// Level 25, the ball arena, run as the host of a ball game: its ball and
// goals made as the level start makes them, a hovercraft carrying the ball
// throws it at its fire button through a goal, which scores for its team;
// the frame of the ball at the ring is held against a golden.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/base/GameClock.h"
#include "game/base/Settings.h"
#include "game/machines/Ball.h"
#include "game/multiplayer/Multiplayer.h"
#include "game/objects/ObjectFactory.h"
#include "game/player/PlayerController.h"
#include "game/player/PlayerVehicle.h"
#include "kit/Windows/Net/Net.h"
#include "kit/core/FixMath.h"
#include "support/Frame.h"
#include "support/SampleLevelView.h"

namespace {

constexpr int32_t kStep = 20000;
constexpr int16_t kThrowDistance = 800;

class BallGameTest : public testsupport::SampleLevelViewTest<640, 480> {
 protected:
  int8_t LevelOverlay() const override { return 35; }

  void SetUp() override {
    SampleLevelViewTest::SetUp();
    // The same frame whatever ran before: the sequence and the clock the
    // water and the dust read.
    RandomSeed = 2500;
    GameClock_Reset();
    Player_RegisterHooks();
    Multiplayer_RegisterHooks();
    NetSessionActive = 1;
    NetIsHost = 1;
    NetOwnSlot = 1;
    Settings_Word(kSettingGameType) = 4;
    player = new PlayerController(&world->objects);
    made = testsupport::MakeSampleLevelObjects();
    for (GameObject* o : made) o->Activate();
  }
  void TearDown() override {
    NetSessionActive = 0;
    NetIsHost = 0;
    Settings_Word(kSettingGameType) = 0;
    SampleLevelViewTest::TearDown();
  }

  PlayerController* player = nullptr;
  std::vector<GameObject*> made;
};

TEST_F(BallGameTest, AHovercraftThrowsTheBallThroughAGoalWhichScoresForItsTeam) {
  Ball* ball = Ball_Get();
  ASSERT_NE(ball, nullptr);
  EXPECT_EQ(ball->graphicId, 625);
  std::vector<Goal*> goals;
  for (GameObject* o : made)
    if (auto* g = dynamic_cast<Goal*>(o)) goals.push_back(g);
  ASSERT_EQ(goals.size(), 2u);
  Goal* goal = goals[0]->team == 1 ? goals[0] : goals[1];
  EXPECT_EQ(goal->scale, 330);
  // The match runs; the ball waits frozen above its home until it does.
  ASSERT_EQ(ball->state, kBallScored);
  TeamScoreBytes[0] = TeamScoreBytes[1] = 0;
  ball->SetState(kBallLoose, NoObjectHandle);
  // A team-1 hovercraft short of the goal, facing it, carrying the ball.
  const int16_t at[3] = {goal->position.x, 0, int16_t(goal->position.z - kThrowDistance)};
  GameObject* craft = ObjectFactory_Create(0, nullptr, at, nullptr, -1, kCreatePlayer, NoObjectHandle);
  ASSERT_NE(craft, nullptr);
  auto* v = craft->AsDynamic()->AsPlayerVehicle();
  ASSERT_NE(v, nullptr);
  v->side = 2;
  player->SetVehicle(v->handle);
  ball->SetState(kBallPickedUp, v->handle);
  ball->SetState(kBallCarried, v->handle);
  // The player's controls as the vehicle reads them, a frame at a time.
  const auto drive = [&](ControlRecord r) {
    GameClock.ticks += 1;
    v->UpdateControlled(kStep, &r);
    ball->Update(kStep);
  };
  // Settled on its cushion with its turret out, the craft throws at the
  // fire button: forward and up, in an arc through the ring. (A charged
  // throw of the other button leaves flat at the hold's height, below
  // the ring.)
  for (int i = 0; i < 60; ++i) drive({});
  ASSERT_EQ(ball->state, kBallCarried);
  ControlRecord fire{};
  fire.buttonA = kStep;
  drive(fire);
  ASSERT_EQ(ball->state, kBallReleased);
  EXPECT_GT(ball->velocity.y, 1000);
  int frames = 0;
  bool shot = false;
  for (; frames < 100 && ball->state != kBallScored; ++frames) {
    ball->Update(kStep);
    if (!shot && ball->position.z > goal->position.z - 120) {
      // The ball at the ring, seen from behind the thrower and to one side.
      shot = true;
      const int32_t x = goal->position.x + 700, z = goal->position.z - 1600;
      const float yaw = std::atan2(float(goal->position.x - x), float(goal->position.z - z)) * 180 / float(M_PI);
      RenderView view = ViewFrom(x, goal->position.y + 150, z, yaw, 0, 3000, 10240);
      DrawWorld(view);
      frame.Save("ball-game-goal");
      EXPECT_TRUE(testsupport::MatchesGolden(frame, "ball-game-goal"));
    }
    for (Goal* g : goals) g->Update(kStep);
  }
  EXPECT_TRUE(shot);
  EXPECT_EQ(ball->state, kBallScored);
  EXPECT_EQ(TeamScoreBytes[0], 1);
  EXPECT_EQ(TeamScoreBytes[1], 0);
  EXPECT_EQ(ball->scorer, v->handle);
}

}  // namespace
