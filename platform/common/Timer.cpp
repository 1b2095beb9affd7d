/*
 * Runs callbacks at their deadlines, with one thread for each timer, on either the real clock or a
 * manual one. Schedule and Cancel change the shared state under its mutex and wake the thread,
 * which looks at everything afresh on each pass. The registry lets WakeAllTimers and AdvanceClock
 * reach the timers; its mutex is taken before a state's, never the other way round. On the manual
 * clock AdvanceClock grants one event at a time and waits for its callback to complete.
 */
#include "platform/Timer.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "ClockState.h"
#include "platform/Clock.h"
#include "platform/Fault.h"
#include "platform/Headless.h"

namespace platform {

struct TimerThread::State {
  std::mutex mutex;
  std::condition_variable wake;      // schedule changes, quit, clock grants
  std::condition_variable finished;  // a callback has completed
  Callback callback = nullptr;
  void* user = nullptr;
  uint32_t eventId = 0;  // 0: nothing scheduled
  bool periodic = false;
  uint32_t delayMs = 0;
  uint64_t deadlineMs = 0;
  bool quit = false;
  bool granted = false;    // manual clock: AdvanceClock lets the event fire
  uint64_t completed = 0;  // callbacks completed so far
  std::thread thread;
};

namespace {

std::atomic<uint32_t> NextEventId{1};

uint32_t NewEventId() {
  uint32_t id;
  // Skips 0 when the counter wraps, because 0 stands for nothing scheduled.
  do {
    id = NextEventId.fetch_add(1, std::memory_order_relaxed);
  } while (id == 0);
  return id;
}

struct Registry {
  std::mutex mutex;
  // Weak, so that the registry does not keep a destroyed timer's state alive.
  std::vector<std::weak_ptr<TimerThread::State>> timers;
};

Registry& TheRegistry() {
  static Registry* registry = new Registry;  // outlives every static timer
  return *registry;
}

struct CapsState {
  std::mutex mutex;
  TimerCaps caps{1, 1000000};
  std::vector<uint32_t> claimed;
};

CapsState& Caps() {
  static CapsState* caps = new CapsState;
  return *caps;
}

// Holds its own share of the state, which must outlive a timer destroyed from inside its callback.
void Run(std::shared_ptr<TimerThread::State> s) {
  std::unique_lock lock(s->mutex);
  while (!s->quit) {
    if (s->eventId == 0) {
      s->wake.wait(lock);
      continue;
    }
    const bool manual = detail::ManualClock.load(std::memory_order_acquire);
    if (manual) {
      if (!s->granted) {
        s->wake.wait(lock);
        continue;
      }
      s->granted = false;
    } else {
      const uint64_t now = detail::RealMilliseconds();
      if (now < s->deadlineMs) {
        s->wake.wait_for(lock, std::chrono::milliseconds(s->deadlineMs - now));
        continue;
      }
    }
    const uint32_t fired = s->eventId;
    if (s->periodic) {
      // Counted from the last deadline and not from now, so small delays do not add up.
      s->deadlineMs += s->delayMs;
      if (!manual) {
        // A thread that fell far behind resumes the beat instead of bursting.
        const uint64_t now = detail::RealMilliseconds();
        // With a delay of 10, a deadline just moved to 110 and a clock at 150, 120 is below 150
        // and the next beat is at 160. At 115 the deadline stays 110 and the missed beat fires at
        // once.
        if (s->deadlineMs + s->delayMs < now) s->deadlineMs = now + s->delayMs;
      }
    } else {
      // Cleared before the callback runs, so an event that the callback schedules is not wiped out
      // afterwards.
      s->eventId = 0;
    }
    // The callback may call Schedule or Cancel, which take this mutex.
    lock.unlock();
    s->callback(s->user, fired);
    lock.lock();
    ++s->completed;
    s->finished.notify_all();
  }
}

}  // namespace

namespace detail {

void WakeAllTimers() {
  Registry& r = TheRegistry();
  std::lock_guard guard(r.mutex);
  for (auto& weak : r.timers) {
    if (auto s = weak.lock()) {
      std::lock_guard stateGuard(s->mutex);
      s->wake.notify_all();
    }
  }
}

}  // namespace detail

TimerThread::TimerThread(Callback callback, void* user) : state_(std::make_shared<State>()) {
  state_->callback = callback;
  state_->user = user;
  {
    Registry& r = TheRegistry();
    std::lock_guard guard(r.mutex);
    r.timers.push_back(state_);
  }
  // Started last, since the thread reads the callback and the user pointer.
  state_->thread = std::thread(Run, state_);
}

TimerThread::~TimerThread() {
  {
    Registry& r = TheRegistry();
    std::lock_guard guard(r.mutex);
    std::erase_if(r.timers, [this](const std::weak_ptr<State>& w) {
      auto s = w.lock();
      return !s || s == state_;
    });
  }
  bool ownThread;
  {
    std::lock_guard guard(state_->mutex);
    state_->quit = true;
    state_->eventId = 0;
    state_->wake.notify_all();
    ownThread = state_->thread.get_id() == std::this_thread::get_id();
  }
  // From inside its own callback the thread cannot be joined; it ends by
  // itself once the callback returns, keeping the state alive until then.
  if (ownThread) {
    state_->thread.detach();
  } else {
    // Waits for a running callback to return, so the caller must hold no lock that the callback
    // needs. The state's mutex is already released, as the thread has to take it to see quit.
    state_->thread.join();
  }
}

// Replaces whatever was scheduled before. A delay of 0 becomes 1, and a return of 0 means that
// nothing was scheduled.
uint32_t TimerThread::Schedule(uint32_t delayMs, bool periodic) {
  if (CheckFault(FaultKind::TimerSchedule) != kOk) return 0;
  std::lock_guard guard(state_->mutex);
  state_->delayMs = std::max<uint32_t>(delayMs, 1);
  state_->periodic = periodic;
  state_->deadlineMs = MonotonicMilliseconds() + state_->delayMs;
  // A grant meant for the previous event must not fire this one.
  state_->granted = false;
  state_->eventId = NewEventId();
  state_->wake.notify_all();
  return state_->eventId;
}

// Does not wait: a callback that has already begun still runs to its end.
void TimerThread::Cancel() {
  std::lock_guard guard(state_->mutex);
  state_->eventId = 0;
  state_->granted = false;
  state_->wake.notify_all();
}

Result GetTimerCaps(TimerCaps& caps) {
  if (Result r = CheckFault(FaultKind::TimerCaps); r != kOk) return r;
  std::lock_guard guard(Caps().mutex);
  caps = Caps().caps;
  return kOk;
}

Result BeginTimerPeriod(uint32_t periodMs) {
  std::lock_guard guard(Caps().mutex);
  Caps().claimed.push_back(periodMs);
  return kOk;
}

Result EndTimerPeriod(uint32_t periodMs) {
  std::lock_guard guard(Caps().mutex);
  auto& claimed = Caps().claimed;
  auto it = std::find(claimed.begin(), claimed.end(), periodMs);
  if (it == claimed.end()) return kFail;
  // Removes one claim only, so a period begun twice has to be ended twice.
  claimed.erase(it);
  return kOk;
}

namespace headless {

void SetTimerCaps(uint32_t periodMin, uint32_t periodMax) {
  std::lock_guard guard(Caps().mutex);
  Caps().caps = {periodMin, periodMax};
}

void ResetTimerCaps() { SetTimerCaps(1, 1000000); }

std::vector<uint32_t> ClaimedTimerPeriods() {
  std::lock_guard guard(Caps().mutex);
  return Caps().claimed;
}

// Steps through the due events in order of deadline: from 0, an advance of 25 with a period of 10
// fires at 10 and 20 and ends at 25. A clock still running is first frozen at its present time.
void AdvanceClock(uint64_t ms) {
  if (!detail::ManualClock.load()) SetManualClock(MonotonicMilliseconds());
  const uint64_t target = detail::ManualNowMs.load() + ms;
  for (;;) {
    // The earliest event due by the target; ties go to the older timer.
    std::shared_ptr<TimerThread::State> next;
    uint64_t due = 0;
    {
      Registry& r = TheRegistry();
      std::lock_guard guard(r.mutex);
      for (auto& weak : r.timers) {
        auto s = weak.lock();
        if (!s) continue;
        std::lock_guard stateGuard(s->mutex);
        if (s->eventId != 0 && s->deadlineMs <= target && (!next || s->deadlineMs < due)) {
          next = s;
          due = s->deadlineMs;
        }
      }
    }
    if (!next) break;
    // The larger of the two, so an overdue event does not turn the clock back.
    detail::ManualNowMs.store(std::max(due, detail::ManualNowMs.load()));
    std::unique_lock lock(next->mutex);
    // The state was unlocked after the search, so the event may have been cancelled or moved; the
    // search then starts again.
    if (next->eventId == 0 || next->deadlineMs != due) continue;  // changed meanwhile
    const uint64_t before = next->completed;
    next->granted = true;
    next->wake.notify_all();
    // Waiting for the callback lets the next search see what it scheduled or cancelled.
    next->finished.wait(lock, [&] { return next->completed != before || next->quit; });
  }
  detail::ManualNowMs.store(target);
}

}  // namespace headless
}  // namespace platform
