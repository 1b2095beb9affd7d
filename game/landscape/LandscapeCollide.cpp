/*
 * Finds whether a placed model touches the terrain, and how deeply. Landscape_Collide builds a
 * query around the LandscapeCollider table and hands it to ModelCollide_Query; the table's
 * functions write into one CollisionResult. The sphere function tests both triangles of the cells
 * under the sphere and merges each cell's best contact, while the other primitives merely mark
 * one. Spheres over few cells go through a per-thread memo that compares the map words on each
 * use, so changed terrain is noticed without a reset call.
 */
#include "game/landscape/LandscapeCollide.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "game/landscape/Landscape.h"
#include "game/landscape/Map.h"
#include "kit/core/Resource.h"
#include "kit/model/ModelVertices.h"

namespace {

double Dot(const FloatVector& a, const FloatVector& b) {
  return double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z;
}
FloatVector Sub(const FloatVector& a, const FloatVector& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

int32_t HeightAt(const void* map, uint32_t i, uint32_t j) {
  // The height bits are read as a signed byte, so ground may lie below zero: with a shift of 5,
  // the byte 0xFE gives -2 * 32 = -64. Indices wrap at 512, so i + step at the map's edge reads
  // the opposite side.
  return int32_t(static_cast<int8_t>(LandscapeMap_Vertex(map, i & 511, j & 511) & kMapCellHeight)) *
         (1 << LandscapeHeightShift);
}

void MarkPrimitive(CollisionResult& r) { Landscape_MarkContact(r); }
void MarkCylinder(CollisionResult& r, const CollisionQuery&, uint32_t, int32_t, int32_t) { MarkPrimitive(r); }
void MarkBox(CollisionResult& r, const CollisionQuery&, uint32_t, const int32_t*) { MarkPrimitive(r); }
void MarkFace(CollisionResult& r, const uint16_t*, const CollisionQuery&) { MarkPrimitive(r); }

struct TriangleContact {
  bool hit;
  double d;
  int32_t depth;
  FloatVector normal;
};

// One triangle of a cell against the sphere: corners in world units, the
// footprint test by the cell-local coordinates.
TriangleContact TestTriangle(const FloatVector c[3], const FloatVector& q, int32_t r, int64_t cellX, int64_t cellZ,
                             int32_t size, bool (*inside)(int64_t u, int64_t w, int32_t size)) {
  // hit stays false until one of two tests succeeds: the foot of the perpendicular lies on the
  // triangle or, failing that, an edge is nearer than r.
  TriangleContact t{false, 0, 0, {0, 1, 0}};
  const IntVector a{int32_t(c[1].x - c[0].x), int32_t(c[1].y - c[0].y), int32_t(c[1].z - c[0].z)};
  const IntVector b{int32_t(c[2].x - c[0].x), int32_t(c[2].y - c[0].y), int32_t(c[2].z - c[0].z)};
  FloatVector n = Landscape_FaceNormal(a, b);
  // The corner orders passed in give normals that point down, so they are turned up; d is then the
  // signed distance of the centre over the plane.
  if (n.y < 0) n = {-n.x, -n.y, -n.z};
  const auto d = static_cast<int64_t>(Dot(n, Sub(q, c[0])));
  // Only the upper side is limited. A centre below the plane still counts: r = 100 and d = -20
  // give a depth of 120.
  if (d >= r) return t;
  t.d = double(d);
  const double fx = q.x - n.x * double(d), fz = q.z - n.z * double(d);
  // floor rather than a plain cast, which would pull -0.5 to 0 and into the cell.
  const auto u = static_cast<int64_t>(std::floor(fx)) - cellX, w = static_cast<int64_t>(std::floor(fz)) - cellZ;
  // As unsigned values negative offsets become huge, so one comparison covers both ends of 0 to
  // size.
  if (uint64_t(u) <= uint64_t(size) && uint64_t(w) <= uint64_t(size) && inside(u, w, size)) {
    t.hit = true;
    t.depth = static_cast<int32_t>(r - d);
    t.normal = n;
    return t;
  }
  FloatVector away;
  const double dist2 = Landscape_EdgeContact(away, c, 7, q);
  // A centre exactly on an edge gives no direction to push along and would divide by zero.
  if (dist2 > 0 && dist2 < double(r) * r) {
    const double dist = std::sqrt(dist2);
    t.hit = true;
    t.depth = static_cast<int32_t>(r - static_cast<int64_t>(dist));
    t.normal = {static_cast<float>(away.x / dist), static_cast<float>(away.y / dist),
                static_cast<float>(away.z / dist)};
    if (t.depth <= 0) t.hit = false;
  }
  return t;
}

// The two predicates of a split are exact complements, so a point on the diagonal belongs to one
// triangle only: at size 128, u = 100 and w = 28 add up to 128 and fall after the anti-diagonal.
bool BelowDiagonal(int64_t u, int64_t w, int32_t) { return u >= w; }
bool AboveDiagonal(int64_t u, int64_t w, int32_t) { return u < w; }
bool BeforeAntiDiagonal(int64_t u, int64_t w, int32_t size) { return u + w < size; }
bool AfterAntiDiagonal(int64_t u, int64_t w, int32_t size) { return u + w >= size; }

}  // namespace

constinit const CollisionStrategy LandscapeCollider = {Landscape_CollideSphere, MarkCylinder, MarkBox, MarkFace,
                                                       MarkFace};

void Landscape_MarkContact(CollisionResult& result) {
  result.hit = 1;
  result.depth = 1;
}

FloatVector Landscape_FaceNormal(const IntVector& a, const IntVector& b) {
  const double x = double(a.y) * b.z - double(a.z) * b.y;
  const double y = double(a.z) * b.x - double(a.x) * b.z;
  const double z = double(a.x) * b.y - double(a.y) * b.x;
  const double length = std::sqrt(x * x + y * y + z * z);
  if (length == 0) return {1, 0, 0};
  return {static_cast<float>(x / length), static_cast<float>(y / length), static_cast<float>(z / length)};
}

double Landscape_SegmentPoint(FloatVector& out, const FloatVector& p, const FloatVector& e, const FloatVector& q) {
  const double length = std::sqrt(Dot(e, e));
  FloatVector nearest = p;
  if (length > 0) {
    // t is a distance along the edge, not a fraction. For p = (0, 0, 0), e = (10, 0, 0) and q =
    // (4, 3, 0), t is 4, the nearest point (4, 0, 0) and the result 9. An edge of zero length
    // keeps p.
    const double t = Dot(Sub(q, p), e) / length;
    if (t >= length)
      nearest = {p.x + e.x, p.y + e.y, p.z + e.z};
    else if (t > 0)
      nearest = {static_cast<float>(p.x + e.x * t / length), static_cast<float>(p.y + e.y * t / length),
                 static_cast<float>(p.z + e.z * t / length)};
  }
  out = Sub(q, nearest);
  return Dot(out, out);
}

double Landscape_EdgeContact(FloatVector& out, const FloatVector corners[3], uint32_t edges, const FloatVector& q) {
  // -1 means no edge tested yet; it is also the answer for an empty edge mask, with out left
  // untouched.
  double best = -1;
  for (int k = 0; k < 3; ++k) {
    if (!(edges & (1u << k))) continue;
    FloatVector v;
    const FloatVector& p = corners[k];
    const double d2 = Landscape_SegmentPoint(v, p, Sub(corners[(k + 1) % 3], p), q);
    if (best < 0 || d2 < best) best = d2, out = v;
  }
  return best;
}

namespace {

// A sphere's test reads the grid vertices of at most this many cells
// through the memo below; larger spheres are tested as they come.
constexpr int kMemoCells = 4;
constexpr int kWordsPerCell = 5;

// What one sphere found over the cells under it: the best contact of each
// cell it touched, in order, and every grid vertex word it read. A sphere at
// the same place, of the same size, over the same words of the same map
// finds the same, so it takes them without the triangle tests; objects at
// rest test the same sphere every tick.
struct SphereMemo {
  const void* map = nullptr;
  int64_t qx = 0, qy = 0, qz = 0;
  int32_t radius = 0, size = 0, heightShift = 0;
  int32_t cells = -1;  // -1: empty
  int32_t contacts = 0;
  uint16_t words[kMemoCells * kWordsPerCell];
  TriangleContact found[kMemoCells];
};

constexpr uint32_t kMemoEntries = 4096;

// One entry per hash value: a sphere landing on a taken entry overwrites it later, so the caller
// must compare the full key before using what it finds.
SphereMemo& MemoFor(int64_t qx, int64_t qy, int64_t qz, int32_t radius) {
  // Per thread, as worlds may tick on threads of their own.
  thread_local std::unique_ptr<SphereMemo[]> memos;
  if (!memos) memos = std::make_unique<SphereMemo[]>(kMemoEntries);
  uint64_t h = uint64_t(qx) * 0x9E3779B97F4A7C15ull;
  h ^= uint64_t(qy) * 0xC2B2AE3D27D4EB4Full + (h >> 29);
  h ^= uint64_t(qz) * 0x165667B19E3779F9ull + (h >> 31);
  h ^= uint64_t(uint32_t(radius)) * 0x27D4EB2F165667C5ull;
  return memos[(h >> 40) % kMemoEntries];
}

void Merge(CollisionResult& result, const TriangleContact& best) {
  // Only a strictly deeper contact replaces an earlier one, so on equal depths the first wins and
  // the order of merging matters.
  if (result.hit != 1 || result.depth < best.depth) {
    result.hit = 1;
    result.depth = best.depth;
    result.normal = best.normal;
  }
}

// Must agree with HeightAt, or small and large spheres would meet different ground.
int32_t HeightOf(uint16_t word) {
  return int32_t(static_cast<int8_t>(word & kMapCellHeight)) * (1 << LandscapeHeightShift);
}

}  // namespace

void Landscape_CollideSphere(CollisionResult& result, const CollisionQuery& query, uint32_t slot, int32_t radius) {
  const void* map = Landscape_CurrentMap();
  if (!map) return;
  const IntVector& v = query.context->vertexSlots[slot].world;
  const int64_t qx = int64_t(v.x) + query.position.x, qy = int64_t(v.y) + query.position.y,
                qz = int64_t(v.z) + query.position.z;
  const int32_t size = LandscapeCellSize;
  const int64_t mask = LandscapeCellMask;
  // Grid vertices per cell side, 128 units apart: 1 for cells of 128, 4 for cells of 512.
  const uint32_t step = static_cast<uint32_t>(size) >> 7;
  const int64_t r = radius;
  const FloatVector q{float(qx), float(qy), float(qz)};
  // Both ends round down to a cell border, the upper one exclusive: with cells of 128, qx = 200
  // and r = 50 give 128 to 256, one cell; qx = 100 gives 0 to 256, two.
  const int64_t x0 = (qx - r) & ~mask, x1 = (qx + size + r) & ~mask;
  const int64_t z0 = (qz - r) & ~mask, z1 = (qz + size + r) & ~mask;
  const int64_t cells = (x1 > x0 && z1 > z0) ? ((x1 - x0) / size) * ((z1 - z0) / size) : 0;
  if (cells <= 0) return;

  // The words the tests read: per cell its four corners and its own.
  const bool memoised = cells <= kMemoCells;
  uint16_t words[kMemoCells * kWordsPerCell];
  SphereMemo* memo = nullptr;
  if (memoised) {
    int n = 0;
    for (int64_t cz = z0; cz < z1; cz += size) {
      const uint32_t j = Landscape_CellIndex(static_cast<int16_t>(static_cast<uint16_t>(cz)));
      for (int64_t cx = x0; cx < x1; cx += size) {
        const uint32_t i = Landscape_CellIndex(static_cast<int16_t>(static_cast<uint16_t>(cx)));
        words[n++] = LandscapeMap_Vertex(map, i & 511, j & 511);
        words[n++] = LandscapeMap_Vertex(map, (i + step) & 511, j & 511);
        words[n++] = LandscapeMap_Vertex(map, i & 511, (j + step) & 511);
        words[n++] = LandscapeMap_Vertex(map, (i + step) & 511, (j + step) & 511);
        words[n++] = LandscapeMap_Vertex(map, i, j);
      }
    }
    memo = &MemoFor(qx, qy, qz, radius);
    // Comparing the words themselves catches a changed map; the height shift is compared too,
    // since it scales them.
    if (memo->cells == cells && memo->map == map && memo->qx == qx && memo->qy == qy && memo->qz == qz &&
        memo->radius == radius && memo->size == size && memo->heightShift == LandscapeHeightShift &&
        std::equal(words, words + n, memo->words)) {
      // Replayed in the order found, so equal depths resolve as they would in a full test.
      for (int k = 0; k < memo->contacts; ++k) Merge(result, memo->found[k]);
      return;
    }
  }

  TriangleContact found[kMemoCells];
  int contacts = 0, cell = 0;
  for (int64_t cz = z0; cz < z1; cz += size) {
    const uint32_t j = Landscape_CellIndex(static_cast<int16_t>(static_cast<uint16_t>(cz)));
    for (int64_t cx = x0; cx < x1; cx += size, ++cell) {
      const uint32_t i = Landscape_CellIndex(static_cast<int16_t>(static_cast<uint16_t>(cx)));
      uint16_t own;
      int32_t h00, h10, h01, h11;
      if (memoised) {
        const uint16_t* w = words + kWordsPerCell * cell;
        h00 = HeightOf(w[0]), h10 = HeightOf(w[1]), h01 = HeightOf(w[2]), h11 = HeightOf(w[3]);
        own = w[4];
      } else {
        h00 = HeightAt(map, i, j), h10 = HeightAt(map, i + step, j), h01 = HeightAt(map, i, j + step),
        h11 = HeightAt(map, i + step, j + step);
        own = LandscapeMap_Vertex(map, i, j);
      }
      if (std::max({h00, h10, h01, h11}) <= qy - r) continue;
      const float X = float(cx), Z = float(cz), S = float(size);
      const FloatVector p00{X, float(h00), Z}, p10{X + S, float(h10), Z}, p01{X, float(h01), Z + S},
          p11{X + S, float(h11), Z + S};
      TriangleContact a, b;
      // Clear, the cell is cut from p00 to p11; set, from p10 to p01. The predicates must match
      // the cut.
      if (!(own & kMapCellSplit)) {
        const FloatVector ta[3] = {p00, p10, p11}, tb[3] = {p00, p11, p01};
        a = TestTriangle(ta, q, radius, cx, cz, size, BelowDiagonal);
        b = TestTriangle(tb, q, radius, cx, cz, size, AboveDiagonal);
      } else {
        const FloatVector ta[3] = {p00, p10, p01}, tb[3] = {p01, p10, p11};
        a = TestTriangle(ta, q, radius, cx, cz, size, BeforeAntiDiagonal);
        b = TestTriangle(tb, q, radius, cx, cz, size, AfterAntiDiagonal);
      }
      // With both hit, the smaller plane distance decides, not the depth: a.d = 30 and b.d = 10
      // pick b. A tie keeps a.
      const TriangleContact* best = a.hit && b.hit ? (b.d < a.d ? &b : &a) : a.hit ? &a : b.hit ? &b : nullptr;
      if (!best) continue;
      Merge(result, *best);
      // Cell contacts are stored rather than the merged result, which may already hold contacts of
      // other primitives.
      if (memoised) found[contacts++] = *best;
    }
  }
  if (memo) {
    memo->map = map;
    memo->qx = qx, memo->qy = qy, memo->qz = qz;
    memo->radius = radius, memo->size = size, memo->heightShift = LandscapeHeightShift;
    memo->cells = int32_t(cells);
    memo->contacts = contacts;
    std::copy(words, words + cells * kWordsPerCell, memo->words);
    std::copy(found, found + contacts, memo->found);
  }
}

bool Landscape_Collide(const uint8_t* model, const Placement& placement, ValueSource* source, LandscapeContact& out) {
  if (!model || !Landscape_CurrentMap()) return false;
  ModelContext context{};
  context.object = placement;
  context.shapeTable = Resource_Table(ResourceTable::Shape);
  context.valueSource = source;
  CollisionQuery query{};
  query.context = &context;
  query.model = model;
  query.position = placement.position;
  query.strategy = &LandscapeCollider;
  // Marked primitives leave the normal alone, so a model touching only with those reports straight
  // up at depth 1.
  CollisionResult result{0, {0, 1, 0}, -1};
  ModelCollide_Query(result, query);
  if (result.hit != 1) return false;
  out = {result.normal, result.depth};
  return true;
}
