// The keyboard and mouse threads. Each thread owns its device, sleeps on a
// wake event that the device sets on new input, reads the whole state and
// hands it to the state handler its module gave. The main thread starts and
// stops the threads and, for the keyboard, asks its thread to unacquire and
// reacquire the device on focus changes. Main thread and device thread talk
// through one record per thread and two events.
#pragma once

#include <cstdint>

#include "kit/core/Module.h"
#include "kit/core/Status.h"
#include "platform/Input.h"

// Called on the device thread with the state buffer after every successful
// read: 256 key bytes, or a platform::MouseState.
using DInputStateHandler = void (*)(const void* state);

// Codes of this layer.
inline constexpr StatusCode kDInputFailed = 0xB00;       // a device call failed: DInputStatus
inline constexpr StatusCode kDInputNoThread = 0xB01;     // the reply event or the thread
inline constexpr StatusCode kDInputNoMemory = 0xB03;     // no memory for a DInputStatus
inline constexpr StatusCode kDInputNoWakeEvent = 0xB04;  // the wake event

// A failed device call with its result code.
class DInputStatus final : public HeapStatus {
 public:
  explicit DInputStatus(uint32_t hresult) : HeapStatus(kDInputFailed), hresult_(hresult) {}
  // "Direct Input Error: %s (0x%x)\n", cut to the size, NUL-terminated.
  void Describe(char* buffer, size_t size) const override;
  uint32_t Result() const { return hresult_; }

 private:
  uint32_t hresult_;
};

// A DInputStatus, or the constant 0xB03 when there is no memory for it.
Status DInput_MakeStatus(uint32_t hresult);

// Start the thread and return its start status once it is ready or has
// ended. A thread that cannot start leaves nothing running.
Status DInput_StartKeyboard(DInputStateHandler handler);
Status DInput_StartMouse(DInputStateHandler handler);
// End the thread; return after its final reply, after which the handler is
// never called again. Without a running thread nothing happens.
void DInput_StopKeyboard();
void DInput_StopMouse();
// Focus loss and gain: unacquire an acquired keyboard, acquire one that is
// not. Without a running thread nothing happens. A resume whose acquire
// fails gives up waiting after about 100 ms and leaves the acquire pending.
void DInput_SuspendKeyboard();
void DInput_ResumeKeyboard();
bool DInput_KeyboardRuns();
bool DInput_MouseRuns();
bool DInput_KeyboardAcquired();
// Sets the record's size to 44 and asks the mouse device for its caps.
Status DInput_GetMouseCaps(platform::InputDeviceCaps* caps);

DECLARE_MODULE(DirectInputModule);
