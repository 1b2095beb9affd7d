// The device classes and their modules: the keyboard and the mouse fed by
// their device threads, joysticks 0 and 1 polled by a timer every 20 ms,
// and the removable drives as one device whose buttons are drive letters.
#pragma once

#include <cstdint>

#include "kit/core/InputDevice.h"
#include "kit/core/Module.h"
#include "platform/Input.h"

// The state handlers the device threads call.
void KeyboardDevice_OnState(const void* keys);  // 256 key bytes
void MouseDevice_OnState(const void* state);    // a platform::MouseState

// Focus changes, forwarded to the keyboard thread. Suspending reports all
// keys up first: the key-ups of the time away never arrive.
void Keyboard_Resume();
void Keyboard_Suspend();

// event 1 (media arrived) releases, event 2 (media removed) holds the
// buttons of the drives in the mask (bit 0 = A, button 1); then the state
// goes to the listener. Without a drive device nothing happens.
enum DeviceChangeEvent : uint32_t { kMediaArrived = 1, kMediaRemoved = 2 };
void DriveDevice_OnDeviceChange(uint32_t unitMask, uint32_t event);

// The modules' own devices, null while there is none.
InputDevice* KeyboardDevice_Get();
InputDevice* MouseDevice_Get();
InputDevice* JoystickDevice_Get(uint32_t unit);
InputDevice* DriveDevice_Get();

inline constexpr uint32_t kJoystickPollMicroseconds = 20000;
inline constexpr uint32_t kJoystickQueryFlags = platform::kJoystickReturnAll | platform::kJoystickReturnCentred;

DECLARE_MODULE(KeyboardModule);
DECLARE_MODULE(MouseModule);
DECLARE_MODULE(JoystickModule);
DECLARE_MODULE(RemovableDriveModule);
