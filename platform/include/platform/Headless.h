// Controls of the headless backend, for tests.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/Video.h"
#include "platform/Window.h"
#include "platform/WindowShape.h"

namespace platform::headless {

// The clock. It follows the real time until a test takes it over; from then
// on it moves only when told, and `AdvanceClock` fires every timer event that
// falls due on the way, in time order, each callback completing before the
// clock moves on.
void SetManualClock(uint64_t nowMs);
void AdvanceClock(uint64_t ms);
void ReleaseClock();  // back to real time

// The capabilities the timer query reports.
void SetTimerCaps(uint32_t periodMin, uint32_t periodMax);
void ResetTimerCaps();
// The periods claimed and not yet released, in claim order.
std::vector<uint32_t> ClaimedTimerPeriods();

// Message boxes: every box is recorded and printed to standard error. A
// scripted answer (if any is queued) answers it, else the handler (if set),
// else the default button.
struct MessageBoxRecord {
  std::string title;
  std::string text;
  uint32_t flags;
  int answer;
};
void QueueMessageBoxAnswer(int answer);
void SetMessageBoxHandler(std::function<int(const MessageBoxRecord&)> handler);
std::vector<MessageBoxRecord> TakeMessageBoxes();
int HeadlessMessageBox(const std::string& title, const std::string& text, uint32_t flags);

// Files: called with the byte count of every read the file layer makes,
// before it reads (null: none).
void SetFileReadHook(std::function<void(size_t count)> hook);
// The window: a scripted queue of window messages, taken one per
// PeekWindowMessage. Keys and mouse go straight to the feeds, on the calling
// thread, as the device threads would hand them on.
void PostWindowMessage(const WindowMessage& message);
void ClearWindowMessages();
void SetKey(uint8_t code, bool down);
void ReleaseAllKeys();
void MoveMouse(int32_t dx, int32_t dy, int32_t dz);
void SetMouseButton(int index, bool down);  // 0..3
// The messages handed to the default window procedure, oldest first.
std::vector<WindowMessageKind> TakeDefaultHandled();
// The window's parent id (0: none) and the desktop's work area. A new
// window is 328 by 267 at (0, 0), overlapped style, shown normally; the
// work area starts as (0, 0, 1920, 1080).
void SetWindowParent(uint32_t parent);
void SetWorkArea(const Rect& area);
std::string WindowTextOf(uint32_t window);
// Frame metrics of the window styles: a thick frame is 4 pixels, a plain
// border 1, a caption 18 and a menu 19.
inline constexpr int32_t kThickFrame = 4, kBorder = 1, kCaptionHeight = 18, kMenuHeight = 19;

// The video drivers offered; the default is one primary driver in 5-6-5
// with every offered mode, a 16-bit desktop and the GL 3D device (none with
// ZOLTARIC_NO_3D=1).
void SetVideoDrivers(std::vector<VideoDevice> drivers);
void ResetVideoDrivers();
VideoDevice DefaultVideoDriver();

}  // namespace platform::headless

namespace platform {
// The FlipToGdiSurface calls made since the start.
uint32_t FlipToGdiCalls();
}  // namespace platform

namespace platform::headless {

}  // namespace platform::headless
