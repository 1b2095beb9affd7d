// The player vehicle's module, which the factory opens: it sets the colour
// the vehicle's headlights throw on the ground.
#pragma once

#include <cstdint>

#include "kit/core/Module.h"

// The headlights' colour, three signed bytes (0 until the module opens).
extern int8_t PlayerVehicleHeadlightColour[3];

DECLARE_MODULE(PlayerVehicleModule);
