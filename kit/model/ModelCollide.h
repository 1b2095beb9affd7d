// Collision against shapes: a model's collision program places spheres,
// upright cylinders and boxes at its vertices and builds convex solids from
// groups of faces; a query runs that program with a table of five tests that
// decides what each primitive is tested against (a point, a sphere, an
// upright cylinder, a box, a ray, another model or the landscape), and keeps
// the deepest hit.
//
// No program can crash the interpreter or loop forever: operands are read
// inside the program, vertex indices are checked, every run shares a budget
// of instructions and sub-models nest to a limit. A program that breaks a
// rule ends its run there with the best hit found so far.
#pragma once

#include <cstdint>

#include "kit/core/Math3D.h"
#include "kit/core/Module.h"
#include "kit/model/ModelRender.h"

struct CollisionResult {
  uint32_t hit;  // 0 or 1
  FloatVector normal;
  // Penetration depth; for rays the distance from the hit to the end of the
  // ray. -1 marks a result without a depth yet.
  int32_t depth;
};

struct CollisionQuery;
struct CollisionReach;

// Entries 0 to 2 take the vertex slot the primitive stands at (already
// checked against the model's slots) and its sizes; entries 3 and 4 take the
// face's vertex words (checked too).
using CollisionSphereTest = void (*)(CollisionResult& result, const CollisionQuery& query, uint32_t slot,
                                     int32_t radius);
using CollisionCylinderTest = void (*)(CollisionResult& result, const CollisionQuery& query, uint32_t slot,
                                       int32_t radius, int32_t height);
using CollisionBoxTest = void (*)(CollisionResult& result, const CollisionQuery& query, uint32_t slot,
                                  const int32_t halfSizes[3]);
using CollisionFaceTest = void (*)(CollisionResult& result, const uint16_t* vertexWords, const CollisionQuery& query);

struct CollisionStrategy {
  CollisionSphereTest sphere;
  CollisionCylinderTest cylinder;  // the vertex is the centre of the base
  CollisionBoxTest box;
  CollisionFaceTest quad;
  CollisionFaceTest triangle;
};

struct CollisionQuery {
  ModelContext* context;
  ModelContext* secondContext;  // object against object
  const uint8_t* model;
  const uint8_t* secondModel;
  // The query's reference point relative to the model's position, on world
  // axes; for rays, the model's position in ray space.
  IntVector position;
  const CollisionStrategy* strategy;
  int32_t radius;
  int32_t height;
  int32_t halfSizes[3];
  const Matrix* rayMatrix;
  int32_t length;
  // The budget and nesting shared by every run a query starts; null on a
  // query built by its caller, which then gets a fresh one.
  ModelRun* run;
  // Object against object: how far the second model's primitives can reach,
  // when its program shows it; null where it does not.
  const CollisionReach* secondReach;
};

// How far every run of a model's collision program can reach from the
// model's origin, for a program whose reading shows it: vertices placed
// only from its own vertex table (and reflected or halved), all before its
// first test that branches, and only spheres, upright cylinders and boxes,
// with forward skips. A primitive that lies farther from such a model than
// the reach and both sizes together misses all of it, and its run is
// spared: its commands still come off the budget, as the run that missed
// everything would have taken them. At most kMostPrimitives primitives.
struct CollisionReach {
  // Each primitive: its vertex on the world's axes from the model's origin,
  // how far the run's rounding can move it, its kind (0 a sphere, 1 an
  // upright cylinder, 2 a box) and size (a sphere's radius, a cylinder's
  // twice its radius and its height, the length of a box's half sizes).
  struct Primitive {
    double x, y, z, slack;
    int kind;
    double size;
  };
  static constexpr uint32_t kMostPrimitives = 16;
  Primitive primitives[kMostPrimitives];
  uint32_t primitiveCount;
  uint32_t missCommands;  // the commands of a run in which every test misses
  bool missTests;         // whether that run comes to a test at all
  uint32_t vertexSlots;
};

// The farthest apart the vertices of two primitives, of the kinds and
// sizes CollisionReach counts, can lie and still touch.
double ModelCollide_TouchReach(int kind, double size, int otherKind, double otherSize);
// True, with the reach, when the model's program is of that kind; the
// matrix is the one its run places the model with.
bool ModelCollide_MeasureReach(const uint8_t* model, const Matrix& matrix, CollisionReach& reach);

// Object against object: each primitive of the first model is tested as a
// solid against the second model's program.
struct CollisionPair {
  ModelContext* first;
  ModelContext* second;
  const uint8_t* firstModel;
  const uint8_t* secondModel;
};

