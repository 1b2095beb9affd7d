// The video family's operations, which each backend fills (BackendOps.h).
#pragma once

#include <vector>

#include "platform/Video.h"

namespace platform {

struct VideoOps {
  const std::vector<VideoDevice>& (*VideoDevices)();
  // The exclusive level with a mode: the window covers the desktop and shows
  // the mode scaled; leaving it gives the window back.
  void (*EnterFullScreen)(const DisplayMode& mode);
  void (*LeaveFullScreen)();
  // Shows a primary surface in the window; false when the backend cannot
  // draw there. DetachPrimary is called when that primary goes.
  bool (*AttachPrimary)(Surface& primary);
  void (*DetachPrimary)();
};

namespace headless {
extern const VideoOps kVideoOps;
}  // namespace headless
namespace sdl {
extern const VideoOps kVideoOps;
}  // namespace sdl

// The table of the backend in use, chosen on first use.
const VideoOps& VideoBackend();

}  // namespace platform
