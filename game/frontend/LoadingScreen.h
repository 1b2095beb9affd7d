// The loading screen's state that outlives a load: the sixteen bar levels
// of its bars look, which the name entry page keeps flickering too, and the
// bars look itself, set when a new, loaded or network game starts and
// cleared by the level results. Drawing these is the loading screen's.
#pragma once

#include <cstdint>

inline constexpr int kLoadingBars = 16;

struct LoadingScreen {
  int8_t barLevels[kLoadingBars] = {};  // 0..127
  int32_t totalTime = 0;                // microseconds over every call
  uint8_t barsLook = 0;
};

extern LoadingScreen TheLoadingScreen;

// One step of the bars: each is kicked to 127 when the draw's low bits
// (mask) are 0, then loses level * (step >> 13) / 32, or drops to 0 when it
// is not above step >> 13.
void LoadingScreen_StepBars(LoadingScreen& screen, int32_t step, uint32_t kickMask);
