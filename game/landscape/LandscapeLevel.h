// The landscape's services around a level's start, view and end as the
// world and the level controller call them: lighting and level set-up, the
// cell size, the view and drawing of the ground, the furniture's actions
// and blasts, and the level's Surface table that hits on the ground read.
// The ground is drawn by the landscape renderer (LandscapeRender.h); these
// keep what the callers and their tests see.
#pragma once

#include "game/landscape/DynamicLight.h"
#include "game/landscape/Furniture.h"
#include "game/landscape/Landscape.h"
#include "game/landscape/LandscapeRender.h"

#include <cstdint>

struct LandscapeLevelState {
  uint32_t lightingInits = 0;
  uint32_t levelsPrepared = 0;
  uint32_t levelsStopped = 0;
  int32_t detail = 1;
  uint32_t viewsSetUp = 0;
  uint32_t pathGroupBuilds = 0;
  // The last dynamic light added: x, z, radius and colour.
  int32_t lastLight[6] = {0, 0, 0, 0, 0, 0};
  uint32_t lightsAdded = 0;
  // The level's surface kinds: one per corner type, then the water's.
  int16_t surfaceTable[5] = {0, 1, 2, 3, 6};
};
extern LandscapeLevelState LandscapeLevel;
