/*
 * Follows a segment through the map and reports an object, a furniture model or the ground. The
 * cast tests objects first, which cuts the ray to the object hit, then walks what is left in steps
 * of 64, testing furniture on entering a new cell and the ground at each sample. RayQuery carries
 * the shared state: a later hit overwrites kind, and the shortened length keeps the following
 * tests from reaching past an earlier one. The object and furniture tests need the ray frame set
 * beforehand.
 */
#include "game/navigation/RayTrace.h"

#include <algorithm>
#include <cmath>

#include "game/landscape/Furniture.h"
#include "game/landscape/Landscape.h"
#include "game/landscape/Map.h"
#include "game/objects/DynamicObject.h"
#include "game/objects/ObjectManager.h"
#include "kit/core/FixMath.h"
#include "kit/core/Resource.h"
#include "kit/model/ModelCollide.h"
#include "kit/model/ModelFormat.h"

namespace {

// The offset is cut toward zero and the sum wraps to 16 bits: 0.6 along an axis at t = 64 adds 38.
ShortVector Along(const ShortVector& start, const FloatVector& dir, int32_t t) {
  return {Wrap16(start.x + static_cast<int64_t>(dir.x * float(t))),
          Wrap16(start.y + static_cast<int64_t>(dir.y * float(t))),
          Wrap16(start.z + static_cast<int64_t>(dir.z * float(t)))};
}

// Upper bound for the ground under a sample, taken from the four corners of its cell. Vertices lie
// 128 units apart, so the & 511 wraps at 65536 units, just where 16-bit coordinates do.
int32_t HighestCorner(const void* map, int16_t x, int16_t z) {
  const uint32_t step = static_cast<uint32_t>(LandscapeCellSize) >> 7;
  const uint32_t i = Landscape_CellIndex(x), j = Landscape_CellIndex(z);
  int32_t best = INT32_MIN;
  for (uint32_t a = 0; a <= step; a += step)
    for (uint32_t b = 0; b <= step; b += step)
      best = std::max(
          best, int32_t(static_cast<int8_t>(LandscapeMap_Vertex(map, (i + a) & 511, (j + b) & 511) & kMapCellHeight)) *
                    (1 << LandscapeHeightShift));
  return best;
}

}  // namespace

