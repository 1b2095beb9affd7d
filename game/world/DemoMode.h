// The attract mode's flag: while it is set the world runs levels by itself
// (the attract levels in turn, a wanderer for the camera to follow, the
// loading screen's fades at each level start). The front end sets it after
// it has been idle and clears it when it opens.
#pragma once

#include <cstdint>

// 1 while the attract mode runs levels by itself.
extern uint8_t DemoMode;
