#include "game/Common/GameStandIns.h"

#include "kit/core/Catch.h"
#include "kit/core/InputDevice.h"
#include "platform/WindowShape.h"

Status Preload_LoadOverlay(uint32_t) { return nullptr; }

Display* Game_SetupDisplay() {
  DisplaySettings settings{};
  settings.width = 640;
  settings.height = 480;
  settings.window = platform::AppWindowId();
  settings.colourDepth = 16;
  settings.bufferCount = 2;
  settings.systemMemory = 1;
  auto* display = new Display(settings);
  if (Status status = Catch_Try([display] { display->Open(); })) {
    display->Close();
    delete display;
    Status_Throw(status);
  }
  return display;
}

ScreenBase* LanguageScreen_Create(Task* task, ScreenHook* hook) { return new LanguageScreen(task, hook); }

DEFINE_MODULE(RemovableDriveModule, {Module_NoInit, Noop}, {InputDeviceModule_Open, InputDeviceModule_Close})
DEFINE_MODULE(TitleMovieModule, {Module_NoInit, Noop})
DEFINE_MODULE(WorldModule, {Module_NoInit, Noop})
DEFINE_MODULE(SoundVoicesModule, {Module_NoInit, Noop})
DEFINE_MODULE(MarkerModule, {Module_NoInit, Noop})
DEFINE_MODULE(LevelIntroScreenModule, {Module_NoInit, Noop})
DEFINE_MODULE(NameEntryModule, {Module_NoInit, Noop})
// The player's controls read the keyboard and the mouse.
DEFINE_MODULE(PlayerControllerModule, {Module_NoInit, Noop}, {KeyboardModule_Open, KeyboardModule_Close},
              {MouseModule_Open, MouseModule_Close})
DEFINE_MODULE(ObjectSystemModule, {Module_NoInit, Noop})
