/*
 * Decodes the map record's little-endian cell words into grid indices, heights and a water level,
 * and answers collision and furniture queries from them. Coordinates become cell indices through
 * the shared scale state, so the scale must match the map before any query is made. A model
 * collision goes through the generic model query, which calls back into the collider table here;
 * its sphere test samples the same interpolated height as direct height queries. Light cells and
 * furniture strikes are plain shared state that callers fill and read.
 */
#include "game/landscape/LandscapeStandIn.h"

#include <cstring>

#include "game/landscape/MapStandIn.h"
#include "kit/Windows/Net/Net.h"
#include "kit/core/Resource.h"

constinit LandscapeScaleState LandscapeScale{5, 8, 255, 0};
constinit DynamicLightGridState DynamicLightGrid{};

namespace {

// The vertex index mask: coarser cells read aligned groups of vertices.
uint32_t IndexMask() { return (~static_cast<uint32_t>(LandscapeScale.cellMask) >> 7) & 511; }

// x selects a run of 512 two-byte cells and z the cell within it; both indices must be below 512.
uint16_t CellAt(const uint8_t* map, uint32_t i, uint32_t j) {
  const uint8_t* p = map + kLandscapeMapCells + 2 * ((i << 9) + j);
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

int32_t HeightOf(uint16_t cell) {
  // The low byte is signed: with a shift of 5, byte 0xFD is -3 and gives -96.
  return static_cast<int32_t>(static_cast<int8_t>(cell & 0xFF)) * (1 << LandscapeScale.heightShift);
}

}  // namespace

constinit uint8_t LandscapeScatterOn = 0;

const uint8_t* Landscape_CurrentMap() { return static_cast<const uint8_t*>(Resource_Entry(ResourceTable::Map, 0)); }

// The unsigned cast makes negative coordinates wrap round the 512-vertex grid: -1 becomes 65535
// and then index 511 before masking.
uint32_t Landscape_CellIndex(int16_t coordinate) { return (static_cast<uint16_t>(coordinate) >> 7) & IndexMask(); }

uint16_t LandscapeMap_Cell(const void* map, int16_t x, int16_t z) {
  return CellAt(static_cast<const uint8_t*>(map), Landscape_CellIndex(x), Landscape_CellIndex(z));
}

void LandscapeMap_SetCell(void* map, int16_t x, int16_t z, uint16_t cell) {
  // With coarse cells only the group's first vertex is written: under mask 255, x = 300 and x =
  // 400 both reach index 2.
  uint8_t* p =
      static_cast<uint8_t*>(map) + kLandscapeMapCells + 2 * ((Landscape_CellIndex(x) << 9) + Landscape_CellIndex(z));
  p[0] = static_cast<uint8_t>(cell);
  p[1] = static_cast<uint8_t>(cell >> 8);
}

int16_t LandscapeMap_WaterLevel(const void* map) {
  const auto* p = static_cast<const uint8_t*>(map);
  const int32_t word = static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                                            (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
  // The shift works on the signed word, so levels below zero stay negative; only the low 16 bits
  // of the result are kept.
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(word >> LandscapeScale.waterShift)));
}

