// Timers: a callback after a delay, once or periodically, on a thread of the
// timer's own. Stands in for the multimedia timer.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/Platform.h"

namespace platform {

struct TimerCaps {
  uint32_t periodMin;  // milliseconds
  uint32_t periodMax;
};

// Result 0 and the range, or a failure code.
Result GetTimerCaps(TimerCaps& caps);
Result BeginTimerPeriod(uint32_t periodMs);
Result EndTimerPeriod(uint32_t periodMs);

// One scheduled callback source. `Schedule` and `Cancel` never wait for a
// callback, so they may be called from the callback itself and from any
// thread. Destroying the object waits for a callback that is running on
// another thread; destroyed from inside its own callback it does not wait.
class TimerThread {
 public:
  // Called on the timer's thread with the id of the event that fired.
  using Callback = void (*)(void* user, uint32_t eventId);

  TimerThread(Callback callback, void* user);
  ~TimerThread();
  TimerThread(const TimerThread&) = delete;
  TimerThread& operator=(const TimerThread&) = delete;

  // Replaces any scheduled event with a new one firing after delayMs (once,
  // or every delayMs). Returns the new event's id, never 0, or 0 when the
  // system refuses it. A delay of 0 runs at 1 ms: a timer never spins.
  uint32_t Schedule(uint32_t delayMs, bool periodic);

  // Ends the scheduled event, if any. An event that is firing right now
  // still completes its callback.
  void Cancel();

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace platform
