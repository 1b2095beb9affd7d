/*
 * Drives a GameFlow headless through mode requests and checks what each change leaves behind: the
 * page in the flow's screen list, the tick function, the calls recorded by the world, the effects
 * playing and the mode asked for next. A request is just noted; ApplyModeChange acts on it, so the
 * cases either call both through Enter or stop in between to look at the pending request. Three
 * fixtures build on one another: the first opens the modules and the sample set, the second adds a
 * level number and request helpers, the third adds a keyboard and a joystick of its own and puts
 * the global binding tables back afterwards. Modules, session flags and settings are process-wide,
 * so each case relies on SetUp and TearDown running in matching pairs.
 */
#include "game/frontend/GameFlow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "DataBuilder.h"
#include "SampleSet.h"
#include "game/base/ControlBindings.h"
#include "game/base/DisplayHook.h"
#include "game/base/InputBindings.h"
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
#include "kit/core/InputDevice.h"
#include "kit/core/Preload.h"
#include "kit/core/Timer.h"
#include "platform/Headless.h"
#include "support/FeedbackStick.h"
#include "support/TestSupport.h"

namespace {

// Hands out the weapon bank it was given, so that a player's vehicle has a looping sound for the
// paused tick to stop. It does not own the bank; the test keeps that alive.
class ArmedObject final : public DynamicObject {
 public:
  explicit ArmedObject(WeaponBank* bank) : bank(bank) {}
  WeaponBank* GetWeaponBank() override { return bank; }
  WeaponBank* bank;
};

class GameFlowTest : public testsupport::TempFolderTest {
 protected:
  // Several tests call TearDown and SetUp again by hand to get a fresh flow for each row of a
  // table, so everything made here has to be undone there, and nothing may depend on running once
  // per test.
  void SetUp() override {
    Settings_ResetForTest();
    ASSERT_STATUS(TimerModule_Open(), 0);
    ASSERT_STATUS(ControlsModule_Open(), 0);
    hook = new DisplayHook(nullptr);
    flow = new GameFlow(8000, 125000);
    // As on a first run, whatever a case before saved: the language page
    // waits for its choice.
    flow->settingsLoaded = 0;
    // The returned page is not kept: it links itself into the flow's screen list, where Newest
    // finds it and TearDown deletes it.
    LanguageScreen_Create(flow, hook);
    // A force-feedback stick with the sample set's effects.
    stick = std::make_unique<testsupport::FeedbackStick>(temp.Path());
    ASSERT_TRUE(stick->Opened());
    NetSessionActive = 0;
    // The sample set, so that a level can start.
    ASSERT_EQ(GameResources_Install(), nullptr);
    // The pointer stays good because SampleFolder returns a static string that lives until the
    // process ends.
    AppDataDirectory = SampleFolder().c_str();
    ASSERT_STATUS(PreloadModule_Open(), 0);
    ASSERT_STATUS(ObjtableModule_Open(), 0);
  }
  // The loop ends because a deleted screen leaves the flow's list, so Newest finds the next one.
  // Screens go before the flow whose list holds them, and the modules close in the reverse of the
  // order they were opened.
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
    // The process id keeps test processes running side by side from writing into, or removing, one
    // another's folder. The name is built once, while the check for the folder below runs at each
    // call.
    static const std::string folder =
        (std::filesystem::temp_directory_path() / ("zoltaric-flow-" + std::to_string(getpid()))).string();
    if (!std::filesystem::exists(folder)) databuilder::WriteSampleSet(folder);
    return folder;
  }
  static void TearDownTestSuite() { std::filesystem::remove_all(SampleFolder()); }

  // The list lies between two sentinel nodes, so it is empty when the head's next node is the
  // tail. Otherwise the first node's owner is the screen, and null tells callers that no page is
  // up.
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
    // The request must find nothing pending, since an earlier one not yet applied would win and
    // this mode would be dropped. A test that wants to see a request before it is carried out
    // calls the two steps itself.
    flow->RequestMode(mode);
    flow->ApplyModeChange();
  }

  DisplayHook* hook = nullptr;
  GameFlow* flow = nullptr;
};

