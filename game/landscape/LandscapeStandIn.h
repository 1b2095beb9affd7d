// The terrain collider and the furniture's strikes, as far as the object
// collisions need them: spheres against the height grid (other primitives
// count as a shallow hit), the furniture entry of a vertex, an orientation
// byte's rotation, and strikes noted without the furniture's reactions.
#pragma once

#include <cstdint>
#include <vector>

#include "game/landscape/Landscape.h"
#include "game/landscape/Map.h"
#include "kit/core/Math3D.h"
#include "kit/model/ModelCollide.h"

// A contact with the terrain or furniture: the normal pointing away from the
// obstacle and the penetration depth.
struct LandscapeContact {
  FloatVector normal;
  int32_t depth;
};

// Whether the model, placed at the position with the matrix, touches the
// terrain of the map; the deepest contact, normal (0, 1, 0), goes to out.
// Without a map nothing touches.
bool Landscape_Collide(const uint8_t* model, const Placement& placement, ValueSource* source, LandscapeContact& out);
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
