// Two staged strikes on the rim of level 22's lake, drawn by the world's view
// with the software renderer at 640 x 480. The right one was only made: its
// cap, wings, core and mast stand full. The left one ran its strike with
// the stage value set as the path mover sets it, lowered its cap, folded
// its wings, let its core go out and sank its mast, and has raised the
// lake's water for 20 s, over the shore and the low ground of the rim. The
// run draws the same frame twice.
#include <gtest/gtest.h>

#include "SampleStrike.h"
#include "game/machines/TrailStrike.h"
#include "game/navigation/ObjectAiTarget.h"
#include "game/world/World.h"
#include "kit/core/FixMath.h"
#include "support/Frame.h"
#include "support/RacePlayer.h"
#include "support/SampleLevelView.h"

namespace {

constexpr int32_t kWidth = 640, kHeight = 480;
constexpr uint32_t kStep = 20000;

class StrikeGoldenTest : public testsupport::SampleLevelViewTest<kWidth, kHeight> {
 protected:
  void SetUp() override {
    SampleLevelViewTest::SetUp();
    saved = Player_Hooks;
    testsupport::RacePlayer_FillHooks();
    testsupport::RacePlayer_Current() = &player;
    RandomSeed = 5000;
    SharedStageValue = 0;
    StrikeRestartRequest = 0;
  }
  void TearDown() override {
    Player_Hooks = saved;
    testsupport::RacePlayer_Current() = nullptr;
    SampleLevelViewTest::TearDown();
  }

  StagedStrike* Make(int32_t x, int32_t z) {
    const ShortVector at = At(x, 0, z);
    const int16_t p[3] = {at.x, at.y, at.z};
    GameObject* made = ObjectFactory_Create(databuilder::kSampleStagedStrikeTemplate, nullptr, p, nullptr, -1,
                                            kCreateLocal, NoObjectHandle);
    return made ? dynamic_cast<StagedStrike*>(made) : nullptr;
  }

  PlayerHooks saved;
  testsupport::RacePlayer player;
};

TEST_F(StrikeGoldenTest, AStagedStrikeFoldsItsTowerAndRaisesTheLakeBesideOneThatWasOnlyMade) {
  // The rim east of the lake's centre (vertex 128, 128), looking north
  // along it, the lake on the left.
  constexpr int32_t rimX = 190 * 128, rimZ = 128 * 128;
  StagedStrike* still = Make(rimX + 900, rimZ);
  StagedStrike* strike = Make(rimX + 100, rimZ);
  ASSERT_NE(still, nullptr);
  ASSERT_NE(strike, nullptr);
  // Only the strike runs; the other stands as it was made.
  still->SetInUpdateList(false);
  auto* vehicle = new testsupport::AimingVehicle;
  vehicle->position = At(rimX + 6000, 0, rimZ);  // beyond the blasts
  player.vehicle = vehicle;
  ObjectAiTarget aim(strike->handle);
  vehicle->aim = &aim;
  const int16_t water = LandscapeMap_WaterLevel(Landscape_CurrentMap());
  for (int f = 0; f < 5000 && !(strike->stage == 7 && strike->stageTime >= 20000000); ++f) {
    // The path mover's part.
    if (SharedStageValue == 1) SharedStageValue = 2;
    if (SharedStageValue == 3) SharedStageValue = 4;
    GameClock_Advance(kStep);
    world->objects.Update(kStep);
    world->objects.PurgeDying();
    world->particles.Update(kStep);
  }
  ASSERT_EQ(strike->stage, 7u);
  EXPECT_EQ(LandscapeMap_WaterLevel(Landscape_CurrentMap()), water + 333);
  vehicle->aim = nullptr;

  RenderView view = ViewFrom(rimX + 300, Ground(rimX, rimZ - 2200) + 700, rimZ - 2200, -8, 12, 3500, 9000);
  // The scatter the strike switched on draws the kit's sequence.
  RandomSeed = 77;
  DrawWorld(view);
  const std::vector<uint16_t> first = frame.Words();
  frame.Save("staged-strike");
  EXPECT_TRUE(testsupport::MatchesGolden(frame, "staged-strike"));
  RandomSeed = 77;
  DrawWorld(view);
  EXPECT_TRUE(testsupport::FramesEqual(first, frame.Words(), frame.RowWords()));
  delete vehicle;
}

}  // namespace
