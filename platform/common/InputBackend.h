// The input family's operations: each backend fills one table, chosen once
// with the backend. Keyboards and mice of both backends live in one
// InputSources, which the backend's pump fills on the main thread.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "platform/Input.h"

namespace platform {

struct InputOps {
  Result (*createSystem)(InputSystem* out);
  void (*releaseSystem)(InputSystem system);
  Result (*enumDevices)(InputSystem system, InputDeviceType type, InputEnumCallback callback, void* user);
  Result (*createDevice)(InputSystem system, uint32_t instance, InputHandle* out);
  Result (*setDataFormat)(InputHandle device, InputFormat format);
  Result (*setNotification)(InputHandle device, ManualEvent* wake);
  Result (*acquire)(InputHandle device);
  Result (*unacquire)(InputHandle device);
  Result (*getState)(InputHandle device, uint32_t size, void* buffer);
  Result (*getCaps)(InputHandle device, InputDeviceCaps* caps);
  void (*releaseDevice)(InputHandle device);
  Result (*queryJoystick)(uint32_t unit, JoystickPosition* position);
  Result (*joystickCaps)(uint32_t unit, JoystickCaps* caps);
};

namespace headless {
const InputOps& InputTable();
}  // namespace headless
namespace sdl {
const InputOps& InputTable();
}  // namespace sdl

// The attached keyboards and mice with their current state, and the devices
// the threads opened on them. Thread-safe.
class InputSources {
 public:
  // Pump side. Instances are never 0; attaching an attached one does nothing.
  void Attach(uint32_t instance, InputDeviceType type, uint32_t buttons = 4, uint32_t axes = 3);
  void Detach(uint32_t instance);
  void DetachAll();
  std::vector<uint32_t> Attached(InputDeviceType type);
  // Key and button bytes are followed whether a device is acquired or not;
  // movement adds up only in acquired mice.
  void SetKey(uint32_t instance, uint8_t code, bool down);
  void MoveMouse(uint32_t instance, int32_t dx, int32_t dy, int32_t dz);
  void SetMouseButton(uint32_t instance, int index, bool down);
  void ReleaseAll();
  // Waits (at most timeoutMs) until every device that was woken for input
  // has been read and its thread waits on its wake event again.
  bool WaitIdle(int64_t timeoutMs);

  // Thread side.
  Result CreateSystem(InputSystem* out);
  void ReleaseSystem(InputSystem system);
  Result Enum(InputSystem system, InputDeviceType type, InputEnumCallback callback, void* user);
  Result CreateDevice(InputSystem system, uint32_t instance, InputHandle* out);
  Result SetDataFormat(InputHandle device, InputFormat format);
  Result SetNotification(InputHandle device, ManualEvent* wake);
  Result Acquire(InputHandle device);
  Result Unacquire(InputHandle device);
  Result GetState(InputHandle device, uint32_t size, void* buffer);
  Result GetCaps(InputHandle device, InputDeviceCaps* caps);
  void ReleaseDevice(InputHandle device);

 private:
  struct Source {
    InputDeviceType type;
    uint32_t buttons, axes;
    uint8_t keys[256] = {};
    uint8_t mouseButtons[4] = {};
  };
  struct Open {
    uint32_t instance;
    bool formatSet = false;
    InputFormat format = InputFormat::Keyboard;
    bool acquired = false;
    ManualEvent* wake = nullptr;
    bool woken = false;  // input arrived since the last read
    int32_t dx = 0, dy = 0, dz = 0;
  };
  // Tells the acquired devices on the instance that new input is there.
  void WakeLocked(uint32_t instance);
  Open* FindLocked(InputHandle device);

  std::mutex mutex_;
  std::map<uint32_t, Source> sources_;
  std::map<InputHandle, Open> open_;
  uint32_t nextSystem_ = 1;
  std::vector<InputSystem> systems_;
  uint32_t nextHandle_ = 1;
};

}  // namespace platform

namespace platform::headless {
// The order of injected input and window messages: each injection takes the
// next number; PeekMessage pumps the input injected before the message it
// returns, and waits until the device threads have read it.
uint64_t TakeInjectionNumber();
void PumpInputBefore(uint64_t number);
}  // namespace platform::headless
