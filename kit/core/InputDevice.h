// Input devices: every input source is an InputDevice in one global list
// (creation order) and keeps its current state as a DeviceState, which it
// hands to its one DeviceListener. The device classes and their modules
// (keyboard, mouse, joysticks, removable drives) are the device layer's.
#pragma once

#include <cstdint>
#include <mutex>

#include "kit/core/Module.h"

// 8 words of button bits (code n is bit n & 31 of word n >> 5), then 8 axes.
// Devices number their buttons from 1: bit 0 is never set.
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
  // Appends the device to the list.
  InputDevice(uint32_t type, uint32_t buttonCount, uint32_t axisCount, uint32_t unit);
  // Unlinks the device. A device's feeder is stopped before it is deleted.
  virtual ~InputDevice();
  InputDevice(const InputDevice&) = delete;
  InputDevice& operator=(const InputDevice&) = delete;

  // Called by SetListener, with ControlsMutex() held: the first listener
  // enables, removing the last disables.
  virtual void Enable() {}
  virtual void Disable() {}

  // Main thread. (1) a listener removed disables; (2) the new one is stored;
  // (3) a first listener enables, and any new listener gets the current
  // state at once. A replacement neither enables nor disables. An Enable
  // that raises leaves the device without the listener. Serialised against
  // reports by ControlsMutex(), so once it returns no feeding thread is
  // inside the old listener.
  void SetListener(DeviceListener* listener);
  InputDevice* Next() const;

  uint32_t type;
  uint32_t buttonCount;
  uint32_t axisCount;
  uint32_t unit;
  // Bindings are built only for devices whose unit and extra[0] are 0.
  uint32_t extra[2] = {0, 0};
  DeviceListener* listener = nullptr;
  DeviceState state{};

  // Hands the state to the listener, if any. The caller holds ControlsMutex().
  void ReportLocked();

 private:
  InputDevice* next_ = nullptr;
  InputDevice* previous_ = nullptr;
  friend InputDevice* InputDevice_First();
  friend void InputDevice_Link(InputDevice*);
  friend void InputDevice_Unlink(InputDevice*);
};

InputDevice* InputDevice_First();
// Deletes the first device until the list is empty.
void InputDevice_DeleteAll();

// Writes the numbers of the set bits of the 256-bit set into out, ascending,
// at most count of them, and fills the rest of the count bytes with 0.
void InputDevice_ListPressed(const uint32_t buttons[8], uint32_t count, uint8_t* out);

// The lock that serialises every device, timer and main-thread change of the
// controls: device reports, listener changes, repeat-control posts, the event
// ring, the control lists and the active control map. Nothing waits for a
// feeding thread or a timer callback while holding it.
std::mutex& ControlsMutex();

// What the window procedure reaches of the device layer: focus changes for
// the keyboard and media changes for the drive device. The device modules
// install their calls while they are open; without them nothing happens.
void InputDevice_SetKeyboardCalls(void (*resume)(), void (*suspend)());
void InputDevice_SetDeviceChangeCall(void (*deviceChange)(uint32_t unitMask, uint32_t event));
void InputDevice_OnSetFocus();
void InputDevice_OnKillFocus();
// event: 1 media arrived, 2 media removed; bit 0 of the mask is drive A.
void InputDevice_OnDeviceChange(uint32_t unitMask, uint32_t event);

DECLARE_MODULE(InputDeviceModule);
