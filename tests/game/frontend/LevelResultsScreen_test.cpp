// The results screen of mode 8 over the sample set's texts, made by the game
// flow as a level's exit makes it: the score and grade, the grade added to
// the rank points once, continue and save, the passes of level 22 and the
// attract mode, the credits at the campaign's end, and one frame at 640 x 480.
#include "game/frontend/LevelResultsScreen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "DataBuilder.h"
#include "SampleLevelScreens.h"
#include "SampleSet.h"
#include "game/base/DisplayHook.h"
#include "game/base/DrawContext.h"
#include "game/base/InsetView.h"
#include "game/base/LevelDraw.h"
#include "game/base/Settings.h"
#include "game/frontend/GameFlow.h"
#include "game/frontend/SaveManager.h"
#include "game/frontend/Screens.h"
#include "game/objects/Objtable.h"
#include "game/player/PlayerController.h"
#include "game/player/PlayerPanels.h"
#include "game/resources/GameResources.h"
#include "game/world/DemoMode.h"
#include "kit/Windows/Display/Display.h"
#include "kit/Windows/Graph2D/Renderer.h"
#include "kit/core/App.h"
#include "kit/core/Catch.h"
#include "kit/core/Controls.h"
#include "kit/core/Preload.h"
#include "kit/core/Timer.h"
#include "support/Frame.h"
#include "support/TestSupport.h"

namespace {

constexpr int32_t kWidth = 640, kHeight = 480;

class LevelResultsScreenTest : public testsupport::TempFolderTest {
 protected:
  void SetUp() override {
    Settings_ResetForTest();
    ASSERT_STATUS(TimerModule_Open(), 0);
    ASSERT_STATUS(ControlsModule_Open(), 0);
    DemoMode = 0;
    ASSERT_EQ(GameResources_Install(), nullptr);
    AppDataDirectory = SampleFolder().c_str();
    ASSERT_STATUS(PreloadModule_Open(), 0);
    ASSERT_STATUS(ObjtableModule_Open(), 0);
    hook = new DisplayHook(nullptr);
    flow = new GameFlow(8000, 125000);
    // A page the flow's next one takes its hook from.
    LanguageScreen_Create(flow, hook);
    // The kit's overlay with the texts, the font and the shapes, and level
    // 18's.
    for (int id : {0, 48, 28}) ASSERT_EQ(Catch_Try([id] { Preload_LoadOverlay(id); }), nullptr) << id;
    InsetViewTemplate_Complete();
    LayoutWidth = kWidth;
    LayoutHeight = kHeight;
    const RendererParams params{&frame.display, 16, 0, 0};
    ASSERT_STATUS(Catch_Try([&] { renderer = Graph2D_CreateRenderer(params); }), 0);
    renderer->SetBufferSize(kGameDrawListBytes);
    display.renderer = renderer;
    player = new PlayerController(&flow->world.objects);
    LevelController& level = flow->world.level;
    level.stats = level.stats ? level.stats : new MissionStats;
    level.stats->Reset();
    level.loadedLevel = 18;
    level.requestedLevel = 19;
    flow->currentMode = kModeLevel;
    // The hint the screen shows would open a box: it is seen already.
    player->ShowHintOnce(55, true);
  }
  void TearDown() override {
    display.renderer = nullptr;
    Graph2D_DeleteRenderer(renderer);
    while (Screen* s = Newest()) delete s;
    delete flow;
    delete hook;
    LayoutWidth = LayoutHeight = 0;
    ObjtableModule_Close();
    PreloadModule_Close();
    AppDataDirectory = "";
    ControlsModule_Close();
    TimerModule_Close();
    DemoMode = 0;
  }

  static const std::string& SampleFolder() {
    static const std::string folder =
        (std::filesystem::temp_directory_path() / ("zoltaric-results-" + std::to_string(getpid()))).string();
    if (!std::filesystem::exists(folder)) databuilder::WriteSampleSet(folder);
    return folder;
  }
  static void TearDownTestSuite() { std::filesystem::remove_all(SampleFolder()); }

