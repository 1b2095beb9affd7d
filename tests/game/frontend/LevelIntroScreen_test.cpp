// The level intro on a level record of the test's own: when the briefing
// is skipped, how its script is timed and read (also from a damaged
// table), the insets' flags, the briefing line's texts, the outro, replay
// and the closing lines, and the fly camera with its feed.
#include "game/frontend/LevelIntroScreen.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "DataBuilder.h"
#include "game/base/DisplayHook.h"
#include "game/base/Settings.h"
#include "game/frontend/GameFlow.h"
#include "game/frontend/Screens.h"
#include "game/player/PlayerController.h"
#include "game/world/DemoMode.h"
#include "kit/core/Controls.h"
#include "kit/core/Timer.h"
#include "support/TestSupport.h"
#include "tests/game/objects/ObjectFixture.h"

namespace {

namespace db = databuilder;

constexpr int32_t kUpdate = 20000;  // µs; each animation step is 7/8 of it, 17 ms

class LevelIntroTest : public objecttest::ObjectTest {
 protected:
  void SetUp() override {
    Settings_ResetForTest();
    ASSERT_STATUS(TimerModule_Open(), 0);
    ASSERT_STATUS(ControlsModule_Open(), 0);
    DemoMode = 0;
    hook = new DisplayHook(nullptr);
    flow = new GameFlow(8000, 125000);
    flow->world.MakeCurrent();
    flow->currentMode = flow->requestedMode = kModeLevelStart;
    flow->world.level.loadedLevel = 19;
    PutFlatMap(2, 1);
  }
  void TearDown() override {
    delete screen;
    delete player;
    delete flow;
    delete hook;
    world->MakeCurrent();
    ControlsModule_Close();
    TimerModule_Close();
    DemoMode = 0;
  }

  void PutBriefing(std::vector<db::BriefingStep> steps) {
    db::LevelData level;
    level.deathLimit = 3;
    level.briefing = std::move(steps);
    PutLevel(level);
  }
  std::vector<uint8_t>& LevelBytes() { return Table(ResourceTable::Level).Record(0); }
  void Make() {
    if (!player) player = new PlayerController(&flow->world.objects);
    screen = new LevelIntroScreen(flow, hook);
  }
  void Update(int n = 1) {
    for (int i = 0; i < n; ++i) screen->Update(kUpdate, kUpdate);
  }
  // Updates until the script has applied its first step.
  void StartScript() {
    for (int i = 0; i < 100 && screen->stepIndex < 0; ++i) Update();
    ASSERT_EQ(screen->stepIndex, 0);
  }
  int32_t Requested() const { return flow->changePending ? flow->requestedMode : -1; }

