#include "platform/Event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

TEST(Event, WaitEitherTakesOnlyTheOneThatWasSet) {
  platform::Event a, b;
  b.Set();
  EXPECT_EQ(platform::Event::WaitEither(a, b), 1);
  a.Set();
  b.Set();
  EXPECT_EQ(platform::Event::WaitEither(a, b), 0);  // both set: the first wins
  EXPECT_TRUE(b.Wait(0));                           // and the second stays set
  EXPECT_FALSE(a.Wait(0));
}

TEST(Event, WaitEitherWakesOnASetFromAnotherThread) {
  platform::Event a, b;
  std::atomic<int> woke{-1};
  std::thread waiter([&] { woke = platform::Event::WaitEither(a, b); });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(woke.load(), -1);
  b.Set();
  waiter.join();
  EXPECT_EQ(woke.load(), 1);
  // Many rounds: no wake-up is lost between the test and the wait.
  for (int i = 0; i < 2000; ++i) {
    std::thread w([&] { woke = platform::Event::WaitEither(a, b); });
    a.Set();
    w.join();
    ASSERT_EQ(woke.load(), 0);
  }
}

}  // namespace
