/*
 * Gives the time in milliseconds, either from the steady clock or, in manual mode, from a value
 * set by hand. Both mode changes wake the timer threads so that they re-read the mode.
 */
#include "platform/Clock.h"

#include <chrono>

#include "ClockState.h"
#include "platform/Headless.h"

namespace platform {
namespace detail {

std::atomic<bool> ManualClock{false};
std::atomic<uint64_t> ManualNowMs{0};

uint64_t RealMilliseconds() {
  using namespace std::chrono;
  // Offset so that the first readings are small but never 0.
  static const steady_clock::time_point start = steady_clock::now() - milliseconds(1);
  return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now() - start).count());
}

}  // namespace detail

uint64_t MonotonicMilliseconds() {
  if (detail::ManualClock.load(std::memory_order_acquire)) {
    return detail::ManualNowMs.load(std::memory_order_acquire);
  }
  return detail::RealMilliseconds();
}

namespace headless {

void SetManualClock(uint64_t nowMs) {
  // The value is stored before the flag: a reader that sees manual mode on then also sees this
  // value, not an older one.
  detail::ManualNowMs.store(nowMs, std::memory_order_release);
  detail::ManualClock.store(true, std::memory_order_release);
  detail::WakeAllTimers();
}

void ReleaseClock() {
  detail::ManualClock.store(false, std::memory_order_release);
  detail::WakeAllTimers();
}

}  // namespace headless
}  // namespace platform
