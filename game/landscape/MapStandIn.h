// The landscape map's module, as far as the Map resource type needs it, and
// the layout of a loaded map record.
#pragma once

#include <cstdint>

#include "kit/core/Module.h"

DECLARE_MODULE(MapModule);
Status Map_Open();
void Map_Close();

// A LandscapeMap record: the water level word, from byte 20 the 512 x 512
// cells, at byte 524308 the 512 column entry counts (4-byte furniture
// entries, after loading), at byte 525332 the 512 column list words, each
// the distance in bytes from the record to the column's list; the lists
// follow the fixed part, column after column.
inline constexpr uint32_t kLandscapeMapFixedBytes = 527380;
inline constexpr uint32_t kLandscapeMapCells = 20;
inline constexpr uint32_t kLandscapeMapCounts = 524308;
inline constexpr uint32_t kLandscapeMapLists = 525332;
inline constexpr int kLandscapeMapColumns = 512;

// The furniture entries of a column of a loaded map, and their number.
const uint8_t* LandscapeMap_ColumnList(const void* map, int column, uint32_t* entries);
