/*
 * Draws the ground of one view into its draw list. Landscape_Draw gathers the frame's settings,
 * then scans view-shaped quads into spans of cells per z line for three stages: furniture, near
 * textured ground with scatter and water, and far flat-coloured ground on coarser cells. The
 * ground stages are cut into bands; each band projects rows of vertices and turns pairs of rows
 * into quads or, at the near plane, clipped triangles. Frame, Pass and the global cell size carry
 * state to the bands and the row buffers are static, so the stage order matters and drawing cannot
 * be nested.
 */
#include "game/landscape/LandscapeRender.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "game/base/DrawContext.h"
#include "game/base/GameClock.h"
#include "game/base/Settings.h"
#include "game/landscape/DynamicLight.h"
#include "game/landscape/Furniture.h"
#include "game/landscape/Landscape.h"
#include "game/landscape/LandscapeHooks.h"
#include "game/landscape/Map.h"
#include "kit/Windows/Graph2D/Polygon.h"
#include "kit/Windows/Graph2D/Renderer.h"
#include "kit/Windows/Graph2D/TextureKey.h"
#include "kit/core/Catch.h"
#include "kit/core/FixMath.h"
#include "kit/core/Memory.h"
#include "kit/core/Preload.h"
#include "kit/core/Resource.h"
#include "kit/core/ViewState.h"
#include "kit/model/ModelRender.h"

// While set, it receives each finished ground command: sort key, slot and record bytes.
constinit LandscapeCommandTap LandscapeRender_Tap = nullptr;

// The index has one bit per corner in cell order, set where the ground lies under the water level.
// Entry 0, a dry cell, is skipped before the lookup.
constinit const LandscapeWaterTile WaterTileTable[16] = {
    {1331, 0x00000000}, {1331, 0x00112233}, {1331, 0x11223300}, {1332, 0x00112233},
    {1331, 0x20130231}, {1333, 0x00112233}, {1332, 0x20130231}, {1334, 0x00112233},
    {1331, 0x33221100}, {1332, 0x02312013}, {1333, 0x11223300}, {1334, 0x33001122},
    {1332, 0x33221100}, {1334, 0x22330011}, {1334, 0x11223300}, {1335, 0x00112233},
};

