// Shared between the clock and the timers: the manual clock of the headless
// backend and the registry of timer threads that `AdvanceClock` drives.
#pragma once

#include <atomic>
#include <cstdint>

namespace platform::detail {

extern std::atomic<bool> ManualClock;
extern std::atomic<uint64_t> ManualNowMs;

uint64_t RealMilliseconds();

// Wakes every timer thread so that it re-reads the clock mode.
void WakeAllTimers();

}  // namespace platform::detail
