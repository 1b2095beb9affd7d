/*
 * Computes the water height at a point by adding three sine waves to the map's level, their size
 * depending on the depth there.
 */
#include "game/Common/Camera.h"

#include "game/landscape/LandscapeStandIn.h"
#include "kit/core/FixMath.h"

int16_t Water_GetSurfaceHeight(const void* map, int16_t x, int16_t z, uint32_t t, uint32_t waves, int16_t ground) {
  const int32_t w = LandscapeMap_WaterLevel(map);
  if (!waves || w <= ground) return static_cast<int16_t>(w);
  const uint32_t ux = static_cast<uint16_t>(x), uz = static_cast<uint16_t>(z);
  // Unsigned arithmetic lets the phases overflow harmlessly before the masks.
  const uint32_t big = t << 6;
  // Phases wrap at 16 bits.
  const int32_t s1 = SineTable_Lookup(static_cast<int32_t>(((big + 12 * ux) * 2) & 0xFFFF));
  const int32_t s2 = SineTable_Lookup(static_cast<int32_t>(((uz + ux) * 32 + 320 * t) & 0xFFFF));
  const int32_t s3 = SineTable_Lookup(static_cast<int32_t>(((big + 6 * (uz - ux)) * 8) & 0xFFFF));
  const auto wave = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(((s1 + s2) >> 5) + (s3 >> 6))));
  // The swing grows with depth: a wave of 1024 over 512 of water gives 1024 * 1024 >> 15, or 32
  // units.
  const auto height =
      static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(w + ((wave * (w - ground + 512)) >> 15))));
  return height > ground ? height : ground;
}
