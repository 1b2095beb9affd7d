#include "platform/Run.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string_view>
#include <thread>

#include "platform/Clock.h"
#include "platform/NetProvider.h"

namespace {

// An unattended headless run over ENet: the clock is the real one (it moves
// between passes, as the peers' clocks do) and a pass takes a step's time.
// The provider is chosen once per process, so this case sets it first.
TEST(RunTest, AnUnattendedRunOverEnetGoesInRealTime) {
  setenv("ZOLTARIC_NET", "enet", 1);
  setenv("ZOLTARIC_FRAMES", "100", 1);
  setenv("ZOLTARIC_STEP_MS", "20", 1);
  ASSERT_EQ(std::string_view(platform::NetProviderName()), "enet") << "the provider was chosen before this case";
  platform::BeginRun();
  const auto start = std::chrono::steady_clock::now();
  const uint64_t clockStart = platform::MonotonicMilliseconds();
  constexpr int kPasses = 6;
  for (int i = 0; i < kPasses; ++i) ASSERT_TRUE(platform::MainLoopPass());
  const auto paced = std::chrono::steady_clock::now() - start;
  // The first pass starts the pace; each later one waits out its step.
  EXPECT_GE(paced, std::chrono::milliseconds(20 * (kPasses - 1)));
  // A pass that came late is not followed by a burst: the next still waits.
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  ASSERT_TRUE(platform::MainLoopPass());
  const auto late = std::chrono::steady_clock::now();
  ASSERT_TRUE(platform::MainLoopPass());
  EXPECT_GE(std::chrono::steady_clock::now() - late, std::chrono::milliseconds(15));
  // The game's clock went by the real time, the sleep without a pass too.
  const auto real = std::chrono::steady_clock::now() - start;
  const uint64_t moved = platform::MonotonicMilliseconds() - clockStart;
  EXPECT_GE(moved + 2, uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(real).count()));
  platform::EndRun();
  unsetenv("ZOLTARIC_STEP_MS");
  unsetenv("ZOLTARIC_FRAMES");
  unsetenv("ZOLTARIC_NET");
}

}  // namespace
