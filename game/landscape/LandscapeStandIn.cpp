#include "game/landscape/LandscapeStandIn.h"

#include <cstring>

#include "kit/Windows/Net/Net.h"
#include "kit/core/Resource.h"

namespace {

void TerrainSphere(CollisionResult& r, const CollisionQuery& q, uint32_t slot, int32_t radius) {
  const uint8_t* map = Landscape_CurrentMap();
  const IntVector& v = q.context->vertexSlots[slot].world;
  const int64_t x = int64_t(v.x) + q.position.x, y = int64_t(v.y) + q.position.y, z = int64_t(v.z) + q.position.z;
  const int64_t ground = Landscape_GetHeight(map, static_cast<int16_t>(x), static_cast<int16_t>(z));
  const int64_t depth = ground - (y - radius);
  if (depth <= 0) {
    r.hit = 0;
    return;
  }
  r.hit = 1;
  r.normal = {0, 1, 0};
  r.depth = static_cast<int32_t>(depth > INT32_MAX ? INT32_MAX : depth);
}

void Shallow(CollisionResult& r) {
  r.hit = 1;
  r.depth = 1;
}
void ShallowCylinder(CollisionResult& r, const CollisionQuery&, uint32_t, int32_t, int32_t) { Shallow(r); }
void ShallowBox(CollisionResult& r, const CollisionQuery&, uint32_t, const int32_t*) { Shallow(r); }
void ShallowFace(CollisionResult& r, const uint16_t*, const CollisionQuery&) { Shallow(r); }

}  // namespace

constinit const CollisionStrategy LandscapeCollider = {TerrainSphere, ShallowCylinder, ShallowBox, ShallowFace,
                                                       ShallowFace};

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
  CollisionResult result{0, {0, 1, 0}, -1};
  ModelCollide_Query(result, query);
  if (result.hit != 1) return false;
  out = {result.normal, result.depth};
  return true;
}

const uint8_t* Landscape_FindFurniture(const void* map, uint32_t xCell, uint32_t zCell) {
  if (!map) return nullptr;
  uint32_t entries = 0;
  const uint8_t* list = LandscapeMap_ColumnList(map, static_cast<int>(zCell & 511), &entries);
  if (!list) return nullptr;
  for (uint32_t k = 0; k < entries; ++k) {
    const uint8_t* e = list + 4 * k;
    if ((e[0] | e[1] << 8) == static_cast<int32_t>(xCell & 511)) return e;
  }
  return nullptr;
}

Matrix Landscape_GetFurnitureTransform(uint8_t orientation) {
  Matrix m = IdentityMatrix;
  if (orientation >> 4) m.RotateY((orientation >> 4) * 4096);
  m.count = 0;
  return m;
}

std::vector<FurnitureStrike>& Landscape_FurnitureStrikes() {
  static std::vector<FurnitureStrike> strikes;
  return strikes;
}

void Landscape_HitFurniture(int16_t x, int16_t z, int16_t amount, int16_t kind) {
  if (NetSessionActive) return;
  if (kind == 0 || kind >= 253) return;
  auto& strikes = Landscape_FurnitureStrikes();
  if (strikes.size() >= 4096) strikes.clear();
  strikes.push_back({x, z, amount, kind});
}