namespace {

constexpr int kBandCells = 14;
// A band's rows hold its 14 cells' 15 vertices.
constexpr int kRowVertices = kBandCells + 1;
constexpr int32_t kFarCellSize = 512;
constexpr int32_t kFarDepthRaise = 1024;
constexpr uint8_t kScatterKinds[4] = {6, 9, 10, 11};
// Screen points are halved below 13 bits; a bent horizon stays there too.
constexpr int32_t kMostScreenY = 8191;

constexpr int kSlotNear = kSlotFirstQuad + kPrimTexGouraud;              // 43
constexpr int kSlotNearFog = kSlotFirstQuad + kPrimTexGouraudFog;        // 44
constexpr int kSlotFar = kSlotFirstQuad + kPrimGouraud;                  // 37
constexpr int kSlotFarFog = kSlotFirstQuad + kPrimGouraudFog;            // 38
constexpr int kSlotClipped = kSlotFirstTriangle + kPrimTexUVGouraudFog;  // 32
constexpr uint32_t kSplitOther = 0x4000;
// The split bit as it stands in a vertex's flags, which keep only the cell word's high byte.
constexpr uint8_t kFlagSplit = kMapCellSplit >> 8;

// The pass globals the bands start from.
struct PassState {
  int32_t spanCount = 0;
  uint32_t tick = 0;
  int32_t biasBase = 0;
  uint8_t far = 0;
};
PassState Pass;

// What one frame's drawing reads, gathered once.
struct FrameState {
  Renderer* renderer = nullptr;
  const uint8_t* map = nullptr;
  bool zBuffer = false;
  bool lighting = false;
  bool alternate = false;
  int16_t waterLevel = 0;
  uint32_t waves = 0;
  int32_t far2 = 0;
};
FrameState Frame;

struct LandscapeBand {
  uint8_t ramp[16][4];
  uint8_t neutral[3];
  DrawList* list;
  int16_t cameraX, cameraY, cameraZ;
  int32_t cellSize, cellMask;
  uint32_t landColour;
  uint32_t fogColour;
  PointProjector project;
  uint32_t tick;
  int16_t bias;
  int32_t farLimit;
  uint8_t far;
};

// Vertices first to last, both included, stored from index 0. At does not check k; spans clamped
// to one band keep the row within its 15 vertices.
struct Row {
  int32_t first = 0, last = -1;
  LandscapeVertex v[kRowVertices];
  LandscapeVertex& At(int32_t k) { return v[k - first]; }
};

uint16_t ColourWord(int32_t id) {
  const auto* c = static_cast<const uint8_t*>(Resource_Entry(ResourceTable::Colour, id));
  return c ? static_cast<uint16_t>(c[0] | (c[1] << 8)) : 0;
}

int32_t WorldZOfLine(const LandscapeBand& band, int32_t line) {
  return Wrap16(int64_t(line - 1) * band.cellSize + band.cameraZ) & ~band.cellMask;
}
int32_t WorldXOfCell(const LandscapeBand& band, int32_t k) {
  return Wrap16(int64_t(k) * band.cellSize + band.cameraX) & ~band.cellMask;
}

int32_t HeightOf(uint16_t cell) {
  return static_cast<int32_t>(static_cast<int8_t>(cell & kMapCellHeight)) * (1 << LandscapeHeightShift);
}

void Landscape_BeginBand(LandscapeBand& band, const RenderView& view) {
  // Near ramps scale the current shade, so step 5 of a shade of 150 is 50; far ramps ignore the
  // shade and run evenly from 0 to 255, step 5 being 85.
  for (int i = 0; i < 16; ++i) {
    for (int c = 0; c < 3; ++c)
      band.ramp[i][c] = Pass.far ? static_cast<uint8_t>(17 * i) : static_cast<uint8_t>(CurrentShade[c] * i / 15);
    band.ramp[i][3] = 0;
  }
  band.neutral[0] = band.neutral[1] = band.neutral[2] = 128;
  band.list = view.drawList;
  band.cameraX = Wrap16(view.camera.position.x);
  band.cameraY = Wrap16(view.camera.position.y);
  band.cameraZ = Wrap16(view.camera.position.z);
  band.cellSize = LandscapeCellSize;
  band.cellMask = LandscapeCellMask;
  if (const uint8_t* t = Frame.alternate && Frame.renderer ? Landscape_AlternateTint() : nullptr) {
    band.landColour = Frame.renderer->NativeColour(t[0] / 2, t[1] / 2, t[2] / 2);
  } else {
    band.landColour = ColourWord(116);
  }
  band.fogColour = view.fogColour;
  band.project =
      view.projection && view.projection->objectFogged ? view.projection->objectFogged : View_ProjectObjectPointFogged;
  band.tick = Pass.tick;
  // 707 / 500 is about the square root of two, so near keys move back by a cell's diagonal: 180
  // for cells of 128. Far bands use three times the heading term alone.
  band.bias = static_cast<int16_t>(Pass.far ? 3 * Pass.biasBase : Pass.biasBase + band.cellSize * 707 / 500);
  band.farLimit = Pass.far ? Frame.far2 : 0;
  band.far = Pass.far;
}

// The depth below 64 keeps the camera-relative x beside the point: the
// clipper builds its corners from relX, relY and relZ.
void Project(const LandscapeBand& band, PointProjector project, LandscapeVertex& v) {
  project(v.point, v.relX, v.relY, v.relZ);
  // Points nearer than 64 carry no fog of their own: the clipper's corners
  // take it from here.
  if (v.point.depth < kNearDepth) v.point.fog = View_FogAmount(v.point.depth);
  // Bends the far ground past the limit, growing with the square of the excess: 600 units beyond
  // it add 600 * 600 / 6000 = 60 to y.
  if (band.far && v.point.depth > band.farLimit) {
    const int64_t over = int64_t(v.point.depth) - band.farLimit;
    const int64_t y = v.point.y + over * over / 6000;
    v.point.y = static_cast<int16_t>(std::min<int64_t>(y, kMostScreenY));
  }
}

void Landscape_BuildRow(const LandscapeBand& band, Row& row, int32_t z, int32_t first, int32_t last) {
  row.first = first, row.last = last;
  const uint32_t m = Landscape_IndexMask();
  const uint32_t j = (static_cast<uint16_t>(z) >> 7) & m;
  const bool light = !band.far && Frame.lighting;
  // A position before the grid's origin wraps to a large index, so the single upper test below
  // rejects it as well.
  const uint32_t gz = ((static_cast<uint16_t>(z - DynamicLightGrid.originZ) >> 7) & 511) & m;
  for (int32_t k = first; k <= last; ++k) {
    const int32_t x = WorldXOfCell(band, k);
    LandscapeVertex& v = row.At(k);
    const uint16_t cell = LandscapeMap_Vertex(Frame.map, (static_cast<uint16_t>(x) >> 7) & m, j);
    // In this high byte, bits 0 and 1 are the corner type that picks the tile, and the top four
    // bits repeat the ramp step.
    v.flags = static_cast<uint8_t>(cell >> 8);
    const uint8_t* ramp = band.ramp[cell >> 12];
    v.red = ramp[0], v.green = ramp[1], v.blue = ramp[2];
    if (light) {
      const uint32_t gx = ((static_cast<uint16_t>(x - DynamicLightGrid.originX) >> 7) & 511) & m;
      if (gx < uint32_t(kDynamicLightCells) && gz < uint32_t(kDynamicLightCells)) {
        const int8_t* l = DynamicLightGrid.cells[gx * kDynamicLightCells + gz];
        // Light values are signed and count double, so they can darken too; a ramp of 200 with a
        // light of 40 stops at 255.
        v.red = static_cast<uint8_t>(std::clamp(ramp[0] + 2 * l[0], 0, 255));
        v.green = static_cast<uint8_t>(std::clamp(ramp[1] + 2 * l[1], 0, 255));
        v.blue = static_cast<uint8_t>(std::clamp(ramp[2] + 2 * l[2], 0, 255));
      }
    }
    // Wrapping the difference crosses the world's seam: x = -32768 seen from 32700 is 68 units
    // ahead, not 65468 behind.
    v.relX = Wrap16(x - band.cameraX);
    v.relY = Wrap16(HeightOf(cell) - band.cameraY);
    v.relZ = Wrap16(z - band.cameraZ);
    Project(band, band.project, v);
  }
}

void Landscape_BuildWaterRow(const LandscapeBand& band, Row& row, int32_t z, int32_t first, int32_t last) {
  row.first = first, row.last = last;
  const uint32_t m = Landscape_IndexMask();
  const uint32_t j = (static_cast<uint16_t>(z) >> 7) & m;
  for (int32_t k = first; k <= last; ++k) {
    const int32_t x = WorldXOfCell(band, k);
    LandscapeVertex& v = row.At(k);
    const int32_t g = HeightOf(LandscapeMap_Vertex(Frame.map, (static_cast<uint16_t>(x) >> 7) & m, j));
    const int32_t s =
        Water_GetSurfaceHeight(Frame.map, Wrap16(x), Wrap16(z), band.tick, Frame.waves, static_cast<int16_t>(g));
    // The map's water level decides, not the surface height at this tick, so a cell keeps its tile
    // while the waves move.
    v.flags = g < Frame.waterLevel ? 1 : 0;
    // Deeper water takes a higher ramp step: 6 where the surface meets the ground, 9 at 96 units,
    // 15 from 288 on.
    const uint8_t* ramp = band.ramp[std::clamp((s - g) / 32 + 6, 0, 15)];
    v.red = ramp[0], v.green = ramp[1], v.blue = ramp[2];
    v.relX = Wrap16(x - band.cameraX);
    v.relY = Wrap16(s - band.cameraY);
    v.relZ = Wrap16(z - band.cameraZ);
    Project(band, View_ProjectObjectPointFogged, v);
  }
}

// The key of a cell at its depth: the bias plus the depth, or, under a depth
// buffer, grouped by texture (opaque) or kept in depth order above them.
int32_t SortKey(const LandscapeBand& band, int32_t depth, int32_t graphicId, const uint8_t* graphic) {
  const int32_t key = band.bias + depth;
  if (!Frame.zBuffer || !graphic) return key;
  const GraphicRecord record{graphic};
  const uint8_t index = record.TextureIndex(0);
  // Halving makes room for the offset: a non-negative key yields at most 0x3FFFFFFF, so adding
  // 0xC0000000 cannot wrap round.
  if (index == kNoTexture || (record.Entry(index).flags & 0x39))
    return static_cast<int32_t>(static_cast<uint32_t>(key) / 2 + 0xC0000000u);
  return Texture_SortKey(Texture_StableId(graphicId, index));
}

// The argument's type sets how many bytes are written, so the casts at the calls fix the field
// widths; copying puts no alignment demand on the address.
template <class T>
void Put(uint8_t* at, T value) {
  std::memcpy(at, &value, sizeof value);
}

void* AddCommand(const LandscapeBand& band, int32_t key, int slot, uint32_t bytes) {
  return band.list->Add(key, Renderer::SlotOperation(slot), 0, 0, 0, (bytes + 15) / 16);
}

void Tap(int32_t key, int slot, const void* record) {
  if (LandscapeRender_Tap) LandscapeRender_Tap(key, slot, static_cast<const uint8_t*>(record));
}

// One quad: the corners of cell order (first row k, second row k, second row
// k + 1, first row k + 1) placed by the orientation code.
void EmitQuad(const LandscapeBand& band, const LandscapeVertex* const corners[4], int32_t key, uint32_t code,
              uint32_t flags, bool textured, const uint8_t* graphic) {
  // One fogged corner is enough to take the fogged kind; the fog fields are written only then.
  const bool fogged = corners[0]->point.fog | corners[1]->point.fog | corners[2]->point.fog | corners[3]->point.fog;
  const int kind =
      textured ? (fogged ? kPrimTexGouraudFog : kPrimTexGouraud) : (fogged ? kPrimGouraudFog : kPrimGouraud);
  const int slot = kSlotFirstQuad + kind;
  const PrimitiveLayout l = Primitive_Layout(kind, 4);
  auto* r = static_cast<uint8_t*>(AddCommand(band, key, slot, l.size));
  std::memset(r, 0, (l.size + 15) / 16 * 16);
  // Flat quads are the far ground: their depth is pushed back by the same amount as their sort
  // key, which keeps them behind the near ground where the two overlap.
  const int32_t raise = textured ? 0 : kFarDepthRaise;
  for (int c = 0; c < 4; ++c) {
    // Byte c of the code names the texture slot of corner c. A turned tile thus reorders the
    // vertices and needs no stored coordinates; the four slots must lead to different vertices, or
    // one would stay zero.
    const int k = Landscape_SlotVertex((code >> (8 * c)) & 3);
    const LandscapeVertex& v = *corners[c];
    Put(r + 8 * k, v.point.x);
    Put(r + 8 * k + 2, v.point.y);
    Put(r + 8 * k + 4, static_cast<int32_t>(static_cast<uint32_t>(v.point.depth) + uint32_t(raise)));
    uint8_t* light = r + l.lights + 4 * k;
    light[0] = v.red, light[1] = v.green, light[2] = v.blue;
    if (fogged) r[l.fogAmounts + k] = v.point.fog;
  }
  Put(r + l.flags, flags);
  if (textured)
    Put(r + l.colour, graphic);
  else
    Put(r + l.colour, band.landColour);
  // Near ground fades into the land colour, which is the flat colour of the far ground, so the two
  // stages blend; far ground fades into the view's fog colour.
  if (fogged) Put(r + l.fogColour, textured ? band.landColour : band.fogColour);
  Tap(key, slot, r);
}

// A vertex of the near-plane clipper, in camera-relative world space.
struct ClipVertex {
  int32_t x, y, z;
  int32_t u, v;
  int32_t red, green, blue, fog;
  int32_t depth;
};

// fraction counts in units of 1 / 2^31: 2^30 between 0 and 100 gives 50. The product needs 64
// bits.
int32_t Lerp(int32_t a, int32_t b, int32_t fraction) {
  return static_cast<int32_t>(a + ((int64_t(b) - a) * fraction >> 31));
}

// The depths must differ, as they do when the points lie on opposite sides of the plane. The
// result takes the wanted depth exactly instead of an interpolated one.
ClipVertex Between(const ClipVertex& a, const ClipVertex& b, int32_t depth) {
  const int32_t f = FixMath_Fraction(depth - a.depth, b.depth - a.depth);
  return {Lerp(a.x, b.x, f),         Lerp(a.y, b.y, f),
          Lerp(a.z, b.z, f),         Lerp(a.u, b.u, f),
          Lerp(a.v, b.v, f),         Lerp(a.red, b.red, f),
          Lerp(a.green, b.green, f), Lerp(a.blue, b.blue, f),
          Lerp(a.fog, b.fog, f),     depth};
}

// The texture corner of slot s as the renderers stretch it, in the 16.16
// fractions of the per-vertex coordinates.
constexpr int32_t kCornerU[4] = {0xFFFF, 0xFFFF, 0, 0};
constexpr int32_t kCornerV[4] = {0, 0xFFFF, 0xFFFF, 0};

void EmitClippedTriangle(const LandscapeBand& band, const ClipVertex* tri[3], int32_t key, const uint8_t* graphic) {
  ProjectedPoint p[3];
  uint8_t zone = 0;
  for (int i = 0; i < 3; ++i) {
    band.project(p[i], tri[i]->x, tri[i]->y, tri[i]->z);
    zone |= p[i].zone;
  }
  if (!ZoneAcceptTable[zone]) return;
  const PrimitiveLayout l = Primitive_Layout(kPrimTexUVGouraudFog, 3);
  auto* r = static_cast<uint8_t*>(AddCommand(band, key, kSlotClipped, l.size));
  std::memset(r, 0, (l.size + 15) / 16 * 16);
  for (int i = 0; i < 3; ++i) {
    Put(r + 8 * i, p[i].x);
    Put(r + 8 * i + 2, p[i].y);
    Put(r + 8 * i + 4, p[i].depth);
    uint8_t* light = r + l.lights + 4 * i;
    light[0] = static_cast<uint8_t>(std::clamp(tri[i]->red, 0, 255));
    light[1] = static_cast<uint8_t>(std::clamp(tri[i]->green, 0, 255));
    light[2] = static_cast<uint8_t>(std::clamp(tri[i]->blue, 0, 255));
    Put(r + l.textureCoordinates + 8 * i, static_cast<uint32_t>(tri[i]->u));
    Put(r + l.textureCoordinates + 8 * i + 4, static_cast<uint32_t>(tri[i]->v));
    r[l.fogAmounts + i] = static_cast<uint8_t>(std::clamp(tri[i]->fog, 0, 255));
  }
  Put(r + l.flags, uint32_t{0});
  Put(r + l.colour, graphic);
  Put(r + l.fogColour, band.landColour);
  Tap(key, kSlotClipped, r);
}

// Cuts one triangle at depth 64 and emits the kept part as a fan.
void ClipTriangle(const LandscapeBand& band, const ClipVertex& a, const ClipVertex& b, const ClipVertex& c, int32_t key,
                  const uint8_t* graphic) {
  const ClipVertex in[3] = {a, b, c};
  // One plane leaves none, three or four corners of a triangle. Depths 100, 100 and 20 keep a and
  // b and add two cuts, which the fan below turns into two triangles; a single corner in front
  // gives one triangle.
  ClipVertex out[4];
  int n = 0;
  for (int i = 0; i < 3; ++i) {
    const ClipVertex& p = in[i];
    const ClipVertex& q = in[(i + 1) % 3];
    const bool pIn = p.depth >= kNearDepth, qIn = q.depth >= kNearDepth;
    if (pIn) out[n++] = p;
    if (pIn != qIn) {
      ClipVertex cut = Between(p, q, kNearDepth);
      // The projector's own rounding may put the cut a unit nearer than 64:
      // a little further on keeps it in front of the plane.
      ProjectedPoint check;
      band.project(check, cut.x, cut.y, cut.z);
      if (check.depth < kNearDepth) cut = Between(p, q, kNearDepth + 2);
      out[n++] = cut;
    }
  }
  for (int i = 1; i + 1 < n; ++i) {
    const ClipVertex* tri[3] = {&out[0], &out[i], &out[i + 1]};
    EmitClippedTriangle(band, tri, key, graphic);
  }
}

void Landscape_ClipCell(const LandscapeBand& band, const LandscapeVertex* const corners[4], uint32_t code,
                        int32_t graphicId, const uint8_t* graphic) {
  int nearer = 0;
  for (int c = 0; c < 4; ++c) nearer += corners[c]->point.depth < kNearDepth;
  // Reached for any near-band cell the zone test turned down. With no corner too near it is off
  // screen for another reason, and with all four there is nothing in front of the plane to keep.
  if (nearer == 0 || nearer == 4) return;
  ClipVertex v[4];
  for (int c = 0; c < 4; ++c) {
    const LandscapeVertex& p = *corners[c];
    const uint32_t slot = (code >> (8 * c)) & 3;
    v[c] = {p.relX, p.relY, p.relZ, kCornerU[slot], kCornerV[slot], p.red, p.green, p.blue, p.point.fog, p.point.depth};
  }
  // A cut cell reaches the near plane, so it sorts at that depth and not at corner 0's, which may
  // lie nearer than the plane.
  const int32_t key = SortKey(band, kNearDepth, graphicId, graphic);
  // Split 0 cuts from corner 0 to corner 2, split 1 from corner 1 to 3.
  if (!(corners[0]->flags & kFlagSplit)) {
    ClipTriangle(band, v[0], v[1], v[2], key, graphic);
    ClipTriangle(band, v[0], v[2], v[3], key, graphic);
  } else {
    ClipTriangle(band, v[1], v[2], v[3], key, graphic);
    ClipTriangle(band, v[1], v[3], v[0], key, graphic);
  }
}

ScreenPoint Screen(const LandscapeVertex& v) { return {v.point.x, v.point.y}; }

bool FacesCamera(const LandscapeVertex* const c[4]) {
  if (!(c[0]->flags & kFlagSplit))
    return View_IsBetweenDirections(Screen(*c[0]), Screen(*c[1]), Screen(*c[2]), Screen(*c[3]));
  return View_IsBetweenDirections(Screen(*c[1]), Screen(*c[2]), Screen(*c[3]), Screen(*c[0]));
}

uint8_t ZoneOf(const LandscapeVertex* const c[4]) {
  return c[0]->point.zone | c[1]->point.zone | c[2]->point.zone | c[3]->point.zone;
}

uint32_t TileIndex(const LandscapeVertex* const c[4]) {
  // The corner types are digits to base 4, corner 0 lowest: types 1, 0, 2 and 3 give 1 + 0 + 32 +
  // 192 = 225.
  return (c[0]->flags & 3u) + 4 * (c[1]->flags & 3u) + 16 * (c[2]->flags & 3u) + 64 * (c[3]->flags & 3u);
}

// Corners of cell k between the first row (the lower z line) and the second.
void CornersOf(Row& first, Row& second, int32_t k, const LandscapeVertex* out[4]) {
  // Reads k + 1 as well, so both rows must reach one vertex past the last cell.
  out[0] = &first.At(k), out[1] = &second.At(k), out[2] = &second.At(k + 1), out[3] = &first.At(k + 1);
}

void Landscape_DrawNearCells(const LandscapeBand& band, Row& first, Row& second, int32_t from, int32_t to) {
  for (int32_t k = from; k < to; ++k) {
    const LandscapeVertex* c[4];
    CornersOf(first, second, k, c);
    const LandscapeTile& tile = LandscapeTileTable[TileIndex(c)];
    const auto id = static_cast<int32_t>(tile.graphicId);
    // Clamped before the narrowing cast, which would otherwise wrap a large id to some other
    // graphic.
    const uint8_t* graphic = Game_GetGraphic(static_cast<int16_t>(std::clamp(id, -1, 32767)));
    // The facing test works on screen points, which corners nearer than the plane cannot supply,
    // so cells sent to the clipper skip it.
    if (!ZoneAcceptTable[ZoneOf(c)]) {
      Landscape_ClipCell(band, c, tile.orientation, id, graphic);
      continue;
    }
    if (!FacesCamera(c)) continue;
    const int32_t key = SortKey(band, c[0]->point.depth, id, graphic);
    const uint32_t split = (c[0]->flags & kFlagSplit) ? 1 : 0;
    // The flag asks for the other diagonal when the split and bit 0 of the orientation code
    // differ: split 1 with an even code sets it, and so does split 0 with an odd one.
    const uint32_t flags = split != (tile.orientation & 1) ? kSplitOther : 0;
    EmitQuad(band, c, key, tile.orientation, flags, true, graphic);
  }
}

void Landscape_DrawWaterCells(const LandscapeBand& band, Row& first, Row& second, int32_t from, int32_t to) {
  for (int32_t k = from; k < to; ++k) {
    const LandscapeVertex* c[4];
    CornersOf(first, second, k, c);
    const uint32_t index = (c[0]->flags & 1) | (c[1]->flags & 1) << 1 | (c[2]->flags & 1) << 2 | (c[3]->flags & 1) << 3;
    // Water is not clipped: a cell the zones reject is dropped whole.
    if (!index || !ZoneAcceptTable[ZoneOf(c)]) continue;
    // The AND is 255 only if all four corners are fully fogged; 255, 255, 255 and 254 give 254,
    // and the cell is drawn.
    if ((c[0]->point.fog & c[1]->point.fog & c[2]->point.fog & c[3]->point.fog) == 255) continue;
    const LandscapeWaterTile& tile = WaterTileTable[index];
    const auto id = static_cast<int32_t>(tile.graphicId);
    const uint8_t* graphic = Game_GetGraphic(static_cast<int16_t>(id));
    EmitQuad(band, c, SortKey(band, c[0]->point.depth, id, graphic), tile.orientation, 0, true, graphic);
  }
}

void Landscape_DrawFarCells(const LandscapeBand& band, Row& first, Row& second, int32_t from, int32_t to) {
  for (int32_t k = from; k < to; ++k) {
    const LandscapeVertex* c[4];
    CornersOf(first, second, k, c);
    if (!ZoneAcceptTable[ZoneOf(c)] || !FacesCamera(c)) continue;
    const LandscapeTile& tile = LandscapeTileTable[TileIndex(c)];
    const auto id = static_cast<int32_t>(tile.graphicId);
    // The graphic only feeds the sort key; the cell itself is drawn in the flat land colour.
    const uint8_t* graphic = Game_GetGraphic(static_cast<int16_t>(std::clamp(id, -1, 32767)));
    // Raised by 1024, far cells sort behind the near ones.
    const int32_t key = SortKey(band, c[0]->point.depth + kFarDepthRaise, id, graphic);
    const uint32_t split = (c[0]->flags & kFlagSplit) ? 1 : 0;
    const uint32_t flags = split != (tile.orientation & 1) ? kSplitOther : 0;
    EmitQuad(band, c, key, tile.orientation, flags, false, nullptr);
  }
}

using BuildRowFunction = void (*)(const LandscapeBand&, Row&, int32_t, int32_t, int32_t);
using DrawCellsFunction = void (*)(const LandscapeBand&, Row&, Row&, int32_t, int32_t);

// Rows are built once per z line and shared by the two strips of cells that
// touch them; the two buffers alternate.
void DrawBand(const LandscapeBand& band, const LandscapeSpan* spans, int32_t count, BuildRowFunction build,
              DrawCellsFunction draw) {
  // Kept between calls and shared by the ground and water bands, which therefore run one after the
  // other.
  static Row rows[2];
  int current = 0;
  bool have = false;
  for (int32_t i = 0; i < count; ++i) {
    const LandscapeSpan& s = spans[i];
    if (i == 0) {
      if (s.first <= s.last) {
        build(band, rows[0], WorldZOfLine(band, s.line), s.first, s.last);
        have = true;
      }
      continue;
    }
    const LandscapeSpan& p = spans[i - 1];
    const bool previous = p.first <= p.last, now = s.first <= s.last;
    // A gap drops the kept row, so no strip is drawn across it.
    if (!now) {
      have = false;
      continue;
    }
    // The union of both spans still fits a row, because DrawBands clamps them to the same 14
    // cells.
    const int32_t lo = previous ? std::min(p.first, s.first) : s.first;
    const int32_t hi = previous ? std::max(p.last, s.last) : s.last;
    Row& next = rows[current ^ 1];
    build(band, next, WorldZOfLine(band, s.line), lo, hi);
    if (have && previous) {
      // Cells need both lines: vertices 3 to 9 and 5 to 12 share 5 to 9, which makes cells 5 to 8.
      const int32_t from = std::max(p.first, s.first), to = std::min(p.last, s.last);
      // The new line lies one cell nearer: it is the cells' first row.
      if (from < to) draw(band, next, rows[current], from, to);
    }
    current ^= 1;
    have = true;
  }
}

void Landscape_DrawNearBand(const RenderView& view, const LandscapeSpan* spans, int32_t count) {
  LandscapeBand band;
  Landscape_BeginBand(band, view);
  DrawBand(band, spans, count, Landscape_BuildRow, Landscape_DrawNearCells);
}

void Landscape_DrawWaterBand(const RenderView& view, const LandscapeSpan* spans, int32_t count) {
  LandscapeBand band;
  Landscape_BeginBand(band, view);
  // Half the ground's diagonal term, 90 instead of 180 for cells of 128, so water gets a smaller
  // key than ground at the same depth. It has to follow Landscape_BeginBand, which sets the
  // ground's bias.
  band.bias = static_cast<int16_t>(Pass.biasBase + band.cellSize * 707 / 1000);
  DrawBand(band, spans, count, Landscape_BuildWaterRow, Landscape_DrawWaterCells);
}

void Landscape_DrawFarBand(const RenderView& view, const LandscapeSpan* spans, int32_t count) {
  LandscapeBand band;
  Landscape_BeginBand(band, view);
  // The row builder is the near one; Pass.far has already switched it to the far ramp and the bent
  // projection and turned off the dynamic lights.
  DrawBand(band, spans, count, Landscape_BuildRow, Landscape_DrawFarCells);
}

int32_t VertexHeightAt(int32_t x, int32_t z) {
  const uint32_t m = Landscape_IndexMask();
  return HeightOf(
      LandscapeMap_Vertex(Frame.map, (static_cast<uint16_t>(x) >> 7) & m, (static_cast<uint16_t>(z) >> 7) & m));
}

void Landscape_Scatter(const RenderView& view, const LandscapeSpan* spans, int32_t count) {
  const int32_t cs = LandscapeCellSize;
  const int32_t cx = view.camera.position.x, cz = view.camera.position.z;
  for (int32_t i = 0; i < count; ++i) {
    const LandscapeSpan& s = spans[i];
    if (s.first > s.last) continue;
    if (FixMath_Random() >= cs * 16) continue;
    const int32_t start = s.first * cs + cx;
    const int32_t width = (s.last - s.first) * cs;
    const int32_t n = (std::abs(width) >> 12) + 2;
    for (int32_t k = 0; k < n; ++k) {
      const auto bits = static_cast<uint32_t>(FixMath_Random());
      // Counts the trailing one bits, so with even bits each higher count is rarer and index 0 the
      // commonest; four ones wrap to 0 again.
      const int ones = std::countr_one(bits) & 3;
      const int32_t x = start + static_cast<int32_t>(int64_t(FixMath_Random()) * width / 65536);
      const int32_t z = (s.line - 2) * cs + cz + FixMath_Random() * cs / 32768;
      const int32_t y = VertexHeightAt(x, z);
      // Drawn before the hook is checked, so the random sequence advances equally with or without
      // one.
      const int32_t r1 = FixMath_Random(), r2 = FixMath_Random(), r3 = FixMath_Random();
      if (Landscape_Hooks.spawnParticle)
        Landscape_Hooks.spawnParticle(kScatterKinds[ones], {Wrap16(x), Wrap16(y), Wrap16(z)},
                                      {static_cast<int16_t>(32 - r1 / 2048), static_cast<int16_t>(64 + r2 / 512),
                                       static_cast<int16_t>(32 - r3 / 2048)},
                                      0x800);
    }
  }
}

// Whether key lies in [first, last] taken round the 512 keys of a line.
bool KeyInRange(uint32_t key, uint32_t first, uint32_t last) {
  // When first is above last the range crosses the seam: 500 to 10 takes in 500 to 511 and 0 to
  // 10.
  return first <= last ? key >= first && key <= last : key >= first || key <= last;
}

void Landscape_DrawFurniture(RenderView& view, const LandscapeSpan* spans, int32_t count) {
  const int32_t cs = LandscapeCellSize, mask = LandscapeCellMask;
  const bool coarse = cs > 128;
  const int16_t cx = Wrap16(view.camera.position.x), cz = Wrap16(view.camera.position.z);
  for (int32_t i = 0; i < count; ++i) {
    const LandscapeSpan& s = spans[i];
    if (s.first > s.last) continue;
    const int32_t z = Wrap16(int64_t(s.line - 1) * cs + cz) & ~mask;
    const int line = (static_cast<uint16_t>(z) >> 7) & 511;
    uint32_t entries = 0;
    const uint8_t* list = LandscapeMap_ColumnList(Frame.map, line, &entries);
    if (!list) continue;
    const uint32_t first = (static_cast<uint16_t>(Wrap16(int64_t(s.first) * cs + cx) & ~mask) >> 7) & 511;
    const uint32_t last = (static_cast<uint16_t>(Wrap16(int64_t(s.last) * cs + cx) & ~mask) >> 7) & 511;
    for (uint32_t e = 0; e < entries; ++e) {
      const uint8_t* entry = list + 4 * e;
      // Entries are four bytes long; the low nine bits of the first two give the vertex index
      // along x, and an entry whose last byte is zero is skipped.
      const uint32_t key = (entry[0] | entry[1] << 8) & 511;
      if (!KeyInRange(key, first, last) || (coarse && (key & 1)) || !entry[3]) continue;
      int32_t light[3] = {0, 0, 0};
      const uint32_t m = Landscape_IndexMask();
      const uint32_t gx = ((static_cast<uint16_t>(key * 128 - DynamicLightGrid.originX) >> 7) & 511) & m;
      const uint32_t gz = ((static_cast<uint16_t>(line * 128 - DynamicLightGrid.originZ) >> 7) & 511) & m;
      if (gx < uint32_t(kDynamicLightCells) && gz < uint32_t(kDynamicLightCells))
        for (int c = 0; c < 3; ++c) light[c] = DynamicLightGrid.cells[gx * kDynamicLightCells + gz][c];
      // Set anew for each piece, since the dynamic light differs by cell: a sixteenth of the shade
      // plus the light, so 160 and 3 give 13.
      View_SetAmbient((CurrentShade[0] >> 4) + light[0], (CurrentShade[1] >> 4) + light[1],
                      (CurrentShade[2] >> 4) + light[2]);
      // The piece may change its own entry (a burn that ended), so the
      // map's list is handed over writable.
      Furniture_DrawPiece(view, const_cast<uint8_t*>(entry), Wrap16(int32_t(key * 128)), Wrap16(line * 128));
    }
  }
}

void SetFog(RenderView& view, int32_t start, int32_t end) {
  view.fogStart = start;
  view.fogEnd = end;
  View_SetFogRange(start, end);
}

// The view's fog band and the cell size as they were, on every way out.
class RestoreOnExit {
 public:
  // Copies the values, so it must be built before the first SetFog or change of cell size.
  explicit RestoreOnExit(RenderView& view)
      : view_(view), start_(view.fogStart), end_(view.fogEnd), size_(LandscapeCellSize), mask_(LandscapeCellMask) {}
  ~RestoreOnExit() {
    SetFog(view_, start_, end_);
    LandscapeCellSize = size_;
    LandscapeCellMask = mask_;
  }
  RestoreOnExit(const RestoreOnExit&) = delete;
  RestoreOnExit& operator=(const RestoreOnExit&) = delete;

