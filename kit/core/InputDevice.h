// Input devices: every input source is an InputDevice in one global list and
// keeps its current state in a 64-byte block, which it hands to its one
// DeviceListener whenever the state changes. The keyboard and mouse devices
// here are fed by the platform layer's keyboard and mouse feeds.
#pragma once

#include <cstdint>
#include <mutex>

#include "kit/core/Module.h"

// 8 words of button bits (code n is bit n & 31 of word n >> 5), then 8 axes.
struct DeviceState {
  uint32_t buttons[8];
  int32_t axes[8];

  bool IsHeld(uint32_t code) const { return code < 256 && (buttons[code >> 5] >> (code & 31)) & 1u; }
};
static_assert(sizeof(DeviceState) == 64);

class DeviceListener;

enum InputDeviceType : uint32_t {
  kInputKeyboard = 0,
  kInputMouse = 1,
  kInputJoystick = 2,
  kInputRemovableDrive = 11,
};

class InputDevice {
 public:
  InputDevice(uint32_t type, uint32_t buttonCount, uint32_t axisCount, uint32_t unit);
  virtual ~InputDevice();
  InputDevice(const InputDevice&) = delete;
  InputDevice& operator=(const InputDevice&) = delete;

  virtual void Enable() {}
  virtual void Disable() {}

  // Main thread. Serialised against reports, so once it returns with null
  // (or another listener) no feeding thread is inside the old listener.
  void SetListener(DeviceListener* listener);
  InputDevice* Next() const;

  uint32_t type;
  uint32_t buttonCount;
  uint32_t axisCount;
  uint32_t unit;
  uint32_t extra[2] = {0, 0};
  DeviceListener* listener = nullptr;
  DeviceState state{};

  // Hands the state to the listener. The caller holds ControlsMutex().
  void ReportLocked();

 private:
  InputDevice* next_ = nullptr;
  InputDevice* previous_ = nullptr;
  friend InputDevice* InputDevice_First();
  friend void InputDevice_Link(InputDevice*);
  friend void InputDevice_Unlink(InputDevice*);
};

InputDevice* InputDevice_First();

// The lock that serialises every device, timer and main-thread change of the
// controls: device reports, repeat-control posts, the event ring, the control
// lists and the active control map. Nothing waits for a timer callback while
// holding it.
std::mutex& ControlsMutex();

// Feeding side: 256 key bytes and mouse states, as the device threads give
// them. The keyboard ignores reports while it is released (focus loss).
void KeyboardDevice_OnState(const uint8_t keys[256]);
void MouseDevice_OnState(int32_t dx, int32_t dy, int32_t dz, const uint8_t buttons[4]);
InputDevice* KeyboardDevice_Get();
InputDevice* MouseDevice_Get();

// Release and re-acquire the keyboard (focus loss and gain). Suspending
// reports all keys up once, so nothing stays held while the window is away.
void DInput_SuspendKeyboard();
void DInput_ResumeKeyboard();
bool DInput_KeyboardAcquired();

DECLARE_MODULE(InputDeviceModule);
DECLARE_MODULE(KeyboardModule);
DECLARE_MODULE(MouseModule);
