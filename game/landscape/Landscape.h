// The terrain of the current level: its scale and cell size, the height,
// edit and walkability queries, the triangle splits and ground tiles, the
// level-start lighting and the two projections that drop model points onto
// the ground and cast their shadows.
//
// World x and z are 16 bits and wrap: the map is a torus of 512 x 512
// vertices 128 units apart. Queries work at the current cell size: 128
// (fine), 256 (coarse: only even vertices count; the initial size) or 512
// (the landscape renderer's far pass).
#pragma once

#include <cstdint>

#include "game/landscape/Map.h"
#include "kit/core/Math3D.h"
#include "kit/core/Module.h"

struct ModelContext;
struct ProjectionOps;

// Cell size and its mask (size - 1).
extern int32_t LandscapeCellSize;
extern int32_t LandscapeCellMask;
// World height = signed height byte << LandscapeHeightShift (5, or 4 for
// levels with the fine height scale); LandscapeWaterShift = 13 - it.
extern int32_t LandscapeHeightShift;
extern int32_t LandscapeWaterShift;
// The largest hit radius of the placed furniture, at most 512: the margin
// of object sweeps against furniture.
extern int16_t MaxFurnitureRadius;
// Unit direction in which sunlight travels, and a shadow's horizontal shift
// per unit of drop (signed 1.31 fractions: -sun.x / sun.y, -sun.z / sun.y).
extern FloatVector SunDirection;
extern int32_t ShadowSlopeX;
extern int32_t ShadowSlopeZ;
// Surface record 0, cached at level start.
extern const void* LandscapeSurface;
// Whether the landscape renderer scatters its far detail; the level start
// and stop clear it.
extern uint8_t LandscapeScatterOn;

// The ground tile of every combination of four corner types w0 + 4 w1 +
// 16 w2 + 64 w3 taken around a cell: Graphic record id (1276 + class) and
// orientation code (one byte per cell corner; the low 4 bits of each give
// the texture corner, the low 4 bits of the whole code the triangle split).
struct LandscapeTile {
  uint32_t graphicId;
  uint32_t orientation;
};
inline constexpr uint32_t kLandscapeFirstTile = 1276;
extern LandscapeTile LandscapeTileTable[256];

// The vertex index mask of the current cell size: 511 fine, 510 coarse.
inline uint32_t Landscape_IndexMask() { return (~static_cast<uint32_t>(LandscapeCellMask) >> 7) & 511; }

// The height at (x, z), interpolated over the cell's two triangles; 0
// without a map. Integer only; never fails.
int16_t Landscape_GetHeight(const void* map, int16_t x, int16_t z);
// Stores height >> LandscapeHeightShift, clamped to a signed byte, into the
// vertex at (x, z) under the current cell size.
void Landscape_SetHeight(void* map, int16_t x, int16_t z, int32_t height);
// True when the ground at the position is not walkable: steeper than
// maxSlope (in 1/256 per unit; 256 is 45 degrees), or, with failBelowWater,
// a corner under water. With clampToWater corners are raised to the water
// first. The position's x and z become the centre of the sampled square.
bool Landscape_SampleGround(const void* map, ShortVector& position, int32_t maxSlope, bool clampToWater,
                            bool failBelowWater);
// Recomputes the split bit of every cell origin at the step (0: the current
// cell size) from the corner types and the tile table.
void Landscape_ComputeSplits(void* map, int32_t step);
void Landscape_BuildTileTable();
// The tile table, then the splits of the current map.
void Landscape_PrepareLevel();
// 0 coarse, 1 fine, other values keep the size; the level's coarse-cell flag
// forces coarse; then the splits.
void Landscape_SetDetail(int32_t detail);
// Fine cells for terrain edits and fine reads; the end goes back to the
// level's or the "Detail Level" setting's size. Neither touches the splits.
void Landscape_BeginEdit();
void Landscape_EndEdit();
// Level start: Surface record 0, the furniture margin, the sun and the
// shadow slopes; the scatter flag cleared.
void Landscape_InitLighting();
void Landscape_ScanFurniture(const void* map);
// Installs the sun, the ambient light and the landscape's projections.
void Landscape_SetupView(ProjectionOps& projection);
void Landscape_DropToGround(const ModelContext& context, IntVector& out, const IntVector& in);
void Landscape_ShadowPoint(const ModelContext& context, IntVector& out, const IntVector& in);
Status Landscape_StopLevel();

DECLARE_MODULE(LandscapeModule);
Status Landscape_Open();
void Landscape_Close();

// The water level of the map where waves is 0 or the ground reaches it;
// otherwise the level moved by three sine waves over position and tick t,
// never below the ground.
int16_t Water_GetSurfaceHeight(const void* map, int16_t x, int16_t z, uint32_t t, uint32_t waves, int16_t ground);