  void SetFlags(uint32_t flags) {
    LevelController& level = flow->world.level;
    level.levelFlags[LevelController::Row(level.loadedLevel)] = flags;
  }
  // The level's exit: mode 8 made at the next tick.
  LevelResultsScreen* Enter() {
    flow->RequestMode(kModeResults);
    flow->ApplyModeChange();
    EXPECT_EQ(flow->currentMode, kModeResults);
    auto* screen = dynamic_cast<LevelResultsScreen*>(Newest());
    EXPECT_NE(screen, nullptr);
    return screen;
  }
  Screen* Newest() {
    if (flow->gameScreens.head.next == &flow->gameScreens.tail) return nullptr;
    return static_cast<Screen*>(flow->gameScreens.head.next->owner);
  }
  // Frames of 20 ms: an update and a draw each.
  void Run(LevelResultsScreen* screen, int frames) {
    for (int i = 0; i < frames; ++i) {
      screen->Update(20000, 20000);
      frame.FillWords(0);
      screen->Draw(&display);
    }
  }
  int32_t Requested() const { return flow->changePending ? flow->requestedMode : -1; }

  testsupport::TestFrame frame{kWidth, kHeight, platform::PixelFormat::Rgb555};
  Display display{DisplaySettings{kWidth, kHeight, 0, 16, 0, 0, 2, 0, 0, 0, 0}};
  Renderer* renderer = nullptr;
  DisplayHook* hook = nullptr;
  GameFlow* flow = nullptr;
  PlayerController* player = nullptr;  // the object manager's
};

TEST_F(LevelResultsScreenTest, TheScoreGradesTheLevelAndAddsTheGradeToTheRankPointsOnce) {
  struct Case {
    const char* name;
    uint16_t deaths;
    uint32_t hostileKills, playerKills;
    int32_t score, grade;
  };
  const Case cases[] = {
      {"no deaths, K 5, L 1", 0, 5, 1, 320, 3},
      {"two deaths, L 1", 2, 0, 1, -30, 0},
      {"one death", 1, 0, 0, 150, 1},
      {"three deaths, K 20", 3, 20, 0, 50, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    SetFlags(2);
    player->deaths = c.deaths;
    player->resultWord = 7;
    MissionStats& stats = *flow->world.level.stats;
    // Hostile objects (victim kind 1) by a player and by a friend count;
    // by the hostile side they do not.
    stats.counts[8][0] = c.hostileKills;
    stats.counts[8][1] = 9;
    // A team object destroyed by a player.
    stats.counts[9][0] = c.playerKills;
    stats.counts[9][1] = 4;
    LevelResultsScreen* screen = Enter();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->ComputeScore(), c.score);
    EXPECT_EQ(screen->grade, -1);
    // All pages at once, then long enough for page 2 to open and blink a
    // while.
    Run(screen, 1);
    screen->OnContinueAction();
    Run(screen, 100);
    EXPECT_EQ(screen->grade, c.grade);
    EXPECT_EQ(player->resultWord, 7 + c.grade);
  }
}

TEST_F(LevelResultsScreenTest, OnlyAnObjectiveMetIsGraded) {
  for (uint32_t flags : {0u, 4u, 8u}) {
    SCOPED_TRACE(flags);
    TearDown();
    SetUp();
    SetFlags(flags);
    player->resultWord = 0;
    LevelResultsScreen* screen = Enter();
    ASSERT_NE(screen, nullptr);
    Run(screen, 1);
    screen->OnContinueAction();
    Run(screen, 100);
    EXPECT_EQ(screen->grade, -1);
    EXPECT_EQ(player->resultWord, 0);
  }
}

TEST_F(LevelResultsScreenTest, TheRankIsOneTextPerThreePointsWithinTheTable) {
  const std::pair<int32_t, int32_t> cases[] = {{0, 853}, {2, 853}, {3, 854}, {33, 864}, {40, 864}, {-5, 853}};
  for (const auto& [points, text] : cases) EXPECT_EQ(LevelResultsScreen::RankText(points), text) << points;
}

TEST_F(LevelResultsScreenTest, ContinueFirstShowsEveryPageThenLeavesForTheNextIntro) {
  SetFlags(2);
  LevelResultsScreen* screen = Enter();
  ASSERT_NE(screen, nullptr);
  Run(screen, 5);
  ASSERT_LT(screen->time, 4000);
  screen->OnContinueAction();
  EXPECT_EQ(screen->exitCountdown, 0u);
  Run(screen, 1);
  EXPECT_GE(screen->time, 4000);
  for (InsetView* page : screen->pages) {
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->targetState, kInsetTalking);
  }
  screen->OnContinueAction();
  EXPECT_EQ(screen->exitCountdown, 1000u);
  // A second of frames closes the pages and asks for mode 3.
  Run(screen, 49);
  EXPECT_EQ(Requested(), -1);
  for (InsetView* page : screen->pages) EXPECT_EQ(page->state, kInsetClosed);
  Run(screen, 1);
  EXPECT_EQ(Requested(), kModeLevelStart);
}

