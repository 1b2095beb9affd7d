/*
 * Turns raw keyboard, mouse, joystick and removable-drive states into the button bits and axis
 * values of one InputDevice each, and reports them to its listener. Keyboard and mouse states
 * arrive on the DInput device threads through the two OnState functions, joysticks are polled from
 * a timer, and drive changes come in through a registered call. ControlsMutex() guards the device
 * pointers and the states behind them. Each shut-down cuts off or ends the source first and
 * deletes the device outside the lock, because the destructors take that lock themselves.
 */
#include "kit/Windows/Input/InputDevices.h"

#include <cstring>

#include "kit/Windows/ForceFeedback/ForceFeedback.h"
#include "kit/Windows/Input/DInput.h"
#include "kit/core/App.h"
#include "kit/core/Catch.h"
#include "kit/core/Memory.h"
#include "kit/core/Timer.h"
#include "platform/WindowShape.h"

namespace {

// Written on the main thread under ControlsMutex(); the feeding threads read
// them under it too.
constinit InputDevice* Keyboard = nullptr;
constinit InputDevice* Mouse = nullptr;
// Indexed by joystick unit; a slot stays null when its unit did not answer in Joystick_Init.
constinit InputDevice* Joysticks[2] = {nullptr, nullptr};
constinit InputDevice* Drive = nullptr;

// Each device forgets itself in its module when it goes, however it goes
// (its module's shut-down, or the list's).
class KeyboardDevice final : public InputDevice {
 public:
  KeyboardDevice() : InputDevice(kInputKeyboard, 256, 0, 0) {}
  ~KeyboardDevice() override {
    std::lock_guard guard(ControlsMutex());
    if (Keyboard == this) Keyboard = nullptr;
  }
};

class MouseDevice final : public InputDevice {
 public:
  MouseDevice(uint32_t buttons, uint32_t axes) : InputDevice(kInputMouse, buttons, axes, 0) {}
  ~MouseDevice() override {
    std::lock_guard guard(ControlsMutex());
    if (Mouse == this) Mouse = nullptr;
  }
};

class JoystickDevice final : public InputDevice {
 public:
  JoystickDevice(uint32_t buttons, uint32_t axes, uint32_t unit_) : InputDevice(kInputJoystick, buttons, axes, unit_) {}
  // The timer goes first, outside the lock: a poll may be waiting for it.
  ~JoystickDevice() override {
    if (timer) timer->Destroy();
    std::lock_guard guard(ControlsMutex());
    // A joystick deleted before it was listed is not in its slot, so the comparison leaves the
    // slot alone.
    if (unit < 2 && Joysticks[unit] == this) Joysticks[unit] = nullptr;
  }

  // With ControlsMutex() held (from SetListener).
  void Enable() override {
    // Read before the timer starts, so that the first tick compares with the present position and
    // does not report what moved while the timer was stopped.
    Poll();
    Status_Throw(timer->Start());
  }
  void Disable() override { timer->Stop(); }

  // Caller holds ControlsMutex().
  void Poll() {
    platform::JoystickPosition p{};
    p.size = sizeof p;
    p.flags = kJoystickQueryFlags;
    if (platform::QueryJoystick(unit, &p) != platform::kOk) {
      // A failed query leaves only bit 31 set and keeps the last axis values. OnTimer therefore
      // sees a change when queries begin to fail, and none while they go on failing.
      state.buttons[0] = 0x80000000u;
      return;
    }
    // Buttons count from 1: button 32 has no bit.
    state.buttons[0] = p.buttons << 1;
    const uint32_t axes[6] = {p.x, p.y, p.z, p.r, p.u, p.v};
    for (int i = 0; i < 6; ++i) state.axes[i] = static_cast<int32_t>(axes[i]);
  }

  // Timer thread: the listener hears only of a change.
  static void OnTimer(void* argument) {
    auto* device = static_cast<JoystickDevice*>(argument);
    std::lock_guard guard(ControlsMutex());
    // Poll overwrites the state in place, so the old one has to be copied first.
    const DeviceState before = device->state;
    device->Poll();
    if (std::memcmp(before.buttons, device->state.buttons, sizeof before.buttons) != 0 ||
        std::memcmp(before.axes, device->state.axes, sizeof before.axes) != 0) {
      device->ReportLocked();
    }
  }

