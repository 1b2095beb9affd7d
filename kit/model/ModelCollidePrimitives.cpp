// The primitive tests of the collision tables. q is the query position, v
// the world position of the primitive's vertex, d = q - v. Squares and
// products of coordinates are taken in 64 bits; normals are made from the
// difference cut to 16 bits over the length of the uncut one, as the data
// was tuned against.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "kit/core/ViewState.h"
#include "kit/model/ModelCollide.h"
#include "kit/model/ModelVertices.h"

namespace {

int16_t Cut16(int64_t v) { return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint64_t>(v))); }
int32_t Wrap32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }
// Wraps rather than overflows on coordinates far beyond any level.
uint64_t Square(int64_t v) { return static_cast<uint64_t>(v) * static_cast<uint64_t>(v); }

int32_t RoundedLength(uint64_t squared) { return Float_RoundToInt(std::sqrt(static_cast<double>(squared))); }

FloatVector Unit(int64_t x, int64_t y, int64_t z) {
  const double squared = double(x) * double(x) + double(y) * double(y) + double(z) * double(z);
  if (squared == 0) return {1.0f, 0.0f, 0.0f};
  const float length = static_cast<float>(std::sqrt(squared));
  return {float(Cut16(x)) / length, float(Cut16(y)) / length, float(Cut16(z)) / length};
}

const IntVector& World(const CollisionQuery& q, uint32_t slot) { return q.context->vertexSlots[slot].world; }

struct Diff {
  int64_t x, y, z;
};
Diff QueryMinus(const CollisionQuery& q, const IntVector& v) {
  return {int64_t(q.position.x) - v.x, int64_t(q.position.y) - v.y, int64_t(q.position.z) - v.z};
}

void Miss(CollisionResult& r) { r.hit = 0; }

void SphereTest(CollisionResult& r, const CollisionQuery& q, uint32_t slot, int64_t R, int32_t radius) {
  const Diff d = QueryMinus(q, World(q, slot));
  const int64_t S = R + radius;
  if (d.x < -S || d.x > S || d.y < -S || d.y > S || d.z < -S || d.z > S) return Miss(r);
  const uint64_t squared = Square(d.x) + Square(d.y) + Square(d.z);
  if (squared > Square(S)) return Miss(r);
  r.hit = 1;
  r.normal = Unit(d.x, d.y, d.z);
  r.depth = Wrap32(S - RoundedLength(squared));
}

// Contact of two upright circles whose radii sum to S, measured across the
// ground plane from v to q; the normal points toward the query.
void FlatContact(CollisionResult& r, const CollisionQuery& q, const IntVector& v, int64_t S) {
  const Diff d = QueryMinus(q, v);
  const uint64_t squared = Square(d.x) + Square(d.z);
  if (S <= 0 || squared >= Square(S)) return Miss(r);
  r.hit = 1;
  r.normal = Unit(d.x, 0, d.z);
  r.depth = Wrap32(S - RoundedLength(squared));
}

// The upright cylinder pads its height by its own radius.
void CylinderTest(CollisionResult& r, const CollisionQuery& q, uint32_t slot, int64_t R, int32_t radius,
                  int32_t height) {
  const IntVector& v = World(q, slot);
  if (!(int64_t(q.position.y) + radius > v.y && int64_t(q.position.y) - radius < int64_t(v.y) + height)) return Miss(r);
  FlatContact(r, q, v, int64_t(radius) + R);
}

// Inside the box q - v lies strictly within e on every axis; the nearest
// face wins, ties to the - face within an axis and to Y, then Z, across.
void NearestFace(CollisionResult& r, const Diff& d, const int64_t e[3]) {
  const int64_t c[3] = {d.x, d.y, d.z};
  for (int k = 0; k < 3; ++k)
    if (!(std::llabs(c[k]) < e[k])) return Miss(r);
  int64_t distance[3];
  bool plus[3];
  for (int k = 0; k < 3; ++k) {
    const int64_t toPlus = std::llabs(c[k] - e[k]), toMinus = std::llabs(c[k] + e[k]);
    plus[k] = toPlus < toMinus;
    distance[k] = plus[k] ? toPlus : toMinus;
  }
  const int axis = distance[0] < distance[1] && distance[0] < distance[2] ? 0 : distance[2] < distance[1] ? 2 : 1;
  r.hit = 1;
  r.normal = UnitAxes[plus[axis] ? axis : axis + 3];
  r.depth = Wrap32(distance[axis]);
}