// No mode change has been applied yet, so the flow already stands in the title movie's mode while
// the page on show is the language page that SetUp made.
TEST_F(GameFlowTest, StartsReadingModeOneWithTheLanguagePage) {
  EXPECT_EQ(flow->currentMode, kModeTitleMovie);
  EXPECT_EQ(flow->changePending, 0u);
  EXPECT_EQ(flow->settingsLoaded, 0u);  // first run
  EXPECT_EQ(flow->view, &GameRenderView);
  EXPECT_EQ(CurrentWorld, &flow->world);
  EXPECT_EQ(Newest()->GetKind(), kScreenLanguage);
}

// The second request is dropped, not queued: after one ApplyModeChange the level screen is the
// single page, with no pause page before or after it.
TEST_F(GameFlowTest, TheFirstRequestBeforeATickWins) {
  flow->RequestMode(kModeLevel);
  flow->RequestMode(kModePause);
  flow->ApplyModeChange();
  EXPECT_EQ(flow->currentMode, kModeLevel);
  EXPECT_EQ(Newest()->GetKind(), kScreenLevel);
  EXPECT_EQ(CountScreens(), 1);
  EXPECT_EQ(flow->tick, &GameFlow_LevelTick);
}

// Enters each case's modes in turn and looks at the last page. Level followed by level-paused
// keeps the level screen, and there the session decides the tick: the paused tick outside a
// session, the level tick within one.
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
    // A fresh flow for each row, so that no page or mode is carried over. The last SetUp is
    // matched by the TearDown that the test framework runs.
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
  // A local of the test is destroyed before TearDown runs, so the flow and the world's object list
  // given here still exist when the player goes.
  PlayerController player(&flow->world.objects);
  Enter(kModeLevelStart);
  Enter(kModeLevel);
  Enter(kModePause);
  EXPECT_EQ(EnginePlaying(), false);
  // Zeroed while paused, so the 500000 read later can come from nothing but the return to the
  // level. The recorded calls are cleared for the same reason.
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
  // Without this check the last one would also pass if the effect had simply played on through the
  // map.
  EXPECT_EQ(EnginePlaying(), false);
  Enter(kModeLevel);
  EXPECT_EQ(EnginePlaying(), true);
}

// The same target mode runs different actions depending on where the flow comes from. The front
// end entered from a level ends the game and then starts the menu music, but from the controls
// page it just starts the music; name entry after the results does nothing, while from the front
// end it starts a new game.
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
    // Drops what the preparing modes recorded, so the comparison sees the calls of the last change
    // alone.
    flow->world.calls.clear();
    Enter(c.mode);
    EXPECT_EQ(flow->world.calls, c.calls) << c.mode;
  }
}

// One ApplyModeChange passes through two modes here: name entry's own action runs first, then the
// flow moves on to the level start. StartSavedGame is absent, though a level start entered
// directly from the front end records it.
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
    // The flags are raised once the level is running, so the three mode changes before are made
    // outside a session. In the "no session" row both flags are set and the level must still go
    // on.
    NetSessionActive = c.session;
    NetBecameHost = c.becameHost;
    NetSessionLost = c.lost;
    // The level's tick notices the flags and requests the front end; the mode itself changes in
    // the ApplyModeChange that follows.
    flow->Update(20000, 20000);
    flow->ApplyModeChange();
    EXPECT_EQ(flow->currentMode, c.mode);
    // SetUp does not reset these two, so they are cleared here before the next row or test.
    NetBecameHost = 0;
    NetSessionLost = 0;
  }
}

// Effects 0 and 1 are the two springs and are still playing on the results page. Effect 5, started
// during the level, has to be gone, as does the engine effect.
TEST_F(GameFlowTest, ResultsStopEveryEffectButTheSprings) {
  ForceFeedback_Play(0, kForceFeedbackDefaultIterations);
  ForceFeedback_Play(1, kForceFeedbackDefaultIterations);
  Enter(kModeLevelStart);
  Enter(kModeLevel);
  ForceFeedback_Play(5, kForceFeedbackDefaultIterations);
  Enter(kModeResults);
  EXPECT_EQ(platform::headless::HapticsPlaying(), (std::vector<std::string>{"XSpring/0", "YSpring/0"}));
}

