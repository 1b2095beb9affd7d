// What the video front end shares with its two backends.
#pragma once

#include <string>
#include <vector>

#include "platform/Video.h"

namespace platform {

namespace headless {
const std::vector<VideoDevice>& VideoDevices();
}  // namespace headless

namespace sdl {
const std::vector<VideoDevice>& VideoDevices();
// The exclusive level with a mode: the window covers the desktop and shows
// the mode scaled; leaving it gives the window back.
void EnterFullScreen(const DisplayMode& mode);
void LeaveFullScreen();
// Shows a primary surface in the window; false when SDL cannot draw there.
bool AttachPrimary(Surface& primary);
void DetachPrimary();
}  // namespace sdl

}  // namespace platform
