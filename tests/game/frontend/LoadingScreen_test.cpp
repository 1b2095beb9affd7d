// The loading screen's animation: the clamped step between calls, the
// pulse, the bars' decay and the attract fades that must run out whatever
// the display does.
#include "game/frontend/LoadingScreen.h"

#include <gtest/gtest.h>

#include <vector>

#include "game/base/DisplayHook.h"
#include "game/frontend/GameViewScreen.h"
#include "game/shell/Game.h"
#include "game/world/DemoMode.h"
#include "platform/Headless.h"

namespace {

class LoadingScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved = TheLoadingScreen;
    TheLoadingScreen = LoadingScreen{};
    for (int32_t& t : LoadingScreenFadeTimers) t = 0;
    platform::headless::SetManualClock(10000);
    CurrentDisplayHook = nullptr;
    // The first call after a long gap takes the largest step.
    LoadingScreen_OnProgress(nullptr, 0, 1);
  }
  void TearDown() override {
    DemoMode = 0;
    for (int32_t& t : LoadingScreenFadeTimers) t = 0;
    platform::headless::ReleaseClock();
    TheLoadingScreen = saved;
  }
  // The step the next call takes after ms of the clock.
  int32_t StepAfter(uint64_t ms) {
    platform::headless::AdvanceClock(ms);
    const int32_t before = TheLoadingScreen.totalTime;
    EXPECT_EQ(LoadingScreen_OnProgress(nullptr, 0, 1), nullptr);
    return TheLoadingScreen.totalTime - before;
  }
  LoadingScreen saved;
};

TEST_F(LoadingScreenTest, TheStepIsClampedBetweenACallsFloorAndAStallsCeiling) {
  EXPECT_EQ(StepAfter(1), 7800);
  EXPECT_EQ(StepAfter(0), 7800);
  EXPECT_EQ(StepAfter(50), 50000);
  EXPECT_EQ(StepAfter(2000), 125000);
}

TEST_F(LoadingScreenTest, ThePulseRisesAndFallsByTheStepAndDrawsAVariantAtTheBottom) {
  LoadingScreen& s = TheLoadingScreen;
  s.rising = 1;
  s.pulse = 1000;
  StepAfter(2000);
  EXPECT_EQ(s.pulse, 1000 + 7812);
  s.pulse = 65535 - 7812;
  StepAfter(2000);
  EXPECT_EQ(s.pulse, 65535);
  EXPECT_EQ(s.rising, 0);
  StepAfter(2000);
  EXPECT_EQ(s.pulse, 65535 - 15625);
  for (int call = 0; call < 8 && !s.rising; ++call) StepAfter(2000);
  EXPECT_EQ(s.pulse, 0);
  EXPECT_EQ(s.rising, 1);
  EXPECT_LT(s.pulseVariant, 5);
}

TEST_F(LoadingScreenTest, TheLoadingModelsChannelsComeFromTheAnimation) {
  LoadingScreen s;
  s.totalTime = 200 * 300 + 199;
  s.pulseVariant = 3;
  s.pulse = 40000;
  EXPECT_EQ(s.GetValue(0), 300);
  EXPECT_EQ(s.GetValue(1), 3);
  EXPECT_EQ(static_cast<uint16_t>(s.GetValue(2)), 40000);
  EXPECT_EQ(s.GetValue(3), 30000);
  EXPECT_EQ(s.GetValue(6), 1);
  EXPECT_EQ(s.GetValue(4), 0);
}

TEST_F(LoadingScreenTest, ABarAtTheTopDropsToSixtyEightInALongStep) {
  LoadingScreen s;
  s.barLevels[0] = 127;
  s.barLevels[1] = 15;  // not above the step's shift: gone
  s.barLevels[2] = 64;
  LoadingScreen_StepBars(s, 125000, ~0u);
  EXPECT_EQ(s.barLevels[0], 68);
  EXPECT_EQ(s.barLevels[1], 0);
  EXPECT_EQ(s.barLevels[2], 64 - 64 * 15 / 32);
}

TEST_F(LoadingScreenTest, TheAttractFadesRunOutWithoutADisplayWhateverTheDiskSpeed) {
  DemoMode = 1;
  for (uint64_t msPerCall : {uint64_t{0}, uint64_t{40}, uint64_t{2000}}) {
    for (int phase = 0; phase < 3; ++phase) {
      LoadingScreenFadeTimers[phase] = 1;
      int64_t elapsedUs = 0;
      int calls = 0;
      while (LoadingScreenFadeTimers[phase] && calls < 10000) {
        elapsedUs += StepAfter(msPerCall);
        ++calls;
      }
      EXPECT_EQ(LoadingScreenFadeTimers[phase], 0) << msPerCall << " ms, phase " << phase;
      // Each phase takes its two seconds of steps, give or take the last.
      EXPECT_GE(elapsedUs, 1990000) << msPerCall;
      EXPECT_LE(elapsedUs, 2300000) << msPerCall;
    }
  }
}

TEST_F(LoadingScreenTest, ThePictureFadesInHoldsAndFadesOut) {
  struct Case {
    int32_t in, hold, out, fade;
  };
  const Case cases[] = {{1, 0, 0, 0},   {1000, 0, 0, 128}, {2000, 0, 0, 256}, {0, 1, 0, 256},
                        {0, 0, 1, 255}, {0, 0, 1000, 128}, {0, 0, 2000, 0},   {0, 0, 0, 0}};
  for (const Case& c : cases) {
    LoadingScreenFadeTimers[0] = c.in;
    LoadingScreenFadeTimers[1] = c.hold;
    LoadingScreenFadeTimers[2] = c.out;
    EXPECT_EQ(LoadingScreen_PictureFade(), c.fade) << c.in << " " << c.hold << " " << c.out;
  }
}

}  // namespace

namespace {

TEST(GameViewScaleTest, TheScaleEasesBackByEightiesAndZoomsByQuarters) {
  constexpr int32_t kBase = 320;
  int32_t s = kBase + 440;
  std::vector<int32_t> above;
  for (int frame = 0; frame < 7; ++frame) {
    s = GameView_StepScale(s, kBase, false, 0);
    above.push_back(s - kBase);
  }
  EXPECT_EQ(above, (std::vector<int32_t>{360, 280, 200, 120, 40, -40, 0}));
  s = kBase + 400;
  for (int frame = 0; frame < 5; ++frame) s = GameView_StepScale(s, kBase, false, 0);
  EXPECT_EQ(s, kBase);
  EXPECT_EQ(GameView_StepScale(kBase - 100, kBase, false, 0), kBase);
  // Zoomed with no amount the scale closes on the base by quarters; at the
  // largest amount on nearly four times the base.
  EXPECT_EQ(GameView_StepScale(kBase + 400, kBase, true, 0), kBase + 300);
  s = kBase;
  for (int frame = 0; frame < 60; ++frame) s = GameView_StepScale(s, kBase, true, 32767);
  EXPECT_NEAR(s, 4 * kBase, 4);
}

}  // namespace