  DisplayHook* hook = nullptr;
  GameFlow* flow = nullptr;
  PlayerController* player = nullptr;
  LevelIntroScreen* screen = nullptr;
};

TEST_F(LevelIntroTest, NoStepsASkippingFlagOrTheAttractModeStartTheLevelAtTheFirstUpdate) {
  struct Case {
    bool steps;
    uint32_t flags;
    uint8_t demo;
    bool atConstruction;
    int32_t firstUpdate;
  };
  const Case cases[] = {
      {false, 0, 0, false, kModeLevel}, {true, 2, 0, true, kModeLevel}, {true, 8, 0, true, kModeLevel},
      {true, 0, 1, false, kModeLevel},  {true, 4, 0, false, -1},        {true, 0, 0, false, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.steps << " " << c.flags << " " << int(c.demo));
    PutBriefing(c.steps ? std::vector<db::BriefingStep>{db::BriefingPlain(10, 7)} : std::vector<db::BriefingStep>{});
    flow->world.level.levelFlags[19] = c.flags;
    DemoMode = c.demo;
    Make();
    EXPECT_EQ(Requested(), c.atConstruction ? kModeLevel : -1);
    Update();
    EXPECT_EQ(Requested(), c.firstUpdate);
    // Nothing is drawn before the first animation step, and a started
    // level asks only once.
    EXPECT_EQ(screen->waitingForFirstUpdate, c.firstUpdate == -1 ? 0 : 1);
    delete screen;
    screen = nullptr;
    flow->changePending = 0;
    flow->requestedMode = kModeLevelStart;
    DemoMode = 0;
  }
}

TEST_F(LevelIntroTest, TheScriptStartsAfterASecondAndStepsLastTheirTenthsOfASecond) {
  PutBriefing({db::BriefingPlain(5, 7), db::BriefingPlain(0, 7), db::BriefingPlain(20, 7)});
  Make();
  // The panel opens first; the script runs once the screen is older than
  // 1000 ms (the 51st update of 20 ms) and takes its first step at the next.
  Update(51);
  EXPECT_EQ(screen->stepIndex, -1);
  EXPECT_EQ(screen->insets[kInsetPanel].targetState, 2);
  Update();
  EXPECT_EQ(screen->stepIndex, 0);
  // 500 ms of 17 ms steps: the 30th reaches it.
  Update(29);
  EXPECT_EQ(screen->stepIndex, 0);
  Update();
  EXPECT_EQ(screen->stepIndex, 1);
  // A step of duration 0 lasts one animation step.
  Update();
  EXPECT_EQ(screen->stepIndex, 2);
  // After the last step the closing lines follow.
  Update(118);
  EXPECT_EQ(screen->stepIndex, 3);
  EXPECT_EQ(screen->closingShown, 1);
  EXPECT_EQ(screen->scriptRunning, 0);
}

TEST_F(LevelIntroTest, InsetFlagsChooseClosedHalfOrOpenAndEachKindItsInset) {
  struct Case {
    uint32_t kind;
    uint32_t flags;
    int inset;
    uint8_t target;
  };
  const Case cases[] = {
      {3, 8, kInsetMap, 2},   {3, 4, kInsetMap, 1},  {3, 2, kInsetMap, 0},     {3, 12, kInsetMap, 1},
      {3, 10, kInsetMap, 0},  {3, 8, kInsetMap, 2},  {3, 0, kInsetMap, 0},     {1, 8, kInsetFeed, 2},
      {4, 8, kInsetModel, 2}, {5, 8, kInsetText, 2}, {5, 0x10, kInsetText, 0},
  };
  std::vector<db::BriefingStep> steps;
  for (const Case& c : cases) steps.push_back(db::BriefingWord(0, c.kind, c.flags));
  PutBriefing(steps);
  Make();
  StartScript();
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(screen->stepIndex, static_cast<int32_t>(i));
    const InsetView& inset = screen->insets[cases[i].inset];
    EXPECT_EQ(inset.targetState, cases[i].target);
    // A transition starts with the inset's transition time when none runs.
    EXPECT_GT(inset.timer, 0);
    Update();
  }
}

TEST_F(LevelIntroTest, TextStepsWithANextFlagShowTheFollowingTextRecords) {
  PutBriefing({db::BriefingWord(0, 5, 8), db::BriefingText(0, 900), db::BriefingText(0, 0, 1),
               db::BriefingText(0, 0, 0, 1), db::BriefingText(0, 950), db::BriefingPlain(10, 7)});
  Make();
  StartScript();
  std::vector<uint32_t> shown;
  for (int i = 0; i < 4; ++i) {
    Update();
    shown.push_back(screen->briefingMenus.Top()->items[0].drawA);
  }
  EXPECT_EQ(shown, (std::vector<uint32_t>{900, 901, 902, 950}));
  EXPECT_EQ(screen->textId, 950);
}

