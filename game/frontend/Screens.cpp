/*
 * Ties page kinds to game modes: ScreenKind_ServesMode tells which modes a kind covers, and the
 * factories allocate the page for a flow and hook. They return the page as its constructor left
 * it, except that the level page may first have its network menus opened.
 */
#include "game/frontend/Screens.h"

#include "game/base/DisplayHook.h"
#include "game/base/Settings.h"
#include "game/frontend/GameFlow.h"
#include "game/frontend/LevelIntroScreen.h"
#include "game/frontend/LevelResultsScreen.h"
#include "game/frontend/LevelScreens.h"
#include "game/frontend/MapPage.h"
#include "game/frontend/NameEntryPage.h"
#include "game/frontend/TitleScreens.h"
#include "game/player/PlayerController.h"
#include "kit/Windows/Net/Net.h"

// Most kinds serve a single mode, but the level page covers both running and paused play, and name
// entry covers three modes. A kind without a case here serves no mode.
bool ScreenKind_ServesMode(int32_t kind, int32_t mode) {
  switch (kind) {
    case kScreenLanguage:
      return mode == kModeLanguage;
    case kScreenTitleMovie:
      return mode == kModeTitleMovie;
    case kScreenFrontEnd:
      return mode == kModeFrontEnd;
    case kScreenLevelIntro:
      return mode == kModeLevelStart;
    case kScreenLevel:
      return mode == kModeLevel || mode == kModeLevelPaused;
    case kScreenPause:
      return mode == kModePause;
    case kScreenMap:
      return mode == kModeMap;
    case kScreenResults:
      return mode == kModeResults;
    case kScreenNameEntry:
      return mode == kModeNameEntry || mode == kModeNetNameEntry || mode == kModeNetNameEntry2;
    case kScreenControls:
      return mode == kModeControls;
    default:
      return false;
  }
}

Screen* LanguageScreen_Create(GameFlow* flow, DisplayHook* hook) { return new LanguageScreen(flow, hook); }
Screen* TitleMovieScreen_Create(GameFlow* flow, DisplayHook* hook) { return new TitleMovieScreen(flow, hook); }
Screen* LevelIntroScreen_Create(GameFlow* flow, DisplayHook* hook) { return new LevelIntroScreen(flow, hook); }
Screen* LevelScreen_Create(GameFlow* flow, DisplayHook* hook) {
  auto* screen = new LevelScreen(flow, hook);
  // A network game starts with the team (and class) menu while the player
  // has no vehicle.
  const int32_t type = Settings_Word(kSettingGameType);
  PlayerController* player = Player_GetLocal();
  // Type 0 opens the team menu and then the class menu, type 4 the team menu alone, other types
  // neither. Without a local player, or when the page is made while the player already has a
  // vehicle, both stay unopened.
  if (NetSessionActive && (type == 0 || type == 4) && player && player->vehicle == NoObjectHandle) {
    screen->OnTeamMenuAction(1);
    if (type == 0) screen->OnClassMenuAction(1);
  }
  return screen;
}
Screen* PauseScreen_Create(GameFlow* flow, DisplayHook* hook) { return new PauseScreen(flow, hook); }
Screen* MapPage_Create(GameFlow* flow, DisplayHook* hook) { return new MapPage(flow, hook); }
Screen* LevelResultsScreen_Create(GameFlow* flow, DisplayHook* hook) { return new LevelResultsScreen(flow, hook); }
Screen* NameEntryPage_Create(GameFlow* flow, DisplayHook* hook) { return new NameEntryPage(flow, hook); }
