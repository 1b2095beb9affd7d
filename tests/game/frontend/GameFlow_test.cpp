#include "game/frontend/GameFlow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

#include "DataBuilder.h"
#include "SampleSet.h"
#include "game/base/DisplayHook.h"
#include "game/base/Settings.h"
#include "game/frontend/LevelScreens.h"
#include "game/frontend/Screen.h"
#include "game/frontend/Screens.h"
#include "game/objects/DynamicObject.h"
#include "game/objects/Objtable.h"
#include "game/objects/WeaponBank.h"
#include "game/player/PlayerController.h"
#include "game/resources/GameResources.h"
#include "game/shell/Game.h"
#include "kit/Windows/ForceFeedback/ForceFeedback.h"
#include "kit/Windows/Net/Net.h"
#include "kit/core/App.h"
#include "kit/core/Catch.h"
#include "kit/core/Controls.h"
#include "kit/core/Preload.h"
#include "kit/core/Timer.h"
#include "platform/Headless.h"
#include "support/FeedbackStick.h"
#include "support/TestSupport.h"

namespace {

class ArmedObject final : public DynamicObject {
 public:
  explicit ArmedObject(WeaponBank* bank) : bank(bank) {}
  WeaponBank* GetWeaponBank() override { return bank; }
  WeaponBank* bank;
};

class GameFlowTest : public testsupport::TempFolderTest {
 protected:
  void SetUp() override {
    Settings_ResetForTest();
    ASSERT_STATUS(TimerModule_Open(), 0);
    ASSERT_STATUS(ControlsModule_Open(), 0);
    hook = new DisplayHook(nullptr);
    flow = new GameFlow(8000, 125000);
    // As on a first run, whatever a case before saved: the language page
    // waits for its choice.
    flow->settingsLoaded = 0;
    LanguageScreen_Create(flow, hook);
    // A force-feedback stick with the sample set's effects.
    stick = std::make_unique<testsupport::FeedbackStick>(temp.Path());
    ASSERT_TRUE(stick->Opened());
    NetSessionActive = 0;
    // The sample set, so that a level can start.
    ASSERT_EQ(GameResources_Install(), nullptr);
    AppDataDirectory = SampleFolder().c_str();
    ASSERT_STATUS(PreloadModule_Open(), 0);
    ASSERT_STATUS(ObjtableModule_Open(), 0);
  }
  void TearDown() override {
    while (Screen* s = Newest()) delete s;
    delete flow;
    delete hook;
    ObjtableModule_Close();
    PreloadModule_Close();
    AppDataDirectory = "";
    ControlsModule_Close();
    TimerModule_Close();
    NetSessionActive = 0;
    stick.reset();
  }

  // The engine effect's one primitive is playing on the device.
  static bool EnginePlaying() {
    const std::vector<std::string> playing = platform::headless::HapticsPlaying();
    return std::find(playing.begin(), playing.end(), "RoadNoise/0") != playing.end();
  }

  std::unique_ptr<testsupport::FeedbackStick> stick;

  // The sample set, written for the suite. Suites derived from this one
  // share the folder, and the first suite's teardown removes it: a later
  // suite in the same process writes it again.
  static const std::string& SampleFolder() {
    static const std::string folder =
        (std::filesystem::temp_directory_path() / ("zoltaric-flow-" + std::to_string(getpid()))).string();
    if (!std::filesystem::exists(folder)) databuilder::WriteSampleSet(folder);
    return folder;
  }
  static void TearDownTestSuite() { std::filesystem::remove_all(SampleFolder()); }

  Screen* Newest() {
    if (flow->gameScreens.head.next == &flow->gameScreens.tail) return nullptr;
    return static_cast<Screen*>(flow->gameScreens.head.next->owner);
  }
  int CountScreens() {
    int n = 0;
    for (TaskListNode* node = flow->gameScreens.head.next; node != &flow->gameScreens.tail; node = node->next) ++n;
    return n;
  }
  // One tick's mode change.
  void Enter(int32_t mode) {
    flow->RequestMode(mode);
    flow->ApplyModeChange();
  }