 private:
  RenderView& view_;
  int32_t start_, end_, size_, mask_;
};

// The quad (far edge (-a, b), (a, b), near edge (e, d), (-e, d)) of the
// heading frame in camera-relative world offsets.
LandscapeScan ScanHeadingQuad(const Matrix& heading, int32_t a, int32_t b, int32_t e, int32_t d) {
  // Listed round the outline, as Landscape_ScanQuad walks from each point to its neighbours.
  const int32_t local[4][2] = {{-a, b}, {a, b}, {e, d}, {-e, d}};
  int32_t points[4][2];
  for (int i = 0; i < 4; ++i) {
    IntVector w;
    heading.TransposeMulXYZ(w, local[i][0], 0, local[i][1]);
    points[i][0] = w.x, points[i][1] = w.z;
  }
  return Landscape_ScanQuad(points);
}

// Bands of 14 x cells, each in its own catch frame: a status thrown while
// drawing one (a full draw list) loses that band only.
template <class Draw>
void DrawBands(const LandscapeScan& scan, Draw&& draw) {
  static std::vector<LandscapeSpan> clamped;
  clamped.resize(static_cast<size_t>(scan.count));
  for (int32_t band = scan.leastFirst; band < scan.greatestLast; band += kBandCells) {
    for (int32_t i = 0; i < scan.count; ++i) {
      const LandscapeSpan& s = scan.spans[i];
      // Neighbouring bands share one vertex column: 0 to 14, then 14 to 28. A span outside the
      // band turns into an empty one: 20 to 30 against 0 to 14 becomes 20 to 14.
      clamped[i] = {s.line, static_cast<int16_t>(std::max<int32_t>(s.first, band)),
                    static_cast<int16_t>(std::min<int32_t>(s.last, band + kBandCells))};
    }
    const Status status = Catch_Try([&] { draw(clamped.data(), scan.count); });
    if (status) Status_Release(status);
  }
}

}  // namespace