void BoxTest(CollisionResult& r, const CollisionQuery& q, uint32_t slot, const int32_t half[3], int64_t R) {
  const int64_t e[3] = {half[0] + R, half[1] + R, half[2] + R};
  NearestFace(r, QueryMinus(q, World(q, slot)), e);
}

// The query against the plane of the face's first three corners: a hit
// behind it, keeping the shallowest face of a group.
void TriangleTest(CollisionResult& r, const uint16_t* words, const CollisionQuery& q, int64_t R) {
  const IntVector& a = World(q, words[0]);
  const IntVector& b = World(q, words[1]);
  const IntVector& c = World(q, words[2]);
  const double e1[3] = {double(Cut16(int64_t(b.x) - a.x)), double(Cut16(int64_t(b.y) - a.y)),
                        double(Cut16(int64_t(b.z) - a.z))};
  const double e2[3] = {double(Cut16(int64_t(c.x) - a.x)), double(Cut16(int64_t(c.y) - a.y)),
                        double(Cut16(int64_t(c.z) - a.z))};
  const double cross[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
  const double length = std::sqrt(cross[0] * cross[0] + cross[1] * cross[1] + cross[2] * cross[2]);
  const FloatVector n = length == 0
                            ? FloatVector{1.0f, 0.0f, 0.0f}
                            : FloatVector{float(cross[0] / length), float(cross[1] / length), float(cross[2] / length)};
  const double w[3] = {double(Cut16(int64_t(q.position.x) - a.x)), double(Cut16(int64_t(q.position.y) - a.y)),
                       double(Cut16(int64_t(q.position.z) - a.z))};
  const int64_t s = R - Float_RoundToInt(w[0] * double(n.x) + w[1] * double(n.y) + w[2] * double(n.z));
  if (s < 1) return Miss(r);
  r.hit = 1;
  if (r.depth >= 0 && r.depth <= s) return;
  r.normal = n;
  r.depth = Wrap32(s);
}

// Shape queries that only tell contact: depth 1, normal along d.
void Contact(CollisionResult& r, const Diff& d, int64_t ex, int64_t ey, int64_t ez) {
  if (!(std::llabs(d.x) < ex && -ey < d.y && d.y < ey && std::llabs(d.z) < ez)) return Miss(r);
  r.hit = 1;
  r.normal = Unit(d.x, d.y, d.z);
  r.depth = 1;
}

struct RayPoint {
  int64_t x, y, z;
};
RayPoint InRaySpace(const CollisionQuery& q, uint32_t slot) {
  const IntVector& v = World(q, slot);
  return {int64_t(v.x) + q.position.x, int64_t(v.y) + q.position.y, int64_t(v.z) + q.position.z};
}

void RayFace(CollisionResult& r, const uint16_t* words, size_t n, const CollisionQuery& q) {
  RayPoint p[4];
  for (size_t k = 0; k < n; ++k) p[k] = InRaySpace(q, words[k]);
  const int64_t L = q.length;
  int64_t orX = 0, orY = 0, sumZ = 0;
  bool allNegX = true, allNegY = true, allBehind = true, allBeyond = true;
  for (size_t k = 0; k < n; ++k) {
    orX |= p[k].x;
    orY |= p[k].y;
    allNegX = allNegX && p[k].x < 0;
    allNegY = allNegY && p[k].y < 0;
    allBehind = allBehind && p[k].z < 0;
    allBeyond = allBeyond && p[k].z > L;
    sumZ += p[k].z;
  }
  // The ray must pass strictly between the corners.
  if (orX > 0 || allNegX || orY > 0 || allNegY || allBehind || allBeyond) return Miss(r);
  const int64_t m = n == 4 ? sumZ >> 2 : sumZ / 3;
  if (m >= L) return Miss(r);
  r.hit = 1;
  r.depth = Wrap32(L - m);
}

// True when the primitive at the second query's position lies beyond all
// of the second model's reach: every test of that run would miss, so the
// run is spared, its commands taken from the budget as they would have
// gone.
bool Beyond(const CollisionReach* reach, const CollisionQuery& second, int kind, double size) {
  if (!reach || !second.run || !(size < 0x1p24)) return false;
  // Far beyond any level the tests' squares wrap: those runs are left to run.
  const double x = second.position.x, y = second.position.y, z = second.position.z;
  if (std::fabs(x) > 0x1p28 || std::fabs(y) > 0x1p28 || std::fabs(z) > 0x1p28) return false;
  for (uint32_t i = 0; i < reach->primitiveCount; ++i) {
    const CollisionReach::Primitive& p = reach->primitives[i];
    const double dx = x - p.x, dy = y - p.y, dz = z - p.z;
    if (!(std::sqrt(dx * dx + dy * dy + dz * dz) - p.slack > ModelCollide_TouchReach(kind, size, p.kind, p.size) + 2))
      return false;
  }
  // A reservation that would not fit raises, as the run's would have.
  if (ModelScratchUsed + 24ull * reach->vertexSlots + 8 > kModelScratchBytes) return false;
  ModelRun& run = *second.run;
  if (run.exhausted) return true;
  if (run.budget >= reach->missCommands) {
    run.budget -= reach->missCommands;
  } else {
    run.budget = 0;
    run.exhausted = true;
  }
  return true;
}

void ModelQuery(CollisionResult& r, const CollisionQuery& q, uint32_t slot, const CollisionStrategy& table,
                int32_t radius, int32_t height, const int32_t* half) {
  // The second object's program runs in its own context; one shared with
  // the first would lose the first run's slots.
  if (!q.secondContext || !q.secondModel || q.secondContext == q.context) return Miss(r);
  CollisionQuery second{};
  second.context = q.secondContext;
  second.model = q.secondModel;
  const IntVector& v = World(q, slot);
  second.position = {Wrap32(int64_t(v.x) - q.position.x), Wrap32(int64_t(v.y) - q.position.y),
                     Wrap32(int64_t(v.z) - q.position.z)};
  second.strategy = &table;
  second.radius = radius;
  second.height = height;
  if (half)
    for (int k = 0; k < 3; ++k) second.halfSizes[k] = half[k];
  second.run = q.run;
  const double size =
      half ? std::sqrt(double(half[0]) * half[0] + double(half[1]) * half[1] + double(half[2]) * half[2])
      : &table == &ModelCollide_CylinderStrategy ? 2 * std::fabs(double(radius)) + std::fabs(double(height))
                                                 : std::fabs(double(radius));
  if (Beyond(q.secondReach, second, half ? 2 : &table == &ModelCollide_CylinderStrategy ? 1 : 0, size))
    Miss(r);
  else
    ModelCollide_Interpret(r, second);
  View_SetObjectPlacement(q.context->object);
}

}  // namespace