  DisplayHook* hook = nullptr;
  GameFlow* flow = nullptr;
};

TEST_F(GameFlowTest, StartsReadingModeOneWithTheLanguagePage) {
  EXPECT_EQ(flow->currentMode, kModeTitleMovie);
  EXPECT_EQ(flow->changePending, 0u);
  EXPECT_EQ(flow->settingsLoaded, 0u);  // first run
  EXPECT_EQ(flow->view, &GameRenderView);
  EXPECT_EQ(CurrentWorld, &flow->world);
  EXPECT_EQ(Newest()->GetKind(), kScreenLanguage);
}

TEST_F(GameFlowTest, TheFirstRequestBeforeATickWins) {
  flow->RequestMode(kModeLevel);
  flow->RequestMode(kModePause);
  flow->ApplyModeChange();
  EXPECT_EQ(flow->currentMode, kModeLevel);
  EXPECT_EQ(Newest()->GetKind(), kScreenLevel);
  EXPECT_EQ(CountScreens(), 1);
  EXPECT_EQ(flow->tick, &GameFlow_LevelTick);
}

TEST_F(GameFlowTest, PagesStayForTheModesTheyServe) {
  struct Case {
    std::vector<int32_t> modes;
    int32_t kind;
    uint32_t session;
    GameFlowTick tick;
  };
  const Case cases[] = {
      {{kModeLevel, kModeLevelPaused}, kScreenLevel, 0, &GameFlow_PausedTick},
      {{kModeLevel, kModeLevelPaused}, kScreenLevel, 1, &GameFlow_LevelTick},
      {{kModeLevel, kModePause}, kScreenPause, 0, &GameFlow_PausedTick},
      {{kModeLevel, kModeMap}, kScreenMap, 1, &GameFlow_LevelTick},
      {{kModeFrontEnd, kModeNameEntry, kModeNetNameEntry}, kScreenNameEntry, 0, &GameFlow_PausedTick},
      {{kModeFrontEnd, kModeControls}, kScreenControls, 0, &Noop_IdleTick},
  };
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    NetSessionActive = c.session;
    for (int32_t mode : c.modes) Enter(mode);
    EXPECT_EQ(Newest()->GetKind(), c.kind) << c.modes.back();
    EXPECT_EQ(CountScreens(), 1);
    EXPECT_EQ(flow->tick, c.tick) << c.modes.back() << " session " << c.session;
  }
}

TEST_F(GameFlowTest, LeavingThePauseResumesTheLevel) {
  PlayerController player(&flow->world.objects);
  Enter(kModeLevelStart);
  Enter(kModeLevel);
  Enter(kModePause);
  EXPECT_EQ(EnginePlaying(), false);
  player.inputHoldOff = 0;
  flow->world.calls.clear();
  Enter(kModeLevel);
  EXPECT_EQ(flow->world.calls, std::vector<std::string>{"ResumeMusic"});
  EXPECT_EQ(EnginePlaying(), true);
  EXPECT_EQ(player.inputHoldOff, 500000);
  EXPECT_EQ(Newest()->GetKind(), kScreenLevel);
}

TEST_F(GameFlowTest, ComingBackFromTheMapRestartsTheEngineEffect) {
  Enter(kModeLevel);
  Enter(kModeMap);
  EXPECT_EQ(EnginePlaying(), false);
  Enter(kModeLevel);
  EXPECT_EQ(EnginePlaying(), true);
}

TEST_F(GameFlowTest, EntryActionsDependOnTheModeLeft) {
  struct Case {
    std::vector<int32_t> before;
    int32_t mode;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      // The mode read at start is the title movie's: nothing to end.
      {{}, kModeFrontEnd, {"StartMenuMusic"}},
      {{kModeLevel}, kModeFrontEnd, {"EndGame", "StartMenuMusic"}},
      {{kModeControls}, kModeFrontEnd, {"StartMenuMusic"}},
      {{kModeFrontEnd}, kModeLevelStart, {"StartSavedGame", "BeginLevel"}},
      {{kModeResults}, kModeLevelStart, {"BeginLevel"}},
      {{kModeLevelStart}, kModeLevel, {"StartLevelMusic"}},
      {{kModeLevel}, kModeResults, {"EndLevel"}},
      {{kModeFrontEnd}, kModeNameEntry, {"StartNewGame"}},
      {{kModeResults}, kModeNameEntry, {}},
  };
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    for (int32_t mode : c.before) Enter(mode);
    flow->world.calls.clear();
    Enter(c.mode);
    EXPECT_EQ(flow->world.calls, c.calls) << c.mode;
  }
}

TEST_F(GameFlowTest, NameEntryInASessionGoesStraightToTheLevelStart) {
  Enter(kModeFrontEnd);
  NetSessionActive = 1;
  flow->world.calls.clear();
  Enter(kModeNameEntry);
  EXPECT_EQ(flow->currentMode, kModeLevelStart);
  EXPECT_EQ(Newest()->GetKind(), kScreenLevelIntro);
  EXPECT_EQ(flow->world.calls, (std::vector<std::string>{"StartNewGame", "BeginLevel"}));
}

