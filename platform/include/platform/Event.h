// An auto-reset event: one waiter is released per Set, and the event resets.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

namespace platform {

namespace detail {
struct EventWaiter;
}

class Event {
 public:
  void Set();
  // Waits until set, or for at most timeoutMs (negative: forever). Returns
  // true when the event was set; the event is reset by the return.
  bool Wait(int64_t timeoutMs = -1);

  // Waits, without time-out, until either event is set, and resets that one
  // only. Returns 0 for first, 1 for second; when both are set, first wins.
  static int WaitEither(Event& first, Event& second);

 private:
  bool TryTake();
  void Attach(detail::EventWaiter* waiter);
  void Detach(detail::EventWaiter* waiter);

  std::mutex mutex_;
  std::condition_variable cv_;
  bool set_ = false;
  std::vector<detail::EventWaiter*> waiters_;  // threads in WaitEither
};

}  // namespace platform
