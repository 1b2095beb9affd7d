#include "game/Common/GameStandIns.h"

#include "game/Common/GameClock.h"
#include "game/Common/InputBindings.h"
#include "game/Common/Objtable.h"
#include "kit/core/Catch.h"
#include "kit/core/InputDevice.h"


DEFINE_MODULE(RemovableDriveModule, {Module_NoInit, Noop}, {InputDeviceModule_Open, InputDeviceModule_Close})
DEFINE_MODULE(TitleMovieModule, {Module_NoInit, Noop})
// The world needs the game clock and the input bindings open. Its shut-down
// destroys the device listeners while their devices still exist.
DEFINE_MODULE(WorldModule, {Module_NoInit, InputBindings_DestroyListeners}, {GameClockModule_Open, GameClockModule_Close},
              {InputBindingsModule_Open, InputBindingsModule_Close})
DEFINE_MODULE(SoundVoicesModule, {Module_NoInit, Noop})
DEFINE_MODULE(MarkerModule, {Module_NoInit, Noop})
DEFINE_MODULE(LevelIntroScreenModule, {Module_NoInit, Noop})
DEFINE_MODULE(NameEntryModule, {Module_NoInit, Noop})
// The player's controls read the keyboard and the mouse.
DEFINE_MODULE(PlayerControllerModule, {Module_NoInit, Noop}, {KeyboardModule_Open, KeyboardModule_Close},
              {MouseModule_Open, MouseModule_Close})
// The object system needs the handle table.
DEFINE_MODULE(ObjectSystemModule, {Module_NoInit, Noop}, {ObjtableModule_Open, ObjtableModule_Close})
