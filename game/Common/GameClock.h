// The least of the game clock that drawing needs: its count of 50 Hz ticks.
// The game clock proper replaces this file.
#pragma once

#include <cstdint>

struct GameClockState {
  uint64_t microseconds;
  uint32_t ticks;
};

extern GameClockState GameClock;
