/*
 * Moves the game from mode to mode and runs the tick that belongs to the current one. RequestMode
 * only records a wish; ApplyModeChange, called from BeforeUpdate, drops the old page, runs the
 * entry actions, makes the new page and only then updates currentMode. Update afterwards calls
 * whichever tick the entry actions chose. CurrentGameFlow and the hooks set in the constructor let
 * menus, sound and particles ask for the mode without holding the flow.
 */
#include "game/frontend/GameFlow.h"

#include "game/base/DisplayHook.h"
#include "game/base/GameClock.h"
#include "game/base/Menu.h"
#include "game/base/Settings.h"
#include "game/frontend/LoadingScreen.h"
#include "game/frontend/SaveManager.h"
#include "game/frontend/Screen.h"
#include "game/frontend/Screens.h"
#include "game/objects/DynamicObject.h"
#include "game/objects/ParticlePool.h"
#include "game/objects/WeaponBank.h"
#include "game/player/PlayerController.h"
#include "game/sound/SoundEffect.h"
#include "kit/Windows/ForceFeedback/ForceFeedback.h"
#include "kit/Windows/Net/Net.h"
#include "kit/Windows/Sound/Sound.h"
#include "kit/core/Catch.h"
#include "kit/core/Controls.h"

constinit GameFlow* CurrentGameFlow = nullptr;

RenderView GameRenderView;

GameFlow* Game_GetFlow() { return CurrentGameFlow; }

namespace {

using ScreenFactory = Screen* (*)(GameFlow* flow, DisplayHook* hook);

// Indexed by mode number, so the order must follow the mode constants. A missing entry would be a
// null pointer that ApplyModeChange calls.
constexpr ScreenFactory kFactories[kModeCount] = {
    LanguageScreen_Create,     TitleMovieScreen_Create, FrontEndScreen_Create, LevelIntroScreen_Create,
    LevelScreen_Create,        PauseScreen_Create,      LevelScreen_Create,    MapPage_Create,
    LevelResultsScreen_Create, NameEntryPage_Create,    NameEntryPage_Create,  NameEntryPage_Create,
    ControlsPage_Create,
};

Screen* NewestScreen(GameFlow& flow) {
  // The head and tail are sentinels without an owner; when they are linked to each other the list
  // is empty.
  if (flow.gameScreens.head.next == &flow.gameScreens.tail) return nullptr;
  return static_cast<Screen*>(flow.gameScreens.head.next->owner);
}

bool OnPausePage() { return CurrentGameFlow && CurrentGameFlow->currentMode == kModePause; }
int32_t CurrentMode() { return CurrentGameFlow ? CurrentGameFlow->currentMode : -1; }

}  // namespace

void Noop_IdleTick(GameFlow&, int32_t, int32_t) {}

void GameFlow_LevelTick(GameFlow& flow, int32_t step, int32_t elapsed) {
  Profile_Begin(16, 0);
  flow.world.Tick(step, elapsed);
  Profile_End(16, 0);
  flow.secondAccumulator += step;
  // The remainder is carried over, so no time is lost: 990000 plus a step of 20000 adds one second
  // and leaves 10000. The loop also covers steps longer than a second.
  while (flow.secondAccumulator > 1000000) {
    ++flow.world.level.playTime;
    flow.secondAccumulator -= 1000000;
  }
}

void GameFlow_PausedTick(GameFlow& flow, int32_t step, int32_t) {
  if (PlayerController* player = Player_GetLocal()) {
    // The world itself is not ticked here, so play stands still while the panels and the music go
    // on.
    player->panels.Update(step, 1);
    if (DynamicObject* object = player->GetCurrentObject()) {
      if (WeaponBank* bank = object->GetWeaponBank()) bank->StopSound();
    }
  }
  flow.world.UpdateMusic();
}

GameFlow::GameFlow(int32_t minimumStep, int32_t maximumStep) : Task(minimumStep, maximumStep) {
  gameScreens.head = {&gameScreens.tail, nullptr, nullptr};
  gameScreens.tail = {nullptr, &gameScreens.head, nullptr};
  saveManager = new SaveManager;
  CurrentGameFlow = this;
  SoundEffect_GamePaused = OnPausePage;
  // While a page is made it belongs to the mode being entered.
  Menu_Hooks.flowMode = [] {
    if (!CurrentGameFlow) return -1;
    // currentMode still names the old mode while the factory runs, hence the choice.
    return CurrentGameFlow->makingPage ? CurrentGameFlow->requestedMode : CurrentGameFlow->currentMode;
  };
  Menu_Hooks.requestMode = [](int32_t mode) {
    if (CurrentGameFlow) CurrentGameFlow->RequestMode(mode);
  };
  ParticlePool_GameMode = CurrentMode;
  LoadingScreen_RegisterHooks();
  projection = DefaultProjectionOps;
  if (Status s = Catch_Try([this] {
        Settings_Load();
        settingsLoaded = 1;
        const uint32_t v = Settings_Get()[kSettingSoundFX];
        // The factor is 4369, which repeats a four-bit setting in all four hex digits: 8 becomes
        // 0x8888 and 15 becomes 0xFFFF, the full 16-bit range.
        Status_Throw(Sound_SetMasterVolume(v + 16 * v + 256 * v + 4096 * v));
      })) {
    // The defaults stay in force for what could not be read.
    Status_Release(s);
  }
  view = &GameRenderView;
  tick = Noop_IdleTick;
  world.MakeCurrent();
}

