#include "platform/Event.h"

#include <chrono>

namespace platform {

void Event::Set() {
  std::lock_guard guard(mutex_);
  set_ = true;
  cv_.notify_one();
}

bool Event::Wait(int64_t timeoutMs) {
  std::unique_lock lock(mutex_);
  if (timeoutMs < 0) {
    cv_.wait(lock, [this] { return set_; });
  } else if (!cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return set_; })) {
    return false;
  }
  set_ = false;
  return true;
}

}  // namespace platform
