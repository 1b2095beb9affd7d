#include "game/landscape/LandscapeLevel.h"

constinit LandscapeLevelState LandscapeLevel{};

void Landscape_Draw(Renderer*, RenderView&, uint32_t tick) {
  ++LandscapeLevel.draws;
  LandscapeLevel.lastDrawTick = tick;
}
