// The game's own running time, moved only by the steps the game hands it, so
// it stands still while the game is paused; and the profiling timers, which
// record how long named sections of a frame took in real microseconds.
#pragma once

#include <cstdint>

#include "kit/core/Module.h"
#include "kit/core/Status.h"

struct GameClockState {
  uint64_t microseconds;
  uint32_t ticks;  // 50 a second: the low 32 bits of microseconds / 20000
};

extern GameClockState GameClock;

Status GameClock_Reset();
Status GameClock_Advance(uint32_t microseconds);

inline constexpr int kProfileGroups = 3;
inline constexpr int kProfileSections = 27;

// Entry slot + 27 x group of each.
extern uint64_t ProfileStartTimes[kProfileGroups * kProfileSections];
extern uint64_t ProfileElapsedTimes[kProfileGroups * kProfileSections];

void Profile_Begin(int slot, int group);
void Profile_End(int slot, int group);

DECLARE_MODULE(GameClockModule);
