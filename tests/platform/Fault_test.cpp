/*
 * Arms a fault for the Nth check of its kind, counts checks until it fires, and sets an event
 * twice to see how many waits that releases.
 */
#include "platform/Fault.h"

#include <gtest/gtest.h>

#include "platform/Event.h"

namespace {

using platform::FaultKind;

TEST(FaultTest, FailsExactlyTheNthCallOfItsKind) {
  platform::ClearFaults();
  platform::InjectFault(FaultKind::TimerSchedule, 3, 0x1234);
  std::vector<platform::Result> results;
  for (int i = 0; i < 5; ++i) results.push_back(platform::CheckFault(FaultKind::TimerSchedule));
  // The fault fires on the third check and is then spent; the checks after it pass.
  EXPECT_EQ(results, (std::vector<platform::Result>{0, 0, 0x1234, 0, 0}));
  // Another kind has its own state.
  EXPECT_EQ(platform::CheckFault(FaultKind::TimerCaps), 0u);
}

TEST(FaultTest, CountZeroFailsEveryCallUntilCleared) {
  platform::InjectFault(FaultKind::TimerCaps, 0, 7);
  EXPECT_EQ(platform::CheckFault(FaultKind::TimerCaps), 7u);
  EXPECT_EQ(platform::CheckFault(FaultKind::TimerCaps), 7u);
  platform::ClearFaults();
  EXPECT_EQ(platform::CheckFault(FaultKind::TimerCaps), 0u);
}

TEST(EventTest, AutoResetsAfterReleasingOneWait) {
  platform::Event e;
  EXPECT_FALSE(e.Wait(0));
  e.Set();
  e.Set();
  EXPECT_TRUE(e.Wait(0));
  EXPECT_FALSE(e.Wait(0));
}

}  // namespace