// A request for the mode already current is not ignored: its entry action runs a second time,
// while the page object stays the same one.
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
  // Requested and applied separately, because the apply is expected to throw and has to run inside
  // Catch_Try.
  flow->RequestMode(kModeLevelStart);
  EXPECT_STATUS(Catch_Try([this] { flow->ApplyModeChange(); }), 0x1500);
  // The old page is already gone when making the new one fails, but the mode and the pending flag
  // are left as they were. That is what lets the plain ApplyModeChange below succeed without a new
  // request.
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
  // Ticks are 100000 microseconds. After ten the sum is exactly 1000000, which is not above the
  // mark, so the first rise comes at tick 11. One second is taken off and 100000 stays, so the
  // next comes at tick 21; a sum set back to zero would give 22.
  EXPECT_EQ(risesAt, (std::vector<int>{11, 21}));
}

TEST_F(GameFlowTest, ThePausedTickMovesOnlyThePanelsAndTheMusic) {
  PlayerController player(&flow->world.objects);
  WeaponDefinition weapon{};
  auto bank = WeaponBank::Create(1, 1, 0, &weapon);
  bank->loopSoundId = 59;  // as if its looping weapon had fired
  auto* vehicle = new ArmedObject(bank.get());
  // The player refers to its vehicle by handle, not by pointer.
  player.vehicle = vehicle->handle;
  Enter(kModeLevel);
  Enter(kModePause);
  player.panels.OpenPanel(kPanelMenu, 0, nullptr);
  flow->world.calls.clear();
  const uint32_t playTime = flow->world.level.playTime;
  for (int i = 0; i < 30; ++i) flow->Update(100000, 100000);
  ASSERT_NE(player.panels.menuPanel, nullptr);
  // 30 updates of 100000 microseconds make 3000 ms, so the panel's clock runs at full speed during
  // the pause. The world records one call per update, and the play time stands still.
  EXPECT_EQ(player.panels.menuPanel->clockMs, 3000u);
  EXPECT_EQ(bank->loopSoundId, -1);  // its firing sound stopped
  EXPECT_EQ(flow->world.calls.size(), 30u);
  EXPECT_EQ(flow->world.level.playTime, playTime);
  // A long pause keeps only the latest calls.
  for (int i = 0; i < 100; ++i) flow->Update(100000, 100000);
  // By now 130 calls have been made, 30 and then 100, so the list must have been cut to its limit.
  EXPECT_EQ(flow->world.calls.size(), World::kCallsKept);
}

}  // namespace

namespace {

class LevelScreensTest : public GameFlowTest {
 protected:
  void EnterLevel(uint32_t level) {
    Enter(kModeLevelStart);
    Enter(kModeLevel);
    // Set after the level has been entered, so the screens see this number while the sample set's
    // level stays the one loaded.
    flow->world.level.loadedLevel = level;
  }
  // The pending flag decides, because requestedMode holds a value even when nothing is waiting. -1
  // means no request.
  int32_t Requested() const { return flow->changePending ? flow->requestedMode : -1; }
  // Throws a request away without carrying it out. Tests that check several requests in a row need
  // this between them, since a request left pending would block the next.
  void Forget() {
    flow->changePending = 0;
    flow->requestedMode = flow->currentMode;
  }
};

// Follows what "back" does in one level screen as its surroundings change. In level 22 it asks for
// the results with level 18 to come next, with a menu open it closes that menu and requests
// nothing, and otherwise it pauses.
TEST_F(LevelScreensTest, BackPausesClosesAMenuFirstAndLeavesLevel22ForLevel18) {
  PlayerController player(&flow->world.objects);
  EnterLevel(22);
  auto* level = dynamic_cast<LevelScreen*>(Newest());
  ASSERT_NE(level, nullptr);
  level->OnBackAction();
  EXPECT_EQ(flow->world.level.requestedLevel, 18u);
  EXPECT_EQ(Requested(), kModeResults);
  Forget();
  // Changed under the same screen, with no mode applied in between, so the pointer to the level
  // screen stays good and the screen has to read the number at each press.
  flow->world.level.loadedLevel = 18;
  player.panels.TogglePauseMenu(0);
  level->OnBackAction();
  EXPECT_EQ(player.panels.menuOpen, 0);
  EXPECT_EQ(Requested(), -1);
  // Closing clears menuOpen at once, but the panel remains until it has slid out. The limit of 100
  // updates, 2 s in all, keeps a panel that stays from hanging the test.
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

// A pause begun from the level-paused mode returns to the plain level mode, not to the one it came
// from. The second half relies on the first request winning: the quit is pending when closing the
// menu would ask to resume.
TEST_F(LevelScreensTest, APauseFromModeSixResumesInFourAndAQuitKeepsItsRequest) {
  PlayerController player(&flow->world.objects);
  EnterLevel(18);
  Enter(kModeLevelPaused);
  Enter(kModePause);
  auto* pause = dynamic_cast<PauseScreen*>(Newest());
  ASSERT_NE(pause, nullptr);
  pause->OnBackAction();  // P: the panel slides out, the menu goes with it
  // The resume is requested as the panel goes, not when back is pressed, so the updates have to
  // run before the request can be read.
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

// The last two fields of a case are the modes that losing the focus and the map key should
// request, with -1 for none. Level 18 outside a session gives both; level 22, or any session,
// gives neither.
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
    // Without this the request made by losing the focus would still be pending and the map's would
    // be dropped.
    Forget();
    level->OnMapAction(1);
    EXPECT_EQ(Requested(), c.map) << c.level << " " << c.session;
    Forget();
    // Ended before the next round, so that EnterLevel runs its mode changes outside a session.
    NetSessionActive = 0;
  }
  // Skipping from level 33 leads to level 1.
  flow->world.level.loadedLevel = 33;
  dynamic_cast<LevelScreen*>(Newest())->OnSkipLevelAction(1);
  EXPECT_EQ(flow->world.level.requestedLevel, 1u);
  Forget();
}

}  // namespace

