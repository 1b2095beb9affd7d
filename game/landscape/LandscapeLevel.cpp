#include "game/landscape/LandscapeLevel.h"

#include "game/landscape/LandscapeStandIn.h"

constinit LandscapeLevelState LandscapeLevel{};

void Landscape_Draw(Renderer*, RenderView&, uint32_t tick) {
  ++LandscapeLevel.draws;
  LandscapeLevel.lastDrawTick = tick;
}

void FurnitureAction_UpdateAll(int32_t) { ++LandscapeLevel.furnitureSteps; }
void Landscape_BlastFurniture(const void*, const int16_t*) { ++LandscapeLevel.blasts; }
