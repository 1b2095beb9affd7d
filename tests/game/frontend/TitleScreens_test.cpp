/*
 * Drives the language page and the title movie page against a live GameFlow and checks which mode
 * each asks for. The fixture publishes the flow through CurrentGameFlow and clears the flags that
 * tell a first visit from a later one. A test moves a page along with Update or its input methods,
 * then reads the request left in the flow. Other tests check the flag's quads and the modules the
 * title movie opens.
 */
#include "game/frontend/TitleScreens.h"

#include <gtest/gtest.h>

#include "game/base/DisplayHook.h"
#include "game/base/GameClock.h"
#include "game/base/Settings.h"
#include "game/frontend/FrontEnd.h"
#include "game/shell/Game.h"
#include "game/shell/GameFlow.h"
#include "kit/core/Timer.h"
#include "platform/Registry.h"
#include "support/TestSupport.h"

namespace {

class TitleScreensTest : public testsupport::TempFolderTest {
 protected:
  void SetUp() override {
    Settings_ResetForTest();
    ASSERT_STATUS(TimerModule_Open(), 0);
    ASSERT_STATUS(ControlsModule_Open(), 0);
    hook = new DisplayHook(nullptr);
    flow = new GameFlow(8000, 125000);
    flow->settingsLoaded = 0;
    CurrentGameFlow = flow;
    // These globals outlive a test: left set, the first would make the next LanguageScreen start
    // its clock at 2 s, as on a second visit.
    LanguageScreenShown = 0;
    TitleMoviePlayed = 0;
  }
  void TearDown() override {
    // Deleting a screen has to unlink its node, or this loop would not end, so the flow holding
    // the list is deleted only afterwards.
    while (flow->gameScreens.head.next != &flow->gameScreens.tail) {
      delete static_cast<Screen*>(flow->gameScreens.head.next->owner);
    }
    CurrentGameFlow = nullptr;
    delete flow;
    delete hook;
    ControlsModule_Close();
    TimerModule_Close();
    Settings_ResetForTest();
  }
  // Updates of 20 ms until the clock passes us.
  static void RunTo(LanguageScreen& page, int32_t us) {
    while (page.clock < us) page.Update(20000, 20000);
  }
  bool Requested(int32_t mode) const { return flow->changePending && flow->requestedMode == mode; }
  static bool LanguageStored(uint32_t* value) {
    platform::RegistryKey* key = nullptr;
    if (platform::Registry_OpenKey(platform::RegistryRoot::CurrentUser, kSettingsKey, &key) != platform::kOk) {
      return false;
    }
    const bool found = platform::Registry_QueryDword(key, "Language", value) == platform::kOk;
    platform::Registry_CloseKey(key);
    return found;
  }