namespace {

// A keyboard and a joystick whose presses the level screen's bindings see.
class HeldDevice final : public InputDevice {
 public:
  // The second argument is the number of buttons: 256 for a keyboard, 32 for the joystick.
  explicit HeldDevice(uint32_t type) : InputDevice(type, type == kInputKeyboard ? 256 : 32, 0, 0) {}
  // The code is split into a word and a bit: 0x25 is 37, so word 1, bit 5. State and report are
  // both changed under the controls lock, which is still held when ReportLocked runs.
  void Set(uint8_t code, bool held) {
    std::lock_guard guard(ControlsMutex());
    if (held)
      state.buttons[code >> 5] |= 1u << (code & 31);
    else
      state.buttons[code >> 5] &= ~(1u << (code & 31));
    ReportLocked();
  }
};

// The player's actions pressed, by number; each still acts.
struct Reached {
  // Kept in the order pressed and with repeats, so that Acts can tell one press from two.
  std::vector<int32_t> player;
};
// Points at a local of Press while a key is being tried and is null otherwise, which turns the
// recording off.
Reached* Recording = nullptr;
// The handlers that were in place before the recorder, to which it passes each action on.
PlayerActionHooks RealPlayerHooks{};
// A release arrives with value 0 and is passed on but not recorded, so one press and release
// counts once.
void RecordPlayerAction(int32_t action, uint32_t owner, int32_t value, uint64_t time) {
  if (Recording && value) Recording->player.push_back(action);
  if (RealPlayerHooks.act) RealPlayerHooks.act(action, owner, value, time);
}

// What a control does in the level: a basic control of the player held,
// one of the player's actions, or the level screen's action, seen by what
// it changes.
enum class Kind { Basic, Player, Level };
// What the number means depends on the kind: an index into the player's basic control descriptors,
// a player action as the recorder receives it, or one of the level screen's actions.
struct ControlCase {
  const char* name;
  Kind kind;
  int32_t number;
};
// Looked up by name through CaseOf. The tests below walk the program's own lists of controls and
// fail on a name with no entry here, so a control added there needs a line in this table.
constexpr ControlCase kControlCases[] = {
    {"Dive", Kind::Basic, kControlDown},
    {"Climb", Kind::Basic, kControlUp},
    {"Left", Kind::Basic, kControlLeft},
    {"Right", Kind::Basic, kControlRight},
    {"Fire", Kind::Basic, kControlButtonA},
    {"Grenade", Kind::Basic, kControlButtonB},
    {"Thrust", Kind::Basic, kControlLiftUp},
    {"Beam Down", Kind::Player, 9},
    {"Weapon Ring", Kind::Player, 19},
    {"Grenade Ring", Kind::Player, 20},
    {"Lights", Kind::Player, 17},
    {"CPU Access", Kind::Player, 21},
    {"CPU Up", Kind::Player, 23},
    {"CPU Down", Kind::Player, 24},
    {"CPU Left", Kind::Player, 25},
    {"CPU Right", Kind::Player, 26},
    {"CPU Back", Kind::Player, kPlayerActionMenuBack},
    {"CPU Select", Kind::Player, 27},
    {"Mode", Kind::Player, 1},
    {"Beam Up", Kind::Player, 8},
    {"CargoRotR", Kind::Player, 10},
    {"CargoRotL", Kind::Player, 11},
    {"Zoom", Kind::Player, 18},
    {"Prev Gun", Kind::Player, 13},
    {"Next Gun", Kind::Player, 12},
    {"Prev Grenade", Kind::Player, 15},
    {"Next Grenade", Kind::Player, 14},
    {"Buggy", Kind::Player, 2},
    {"Truck", Kind::Player, 3},
    {"Hovercraft", Kind::Player, 4},
    {"Helijet", Kind::Player, 5},
    {"Skimmer", Kind::Player, 6},
    {"Cannons", Kind::Player, 28},
    {"Plasmas", Kind::Player, 29},
    {"Lasers", Kind::Player, 30},
    {"Flamethrower", Kind::Player, 31},
    {"Rockets", Kind::Player, 32},
    {"Missiles", Kind::Player, 33},
    {"Detonator", Kind::Player, 34},
    {"Fast Turn", Kind::Player, 16},
    {"Map", Kind::Level, kLevelActionMap},
    {"Change Team", Kind::Level, kLevelActionTeam},
    {"Change Vehicle", Kind::Level, kLevelActionClass},
    {"Scores", Kind::Level, kLevelActionScores},
    {"Pause", Kind::Level, kLevelActionPause},
    {"First Person", Kind::Level, kLevelActionView},
    {"HUD", Kind::Level, kLevelActionHud},
    {"Quit", Kind::Level, kLevelActionQuit},
    {"Reset", Kind::Player, 35},
};

const ControlCase* CaseOf(const std::string& name) {
  for (const ControlCase& c : kControlCases)
    if (name == c.name) return &c;
  return nullptr;
}

// Presses keys and buttons through the real binding tables. Those are globals that the tests
// rewrite, so whole copies are taken before each test and written back after it.
class LevelControlsTest : public LevelScreensTest {
 protected:
  void SetUp() override {
    LevelScreensTest::SetUp();
    savedKeys = PlayerKeyBindings;
    savedLevelKeys = LevelKeyBindings;
    savedButtons = JoystickBindings;
    // The device list is the controls module's: it deletes them as it closes.
    keyboard = new HeldDevice(kInputKeyboard);
    joystick = new HeldDevice(kInputJoystick);
  }
  // Screens go first, then the listeners, and the tables are restored after both. The base's own
  // loop over the screens then finds none left, and its closing of the controls module deletes the
  // two devices.
  void TearDown() override {
    while (Screen* s = Newest()) delete s;
    InputBindings_DestroyListeners();
    PlayerKeyBindings = savedKeys;
    LevelKeyBindings = savedLevelKeys;
    JoystickBindings = savedButtons;
    Recording = nullptr;
    LevelScreensTest::TearDown();
  }
  // A level screen built from the tables as they are now; the player's
  // actions are then watched.
  void EnterWatched(uint32_t level) {
    // Entering by way of the level start replaces the level screen, so bindings changed since the
    // last one take effect. Call this after changing a table, not before.
    EnterLevel(level);
    Forget();
    // The recorder stays installed between calls. Without this test a second call would save the
    // recorder as the real handler, and it would then call itself without end.
    if (PlayerAction_Hooks.act != RecordPlayerAction) RealPlayerHooks = PlayerAction_Hooks;
    PlayerAction_Hooks.act = RecordPlayerAction;
  }
  // Down, the events applied, what it reached, then up.
  Reached Press(HeldDevice& device, uint8_t code, const std::function<void()>& whileHeld = {}) {
    // Events are applied twice, once for the press and once for the release. The callback runs
    // between the two, to catch states that end when the key goes up.
    Reached reached;
    Recording = &reached;
    device.Set(code, true);
    ControlEvents_Dispatch();
    if (whileHeld) whileHeld();
    device.Set(code, false);
    ControlEvents_Dispatch();
    Recording = nullptr;
    return reached;
  }
  // The list ends with an entry whose name is null. An unknown name gives null.
  static const ControlDescriptor* Control(const std::string& name) {
    for (const ControlName* n = ControlNames; n->name; ++n)
      if (name == n->name) return n->control;
    return nullptr;
  }

