#include "game/landscape/LandscapeLevel.h"

#include "game/landscape/LandscapeStandIn.h"

constinit LandscapeLevelState LandscapeLevel{};

void Landscape_InitLighting() { ++LandscapeLevel.lightingInits; }
void Landscape_PrepareLevel() { ++LandscapeLevel.levelsPrepared; }

void Landscape_SetDetail(int32_t detail) {
  LandscapeLevel.detail = detail;
  if (detail == 0) LandscapeScale.cellMask = 255;
}

void Landscape_StopLevel() { ++LandscapeLevel.levelsStopped; }
void Landscape_SetupView(RenderView&) { ++LandscapeLevel.viewsSetUp; }

void Landscape_Draw(Renderer*, RenderView&, uint32_t tick) {
  ++LandscapeLevel.draws;
  LandscapeLevel.lastDrawTick = tick;
}

void FurnitureAction_UpdateAll(int32_t) { ++LandscapeLevel.furnitureSteps; }
void Landscape_BlastFurniture(const void*, const int16_t*) { ++LandscapeLevel.blasts; }
void PathNode_BuildGroups() { ++LandscapeLevel.pathGroupBuilds; }

void DynamicLight_Add(int16_t x, int16_t z, int32_t radius, int32_t red, int32_t green, int32_t blue) {
  ++LandscapeLevel.lightsAdded;
  const int32_t light[6] = {x, z, radius, red, green, blue};
  for (int i = 0; i < 6; ++i) LandscapeLevel.lastLight[i] = light[i];
}
