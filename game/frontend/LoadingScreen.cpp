#include "game/frontend/LoadingScreen.h"

#include "kit/core/FixMath.h"

constinit LoadingScreen TheLoadingScreen{};

void LoadingScreen_StepBars(LoadingScreen& screen, int32_t step, uint32_t kickMask) {
  const int32_t s = step >> 13;
  for (int8_t& level : screen.barLevels) {
    if ((static_cast<uint32_t>(FixMath_Random()) & kickMask) == 0) level = 127;
    level = level > s ? static_cast<int8_t>(level - level * s / 32) : 0;
  }
}