  // Whether pressing the device's code in the level did what the control
  // does. The team and class menus open in a network capture game only, the
  // map page outside sessions.
  testing::AssertionResult Acts(const ControlCase& c, HeldDevice& device, uint8_t code) {
    const bool session = c.kind == Kind::Level && (c.number == kLevelActionTeam || c.number == kLevelActionClass);
    NetSessionActive = session;
    Settings_Word(kSettingGameType) = 0;
    Settings_Word(kSettingArena) = 7;
    auto* level = dynamic_cast<LevelScreen*>(static_cast<Screen*>(flow->gameScreens.head.next->owner));
    if (!level) return testing::AssertionFailure() << "no level screen";
    // Cleared first, so that a flag found set afterwards was set by this press.
    level->teamMenuReady = level->classMenuReady = 0;
    // The view and HUD controls toggle a setting, so they are judged by a change from these
    // values, which are put back at the end.
    const int32_t view = Settings_Word(kSettingFirstPerson), hud = Settings_Word(kSettingHUD);
    bool held = false, scores = false;
    // A basic control and the score display last just as long as the key is held, so both are read
    // inside the callback; the rest is judged after the release.
    const Reached reached = Press(device, code, [&] {
      if (c.kind == Kind::Basic)
        held = ControlRef(&PlayerBasicControlDescriptors[c.number], kPlayerControlOwner).IsPressed();
      scores = level->scoresHeld != 0;
    });
    NetSessionActive = 0;
    bool acted = false;
    switch (c.kind) {
      case Kind::Basic:
        acted = held;
        break;
      case Kind::Player:
        // Exactly one, so an action that fires twice for a single press fails as well as one that
        // does not fire.
        acted = std::count(reached.player.begin(), reached.player.end(), c.number) == 1;
        break;
      case Kind::Level:
        switch (c.number) {
          case kLevelActionMap:
            // Works because nothing is pending when the key goes down: EnterWatched drops any
            // request on entry.
            acted = Requested() == kModeMap;
            break;
          case kLevelActionTeam:
            acted = level->teamMenuReady != 0;
            break;
          case kLevelActionClass:
            acted = level->classMenuReady != 0;
            break;
          case kLevelActionScores:
            acted = scores;
            break;
          case kLevelActionPause:
            acted = Requested() == kModePause;
            break;
          case kLevelActionView:
            acted = Settings_Word(kSettingFirstPerson) != view;
            break;
          case kLevelActionHud:
            acted = Settings_Word(kSettingHUD) != hud;
            break;
          case kLevelActionQuit:
            acted = Requested() == kModeFrontEnd;
            break;
          default:
            break;
        }
        break;
    }
    Settings_Word(kSettingFirstPerson) = view;
    Settings_Word(kSettingHUD) = hud;
    // A menu it opened would take the next case's keys.
    if (PlayerController* player = Player_GetLocal()) player->panels.CloseAll();
    // Comes after closing the menus, because a menu that goes can itself request a mode.
    Forget();
    return acted ? testing::AssertionSuccess() : testing::AssertionFailure() << "did nothing";
  }