  DisplayHook* hook = nullptr;
  GameFlow* flow = nullptr;
};

TEST_F(TitleScreensTest, ConfirmWaitsForTheFirstSecondThenStoresTheLanguage) {
  LanguageScreen page(flow, hook);
  EXPECT_FALSE(flow->changePending);
  RunTo(page, 980000);
  page.Confirm();
  EXPECT_FALSE(flow->changePending);
  RunTo(page, 1200000);
  page.OnRight();
  page.Update(20000, 20000);
  EXPECT_EQ(page.language, 1);
  page.Confirm();
  EXPECT_TRUE(Requested(kModeTitleMovie));
  EXPECT_EQ(Settings_Word(kSettingLanguage), 1);
  uint32_t stored = 99;
  ASSERT_TRUE(LanguageStored(&stored));
  EXPECT_EQ(stored, 1u);
}

TEST_F(TitleScreensTest, StepsWrapAndTheCarouselEasesIn) {
  LanguageScreen page(flow, hook);
  page.OnLeft();
  RunTo(page, 1000000);
  // A step asked for in the first second waits for it.
  EXPECT_EQ(page.language, 0);
  page.Update(20000, 20000);
  EXPECT_EQ(page.language, 5);
  // The step sets the offset to -10922 and the same update already takes an eighth off: -9556.75,
  // truncated to -9556. The next update gives -8361.
  EXPECT_EQ(page.carouselOffset, -10922 * 7 / 8);
  page.Update(20000, 20000);
  EXPECT_EQ(page.carouselOffset, (-10922 * 7 / 8) * 7 / 8);
  // Truncation toward zero lets the offset reach 0 exactly, since -1 * 7 / 8 is 0.
  for (int i = 0; i < 100; ++i) page.Update(20000, 20000);
  EXPECT_EQ(page.carouselOffset, 0);
  // Two steps in one update: the last counts.
  page.OnLeft();
  page.OnRight();
  page.Update(20000, 20000);
  // Right from 5 wraps to 0; the dropped left step alone would have given 4, and both together 5.
  EXPECT_EQ(page.language, 0);
  page.OnRight();
  page.Update(20000, 20000);
  EXPECT_EQ(page.language, 1);
}

TEST_F(TitleScreensTest, ThirtyIdleSecondsConfirmWithoutSavingLoadedSettings) {
  LanguageScreen page(flow, hook);
  // Set after construction, because the constructor hands on at once when it finds this flag set.
  // From here it only keeps the language from being stored.
  flow->settingsLoaded = 1;
  RunTo(page, 29000000);
  EXPECT_FALSE(flow->changePending);
  RunTo(page, 30100000);
  EXPECT_TRUE(Requested(kModeTitleMovie));
  uint32_t stored = 0;
  EXPECT_FALSE(LanguageStored(&stored));
}

TEST_F(TitleScreensTest, SavedSettingsHandOnAtOnceAndASecondVisitSkipsTheIntro) {
  flow->settingsLoaded = 1;
  {
    LanguageScreen page(flow, hook);
    EXPECT_TRUE(Requested(kModeTitleMovie));
    EXPECT_EQ(page.clock, 0);
  }
  flow->changePending = 0;
  flow->settingsLoaded = 0;
  LanguageScreen again(flow, hook);
  // The earlier visit puts the clock past the first second, so Confirm works without an update.
  EXPECT_EQ(again.clock, 2000000);
  again.Confirm();
  EXPECT_TRUE(Requested(kModeTitleMovie));
}

TEST_F(TitleScreensTest, TheFlagWalkIsOneStripOfEightyEightQuads) {
  const auto& quads = LanguageScreen_FlagWalk();
  ASSERT_EQ(quads.size(), 88u);
  EXPECT_EQ(quads.front().u[0], 0);
  EXPECT_EQ(quads.front().v[0], 0);
  EXPECT_EQ(quads.front().u[1], 929);
  EXPECT_EQ(quads.front().v[2], 4096);
  // Corners 1 and 2 are a quad's far edge, 0 and 3 its near one. Here both far corners share one
  // point, so the strip ends closed.
  for (int c = 1; c < 3; ++c) {
    EXPECT_EQ(quads.back().u[c], 65536);
    EXPECT_EQ(quads.back().v[c], 65536);
  }
  // Each quad starts where the one before ended.
  for (size_t i = 1; i < quads.size(); ++i) {
    EXPECT_EQ(quads[i].u[0], quads[i - 1].u[1]);
    EXPECT_EQ(quads[i].v[0], quads[i - 1].v[1]);
    EXPECT_EQ(quads[i].u[3], quads[i - 1].u[2]);
    EXPECT_EQ(quads[i].v[3], quads[i - 1].v[2]);
  }
}

TEST_F(TitleScreensTest, WithoutTheMovieTheFirstUpdateGoesToTheFrontEnd) {
  TitleMovieScreen page(flow, hook);
  EXPECT_EQ(TitleMoviePlayed, 1);
  EXPECT_FALSE(flow->changePending);
  page.Update(20000, 20000);
  EXPECT_TRUE(Requested(kModeFrontEnd));
  EXPECT_EQ(page.ended, 1);
  // With ended set, neither Skip nor Update may ask again; clearing the pending flag would make a
  // second request visible.
  flow->changePending = 0;
  page.Skip();
  page.Update(20000, 20000);
  EXPECT_FALSE(flow->changePending);
}

TEST_F(TitleScreensTest, ALaterVisitEndsAsItsModeChangeIsMade) {
  TitleMoviePlayed = 1;
  CurrentDisplayHook = hook;
  flow->RequestMode(kModeTitleMovie);
  flow->ApplyModeChange();
  CurrentDisplayHook = nullptr;
  EXPECT_EQ(flow->currentMode, kModeTitleMovie);
  // The page's own request follows the change it was made in.
  EXPECT_TRUE(Requested(kModeFrontEnd));
}

// The title movie's module opens what it hands over to: the front end
// (whose start clears the attract flag) and the game clock.
TEST_F(TitleScreensTest, TheTitleMovieModuleOpensTheFrontEndAndTheGameClock) {
  DemoMode = 1;
  ASSERT_STATUS(TitleMovieModule_Open(), 0);
  EXPECT_EQ(FrontEndModule.referenceCount, 1);
  EXPECT_EQ(GameClockModule.referenceCount, 2);  // the front end's and the title movie's
  EXPECT_EQ(DemoMode, 0);
  TitleMovieModule_Close();
  // One close has to release the front end too, which in turn gives back its own reference to the
  // game clock.
  EXPECT_EQ(FrontEndModule.referenceCount, 0);
  EXPECT_EQ(GameClockModule.referenceCount, 0);
}

}  // namespace
