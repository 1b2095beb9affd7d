/*
 * Simulates a single window and its parent's title in memory. Tests post messages, and PeekMessage
 * hands them out, first delivering the input that was injected before each one, so both arrive in
 * the order they were made. The geometry calls work on one stored outer rectangle and derive the
 * client area from the style's frame and caption. All state sits behind one mutex that is not
 * recursive, so code holding it must not call the public functions here.
 */
#include <algorithm>
#include <deque>
#include <mutex>
#include <vector>

#include "../common/InputBackend.h"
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
  // Runs in step with queue: both are pushed, popped and cleared together under the lock.
  std::deque<uint64_t> numbers;  // the injection number of each queued message
  Rect rect{0, 0, 328, 267};
  uint32_t style = kStyleOverlappedWindow;
  uint32_t parent = 0;
  Rect workArea{0, 0, 1920, 1080};
  int showState = kShowNormal;
  std::string parentTitle;
  bool cursorShown = true;
  std::vector<WindowMessageKind> defaultHandled;
};

constexpr uint32_t kWindowId = 1;

WindowState& State() {
  static WindowState* state = new WindowState;
  return *state;
}

}  // namespace

// The arguments are ignored. A scripted fault returns before any state changes. The message queue,
// the parent and the work area outlive the creation of a new window.
Result CreateWindow(const char*, int, int) {
  if (const Result code = CheckFault(FaultKind::WindowCreate)) return code;
  std::lock_guard guard(State().mutex);
  State().exists = true;
  State().title.clear();
  State().rect = {0, 0, 328, 267};
  State().style = kStyleOverlappedWindow;
  State().showState = kShowNormal;
  State().cursorShown = true;
  return kOk;
}

// Only marks the window as gone: its title can still be read, and queued messages can still be
// peeked.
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

// Never blocks for a message; false means the queue is empty. A termination signal comes first, as
// a Close that leaves the queue alone.
bool PeekMessage(WindowMessage& out) {
  if (TakeTerminationSignal()) {
    out = {WindowMessageKind::Close};
    return true;
  }
  // With no message waiting, the maximum lets all the queued input through.
  uint64_t next = UINT64_MAX;
  {
    std::lock_guard guard(State().mutex);
    if (!State().queue.empty()) next = State().numbers.front();
  }
  // Called without the window's lock, since it takes the input lock and may wait for listeners.
  // With a message at 5 and input at 4 and 6, the input at 4 is delivered now and 6 waits for a
  // later peek.
  PumpInputBefore(next);
  std::lock_guard guard(State().mutex);
  // Checked again because the queue may have changed while the lock was released.
  if (State().queue.empty()) return false;
  out = State().queue.front();
  State().queue.pop_front();
  State().numbers.pop_front();
  return true;
}

void PostWindowMessage(const WindowMessage& message) {
  // Drawn before the window's lock is taken, so the input and window locks are never held together
  // here.
  const uint64_t number = TakeInjectionNumber();
  std::lock_guard guard(State().mutex);
  State().queue.push_back(message);
  State().numbers.push_back(number);
}

void ClearWindowMessages() {
  std::lock_guard guard(State().mutex);
  State().queue.clear();
  State().numbers.clear();
}

std::vector<WindowMessageKind> TakeDefaultHandled() {
  std::lock_guard guard(State().mutex);
  std::vector<WindowMessageKind> out;
  out.swap(State().defaultHandled);
  return out;
}

void DefaultHandle(const WindowMessage& message) {
  std::lock_guard guard(State().mutex);
  State().defaultHandled.push_back(message.kind);
  // Default handling of SetCursor makes a hidden cursor visible again, so a caller that wants it
  // hidden must handle that message itself.
  if (message.kind == WindowMessageKind::SetCursor) State().cursorShown = true;
}

void SetWindowParent(uint32_t parent) {
  std::lock_guard guard(State().mutex);
  State().parent = parent;
}

void SetWorkArea(const Rect& area) {
  std::lock_guard guard(State().mutex);
  State().workArea = area;
}

// Reads the title even after the window is destroyed. The parent must be nonzero to match, as 0
// stands for no parent.
std::string WindowTextOf(uint32_t window) {
  std::lock_guard guard(State().mutex);
  if (window == kWindowId) return State().title;
  if (window != 0 && window == State().parent) return State().parentTitle;
  return "";
}

namespace {
// The caller holds the lock. Once the window is destroyed its id is refused by the calls that
// check here.
bool IsWindow(uint32_t window) { return window == kWindowId && State().exists; }
}  // namespace

uint32_t WindowId() {
  std::lock_guard guard(State().mutex);
  return State().exists ? kWindowId : 0;
}

uint32_t ParentOf(uint32_t window) {
  std::lock_guard guard(State().mutex);
  return IsWindow(window) ? State().parent : 0;
}