// In a session, losing it or being made host by migration sends the level
// back to the front end at its next tick.
TEST_F(GameFlowTest, ALostOrMigratedSessionReturnsToTheFrontEnd) {
  struct Case {
    const char* name;
    uint32_t session, becameHost, lost;
    int32_t mode;
  };
  const Case cases[] = {
      {"made host", 1, 1, 0, kModeFrontEnd}, {"lost", 1, 0, 1, kModeFrontEnd},    {"both", 1, 1, 1, kModeFrontEnd},
      {"neither", 1, 0, 0, kModeLevel},      {"no session", 0, 1, 1, kModeLevel},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    Enter(kModeFrontEnd);
    Enter(kModeLevelStart);
    Enter(kModeLevel);
    ASSERT_NE(Player_GetLocal(), nullptr);
    // The level's start stands in its lake: out of a session the buggy's
    // deep-water hint would hold the level, which is not what this tells.
    Settings_Word(kSettingPauseOnHints) = 0;
    NetSessionActive = c.session;
    NetBecameHost = c.becameHost;
    NetSessionLost = c.lost;
    flow->Update(20000, 20000);
    flow->ApplyModeChange();
    EXPECT_EQ(flow->currentMode, c.mode);
    NetBecameHost = 0;
    NetSessionLost = 0;
  }
}

TEST_F(GameFlowTest, ResultsStopEveryEffectButTheSprings) {
  ForceFeedback_Play(0, kForceFeedbackDefaultIterations);
  ForceFeedback_Play(1, kForceFeedbackDefaultIterations);
  Enter(kModeLevelStart);
  Enter(kModeLevel);
  ForceFeedback_Play(5, kForceFeedbackDefaultIterations);
  Enter(kModeResults);
  EXPECT_EQ(platform::headless::HapticsPlaying(), (std::vector<std::string>{"XSpring/0", "YSpring/0"}));
}

TEST_F(GameFlowTest, TheCurrentModeAgainRunsItsActionsAndKeepsThePage) {
  Enter(kModeLevelStart);
  Screen* page = Newest();
  flow->world.calls.clear();
  Enter(kModeLevelStart);
  EXPECT_EQ(Newest(), page);
  EXPECT_EQ(flow->world.calls, std::vector<std::string>{"BeginLevel"});
}

TEST_F(GameFlowTest, APageThatCannotBeMadeIsRetriedAtTheNextTick) {
  Enter(kModeFrontEnd);
  hook->busy = 1;  // the page base refuses a busy hook
  flow->RequestMode(kModeLevelStart);
  EXPECT_STATUS(Catch_Try([this] { flow->ApplyModeChange(); }), 0x1500);
  EXPECT_EQ(CountScreens(), 0);
  EXPECT_EQ(flow->changePending, 1u);
  EXPECT_EQ(flow->currentMode, kModeFrontEnd);
  hook->busy = 0;
  flow->ApplyModeChange();
  EXPECT_EQ(flow->changePending, 0u);
  EXPECT_EQ(flow->currentMode, kModeLevelStart);
  ASSERT_NE(Newest(), nullptr);
  EXPECT_EQ(Newest()->GetKind(), kScreenLevelIntro);
  EXPECT_EQ(Newest()->GetHook(), hook);
}

TEST_F(GameFlowTest, PlayTimeCountsWholeSecondsAboveTheMark) {
  // The level's tick runs on the started level.
  PlayerController player(&flow->world.objects);
  Enter(kModeLevelStart);
  Enter(kModeLevel);
  std::vector<int> risesAt;
  for (int tick = 1; tick <= 25; ++tick) {
    const uint32_t before = flow->world.level.playTime;
    flow->Update(100000, 100000);
    if (flow->world.level.playTime != before) risesAt.push_back(tick);
  }
  EXPECT_EQ(risesAt, (std::vector<int>{11, 21}));
}

TEST_F(GameFlowTest, ThePausedTickMovesOnlyThePanelsAndTheMusic) {
  PlayerController player(&flow->world.objects);
  WeaponDefinition weapon{};
  auto bank = WeaponBank::Create(1, 1, 0, &weapon);
  bank->loopSoundId = 59;  // as if its looping weapon had fired
  auto* vehicle = new ArmedObject(bank.get());
  player.vehicle = vehicle->handle;
  Enter(kModeLevel);
  Enter(kModePause);
  player.panels.OpenPanel(kPanelMenu, 0, nullptr);
  flow->world.calls.clear();
  const uint32_t playTime = flow->world.level.playTime;
  for (int i = 0; i < 30; ++i) flow->Update(100000, 100000);
  ASSERT_NE(player.panels.menuPanel, nullptr);
  EXPECT_EQ(player.panels.menuPanel->clockMs, 3000u);
  EXPECT_EQ(bank->loopSoundId, -1);  // its firing sound stopped
  EXPECT_EQ(flow->world.calls.size(), 30u);
  EXPECT_EQ(flow->world.level.playTime, playTime);
  // A long pause keeps only the latest calls.
  for (int i = 0; i < 100; ++i) flow->Update(100000, 100000);
  EXPECT_EQ(flow->world.calls.size(), World::kCallsKept);
}

}  // namespace

