// The terrain as a collision strategy: a model's collision program run
// against it tests every sphere against the ground triangles under it and
// keeps the deepest contact with its normal; every other primitive touching
// it counts as a contact of depth 1.
#pragma once

#include <cstdint>

#include "game/landscape/Landscape.h"
#include "kit/core/Math3D.h"
#include "kit/model/ModelCollide.h"

class ValueSource;

// A contact with the terrain or furniture: the normal pointing away from the
// obstacle and the penetration depth.
struct LandscapeContact {
  FloatVector normal;
  int32_t depth;
};

extern const CollisionStrategy LandscapeCollider;

// Whether the model, placed with the placement, touches the terrain of the
// current map; its deepest contact goes to out. The record starts without a
// contact and with the normal (0, 1, 0). Without a map nothing touches.
bool Landscape_Collide(const uint8_t* model, const Placement& placement, ValueSource* source, LandscapeContact& out);
// The sphere of the vertex slot, centred at the query position plus the
// slot's world offset.
void Landscape_CollideSphere(CollisionResult& result, const CollisionQuery& query, uint32_t slot, int32_t radius);
// Contact flag 1, depth 1; the normal is left as it is.
void Landscape_MarkContact(CollisionResult& result);

// The unit normal of a triangle from two of its edges (a x b); the zero
// vector gives (1, 0, 0).
FloatVector Landscape_FaceNormal(const IntVector& a, const IntVector& b);
// The nearest point of the edge from p to p + e to q: q minus that point,
// and its squared length.
double Landscape_SegmentPoint(FloatVector& out, const FloatVector& p, const FloatVector& e, const FloatVector& q);
// The nearest point of the triangle's edges (bit k of edges: edge k, from
// corner k to corner k + 1) to q: q minus that point, and its squared length.
double Landscape_EdgeContact(FloatVector& out, const FloatVector corners[3], uint32_t edges, const FloatVector& q);