// Each test's hits lie within these distances of the vertices (the
// cylinders' heights padded by their radii, a sphere against a box out to
// the box's corners across the sphere's diagonal).
double ModelCollide_TouchReach(int kind, double size, int otherKind, double otherSize) {
  constexpr double kRoot3 = 1.7320508075688773;
  return (kind == 0 && otherKind == 2 ? kRoot3 : 1.0) * size + (kind == 2 && otherKind == 0 ? kRoot3 : 1.0) * otherSize;
}

void ModelCollide_PointVsSphere(CollisionResult& r, const CollisionQuery& q, uint32_t slot, int32_t radius) {
  SphereTest(r, q, slot, 0, radius);
}
// A point is the sphere entry with no radius.
void ModelCollide_PointVsCylinder(CollisionResult& r, const CollisionQuery& q, uint32_t slot, int32_t radius,
                                  int32_t height) {
  CylinderTest(r, q, slot, 0, radius, height);
}
void ModelCollide_PointVsBox(CollisionResult& r, const CollisionQuery& q, uint32_t slot, const int32_t half[3]) {
  BoxTest(r, q, slot, half, 0);
}
void ModelCollide_PointVsQuad(CollisionResult& r, const uint16_t* words, const CollisionQuery& q) {
  TriangleTest(r, words, q, 0);
}
void ModelCollide_PointVsTriangle(CollisionResult& r, const uint16_t* words, const CollisionQuery& q) {
  TriangleTest(r, words, q, 0);
}

void ModelCollide_SphereVsSphere(CollisionResult& r, const CollisionQuery& q, uint32_t slot, int32_t radius) {
  SphereTest(r, q, slot, q.radius, radius);
}
void ModelCollide_SphereVsCylinder(CollisionResult& r, const CollisionQuery& q, uint32_t slot, int32_t radius,
                                   int32_t height) {
  CylinderTest(r, q, slot, q.radius, radius, height);
}
void ModelCollide_SphereVsBox(CollisionResult& r, const CollisionQuery& q, uint32_t slot, const int32_t half[3]) {
  BoxTest(r, q, slot, half, q.radius);
}
void ModelCollide_SphereVsQuad(CollisionResult& r, const uint16_t* words, const CollisionQuery& q) {
  TriangleTest(r, words, q, q.radius);
}
void ModelCollide_SphereVsTriangle(CollisionResult& r, const uint16_t* words, const CollisionQuery& q) {
  TriangleTest(r, words, q, q.radius);
}