  // Set by Joystick_Init before the device is listed; Enable and Disable rely on that. Null tells
  // the destructor that there is no timer to destroy.
  Timer* timer = nullptr;
};

class DriveDevice final : public InputDevice {
 public:
  DriveDevice() : InputDevice(kInputRemovableDrive, 26, 0, 0) {}
  ~DriveDevice() override {
    std::lock_guard guard(ControlsMutex());
    if (Drive == this) Drive = nullptr;
  }
};

// The device is listed before the thread starts, so that the thread's first state already finds
// it. The focus calls are registered only once the thread runs.
Status Keyboard_Init() {
  auto* device = new KeyboardDevice;
  {
    std::lock_guard guard(ControlsMutex());
    Keyboard = device;
  }
  // The device stays listed when the thread fails.
  const Status s = DInput_StartKeyboard(KeyboardDevice_OnState);
  if (!s) InputDevice_SetKeyboardCalls(Keyboard_Resume, Keyboard_Suspend);
  return s;
}

void Keyboard_Shutdown() {
  // Taken back first, so that a focus change no longer sends commands to a thread that is about to
  // end.
  InputDevice_SetKeyboardCalls(nullptr, nullptr);
  // The thread ends before its device goes.
  DInput_StopKeyboard();
  InputDevice* device = nullptr;
  {
    // Only the pointer is read under the lock; the destructor locks again and clears the entry. If
    // the device is already gone, the pointer is null and the delete does nothing.
    std::lock_guard guard(ControlsMutex());
    device = Keyboard;
  }
  delete device;
}

// Starts the thread before making the device, the reverse of the keyboard: the button and axis
// counts come from the caps, and those need the device handle that the thread creates.
Status Mouse_Init() {
  if (Status s = DInput_StartMouse(MouseDevice_OnState)) return s;
  platform::InputDeviceCaps caps{};
  if (Status s = DInput_GetMouseCaps(&caps)) {
    DInput_StopMouse();
    return s;
  }
  // States that arrive before this are ignored.
  auto* device = new MouseDevice(caps.buttons, caps.axes);
  std::lock_guard guard(ControlsMutex());
  Mouse = device;
  return nullptr;
}

void Mouse_Shutdown() {
  DInput_StopMouse();
  InputDevice* device = nullptr;
  {
    std::lock_guard guard(ControlsMutex());
    device = Mouse;
  }
  delete device;
}

// Looks for units 0 and 1. A unit that fails either query is skipped without an error, so finding
// no joystick still succeeds. A failed timer is thrown, not returned.
Status Joystick_Init() {
  uint32_t count = 0;
  for (uint32_t unit = 0; unit < 2; ++unit) {
    platform::JoystickPosition p{};
    p.size = sizeof p;
    p.flags = kJoystickQueryFlags;
    platform::JoystickCaps caps{};
    if (platform::QueryJoystick(unit, &p) != platform::kOk || platform::GetJoystickCaps(unit, &caps) != platform::kOk) {
      continue;
    }
    auto* device = new JoystickDevice(caps.buttons, caps.axes, unit);
    if (Status s = Timer_Create(&device->timer, JoystickDevice::OnTimer, device, 1, kJoystickPollMicroseconds)) {
      // A half-made joystick does not stay listed.
      device->timer = nullptr;
      delete device;
      Status_Throw(s);
    }
    {
      std::lock_guard guard(ControlsMutex());
      Joysticks[unit] = device;
    }
    ++count;
  }
  ForceFeedback_Init(count, AppInstance, platform::AppWindowId());
  return nullptr;
}

void Joystick_Shutdown() {
  for (uint32_t unit = 0; unit < 2; ++unit) {
    InputDevice* device = nullptr;
    {
      std::lock_guard guard(ControlsMutex());
      device = Joysticks[unit];
    }
    delete device;
  }
}

Status Drive_Init() {
  // Every drive starts released. Nothing here reports drive media: the
  // window procedure passes on the media messages that arrive.
  auto* device = new DriveDevice;
  {
    std::lock_guard guard(ControlsMutex());
    Drive = device;
  }
  InputDevice_SetDeviceChangeCall(DriveDevice_OnDeviceChange);
  return nullptr;
}

void Drive_Shutdown() {
  InputDevice_SetDeviceChangeCall(nullptr);
  InputDevice* device = nullptr;
  {
    std::lock_guard guard(ControlsMutex());
    device = Drive;
  }
  delete device;
}

}  // namespace

// Runs on the keyboard's device thread with 256 key bytes and rebuilds the whole bit set each
// time. Key n goes to bit n & 31 of word n >> 5: key 200 is bit 8 of word 6. Key 0 is skipped, so
// bit 0 of the first word stays clear.
void KeyboardDevice_OnState(const void* state) {
  const auto* keys = static_cast<const uint8_t*>(state);
  std::lock_guard guard(ControlsMutex());
  if (!Keyboard) return;
  std::memset(Keyboard->state.buttons, 0, sizeof Keyboard->state.buttons);
  for (uint32_t n = 1; n < 256; ++n) {
    if (keys[n]) Keyboard->state.buttons[n >> 5] |= 1u << (n & 31);
  }
  Keyboard->ReportLocked();
}

