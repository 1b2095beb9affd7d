/*
 * Finds where a line meets the landscape by comparing the height of points on it with the surface
 * below or above them. Segment sets the two ends, then the probe halves the interval a fixed
 * number of times, while the trace checks the ends first and narrows by interpolation.
 */
#include "game/objects/SurfaceProbe.h"

#include "game/base/GameClock.h"
#include "game/landscape/Landscape.h"
#include "game/objects/DynamicObject.h"
#include "kit/core/FixMath.h"

namespace {

int32_t SurfaceAt(int16_t x, int16_t z, bool water) {
  const uint8_t* map = Landscape_CurrentMap();
  const int16_t ground = Landscape_GetHeight(map, x, z);
  if (!water || !map) return ground;
  const int16_t surface = Water_GetSurfaceHeight(map, x, z, GameClock.ticks, Level_WavesFlag(), ground);
  return surface > ground ? surface : ground;
}

ShortVector Midpoint(const ShortVector& a, const ShortVector& b) {
  // Halving the wrapped difference keeps the middle on the short way round the 16-bit range: from
  // 32000 to -32000 the difference wraps to 1536, and the middle is 768 further on.
  auto mid = [](int16_t p, int16_t q) { return Wrap16(p + Wrap16(q - p) / 2); };
  return {mid(a.x, b.x), mid(a.y, b.y), mid(a.z, b.z)};
}

void Segment(ShortVector& a, ShortVector& b, const ShortVector& point, const FloatVector& direction, int32_t distance) {
  const int16_t d = Wrap16(2 * distance);
  const int16_t o[3] = {Wrap16(static_cast<int32_t>(d * direction.x)), Wrap16(static_cast<int32_t>(d * direction.y)),
                        Wrap16(static_cast<int32_t>(d * direction.z))};
  a = {Wrap16(point.x - o[0]), Wrap16(point.y - o[1]), Wrap16(point.z - o[2])};
  b = {Wrap16(point.x + o[0]), Wrap16(point.y + o[1]), Wrap16(point.z + o[2])};
}

// False position between A (below by e) and B (above).
ShortVector Interpolate(const ShortVector& a, const ShortVector& b, int32_t ha, int32_t hb) {
  const int32_t e = ha - a.y;
  const int32_t den = (b.y - hb) + (ha - a.y);
  if (den == 0) {
    auto half = [](int16_t p, int16_t q) { return Wrap16((int32_t(p) + q) / 2); };
    return {half(a.x, b.x), half(a.y, b.y), half(a.z, b.z)};
  }
  // A point 30 below and a point 10 above give e = 30 and den = 40, so the result lies three
  // quarters of the way to B. The wrapped difference and e together still fit a 32-bit product.
  auto at = [&](int16_t p, int16_t q) { return Wrap16(p + int32_t(Wrap16(q - p)) * e / den); };
  return {at(a.x, b.x), at(a.y, b.y), at(a.z, b.z)};
}

}  // namespace

void Landscape_ProbeSurfaceOnLine(ShortVector& out, const ShortVector& point, const FloatVector& direction,
                                  int32_t distance, uint32_t includeWater) {
  ShortVector a, b;
  Segment(a, b, point, direction, distance);
  ShortVector m = Midpoint(a, b);
  // The ends are not checked: with a unit direction and distance 64 the interval shrinks from 256
  // to 16, and a line wholly above the surface ends up close to A.
  for (int i = 0; i < 4; ++i) {
    if (SurfaceAt(m.x, m.z, includeWater != 0) > m.y)
      a = m;
    else
      b = m;
    m = Midpoint(a, b);
  }
  out = m;
}

bool Landscape_TraceSurfaceOnLine(ShortVector& out, const ShortVector& point, const FloatVector& direction,
                                  int32_t distance, uint8_t includeWater, int32_t steps) {
  ShortVector a, b;
  Segment(a, b, point, direction, distance);
  if (direction.y < 0.0f) {
    out = a;
    return false;
  }
  const bool water = includeWater != 0;
  int32_t ha = SurfaceAt(a.x, a.z, water);
  if (ha <= a.y) {
    out = a;
    return false;
  }
  int32_t hb = SurfaceAt(b.x, b.z, water);
  if (hb >= b.y) {
    out = b;
    return true;
  }
  out = Interpolate(a, b, ha, hb);
  // Each pass replaces the end on the same side of the surface, so the crossing stays between A
  // and B. Within one unit counts as found, and running out of steps still returns true with the
  // last estimate.
  for (int32_t i = 0; i < steps; ++i) {
    const int32_t h = SurfaceAt(out.x, out.z, water);
    if (out.y - h < -1) {
      a = out;
      ha = h;
    } else if (out.y - h > 1) {
      b = out;
      hb = h;
    } else {
      return true;
    }
    out = Interpolate(a, b, ha, hb);
  }
  return true;
}
