/*
 * Exercises timers in two ways. Most tests use a manual clock, where advancing it fires whatever
 * is due, so the counts are exact. The thread tests use the real clock, because they are about
 * callbacks that overlap with Stop, Start and Destroy on other threads or inside the callback
 * itself. A timer is created, started, perhaps stopped, and destroyed while the module is open. It
 * hands its callback a bare pointer, so the object behind that pointer has to outlive the timer.
 */
#include "kit/core/Timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "kit/core/Catch.h"
#include "platform/Event.h"
#include "platform/Fault.h"
#include "platform/Headless.h"
#include "support/TestSupport.h"

// A module that needs the timer, to see a failed timer open travel up.
DEFINE_MODULE(TimerUserModule, {Module_NoInit, Noop}, {TimerModule_Open, TimerModule_Close});

namespace {

using platform::headless::AdvanceClock;

struct Counter {
  // Atomic, so the count can be read by the test whichever thread runs the callback.
  std::atomic<int> fired{0};
  static void Callback(void* argument) { static_cast<Counter*>(argument)->fired++; }
};

class TimerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::headless::SetManualClock(1000);
    ASSERT_STATUS(TimerModule_Open(), 0);
  }
  void TearDown() override {
    TimerModule_Close();
    platform::headless::ReleaseClock();
    // Some tests leave an injected fault set when they end. Clearing it here keeps it from
    // reaching the next test.
    platform::ClearFaults();
  }

  Timer* Make(Counter& counter, bool periodic, int32_t delayMicroseconds) {
    Timer* timer = nullptr;
    // A failed create is recorded without stopping the test, and the caller then gets null.
    EXPECT_STATUS(Timer_Create(&timer, Counter::Callback, &counter, periodic, delayMicroseconds), 0);
    return timer;
  }
};

TEST(TimerModuleTest, PeriodFollowsTheCapabilities) {
  struct Case {
    uint32_t min, max, period;
  } cases[] = {
      {0, 1000000, 1}, {1, 1000000, 1}, {4, 1000000, 4}, {5, 5, 5}, {10, 3, 3}, {0, 0, 0},
  };
  for (const Case& c : cases) {
    platform::headless::SetTimerCaps(c.min, c.max);
    ASSERT_STATUS(TimerModule_Open(), 0);
    EXPECT_EQ(TimerPeriod, c.period) << "caps " << c.min << ".." << c.max;
    EXPECT_EQ(platform::headless::ClaimedTimerPeriods(), std::vector<uint32_t>{c.period});
    TimerModule_Close();
    EXPECT_TRUE(platform::headless::ClaimedTimerPeriods().empty()) << "period not released";
  }
  // The capabilities outlive the module, so later tests would otherwise open with the last case's
  // 0..0.
  platform::headless::ResetTimerCaps();
}

TEST(TimerModuleTest, UnreadableCapabilitiesFailEveryDependentOpen) {
  testsupport::CaptureReports reports;
  platform::InjectFault(platform::FaultKind::TimerCaps, 1, platform::kFail);
  EXPECT_STATUS(TimerUserModule_Open(), 0x500);
  platform::ClearFaults();
  // The failure passes through two modules on its way up but is reported once. Both reference
  // counts must return to 0, or a later open would take a failed module for an open one.
  EXPECT_EQ(reports.Codes(), std::vector<StatusCode>{0x500});
  EXPECT_EQ(TimerModule.referenceCount, 0);
  EXPECT_EQ(TimerUserModule.referenceCount, 0);
}

TEST_F(TimerTest, CreateStoresTheDelayInMilliseconds) {
  Counter counter;
  struct Case {
    int32_t microseconds, ms;
  } cases[] = {{20000, 20}, {999, 0}, {1999, 1}, {0, 0}};
  for (const Case& c : cases) {
    Timer* timer = Make(counter, true, c.microseconds);
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->delay, c.ms);
    EXPECT_EQ(timer->eventId, 0u);
    EXPECT_EQ(timer->argument, &counter);
    timer->Destroy();
  }
}

TEST_F(TimerTest, CreateWithoutMemoryWritesNothing) {
  Counter counter;
  // A marker that is compared and never dereferenced. It shows that a failed create leaves the
  // caller's pointer as it was, not even setting it to null.
  Timer* timer = reinterpret_cast<Timer*>(0x1234);
  platform::InjectFault(platform::FaultKind::MemoryAlloc, 1, 1);
  EXPECT_STATUS(Timer_Create(&timer, Counter::Callback, &counter, 0, 1000), 0x100);
  EXPECT_EQ(timer, reinterpret_cast<Timer*>(0x1234));
}

