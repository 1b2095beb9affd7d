// The dynamic light grid: signed light added per 128-unit cell around the
// camera this frame. The world's view drawing clears and re-centres it on
// every drawn view; moving lights splat into it; the landscape and the
// object drawing add the light of the cell under each vertex or object.
#pragma once

#include <cstdint>

#include "kit/core/Module.h"

// 90 x 90 cells of three signed bytes (red, green, blue), cell (gx, gz) at
// index gx x 90 + gz; the first cell's corner is the origin. A point maps
// to gx = ((x - origin x) >> 7) & 511 & Landscape_IndexMask() (so coarse
// cells address even cells only), gz likewise; 90 and above is off the grid.
inline constexpr int kDynamicLightCells = 90;
inline constexpr int32_t kDynamicLightHalfSpan = 5760;
struct DynamicLightGridState {
  int8_t cells[kDynamicLightCells * kDynamicLightCells][3];
  int16_t originX;
  int16_t originZ;
};
extern DynamicLightGridState DynamicLightGrid;

Status DynamicLight_Clear();
// Centres the grid on (x, z): origin = (x - 5760, z - 5760), wrapped to 16 bits.
Status DynamicLight_SetOrigin(int16_t x, int16_t z);
// Adds a round light: every grid vertex within the radius of (x, z) gains
// the colour (red in the low byte, then green, blue; signed bytes) scaled
// by (r² - d²) / r² in eighths, saturating. Radii below 256, a negative
// radius and the "DynamicLighting" setting off add nothing.
void DynamicLight_Add(int32_t x, int32_t z, int32_t radius, uint32_t colour);
Status DynamicLight_Init();

DECLARE_MODULE(DynamicLightModule);
Status DynamicLight_Open();
void DynamicLight_Close();
