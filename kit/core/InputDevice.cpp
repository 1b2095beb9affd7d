#include "kit/core/InputDevice.h"

#include <cstring>

#include "kit/core/ControlMap.h"
#include "kit/core/Memory.h"
#include "platform/Window.h"

namespace {

// The device list keeps creation order.
constinit InputDevice* ListHead = nullptr;
constinit InputDevice* ListTail = nullptr;

constinit InputDevice* Keyboard = nullptr;
constinit InputDevice* Mouse = nullptr;
constinit bool KeyboardAcquired = true;

class KeyboardDevice final : public InputDevice {
 public:
  KeyboardDevice() : InputDevice(kInputKeyboard, 256, 0, 0) {}
};

class MouseDevice final : public InputDevice {
 public:
  MouseDevice() : InputDevice(kInputMouse, 4, 3, 0) {}
};

}  // namespace

std::mutex& ControlsMutex() {
  static std::mutex* mutex = new std::mutex;
  return *mutex;
}

void InputDevice_Link(InputDevice* device) {
  device->previous_ = ListTail;
  device->next_ = nullptr;
  if (ListTail) ListTail->next_ = device; else ListHead = device;
  ListTail = device;
}

void InputDevice_Unlink(InputDevice* device) {
  if (device->previous_) device->previous_->next_ = device->next_; else ListHead = device->next_;
  if (device->next_) device->next_->previous_ = device->previous_; else ListTail = device->previous_;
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
  if (listener && !newListener) Disable();
  const bool hadNone = listener == nullptr;
  listener = newListener;
  if (newListener) {
    if (hadNone) Enable();
    newListener->OnDeviceState(state);
  }
}

void InputDevice::ReportLocked() {
  if (listener) listener->OnDeviceState(state);
}

// The feeds run on whatever thread the platform delivers on; the lock makes
// every report one step against the main thread and the other devices.
void KeyboardDevice_OnState(const uint8_t keys[256]) {
  std::lock_guard guard(ControlsMutex());
  if (!Keyboard || !KeyboardAcquired) return;
  std::memset(Keyboard->state.buttons, 0, sizeof Keyboard->state.buttons);
  for (uint32_t n = 1; n < 256; ++n) {
    if (keys[n]) Keyboard->state.buttons[n >> 5] |= 1u << (n & 31);
  }
  Keyboard->ReportLocked();
}

void MouseDevice_OnState(int32_t dx, int32_t dy, int32_t dz, const uint8_t buttons[4]) {
  std::lock_guard guard(ControlsMutex());
  if (!Mouse) return;
  DeviceState& s = Mouse->state;
  s.buttons[0] = 0;
  for (uint32_t i = 0; i < 4; ++i) {
    if (buttons[i]) s.buttons[0] |= 1u << (i + 1);
  }
  // Running sums since the device was made; they wrap.
  s.axes[0] = static_cast<int32_t>(static_cast<uint32_t>(s.axes[0]) + static_cast<uint32_t>(dx));
  s.axes[1] = static_cast<int32_t>(static_cast<uint32_t>(s.axes[1]) + static_cast<uint32_t>(dy));
  s.axes[2] = static_cast<int32_t>(static_cast<uint32_t>(s.axes[2]) + static_cast<uint32_t>(dz));
  Mouse->ReportLocked();
}

InputDevice* KeyboardDevice_Get() { return Keyboard; }
InputDevice* MouseDevice_Get() { return Mouse; }

void DInput_SuspendKeyboard() {
  std::lock_guard guard(ControlsMutex());
  // What was held is let go: the key-up events of the time away never come.
  if (Keyboard) {
    bool anyHeld = false;
    for (uint32_t w : Keyboard->state.buttons) anyHeld = anyHeld || w != 0;
    if (anyHeld) {
      std::memset(Keyboard->state.buttons, 0, sizeof Keyboard->state.buttons);
      Keyboard->ReportLocked();
    }
  }
  KeyboardAcquired = false;
}

void DInput_ResumeKeyboard() {
  std::lock_guard guard(ControlsMutex());
  KeyboardAcquired = true;
}

bool DInput_KeyboardAcquired() {
  std::lock_guard guard(ControlsMutex());
  return KeyboardAcquired;
}

namespace {

void DeleteAllDevices() {
  while (InputDevice* d = InputDevice_First()) delete d;
}

Status Keyboard_Init() {
  Keyboard = new KeyboardDevice;
  {
    std::lock_guard guard(ControlsMutex());
    KeyboardAcquired = true;
  }
  platform::SetKeyboardFeed(KeyboardDevice_OnState);
  return nullptr;
}

void Keyboard_Shutdown() {
  // The feed stops before the device goes.
  platform::SetKeyboardFeed(nullptr);
  InputDevice* d = Keyboard;
  {
    std::lock_guard guard(ControlsMutex());
    Keyboard = nullptr;
  }
  delete d;
}

Status Mouse_Init() {
  Mouse = new MouseDevice;
  platform::SetMouseFeed(MouseDevice_OnState);
  return nullptr;
}

void Mouse_Shutdown() {
  platform::SetMouseFeed(nullptr);
  InputDevice* d = Mouse;
  {
    std::lock_guard guard(ControlsMutex());
    Mouse = nullptr;
  }
  delete d;
}

}  // namespace

DEFINE_MODULE(InputDeviceModule, {Module_NoInit, DeleteAllDevices}, {MemoryModule_Open, MemoryModule_Close})
DEFINE_MODULE(KeyboardModule, {Keyboard_Init, Keyboard_Shutdown}, {InputDeviceModule_Open, InputDeviceModule_Close})
DEFINE_MODULE(MouseModule, {Mouse_Init, Mouse_Shutdown}, {InputDeviceModule_Open, InputDeviceModule_Close})