TEST_F(LevelIntroTest, SkipRunsATwoSecondOutroOnceThenStartsTheLevel) {
  PutBriefing({db::BriefingWord(0, 3, 8), db::BriefingWord(0, 1, 8), db::BriefingPlain(100, 7)});
  Make();
  StartScript();
  Update(2);
  screen->Skip();
  EXPECT_EQ(screen->outroCountdown, 2000u);
  for (int i : {kInsetPanel, kInsetModel, kInsetText, kInsetFeed, kInsetMap})
    EXPECT_EQ(screen->insets[i].targetState, 0) << i;
  Update(10);
  const uint32_t left = screen->outroCountdown;
  EXPECT_EQ(left, 2000u - 10 * 17);
  // Esc again changes nothing.
  screen->Skip();
  EXPECT_EQ(screen->outroCountdown, left);
  // 2000 ms of 17 ms steps: the 118th ends it.
  Update(107);
  EXPECT_EQ(Requested(), -1);
  Update();
  EXPECT_EQ(Requested(), kModeLevel);
  // The script stood still during the outro.
  EXPECT_EQ(screen->stepIndex, 2);
}

TEST_F(LevelIntroTest, ClosingLinesAppearOneASecondAndReplayRunsTheScriptAgain) {
  PutBriefing(
      {db::BriefingWord(0, 3, 8), db::BriefingWord(0, 4, 8), db::BriefingZoom(0, 40), db::BriefingPlain(100, 7)});
  Make();
  StartScript();
  Update(3);
  screen->ShowClosing();
  ASSERT_NE(screen->closingMenu, nullptr);
  EXPECT_EQ(screen->briefingMenus.Top(), screen->closingMenu);
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(screen->closingMenu->lines[i].drawA, 896 + i);
  EXPECT_EQ(screen->insets[kInsetModel].targetState, 0);
  EXPECT_EQ(screen->zoomTarget, 0);
  std::vector<int> rows;
  Update(29);  // 493 ms
  rows.push_back(screen->closingMenu->layout[0].visibleRows);
  for (int second = 0; second < 5; ++second) {
    Update(59);  // a little over a second
    rows.push_back(screen->closingMenu->layout[0].visibleRows);
  }
  EXPECT_EQ(rows, (std::vector<int>{1, 2, 3, 4, 4, 4}));
  EXPECT_EQ(screen->closingNudged, 1);
  screen->Replay();
  EXPECT_EQ(screen->stepIndex, -1);
  EXPECT_EQ(screen->scriptRunning, 1);
  EXPECT_EQ(screen->closingShown, 0);
  EXPECT_EQ(screen->closingMenu, nullptr);
  EXPECT_EQ(screen->insets[kInsetMap].targetState, 0);
  EXPECT_EQ(screen->insets[kInsetPanel].targetState, 2);
  Update();
  EXPECT_EQ(screen->stepIndex, 0);
  EXPECT_EQ(screen->insets[kInsetMap].targetState, 2);
}

TEST_F(LevelIntroTest, AFarTargetShowsStaticUntilTheCameraArrivesAndABurstBringsTheFeedBack) {
  PutBriefing({db::BriefingFly(0, 0, 90, 20, 1000), db::BriefingPlain(600, 7)});
  Make();
  StartScript();
  EXPECT_EQ(screen->targetHeading, 90 * 65536 / 360);
  screen->targetX = 6000;
  bool arrived = false;
  int framesOff = 0;
  for (int i = 0; i < 3000 && !arrived; ++i) {
    Update();
    if (screen->feedOff) {
      ++framesOff;
      continue;
    }
    arrived = true;
    EXPECT_LT(6000 - screen->cameraX, 1001);
    EXPECT_GT(screen->interference, 400000u);
  }
  ASSERT_TRUE(arrived);
  EXPECT_GT(framesOff, 10);
  // The far flight zoomed out first.
  EXPECT_LT(screen->zoom, 0x2000);
  // On its target the camera stays where it is, and the heading turns to
  // its target (about 43 a step) and stays.
  EXPECT_LT(screen->heading, screen->targetHeading);
  Update(400);
  EXPECT_EQ(screen->cameraX, 6000);
  EXPECT_EQ(screen->cameraZ, 0);
  EXPECT_EQ(screen->heading, screen->targetHeading);
}

