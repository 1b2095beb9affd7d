#include "game/frontend/Screens.h"

#include "game/Common/DisplayHook.h"
#include "game/Common/Game.h"
#include "game/Common/GameFlow.h"
#include "game/frontend/NameEntryPage.h"
#include "game/frontend/TitleScreens.h"

namespace {

class BlankPage final : public Screen {
 public:
  BlankPage(GameFlow* flow, DisplayHook* hook, int32_t kind) : Screen(flow, hook), kind_(kind) { SetControlMap(&map); }

  // No fonts or page art yet: the page clears its frame.
  void Draw(void* argument) override { Game_BeginDraw(static_cast<Display*>(argument)); }
  void Present(void* argument) override { Game_PresentAndClear(static_cast<Display*>(argument), 0); }
  int32_t GetKind() const override { return kind_; }
  bool ServesMode(int32_t mode) const override { return ScreenKind_ServesMode(kind_, mode); }

 private:
  int32_t kind_;
};

Screen* Make(GameFlow* flow, DisplayHook* hook, int32_t kind) { return new BlankPage(flow, hook, kind); }

}  // namespace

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
Screen* LevelIntroScreen_Create(GameFlow* flow, DisplayHook* hook) { return Make(flow, hook, kScreenLevelIntro); }
Screen* LevelScreen_Create(GameFlow* flow, DisplayHook* hook) { return Make(flow, hook, kScreenLevel); }
Screen* PauseScreen_Create(GameFlow* flow, DisplayHook* hook) { return Make(flow, hook, kScreenPause); }
Screen* MapPage_Create(GameFlow* flow, DisplayHook* hook) { return Make(flow, hook, kScreenMap); }
Screen* LevelResultsScreen_Create(GameFlow* flow, DisplayHook* hook) { return Make(flow, hook, kScreenResults); }
Screen* NameEntryPage_Create(GameFlow* flow, DisplayHook* hook) { return new NameEntryPage(flow, hook); }
