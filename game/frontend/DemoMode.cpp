#include "game/frontend/DemoMode.h"

constinit uint8_t LoadingScreenPhases[3] = {0, 0, 0};

namespace {
constinit int PhaseSteps = 0;
}  // namespace

Status LoadingScreen_OnProgress(File*, uint32_t, int32_t) {
  for (uint8_t& phase : LoadingScreenPhases) {
    if (!phase) continue;
    // A phase shows four frames of the animation.
    if (++PhaseSteps >= 4) {
      phase = 0;
      PhaseSteps = 0;
    }
    return nullptr;
  }
  return nullptr;
}
