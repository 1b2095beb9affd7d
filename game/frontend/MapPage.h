// The map page of mode 7: the level's overview map in the right three
// quarters of the display inside its frame, scrolled by the arrows and
// zoomed by Insert and Delete; on the left the title, the level's help
// lines, the play time and a legend of three pulsing markers. It owns no
// game state and leaves again to mode 4.
#pragma once

#include <cstdint>

#include "game/base/InputBindings.h"
#include "game/frontend/Screen.h"

class RadarMap;
class Renderer;

// Direction flags of the page, set while the bound key or button is held.
inline constexpr uint32_t kMapUp = 0x02, kMapDown = 0x04, kMapLeft = 0x08, kMapRight = 0x10, kMapZoomIn = 0x40,
                          kMapZoomOut = 0x80;
inline constexpr int32_t kMapZoomMax = 128;
// An axis reader beyond this moves the map.
inline constexpr int32_t kMapAxisThreshold = 3000;
// The item whose holder sees the resource sources on the map.
inline constexpr uint32_t kMapSourcesItem = 19;

class MapPage final : public Screen {
 public:
  // Takes the local vehicle's x and z as the scroll point (0, 0 without
  // one). Raises a failure to build the bindings after releasing them.
  MapPage(GameFlow* flow, DisplayHook* hook);
  ~MapPage() override;

  // step and elapsed in microseconds; the page's clock (the screen's time)
  // counts elapsed microseconds, not milliseconds.
  void Update(int32_t step, int32_t elapsed) override;
  void Draw(void* argument) override;
  void Present(void* argument) override;
  int32_t GetKind() const override;
  bool ServesMode(int32_t mode) const override { return mode == 7; }

  // The page's time in microseconds.
  uint32_t Clock() const { return static_cast<uint32_t>(time); }

  BindingSet bindings{};
  uint32_t directions = 0;
  int16_t scrollX = 0, scrollY = 0;  // map coordinates
  int16_t velocityX = 0, velocityY = 0;
  int32_t zoom = 1;  // odd, -1 to 129

 private:
  void DrawLegend(Renderer& renderer, int32_t w, int32_t h);
  void DrawTexts(Renderer& renderer, int32_t w, int32_t h);
};

// The map on the renderer's display, W x H: the overview in the right
// three quarters (x from W - 2 (3W / 8)), the scroll point at
// (6W / 10, H / 2), (zoom + 128) / 64 times (3W / 8) x (11H / 24) large, the
// resource sources shown when the local player holds item 19; then its
// frame over the whole display. clock is the page's time in microseconds.
// A missing map shows only the frame.
void MapPage_DrawMap(Renderer& renderer, RadarMap* radarMap, uint32_t clock, uint16_t scrollX, uint16_t scrollY,
                     int32_t zoom);

// The three legend markers' colour at pulse p (-256 to 0): each channel of
// the Colour entry's pixel scaled by the Shade entry's byte and the pulse,
// its low 8 bits kept (red in the low byte).
uint32_t MapPage_LegendColour(const Renderer& renderer, int32_t colourId, int32_t shadeId, int32_t p);
