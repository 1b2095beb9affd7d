/*
 * Gives the radar's calls fixed, neutral answers: the drawing functions touch no renderer, and the
 * half sizes are 0. The one thing with a lifetime is the map's link list, joined to the landscape
 * listeners on construction and cleared on destruction.
 */
#include "game/objects/RadarMap.h"

#include "game/landscape/Map.h"

uint8_t RadarImage[kRadarImageSide * kRadarImageSide];
uint16_t RadarPalette[kRadarPaletteSize];

RadarTables Radar_ReadTables() { return {}; }
int32_t Radar_GetHalfWidth() { return 0; }
int32_t Radar_GetHalfHeight() { return 0; }

RadarHeading Radar_Heading(const Matrix&) { return {32768, 0}; }
// Passes the offset through unrotated, whatever the heading: rx 100 and rz -40 come out as right
// 100 and forward -40.
void Radar_Turn(const RadarHeading&, int32_t rx, int32_t rz, int32_t* right, int32_t* forward) {
  *right = rx;
  *forward = rz;
}

RadarMap::RadarMap(bool) { LandscapeListeners_Add(LandscapeListeners, links, this); }

// Registration handed out this map's address, so the links have to be cleared while the map still
// exists.
RadarMap::~RadarMap() { ClearLinks(); }

void RadarMap::ClearLinks() { LinkList_Clear(links); }

Status RadarMap::DrawFramed(Renderer&, int32_t, int32_t, ScreenPoint, const Matrix&, bool, bool, bool) {
  return nullptr;
}

Status RadarMap::DrawScanner(Renderer&, int32_t, int32_t, ScreenPoint, const Matrix&, bool) { return nullptr; }

void RadarMap::DrawBlips(Renderer&, int32_t, int32_t, ScreenPoint, const Matrix&, bool, bool) {}

void Radar_PlotPixel(Renderer&, int32_t, int32_t, uint32_t, bool) {}
void RadarMap_DrawMarker(Renderer&, int32_t, int32_t, int32_t, uint32_t) {}
uint32_t Radar_GetObjectColour(Renderer&, DynamicObject&) { return 0; }
int32_t Side_GetRadarColour(int32_t) { return 89; }
