/*
 * Supplies the clock that the task loop reads and timers whose callbacks run on a platform timer
 * thread. A timer creates its thread on the first Start and keeps it across Stop, until Destroy.
 * The mutex orders these calls among themselves, while eventId is atomic because OnEvent changes
 * it without taking the mutex.
 */
#include "kit/core/Timer.h"

#include <new>
#include <system_error>

#include "kit/core/Catch.h"
#include "kit/core/Memory.h"
#include "platform/Clock.h"
#include "platform/Timer.h"

constinit uint32_t TimerPeriod = 0;

namespace {

constinit const StaticStatus TimerCapsStatus{kTimerNoCaps};
constinit const StaticStatus TimerScheduleStatus{kTimerScheduleFailed};

Status Timer_ClaimPeriod() {
  platform::TimerCaps caps{};
  if (platform::GetTimerCaps(caps) != platform::kOk) return &TimerCapsStatus;
  // At least 1 ms, but no more than the device's maximum: a reported minimum of 0 gives 1.
  uint32_t period = caps.periodMin < 1 ? 1 : caps.periodMin;
  if (period >= caps.periodMax) period = caps.periodMax;
  TimerPeriod = period;
  platform::BeginTimerPeriod(period);
  return nullptr;
}

void Timer_ReleasePeriod() { platform::EndTimerPeriod(TimerPeriod); }

}  // namespace

Timer::Timer(TimerCallback callback_, void* argument_, uint32_t periodic_, int32_t delayMs)
    : callback(callback_), argument(argument_), periodic(periodic_), delay(delayMs), eventId(0) {}

// Defined here because destroying the unique_ptr needs the complete TimerThread type, which the
// header only declares.
Timer::~Timer() = default;

void Timer::OnEvent(void* user, uint32_t firedId) {
  Timer* timer = static_cast<Timer*>(user);
  if (!timer->periodic) {
    // Only the event that fired is over: a Start that raced in keeps its id.
    uint32_t expected = firedId;
    timer->eventId.compare_exchange_strong(expected, 0);
  }
  // The callback may destroy the timer: nothing after it touches the object.
  timer->callback(timer->argument);
}

Status Timer::Start() {
  std::lock_guard guard(mutex_);
  if (destroying_) return nullptr;
  if (!thread_) {
    try {
      thread_ = std::make_unique<platform::TimerThread>(&Timer::OnEvent, this);
    } catch (const std::system_error&) {
      return &TimerScheduleStatus;
    }
  }
  // A delay below 1 ms runs at 1 ms rather than spinning.
  const uint32_t ms = delay > 0 ? static_cast<uint32_t>(delay) : 1;
  // An id of 0 means failure and is stored too, so the timer then reads as not scheduled.
  const uint32_t id = thread_->Schedule(ms, periodic != 0);
  eventId.store(id);
  return id == 0 ? &TimerScheduleStatus : nullptr;
}

Status Timer::Stop() {
  std::lock_guard guard(mutex_);
  if (eventId.load() != 0) {
    if (thread_) thread_->Cancel();
    eventId.store(0);
  }
  return nullptr;
}

Status Timer::Destroy() {
  std::unique_ptr<platform::TimerThread> thread;
  {
    std::lock_guard guard(mutex_);
    // The thread is taken out under the lock but ended after it is released: a running callback
    // may call Start or Stop, which need the mutex, and waiting for it with the mutex held would
    // deadlock.
    thread = std::move(thread_);
    destroying_ = true;
    eventId.store(0);
  }
  thread.reset();  // cancels, and waits for a running callback on another thread
  // Matches the placement new in Timer_Create, so only timers made there may be destroyed this
  // way.
  this->~Timer();
  Memory_Free(this);
  return nullptr;
}

// The division drops fractions: 2500 microseconds become 2 ms, and 500 become 0, which Start
// raises to 1 ms.
Status Timer_Create(Timer** out, TimerCallback callback, void* argument, uint32_t periodic, int32_t delayMicroseconds) {
  void* memory = nullptr;
  if (Status s = Memory_Alloc(&memory, sizeof(Timer))) return s;
  *out = new (memory) Timer(callback, argument, periodic, delayMicroseconds / 1000);
  return nullptr;
}

Status Timer_GetMicroseconds(uint64_t* out) {
  *out = platform::MonotonicMilliseconds() * 1000;
  return nullptr;
}

DEFINE_MODULE(TimerModule, {Timer_ClaimPeriod, Timer_ReleasePeriod}, {MemoryModule_Open, MemoryModule_Close},
              {CatchModule_Open, CatchModule_Close});
