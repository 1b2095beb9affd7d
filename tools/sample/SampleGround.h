// The sample set's ground tiles: the 55 tiles of the four corner materials
// and the five water tiles, Graphic records 1276 to 1335, 8-bit texels lit
// through one palette of their file.
#pragma once

#include "DataBuilder.h"
#include "GraphicSet.h"

namespace databuilder {

inline constexpr uint16_t kGroundFirstTile = 1276;
inline constexpr uint16_t kGroundTileCount = 55;
inline constexpr uint16_t kWaterFirstTile = 1331;
inline constexpr uint16_t kGroundTileRecords = 60;
inline constexpr uint16_t kGroundTileSize = 64;

// Adds the tiles and their palette to the file. Corner types 0 sand, 1
// grass, 2 rock, 3 snow. Tile texel (0, 0) shows corner w0 of its class,
// (0, h) w1, (w, h) w2 and (w, 0) w3; each edge blends only its two corners'
// materials, the same way from either end, so tiles meet without a seam in
// every orientation the tile table gives them. The water tiles are flooded
// at 1331 (0, 0), 1332 (0, 0) and (0, h), 1333 (0, 0) and (w, h), 1334 all
// but (w, 0), 1335 everywhere; their dry texels are the colour key.
void AddSampleGroundTiles(GraphicSet& graphics, const GraphicFile& file);

}  // namespace databuilder
