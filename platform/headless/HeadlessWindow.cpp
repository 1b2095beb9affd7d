#include <deque>
#include <mutex>

#include "../common/WindowBackend.h"
#include "platform/Fault.h"
#include "platform/Headless.h"

namespace platform::headless {
namespace {

struct WindowState {
  std::mutex mutex;
  bool exists = false;
  std::string title;
  std::deque<WindowMessage> queue;
  uint8_t keys[256] = {};
  uint8_t buttons[4] = {};
};

WindowState& State() {
  static WindowState* state = new WindowState;
  return *state;
}

}  // namespace

Result CreateWindow(const char*, int, int) {
  if (const Result code = CheckFault(FaultKind::WindowCreate)) return code;
  std::lock_guard guard(State().mutex);
  State().exists = true;
  State().title.clear();
  return kOk;
}

void DestroyWindow() {
  std::lock_guard guard(State().mutex);
  State().exists = false;
}

bool WindowExists() {
  std::lock_guard guard(State().mutex);
  return State().exists;
}

Result SetWindowTitle(const char* title) {
  std::lock_guard guard(State().mutex);
  if (!State().exists || !title) return kFail;
  State().title = title;
  return kOk;
}

std::string WindowTitle() {
  std::lock_guard guard(State().mutex);
  return State().title;
}

bool PeekMessage(WindowMessage& out) {
  if (TakeTerminationSignal()) {
    out = {WindowMessageKind::Close};
    return true;
  }
  std::lock_guard guard(State().mutex);
  if (State().queue.empty()) return false;
  out = State().queue.front();
  State().queue.pop_front();
  return true;
}

void PostWindowMessage(const WindowMessage& message) {
  std::lock_guard guard(State().mutex);
  State().queue.push_back(message);
}

void ClearWindowMessages() {
  std::lock_guard guard(State().mutex);
  State().queue.clear();
}

void SetKey(uint8_t code, bool down) {
  uint8_t keys[256];
  {
    std::lock_guard guard(State().mutex);
    State().keys[code] = down ? 0x80 : 0;
    std::copy(std::begin(State().keys), std::end(State().keys), keys);
  }
  if (KeyboardFeed feed = CurrentKeyboardFeed()) feed(keys);
}

void ReleaseAllKeys() {
  {
    std::lock_guard guard(State().mutex);
    std::fill(std::begin(State().keys), std::end(State().keys), 0);
  }
  uint8_t keys[256] = {};
  if (KeyboardFeed feed = CurrentKeyboardFeed()) feed(keys);
}

void MoveMouse(int32_t dx, int32_t dy, int32_t dz) {
  uint8_t buttons[4];
  {
    std::lock_guard guard(State().mutex);
    std::copy(std::begin(State().buttons), std::end(State().buttons), buttons);
  }
  if (MouseFeed feed = CurrentMouseFeed()) feed(dx, dy, dz, buttons);
}

void SetMouseButton(int index, bool down) {
  uint8_t buttons[4];
  {
    std::lock_guard guard(State().mutex);
    State().buttons[index & 3] = down ? 0x80 : 0;
    std::copy(std::begin(State().buttons), std::end(State().buttons), buttons);
  }
  if (MouseFeed feed = CurrentMouseFeed()) feed(0, 0, 0, buttons);
}

}  // namespace platform::headless
