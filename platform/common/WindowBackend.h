// What the window front end shares with its two backends.
#pragma once

#include <string>

#include "platform/Window.h"
#include "platform/WindowShape.h"

namespace platform {

// True once after SIGINT or SIGTERM arrived.
bool TakeTerminationSignal();

namespace headless {
#include "WindowBackendCalls.inc"
}  // namespace headless

namespace sdl {
#include "WindowBackendCalls.inc"
}  // namespace sdl

}  // namespace platform
