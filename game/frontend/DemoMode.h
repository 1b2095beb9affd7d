// The attract mode's flag. The front end sets it after it has been idle and
// clears it when it opens; the level start runs the loading screen's fades
// while it is set.
#pragma once

#include <cstdint>

#include "game/frontend/LoadingScreen.h"

// 1 while the attract mode runs levels by itself (the front end owns it).
extern uint8_t DemoMode;
