#include "game/landscape/MapStandIn.h"

#include "kit/core/Catch.h"
#include "kit/core/Memory.h"
#include "kit/resources/ResourceLoaders.h"
#include "kit/resources/ResourceSection.h"

DEFINE_MODULE(MapModule, {Module_NoInit, Noop}, {MemoryModule_Open, MemoryModule_Close},
              {CatchModule_Open, CatchModule_Close})

Status Map_Open() { return MapModule.Open(); }
void Map_Close() { MapModule.Close(); }

const uint8_t* LandscapeMap_ColumnList(const void* map, int column, uint32_t* entries) {
  const auto* m = static_cast<const uint8_t*>(map);
  *entries = resourcesection::LoadU16(m + kLandscapeMapCounts + 2 * column);
  return RecordOffset_Resolve(m, resourcesection::LoadU32(m + kLandscapeMapLists + 4 * column));
}