// Rays run from the origin along +z to z = L in ray space; the depth is
// what is left of the ray beyond the hit.
void ModelCollide_RayVsSphere(CollisionResult& r, const CollisionQuery& q, uint32_t slot, int32_t radius) {
  const RayPoint p = InRaySpace(q, slot);
  const int64_t L = q.length, rr = radius;
  if (p.z + rr < 0 || p.z - rr > L) return Miss(r);
  const uint64_t off = Square(p.x) + Square(p.y);
  if (off > Square(rr)) return Miss(r);
  const int64_t e = p.z - Cut16(FixMath_Sqrt64(Square(rr) - off));
  if (e > L) return Miss(r);
  r.hit = 1;
  r.depth = Wrap32(L - (e > 0 ? e : 0));
}

// Rays pass through upright cylinders.
void ModelCollide_RayVsCylinder(CollisionResult& r, const CollisionQuery&, uint32_t, int32_t, int32_t) { Miss(r); }

void ModelCollide_RayVsBox(CollisionResult& r, const CollisionQuery& q, uint32_t slot, const int32_t half[3]) {
  const RayPoint p = InRaySpace(q, slot);
  const int64_t L = q.length;
  const uint64_t g = Square(half[0]) + Square(half[1]) + Square(half[2]);
  if (Square(p.x) + Square(p.y) > g) return Miss(r);
  const int64_t G = FixMath_Sqrt64(g);
  if (p.z + G < 0 || p.z - G > L) return Miss(r);
  // The slab test runs on the box's own axes: the box centre and the ray's
  // direction (x 1024) taken out of ray space.
  const Matrix& m = q.rayMatrix ? *q.rayMatrix : IdentityMatrix;
  ShortVector centre;
  m.TransposeMulShortXYZ(centre, Cut16(p.x), Cut16(p.y), Cut16(p.z));
  const int64_t b[3] = {centre.x, centre.y, centre.z};
  const int64_t t[3] = {Float_RoundToShort(double(m.row[2].x) * 1024), Float_RoundToShort(double(m.row[2].y) * 1024),
                        Float_RoundToShort(double(m.row[2].z) * 1024)};
  const int64_t hb[3] = {half[0], half[1], half[2]};
  for (int k : {2, 0, 1}) {
    if (t[k] == 0) continue;
    int64_t s = t[k] > 0 ? b[k] - hb[k] : b[k] + hb[k];
    int64_t entry[3] = {0, 0, 0};
    const bool inside = (t[k] > 0 && s < 0) || (t[k] < 0 && s > 0);
    if (inside) s = 0;
    entry[k] = s;
    bool passes = true;
    for (int o = 0; o < 3; ++o) {
      if (o == k) continue;
      if (!inside) entry[o] = t[o] * s / t[k];
      passes = passes && std::llabs(entry[o] - b[o]) < hb[o];
    }
    if (!passes) continue;
    // The distance from the ray's start to where it enters the box.
    const int64_t D = FixMath_Sqrt64(Square(entry[0]) + Square(entry[1]) + Square(entry[2]));
    if (D >= L) return Miss(r);
    r.hit = 1;
    r.depth = Wrap32(L - D);
    return;
  }
  Miss(r);
}

void ModelCollide_RayVsQuad(CollisionResult& r, const uint16_t* words, const CollisionQuery& q) {
  RayFace(r, words, 4, q);
}
void ModelCollide_RayVsTriangle(CollisionResult& r, const uint16_t* words, const CollisionQuery& q) {
  RayFace(r, words, 3, q);
}

// The cylinder query stands on q with radius R and height H.
void ModelCollide_CylinderQueryVsSphere(CollisionResult& r, const CollisionQuery& q, uint32_t slot, int32_t radius) {
  const IntVector& v = World(q, slot);
  const int64_t R = q.radius;
  if (v.y + R <= q.position.y || v.y - R >= int64_t(q.position.y) + q.height) return Miss(r);
  // Away from the sphere, toward the query, as every other test points.
  FlatContact(r, q, v, int64_t(radius) + R);
}
void ModelCollide_CylinderQueryVsCylinder(CollisionResult& r, const CollisionQuery& q, uint32_t slot, int32_t radius,
                                          int32_t height) {
  const int64_t e = int64_t(radius) + q.radius;
  Contact(r, QueryMinus(q, World(q, slot)), e, int64_t(height) + q.height, e);
}
void ModelCollide_CylinderQueryVsBox(CollisionResult& r, const CollisionQuery& q, uint32_t slot,
                                     const int32_t half[3]) {
  Contact(r, QueryMinus(q, World(q, slot)), int64_t(half[0]) + q.radius, int64_t(half[1]) + q.height,
          int64_t(half[2]) + q.radius);
}

