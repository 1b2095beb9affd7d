// The module of the small world objects (fades, splashers, emitters, block
// zones, drop beams) and the two light colours the item station shares.
#pragma once

#include <cstdint>

#include "kit/core/Module.h"

// Its initialiser sets the item station's lights.
DECLARE_MODULE(SmallObjectsModule);
// Once the module is open: [0] (64, 64, 0) the station's lift light, [1]
// (32, 32, 96) its dock's flicker.
extern uint8_t ItemStationLightColours[2][3];