TEST_F(TimerTest, RefusedScheduleGives0x501) {
  Counter counter;
  Timer* timer = Make(counter, false, 5000);
  platform::InjectFault(platform::FaultKind::TimerSchedule, 1, platform::kFail);
  EXPECT_STATUS(timer->Start(), 0x501);
  // The id must stay 0 after a refused start, since a non-zero id marks a scheduled event. Moving
  // the clock well past the 5 ms delay then confirms that nothing was queued.
  EXPECT_EQ(timer->eventId, 0u);
  AdvanceClock(100);
  EXPECT_EQ(counter.fired, 0);
  timer->Destroy();
}

TEST_F(TimerTest, OneShotFiresOnceThenCanBeStartedAgain) {
  Counter counter;
  Timer* timer = Make(counter, false, 20000);
  ASSERT_STATUS(timer->Start(), 0);
  EXPECT_NE(timer->eventId, 0u);
  // Stopping at 19 ms and then adding 1 pins the firing to exactly 20 ms.
  AdvanceClock(19);
  EXPECT_EQ(counter.fired, 0);
  AdvanceClock(1);
  EXPECT_EQ(counter.fired, 1);
  // A one-shot timer clears its own id when it fires, which is why Stop has nothing to do below
  // and Start can schedule it anew.
  EXPECT_EQ(timer->eventId, 0u);
  AdvanceClock(100);
  EXPECT_EQ(counter.fired, 1);

  EXPECT_STATUS(timer->Stop(), 0);  // nothing scheduled: does nothing
  ASSERT_STATUS(timer->Start(), 0);
  AdvanceClock(20);
  EXPECT_EQ(counter.fired, 2);
  timer->Destroy();
}

TEST_F(TimerTest, PeriodicFiresEveryDelayUntilStopped) {
  Counter counter;
  Timer* timer = Make(counter, true, 20000);
  ASSERT_STATUS(timer->Start(), 0);
  AdvanceClock(100);
  // 100 ms at 20 ms each gives five calls within a single advance. Unlike a one-shot, the timer
  // keeps its event id in between.
  EXPECT_EQ(counter.fired, 5);
  EXPECT_NE(timer->eventId, 0u);
  EXPECT_STATUS(timer->Stop(), 0);
  EXPECT_EQ(timer->eventId, 0u);
  AdvanceClock(100);
  EXPECT_EQ(counter.fired, 5);
  timer->Destroy();
}

TEST_F(TimerTest, StartingAScheduledTimerReplacesItsEvent) {
  Counter counter;
  Timer* timer = Make(counter, false, 20000);
  ASSERT_STATUS(timer->Start(), 0);
  const uint32_t first = timer->eventId;
  AdvanceClock(10);
  ASSERT_STATUS(timer->Start(), 0);
  EXPECT_NE(timer->eventId, first);
  // The restart at 10 ms moved the due time to 30. The clock is now at 25, past the old due time
  // and short of the new one.
  AdvanceClock(15);  // the first event would have fired at 20
  EXPECT_EQ(counter.fired, 0);
  AdvanceClock(5);
  EXPECT_EQ(counter.fired, 1);
  timer->Destroy();
}

TEST_F(TimerTest, DelayRoundingToZeroRunsAtOneMillisecond) {
  Counter counter;
  // 999 microseconds is stored as a delay of 0, yet the timer is scheduled at 1 ms, so 10 ms
  // brings ten calls.
  Timer* timer = Make(counter, true, 999);
  ASSERT_STATUS(timer->Start(), 0);
  AdvanceClock(10);
  EXPECT_EQ(counter.fired, 10);
  timer->Destroy();
}

