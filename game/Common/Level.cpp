#include "game/Common/Level.h"

#include "game/Common/GameResources.h"
#include "game/landscape/Landscape.h"
#include "game/landscape/PathNode.h"
#include "kit/core/Resource.h"

// Reads the flag word of Level record 0 and answers whether any of the bits
// is set; no record, or one of a loaded block too short to hold the word,
// answers none.
bool Level_HasFlag(uint32_t bits) {
  const auto* level = static_cast<const uint8_t*>(Resource_Entry(ResourceTable::Level, 0));
  if (!level) return false;
  const RecordBlock where = GameResources_BlockOf(level);
  if (where.block && level + 8 > where.block + where.size) return false;
  const uint32_t flags = static_cast<uint32_t>(level[4]) | (static_cast<uint32_t>(level[5]) << 8) |
                         (static_cast<uint32_t>(level[6]) << 16) | (static_cast<uint32_t>(level[7]) << 24);
  return (flags & bits) != 0;
}

void Level_Start(void (*createObjects)()) {
  LandscapeHeightShift = Level_HasFlag(kLevelFlagFineHeights) ? 4 : 5;
  LandscapeWaterShift = 13 - LandscapeHeightShift;
  if (Level_HasFlag(kLevelFlagCoarseCells)) Landscape_SetDetail(0);
  Landscape_InitLighting();
  Landscape_PrepareLevel();
  if (createObjects) createObjects();
  PathNode_BuildGroups();
}

void Level_Stop() { Landscape_StopLevel(); }
