/*
 * Keeps one SDL window and offers it to the rest of the program through the kWindowOps table. SDL
 * events are turned into window messages queued in Pending, and PeekMessage hands them out one per
 * call. Calls that take a window number do nothing unless it is the live window's SDL id. Outer
 * rectangles include the borders while SDL places the area inside them, so the geometry calls
 * convert between the two using the borders of the current style.
 */
#include <SDL.h>

#include <algorithm>
#include <deque>

#include "../common/WindowBackend.h"
#include "SdlBackend.h"
#include "SdlKeys.h"
#include "platform/Run.h"

namespace platform::sdl {
namespace {

SDL_Window* Window = nullptr;
std::deque<WindowMessage> Pending;  // the second message of an SDL event
// The last style set, kept whole: SDL is told only about the caption and thick frame, and GetStyle
// must give back the other bits too.
uint32_t Style = kStyleOverlappedWindow;
// The client size the program asked for; the user may stretch the window
// beyond it, and the frame is scaled to fit.
int ClientWidth = 0, ClientHeight = 0;

// Turns one SDL event into window messages; keys, mouse and joysticks go to
// the input devices.
void Translate(const SDL_Event& e) {
  // An event the input devices take ends here and never becomes a window message.
  if (TranslateInput(e)) return;
  switch (e.type) {
    case SDL_QUIT:
      Pending.push_back({WindowMessageKind::Close});
      break;
    case SDL_WINDOWEVENT:
      switch (e.window.event) {
        // One event, three messages: they leave in this order over three PeekMessage calls.
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          Pending.push_back({WindowMessageKind::Activate});
          Pending.push_back({WindowMessageKind::SetFocus});
          Pending.push_back({WindowMessageKind::SetCursor});
          break;
        case SDL_WINDOWEVENT_ENTER:
          Pending.push_back({WindowMessageKind::SetCursor});
          break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          Pending.push_back({WindowMessageKind::Deactivate});
          Pending.push_back({WindowMessageKind::KillFocus});
          break;
        case SDL_WINDOWEVENT_CLOSE:
          Pending.push_back({WindowMessageKind::Close});
          break;
        // Carries the window's real size and leaves ClientWidth and ClientHeight alone. A 640 x
        // 480 window stretched to 800 x 600 sends 800 and 600, while GetClient still answers 640 x
        // 480.
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          Pending.push_back(
              {WindowMessageKind::Size, static_cast<uint32_t>(e.window.data1), static_cast<uint32_t>(e.window.data2)});
          break;
        default:
          break;
      }
      break;
    default:
      break;
  }
}

}  // namespace

Result CreateWindow(const char*, int width, int height) {
  // A second call succeeds but keeps the existing window, its size and its style.
  if (Window) return kOk;
  Window = SDL_CreateWindow("", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height,
                            SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE);
  if (!Window) return kFail;
  Style = kStyleOverlappedWindow;
  ClientWidth = width;
  ClientHeight = height;
  SDL_RaiseWindow(Window);
  return kOk;
}

void DestroyWindow() {
  if (Window) SDL_DestroyWindow(Window);
  Window = nullptr;
  // Messages left from this window must not reach the next one.
  Pending.clear();
}

bool WindowExists() { return Window != nullptr; }

Result SetWindowTitle(const char* title) {
  if (!Window || !title) return kFail;
  SDL_SetWindowTitle(Window, title);
  return kOk;
}

std::string WindowTitle() { return Window ? SDL_GetWindowTitle(Window) : ""; }

bool PeekMessage(WindowMessage& out) {
  // Termination overtakes the queue; messages already in Pending stay there for later calls.
  if (TakeTerminationSignal()) {
    out = {WindowMessageKind::Close};
    return true;
  }
  // The main loop asks again at once when nothing is due: a pass that
  // presented no frame since the last ask waits a millisecond for an event
  // here instead of spinning on the X connection.
  static uint64_t presentedBefore = 0;
  const uint64_t presented = PresentedFrames();
  // The null event pointer leaves the event that ends the wait in SDL's queue, so the poll loop
  // below still gets it.
  if (Pending.empty() && presented == presentedBefore) SDL_WaitEventTimeout(nullptr, 1);
  presentedBefore = presented;
  SDL_Event e;
  while (SDL_PollEvent(&e)) Translate(e);
  PollMusic();
  if (Pending.empty()) return false;
  out = Pending.front();
  Pending.pop_front();
  return true;
}

SDL_Window* CurrentWindow() { return Window; }

// Needs no window: the last size asked for outlives DestroyWindow.
void ClientSize(int* width, int* height) {
  *width = ClientWidth;
  *height = ClientHeight;
}

namespace {

bool IsWindow(uint32_t window) { return Window && window != 0 && window == SDL_GetWindowID(Window); }

struct Borders {
  int top = 0, left = 0, bottom = 0, right = 0;
};

Borders FrameOf(uint32_t style) {
  Borders b;
  // The caption value is compared whole, so a style with only some of its bits counts as
  // borderless.
  if (Window && (style & kStyleCaption) == kStyleCaption) {
    if (SDL_GetWindowBordersSize(Window, &b.top, &b.left, &b.bottom, &b.right) != 0) b = {};
  }
  return b;
}

}  // namespace

uint32_t WindowId() { return Window ? SDL_GetWindowID(Window) : 0; }
uint32_t ParentOf(uint32_t) { return 0; }

// Measures the real window, stretched or not. With its inside at 100, 100, a size of 640 x 480, a
// top border of 30 and the others 4, the result is 96, 70, 744, 584.
Result GetRect(uint32_t window, Rect* rect) {
  if (!IsWindow(window)) return kFail;
  int x = 0, y = 0, w = 0, h = 0;
  SDL_GetWindowPosition(Window, &x, &y);
  SDL_GetWindowSize(Window, &w, &h);
  const Borders b = FrameOf(Style);
  *rect = {x - b.left, y - b.top, x + w + b.right, y + h + b.bottom};
  return kOk;
}

uint32_t GetStyle(uint32_t window) { return IsWindow(window) ? Style : 0; }

Result SetStyle(uint32_t window, uint32_t style) {
  if (!IsWindow(window)) return kFail;
  Style = style;
  SDL_SetWindowBordered(Window, (style & kStyleCaption) == kStyleCaption ? SDL_TRUE : SDL_FALSE);
  SDL_SetWindowResizable(Window, (style & kStyleThickFrame) ? SDL_TRUE : SDL_FALSE);
  return kOk;
}

Rect Adjust(Rect client, uint32_t style, bool, uint32_t) {
  const Borders b = FrameOf(style);
  return {client.left - b.left, client.top - b.top, client.right + b.right, client.bottom + b.bottom};
}

Rect GetWorkArea() {
  // SDL answers a negative index on failure; that becomes display 0.
  const int display = Window ? std::max(SDL_GetWindowDisplayIndex(Window), 0) : 0;
  SDL_Rect r{0, 0, 1024, 768};
  // Falls back to the whole display, and to the 1024 x 768 above if that fails too.
  if (SDL_GetDisplayUsableBounds(display, &r) != 0) SDL_GetDisplayBounds(display, &r);
  return {r.x, r.y, r.x + r.w, r.y + r.h};
}

// Takes outer measures, the reverse of GetRect: 648 x 514 with borders of 30 on top and 4
// elsewhere makes the client size 640 x 480. The floor of 1 keeps a size smaller than the borders
// valid for SDL.
Result SetPos(uint32_t window, int32_t left, int32_t top, int32_t width, int32_t height) {
  if (!IsWindow(window)) return kFail;
  const Borders b = FrameOf(Style);
  ClientWidth = std::max(width - b.left - b.right, 1);
  ClientHeight = std::max(height - b.top - b.bottom, 1);
  SDL_SetWindowPosition(Window, left + b.left, top + b.top);
  SDL_SetWindowSize(Window, ClientWidth, ClientHeight);
  return kOk;
}

Result GetClient(uint32_t window, Rect* rect) {
  if (!IsWindow(window)) return kFail;
  // A minimised window succeeds with an empty rectangle; the stored size is kept for its return.
  if (SDL_GetWindowFlags(Window) & SDL_WINDOW_MINIMIZED) {
    *rect = {0, 0, 0, 0};
  } else {
    *rect = {0, 0, ClientWidth, ClientHeight};
  }
  return kOk;
}

Result ClientOrigin(uint32_t window, int32_t* x, int32_t* y) {
  if (!IsWindow(window)) return kFail;
  int px = 0, py = 0;
  SDL_GetWindowPosition(Window, &px, &py);
  *x = px;
  *y = py;
  return kOk;
}

int GetShowState(uint32_t window) {
  if (!IsWindow(window)) return 0;
  const Uint32 flags = SDL_GetWindowFlags(Window);
  // Tested first, so a window flagged both minimised and maximised counts as minimised.
  if (flags & SDL_WINDOW_MINIMIZED) return kShowMinimised;
  if (flags & SDL_WINDOW_MAXIMIZED) return kShowMaximised;
  return kShowNormal;
}

Result SetShowState(uint32_t window, int state) {
  if (!IsWindow(window)) return kFail;
  if (state == kShowMinimised) {
    SDL_MinimizeWindow(Window);
  } else if (state == kShowMaximised) {
    SDL_MaximizeWindow(Window);
  } else {
    SDL_RestoreWindow(Window);
  }
  return kOk;
}

Result SetText(uint32_t window, const char* text) {
  if (!IsWindow(window) || !text) return kFail;
  SDL_SetWindowTitle(Window, text);
  return kOk;
}

void ShowCursor(bool shown) { SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE); }
bool CursorShown() { return SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE; }

void DefaultHandle(const WindowMessage& message) {
  // Entering the window or gaining focus queues SetCursor, so a cursor hidden by ShowCursor
  // reappears once that message is passed here.
  if (message.kind == WindowMessageKind::SetCursor) SDL_ShowCursor(SDL_ENABLE);
}

// Entries are matched by position. GetRect and GetClient have the same signature, so swapping them
// would still compile.
const WindowOps kWindowOps{CreateWindow,  DestroyWindow, WindowExists, SetWindowTitle, WindowTitle,  PeekMessage,
                           DefaultHandle, WindowId,      ParentOf,     GetRect,        GetStyle,     SetStyle,
                           Adjust,        GetWorkArea,   SetPos,       GetClient,      ClientOrigin, GetShowState,
                           SetShowState,  SetText,       ShowCursor,   CursorShown};

}  // namespace platform::sdl
