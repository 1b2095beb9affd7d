#include "game/Common/GameStandIns.h"

#include "kit/core/Catch.h"
#include "kit/core/InputDevice.h"
#include "platform/Window.h"

namespace {
constinit const StaticStatus TitleStatus{0x70A};
}

void Display::SetTitle(const char* text) {
  if (platform::SetAppWindowTitle(text) != platform::kOk) Status_Throw(&TitleStatus);
}

Display* Game_SetupDisplay() { return new Display; }

ScreenBase* LanguageScreen_Create(Task* task, ScreenHook* hook) { return new LanguageScreen(task, hook); }

DEFINE_MODULE(RemovableDriveModule, {Module_NoInit, Noop}, {InputDeviceModule_Open, InputDeviceModule_Close})
DEFINE_MODULE(TitleMovieModule, {Module_NoInit, Noop})
DEFINE_MODULE(DisplayModule, {Module_NoInit, Noop})
DEFINE_MODULE(WorldModule, {Module_NoInit, Noop})
DEFINE_MODULE(SoundVoicesModule, {Module_NoInit, Noop})
DEFINE_MODULE(MarkerModule, {Module_NoInit, Noop})
DEFINE_MODULE(LevelIntroScreenModule, {Module_NoInit, Noop})
DEFINE_MODULE(NameEntryModule, {Module_NoInit, Noop})
// The player's controls read the keyboard and the mouse.
DEFINE_MODULE(PlayerControllerModule, {Module_NoInit, Noop}, {KeyboardModule_Open, KeyboardModule_Close},
              {MouseModule_Open, MouseModule_Close})
DEFINE_MODULE(ObjectSystemModule, {Module_NoInit, Noop})
