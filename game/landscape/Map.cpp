/*
 * Reads and writes a terrain map record at fixed byte offsets and keeps the list of terrain
 * listeners. World coordinates become grid indices through Landscape_CellIndex, which both cell
 * accessors share, while the header and column reads go through a reader given the fixed part's
 * size.
 */
#include "game/landscape/Map.h"

#include "game/base/ObjectList.h"
#include "game/landscape/Landscape.h"
#include "kit/core/ByteReader.h"
#include "kit/core/Catch.h"
#include "kit/core/Memory.h"
#include "kit/core/Resource.h"
#include "kit/resources/ResourceLoaders.h"
#include "kit/resources/ResourceSection.h"

DEFINE_MODULE(MapModule, {Module_NoInit, Noop}, {MemoryModule_Open, MemoryModule_Close},
              {CatchModule_Open, CatchModule_Close})

Status Map_Open() { return MapModule.Open(); }
void Map_Close() { MapModule.Close(); }

const uint8_t* Landscape_CurrentMap() { return static_cast<const uint8_t*>(Resource_Entry(ResourceTable::Map, 0)); }

// Going through the unsigned type makes the world wrap: -1 becomes 65535 and gives index 511
// before the mask, next to index 0. A cell is 128 units wide.
uint32_t Landscape_CellIndex(int16_t coordinate) {
  return (static_cast<uint16_t>(coordinate) >> 7) & Landscape_IndexMask();
}

uint16_t LandscapeMap_Cell(const void* map, int16_t x, int16_t z) {
  return LandscapeMap_Vertex(map, Landscape_CellIndex(x), Landscape_CellIndex(z));
}

void LandscapeMap_SetCell(void* map, int16_t x, int16_t z, uint16_t cell) {
  LandscapeMap_SetVertex(map, Landscape_CellIndex(x), Landscape_CellIndex(z), cell);
}

int16_t LandscapeMap_WaterLevel(const void* map) {
  const ByteReader fixed(map, kLandscapeMapFixedBytes, kDataCorrupt, "Map");
  // The shift works on the signed word, so a level below zero keeps its sign.
  const auto word = static_cast<int32_t>(fixed.U32At(0));
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(word >> LandscapeWaterShift)));
}

int32_t LandscapeMap_WaterWord(const void* map) {
  const ByteReader fixed(map, kLandscapeMapFixedBytes, kDataCorrupt, "Map");
  return static_cast<int32_t>(fixed.U32At(0));
}

void LandscapeMap_SetWaterWord(void* map, int32_t word) {
  auto* p = static_cast<uint8_t*>(map);
  const auto w = static_cast<uint32_t>(word);
  for (int k = 0; k < 4; ++k) p[k] = static_cast<uint8_t>(w >> (8 * k));
}

void LandscapeMap_SunDirection(const void* map, int32_t out[3]) {
  const ByteReader fixed(map, kLandscapeMapFixedBytes, kDataCorrupt, "Map");
  for (int k = 0; k < 3; ++k) out[k] = static_cast<int32_t>(fixed.U32At(kLandscapeMapSun + 4 * k));
}

// column must be 0 to 511: a count index of 512 would already fall on the first list word at
// 525332.
const uint8_t* LandscapeMap_ColumnList(const void* map, int column, uint32_t* entries) {
  const ByteReader fixed(map, kLandscapeMapFixedBytes, kDataCorrupt, "Map");
  *entries = fixed.U16At(kLandscapeMapCounts + 2 * column);
  return RecordOffset_Resolve(map, fixed.U32At(kLandscapeMapLists + 4 * column));
}

constinit ObjectList LandscapeListeners;

namespace {
struct LandscapeListenersCleanup {
  constexpr LandscapeListenersCleanup() = default;
  ~LandscapeListenersCleanup() {
    while (ObjectListNode* n = LandscapeListeners.First()) ListenerLink_Remove(static_cast<ListenerLink*>(n->owner));
  }
};
// Being defined after the list, this object is destroyed before it, so the list is still whole
// when the links are removed.
constinit LandscapeListenersCleanup ExitCleanup;
}  // namespace

ListenerLink* LandscapeListeners_Add(ObjectList& list, ObjectList& own, void* listener) {
  auto* link = new ListenerLink{{}, {}, listener};
  // Both nodes point back to the one record, so it can be found and removed from either list.
  link->listened.owner = link->own.owner = link;
  list.Append(&link->listened);
  own.Append(&link->own);
  return link;
}
