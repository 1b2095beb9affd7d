// The pages of the game's modes, as the game flow makes them. Each page
// joins the flow's page lists, binds to the hook and makes its control map
// active; a factory raises what the page raises.
#pragma once

#include <cstdint>

#include "game/frontend/Screen.h"
#include "kit/core/Module.h"

class GameFlow;
class DisplayHook;

enum ScreenKind : int32_t {
  kScreenLanguage = 0,
  kScreenTitleMovie = 1,
  kScreenFrontEnd = 2,
  kScreenLevelIntro = 3,
  kScreenResults = 4,
  kScreenLevel = 5,
  kScreenPause = 6,
  kScreenMap = 7,
  kScreenNameEntry = 8,
  kScreenControls = 9,
};

// Whether a page of the kind stays for the mode.
bool ScreenKind_ServesMode(int32_t kind, int32_t mode);

Screen* LanguageScreen_Create(GameFlow* flow, DisplayHook* hook);
Screen* TitleMovieScreen_Create(GameFlow* flow, DisplayHook* hook);
Screen* FrontEndScreen_Create(GameFlow* flow, DisplayHook* hook);
Screen* LevelIntroScreen_Create(GameFlow* flow, DisplayHook* hook);
Screen* LevelScreen_Create(GameFlow* flow, DisplayHook* hook);
Screen* PauseScreen_Create(GameFlow* flow, DisplayHook* hook);
Screen* MapPage_Create(GameFlow* flow, DisplayHook* hook);
Screen* LevelResultsScreen_Create(GameFlow* flow, DisplayHook* hook);
Screen* NameEntryPage_Create(GameFlow* flow, DisplayHook* hook);
Screen* ControlsPage_Create(GameFlow* flow, DisplayHook* hook);

// The level intro page's module, which opens nothing until that page exists.
DECLARE_MODULE(LevelIntroScreenModule);