  HeldDevice* keyboard = nullptr;
  HeldDevice* joystick = nullptr;
  decltype(PlayerKeyBindings) savedKeys;
  decltype(LevelKeyBindings) savedLevelKeys;
  decltype(JoystickBindings) savedButtons;
};

}  // namespace

namespace {

constexpr uint8_t kFreeKey = 0x25;  // K: no control has it

TEST_F(LevelControlsTest, EveryRowOfTheControlsPageActsOnTheKeyItIsGivenAndNotOnItsOldOne) {
  PlayerController player(&flow->world.objects);
  for (const ControlsRow& row : ControlsRows) {
    SCOPED_TRACE(row.name);
    const ControlCase* c = CaseOf(row.name);
    ASSERT_NE(c, nullptr);
    // Points into the live binding table, so the writes below change what the next level screen is
    // built from.
    ButtonBindingEntry* binding = Controls_GetBinding(row.action);
    ASSERT_EQ(binding->descriptor, Control(row.name));
    const uint8_t old = binding->required[0][0];
    ASSERT_EQ(old, row.defaultKey);
    // On its own key first, then on K.
    EnterWatched(18);
    EXPECT_TRUE(Acts(*c, *keyboard, old)) << "on its default key";
    // Clears the whole first combination, so that K alone is enough to trigger the control.
    std::fill(std::begin(binding->required[0]), std::end(binding->required[0]), 0);
    binding->required[0][0] = kFreeKey;
    EnterWatched(18);
    EXPECT_TRUE(Acts(*c, *keyboard, kFreeKey)) << "on K";
    EXPECT_FALSE(Acts(*c, *keyboard, old)) << "on its old key";
    // Gives K back before the next row; otherwise two controls would share it and later rows would
    // see both act.
    binding->required[0][0] = old;
  }
  player.panels.CloseAll();
}

TEST_F(LevelControlsTest, EveryControlActsOnTheJoystickButtonItIsGiven) {
  PlayerController player(&flow->world.objects);
  // Button 11 carries the map from the start.
  EnterWatched(18);
  EXPECT_TRUE(Acts(*CaseOf("Map"), *joystick, 11));
  for (const ControlName* n = ControlNames; n->name; ++n) {
    SCOPED_TRACE(n->name);
    const ControlCase* c = CaseOf(n->name);
    ASSERT_NE(c, nullptr);
    // Each control starts from the untouched table, so changes made for the one before do not add
    // up.
    JoystickBindings = savedButtons;
    // Takes the control off the buttons that already carry it before it is placed on the one under
    // test, so a success can be due to that button alone.
    for (auto& entry : JoystickBindings)
      if (entry.descriptor == n->control) entry.descriptor = &NothingControl;
    // Entry 4 is the button with code 5, the one pressed below.
    JoystickBindings[4].descriptor = n->control;
    EnterWatched(18);
    EXPECT_TRUE(Acts(*c, *joystick, 5));
  }
  player.panels.CloseAll();
}

}  // namespace

