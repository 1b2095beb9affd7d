// The least of the game flow, the display set-up, the display hook, the
// preload overlays and the first screen that the game's entry needs until
// those parts exist. Each is replaced by its own later.
#pragma once

#include <cstdint>

#include "kit/Windows/Display/Display.h"
#include "kit/core/Module.h"
#include "kit/core/TaskLoop.h"

class GameFlow : public Task {
 public:
  GameFlow(int32_t minimumStep, int32_t maximumStep) : Task(minimumStep, maximumStep) {}
  void Update(int32_t, int32_t) override {}
};

class DisplayHook : public ScreenHook {
 public:
  explicit DisplayHook(Display* display) : ScreenHook(display), display(display) {}
  void SetDisplay(Display* d) {
    display = d;
    argument = d;
  }
  Display* display;
};

// A blank first page: updates and draws nothing.
class LanguageScreen : public ScreenBase {
 public:
  using ScreenBase::ScreenBase;
  void Update(int32_t, int32_t) override {}
  void Draw(void*) override {}
};

Status Preload_LoadOverlay(uint32_t overlay);
// Opens a 640 by 480 window of two buffers with the software renderer;
// raises what the open raises.
Display* Game_SetupDisplay();
ScreenBase* LanguageScreen_Create(Task* task, ScreenHook* hook);

// The later subsystems' modules, in the game root's list order.
DECLARE_MODULE(RemovableDriveModule);
DECLARE_MODULE(TitleMovieModule);
DECLARE_MODULE(WorldModule);
DECLARE_MODULE(SoundVoicesModule);
DECLARE_MODULE(MarkerModule);
DECLARE_MODULE(LevelIntroScreenModule);
DECLARE_MODULE(NameEntryModule);
DECLARE_MODULE(PlayerControllerModule);
DECLARE_MODULE(ObjectSystemModule);
