// The audio front end: the one output over the backend in use.
#include <atomic>
#include <cstdlib>
#include <mutex>

#include "common/AudioBackend.h"
#include "platform/Fault.h"

namespace platform {
namespace {

const AudioOps& Ops() {
  static const AudioOps& ops = ActiveBackend() == Backend::Sdl ? sdl::AudioOpsTable() : headless::AudioOpsTable();
  return ops;
}

struct OutputState {
  std::mutex mutex;
  bool open = false;
  Result failure = kOk;  // a failed open, remembered
  uint32_t opens = 0;
};

OutputState& State() {
  static OutputState* state = new OutputState;
  return *state;
}

}  // namespace

Result OpenAudio() {
  OutputState& s = State();
  std::lock_guard guard(s.mutex);
  if (s.open) return kOk;
  if (s.failure != kOk) return s.failure;
  Result r = CheckFault(FaultKind::AudioOpen);
  if (r == kOk) r = Ops().open();
  if (r != kOk) {
    s.failure = r;
    return r;
  }
  s.open = true;
  // The process's end closes the device, before SDL itself is shut down
  // (whose exit handler was registered earlier, so runs later).
  if (s.opens++ == 0) std::atexit(CloseAudio);
  return kOk;
}

bool AudioIsOpen() {
  OutputState& s = State();
  std::lock_guard guard(s.mutex);
  return s.open;
}

void CloseAudio() {
  OutputState& s = State();
  std::lock_guard guard(s.mutex);
  if (s.open) Ops().close();
  s.open = false;
  s.failure = kOk;
}

uint32_t AudioDeviceOpens() {
  OutputState& s = State();
  std::lock_guard guard(s.mutex);
  return s.opens;
}

}  // namespace platform
