#include "game/landscape/LandscapeLevel.h"

#include "game/landscape/LandscapeStandIn.h"

constinit LandscapeLevelState LandscapeLevel{};

void FurnitureAction_UpdateAll(int32_t) { ++LandscapeLevel.furnitureSteps; }
void Landscape_BlastFurniture(const void*, const int16_t*) { ++LandscapeLevel.blasts; }
