/*
 * Drives timer events with a hand-moved clock, so that their firing times are exact and no test
 * sleeps. A test schedules events, advances the clock and compares the log the callback filled.
 */
#include "platform/Timer.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/Headless.h"

namespace {

using platform::headless::AdvanceClock;

std::mutex LogMutex;
std::vector<std::string> Log;

// The user pointer is the timer's name, so an entry such as "b20" tells who fired and what the
// clock read at that moment.
void Note(void* user, uint32_t) {
  std::lock_guard guard(LogMutex);
  Log.push_back(static_cast<const char*>(user) + std::to_string(platform::MonotonicMilliseconds()));
}

class ManualClockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Log.clear();
    platform::headless::SetManualClock(0);
  }
  void TearDown() override { platform::headless::ReleaseClock(); }
};

TEST_F(ManualClockTest, EventsFireInTimeOrderAtTheirDueTimes) {
  char a[] = "a", b[] = "b";
  platform::TimerThread ta(Note, a), tb(Note, b);
  ASSERT_NE(ta.Schedule(30, true), 0u);
  ASSERT_NE(tb.Schedule(20, false), 0u);
  AdvanceClock(65);
  // The 30 ms event repeats at 30 and 60, its next being past 65; the 20 ms one fires once.
  EXPECT_EQ(Log, (std::vector<std::string>{"b20", "a30", "a60"}));
  EXPECT_EQ(platform::MonotonicMilliseconds(), 65u);
}

TEST_F(ManualClockTest, CancelledEventNeverFires) {
  char a[] = "a";
  platform::TimerThread t(Note, a);
  t.Schedule(10, true);
  AdvanceClock(10);
  t.Cancel();
  AdvanceClock(100);
  EXPECT_EQ(Log, (std::vector<std::string>{"a10"}));
}

TEST_F(ManualClockTest, EventIdsAreNeverZeroAndChangeOnEachSchedule) {
  char a[] = "a";
  platform::TimerThread t(Note, a);
  const uint32_t first = t.Schedule(5, false);
  // The first event is still pending here, as the clock has not moved.
  const uint32_t second = t.Schedule(5, false);
  EXPECT_NE(first, 0u);
  EXPECT_NE(second, 0u);
  EXPECT_NE(first, second);
}

}  // namespace