// Runs the query's model's collision program. The query's context supplies
// the orientation, the environment and the variables; the run sets its
// position to the origin, its projectors to the kit's record and its vertex
// slots to a reservation of its own, released at the end or by the clean-up
// when a status (0x1800, arena full) is raised through it.
void ModelCollide_Interpret(CollisionResult& result, const CollisionQuery& query);
void ModelCollide_Query(CollisionResult& result, const CollisionQuery& query);
// Result normal points from the second object toward the first.
void ModelCollide_QueryPair(CollisionResult& result, const CollisionPair& pair);

// The kit's tables.
extern const CollisionStrategy ModelCollide_PointStrategy;
extern const CollisionStrategy ModelCollide_SphereStrategy;
extern const CollisionStrategy ModelCollide_CylinderStrategy;
extern const CollisionStrategy ModelCollide_BoxStrategy;
extern const CollisionStrategy ModelCollide_RayStrategy;
extern const CollisionStrategy ModelCollide_ModelStrategy;

// The tests the tables are made of, for tables of other callers.
void ModelCollide_PointVsSphere(CollisionResult& r, const CollisionQuery& q, uint32_t slot, int32_t radius);
void ModelCollide_PointVsCylinder(CollisionResult& r, const CollisionQuery& q, uint32_t slot, int32_t radius,
                                  int32_t height);
void ModelCollide_PointVsBox(CollisionResult& r, const CollisionQuery& q, uint32_t slot, const int32_t half[3]);
void ModelCollide_PointVsQuad(CollisionResult& r, const uint16_t* words, const CollisionQuery& q);
void ModelCollide_PointVsTriangle(CollisionResult& r, const uint16_t* words, const CollisionQuery& q);
void ModelCollide_SphereVsSphere(CollisionResult& r, const CollisionQuery& q, uint32_t slot, int32_t radius);
void ModelCollide_SphereVsCylinder(CollisionResult& r, const CollisionQuery& q, uint32_t slot, int32_t radius,
                                   int32_t height);
void ModelCollide_SphereVsBox(CollisionResult& r, const CollisionQuery& q, uint32_t slot, const int32_t half[3]);
void ModelCollide_SphereVsQuad(CollisionResult& r, const uint16_t* words, const CollisionQuery& q);
void ModelCollide_SphereVsTriangle(CollisionResult& r, const uint16_t* words, const CollisionQuery& q);
void ModelCollide_RayVsSphere(CollisionResult& r, const CollisionQuery& q, uint32_t slot, int32_t radius);
void ModelCollide_RayVsCylinder(CollisionResult& r, const CollisionQuery& q, uint32_t slot, int32_t radius,
                                int32_t height);
void ModelCollide_RayVsBox(CollisionResult& r, const CollisionQuery& q, uint32_t slot, const int32_t half[3]);
void ModelCollide_RayVsQuad(CollisionResult& r, const uint16_t* words, const CollisionQuery& q);
void ModelCollide_RayVsTriangle(CollisionResult& r, const uint16_t* words, const CollisionQuery& q);
void ModelCollide_CylinderQueryVsSphere(CollisionResult& r, const CollisionQuery& q, uint32_t slot, int32_t radius);
void ModelCollide_CylinderQueryVsCylinder(CollisionResult& r, const CollisionQuery& q, uint32_t slot, int32_t radius,
                                          int32_t height);
void ModelCollide_CylinderQueryVsBox(CollisionResult& r, const CollisionQuery& q, uint32_t slot, const int32_t half[3]);
void ModelCollide_BoxQueryVsSphere(CollisionResult& r, const CollisionQuery& q, uint32_t slot, int32_t radius);
void ModelCollide_BoxQueryVsCylinder(CollisionResult& r, const CollisionQuery& q, uint32_t slot, int32_t radius,
                                     int32_t height);
void ModelCollide_BoxQueryVsBox(CollisionResult& r, const CollisionQuery& q, uint32_t slot, const int32_t half[3]);
void ModelCollide_ModelQueryVsSphere(CollisionResult& r, const CollisionQuery& q, uint32_t slot, int32_t radius);
void ModelCollide_ModelQueryVsCylinder(CollisionResult& r, const CollisionQuery& q, uint32_t slot, int32_t radius,
                                       int32_t height);
void ModelCollide_ModelQueryVsBox(CollisionResult& r, const CollisionQuery& q, uint32_t slot, const int32_t half[3]);
// Faces of a shape query: always a hit of depth 1, normal toward the query.
void ModelCollide_ShapeAlwaysHit(CollisionResult& r, const uint16_t* words, const CollisionQuery& q);
// Faces of the first model in an object pair: the same, normal toward the
// first object.
void ModelCollide_ModelFaceAlwaysHit(CollisionResult& r, const uint16_t* words, const CollisionQuery& q);

DECLARE_MODULE(ModelCollideModule);
