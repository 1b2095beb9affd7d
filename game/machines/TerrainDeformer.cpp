/*
 * Moves a rectangle of ground between its captured shape and a flat level under the water line.
 * Update runs the phases in the order 0, 3, 4, 1, 2 and back to 3: capture, sink, hold flat, rise,
 * hold captured. Capture must succeed before Apply does anything, and it runs once, so each cycle
 * returns to the same stored heights instead of adding up rounding errors.
 */
#include "game/machines/TerrainDeformer.h"

#include <new>

#include "game/landscape/Landscape.h"
#include "game/landscape/Map.h"
#include "game/objects/WorldServices.h"

namespace {

constexpr int32_t kCell = 128;
constexpr int32_t kFull = 65536;
// Intermediate shapes are written only this near the camera (8000 units).
constexpr uint32_t kNearCameraSquared = 64000000;

int16_t Wrap(int32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(v)); }

}  // namespace

void TerrainDeformer::LoadTemplate(const PlaceParams& params, ByteReader& data) {
  Place(params);
  const ByteReader words = data;
  width = static_cast<int16_t>(words.U16At(4));
  depth = static_cast<int16_t>(words.U16At(6));
  drop = static_cast<int16_t>(words.U16At(8));
  morph = static_cast<int16_t>(words.U16At(10));
  holdCaptured = static_cast<int16_t>(words.U16At(12));
  holdFlat = static_cast<int16_t>(words.U16At(14));
  GameObject::ReadTemplate(data);
}

bool TerrainDeformer::Capture() {
  heights.clear();
  captured = false;
  const uint8_t* map = Landscape_CurrentMap();
  if (!map) return false;
  cellsX = width > 0 ? width / kCell : 0;
  cellsZ = depth > 0 ? depth / kCell : 0;
  // Whole cells only, centred on the object: a width of 1000 gives 7 cells, 896 units, starting
  // 448 before position.x. A width under 128 gives none, and the capture still succeeds.
  const int32_t x0 = position.x - cellsX * kCell / 2, z0 = position.z - cellsZ * kCell / 2;
  try {
    heights.resize(static_cast<size_t>(cellsX) * static_cast<size_t>(cellsZ));
  } catch (const std::bad_alloc&) {
    return false;  // tried again next update
  }
  Landscape_BeginEdit();
  for (int32_t i = 0; i < cellsX; ++i)
    for (int32_t j = 0; j < cellsZ; ++j)
      heights[static_cast<size_t>(i) * cellsZ + j] =
          static_cast<int8_t>(LandscapeMap_Cell(map, Wrap(x0 + kCell * i), Wrap(z0 + kCell * j)) & kMapCellHeight);
  Landscape_EndEdit();
  captured = true;
  return true;
}

void TerrainDeformer::Apply(int32_t f) {
  auto* map = const_cast<uint8_t*>(Landscape_CurrentMap());
  if (!map || !captured) return;
  // The two end shapes are written at any distance, so ground far from the camera still arrives at
  // them.
  if (f > 0 && f < kFull &&
      !(World_Services.viewDistanceSquared && World_Services.viewDistanceSquared(position) <= kNearCameraSquared))
    return;
  const int64_t base = LandscapeMap_WaterLevel(map);
  const int32_t x0 = position.x - cellsX * kCell / 2, z0 = position.z - cellsZ * kCell / 2;
  Landscape_BeginEdit();
  for (int32_t i = 0; i < cellsX; ++i)
    for (int32_t j = 0; j < cellsZ; ++j) {
      const int64_t h0 = int64_t(heights[static_cast<size_t>(i) * cellsZ + j]) * (1 << LandscapeHeightShift);
      // With water at 0, drop 100, a captured height of 300 and f 32768, the result is -200 + 300
      // = 100.
      const int64_t h = (((base - drop - h0) * f) >> 16) + h0;
      Landscape_SetHeight(map, Wrap(x0 + kCell * i), Wrap(z0 + kCell * j), static_cast<int32_t>(h));
    }
  Landscape_EndEdit();
}

void TerrainDeformer::Update(uint32_t dt) {
  phaseTimer += dt;
  const int64_t t = phaseTimer >> 10;
  auto next = [this](int32_t p) {
    phase = p;
    phaseTimer = 0;
  };
  switch (phase) {
    case 0:
      if (Capture()) next(3);
      break;
    case 1:
      // A morph of 0 or less fails this test at once, which also keeps the division from seeing 0.
      // With morph 2000 and t 500, f is 49152 here and 16384 in phase 3.
      if (t < morph) {
        Apply(static_cast<int32_t>(kFull - t * kFull / morph));
      } else {
        Apply(0);
        next(2);
      }
      break;
    case 2:
      if (t >= holdCaptured) next(3);
      break;
    case 3:
      if (t < morph) {
        Apply(static_cast<int32_t>(t * kFull / morph));
      } else {
        Apply(kFull);
        next(4);
      }
      break;
    default:
      if (t >= holdFlat) next(1);
      break;
  }
}

DEFINE_MODULE(TerrainDeformerModule, {Module_NoInit, Noop})
