// Where a line through a point crosses the landscape surface (the ground,
// or the water above it when asked): a segment of twice the distance each
// way along the direction, from A below the surface to B above it.
#pragma once

#include <cstdint>

#include "kit/core/Math3D.h"

// Four bisection steps; out is the middle of the last interval.
void Landscape_ProbeSurfaceOnLine(ShortVector& out, const ShortVector& point, const FloatVector& direction,
                                  int32_t distance, uint32_t includeWater);
// True with the crossing (or B when B is not above the surface); false
// with A when the direction points down or A is not below the surface.
bool Landscape_TraceSurfaceOnLine(ShortVector& out, const ShortVector& point, const FloatVector& direction,
                                  int32_t distance, uint8_t includeWater, int32_t steps);
