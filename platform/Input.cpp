// The input calls, through the table of the backend in use, chosen once.
#include "common/InputBackend.h"

namespace platform {
namespace {

const InputOps& Ops() {
  // ActiveBackend is asked on the first call only. The table then stays the same, so a system or
  // device handle goes back to the backend that created it.
  static const InputOps& ops = ActiveBackend() == Backend::Sdl ? sdl::InputTable() : headless::InputTable();
  return ops;
}

}  // namespace

Result CreateInputSystem(InputSystem* out) { return Ops().createSystem(out); }
void ReleaseInputSystem(InputSystem system) { Ops().releaseSystem(system); }
// The callback and its user pointer go to the backend unchanged, and its result comes back as it
// is.
Result EnumInputDevices(InputSystem system, InputDeviceType type, InputEnumCallback callback, void* user) {
  return Ops().enumDevices(system, type, callback, user);
}
Result CreateInputDevice(InputSystem system, uint32_t instance, InputHandle* out) {
  return Ops().createDevice(system, instance, out);
}
Result SetInputDataFormat(InputHandle device, InputFormat format) { return Ops().setDataFormat(device, format); }
// The event is only passed on here; this layer keeps no reference to it or to the device.
Result SetInputNotification(InputHandle device, ManualEvent* wake) { return Ops().setNotification(device, wake); }
Result AcquireInputDevice(InputHandle device) { return Ops().acquire(device); }
Result UnacquireInputDevice(InputHandle device) { return Ops().unacquire(device); }
Result GetInputDeviceState(InputHandle device, uint32_t size, void* buffer) {
  return Ops().getState(device, size, buffer);
}
Result GetInputDeviceCaps(InputHandle device, InputDeviceCaps* caps) { return Ops().getCaps(device, caps); }
void ReleaseInputDevice(InputHandle device) { Ops().releaseDevice(device); }
// Takes a unit number instead of a handle, so it needs neither CreateInputSystem nor
// CreateInputDevice from this layer first.
Result QueryJoystick(uint32_t unit, JoystickPosition* position) { return Ops().queryJoystick(unit, position); }
Result GetJoystickCaps(uint32_t unit, JoystickCaps* caps) { return Ops().joystickCaps(unit, caps); }

}  // namespace platform
