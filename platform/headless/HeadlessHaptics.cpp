// The headless force-feedback device: scripted devices, and every primitive
// started, stopped or changed recorded in order. A primitive plays for its
// delay + duration x iterations on the platform clock, or until stopped
// when its duration is 0.
#include <cstdio>
#include <map>
#include <mutex>
#include <utility>

#include "../common/HapticsBackend.h"
#include "platform/Clock.h"
#include "platform/Headless.h"

namespace platform::headless {
namespace {

// One started effect. It stays in the map after it ends or is stopped, until the devices are
// released or cleared.
struct Playing {
  std::string label;
  uint64_t startMs = 0, endMs = 0;  // endMs 0: until stopped
  bool stopped = false;
};

// The mutex guards all the fields. Handles start at 1 and count up, so the map's order is the
// order of starting.
struct HapticsState {
  std::mutex mutex;
  std::vector<FakeHapticDevice> devices;
  std::vector<std::string> calls;
  std::map<uint32_t, Playing> effects;
  uint32_t nextHandle = 1;
};

HapticsState& State() {
  static auto* state = new HapticsState;
  return *state;
}

// The caller holds the lock. A stop wins over the end time; otherwise the answer comes from the
// clock at the moment of asking.
bool IsPlaying(const Playing& p) {
  if (p.stopped) return false;
  return p.endMs == 0 || MonotonicMilliseconds() < p.endMs;
}

std::vector<HapticDeviceInfo> Devices(uint32_t joystickCount) {
  HapticsState& s = State();
  std::lock_guard guard(s.mutex);
  s.calls.push_back("devices " + std::to_string(joystickCount));
  std::vector<HapticDeviceInfo> out;
  // Scripted device i stands for joystick i, so no more devices are listed than there are
  // joysticks.
  for (size_t i = 0; i < s.devices.size() && i < joystickCount; ++i) {
    out.push_back({s.devices[i].productName, s.devices[i].kind, s.devices[i].forceAxes});
  }
  return out;
}

// Forgets the effects, after which their handles are unknown to Stop and PlayingNow. The scripted
// devices and the recorded calls stay.
void ReleaseDevices() {
  HapticsState& s = State();
  std::lock_guard guard(s.mutex);
  s.effects.clear();
}

Result Start(uint32_t device, const char* label, const HapticParams& params, uint32_t iterations, uint32_t* handle) {
  HapticsState& s = State();
  std::lock_guard guard(s.mutex);
  char line[128];
  std::snprintf(line, sizeof line, "start %s on %u x%u", label, device, iterations);
  s.calls.emplace_back(line);
  Playing p;
  p.label = label;
  p.startMs = MonotonicMilliseconds();
  // The delay counts once, the duration for each iteration: 100 ms delay and 500 ms three times
  // ends 1600 ms after the start. A duration of 0 leaves endMs at 0, which means until stopped.
  if (params.duration > 0) p.endMs = p.startMs + params.startDelay + uint64_t(params.duration) * iterations;
  *handle = s.nextHandle++;
  s.effects[*handle] = p;
  return kOk;
}

// An unknown handle fails and is not recorded. Stopping an effect that has already ended or been
// stopped succeeds and is recorded again.
Result Stop(uint32_t handle) {
  HapticsState& s = State();
  std::lock_guard guard(s.mutex);
  const auto it = s.effects.find(handle);
  if (it == s.effects.end()) return kFail;
  s.calls.push_back("stop " + it->second.label);
  it->second.stopped = true;
  return kOk;
}

// Records only the label; the new parameters are ignored, so the end time set at the start still
// holds.
void Update(uint32_t handle, const HapticParams&) {
  HapticsState& s = State();
  std::lock_guard guard(s.mutex);
  const auto it = s.effects.find(handle);
  if (it != s.effects.end()) s.calls.push_back("update " + it->second.label);
}

bool PlayingNow(uint32_t handle) {
  HapticsState& s = State();
  std::lock_guard guard(s.mutex);
  const auto it = s.effects.find(handle);
  return it != s.effects.end() && IsPlaying(it->second);
}

constexpr HapticsOps Table{Devices, ReleaseDevices, Start, Stop, Update, PlayingNow};

}  // namespace

const HapticsOps& HapticsOpsTable() { return Table; }

void SetHapticDevices(std::vector<FakeHapticDevice> devices) {
  HapticsState& s = State();
  std::lock_guard guard(s.mutex);
  s.devices = std::move(devices);
}

std::vector<std::string> TakeHapticCalls() {
  HapticsState& s = State();
  std::lock_guard guard(s.mutex);
  return std::exchange(s.calls, {});
}

std::vector<std::string> HapticsPlaying() {
  HapticsState& s = State();
  std::lock_guard guard(s.mutex);
  std::vector<std::string> out;
  // Labels come out in the order the effects were started.
  for (const auto& [handle, p] : s.effects) {
    if (IsPlaying(p)) out.push_back(p.label);
  }
  return out;
}

// nextHandle is not reset, so a handle from before the clear does not name one of the effects
// started next.
void ClearHaptics() {
  HapticsState& s = State();
  std::lock_guard guard(s.mutex);
  s.devices.clear();
  s.calls.clear();
  s.effects.clear();
}

}  // namespace platform::headless