TEST_F(LevelIntroTest, ATargetAcrossTheWholeMapIsFarAndApproachedAlongTheDiagonal) {
  PutBriefing({db::BriefingFly(0, 0, 0, 0, 1000), db::BriefingPlain(600, 7)});
  Make();
  StartScript();
  screen->cameraX = screen->cameraZ = -32000;
  screen->targetX = screen->targetZ = 32000;
  Update();
  EXPECT_EQ(screen->feedOff, 1);
  // The map is still zoomed in: the camera sets off, as far on each axis.
  EXPECT_GT(screen->cameraX, -32000);
  EXPECT_EQ(screen->cameraX, screen->cameraZ);
}

TEST_F(LevelIntroTest, KeepFeedHoldsTheFeedOnAndInterferenceAlternatesBurstsAndQuiet) {
  PutBriefing({db::BriefingFly(0, 0, 0, 0, 100, 0, 1), db::BriefingPlain(600, 7)});
  Make();
  StartScript();
  screen->targetX = 5000;
  uint32_t previous = screen->interference;
  int bursts = 0;
  for (int i = 0; i < 1500; ++i) {
    Update();
    EXPECT_EQ(screen->feedOff, 0);
    if (screen->interference > previous) {
      ++bursts;
      EXPECT_GE(screen->interference + 17500, 150000u);
      EXPECT_LE(screen->interference, 65535u * 2 + 150000);
    }
    if (!screen->interference && previous) {
      EXPECT_GE(screen->quiet + 17500, 62500u * 32);
      EXPECT_LE(screen->quiet, (65535u + 62500) * 32);
    }
    previous = screen->interference;
  }
  EXPECT_GE(bursts, 3);
}

TEST_F(LevelIntroTest, ATableOrArgumentOutsideTheBlockDoesNothing) {
  PutBriefing({db::BriefingWord(0, 3, 8), db::BriefingWord(0, 5, 8), db::BriefingPlain(100, 7)});
  std::vector<uint8_t>& bytes = LevelBytes();
  uint32_t table;
  std::memcpy(&table, &bytes[44], 4);
  const uint32_t step0 = table - 1;
  // Step 0's argument points past the block; step 1's argument sits at the
  // block's last two bytes.
  const uint32_t past = static_cast<uint32_t>(bytes.size()) + 10;
  std::memcpy(&bytes[step0 + 12], &past, 4);
  const uint32_t tail = static_cast<uint32_t>(bytes.size()) - 1;
  std::memcpy(&bytes[step0 + 16 + 12], &tail, 4);
  // A count far beyond the block.
  const uint32_t count = 1000000;
  std::memcpy(&bytes[40], &count, 4);
  const Briefing b = Briefing_Read();
  EXPECT_EQ(b.count, count);
  EXPECT_EQ(b.Step(0).kind, 7u);
  EXPECT_EQ(b.Step(1).kind, 7u);
  EXPECT_EQ(b.Step(2).kind, 7u);
  EXPECT_EQ(b.Step(2).duration, 100u);
  EXPECT_EQ(b.Step(count - 1).kind, 7u);
  EXPECT_EQ(b.Step(count - 1).duration, 0u);
  Make();
  StartScript();
  Update(3);
  EXPECT_EQ(screen->insets[kInsetMap].targetState, 0);
  EXPECT_EQ(screen->insets[kInsetText].targetState, 0);
  // A table outside the block gives no steps: the level starts.
  const uint32_t outside = static_cast<uint32_t>(bytes.size()) + 1;
  std::memcpy(&bytes[44], &outside, 4);
  EXPECT_EQ(Briefing_Read().count, 0u);
}

}  // namespace
