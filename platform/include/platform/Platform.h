// The platform layer: what the kit and the game use of the operating system
// and its devices, behind one interface with two backends.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// Result codes are 32-bit values; 0 is success. Where a caller branches on a
// failure the code carries the value that caller expects.
using Result = uint32_t;
inline constexpr Result kOk = 0;
inline constexpr Result kFail = 0x80004005u;

enum class Backend { Headless, Sdl };

// The backend in use. Chosen once, on first use, from ZOLTARIC_PLATFORM
// ("sdl", the default, or "headless"). When SDL cannot open a display (or
// only its offscreen or dummy video driver) the layer runs headless and
// MissingDisplay says why.
Backend ActiveBackend();
// Empty, or the line to show when SDL was wanted and no display could be
// opened: a program that needs a person's window stops with it.
std::string MissingDisplay();

// ZOLTARIC_FRAMES: the number of frames after which the game stops, or -1
// when unset. While it is set the run is unattended.
int64_t FramesLimit();
// False, with the line to show, when ZOLTARIC_FRAMES is set but not a whole
// number of frames from 0 up: the game refuses to start rather than run
// interactively.
bool FramesLimitValid(std::string* why);
bool Unattended();

}  // namespace platform