LandscapeScan Landscape_ScanQuad(const int32_t p[4][2]) {
  // The returned scan points into this buffer, so it holds only until the next call.
  static std::vector<LandscapeSpan> spans;
  const int32_t cs = LandscapeCellSize, mask = LandscapeCellMask;
  int top = 0, bottom = 0;
  for (int i = 1; i < 4; ++i) {
    if (p[i][1] > p[top][1]) top = i;
    if (p[i][1] < p[bottom][1]) bottom = i;
  }
  const int32_t zTop = p[top][1], zBottom = p[bottom][1];
  // One line per cell size from the top down: 1000 to -300 in steps of 128 makes 1300 / 128 + 1 =
  // 11.
  spans.resize(static_cast<size_t>((int64_t(zTop) - zBottom) / cs + 1));
  LandscapeScan scan{spans.data(), 0, 128, -128};
  // Each chain runs from the top point to the bottom one, left backwards
  // through the points and right forwards; an edge is skipped once the line
  // lies below its lower end.
  int left = top, right = top;
  // Works in units of 1 / 256: from (0, 1000) to (500, 0) the step is 128, so z = 600 gives 128 *
  // 400 = 51200, which is x = 200. A level edge takes its far end and avoids the division.
  const auto x = [&](int from, int to, int32_t z) -> int64_t {
    const int64_t dz = int64_t(p[from][1]) - p[to][1];
    if (dz == 0) return int64_t(p[to][0]) * 256;
    const int64_t step = (int64_t(p[to][0]) - p[from][0]) * 256 / dz;
    return int64_t(p[from][0]) * 256 + step * (int64_t(p[from][1]) - z);
  };
  for (int32_t z = zTop; z >= zBottom; z -= cs) {
    while (left != bottom && p[(left + 3) & 3][1] > z) left = (left + 3) & 3;
    while (right != bottom && p[(right + 1) & 3][1] > z) right = (right + 1) & 3;
    const int nextLeft = left == bottom ? left : (left + 3) & 3;
    const int nextRight = right == bottom ? right : (right + 1) & 3;
    const int64_t xl = x(left, nextLeft, z) >> 8, xr = x(right, nextRight, z) >> 8;
    LandscapeSpan& s = spans[static_cast<size_t>(scan.count++)];
    // Masking first makes the division round down: z = -100 becomes -128 and line -1, not 0.
    s.line = static_cast<int16_t>((z & ~mask) / cs);
    s.first = static_cast<int16_t>(std::clamp<int64_t>(xl / cs, INT16_MIN, INT16_MAX));
    s.last = static_cast<int16_t>(std::clamp<int64_t>(xr / cs, INT16_MIN, INT16_MAX));
    scan.leastFirst = std::min<int32_t>(scan.leastFirst, s.first);
    scan.greatestLast = std::max<int32_t>(scan.greatestLast, s.last);
  }
  return scan;
}

