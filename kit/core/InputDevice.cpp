/*
 * Keeps the devices in a doubly linked list, passes a device's state to its listener, and relays
 * window events to the calls installed for them. The constructor, destructor and SetListener take
 * ControlsMutex themselves, while the link functions, InputDevice_First and Next take no lock. The
 * mutex is not recursive, so code that already holds it must not create or delete a device or
 * change its listener.
 */
#include "kit/core/InputDevice.h"

#include "kit/core/ControlMap.h"
#include "kit/core/Memory.h"

namespace {

// The device list keeps creation order.
constinit InputDevice* ListHead = nullptr;
constinit InputDevice* ListTail = nullptr;

struct InputWindowCalls {
  void (*keyboardResume)();
  void (*keyboardSuspend)();
  void (*deviceChange)(uint32_t unitMask, uint32_t event);
};
constinit InputWindowCalls WindowCalls{nullptr, nullptr, nullptr};

}  // namespace

std::mutex& ControlsMutex() {
  // Allocated once and never deleted, so the lock still works for code that runs during static
  // destruction.
  static std::mutex* mutex = new std::mutex;
  return *mutex;
}

void InputDevice_Link(InputDevice* device) {
  device->previous_ = ListTail;
  device->next_ = nullptr;
  if (ListTail)
    ListTail->next_ = device;
  else
    ListHead = device;
  ListTail = device;
}

void InputDevice_Unlink(InputDevice* device) {
  if (device->previous_)
    device->previous_->next_ = device->next_;
  else
    ListHead = device->next_;
  if (device->next_)
    device->next_->previous_ = device->previous_;
  else
    ListTail = device->previous_;
  device->next_ = device->previous_ = nullptr;
}

InputDevice::InputDevice(uint32_t type_, uint32_t buttonCount_, uint32_t axisCount_, uint32_t unit_)
    : type(type_), buttonCount(buttonCount_), axisCount(axisCount_), unit(unit_) {
  std::lock_guard guard(ControlsMutex());
  InputDevice_Link(this);
}

InputDevice::~InputDevice() {
  std::lock_guard guard(ControlsMutex());
  // A listener that outlives its device must not reach back into it.
  if (listener) listener->device = nullptr;
  InputDevice_Unlink(this);
}

InputDevice* InputDevice_First() { return ListHead; }
InputDevice* InputDevice::Next() const { return next_; }

void InputDevice::SetListener(DeviceListener* newListener) {
  std::lock_guard guard(ControlsMutex());
  // Disable runs while the old listener is still stored, so a report made from inside it still
  // reaches that listener.
  if (listener && !newListener) Disable();
  DeviceListener* const old = listener;
  listener = newListener;
  if (newListener) {
    if (!old) {
      try {
        Enable();
      } catch (...) {
        // The listener is being unwound out of its constructor.
        listener = old;
        throw;
      }
    }
    // Sent to a replacement as well, so it starts from what is held now and need not wait for the
    // next change.
    newListener->OnDeviceState(state);
  }
}

void InputDevice::ReportLocked() {
  if (listener) listener->OnDeviceState(state);
}

// Ends because each deletion unlinks the head. It must not hold ControlsMutex, which the
// destructor locks for itself.
void InputDevice_DeleteAll() {
  while (InputDevice* d = InputDevice_First()) delete d;
}

// Bits 5 and 40 with a count of 4 give 5, 40, 0, 0. As buttons are numbered from 1, a 0 byte can
// only be padding.
void InputDevice_ListPressed(const uint32_t buttons[8], uint32_t count, uint8_t* out) {
  uint32_t written = 0;
  for (uint32_t n = 0; n < 256 && written < count; ++n) {
    if ((buttons[n >> 5] >> (n & 31)) & 1u) out[written++] = static_cast<uint8_t>(n);
  }
  for (; written < count; ++written) out[written] = 0;
}

void InputDevice_SetKeyboardCalls(void (*resume)(), void (*suspend)()) {
  WindowCalls.keyboardResume = resume;
  WindowCalls.keyboardSuspend = suspend;
}

void InputDevice_SetDeviceChangeCall(void (*deviceChange)(uint32_t, uint32_t)) {
  WindowCalls.deviceChange = deviceChange;
}

void InputDevice_OnSetFocus() {
  if (WindowCalls.keyboardResume) WindowCalls.keyboardResume();
}

void InputDevice_OnKillFocus() {
  if (WindowCalls.keyboardSuspend) WindowCalls.keyboardSuspend();
}

void InputDevice_OnDeviceChange(uint32_t unitMask, uint32_t event) {
  if (WindowCalls.deviceChange) WindowCalls.deviceChange(unitMask, event);
}

DEFINE_MODULE(InputDeviceModule, {Module_NoInit, InputDevice_DeleteAll}, {MemoryModule_Open, MemoryModule_Close})
