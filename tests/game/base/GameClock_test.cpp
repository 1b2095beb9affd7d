/*
 * Checks that the game clock sums its steps in microseconds and derives the tick count from that
 * sum, and that profile sections measure the platform clock. The clock and the profile arrays are
 * globals, so both clock tests reset before they count, and the profile test sets a manual clock
 * and releases it at the end.
 */
#include "game/base/GameClock.h"

#include <gtest/gtest.h>

#include "platform/Headless.h"

namespace {

TEST(GameClockTest, TicksAreFiftyASecondOfTheSummedSteps) {
  struct Case {
    std::vector<uint32_t> steps;
    uint64_t microseconds;
    uint32_t ticks;
  };
  // A tick is 20000 microseconds of the running sum, not of a single step: 10000 + 9999 + 1 gives
  // 1 tick. The last case sums past 32 bits.
  const Case cases[] = {
      {{19999}, 19999, 0},
      {{20000}, 20000, 1},
      {{1000000}, 1000000, 50},
      {{10000, 9999, 1}, 20000, 1},
      {{4000000000u, 4000000000u}, 8000000000ull, 400000},
  };
  for (const Case& c : cases) {
    GameClock_Reset();
    for (uint32_t step : c.steps) GameClock_Advance(step);
    EXPECT_EQ(GameClock.microseconds, c.microseconds);
    EXPECT_EQ(GameClock.ticks, c.ticks);
  }
  GameClock_Reset();
  EXPECT_EQ(GameClock.microseconds, 0u);
  EXPECT_EQ(GameClock.ticks, 0u);
}

TEST(GameClockTest, TicksKeepTheLowWordOfTheQuotient) {
  GameClock_Reset();
  // 2^32 ticks and 3 more: only the 3 are left in the tick word.
  const uint64_t target = ((1ull << 32) + 3) * 20000;
  while (GameClock.microseconds + 4000000000u <= target) GameClock_Advance(4000000000u);
  // The loop stops with less than 4000000000 to go, so the cast to 32 bits loses nothing.
  GameClock_Advance(static_cast<uint32_t>(target - GameClock.microseconds));
  EXPECT_EQ(GameClock.microseconds, target);
  EXPECT_EQ(GameClock.ticks, 3u);
}

TEST(ProfileTest, SectionsRecordTheRealTimeBetweenBeginAndEnd) {
  platform::headless::SetManualClock(1000);
  Profile_Begin(16, 0);
  Profile_Begin(16, 1);
  platform::headless::AdvanceClock(7);
  Profile_End(16, 0);
  EXPECT_EQ(ProfileElapsedTimes[16], 7000u);
  // The second argument picks a block of 27 sections, so section 16 of block 1 is entry 43.
  EXPECT_EQ(ProfileStartTimes[16 + 27], 1000000u);
  // An end without its begin counts from the section's last start.
  platform::headless::AdvanceClock(5);
  Profile_End(16, 0);
  EXPECT_EQ(ProfileElapsedTimes[16], 12000u);
  Profile_End(26, 2);
  EXPECT_EQ(ProfileElapsedTimes[26 + 54], 1012000u - ProfileStartTimes[26 + 54]);
  platform::headless::ReleaseClock();
}

}  // namespace
