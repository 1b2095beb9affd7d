/*
 * An event that resets itself: a Set stays pending until one Wait or TryTake consumes it, and
 * several Sets before that count as one. WaitEither parks a thread on two events through an
 * EventWaiter on its own stack, attached to both. Set signals attached waiters while it holds the
 * event's mutex, so Detach cannot return while a Set still uses the waiter.
 */
#include "platform/Event.h"

#include <algorithm>
#include <chrono>

namespace platform {

namespace detail {
// One thread waiting on two events: either one's Set wakes it.
struct EventWaiter {
  std::mutex mutex;
  std::condition_variable cv;
  bool signalled = false;
};
}  // namespace detail

void Event::Set() {
  std::lock_guard guard(mutex_);
  set_ = true;
  cv_.notify_one();
  for (detail::EventWaiter* w : waiters_) {
    // Lock order is event, then waiter; WaitEither lets go of the waiter's mutex before it calls
    // TryTake again.
    std::lock_guard waiterGuard(w->mutex);
    w->signalled = true;
    w->cv.notify_one();
  }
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

bool Event::TryTake() {
  std::lock_guard guard(mutex_);
  const bool was = set_;
  set_ = false;
  return was;
}

void Event::Attach(detail::EventWaiter* waiter) {
  std::lock_guard guard(mutex_);
  waiters_.push_back(waiter);
}

void Event::Detach(detail::EventWaiter* waiter) {
  std::lock_guard guard(mutex_);
  std::erase(waiters_, waiter);
}

int Event::WaitEither(Event& first, Event& second) {
  detail::EventWaiter waiter;
  first.Attach(&waiter);
  second.Attach(&waiter);
  int which;
  for (;;) {
    // A Set between these tests and the wait leaves `signalled` behind, so
    // no wake-up is lost.
    if (first.TryTake()) {
      which = 0;
      break;
    }
    if (second.TryTake()) {
      which = 1;
      break;
    }
    std::unique_lock lock(waiter.mutex);
    waiter.cv.wait(lock, [&] { return waiter.signalled; });
    waiter.signalled = false;
  }
  first.Detach(&waiter);
  second.Detach(&waiter);
  return which;
}

}  // namespace platform
