#include <SDL.h>

#include <deque>

#include "../common/WindowBackend.h"

namespace platform::sdl {
namespace {

SDL_Window* Window = nullptr;
std::deque<WindowMessage> Pending;  // the second message of an SDL event
uint8_t Keys[256] = {};
uint8_t Buttons[4] = {};

void FeedKeys() {
  if (KeyboardFeed feed = CurrentKeyboardFeed()) feed(Keys);
}

void FeedMouse(int32_t dx, int32_t dy, int32_t dz) {
  if (MouseFeed feed = CurrentMouseFeed()) feed(dx, dy, dz, Buttons);
}

int ButtonIndex(uint8_t sdlButton) {
  switch (sdlButton) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    case SDL_BUTTON_X1: return 3;
    default: return -1;
  }
}

// Turns one SDL event into window messages; keys and mouse go to the feeds.
void Translate(const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT: Pending.push_back({WindowMessageKind::Close}); break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      const uint8_t code = KeyCodeFromSdlScancode(e.key.keysym.scancode);
      if (code == 0 || e.key.repeat) break;
      Keys[code] = e.type == SDL_KEYDOWN ? 0x80 : 0;
      FeedKeys();
      break;
    }
    case SDL_MOUSEMOTION: FeedMouse(e.motion.xrel, e.motion.yrel, 0); break;
    case SDL_MOUSEWHEEL: FeedMouse(0, 0, e.wheel.y * 120); break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      const int i = ButtonIndex(e.button.button);
      if (i < 0) break;
      Buttons[i] = e.type == SDL_MOUSEBUTTONDOWN ? 0x80 : 0;
      FeedMouse(0, 0, 0);
      break;
    }
    case SDL_WINDOWEVENT:
      switch (e.window.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          Pending.push_back({WindowMessageKind::Activate});
          Pending.push_back({WindowMessageKind::SetFocus});
          break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          Pending.push_back({WindowMessageKind::Deactivate});
          Pending.push_back({WindowMessageKind::KillFocus});
          break;
        case SDL_WINDOWEVENT_CLOSE: Pending.push_back({WindowMessageKind::Close}); break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          Pending.push_back({WindowMessageKind::Size, static_cast<uint32_t>(e.window.data1),
                             static_cast<uint32_t>(e.window.data2)});
          break;
        default: break;
      }
      break;
    default: break;
  }
}

}  // namespace

Result CreateWindow(const char*, int width, int height) {
  if (Window) return kOk;
  Window = SDL_CreateWindow("", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height,
                            SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE);
  if (!Window) return kFail;
  SDL_RaiseWindow(Window);
  return kOk;
}

void DestroyWindow() {
  if (Window) SDL_DestroyWindow(Window);
  Window = nullptr;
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
  if (TakeTerminationSignal()) {
    out = {WindowMessageKind::Close};
    return true;
  }
  SDL_Event e;
  while (Pending.empty() && SDL_PollEvent(&e)) Translate(e);
  if (Pending.empty()) return false;
  out = Pending.front();
  Pending.pop_front();
  return true;
}

}  // namespace platform::sdl