Result GetRect(uint32_t window, Rect* rect) {
  std::lock_guard guard(State().mutex);
  if (!IsWindow(window)) return kFail;
  *rect = State().rect;
  return kOk;
}

uint32_t GetStyle(uint32_t window) {
  std::lock_guard guard(State().mutex);
  return IsWindow(window) ? State().style : 0;
}

Result SetStyle(uint32_t window, uint32_t style) {
  std::lock_guard guard(State().mutex);
  if (!IsWindow(window)) return kFail;
  State().style = style;
  return kOk;
}

// Grows a client rectangle to the outer one. A thick frame takes precedence over a border. The
// caption style is compared as a whole mask, so a style with only some of its bits gets no
// caption. With a thick frame, a caption and no menu, the top moves up by kThickFrame +
// kCaptionHeight and the other sides out by kThickFrame.
Rect Adjust(Rect client, uint32_t style, bool hasMenu, uint32_t) {
  const int32_t frame = (style & kStyleThickFrame) ? kThickFrame : (style & kStyleBorder) ? kBorder : 0;
  const int32_t caption = (style & kStyleCaption) == kStyleCaption ? kCaptionHeight : 0;
  return {client.left - frame, client.top - frame - caption - (hasMenu ? kMenuHeight : 0), client.right + frame,
          client.bottom + frame};
}

Rect GetWorkArea() {
  std::lock_guard guard(State().mutex);
  return State().workArea;
}

Result SetPos(uint32_t window, int32_t left, int32_t top, int32_t width, int32_t height) {
  std::lock_guard guard(State().mutex);
  if (!IsWindow(window)) return kFail;
  // Stored as edges: left 10 with width 300 gives right 310.
  State().rect = {left, top, left + width, top + height};
  return kOk;
}

namespace {
// The frame around the client area: left/right/bottom and the top's extra.
void FrameSizes(uint32_t style, int32_t* side, int32_t* top) {
  *side = (style & kStyleThickFrame) ? kThickFrame : (style & kStyleBorder) ? kBorder : 0;
  *top = *side + ((style & kStyleCaption) == kStyleCaption ? kCaptionHeight : 0);
}
}  // namespace

Result GetClient(uint32_t window, Rect* rect) {
  std::lock_guard guard(State().mutex);
  if (!IsWindow(window)) return kFail;
  // A minimised window has an empty client area, though its stored rectangle is kept for when it
  // is restored.
  if (State().showState == kShowMinimised) {
    *rect = {0, 0, 0, 0};
    return kOk;
  }
  int32_t side = 0, top = 0;
  FrameSizes(State().style, &side, &top);
  // The frame comes off both sides, and a window smaller than its frame gives 0, not a negative
  // size.
  const Rect& r = State().rect;
  *rect = {0, 0, std::max(r.right - r.left - 2 * side, 0), std::max(r.bottom - r.top - top - side, 0)};
  return kOk;
}

Result ClientOrigin(uint32_t window, int32_t* x, int32_t* y) {
  std::lock_guard guard(State().mutex);
  if (!IsWindow(window)) return kFail;
  int32_t side = 0, top = 0;
  // The same sizes as in GetClient, so origin and client size describe one area.
  FrameSizes(State().style, &side, &top);
  *x = State().rect.left + side;
  *y = State().rect.top + top;
  return kOk;
}

int GetShowState(uint32_t window) {
  std::lock_guard guard(State().mutex);
  return IsWindow(window) ? State().showState : 0;
}

Result SetShowState(uint32_t window, int state) {
  std::lock_guard guard(State().mutex);
  if (!IsWindow(window)) return kFail;
  // Only the state is noted; the rectangle does not change with it.
  State().showState = state;
  return kOk;
}

Result SetText(uint32_t window, const char* text) {
  std::lock_guard guard(State().mutex);
  // A null text is refused before the window is looked at. The window's own id is tried first,
  // then the parent's.
  if (!text) return kFail;
  if (IsWindow(window)) {
    State().title = text;
    return kOk;
  }
  if (window != 0 && window == State().parent) {
    State().parentTitle = text;
    return kOk;
  }
  return kFail;
}

void ShowCursor(bool shown) {
  std::lock_guard guard(State().mutex);
  // A plain flag, not a count: one call to show undoes any number of calls to hide.
  State().cursorShown = shown;
}

bool CursorShown() {
  std::lock_guard guard(State().mutex);
  return State().cursorShown;
}

// The entries are matched by position. GetRect and GetClient have the same signature, so swapping
// them would still compile.
const WindowOps kWindowOps{CreateWindow,  DestroyWindow, WindowExists, SetWindowTitle, WindowTitle,  PeekMessage,
                           DefaultHandle, WindowId,      ParentOf,     GetRect,        GetStyle,     SetStyle,
                           Adjust,        GetWorkArea,   SetPos,       GetClient,      ClientOrigin, GetShowState,
                           SetShowState,  SetText,       ShowCursor,   CursorShown};

}  // namespace platform::headless
