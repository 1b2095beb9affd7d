#include "game/Common/GameStandIns.h"

#include "game/Common/GameClock.h"
#include "game/Common/InputBindings.h"
#include "game/Common/Objtable.h"
#include "kit/Windows/CdMusic/CdMusic.h"
#include "kit/core/Catch.h"
#include "kit/Windows/Input/InputDevices.h"


DEFINE_MODULE(TitleMovieModule, {Module_NoInit, Noop})
// The world needs the game clock, the mouse, the input bindings and the CD
// music open, the mouse first so that the default bindings see it. Its
// shut-down destroys the device listeners while their devices still exist.
DEFINE_MODULE(WorldModule, {Module_NoInit, InputBindings_DestroyListeners}, {GameClockModule_Open, GameClockModule_Close},
              {MouseModule_Open, MouseModule_Close}, {InputBindingsModule_Open, InputBindingsModule_Close},
              {CdMusicModule_Open, CdMusicModule_Close})
DEFINE_MODULE(SoundVoicesModule, {Module_NoInit, Noop})
DEFINE_MODULE(MarkerModule, {Module_NoInit, Noop})
DEFINE_MODULE(LevelIntroScreenModule, {Module_NoInit, Noop})
// The player's controls read the keyboard, the mouse and the joysticks.
DEFINE_MODULE(PlayerControllerModule, {Module_NoInit, Noop}, {KeyboardModule_Open, KeyboardModule_Close},
              {MouseModule_Open, MouseModule_Close}, {JoystickModule_Open, JoystickModule_Close})
// The object system needs the handle table.
DEFINE_MODULE(ObjectSystemModule, {Module_NoInit, Noop}, {ObjtableModule_Open, ObjtableModule_Close})
