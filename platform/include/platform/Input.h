// Input devices: keyboards and mice as the device threads use them, and the
// joysticks as the joystick module polls them. Results are 32-bit codes, 0
// for success; failures carry the codes the kit shows in its messages.
//
// A device thread creates an input system, enumerates the attached devices
// of one type, opens one, sets its data format, gives it a manual-reset wake
// event that is set whenever the device has new input, acquires it and reads
// its whole state after each wake-up. The pumps run on the main thread
// (PeekWindowMessage) and fill the devices with every pending input event.
#pragma once

#include <cstdint>

#include "platform/Platform.h"
#include "platform/Thread.h"

namespace platform {

inline constexpr Result kInputNotAcquired = 0x8007000Cu;  // a read of an unacquired device
inline constexpr Result kInputNotFound = 0x80040154u;     // no device of that instance is attached
inline constexpr Result kInputNotReady = 0x80070015u;     // the data format is not set yet
inline constexpr Result kInputOutOfMemory = 0x8007000Eu;
inline constexpr Result kInputInvalidParam = 0x80070057u;  // a bad handle, size or record

// Device types as the enumeration takes them.
enum class InputDeviceType : uint32_t { Mouse = 2, Keyboard = 3 };
// The predefined data formats: 256 key bytes, or the mouse state below.
enum class InputFormat : uint32_t { Keyboard = 1, Mouse = 2 };

// The mouse state of the mouse format: relative movement since the last
// read, and button bytes (0x80 held).
struct MouseState {
  int32_t x;
  int32_t y;
  int32_t z;
  uint8_t buttons[4];
};
static_assert(sizeof(MouseState) == 16);

// The capabilities record; size must be 44 on entry.
struct InputDeviceCaps {
  uint32_t size;
  uint32_t flags;
  uint32_t deviceType;
  uint32_t axes;
  uint32_t buttons;
  uint32_t povs;
  uint32_t forceSamplePeriod;
  uint32_t forceMinResolution;
  uint32_t firmwareRevision;
  uint32_t hardwareRevision;
  uint32_t forceDriverVersion;
};
static_assert(sizeof(InputDeviceCaps) == 44);

using InputSystem = uint32_t;  // 0: none
using InputHandle = uint32_t;  // 0: none
// Called for each attached device of the type with its instance number (never
// 0); return true to go on.
using InputEnumCallback = bool (*)(uint32_t instance, void* user);

Result CreateInputSystem(InputSystem* out);
void ReleaseInputSystem(InputSystem system);
Result EnumInputDevices(InputSystem system, InputDeviceType type, InputEnumCallback callback, void* user);
Result CreateInputDevice(InputSystem system, uint32_t instance, InputHandle* out);
Result SetInputDataFormat(InputHandle device, InputFormat format);
// Null clears the notification.
Result SetInputNotification(InputHandle device, ManualEvent* wake);
Result AcquireInputDevice(InputHandle device);
Result UnacquireInputDevice(InputHandle device);
// The whole state in the device's format; kInputNotAcquired while not
// acquired. A mouse read clears the movement it returns.
Result GetInputDeviceState(InputHandle device, uint32_t size, void* buffer);
Result GetInputDeviceCaps(InputHandle device, InputDeviceCaps* caps);
void ReleaseInputDevice(InputHandle device);

// Joysticks 0 and 1: the first two attached when the input family starts.
inline constexpr Result kJoystickNoDriver = 6;
inline constexpr Result kJoystickBadParams = 165;
inline constexpr Result kJoystickUnplugged = 167;

// The position record; size must be 52 on entry. Axes read 0..65535 with
// the centre at 32768; `buttons` holds buttons 0-31 as a mask.
struct JoystickPosition {
  uint32_t size;
  uint32_t flags;
  uint32_t x, y, z, r, u, v;
  uint32_t pov;
  uint32_t buttons;
  uint32_t buttonNumber;
  uint32_t reserved1;
  uint32_t reserved2;
};
static_assert(sizeof(JoystickPosition) == 52);
inline constexpr uint32_t kJoystickReturnAll = 0xFF;
inline constexpr uint32_t kJoystickReturnCentred = 0x400;

struct JoystickCaps {
  uint32_t buttons;  // the counts the device reports
  uint32_t axes;
  uint32_t maxButtons;
  uint32_t maxAxes;
};

// Fails while the joystick is detached; reattached, it answers as its unit.
// Safe on any thread.
Result QueryJoystick(uint32_t unit, JoystickPosition* position);
Result GetJoystickCaps(uint32_t unit, JoystickCaps* caps);

}  // namespace platform