TEST_F(LevelResultsScreenTest, SavingWritesTheSelectedSlotOnceAndIgnoresPressesMeanwhile) {
  flow->saveManager->SetPlayerName("Dorvish");
  LevelResultsScreen* screen = Enter();
  ASSERT_NE(screen, nullptr);
  ASSERT_EQ(screen->mediaState, kSaveMediaReady);
  screen->OnSaveAction();
  EXPECT_EQ(screen->showAllPages, 1);  // before the statistics are complete
  EXPECT_EQ(screen->saveCountdown, 1u);
  Run(screen, 2);
  const uint32_t running = screen->saveCountdown;
  screen->OnSaveAction();
  EXPECT_EQ(screen->saveCountdown, running);
  // Continue waits for the save too.
  screen->OnContinueAction();
  EXPECT_EQ(screen->exitCountdown, 0u);
  Run(screen, 60);
  EXPECT_EQ(screen->saved, 1);
  EXPECT_EQ(screen->saveFailed, 0);
  EXPECT_EQ(screen->saveCountdown, 0u);
  EXPECT_TRUE(std::filesystem::exists(flow->saveManager->SavePath()));
  screen->OnSaveAction();
  EXPECT_EQ(screen->saveCountdown, 0u);
}

TEST_F(LevelResultsScreenTest, ASaveThatCannotBeMadeOpensTheSlotMenu) {
  LevelResultsScreen* screen = Enter();
  ASSERT_NE(screen, nullptr);
  // The media changed under the screen: the save fails at once.
  screen->mediaChanged = 1;
  screen->OnSaveAction();
  EXPECT_EQ(screen->saveCountdown, 1001u);
  Run(screen, 1);
  EXPECT_EQ(screen->slotMenuOpen, 1);
  EXPECT_EQ(screen->saveFailed, 0);
  EXPECT_EQ(screen->inputLock, 1);
  EXPECT_NE(screen->stack.Top(), nullptr);
  // The next input is swallowed; Esc then closes the menu.
  screen->PressInput(0x200);
  EXPECT_EQ(screen->slotMenuOpen, 1);
  screen->ReleaseInput(0x200);
  screen->PressInput(0x200);
  EXPECT_EQ(screen->slotMenuOpen, 0);
  EXPECT_EQ(screen->exitCountdown, 0u);
}

