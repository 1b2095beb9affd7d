/*
 * Keeps the state of attached keyboards and mice in sources_ and the devices opened on them in
 * open_, joined by the instance number. The pump side changes a source and wakes its acquired
 * devices; a device thread then calls GetState, which copies the state out and clears woken, and
 * WaitIdle watches for that to happen. A device is created from a live system and needs a data
 * format and then Acquire before GetState works. One mutex guards all of it, and the methods
 * ending in Locked expect it to be held.
 */
#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "InputBackend.h"

namespace platform {

namespace {
// Adds as unsigned because signed overflow is undefined: 2147483647 plus 1 wraps to -2147483648.
int32_t Wrap(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
}  // namespace

void InputSources::Attach(uint32_t instance, InputDeviceType type, uint32_t buttons, uint32_t axes) {
  std::lock_guard guard(mutex_);
  if (instance == 0 || sources_.count(instance)) return;
  Source s;
  s.type = type;
  s.buttons = buttons;
  s.axes = axes;
  sources_.emplace(instance, s);
}

// Devices opened on the instance stay in open_; Acquire, GetCaps and an acquired device's GetState
// give kInputNotFound until it is attached again.
void InputSources::Detach(uint32_t instance) {
  std::lock_guard guard(mutex_);
  sources_.erase(instance);
}

void InputSources::DetachAll() {
  std::lock_guard guard(mutex_);
  sources_.clear();
}

std::vector<uint32_t> InputSources::Attached(InputDeviceType type) {
  std::lock_guard guard(mutex_);
  std::vector<uint32_t> out;
  for (const auto& [instance, source] : sources_) {
    if (source.type == type) out.push_back(instance);
  }
  return out;
}

void InputSources::WakeLocked(uint32_t instance) {
  for (auto& [handle, open] : open_) {
    if (open.instance != instance || !open.acquired) continue;
    open.woken = true;
    if (open.wake) open.wake->Set();
  }
}

void InputSources::SetKey(uint32_t instance, uint8_t code, bool down) {
  std::lock_guard guard(mutex_);
  auto it = sources_.find(instance);
  if (it == sources_.end() || it->second.type != InputDeviceType::Keyboard) return;
  // The high bit marks a key as down. A uint8_t code cannot leave the 256 entries, so it needs no
  // range check.
  it->second.keys[code] = down ? 0x80 : 0;
  WakeLocked(instance);
}

void InputSources::MoveMouse(uint32_t instance, int32_t dx, int32_t dy, int32_t dz) {
  std::lock_guard guard(mutex_);
  auto it = sources_.find(instance);
  if (it == sources_.end() || it->second.type != InputDeviceType::Mouse) return;
  // Movement is added up in each device, not in the source, so one device's read does not take it
  // from another.
  for (auto& [handle, open] : open_) {
    if (open.instance != instance || !open.acquired) continue;
    open.dx = Wrap(open.dx, dx);
    open.dy = Wrap(open.dy, dy);
    open.dz = Wrap(open.dz, dz);
  }
  WakeLocked(instance);
}

void InputSources::SetMouseButton(uint32_t instance, int index, bool down) {
  std::lock_guard guard(mutex_);
  auto it = sources_.find(instance);
  if (it == sources_.end() || it->second.type != InputDeviceType::Mouse || index < 0 || index > 3) return;
  it->second.mouseButtons[index] = down ? 0x80 : 0;
  WakeLocked(instance);
}

void InputSources::ReleaseAll() {
  std::lock_guard guard(mutex_);
  for (auto& [instance, source] : sources_) {
    // Worked out before the arrays are cleared; a source with nothing held wakes nobody.
    const bool held =
        std::any_of(std::begin(source.keys), std::end(source.keys), [](uint8_t k) { return k; }) ||
        std::any_of(std::begin(source.mouseButtons), std::end(source.mouseButtons), [](uint8_t b) { return b; });
    std::memset(source.keys, 0, sizeof source.keys);
    std::memset(source.mouseButtons, 0, sizeof source.mouseButtons);
    if (held) WakeLocked(instance);
  }
}

// Polls, and lets go of the mutex between looks so that device threads can get into GetState. The
// state is tested before the deadline, so a timeout of 0 still takes one look.
bool InputSources::WaitIdle(int64_t timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    bool idle = true;
    {
      std::lock_guard guard(mutex_);
      for (auto& [handle, open] : open_) {
        if (!open.acquired || !open.wake) continue;
        // A finished read is not enough, as the thread may still be working on the input; it must
        // also be waiting on its event again.
        if (open.woken || !open.wake->HasIdleWaiter()) {
          idle = false;
          break;
        }
      }
    }
    if (idle) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

Result InputSources::CreateSystem(InputSystem* out) {
  if (!out) return kInputInvalidParam;
  std::lock_guard guard(mutex_);
  *out = nextSystem_++;
  systems_.push_back(*out);
  return kOk;
}

void InputSources::ReleaseSystem(InputSystem system) {
  std::lock_guard guard(mutex_);
  // Devices created through the system stay open; only later Enum and CreateDevice calls with this
  // number are refused.
  std::erase(systems_, system);
}

Result InputSources::Enum(InputSystem system, InputDeviceType type, InputEnumCallback callback, void* user) {
  {
    std::lock_guard guard(mutex_);
    if (std::find(systems_.begin(), systems_.end(), system) == systems_.end() || !callback) {
      return kInputInvalidParam;
    }
  }
  // The callback runs without the lock: it may call back in.
  for (uint32_t instance : Attached(type)) {
    if (!callback(instance, user)) break;
  }
  return kOk;
}

Result InputSources::CreateDevice(InputSystem system, uint32_t instance, InputHandle* out) {
  std::lock_guard guard(mutex_);
  if (!out || std::find(systems_.begin(), systems_.end(), system) == systems_.end()) return kInputInvalidParam;
  if (!sources_.count(instance)) return kInputNotFound;
  const InputHandle handle = nextHandle_++;
  open_.emplace(handle, Open{instance});
  *out = handle;
  return kOk;
}

InputSources::Open* InputSources::FindLocked(InputHandle device) {
  auto it = open_.find(device);
  // Map entries do not move, but ReleaseDevice can erase this one, so the pointer is good only
  // while the lock is held.
  return it == open_.end() ? nullptr : &it->second;
}

Result InputSources::SetDataFormat(InputHandle device, InputFormat format) {
  std::lock_guard guard(mutex_);
  Open* open = FindLocked(device);
  if (!open || format < InputFormat::Keyboard || format > InputFormat::Mouse) return kInputInvalidParam;
  open->format = format;
  open->formatSet = true;
  return kOk;
}

Result InputSources::SetNotification(InputHandle device, ManualEvent* wake) {
  std::lock_guard guard(mutex_);
  Open* open = FindLocked(device);
  if (!open) return kInputInvalidParam;
  // The event is borrowed: it must live until it is replaced, set to null or the device is
  // released, because WakeLocked and WaitIdle call it.
  open->wake = wake;
  return kOk;
}

Result InputSources::Acquire(InputHandle device) {
  std::lock_guard guard(mutex_);
  Open* open = FindLocked(device);
  if (!open) return kInputInvalidParam;
  if (!open->formatSet) return kInputNotReady;
  if (!sources_.count(open->instance)) return kInputNotFound;
  // Movement starts from 0 on a fresh acquire; acquiring again while acquired keeps what has added
  // up.
  if (!open->acquired) {
    open->acquired = true;
    open->dx = open->dy = open->dz = 0;
  }
  return kOk;
}

Result InputSources::Unacquire(InputHandle device) {
  std::lock_guard guard(mutex_);
  Open* open = FindLocked(device);
  if (!open) return kInputInvalidParam;
  open->acquired = false;
  // Left set, the mark would come back with the next Acquire and keep WaitIdle waiting with no new
  // input to read.
  open->woken = false;
  return kOk;
}

Result InputSources::GetState(InputHandle device, uint32_t size, void* buffer) {
  std::lock_guard guard(mutex_);
  Open* open = FindLocked(device);
  if (!open || !buffer) return kInputInvalidParam;
  if (!open->acquired) return kInputNotAcquired;
  auto it = sources_.find(open->instance);
  if (it == sources_.end()) return kInputNotFound;
  open->woken = false;
  if (open->format == InputFormat::Keyboard) {
    if (size != sizeof it->second.keys) return kInputInvalidParam;
    std::memcpy(buffer, it->second.keys, size);
    return kOk;
  }
  if (size != sizeof(MouseState)) return kInputInvalidParam;
  MouseState state{open->dx, open->dy, open->dz, {}};
  std::memcpy(state.buttons, it->second.mouseButtons, 4);
  // Movement is handed out once: moves of 3 and 4 read as 7, and the next read gives 0. Buttons
  // keep their state.
  open->dx = open->dy = open->dz = 0;
  std::memcpy(buffer, &state, sizeof state);
  return kOk;
}

Result InputSources::GetCaps(InputHandle device, InputDeviceCaps* caps) {
  std::lock_guard guard(mutex_);
  Open* open = FindLocked(device);
  if (!open || !caps || caps->size != sizeof(InputDeviceCaps)) return kInputInvalidParam;
  auto it = sources_.find(open->instance);
  if (it == sources_.end()) return kInputNotFound;
  // Clears all that follows size, which the caller filled in and which was checked above.
  std::memset(reinterpret_cast<char*>(caps) + sizeof caps->size, 0, sizeof *caps - sizeof caps->size);
  caps->flags = 1;  // attached
  caps->deviceType = static_cast<uint32_t>(it->second.type);
  caps->buttons = it->second.type == InputDeviceType::Keyboard ? 256 : it->second.buttons;
  caps->axes = it->second.type == InputDeviceType::Keyboard ? 0 : it->second.axes;
  return kOk;
}

void InputSources::ReleaseDevice(InputHandle device) {
  std::lock_guard guard(mutex_);
  open_.erase(device);
}

}  // namespace platform
