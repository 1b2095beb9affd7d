#include "kit/Windows/Input/DInput.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#include "kit/core/Memory.h"
#include "platform/Thread.h"

namespace {

constinit const StaticStatus NoThreadStatus{kDInputNoThread};
constinit const StaticStatus NoMemoryStatus{kDInputNoMemory};
constinit const StaticStatus NoWakeEventStatus{kDInputNoWakeEvent};

// How long a focus command waits for an answer that may not come (a failed
// acquire answers nothing).
constexpr int64_t kCommandWaitMs = 100;

enum DInputCommand : uint32_t { kCommandNone = 0, kCommandAcquire = 1, kCommandUnacquire = 2 };

// The command word: the command in the low byte, its serial above, so that
// a late answer to one command never answers the next.
uint64_t PackCommand(uint64_t serial, uint32_t command) { return serial << 8 | command; }

struct DInputThread {
  DInputThread(uint32_t size, uint8_t* state, platform::InputFormat dataFormat, platform::InputDeviceType type)
      : stateSize(size), buffer(state), format(dataFormat), deviceType(type) {}

  const uint32_t stateSize;
  uint8_t* const buffer;
  const platform::InputFormat format;
  const platform::InputDeviceType deviceType;

  // Written by the thread before it sets the reply event.
  Status result = nullptr;
  DInputStateHandler handler = nullptr;
  std::unique_ptr<platform::ManualEvent> wake;
  std::unique_ptr<platform::ManualEvent> reply;
  std::thread thread;
  // Non-zero while the thread runs; cleared when it ends.
  std::atomic<platform::InputSystem> system{0};
  platform::InputHandle device = 0;
  std::atomic<uint32_t> stop{0};
  std::atomic<uint32_t> acquired{0};
  std::atomic<uint64_t> command{0};
  // Main thread: the serial of the last command sent. Thread: the serial of
  // the last command answered, and whether it has ended.
  uint64_t commandSerial = 0;
  std::atomic<uint64_t> answered{0};
  std::atomic<uint32_t> ended{0};
};

alignas(4) uint8_t KeyboardBuffer[256];
alignas(4) uint8_t MouseBuffer[sizeof(platform::MouseState)];

DInputThread& KeyboardThread() {
  static DInputThread* record =
      new DInputThread(256, KeyboardBuffer, platform::InputFormat::Keyboard, platform::InputDeviceType::Keyboard);
  return *record;
}

DInputThread& MouseThread() {
  static DInputThread* record = new DInputThread(sizeof(platform::MouseState), MouseBuffer,
                                                 platform::InputFormat::Mouse, platform::InputDeviceType::Mouse);
  return *record;
}

// The last attached device of the type is the one taken.
bool EnumDeviceCallback(uint32_t instance, void* user) {
  *static_cast<uint32_t*>(user) = instance;
  return true;
}

void Answer(DInputThread& t, uint64_t word) {
  t.answered.store(word >> 8);
  t.reply->Set();
}

void DeviceThread(DInputThread* record) {
  DInputThread& t = *record;
  Status result = nullptr;
  platform::InputSystem system = 0;
  platform::Result hr = platform::CreateInputSystem(&system);
  if (hr != platform::kOk) {
    result = DInput_MakeStatus(hr);
  } else {
    // What was obtained so far is given back in reverse order on a failure.
    int obtained = 0;  // 1 device, 2 wake event, 3 notification
    uint32_t instance = 0;
    hr = platform::EnumInputDevices(system, t.deviceType, EnumDeviceCallback, &instance);
    if (hr == platform::kOk) hr = platform::CreateInputDevice(system, instance, &t.device);
    if (hr == platform::kOk) {
      obtained = 1;
      hr = platform::SetInputDataFormat(t.device, t.format);
    }
    if (hr == platform::kOk) {
      if (platform::CreateManualEvent(t.wake) != platform::kOk) {
        result = &NoWakeEventStatus;
      } else {
        obtained = 2;
        hr = platform::SetInputNotification(t.device, t.wake.get());
        if (hr == platform::kOk) {
          obtained = 3;
          hr = platform::AcquireInputDevice(t.device);
        }
      }
    }
    if (!result && hr != platform::kOk) result = DInput_MakeStatus(hr);
    if (result) {
      if (obtained >= 3) platform::SetInputNotification(t.device, nullptr);
      if (obtained >= 2) t.wake.reset();
      if (obtained >= 1) platform::ReleaseInputDevice(t.device);
      t.device = 0;
      platform::ReleaseInputSystem(system);
    } else {
      // Ready: acquired, and the main thread may go on.
      t.acquired.store(1);
      t.system.store(system);
      t.reply->Set();
      t.wake->Wait();
      t.wake->Reset();
      while (!t.stop.load()) {
        // A command first, then the state, in the same pass. The command's
        // answer follows the state read, so that once a focus change
        // returns, the state it let through has been handed on.
        const uint64_t word = t.command.exchange(0);
        const uint32_t command = static_cast<uint32_t>(word & 0xFF);
        bool answer = false;
        if (command == kCommandUnacquire) {
          platform::UnacquireInputDevice(t.device);
          t.acquired.store(0);
          answer = true;
        } else if (command == kCommandAcquire) {
          const platform::Result acquire = platform::AcquireInputDevice(t.device);
          if (acquire != platform::kOk) {
            Status_Release(DInput_MakeStatus(acquire));
            // Tried again at the next wake-up, unless a new command came.
            uint64_t none = 0;
            t.command.compare_exchange_strong(none, word);
          } else {
            t.acquired.store(1);
            answer = true;
          }
        }
        if (platform::GetInputDeviceState(t.device, t.stateSize, t.buffer) == platform::kOk) t.handler(t.buffer);
        if (answer) Answer(t, word);
        t.wake->Wait();
        t.wake->Reset();
      }
      // The main thread closes the wake event after the join: it may still
      // be setting it now.
      platform::UnacquireInputDevice(t.device);
      platform::SetInputNotification(t.device, nullptr);
      platform::ReleaseInputDevice(t.device);
      t.device = 0;
      platform::ReleaseInputSystem(system);
    }
  }
  t.result = result;
  t.acquired.store(0);
  t.system.store(0);
  t.ended.store(1);
  t.reply->Set();
}

Status Start(DInputThread& t, DInputStateHandler handler) {
  if (t.system.load() != 0) return nullptr;  // already running
  if (platform::CreateManualEvent(t.reply) != platform::kOk) return &NoThreadStatus;
  t.handler = handler;
  t.result = nullptr;
  t.stop.store(0);
  t.acquired.store(0);
  t.command.store(0);
  t.answered.store(0);
  t.commandSerial = 0;
  t.ended.store(0);
  t.system.store(0);
  if (platform::StartThread(t.thread, [record = &t] { DeviceThread(record); }) != platform::kOk) {
    t.reply.reset();
    return &NoThreadStatus;
  }
  t.reply->Wait();
  t.reply->Reset();
  if (t.ended.load()) {
    // The thread failed while starting and is over.
    t.thread.join();
    t.reply.reset();
  }
  return t.result;
}

void Stop(DInputThread& t) {
  if (t.system.load() == 0) return;
  t.stop.store(1);
  t.wake->Set();
  while (!t.ended.load()) {
    t.reply->Wait();
    t.reply->Reset();
  }
  t.thread.join();
  t.wake.reset();
  t.reply.reset();
}

// Sends the command and waits (bounded) for its own answer.
void SendCommand(DInputThread& t, uint32_t command) {
  const uint64_t serial = ++t.commandSerial;
  t.command.store(PackCommand(serial, command));
  t.wake->Set();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kCommandWaitMs);
  while (t.answered.load() < serial) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return;
    if (t.reply->Wait(left.count())) t.reply->Reset();
  }
}

}  // namespace

