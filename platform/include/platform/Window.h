// The application window and its event delivery. The framework takes one
// window message per pass of its loop; key and mouse events never arrive as
// window messages: they go to the input devices (platform/Input.h) in the
// game's key numbering.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Platform.h"

namespace platform {

enum class WindowMessageKind : uint32_t {
  Activate,    // the application became active
  Deactivate,  // the application became inactive
  EnterMenuLoop,
  ExitMenuLoop,
  SetFocus,
  KillFocus,
  Close,         // the user closed the window (also SIGINT, SIGTERM and SIGHUP)
  Size,          // a = width, b = height
  DeviceChange,  // a = event (1 arrival, 2 removal), b = drive unit mask
  Quit,          // the system quit message
  SetCursor,     // the pointer came over the window
  MciNotify,     // a = the CD device's notification code
};

struct WindowMessage {
  WindowMessageKind kind;
  uint32_t a = 0;
  uint32_t b = 0;
};

// Registers the window class (once) and creates the one application window,
// with an empty title. kFail when it cannot be made (headless: fault
// WindowCreate).
Result CreateAppWindow(const char* className, int width, int height);
void DestroyAppWindow();
bool AppWindowExists();
// kFail when there is no window or the title cannot be set.
Result SetAppWindowTitle(const char* title);
std::string AppWindowTitle();

// Takes the next waiting window message, if any. Every pending key, mouse
// and joystick event is handed to the input devices on the way and never
// counts as a message.
bool PeekWindowMessage(WindowMessage& out);

// What the system does with a message the framework leaves to it: a
// SetCursor shows the pointer; the others have no effect here.
int64_t DefaultWindowProc(const WindowMessage& message);

// From now on SIGINT, SIGTERM and SIGHUP turn into a Close message, and a
// message box that is up goes with its answer by default.
void CatchTerminationSignals();
// The last of those signals that arrived, or 0: a run it ended exits with
// 128 + its number, as a shell reports a process it killed.
int TerminationSignalReceived();

}  // namespace platform
