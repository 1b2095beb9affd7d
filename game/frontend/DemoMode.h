// The attract mode's flag and the loading screen's animation as the level
// start drives them. The front end sets the flag after it has been idle and
// clears it when it opens; the loading screen's page comes with the screens.
#pragma once

#include <cstdint>

#include "kit/core/File.h"

// 1 while the attract mode runs levels by itself (the front end owns it).
extern uint8_t DemoMode;

// The loading screen's three phase flags: each one set is run down by the
// screen's animation steps.
extern uint8_t LoadingScreenPhases[3];
// One animation step (the file-progress callback; its arguments are not
// read): the first phase flag still set clears after four steps.
Status LoadingScreen_OnProgress(File* file, uint32_t bytes, int32_t one);