namespace {

class LevelScreensTest : public GameFlowTest {
 protected:
  void EnterLevel(uint32_t level) {
    Enter(kModeLevelStart);
    Enter(kModeLevel);
    flow->world.level.loadedLevel = level;
  }
  int32_t Requested() const { return flow->changePending ? flow->requestedMode : -1; }
  void Forget() {
    flow->changePending = 0;
    flow->requestedMode = flow->currentMode;
  }
};

TEST_F(LevelScreensTest, BackPausesClosesAMenuFirstAndLeavesLevel22ForLevel18) {
  PlayerController player(&flow->world.objects);
  EnterLevel(22);
  auto* level = dynamic_cast<LevelScreen*>(Newest());
  ASSERT_NE(level, nullptr);
  level->OnBackAction();
  EXPECT_EQ(flow->world.level.requestedLevel, 18u);
  EXPECT_EQ(Requested(), kModeResults);
  Forget();
  flow->world.level.loadedLevel = 18;
  player.panels.TogglePauseMenu(0);
  level->OnBackAction();
  EXPECT_EQ(player.panels.menuOpen, 0);
  EXPECT_EQ(Requested(), -1);
  for (int i = 0; i < 100 && player.panels.menuPanel; ++i) player.panels.Update(20000, 0);
  level->OnBackAction();
  EXPECT_EQ(Requested(), kModePause);
  flow->ApplyModeChange();
  auto* pause = dynamic_cast<PauseScreen*>(Newest());
  ASSERT_NE(pause, nullptr);
  ASSERT_TRUE(player.panels.menuOpen);
  EXPECT_EQ(player.panels.menuPanel->Top()->items[0].drawA, 258u);
  // Esc on the pause menu's first page closes it and the level resumes.
  pause->OnBack();
  EXPECT_EQ(player.panels.menuOpen, 0);
  EXPECT_EQ(Requested(), kModeLevel);
  flow->ApplyModeChange();
  EXPECT_EQ(Newest()->GetKind(), kScreenLevel);
  player.panels.CloseAll();
}

TEST_F(LevelScreensTest, APauseFromModeSixResumesInFourAndAQuitKeepsItsRequest) {
  PlayerController player(&flow->world.objects);
  EnterLevel(18);
  Enter(kModeLevelPaused);
  Enter(kModePause);
  auto* pause = dynamic_cast<PauseScreen*>(Newest());
  ASSERT_NE(pause, nullptr);
  pause->OnBackAction();  // P: the panel slides out, the menu goes with it
  for (int i = 0; i < 100 && player.panels.menuPanel; ++i) player.panels.Update(20000, 1);
  EXPECT_EQ(Requested(), kModeLevel);
  flow->ApplyModeChange();
  Enter(kModePause);
  pause = dynamic_cast<PauseScreen*>(Newest());
  ASSERT_NE(pause, nullptr);
  pause->OnQuitAction(1);
  EXPECT_EQ(Requested(), kModeFrontEnd);
  player.panels.CloseAll();  // the pause menu's resume request comes too late
  EXPECT_EQ(Requested(), kModeFrontEnd);
  Forget();
}

TEST_F(LevelScreensTest, FocusMapAndSkipFollowTheLevelAndTheSession) {
  PlayerController player(&flow->world.objects);
  struct Case {
    uint32_t level;
    uint32_t session;
    int32_t deactivate;
    int32_t map;
  };
  for (const Case c : {Case{18, 0, kModePause, kModeMap}, Case{22, 0, -1, -1}, Case{18, 1, -1, -1}}) {
    EnterLevel(c.level);
    NetSessionActive = c.session;
    auto* level = dynamic_cast<LevelScreen*>(Newest());
    ASSERT_NE(level, nullptr);
    level->Deactivate();
    EXPECT_EQ(Requested(), c.deactivate) << c.level << " " << c.session;
    Forget();
    level->OnMapAction(1);
    EXPECT_EQ(Requested(), c.map) << c.level << " " << c.session;
    Forget();
    NetSessionActive = 0;
  }
  flow->world.level.loadedLevel = 33;
  dynamic_cast<LevelScreen*>(Newest())->OnSkipLevelAction(1);
  EXPECT_EQ(flow->world.level.requestedLevel, 1u);
  Forget();
}

}  // namespace
