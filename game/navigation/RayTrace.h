// The ray trace: a segment from a start to an end point followed through the
// map, testing the collidable objects, the furniture models and the ground;
// the first thing hit is reported.
#pragma once

#include <cstdint>

#include "kit/core/Math3D.h"

class DynamicObject;

enum RayHitKind : uint32_t { kRayNothing = 0, kRayGround = 1, kRayFurniture = 2, kRayObject = 3 };

struct RayQuery {
  ShortVector start;
  ShortVector end;
  uint32_t kind;
  ShortVector hit;
  // The anchor of the furniture piece hit: key x 128, vertex height, z line
  // x 128.
  ShortVector furniture;
  DynamicObject* object;
  // Set by the cast; furniture hits shorten it.
  uint16_t length;
  // The ray frame (forward row = the ray direction) while the cast runs.
  const Matrix* frame;
};

// True when something was hit; kind, hit point, length and, for objects,
// the object are filled.
bool RayTrace_Cast(RayQuery& ray);
// The distance to the nearest object hit, else the ray's length.
int32_t RayTrace_TestObjects(RayQuery& ray, const FloatVector& direction, int64_t lengthSquared);
// Whether a furniture model around the vertex (xIndex, zIndex) was hit: bit
// 0 of flags the whole 9 x 9 square, else with bit 1 the new column (x + 4
// with bit 2, else x - 4) and row (z + 4 with bit 5, else z - 4).
bool RayTrace_TestFurnitureNear(RayQuery& ray, const FloatVector& direction, uint32_t xIndex, uint32_t zIndex,
                                uint32_t flags);
bool RayTrace_TestFurniture(RayQuery& ray, uint32_t xIndex, uint32_t zIndex, const uint8_t* entry,
                            const uint8_t* shape);
// The unit direction of (dx, dy, dz) and the length; zero gives (1, 0, 0).
int32_t RayTrace_Direction(FloatVector& out, int32_t dx, int32_t dy, int32_t dz, int64_t lengthSquared);
float Vec3f_Dot(const FloatVector& a, const FloatVector& b);
