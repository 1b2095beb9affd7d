// The landscape renderer: each frame, once per view, the part of the terrain
// the camera can see goes into the view's draw list: the furniture standing
// in view, the near ground as textured quads (cut at the near plane where
// they reach behind it), the water over flooded cells, and a far ring of
// untextured ground at 512-unit cells. Nothing is kept between frames.
#pragma once

#include <cstdint>

#include "kit/core/Module.h"
#include "kit/model/ModelVertices.h"

class DrawList;
class Renderer;
struct RenderView;

// One z line of a scan: the line and its first and last x cells (inclusive),
// all in cells from the camera.
struct LandscapeSpan {
  int16_t line;
  int16_t first;
  int16_t last;
};

// A scan of a frustum quad: its spans from the greatest z line down, and the
// least first and greatest last cell over them.
struct LandscapeScan {
  const LandscapeSpan* spans;
  int32_t count;
  int32_t leastFirst;
  int32_t greatestLast;
};

// A quad of four points (x, z), camera-relative world offsets, in the order
// far left, far right, near right, near left. The span list is sized from the
// quad's extent in z, so every line of it is kept; the result stays valid
// until the next scan.
LandscapeScan Landscape_ScanQuad(const int32_t points[4][2]);

// A grid vertex of a row: its colour, the high byte of its map cell (corner
// type, furniture, split, shade), its projection and its camera-relative
// world position (which the near-plane clipper builds its corners from).
struct LandscapeVertex {
  uint8_t red, green, blue;
  uint8_t flags;
  ProjectedPoint point;
  int16_t relX, relY, relZ;
};

// Draws the landscape of the current map into the view's draw list: the
// renderer decides the sort keys (its depth buffer) and the pixel format of
// the alternate view's colour; tick is the game clock's tick count (waves).
// On every way out the view's fog start and end and the cell size are as
// they were; the fog colour is the far ring's.
void Landscape_Draw(Renderer* renderer, RenderView& view, uint32_t tick);

// The ground tiles of the water's flooded corners (bit 0 first row corner k,
// bit 1 second row k, bit 2 second row k + 1, bit 3 first row k + 1): the
// Graphic record and the orientation code.
struct LandscapeWaterTile {
  uint32_t graphicId;
  uint32_t orientation;
};
extern const LandscapeWaterTile WaterTileTable[16];

// The quad record's vertex that carries slot s of an orientation code: the
// one the renderers stretch texture corner (w, 0), (w, h), (0, h), (0, 0)
// over for s = 0 to 3.
constexpr int Landscape_SlotVertex(uint32_t slot) { return static_cast<int>((slot + 1) & 3); }

// For checks: sees every command as it is queued, with its sort key, its
// renderer slot and its record.
using LandscapeCommandTap = void (*)(int32_t key, int slot, const uint8_t* record);
extern LandscapeCommandTap LandscapeRender_Tap;

DECLARE_MODULE(LandscapeRenderModule);
Status LandscapeRender_Open();
void LandscapeRender_Close();
