#include "game/world/Level.h"

#include "game/landscape/Landscape.h"
#include "game/navigation/PathNode.h"
#include "game/resources/GameResources.h"
#include "game/world/LevelController.h"
#include "kit/core/Catch.h"
#include "kit/core/Resource.h"

// Reads the flag word of Level record 0 and answers whether any of the bits
// is set; no record, or one of a loaded block too short to hold the word,
// answers none.

bool Level_FlagIsSet(uint32_t bits) {
  if (!Resource_Entry(ResourceTable::Level, 0)) return false;
  // A record too short for the level controller's reading has no flags.
  bool set = false;
  Status_Release(Catch_Try([&] { set = Level_HasFlag(bits); }));
  return set;
}

void Level_Start(void (*createObjects)()) {
  LandscapeHeightShift = Level_FlagIsSet(kLevelFlagFineHeights) ? 4 : 5;
  LandscapeWaterShift = 13 - LandscapeHeightShift;
  if (Level_FlagIsSet(kLevelFlagCoarseCells)) Landscape_SetDetail(0);
  Landscape_InitLighting();
  Landscape_PrepareLevel();
  if (createObjects) createObjects();
  PathNode_BuildGroups();
}

void Level_Stop() { Status_Release(Landscape_StopLevel()); }
