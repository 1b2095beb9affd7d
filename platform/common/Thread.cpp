/*
 * Provides an event that stays set until it is reset, and reports failed creation of events and
 * threads as a Result instead of an exception.
 */
#include "platform/Thread.h"

#include <chrono>
#include <new>
#include <system_error>

#include "platform/Fault.h"

namespace platform {

void ManualEvent::Set() {
  std::lock_guard guard(mutex_);
  set_ = true;
  cv_.notify_all();
}

void ManualEvent::Reset() {
  std::lock_guard guard(mutex_);
  set_ = false;
}

// A negative timeout waits without limit, and 0 only polls; false means that the time ran out. The
// predicate keeps a spurious wake from ending the wait.
bool ManualEvent::Wait(int64_t timeoutMs) {
  std::unique_lock lock(mutex_);
  ++waiters_;
  bool set = true;
  if (timeoutMs < 0) {
    cv_.wait(lock, [this] { return set_; });
  } else {
    set = cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return set_; });
  }
  --waiters_;
  return set;
}

bool ManualEvent::IsSet() {
  std::lock_guard guard(mutex_);
  return set_;
}

bool ManualEvent::HasIdleWaiter() {
  std::lock_guard guard(mutex_);
  // A waiter that Set has woken may still be counted, so a set event has no idle waiter.
  return waiters_ > 0 && !set_;
}

Result CreateManualEvent(std::unique_ptr<ManualEvent>& out) {
  if (const Result code = CheckFault(FaultKind::EventCreate)) return code;
  out.reset(new (std::nothrow) ManualEvent);
  return out ? kOk : kFail;
}

Result StartThread(std::thread& out, std::function<void()> body) {
  if (const Result code = CheckFault(FaultKind::ThreadCreate)) return code;
  try {
    out = std::thread(std::move(body));
  } catch (const std::system_error&) {
    return kFail;
  }
  return kOk;
}

}  // namespace platform