void DInputStatus::Describe(char* buffer, size_t size) const {
  if (size == 0) return;
  const char* text = "DirectInput failure";
  switch (hresult_) {
    case 0x80040110u:
      text = "Aggregation not supported";
      break;
    case 0x8007000Eu:
      text = "Out of Memory";
      break;
    case 0x80070057u:
      text = "Invalid Parameters";
      break;
    default:
      break;
  }
  std::snprintf(buffer, size, "Direct Input Error: %s (0x%x)\n", text, hresult_);
}

Status DInput_MakeStatus(uint32_t hresult) {
  const Status s = Status_MakeHeap<DInputStatus>(hresult);
  return s == &OutOfMemoryStatus ? &NoMemoryStatus : s;
}

Status DInput_StartKeyboard(DInputStateHandler handler) { return Start(KeyboardThread(), handler); }
Status DInput_StartMouse(DInputStateHandler handler) { return Start(MouseThread(), handler); }
void DInput_StopKeyboard() { Stop(KeyboardThread()); }
void DInput_StopMouse() { Stop(MouseThread()); }

void DInput_SuspendKeyboard() {
  DInputThread& t = KeyboardThread();
  if (t.system.load() != 0 && t.acquired.load()) SendCommand(t, kCommandUnacquire);
}

void DInput_ResumeKeyboard() {
  DInputThread& t = KeyboardThread();
  if (t.system.load() != 0 && !t.acquired.load()) SendCommand(t, kCommandAcquire);
}

bool DInput_KeyboardRuns() { return KeyboardThread().system.load() != 0; }
bool DInput_MouseRuns() { return MouseThread().system.load() != 0; }
bool DInput_KeyboardAcquired() { return KeyboardThread().acquired.load() != 0; }

Status DInput_GetMouseCaps(platform::InputDeviceCaps* caps) {
  caps->size = sizeof(platform::InputDeviceCaps);
  const platform::Result hr = platform::GetInputDeviceCaps(MouseThread().device, caps);
  return hr == platform::kOk ? nullptr : DInput_MakeStatus(hr);
}

DEFINE_MODULE(DirectInputModule, {Module_NoInit, Noop}, {MemoryModule_Open, MemoryModule_Close})