// Runs on the mouse's device thread. Buttons are replaced by each state, while movement is added
// to the axes. The sums go through uint32_t because signed overflow is undefined: 2147483647 plus
// 1 becomes -2147483648.
void MouseDevice_OnState(const void* state) {
  platform::MouseState m;
  std::memcpy(&m, state, sizeof m);
  std::lock_guard guard(ControlsMutex());
  if (!Mouse) return;
  DeviceState& s = Mouse->state;
  s.buttons[0] = 0;
  for (uint32_t i = 0; i < 4; ++i) {
    // Buttons count from 1 here too: m.buttons[0] sets bit 1, m.buttons[3] sets bit 4.
    if (m.buttons[i]) s.buttons[0] |= 1u << (i + 1);
  }
  // Running sums since the device was made; they wrap.
  s.axes[0] = static_cast<int32_t>(static_cast<uint32_t>(s.axes[0]) + static_cast<uint32_t>(m.x));
  s.axes[1] = static_cast<int32_t>(static_cast<uint32_t>(s.axes[1]) + static_cast<uint32_t>(m.y));
  s.axes[2] = static_cast<int32_t>(static_cast<uint32_t>(s.axes[2]) + static_cast<uint32_t>(m.z));
  Mouse->ReportLocked();
}

void Keyboard_Resume() { DInput_ResumeKeyboard(); }

void Keyboard_Suspend() {
  // All keys up before the unacquire, and again after it if a report raced
  // in between: nothing stays held while the window is away.
  auto releaseAll = [] {
    std::lock_guard guard(ControlsMutex());
    if (!Keyboard) return;
    bool held = false;
    // Without a held key nothing is reported, so the second pass is silent unless a late state
    // pressed something again.
    for (uint32_t w : Keyboard->state.buttons) held = held || w != 0;
    if (!held) return;
    std::memset(Keyboard->state.buttons, 0, sizeof Keyboard->state.buttons);
    Keyboard->ReportLocked();
  };
  releaseAll();
  // Called without the lock: the device thread may hand a last state to KeyboardDevice_OnState,
  // which takes the lock, before it answers. Holding it here would block that thread until the
  // wait for the answer timed out.
  DInput_SuspendKeyboard();
  releaseAll();
}

// A set bit means that the medium was removed, a clear one that it arrived or that nothing was
// reported yet. Any other event leaves the bits alone but is still reported.
void DriveDevice_OnDeviceChange(uint32_t unitMask, uint32_t event) {
  std::lock_guard guard(ControlsMutex());
  if (!Drive) return;
  // Unit bit n becomes button n + 1: mask 0x4 gives 0x8, button 3.
  const uint32_t bits = unitMask << 1;
  if (event == kMediaArrived) {
    Drive->state.buttons[0] &= ~bits;
  } else if (event == kMediaRemoved) {
    Drive->state.buttons[0] |= bits;
  }
  Drive->ReportLocked();
}

// The lock covers only the read of the pointer. It does not keep the device alive, so the result
// must not be used after the module's shut-down; the same holds for the other getters.
InputDevice* KeyboardDevice_Get() {
  std::lock_guard guard(ControlsMutex());
  return Keyboard;
}
InputDevice* MouseDevice_Get() {
  std::lock_guard guard(ControlsMutex());
  return Mouse;
}
// Null for a unit above 1 as well as for an empty slot.
InputDevice* JoystickDevice_Get(uint32_t unit) {
  std::lock_guard guard(ControlsMutex());
  return unit < 2 ? Joysticks[unit] : nullptr;
}
InputDevice* DriveDevice_Get() {
  std::lock_guard guard(ControlsMutex());
  return Drive;
}

// Keyboard and mouse need the DirectInput module for their threads, and joysticks the timer module
// for polling. Drives need only the device list, since their events come in through the registered
// call.
DEFINE_MODULE(KeyboardModule, {Keyboard_Init, Keyboard_Shutdown}, {InputDeviceModule_Open, InputDeviceModule_Close},
              {DirectInputModule_Open, DirectInputModule_Close})
DEFINE_MODULE(MouseModule, {Mouse_Init, Mouse_Shutdown}, {InputDeviceModule_Open, InputDeviceModule_Close},
              {DirectInputModule_Open, DirectInputModule_Close})
DEFINE_MODULE(JoystickModule, {Joystick_Init, Joystick_Shutdown}, {TimerModule_Open, TimerModule_Close},
              {InputDeviceModule_Open, InputDeviceModule_Close}, {CatchModule_Open, CatchModule_Close})
DEFINE_MODULE(RemovableDriveModule, {Drive_Init, Drive_Shutdown}, {InputDeviceModule_Open, InputDeviceModule_Close})