void Landscape_Draw(Renderer* renderer, RenderView& view, uint32_t tick) {
  const uint8_t* map = Landscape_CurrentMap();
  if (!map || !view.drawList) return;
  RestoreOnExit restore(view);
  const int32_t F = view.fogEnd;
  Frame = FrameState{};
  Frame.renderer = renderer;
  Frame.map = map;
  Frame.zBuffer = renderer ? renderer->IsZBufferEnabled() : view.drawList->IsZBufferEnabled();
  Frame.lighting = Settings_Word(kSettingDynamicLighting) != 0;
  Frame.alternate = Landscape_VisionActive();
  Frame.waterLevel = LandscapeMap_WaterLevel(map);
  Frame.waves = Landscape_LevelFlagIsSet(kLevelFlagWaves) ? kLevelFlagWaves : 0;
  Frame.far2 = F * 3 / 2;
  const uint32_t nearFog = Frame.alternate ? 0 : ColourWord(116);

  // The heading frame: the camera's forward direction in the ground plane,
  // or, looking steeply up or down, its right-hand row turned a quarter.
  const Matrix& camera = view.camera.matrix;
  // Steep means a vertical part above a half, about 30 degrees; the forward direction's ground
  // part shrinks to nothing towards the vertical and would then give no heading.
  FloatVector h = std::fabs(camera.row[2].y) * 4096 > 2048 ? FloatVector{-camera.row[0].z, 0, camera.row[0].x}
                                                           : FloatVector{camera.row[2].x, 0, camera.row[2].z};
  const double length = std::sqrt(double(h.x) * h.x + double(h.z) * h.z);
  h = length == 0 ? FloatVector{1, 0, 0}
                  : FloatVector{static_cast<float>(h.x / length), 0, static_cast<float>(h.z / length)};
  Matrix heading;
  heading.SetFromAxes(h, {0, 1, 0}, 1);

  const int32_t p = static_cast<int32_t>(camera.row[2].y * -110.0f);
  const int32_t k = p > 10 ? p - 10 : 0;
  // A negative row[2].y widens the near edge and draws it further back: -0.5 gives p = 55 and k =
  // 45, so e rises from 768 to 2035 and d falls from -512 to -1088.
  const int32_t e = 768 + k * 2816 / 100, d = -512 - k * 1280 / 100;

  Pass = PassState{};
  Pass.tick = tick;

  Profile_Begin(22, 1);
  {
    const LandscapeScan scan = ScanHeadingQuad(heading, F * 11 / 8, F + 512, e, d);
    Landscape_DrawFurniture(view, scan.spans, scan.count);
  }
  Profile_End(22, 1);

  const FloatVector& f = heading.row[2];
  // This is 128 times the sum of f.x and the absolute f.z: facing straight along z gives 128, and
  // a bias of 64 with cells of 128. It must be worked out before the cell size goes to 512.
  const int32_t q = f.z > 0 ? static_cast<int32_t>(128 * f.x + 128 * f.z) : static_cast<int32_t>(128 * f.x - 128 * f.z);
  Pass.biasBase = LandscapeCellSize * q / 256;

  Profile_Begin(23, 1);
  // The rows hand the projector camera-relative points, so the object's origin is put at the
  // camera.
  View_SetObjectPosition(view.camera.position.x, view.camera.position.y, view.camera.position.z);
  // Near ground fades out between 30 and 55 per cent of the view's fog end: 3000 to 5500 for
  // 10000.
  SetFog(view, F * 30 / 100, F * 55 / 100);
  view.fogColour = nearFog;
  const int32_t F1 = view.fogEnd;
  {
    const LandscapeScan scan = ScanHeadingQuad(heading, F1 * 11 / 8, F1 + 512, e, d);
    Pass.spanCount = scan.count;
    Pass.far = 0;
    // At -4096 or below, the map counts as having no water and the water rows are not built.
    const bool water = Frame.waterLevel > -4096;
    // The steps share one catch frame: a status thrown while drawing the ground also skips this
    // band's water.
    DrawBands(scan, [&](const LandscapeSpan* spans, int32_t count) {
      if (LandscapeScatterOn) Landscape_Scatter(view, spans, count);
      Landscape_DrawNearBand(view, spans, count);
      if (water) Landscape_DrawWaterBand(view, spans, count);
    });
  }
  Profile_End(23, 1);

  Profile_Begin(24, 1);
  // Later scans and bands read the cell size from these globals, so they change only after the
  // near bands are done; restore puts them back on the way out.
  LandscapeCellSize = kFarCellSize;
  LandscapeCellMask = kFarCellSize - 1;
  const bool behind =
      static_cast<int32_t>(heading.row[2].z * 64) < 0 && std::abs(static_cast<int32_t>(heading.row[2].x * 64)) < 48;
  // The far ground starts nearer than the near ground ends, so the two overlap without a gap: with
  // F1 = 5500 it begins at 4988, or at 3964 when the heading points mostly to negative z.
  const int32_t nearZ = behind ? F1 - 1536 : F1 - 512;
  SetFog(view, F * 5 / 4, Frame.far2);
  view.fogColour = ColourWord(Frame.alternate ? 32 : 115);
  {
    // The near edge is as wide as the near stage's far edge, so the two outlines fit together.
    const LandscapeScan scan = ScanHeadingQuad(heading, Frame.far2 * 11 / 8, Frame.far2 + 1000, F1 * 11 / 8, nearZ);
    Pass.spanCount = scan.count;
    // Has to be set before the bands begin, as it selects their ramp, bias and depth limit.
    Pass.far = 1;
    DrawBands(scan, [&](const LandscapeSpan* spans, int32_t count) { Landscape_DrawFarBand(view, spans, count); });
  }
  Profile_End(24, 1);
}

// The renderer has no set-up of its own, hence Module_NoInit and Noop; the list names the open and
// close functions of the modules its drawing relies on.
DEFINE_MODULE(LandscapeRenderModule, {Module_NoInit, Noop}, {Graph2DModule_Open, Graph2DModule_Close},
              {DrawListModule_Open, DrawListModule_Close}, {LandscapeModule_Open, LandscapeModule_Close},
              {MemoryModule_Open, MemoryModule_Close}, {PreloadModule_Open, PreloadModule_Close},
              {ModelRenderModule_Open, ModelRenderModule_Close}, {DynamicLightModule_Open, DynamicLightModule_Close},
              {GameClockModule_Open, GameClockModule_Close}, {FixMathModule_Open, FixMathModule_Close},
              {Math3DModule_Open, Math3DModule_Close}, {CatchModule_Open, CatchModule_Close})

Status LandscapeRender_Open() { return LandscapeRenderModule.Open(); }
void LandscapeRender_Close() { LandscapeRenderModule.Close(); }
