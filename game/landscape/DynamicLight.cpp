/*
 * Keeps a square grid of signed colour offsets, three bytes to a landscape vertex, that dynamic
 * lights add into. The origin says which stretch of the world the grid covers, so it must be set
 * before lights are added, and the cells keep adding up until DynamicLight_Clear. Opening the
 * module zeroes the origin and leaves the cells alone.
 */
#include "game/landscape/DynamicLight.h"

#include <algorithm>
#include <cstring>

#include "game/base/Settings.h"
#include "game/landscape/Landscape.h"
#include "game/world/World.h"
#include "kit/core/Memory.h"

constinit DynamicLightGridState DynamicLightGrid{};

Status DynamicLight_Clear() {
  std::memset(DynamicLightGrid.cells, 0, sizeof DynamicLightGrid.cells);
  return 0;
}

Status DynamicLight_SetOrigin(int16_t x, int16_t z) {
  DynamicLightGrid.originX = static_cast<int16_t>(static_cast<uint16_t>(x - kDynamicLightHalfSpan));
  DynamicLightGrid.originZ = static_cast<int16_t>(static_cast<uint16_t>(z - kDynamicLightHalfSpan));
  return 0;
}

Status DynamicLight_Init() {
  DynamicLightGrid.originX = DynamicLightGrid.originZ = 0;
  return 0;
}

namespace {

// The grid vertices of one axis that a light's range covers and lie on the
// grid: their world coordinate and their cell index.
struct AxisSpan {
  int32_t world[1040];
  uint32_t cell[1040];
  int count = 0;
};

void CollectAxis(AxisSpan& span, int32_t centre, int32_t r, int16_t origin) {
  const int32_t notMask = ~LandscapeCellMask;
  const int32_t first = (centre - r) & notMask, end = (centre + r) & notMask;
  const uint32_t m = Landscape_IndexMask();
  for (int32_t v = first; v < end && span.count < 1040; v += LandscapeCellSize) {
    // The unsigned difference wraps round the landscape: a vertex 384 past the origin is cell 3,
    // while one just before it gets a high index, which the next test rejects if it lies off the
    // grid.
    const uint32_t cell = ((static_cast<uint32_t>(v) - static_cast<uint32_t>(origin)) >> 7) & 511 & m;
    if (cell >= static_cast<uint32_t>(kDynamicLightCells)) continue;
    span.world[span.count] = v;
    span.cell[span.count++] = cell;
  }
}

}  // namespace

void DynamicLight_Add(int32_t x, int32_t z, int32_t radius, uint32_t colour) {
  if (!Settings_Word(kSettingDynamicLighting)) return;
  const int64_t r = radius < 0 ? -int64_t(radius) : radius;
  if (r < 256) return;
  const int64_t r2 = int64_t(radius) * r;
  // Bytes are signed, lowest byte first, so a light can also darken: 0xE0 is -32.
  int32_t channel[3] = {static_cast<int8_t>(colour), static_cast<int8_t>(colour >> 8),
                        static_cast<int8_t>(colour >> 16)};
  if (CurrentWorld && CurrentWorld->visionActive)
    for (int c = 0; c < 3; ++c) channel[c] = channel[c] * CurrentWorld->alternateTint[c] / 255;
  // Only the part of the light's square that lies on the grid is walked: a
  // light larger than the grid still lights it.
  static AxisSpan xs, zs;
  // The spans are static and keep their last contents, so the counts start again here.
  xs.count = zs.count = 0;
  // Only the walk is capped; r2 keeps the full radius, so the falloff does not change.
  const auto rr = static_cast<int32_t>(std::min<int64_t>(r, 0x7FFFFFFF / 4));
  CollectAxis(xs, x, rr, DynamicLightGrid.originX);
  if (!xs.count) return;
  CollectAxis(zs, z, rr, DynamicLightGrid.originZ);
  for (int a = 0; a < xs.count; ++a) {
    const int64_t dx = int64_t(xs.world[a]) - x;
    int8_t* row = DynamicLightGrid.cells[xs.cell[a] * kDynamicLightCells];
    for (int b = 0; b < zs.count; ++b) {
      const int64_t dz = int64_t(zs.world[b]) - z;
      const int64_t d2 = dx * dx + dz * dz;
      if (d2 >= r2) continue;
      // Falls off in eighths with the squared distance: 8 at the centre, 6 at half the radius, so
      // a channel of 100 adds 75 there.
      const auto f = static_cast<int32_t>((r2 - d2) * 8 / r2);
      int8_t* cell = row + 3 * zs.cell[b];
      // Overlapping lights stop at the byte's limits: 100 plus 75 gives 127 and does not wrap to a
      // negative value.
      for (int c = 0; c < 3; ++c) cell[c] = static_cast<int8_t>(std::clamp(cell[c] + channel[c] * f / 8, -128, 127));
    }
  }
}

DEFINE_MODULE(DynamicLightModule, {DynamicLight_Init, Noop}, {MemoryModule_Open, MemoryModule_Close})

Status DynamicLight_Open() { return DynamicLightModule.Open(); }
void DynamicLight_Close() { DynamicLightModule.Close(); }
