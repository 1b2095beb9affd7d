// An auto-reset event: one waiter is released per Set, and the event resets.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace platform {

class Event {
 public:
  void Set();
  // Waits until set, or for at most timeoutMs (negative: forever). Returns
  // true when the event was set; the event is reset by the return.
  bool Wait(int64_t timeoutMs = -1);

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool set_ = false;
};

}  // namespace platform