TEST_F(LevelResultsScreenTest, LevelTwentyTwoAndTheAttractModePassAtOnce) {
  flow->world.level.loadedLevel = 22;
  LevelResultsScreen* screen = Enter();
  ASSERT_NE(screen, nullptr);
  screen->Update(20000, 20000);
  EXPECT_EQ(Requested(), kModeLevelStart);

  TearDown();
  SetUp();
  DemoMode = 1;
  screen = Enter();
  ASSERT_NE(screen, nullptr);
  screen->Update(20000, 20000);
  EXPECT_EQ(Requested(), kModeLevelStart);
  frame.FillWords(0x1234);
  screen->Draw(&display);
  renderer->Flush();
  EXPECT_EQ(frame.At(320, 240), 0x1234);
  EXPECT_EQ(screen->pages[0], nullptr);
}

// Hint 55 shows as the screen is made; with "Pause On Hints" on it must
// not bring the level screen back over the stopped level. Its box waits
// for the next level.
TEST_F(LevelResultsScreenTest, TheResultsHintAsksForNoPause) {
  TearDown();
  SetUp();
  player->seenHints[55 >> 5] &= ~(1u << (55 & 31));
  ASSERT_NE(Menu_Text(Hint_GetTextId(55)), nullptr);
  // The level's intro showed the boxes when it went.
  player->panels.boxesHidden = 0;
  Settings_Word(kSettingPauseOnHints) = 1;
  flow->RequestMode(kModeResults);
  flow->ApplyModeChange();
  EXPECT_EQ(flow->currentMode, kModeResults);
  EXPECT_EQ(Requested(), -1);
  EXPECT_TRUE(player->HasSeenHint(55));
  EXPECT_NE(player->panels.hintBox, nullptr);
  // In a running level a hint still holds it.
  flow->RequestMode(kModeLevel);
  flow->ApplyModeChange();
  ASSERT_EQ(flow->currentMode, kModeLevel);
  player->panels.ShowText("a hint", true);
  EXPECT_EQ(Requested(), kModeLevelPaused);
}

TEST_F(LevelResultsScreenTest, TheCampaignsEndRollsTheCreditsWithThePlayersName) {
  Settings_SavePlayerName("Dorvish", nullptr);
  flow->world.level.requestedLevel = 1;
  LevelResultsScreen* screen = Enter();
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->campaignFinished, 1);
  EXPECT_STREQ(screen->congratulation, "Well done, Dorvish!");
  Run(screen, 10);
  for (InsetView* page : screen->pages) EXPECT_EQ(page, nullptr);
  // Continue leaves for the front end at the next update.
  screen->OnContinueAction();
  screen->OnContinueAction();
  EXPECT_EQ(screen->exitCountdown, 1u);
  Run(screen, 1);
  EXPECT_EQ(Requested(), kModeFrontEnd);
}

TEST_F(LevelResultsScreenTest, TheCreditsRowsFollowTheTextsHeadings) {
  for (const CreditsRow& row : CreditsTable) {
    if (!row.textId) continue;
    EXPECT_EQ(row.heading != 0, databuilder::SampleCreditsHeading(row.textId)) << row.textId;
    EXPECT_NE(*LevelText(row.textId), 0) << row.textId;
  }
  EXPECT_EQ(CreditsTable[kCreditsCongratulationRow].textId, 0);
  ASSERT_NE(CreditsTable[kCreditsCongratulationRow].string, nullptr);
}

TEST_F(LevelResultsScreenTest, TheCreditsScrollAScreenPer14400MsAndFadeAtBothEnds) {
  // At 480 rows: R 24, S 288; the roll repeats after 139 R + S = 3624.
  const std::pair<int32_t, int32_t> scroll[] = {{0, 0}, {14400, 480}, {30, 1}, {108720, 0}, {108750, 1}};
  for (const auto& [age, pixels] : scroll) EXPECT_EQ(LevelResultsScreen::CreditsScroll(kHeight, age), pixels) << age;
  // Faded in over the 96 rows above the bottom, out over the 96 above S.
  const std::pair<int32_t, int32_t> fade[] = {{480, 0},   {432, 128}, {384, 256}, {288, 256},
                                              {240, 128}, {192, 0},   {100, 0}};
  for (const auto& [y, f] : fade) EXPECT_EQ(LevelResultsScreen::CreditsFade(kHeight, y), f) << y;
}