namespace {

TEST_F(LevelControlsTest, ThePauseKeyGivenOnThePageAlsoResumesAndTheOldOneDoesNeither) {
  PlayerController player(&flow->world.objects);
  ButtonBindingEntry* pause = nullptr;
  for (const ControlsRow& row : ControlsRows)
    if (std::string(row.name) == "Pause") pause = Controls_GetBinding(row.action);
  ASSERT_NE(pause, nullptr);
  // Changed before the level is entered, because the level screen reads the table when it is
  // built. The pause screen made later has to follow the same key.
  pause->required[0][0] = kFreeKey;
  EnterWatched(18);
  Press(*keyboard, 0x19);  // P
  EXPECT_EQ(Requested(), -1);
  Press(*keyboard, kFreeKey);
  EXPECT_EQ(Requested(), kModePause);
  flow->ApplyModeChange();
  ASSERT_NE(dynamic_cast<PauseScreen*>(Newest()), nullptr);
  ASSERT_TRUE(player.panels.menuOpen);
  // On the pause page the old key must leave the menu open, just as it requested nothing in the
  // level.
  Press(*keyboard, 0x19);
  EXPECT_TRUE(player.panels.menuOpen);
  // K closes the pause menu, whose going resumes the level.
  Press(*keyboard, kFreeKey);
  EXPECT_FALSE(player.panels.menuOpen);
  // The menu counts as closed at once, but the request to resume comes when the panel has slid
  // out.
  for (int i = 0; i < 100 && player.panels.menuPanel; ++i) player.panels.Update(20000, 1);
  EXPECT_EQ(Requested(), kModeLevel);
  Forget();
  player.panels.CloseAll();
}

}  // namespace
