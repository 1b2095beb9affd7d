// The window calls, handed to the backend in use.
#include "common/BackendOps.h"
#include "common/WindowBackend.h"

namespace platform {

// The reference is bound on the first call that needs the table and kept for the rest of the run,
// so the backend must be settled before then: a later change in what ActiveBackend() answers does
// not move these calls to the other table.
const WindowOps& WindowBackend() {
  // Headless goes first and SDL second, as ChosenOps expects. Both tables have the same type, so
  // the compiler would accept them swapped.
  static const WindowOps& ops = ChosenOps(headless::kWindowOps, sdl::kWindowOps);
  return ops;
}

// `call` is a table member together with its argument list. CreateWindow(className, width, height)
// still counts as one macro argument, because its commas stand inside parentheses.
#define PLATFORM_WINDOW_CALL(call) (WindowBackend().call)

Result CreateAppWindow(const char* className, int width, int height) {
  return PLATFORM_WINDOW_CALL(CreateWindow(className, width, height));
}
void DestroyAppWindow() { PLATFORM_WINDOW_CALL(DestroyWindow()); }
bool AppWindowExists() { return PLATFORM_WINDOW_CALL(WindowExists()); }
Result SetAppWindowTitle(const char* title) { return PLATFORM_WINDOW_CALL(SetWindowTitle(title)); }
std::string AppWindowTitle() { return PLATFORM_WINDOW_CALL(WindowTitle()); }
bool PeekWindowMessage(WindowMessage& out) { return PLATFORM_WINDOW_CALL(PeekMessage(out)); }

}  // namespace platform

namespace platform {

uint32_t AppWindowId() { return PLATFORM_WINDOW_CALL(WindowId()); }
uint32_t WindowParent(uint32_t window) { return PLATFORM_WINDOW_CALL(ParentOf(window)); }
Result GetWindowRect(uint32_t window, Rect* rect) { return PLATFORM_WINDOW_CALL(GetRect(window, rect)); }
uint32_t GetWindowStyle(uint32_t window) { return PLATFORM_WINDOW_CALL(GetStyle(window)); }
Result SetWindowStyle(uint32_t window, uint32_t style) { return PLATFORM_WINDOW_CALL(SetStyle(window, style)); }
// No extended styles are used.
uint32_t GetWindowExStyle(uint32_t) { return 0; }
// exStyle is handed on as given, although GetWindowExStyle answers 0 for every window.
Rect AdjustWindowRect(Rect client, uint32_t style, bool hasMenu, uint32_t exStyle) {
  return PLATFORM_WINDOW_CALL(Adjust(client, style, hasMenu, exStyle));
}
Rect WorkArea() { return PLATFORM_WINDOW_CALL(GetWorkArea()); }
Result SetWindowPos(uint32_t window, int32_t left, int32_t top, int32_t width, int32_t height) {
  return PLATFORM_WINDOW_CALL(SetPos(window, left, top, width, height));
}
Result GetClientRect(uint32_t window, Rect* rect) { return PLATFORM_WINDOW_CALL(GetClient(window, rect)); }
Result ClientToScreen(uint32_t window, int32_t* x, int32_t* y) {
  return PLATFORM_WINDOW_CALL(ClientOrigin(window, x, y));
}
int GetWindowShowState(uint32_t window) { return PLATFORM_WINDOW_CALL(GetShowState(window)); }
Result SetWindowShowState(uint32_t window, int state) { return PLATFORM_WINDOW_CALL(SetShowState(window, state)); }
Result SetWindowText(uint32_t window, const char* text) { return PLATFORM_WINDOW_CALL(SetText(window, text)); }
void ShowAppCursor(bool shown) { PLATFORM_WINDOW_CALL(ShowCursor(shown)); }
bool AppCursorShown() { return PLATFORM_WINDOW_CALL(CursorShown()); }

}  // namespace platform

namespace platform {

// The backend's handling of the message leaves no trace in the result: the caller gets 0 whatever
// the message was.
int64_t DefaultWindowProc(const WindowMessage& message) {
  PLATFORM_WINDOW_CALL(DefaultHandle(message));
  return 0;
}

}  // namespace platform
