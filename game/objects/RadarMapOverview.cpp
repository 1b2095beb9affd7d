/*
 * Answers the overview and perspective drawing calls without drawing; the one that returns a value
 * gives 0.
 */
#include "game/objects/RadarMap.h"

int32_t RadarMap_DrawOverview(RadarMap*, Renderer&, int32_t, int32_t, int32_t, int32_t, int32_t, uint32_t, uint32_t,
                              bool) {
  return 0;
}

void RadarMap::DrawOverviewObjects(Renderer&, int32_t, int32_t, int32_t, int32_t, int32_t, bool) {}

void RadarMap_DrawPerspective(Display*, ScreenPoint, int32_t, uint32_t) {}