void ModelCollide_BoxQueryVsSphere(CollisionResult& r, const CollisionQuery& q, uint32_t slot, int32_t radius) {
  const int64_t e[3] = {int64_t(q.halfSizes[0]) + radius, int64_t(q.halfSizes[1]) + radius,
                        int64_t(q.halfSizes[2]) + radius};
  NearestFace(r, QueryMinus(q, World(q, slot)), e);
}
void ModelCollide_BoxQueryVsCylinder(CollisionResult& r, const CollisionQuery& q, uint32_t slot, int32_t radius,
                                     int32_t height) {
  Contact(r, QueryMinus(q, World(q, slot)), int64_t(radius) + q.halfSizes[0], int64_t(height) + q.halfSizes[1],
          int64_t(radius) + q.halfSizes[2]);
}
void ModelCollide_BoxQueryVsBox(CollisionResult& r, const CollisionQuery& q, uint32_t slot, const int32_t half[3]) {
  const int64_t e[3] = {int64_t(q.halfSizes[0]) + half[0], int64_t(q.halfSizes[1]) + half[1],
                        int64_t(q.halfSizes[2]) + half[2]};
  NearestFace(r, QueryMinus(q, World(q, slot)), e);
}

void ModelCollide_ModelQueryVsSphere(CollisionResult& r, const CollisionQuery& q, uint32_t slot, int32_t radius) {
  ModelQuery(r, q, slot, ModelCollide_SphereStrategy, radius, 0, nullptr);
}
void ModelCollide_ModelQueryVsCylinder(CollisionResult& r, const CollisionQuery& q, uint32_t slot, int32_t radius,
                                       int32_t height) {
  ModelQuery(r, q, slot, ModelCollide_CylinderStrategy, radius, height, nullptr);
}
void ModelCollide_ModelQueryVsBox(CollisionResult& r, const CollisionQuery& q, uint32_t slot, const int32_t half[3]) {
  ModelQuery(r, q, slot, ModelCollide_BoxStrategy, 0, 0, half);
}

void ModelCollide_ShapeAlwaysHit(CollisionResult& r, const uint16_t*, const CollisionQuery& q) {
  r.hit = 1;
  r.depth = 1;
  r.normal = Unit(q.position.x, q.position.y, q.position.z);
}

// In an object pair q runs from the first object to the second; the
// contact normal points back toward the first.
void ModelCollide_ModelFaceAlwaysHit(CollisionResult& r, const uint16_t*, const CollisionQuery& q) {
  r.hit = 1;
  r.depth = 1;
  r.normal = Unit(-int64_t(q.position.x), -int64_t(q.position.y), -int64_t(q.position.z));
}

constinit const CollisionStrategy ModelCollide_PointStrategy = {ModelCollide_PointVsSphere,
                                                                ModelCollide_PointVsCylinder, ModelCollide_PointVsBox,
                                                                ModelCollide_PointVsQuad, ModelCollide_PointVsTriangle};
constinit const CollisionStrategy ModelCollide_SphereStrategy = {
    ModelCollide_SphereVsSphere, ModelCollide_SphereVsCylinder, ModelCollide_SphereVsBox, ModelCollide_SphereVsQuad,
    ModelCollide_SphereVsTriangle};
constinit const CollisionStrategy ModelCollide_RayStrategy = {ModelCollide_RayVsSphere, ModelCollide_RayVsCylinder,
                                                              ModelCollide_RayVsBox, ModelCollide_RayVsQuad,
                                                              ModelCollide_RayVsTriangle};
constinit const CollisionStrategy ModelCollide_CylinderStrategy = {
    ModelCollide_CylinderQueryVsSphere, ModelCollide_CylinderQueryVsCylinder, ModelCollide_CylinderQueryVsBox,
    ModelCollide_ShapeAlwaysHit, ModelCollide_ShapeAlwaysHit};
constinit const CollisionStrategy ModelCollide_BoxStrategy = {
    ModelCollide_BoxQueryVsSphere, ModelCollide_BoxQueryVsCylinder, ModelCollide_BoxQueryVsBox,
    ModelCollide_ShapeAlwaysHit, ModelCollide_ShapeAlwaysHit};
constinit const CollisionStrategy ModelCollide_ModelStrategy = {
    ModelCollide_ModelQueryVsSphere, ModelCollide_ModelQueryVsCylinder, ModelCollide_ModelQueryVsBox,
    ModelCollide_ModelFaceAlwaysHit, ModelCollide_ModelFaceAlwaysHit};