GameFlow::~GameFlow() {
  delete saveManager;
  World::ClearCurrent();
  // A flow made later may have taken the pointer over, and then it must stay.
  if (CurrentGameFlow == this) CurrentGameFlow = nullptr;
}

void GameFlow::Update(int32_t step, int32_t elapsed) { tick(*this, step, elapsed); }

void GameFlow::RestoreSavedGame() {
  if (saveManager) saveManager->RestoreState();
}

void GameFlow::RequestMode(int32_t mode) {
  // A mode that does not exist is never entered.
  if (mode < 0 || mode >= kModeCount) return;
  // A page that hands on at once asks while it is being made: its request
  // follows when the change it belongs to is done.
  if (makingPage) {
    if (followingMode < 0) followingMode = mode;
    return;
  }
  // The first request before a change wins; later ones are dropped, not queued.
  if (changePending) return;
  requestedMode = mode;
  changePending = 1;
}

void GameFlow::RunEntryActions(int32_t mode) {
  // ApplyModeChange sets currentMode after this call, so it still holds the mode being left.
  const int32_t leaving = currentMode;
  const bool paused = !NetSessionActive;
  switch (mode) {
    case kModeLanguage:
      break;
    case kModeTitleMovie:
      tick = Noop_IdleTick;
      break;
    case kModeFrontEnd:
      if (leaving != kModeTitleMovie && leaving != kModeControls) world.EndGame();
      world.StartMenuMusic();
      tick = Noop_IdleTick;
      break;
    case kModeLevelStart:
      if (leaving == kModeFrontEnd) world.StartSavedGame();
      world.BeginLevel();
      tick = Noop_IdleTick;
      break;
    case kModeLevel:
      if (leaving == kModeLevelStart || leaving == kModeResults) world.StartLevelMusic();
      if (leaving == kModePause || leaving == kModeLevelPaused) world.ResumeMusic();
      // The map page stops the effect as the pause does, so coming back from
      // it starts the effect again too.
      if (leaving == kModePause || leaving == kModeLevelPaused || leaving == kModeMap) {
        ForceFeedback_Play(kForceFeedbackEngineEffect, kForceFeedbackDefaultIterations);
      }
      if (PlayerController* player = Player_GetLocal()) player->SetInputHoldOff(kPlayerInputHoldOff);
      tick = GameFlow_LevelTick;
      break;
    case kModePause:
    case kModeLevelPaused:
    case kModeMap:
      // In a net session the tick is left as it was, so a level goes on running behind the page.
      if (paused) tick = GameFlow_PausedTick;
      ForceFeedback_Stop(kForceFeedbackEngineEffect);
      break;
    case kModeResults:
      world.EndLevel();
      ForceFeedback_StopAll();
      tick = Noop_IdleTick;
      break;
    case kModeNameEntry:
      if (leaving == kModeFrontEnd) world.StartNewGame();
      tick = Noop_IdleTick;
      if (NetSessionActive) {
        // A net session skips name entry. Changing requestedMode here makes ApplyModeChange build
        // the level start page and record that mode; the entry actions of that mode are not run,
        // so BeginLevel is called here.
        requestedMode = kModeLevelStart;
        world.BeginLevel();
      }
      break;
    case kModeNetNameEntry:
    case kModeNetNameEntry2:
      tick = GameFlow_PausedTick;
      break;
    case kModeControls:
      tick = Noop_IdleTick;
      break;
    default:
      break;
  }
}

void GameFlow::ApplyModeChange() {
  if (!changePending) return;
  // A change whose page could not be made left the list empty: it is tried
  // again with the hook of the page it replaced.
  if (Screen* newest = NewestScreen(*this)) {
    // The hook has to be read before the page may be deleted.
    modeHook = newest->GetHook();
    if (!newest->ServesMode(requestedMode)) delete newest;
  }
  RunEntryActions(requestedMode);
  // A page that serves the new mode as well is still in the list, and no second one is made.
  if (!NewestScreen(*this)) {
    DisplayHook* hook = modeHook ? modeHook : Game_GetDisplayHook();
    makingPage = 1;
    followingMode = -1;
    struct Done {
      uint8_t& flag;
      ~Done() { flag = 0; }
    } done{makingPage};
    // If the factory throws, Done clears the flag while changePending stays set and currentMode
    // stays old, so the next tick tries again, entry actions included.
    kFactories[requestedMode](this, hook);
  }
  ControlEvents_Flush();
  currentMode = requestedMode;
  changePending = 0;
  if (followingMode >= 0) {
    // This must come after changePending is cleared, or RequestMode would drop it. The mode
    // follows on the next tick.
    RequestMode(followingMode);
    followingMode = -1;
  }
}
