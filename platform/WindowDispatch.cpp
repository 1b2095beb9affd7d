// The window calls, handed to the backend in use.
#include "common/WindowBackend.h"

namespace platform {

#define PLATFORM_WINDOW_CALL(call) \
  (ActiveBackend() == Backend::Sdl ? sdl::call : headless::call)

namespace {
constinit uint32_t LastWindowId = 0;
}

Result CreateAppWindow(const char* className, int width, int height) {
  const Result result = PLATFORM_WINDOW_CALL(CreateWindow(className, width, height));
  if (result == kOk) ++LastWindowId;
  return result;
}
void DestroyAppWindow() { PLATFORM_WINDOW_CALL(DestroyWindow()); }
bool AppWindowExists() { return PLATFORM_WINDOW_CALL(WindowExists()); }
uint32_t AppWindowId() { return AppWindowExists() ? LastWindowId : 0; }
Result SetAppWindowTitle(const char* title) { return PLATFORM_WINDOW_CALL(SetWindowTitle(title)); }
std::string AppWindowTitle() { return PLATFORM_WINDOW_CALL(WindowTitle()); }
bool PeekWindowMessage(WindowMessage& out) { return PLATFORM_WINDOW_CALL(PeekMessage(out)); }

}  // namespace platform
