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
// PeekWindowMessage.
void PostWindowMessage(const WindowMessage& message);
void ClearWindowMessages();
// Input: key and mouse events join the same queue. PeekWindowMessage pumps
// the events injected before the message it takes into the devices and
// waits until the device threads have read them; DeliverInput does that
// for every queued event. Keyboard 0 and mouse 0 are attached at start.
void SetKey(uint8_t code, bool down);
void SetKeyOn(uint32_t keyboard, uint8_t code, bool down);
void ReleaseAllKeys();
void MoveMouse(int32_t dx, int32_t dy, int32_t dz);
void SetMouseButton(int index, bool down);  // 0..3
void DeliverInput();
// The attached keyboards and mice (listed in that order) and the mice's caps.
void SetInputDevices(uint32_t keyboards, uint32_t mice, uint32_t mouseButtons = 4, uint32_t mouseAxes = 3);
// Back to one keyboard and one mouse, nothing queued, no joystick.
void ResetInput();
// Scripted joysticks 0 and 1, answered as the joystick queries read them.
struct HeadlessJoystick {
  bool attached = false;
  uint32_t axes[6] = {32768, 32768, 32768, 32768, 32768, 32768};
  uint32_t buttons = 0;  // buttons 0-31
  uint32_t buttonCount = 4;
  uint32_t axisCount = 2;
};
void SetJoystick(uint32_t unit, const HeadlessJoystick& joystick);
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

// The audio output: mixes the next `frames` frames of every source and
// stream (zeros while the output is closed) and hands them over.
std::vector<int16_t> PullAudio(uint32_t frames);
// Writes interleaved stereo 48000 Hz samples as a WAV file.
bool SaveWav(const std::string& path, const std::vector<int16_t>& samples);

// The fake CD: tracks from 1 on, audio or data, each minutes:seconds long,
// played on the platform clock. Empty (no media) by default.
struct FakeTrack {
  bool audio;
  uint32_t minutes, seconds;
};
struct FakeDisc {
  bool media = false;
  std::vector<FakeTrack> tracks;
};
void SetFakeDisc(FakeDisc disc);
// The auxiliary devices by technology (1 = CD audio) and their volumes.
void SetAuxDevices(std::vector<uint32_t> technologies);
std::vector<uint32_t> AuxVolumes();
// The text the error number has (none by default).
void SetCdErrorText(Result error, std::string text);
// Every command since the last call: "open", "set tmsf", "status media",
// "status type 2", "status length 5", "play 0x00000005 to 6", "stop",
// "close", "string status cdaudio mode", "aux 0 volume 0x88888888".
std::vector<std::string> TakeCdCalls();
bool CdDeviceOpen();
// Empty drive, no auxiliary devices, no texts, nothing recorded.
void ResetFakeDisc();
// The disc is the music folder's tracks (as the SDL device finds them),
// decoded and played into the mix in place of the fake disc; a run that
// records its mix (ZOLTARIC_MIX) turns it on.
void UseMusicFolderDisc(bool use);

// Force feedback: the devices the enumeration finds (none by default), one
// per joystick from the first.
struct FakeHapticDevice {
  std::string productName;
  uint32_t kind = 2;  // 3 a wheel, 4 a pad
  uint32_t forceAxes = 2;
};
void SetHapticDevices(std::vector<FakeHapticDevice> devices);
// Every call since the last: "devices 2", "start GuiPop/0 on 0 x1",
// "stop GuiPop/0", "update XSpring/0".
std::vector<std::string> TakeHapticCalls();
// The primitives playing now, by label ("GuiPop/0"), in start order.
std::vector<std::string> HapticsPlaying();
// No devices, nothing recorded, the devices found released.
void ResetHaptics();

}  // namespace platform::headless

namespace platform {
// The FlipToGdiSurface calls made since the start.
uint32_t FlipToGdiCalls();
}  // namespace platform

namespace platform::headless {}  // namespace platform::headless
