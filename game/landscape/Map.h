// The terrain map: the Map record's layout, its module, and the accessors of
// the current level's map (Map record 0) that every landscape query and the
// object system read.
#pragma once

#include <cstdint>

#include "kit/core/Module.h"

struct ObjectList;
struct ListenerLink;

DECLARE_MODULE(MapModule);
Status Map_Open();
void Map_Close();

// A Map record: at 0 the water word (a height byte value x 8192), at 4 the
// sun direction (three i32), at 20 the 512 x 512 `MapCell` words, vertex
// (i, j) at 20 + 2 x (i x 512 + j), i the x index, j the z index; at 524308
// the 512 z lines' furniture entry counts (bytes in the file, entries once
// loaded), at 525332 the 512 z lines' list words, each the distance in bytes
// from the record to the line's list; the lists follow, z line 0 first, of
// 4-byte entries {u16 x key, state byte, kind byte} sorted by key.
inline constexpr uint32_t kLandscapeMapFixedBytes = 527380;
inline constexpr uint32_t kLandscapeMapSun = 4;
inline constexpr uint32_t kLandscapeMapCells = 20;
inline constexpr uint32_t kLandscapeMapCounts = 524308;
inline constexpr uint32_t kLandscapeMapLists = 525332;
inline constexpr int kLandscapeMapColumns = 512;
inline constexpr int kLandscapeMapSize = 512;

// `MapCell` bits.
inline constexpr uint16_t kMapCellHeight = 0x00FF;
inline constexpr uint16_t kMapCellCornerType = 0x0300;
inline constexpr uint16_t kMapCellFurniture = 0x0400;
inline constexpr uint16_t kMapCellSplit = 0x0800;
inline constexpr uint16_t kMapCellShade = 0xF000;

// Map record 0, the current level's terrain, or null when there is none.
const uint8_t* Landscape_CurrentMap();

// The cell word of grid vertex (i, j), both 0..511.
inline uint16_t LandscapeMap_Vertex(const void* map, uint32_t i, uint32_t j) {
  const uint8_t* p = static_cast<const uint8_t*>(map) + kLandscapeMapCells + 2 * ((i << 9) + j);
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline void LandscapeMap_SetVertex(void* map, uint32_t i, uint32_t j, uint16_t cell) {
  uint8_t* p = static_cast<uint8_t*>(map) + kLandscapeMapCells + 2 * ((i << 9) + j);
  p[0] = static_cast<uint8_t>(cell);
  p[1] = static_cast<uint8_t>(cell >> 8);
}

// The grid vertex index of a world coordinate under the current cell mask.
uint32_t Landscape_CellIndex(int16_t coordinate);
// The cell word of the grid vertex of the point's cell.
uint16_t LandscapeMap_Cell(const void* map, int16_t x, int16_t z);
// Writes the cell word of the point's cell.
void LandscapeMap_SetCell(void* map, int16_t x, int16_t z, uint16_t cell);
// The world water level of the map: (i16)(water word >> `LandscapeWaterShift`).
int16_t LandscapeMap_WaterLevel(const void* map);
// The map's raw water word, and writing it; a world water level is stored
// as level << `LandscapeWaterShift`.
int32_t LandscapeMap_WaterWord(const void* map);
void LandscapeMap_SetWaterWord(void* map, int32_t word);
// The header's sun direction, as stored.
void LandscapeMap_SunDirection(const void* map, int32_t out[3]);

// The furniture entries of z line `column` of a loaded map, and their number.
const uint8_t* LandscapeMap_ColumnList(const void* map, int column, uint32_t* entries);

// The link records of the terrain's listeners (the radar map, the map-cell
// listener): each record sits in this list and in its listener's own list.
// Records still here at exit are unlinked and freed.
extern ObjectList LandscapeListeners;
// Appends a link record for the listener to the list and to own.
ListenerLink* LandscapeListeners_Add(ObjectList& list, ObjectList& own, void* listener);
