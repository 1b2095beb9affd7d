// The window family's operations, which each backend fills (BackendOps.h).
#pragma once

#include <string>

#include "platform/Window.h"
#include "platform/WindowShape.h"

namespace platform {

// True once after SIGINT, SIGTERM or SIGHUP arrived.
bool TakeTerminationSignal();

struct WindowOps {
  Result (*CreateWindow)(const char* className, int width, int height);
  void (*DestroyWindow)();
  bool (*WindowExists)();
  Result (*SetWindowTitle)(const char* title);
  std::string (*WindowTitle)();
  bool (*PeekMessage)(WindowMessage& out);
  void (*DefaultHandle)(const WindowMessage& message);

  // The window's shape.
  uint32_t (*WindowId)();
  uint32_t (*ParentOf)(uint32_t window);
  Result (*GetRect)(uint32_t window, Rect* rect);
  uint32_t (*GetStyle)(uint32_t window);
  Result (*SetStyle)(uint32_t window, uint32_t style);
  Rect (*Adjust)(Rect client, uint32_t style, bool hasMenu, uint32_t exStyle);
  Rect (*GetWorkArea)();
  Result (*SetPos)(uint32_t window, int32_t left, int32_t top, int32_t width, int32_t height);
  Result (*GetClient)(uint32_t window, Rect* rect);
  Result (*ClientOrigin)(uint32_t window, int32_t* x, int32_t* y);
  int (*GetShowState)(uint32_t window);
  Result (*SetShowState)(uint32_t window, int state);
  Result (*SetText)(uint32_t window, const char* text);
  void (*ShowCursor)(bool shown);
  bool (*CursorShown)();
};

namespace headless {
extern const WindowOps kWindowOps;
}  // namespace headless
namespace sdl {
extern const WindowOps kWindowOps;
}  // namespace sdl

// The table of the backend in use, chosen on first use.
const WindowOps& WindowBackend();

}  // namespace platform