int16_t Landscape_GetHeight(const void* mapRecord, int16_t x, int16_t z, int32_t) {
  const auto* map = static_cast<const uint8_t*>(mapRecord);
  if (!map) return 0;
  const int32_t size = LandscapeScale.cellMask + 1;
  const uint32_t step = static_cast<uint32_t>(size) >> 7;
  // k is the base-2 logarithm of the cell size, so the shifts below divide by the size.
  const int k = size >= 512 ? 9 : size >= 256 ? 8 : 7;
  const uint32_t i = Landscape_CellIndex(x), j = Landscape_CellIndex(z);
  // The far corners wrap, so the last cell of the map borders the first.
  const uint32_t i1 = (i + step) & 511, j1 = (j + step) & 511;
  const uint16_t origin = CellAt(map, i, j);
  const int32_t h00 = HeightOf(origin), h10 = HeightOf(CellAt(map, i1, j)), h01 = HeightOf(CellAt(map, i, j1)),
                h11 = HeightOf(CellAt(map, i1, j1));
  const int32_t fx = static_cast<uint16_t>(x) & LandscapeScale.cellMask;
  const int32_t fz = static_cast<uint16_t>(z) & LandscapeScale.cellMask;
  int32_t h;
  if (!(origin & 0x800)) {
    // Each triangle is walked along two of its edges from a known corner. For size 256, h00 = 0,
    // h10 = 64, h11 = 128, fx = 128 and fz = 64, this gives 0 + 32 + 16 = 48.
    if (fx >= fz)
      h = h00 + (((h10 - h00) * fx) >> k) + (((h11 - h10) * fz) >> k);
    else
      h = h00 + (((h01 - h00) * fz) >> k) + (((h11 - h01) * fx) >> k);
  } else {
    // The other diagonal runs from h10 to h01; past it, the height starts at h01 and size - fz
    // measures back from the far z edge.
    if (fx < size - fz)
      h = h00 + (((h10 - h00) * fx) >> k) + (((h01 - h00) * fz) >> k);
    else
      h = h01 + (((h11 - h01) * fx) >> k) + (((h10 - h11) * (size - fz)) >> k);
  }
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(h)));
}

void DynamicLight_Clear() { std::memset(DynamicLightGrid.cells, 0, sizeof DynamicLightGrid.cells); }

// Only the origin moves. Light already in the cells keeps its index, so it then belongs to a
// different place.
void DynamicLight_SetOrigin(int16_t x, int16_t z) {
  DynamicLightGrid.originX = x;
  DynamicLightGrid.originZ = z;
}

namespace {

void TerrainSphere(CollisionResult& r, const CollisionQuery& q, uint32_t slot, int32_t radius) {
  const uint8_t* map = Landscape_CurrentMap();
  const IntVector& v = q.context->vertexSlots[slot].world;
  // The sums are 64-bit so that large offsets cannot overflow; the height lookup then wraps x and
  // z to 16 bits.
  const int64_t x = int64_t(v.x) + q.position.x, y = int64_t(v.y) + q.position.y, z = int64_t(v.z) + q.position.z;
  const int64_t ground = Landscape_GetHeight(map, static_cast<int16_t>(x), static_cast<int16_t>(z));
  // Only the ground under the centre counts, not the slope around it. Ground 96, centre 100 and
  // radius 10 give a depth of 6; exact contact gives 0, which is no hit.
  const int64_t depth = ground - (y - radius);
  if (depth <= 0) {
    r.hit = 0;
    return;
  }
  r.hit = 1;
  r.normal = {0, 1, 0};
  r.depth = static_cast<int32_t>(depth > INT32_MAX ? INT32_MAX : depth);
}

// Leaves the normal as it was, so it relies on the result having been given one beforehand.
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

bool Landscape_Collide(const uint8_t* model, const Placement& placement, ValueSource* source,
                       LandscapeContact& out) {
  // The map check matters because the height query returns 0 without a map, which would act as
  // flat ground at height 0.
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
  // On a miss, out is left untouched.
  if (result.hit != 1) return false;
  out = {result.normal, result.depth};
  return true;
}

const uint8_t* Landscape_FindFurniture(const void* map, uint32_t xCell, uint32_t zCell) {
  if (!map) return nullptr;
  uint32_t entries = 0;
  // The z cell picks the list and the x cell is the key searched for in it; if a key occurs twice,
  // the first entry wins.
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
  // 4096 is a sixteenth of a 65536-unit turn, so a high nibble of 4 gives 16384, a quarter turn.
  // The low nibble is ignored.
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
  // Bounds the list when nobody empties it: at 4096 entries all earlier strikes are dropped and
  // the new one becomes the first.
  if (strikes.size() >= 4096) strikes.clear();
  strikes.push_back({x, z, amount, kind});
}
