// The microsecond clock, and timers that call a function after a delay, once
// or periodically, on a timer thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "kit/core/Module.h"
#include "kit/core/Status.h"

namespace platform {
class TimerThread;
}

// The timer resolution cannot be claimed; a timer cannot be scheduled.
inline constexpr StatusCode kTimerNoCaps = 0x500;
inline constexpr StatusCode kTimerScheduleFailed = 0x501;

using TimerCallback = void (*)(void* argument);

// The timer resolution in milliseconds claimed when TimerModule opens.
extern uint32_t TimerPeriod;

class Timer {
 public:
  TimerCallback callback;
  void* argument;
  uint32_t periodic;              // non-zero: every delay; 0: once
  int32_t delay;                  // milliseconds
  std::atomic<uint32_t> eventId;  // 0: not scheduled; written by the timer thread too

  // Replaces any scheduled event with a new one. 0x501 when it cannot be
  // scheduled. Never waits for a callback: safe from the callback itself and
  // against Stop on other threads.
  Status Start();
  // Always success. Never waits.
  Status Stop();
  // Ends the timer and frees it. Waits for a callback running on another
  // thread; from inside its own callback it does not wait. Always success.
  Status Destroy();

  Timer(TimerCallback callback, void* argument, uint32_t periodic, int32_t delayMs);
  ~Timer();

 private:
  static void OnEvent(void* timer, uint32_t firedId);

  std::mutex mutex_;  // guards thread_; never held while a callback is awaited
  std::unique_ptr<platform::TimerThread> thread_;
  bool destroying_ = false;  // a callback that races Destroy schedules nothing
};

// Allocates a timer (nothing scheduled yet) with delay = microseconds / 1000.
// Out of memory returns the out-of-memory status and writes nothing.
Status Timer_Create(Timer** out, TimerCallback callback, void* argument, uint32_t periodic, int32_t delayMicroseconds);

// The current time in microseconds: whole milliseconds of a monotonic 64-bit
// clock, times 1000. Always success.
Status Timer_GetMicroseconds(uint64_t* out);

DECLARE_MODULE(TimerModule);
