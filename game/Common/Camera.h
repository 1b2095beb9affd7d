// The camera's shared water query: the height of the water surface with its
// waves, read by the camera, the surface probes, object construction and the
// landscape pass.
#pragma once

#include <cstdint>

// The water level of the map where waves is 0 or the ground reaches it;
// otherwise the level moved by three sine waves over position and tick t,
// never below the ground.
int16_t Water_GetSurfaceHeight(const void* map, int16_t x, int16_t z, uint32_t t, uint32_t waves, int16_t ground);
