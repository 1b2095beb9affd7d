// The least of the later subsystems' modules that the game's entry lists
// until those subsystems exist. Each is replaced by its own later.
#pragma once

#include <cstdint>

#include "kit/core/Module.h"

// The later subsystems' modules, in the game root's list order (the level
// intro page's: game/frontend/Screens.h).
DECLARE_MODULE(MarkerModule);
DECLARE_MODULE(ObjectSystemModule);