float Vec3f_Dot(const FloatVector& a, const FloatVector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

int32_t RayTrace_Direction(FloatVector& out, int32_t dx, int32_t dy, int32_t dz, int64_t lengthSquared) {
  // A zero-length ray has no direction; a fixed unit axis avoids the division by zero and still
  // gives a usable frame.
  if (lengthSquared <= 0) {
    out = {1, 0, 0};
    return 0;
  }
  const double length = std::sqrt(double(lengthSquared));
  out = {static_cast<float>(dx / length), static_cast<float>(dy / length), static_cast<float>(dz / length)};
  return static_cast<int32_t>(length);
}

// Candidates are ranked by the distance of their centres from the start, so a centre at or beyond
// the ray's length is passed over. best shrinks only on a confirmed hit.
int32_t RayTrace_TestObjects(RayQuery& ray, const FloatVector& dir, int64_t lengthSquared) {
  int64_t best = lengthSquared;
  int64_t hitDistance = 65536;
  if (ObjectManager* objects = ObjectManager_Current()) {
    for (ObjectListNode* n = objects->physical.First(); n; n = ObjectList_Next(n)) {
      DynamicObject* o = static_cast<GameObject*>(n->owner)->AsDynamic();
      if (!o || !(o->flags & kFlagCollidable)) continue;
      const ShortVector v{Wrap16(int32_t(o->position.x) - ray.start.x), Wrap16(int32_t(o->position.y) - ray.start.y),
                          Wrap16(int32_t(o->position.z) - ray.start.z)};
      const int64_t d2 = int64_t(v.x) * v.x + int64_t(v.y) * v.y + int64_t(v.z) * v.z;
      if (d2 >= best) continue;
      const auto t = static_cast<int64_t>(Vec3f_Dot({float(v.x), float(v.y), float(v.z)}, dir));
      const int64_t r = o->collisionRadius;
      // A cheap sphere test before the model trace: the centre must lie ahead, and its squared
      // distance from the line below the squared radius. For an offset of (300, 40, 0) along +x,
      // 91600 - 90000 = 1600, so radius 50 passes and radius 40 does not.
      if (t <= 0 || d2 - t * t >= r * r) continue;
      CollisionResult result{};
      if (!o->TraceRay(result, *ray.frame, ray.start, static_cast<int32_t>(t + r))) continue;
      best = d2;
      ray.kind = kRayObject;
      ray.object = o;
      // The trace ran for t + r and depth counts back from its far end: t = 300, r = 50 and depth
      // 70 give 280.
      hitDistance = r - result.depth + t;
    }
  }
  if (ray.kind == kRayObject) {
    ray.hit = Along(ray.start, dir, static_cast<int32_t>(hitDistance));
    if (hitDistance != 0) return static_cast<int32_t>(hitDistance);
  }
  // Without a hit best is still the squared ray length; after a hit at distance 0 it gives the
  // distance to the object's centre.
  return static_cast<int32_t>(FixMath_Sqrt64(static_cast<uint64_t>(best)));
}

bool RayTrace_TestFurniture(RayQuery& ray, uint32_t xIndex, uint32_t zIndex, const uint8_t* entry,
                            const uint8_t* shape) {
  const void* map = Landscape_CurrentMap();
  const int32_t height =
      int32_t(static_cast<int8_t>(LandscapeMap_Vertex(map, xIndex & 511, zIndex & 511) & kMapCellHeight)) *
      (1 << LandscapeHeightShift);
  const ShortVector anchor{static_cast<int16_t>((xIndex & 511) << 7), Wrap16(height),
                           static_cast<int16_t>((zIndex & 511) << 7)};
  ModelContext context{};
  // The model is tested in the ray's own space, so both its orientation and its anchor relative to
  // the start go through the ray frame.
  ray.frame->ComposeTransposed(context.object.matrix, Landscape_GetFurnitureTransform(entry[2]));
  context.shapeTable = Resource_Table(ResourceTable::Shape);
  context.valueSource = &FurnitureQuery;
  CollisionQuery query{};
  query.context = &context;
  query.model = shape;
  ray.frame->MulXYZ(query.position, Wrap16(int32_t(anchor.x) - ray.start.x), Wrap16(int32_t(anchor.y) - ray.start.y),
                    Wrap16(int32_t(anchor.z) - ray.start.z));
  query.strategy = &ModelCollide_RayStrategy;
  query.rayMatrix = ray.frame;
  query.length = ray.length;
  CollisionResult result{0, {0, 0, 0}, -1};
  ModelCollide_Query(result, query);
  if (result.hit != 1) return false;
  // Depth is measured back from the ray's end, so 1000 with depth 300 leaves 700, and the next
  // piece is tested only against that shorter ray.
  ray.length = static_cast<uint16_t>(ray.length - result.depth);
  ray.kind = kRayFurniture;
  ray.furniture = anchor;
  return true;
}

bool RayTrace_TestFurnitureNear(RayQuery& ray, const FloatVector& dir, uint32_t xIndex, uint32_t zIndex,
                                uint32_t flags) {
  const void* map = Landscape_CurrentMap();
  if (!map) return false;
  // s is one cell counted in vertices, so k reaches four cells to each side.
  const int32_t s = LandscapeCellSize >> 7, k = 4 * s;
  const auto test = [&](int32_t i, int32_t j) {
    const uint32_t a = static_cast<uint32_t>(i) & 511, b = static_cast<uint32_t>(j) & 511;
    if (!(LandscapeMap_Vertex(map, a, b) & kMapCellFurniture)) return;
    const uint8_t* entry = Landscape_FindFurniture(map, a, b);
    if (!entry || !entry[3]) return;
    FurnitureKind kind;
    if (!Furniture_GetKind(entry[3], kind) || kind.shape < 0) return;
    const auto* shape =
        static_cast<const uint8_t*>(Resource_Entry(ResourceTable::Shape, static_cast<uint32_t>(kind.shape)));
    if (!shape || !Model_ReadHeader(shape).collisionRadius) return;
    RayTrace_TestFurniture(ray, a, b, entry, shape);
  };
  const int32_t x = static_cast<int32_t>(xIndex), z = static_cast<int32_t>(zIndex);
  if (flags & 1) {
    for (int32_t i = x - k; i <= x + k; i += s)
      for (int32_t j = z - k; j <= z + k; j += s) test(i, j);
  } else if (flags & 2) {
    // Entering a neighbouring cell shifts the square by one, so only the leading column and row
    // need testing; the rest was covered before.
    const int32_t column = flags & 4 ? x + k : x - k;
    for (int32_t j = z - k; j <= z + k; j += s) test(column, j);
    const int32_t row = flags & 0x20 ? z + k : z - k;
    for (int32_t i = x - k; i <= x + k; i += s) test(i, row);
  }
  // kind may still name an object found earlier, so only a furniture hit counts here.
  if (ray.kind != kRayFurniture) return false;
  ray.hit = Along(ray.start, dir, ray.length);
  return true;
}

bool RayTrace_Cast(RayQuery& ray) {
  // Wrapped differences take the short way round the map: from 32000 to -32000 is 1536, not
  // -64000.
  const int32_t dx = Wrap16(int32_t(ray.end.x) - ray.start.x), dy = Wrap16(int32_t(ray.end.y) - ray.start.y),
                dz = Wrap16(int32_t(ray.end.z) - ray.start.z);
  const int64_t l2 = int64_t(dx) * dx + int64_t(dy) * dy + int64_t(dz) * dz;
  FloatVector dir;
  RayTrace_Direction(dir, dx, dy, dz, l2);
  Matrix frame = IdentityMatrix;
  // The up axis must not run nearly parallel to the ray; a direction of (0.6, 0.8, 0) exceeds 0.75
  // and takes Z instead of Y.
  const bool steep = std::fabs(Vec3f_Dot(dir, UnitAxes[UnitAxisPlusY])) > 0.75f;
  frame.SetFromAxes(dir, UnitAxes[steep ? UnitAxisPlusZ : UnitAxisPlusY], 0);
  ray.frame = &frame;
  ray.kind = kRayNothing;
  ray.object = nullptr;
  // Must come before the walk, whose loop and furniture tests are both bounded by this length.
  ray.length = static_cast<uint16_t>(RayTrace_TestObjects(ray, dir, l2));
  const void* map = Landscape_CurrentMap();
  if (map) {
    uint32_t flags = 1;
    uint32_t lastX = 0xFFFFFFFF, lastZ = 0xFFFFFFFF;
    int32_t highest = INT32_MIN;
    // A step of 64 is half the vertex spacing, so the walk cannot jump over a cell along either
    // axis.
    for (int32_t t = 0; t < ray.length; t += 64) {
      const ShortVector p = Along(ray.start, dir, t);
      const uint32_t xi = Landscape_CellIndex(p.x), zi = Landscape_CellIndex(p.z);
      // The first sample has no previous cell and keeps flag 1, the whole square; later ones flag
      // the side being entered.
      if (lastZ != 0xFFFFFFFF && zi != lastZ) flags |= dz > 0 ? 0x22 : 0x42;
      if (lastX != 0xFFFFFFFF && xi != lastX) flags |= dx > 0 ? 6 : 0x0A;
      lastX = xi, lastZ = zi;
      if (flags) {
        if (RayTrace_TestFurnitureNear(ray, dir, xi, zi, flags)) {
          ray.frame = nullptr;
          return true;
        }
        highest = HighestCorner(map, p.x, p.z);
        flags = 0;
      }
      // The corner height spares the exact lookup while the sample is above the whole cell. The
      // hit is the sample itself, so it is only as fine as the step.
      if (p.y < highest && Landscape_GetHeight(map, p.x, p.z) >= p.y) {
        ray.kind = kRayGround;
        ray.hit = p;
        break;
      }
    }
  }
  // The frame is a local of this call, so the pointer is cleared on both ways out.
  ray.frame = nullptr;
  return ray.kind != kRayNothing;
}
