// SDL scancodes to the game's key codes, for the SDL backend's keyboard.
#pragma once

#include <cstdint>

namespace platform {

// The game's key code (1..0xDD, 0 = none) of an SDL scancode.
uint8_t KeyCodeFromSdlScancode(int scancode);

}  // namespace platform