TEST_F(LevelResultsScreenTest, TheTimeLineKeepsTheTextBeforeItsNumber) {
  char out[32];
  LevelResults_TimePrefix(out, sizeof out, "Time %d s");
  EXPECT_STREQ(out, "Time ");
  LevelResults_TimePrefix(out, sizeof out, "%s%d");
  EXPECT_STREQ(out, "%s");
  LevelResults_TimePrefix(out, sizeof out, nullptr);
  EXPECT_STREQ(out, "");
}

// The lit pixels of a frame within a box.
int32_t LitPixels(const std::vector<uint16_t>& words, uint32_t rowWords, int32_t x0, int32_t y0, int32_t x1,
                  int32_t y1) {
  int32_t lit = 0;
  for (int32_t y = y0; y < y1; ++y)
    for (int32_t x = x0; x < x1; ++x) lit += words[static_cast<size_t>(y) * rowWords + static_cast<size_t>(x)] != 0;
  return lit;
}

// Each page's model (Graphic 99 seen from behind, slid out right of its
// point, clear of the page's right-aligned lines) alone over a black frame,
// and the credits' buggy above the rows that have not scrolled up yet.
TEST_F(LevelResultsScreenTest, ThePagesAndTheCreditsShowTheirModels) {
  SetFlags(2);
  LevelResultsScreen* screen = Enter();
  ASSERT_NE(screen, nullptr);
  Run(screen, 1);
  screen->OnContinueAction();
  Run(screen, 40);
  ViewRecord view;
  View_CopyGlobalView(&view, &display);
  view.drawList = renderer;
  for (InsetView* page : screen->pages) {
    ASSERT_NE(page, nullptr);
    frame.FillWords(0);
    renderer->Reset();
    InsetView_Draw(page, &display, &view);
    renderer->Flush();
    int32_t x = 0, y = 0;
    InsetView_ScreenPoint(page, &display, &x, &y);
    const auto right = static_cast<int32_t>(display.GetWidth());
    EXPECT_GT(LitPixels(frame.Words(), frame.RowWords(), x + 8, y - 40, std::min(x + 120, right), y + 40), 150)
        << page->pointY;
    EXPECT_EQ(LitPixels(frame.Words(), frame.RowWords(), x - 120, y - 40, x, y + 40), 0) << page->pointY;
  }
  delete screen;
  flow->currentMode = kModeLevel;
  flow->world.level.requestedLevel = 1;
  screen = Enter();
  ASSERT_NE(screen, nullptr);
  Run(screen, 25);
  EXPECT_GT(LitPixels(frame.Words(), frame.RowWords(), 220, 90, 420, 240), 2000);
}

// Objective met with 5 hostile kills, one friend lost and no deaths: all
// pages open, the outcome Text 794 and grade 3.
TEST_F(LevelResultsScreenTest, TheGradeFrame) {
  SetFlags(2);
  flow->world.level.stats->counts[8][0] = 5;
  flow->world.level.stats->counts[9][0] = 1;
  flow->world.level.levelMilliseconds = 95000;
  LevelResultsScreen* screen = Enter();
  ASSERT_NE(screen, nullptr);
  Run(screen, 20);
  screen->OnContinueAction();
  // Into an odd half-second after the statistics are complete, so the
  // outcome line shows.
  while (screen->time < 4600) Run(screen, 1);
  ASSERT_EQ(screen->grade, 3);
  frame.FillWords(0);
  screen->Draw(&display);
  const std::vector<uint16_t> first = frame.Words();
  frame.Save("level-results-grade");
  EXPECT_TRUE(testsupport::MatchesGolden(frame, "level-results-grade"));
  frame.FillWords(0);
  screen->Draw(&display);
  EXPECT_TRUE(testsupport::FramesEqual(first, frame.Words(), frame.RowWords()));
}

}  // namespace