TEST_F(TimerTest, ClockReadsWholeMillisecondsAsMicroseconds) {
  uint64_t a = 0, b = 0;
  EXPECT_STATUS(Timer_GetMicroseconds(&a), 0);
  EXPECT_STATUS(Timer_GetMicroseconds(&b), 0);
  // The manual clock stands at 1000 ms. It does not move between the two readings, so they must be
  // equal.
  EXPECT_EQ(a, 1000000u);
  EXPECT_EQ(a, b);
  AdvanceClock(3);
  EXPECT_STATUS(Timer_GetMicroseconds(&b), 0);
  EXPECT_EQ(b - a, 3000u);
  // Past the 24.8 days where a signed 32-bit millisecond count turns negative.
  platform::headless::SetManualClock(0x80000000ull + 5);
  EXPECT_STATUS(Timer_GetMicroseconds(&b), 0);
  // The product is about 2.1 million million, far beyond 32 bits, so the conversion has to be done
  // in 64 bits.
  EXPECT_EQ(b, (0x80000000ull + 5) * 1000);
}

TEST(TimerRealClockTest, RealClockReadingsAreWholeThousands) {
  uint64_t previous = 0;
  for (int i = 0; i < 1000; ++i) {
    uint64_t now = 0;
    Timer_GetMicroseconds(&now);
    EXPECT_EQ(now % 1000, 0u);
    // Equal readings are allowed, because many passes of this loop fit within one millisecond.
    EXPECT_GE(now, previous);
    previous = now;
  }
}

// These run on the real clock: the point is the threads.
class TimerThreadsTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_STATUS(TimerModule_Open(), 0); }
  void TearDown() override { TimerModule_Close(); }
};

struct Slow {
  platform::Event entered;
  std::atomic<bool> done{false};
  static void Callback(void* argument) {
    Slow* s = static_cast<Slow*>(argument);
    // Signals before sleeping, so the test can call Destroy while this callback is still running.
    // done is set only after the sleep, and would still be false if Destroy returned early.
    s->entered.Set();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    s->done = true;
  }
};

TEST_F(TimerThreadsTest, DestroyWaitsForARunningCallback) {
  Slow slow;
  Timer* timer = nullptr;
  ASSERT_STATUS(Timer_Create(&timer, Slow::Callback, &slow, 0, 1000), 0);
  ASSERT_STATUS(timer->Start(), 0);
  // The wait is bounded, so a timer that never fires fails the test and does not hang it.
  ASSERT_TRUE(slow.entered.Wait(5000));
  timer->Destroy();
  EXPECT_TRUE(slow.done);
}

struct SelfDestroying {
  Timer* timer = nullptr;
  platform::Event destroyed;
  static void Callback(void* argument) {
    SelfDestroying* s = static_cast<SelfDestroying*>(argument);
    s->timer->Destroy();
    // Reached only if Destroy returned. Waiting for the running callback here would mean waiting
    // for itself, and the test would see its own wait run out. The event belongs to the test's
    // object, so it can be used after the timer is gone.
    s->destroyed.Set();
  }
};

TEST_F(TimerThreadsTest, DestroyFromItsOwnCallbackDoesNotWaitForItself) {
  SelfDestroying self;
  // The timer pointer is stored before Start, so the callback finds it set. The callback does the
  // destroying, so the test must not do it again.
  ASSERT_STATUS(Timer_Create(&self.timer, SelfDestroying::Callback, &self, 1, 1000), 0);
  ASSERT_STATUS(self.timer->Start(), 0);
  EXPECT_TRUE(self.destroyed.Wait(5000));
}

struct Restarting {
  Timer* timer = nullptr;
  std::atomic<int> fired{0};
  static void Callback(void* argument) {
    Restarting* r = static_cast<Restarting*>(argument);
    r->fired++;
    // As a repeat control does: stop and restart its own timer from inside.
    r->timer->Stop();
    r->timer->Start();
  }
};

TEST_F(TimerThreadsTest, StartAndStopAreSafeFromTheCallbackAndOtherThreads) {
  Restarting r;
  ASSERT_STATUS(Timer_Create(&r.timer, Restarting::Callback, &r, 1, 1000), 0);
  ASSERT_STATUS(r.timer->Start(), 0);
  // Competes with the callback, which stops and restarts the same timer. Both sides only read
  // r.timer, which was set before the first start.
  std::thread other([&] {
    for (int i = 0; i < 200; ++i) {
      r.timer->Stop();
      r.timer->Start();
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
  });
  other.join();
  // Each start puts the 1 ms event off again, so restarts this close together may keep it from
  // firing while the thread runs. After the join the timer gets up to five seconds to fire once.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (r.fired == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_GT(r.fired, 0);
  r.timer->Destroy();
}

}  // namespace
