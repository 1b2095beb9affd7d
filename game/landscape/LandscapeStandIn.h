// The least of the landscape the object system reads: the scale globals,
// the current map record with its water level and cells, the height under a
// point, and the dynamic light grid that objects read when they are drawn.
#pragma once

#include <cstdint>
#include <vector>

#include "kit/core/Math3D.h"
#include "kit/model/ModelCollide.h"

// A contact with the terrain or furniture: the normal pointing away from the
// obstacle and the penetration depth.
struct LandscapeContact {
  FloatVector normal;
  int32_t depth;
};

// The landscape's scale, written by the level start: world height = signed
// cell height byte << heightShift; world water level = (i16)(map word 0 >>
// waterShift); cellMask is 127 for 128-unit cells, 255 (the initial,
// coarse cells) or 511; furnitureMargin is the furniture sweep's margin.
struct LandscapeScaleState {
  int32_t heightShift;
  int32_t waterShift;
  int32_t cellMask;
  int16_t furnitureMargin;
};
extern LandscapeScaleState LandscapeScale;

// Set by the world objects that start the end-of-level countdown; the
// camera shakes while it is on.
extern uint8_t LandscapeScatterOn;

// Map record 0, the current level's terrain, or null when there is none.
const uint8_t* Landscape_CurrentMap();

// The grid vertex index of a world coordinate under the current cell mask.
uint32_t Landscape_CellIndex(int16_t coordinate);
// The 16-bit map cell of the grid vertex at the point's cell.
uint16_t LandscapeMap_Cell(const void* map, int16_t x, int16_t z);
// Writes the cell word of the point's cell.
void LandscapeMap_SetCell(void* map, int16_t x, int16_t z, uint16_t cell);
// The world water level of the map.
int16_t LandscapeMap_WaterLevel(const void* map);

// The terrain height at (x, z), interpolated over the two triangles of the
// cell (split direction from bit 11 of the cell's origin vertex). The fourth
// argument is not read. 0 without a map.
int16_t Landscape_GetHeight(const void* map, int16_t x, int16_t z, int32_t unused = 0);

// Light added per 128-unit cell this frame: 90 x 90 cells of three signed
// bytes, cell (cx, cz) at index cx * 90 + cz, around the origin.
inline constexpr int kDynamicLightCells = 90;
struct DynamicLightGridState {
  int8_t cells[kDynamicLightCells * kDynamicLightCells][3];
  int16_t originX;
  int16_t originZ;
};
extern DynamicLightGridState DynamicLightGrid;

void DynamicLight_Clear();
void DynamicLight_SetOrigin(int16_t x, int16_t z);

// Whether the model, placed at the position with the matrix, touches the
// terrain of the map; the deepest contact, normal (0, 1, 0), goes to out.
// Without a map nothing touches.
bool Landscape_Collide(const uint8_t* model, const Placement& placement, ValueSource* source,
                       LandscapeContact& out);
// The collision table of terrain queries: spheres against the height grid;
// the other primitives count as a shallow hit.
extern const CollisionStrategy LandscapeCollider;

// The furniture entry {u16 key, u8 orientation, u8 kind} of the grid vertex
// (xCell, zCell), or null.
const uint8_t* Landscape_FindFurniture(const void* map, uint32_t xCell, uint32_t zCell);
// The rotation of an orientation byte: its high nibble in sixteenths of a
// turn about the vertical axis.
Matrix Landscape_GetFurnitureTransform(uint8_t orientation);
// Strikes the furniture at the map position; nothing in a network game;
// kinds 0, 253, 254 and 255 are inert. Until the furniture's reactions are
// in, each strike is noted.
struct FurnitureStrike {
  int16_t x, z, amount, kind;
};
void Landscape_HitFurniture(int16_t x, int16_t z, int16_t amount, int16_t kind);
std::vector<FurnitureStrike>& Landscape_FurnitureStrikes();
