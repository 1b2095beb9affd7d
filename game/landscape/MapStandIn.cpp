/*
 * Opens and closes the map module and finds a column's furniture list in a loaded map record.
 */
#include "game/landscape/MapStandIn.h"

#include "kit/core/ByteReader.h"
#include "kit/core/Catch.h"
#include "kit/core/Memory.h"
#include "kit/resources/ResourceLoaders.h"
#include "kit/resources/ResourceSection.h"

DEFINE_MODULE(MapModule, {Module_NoInit, Noop}, {MemoryModule_Open, MemoryModule_Close},
              {CatchModule_Open, CatchModule_Close})

Status Map_Open() { return MapModule.Open(); }
void Map_Close() { MapModule.Close(); }

// The count and the list distance sit in separate tables: column 3 reads them at 524314 and
// 525344.
const uint8_t* LandscapeMap_ColumnList(const void* map, int column, uint32_t* entries) {
  const ByteReader fixed(map, kLandscapeMapFixedBytes, kDataCorrupt, "Map");
  *entries = fixed.U16At(kLandscapeMapCounts + 2 * column);
  return RecordOffset_Resolve(map, fixed.U32At(kLandscapeMapLists + 4 * column));
}
