// The sample set's ground tiles: the 55 tiles of the four corner materials
// and the five water tiles, as Graphic records 1276 to 1335 of their own
// section, 8-bit texels lit through one shared palette.
#pragma once

#include "DataBuilder.h"

namespace databuilder {

inline constexpr uint16_t kGroundFirstTile = 1276;
inline constexpr uint16_t kGroundTileCount = 55;
inline constexpr uint16_t kWaterFirstTile = 1331;
inline constexpr uint16_t kGroundTileRecords = 60;
inline constexpr uint16_t kGroundTileSize = 64;

struct GroundTiles {
  std::vector<GraphicData> records;  // 1276 to 1335, in order
  std::vector<std::vector<uint16_t>> palettes;
  std::vector<PixelSpan> spans;
  uint32_t textureMemoryEnd = 0;  // the first byte of texture memory after them
};

// The tiles with their texels from texture memory row firstRow on. Corner
// types 0 sand, 1 grass, 2 rock, 3 snow. Tile texel (0, 0) shows corner w0 of
// its class, (0, h) w1, (w, h) w2 and (w, 0) w3; each edge blends only its two
// corners' materials, the same way from either end, so tiles meet without a
// seam in every orientation the tile table gives them.
GroundTiles MakeGroundTiles(uint32_t firstRow);

}  // namespace databuilder
