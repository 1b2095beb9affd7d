/*
 * Answers height, slope and water questions about the terrain grid and prepares the per-level data
 * that drawing and shadows use. The queries read the corner vertices of a cell at a shared cell
 * size and mask, so a change of size alters the results of later calls. Level preparation builds
 * the tile table first, because the split bits come from it, and those bits then decide along
 * which diagonal the height query folds a cell. Lighting setup turns the sun vector into two
 * shadow slopes, which the slanted shadow projection later combines with ground and water heights.
 */
#include "game/landscape/Landscape.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "game/base/DrawContext.h"
#include "game/base/GameClock.h"
#include "game/base/Settings.h"
#include "game/landscape/Furniture.h"
#include "game/landscape/LandscapeHooks.h"
#include "kit/core/ByteReader.h"
#include "kit/core/File.h"
#include "kit/core/FixMath.h"
#include "kit/core/Memory.h"
#include "kit/core/Preload.h"
#include "kit/core/Resource.h"
#include "kit/core/ViewState.h"
#include "kit/model/ModelFormat.h"
#include "kit/model/ModelRender.h"
#include "kit/model/ModelVertices.h"

constinit int32_t LandscapeCellSize = 256;
constinit int32_t LandscapeCellMask = 255;
constinit int32_t LandscapeHeightShift = 5;
constinit int32_t LandscapeWaterShift = 8;
constinit int16_t MaxFurnitureRadius = 0;
constinit FloatVector SunDirection{1, 0, 0};
constinit int32_t ShadowSlopeX = 0;
constinit int32_t ShadowSlopeZ = 0;
constinit const void* LandscapeSurface = nullptr;
constinit uint8_t LandscapeScatterOn = 0;
constinit LandscapeHooks Landscape_Hooks{};
constinit LandscapeTile LandscapeTileTable[256] = {};

namespace {

// The height byte is signed: 0xFE is -2 and gives -64 at shift 5.
int32_t HeightOf(uint16_t cell) {
  return static_cast<int32_t>(static_cast<int8_t>(cell & kMapCellHeight)) * (1 << LandscapeHeightShift);
}

// The four corner heights of the cell at (x, z) and its origin's cell word.
struct CellCorners {
  int32_t h00, h10, h01, h11;
  uint16_t origin;
};

// The neighbours lie 1, 2 or 4 vertices away for cell sizes 128, 256 and 512. Masking with 511
// joins the last cell to vertex 0, so the map has no edge.
CellCorners CornersAt(const void* map, int16_t x, int16_t z) {
  const uint32_t step = static_cast<uint32_t>(LandscapeCellSize) >> 7;
  const uint32_t i = Landscape_CellIndex(x), j = Landscape_CellIndex(z);
  const uint32_t i1 = (i + step) & 511, j1 = (j + step) & 511;
  const uint16_t origin = LandscapeMap_Vertex(map, i, j);
  return {HeightOf(origin), HeightOf(LandscapeMap_Vertex(map, i1, j)), HeightOf(LandscapeMap_Vertex(map, i, j1)),
          HeightOf(LandscapeMap_Vertex(map, i1, j1)), origin};
}

int ShiftOfSize(int32_t size) { return size >= 512 ? 9 : size >= 256 ? 8 : 7; }

// Size and mask must change together, since the queries take the cell fraction from the mask and
// the neighbour distance from the size. The size has to be a power of two for size - 1 to work as
// a mask.
void SetCellSize(int32_t size) {
  LandscapeCellSize = size;
  LandscapeCellMask = size - 1;
}

// The cell size a detail value asks for: 0 coarse, 1 fine, else unchanged.
void ApplyDetail(int32_t detail) {
  if (detail == 0)
    SetCellSize(256);
  else if (detail == 1)
    SetCellSize(128);
}

void* WritableMap() { return const_cast<uint8_t*>(Landscape_CurrentMap()); }

}  // namespace

int16_t Landscape_GetHeight(const void* map, int16_t x, int16_t z) {
  if (!map) return 0;
  const CellCorners c = CornersAt(map, x, z);
  const int k = ShiftOfSize(LandscapeCellSize);
  const int32_t fx = static_cast<uint16_t>(x) & LandscapeCellMask;
  const int32_t fz = static_cast<uint16_t>(z) & LandscapeCellMask;
  int32_t h;
  // Without the split bit the cell folds along h00-h11. Each half walks along one edge and then
  // the other: with size 256, h00 = 0, h10 = 64, h11 = 128, fx = 128 and fz = 64 the result is 0 +
  // 32 + 16 = 48.
  if (!(c.origin & kMapCellSplit)) {
    if (fx >= fz)
      h = c.h00 + (((c.h10 - c.h00) * fx) >> k) + (((c.h11 - c.h10) * fz) >> k);
    else
      h = c.h00 + (((c.h01 - c.h00) * fz) >> k) + (((c.h11 - c.h01) * fx) >> k);
  } else {
    // With the split bit the fold runs along h10-h01, where fx + fz equals the cell size. The far
    // half starts at h01 and measures z backwards from the far edge.
    if (fx < LandscapeCellSize - fz)
      h = c.h00 + (((c.h10 - c.h00) * fx) >> k) + (((c.h01 - c.h00) * fz) >> k);
    else
      h = c.h01 + (((c.h11 - c.h01) * fx) >> k) + (((c.h10 - c.h11) * (LandscapeCellSize - fz)) >> k);
  }
  return Wrap16(h);
}

void Landscape_SetHeight(void* map, int16_t x, int16_t z, int32_t height) {
  if (!map) return;
  // Heights beyond the byte's range stop at its ends instead of wrapping to
  // the other sign.
  const int32_t value = std::clamp(height >> LandscapeHeightShift, -128, 127);
  // Only the height byte is replaced, so the corner type and split bit in the same word survive.
  // The shift rounds down: at shift 5 a height of 100 is stored as 3 and reads back as 96.
  const uint16_t cell = LandscapeMap_Cell(map, x, z);
  LandscapeMap_SetCell(map, x, z,
                       static_cast<uint16_t>((cell & ~kMapCellHeight) | (static_cast<uint32_t>(value) & 0xFF)));
}

bool Landscape_SampleGround(const void* map, ShortVector& position, int32_t maxSlope, bool clampToWater,
                            bool failBelowWater) {
  // False means walkable, so a missing map blocks nothing and leaves the position as it was.
  if (!map) return false;
  const CellCorners c = CornersAt(map, position.x, position.z);
  const bool split = c.origin & kMapCellSplit;
  const int32_t fx = static_cast<uint16_t>(position.x) & LandscapeCellMask;
  const int32_t fz = static_cast<uint16_t>(position.z) & LandscapeCellMask;
  const int32_t baseX = static_cast<uint16_t>(position.x) & ~LandscapeCellMask;
  const int32_t baseZ = static_cast<uint16_t>(position.z) & ~LandscapeCellMask;
  int32_t h00 = c.h00, h10 = c.h10, h01 = c.h01, h11 = c.h11;
  bool bends = true;
  // The test works on a square 128 units wide. A fine cell is that square already; a 256 cell is
  // cut into quarters, and the corners of the quarter under the position are derived from the
  // cell's own corners.
  if (LandscapeCellSize <= 128) {
    position.x = Wrap16(baseX + 64);
    position.z = Wrap16(baseZ + 64);
  } else {
    const auto m = [](int32_t p, int32_t q) { return (p + q) / 2; };
    // The cell's centre lies on its fold, so its height is the mean of the two fold corners and
    // not of all four.
    const int32_t ctr = split ? m(c.h10, c.h01) : m(c.h00, c.h11);
    const int q = fz < 128 ? (fx < 128 ? 0 : 1) : (fx >= 128 ? 2 : 3);
    switch (q) {
      case 0:
        h00 = c.h00, h10 = m(c.h00, c.h10), h01 = m(c.h00, c.h01), h11 = ctr;
        break;
      case 1:
        h00 = m(c.h00, c.h10), h10 = c.h10, h01 = ctr, h11 = m(c.h10, c.h11);
        break;
      case 2:
        h00 = ctr, h10 = m(c.h10, c.h11), h01 = m(c.h01, c.h11), h11 = c.h11;
        break;
      default:
        h00 = m(c.h00, c.h01), h10 = ctr, h01 = c.h01, h11 = m(c.h01, c.h11);
        break;
    }
    position.x = Wrap16(baseX + (fx < 128 ? 64 : 192));
    position.z = Wrap16(baseZ + (fz < 128 ? 64 : 192));
    // The fold crosses only two of the quarters, 0 and 2 unsplit or 1 and 3 split. The other two
    // are flat and need no bend test.
    bends = split ? (q == 1 || q == 3) : (q == 0 || q == 2);
  }
  const int32_t w = LandscapeMap_WaterLevel(map);
  // Clamping takes precedence: when both flags are set, the corners are raised and the underwater
  // failure is not tested.
  if (clampToWater) {
    h00 = std::max(h00, w), h10 = std::max(h10, w), h01 = std::max(h01, w), h11 = std::max(h11, w);
  } else if (failBelowWater && (h00 < w || h10 < w || h01 < w || h11 < w)) {
    return true;
  }
  int32_t bend = 0;
  if (bends) {
    const int32_t d1 = split ? h10 : h00, d2 = split ? h01 : h11;
    const int32_t o1 = split ? h00 : h10, o2 = split ? h11 : h01;
    const int32_t mid = (d1 + d2) / 2;
    // The bend is how far a corner off the fold departs from the fold's midpoint. That corner is
    // only about 90.5 units away, so 363/256, roughly the square root of 2, scales the rise to a
    // 128-unit edge: 64 becomes 90.
    bend = std::max(std::abs(o1 - mid), std::abs(o2 - mid)) * 363 >> 8;
  }
  const int32_t steepness =
      std::max({bend, std::abs(h00 - h10), std::abs(h10 - h11), std::abs(h11 - h01), std::abs(h01 - h00)});
  // Doubling a rise over 128 units gives 1/256 per unit. A rise of 128 gives 256, which still
  // passes a limit of 256 because the comparison is strict.
  return steepness * 2 > maxSlope;
}

void Landscape_ComputeSplits(void* map, int32_t step) {
  if (!map) return;
  if (step <= 0) step = LandscapeCellSize;
  // Wrap16 turns the far side of the last row and column back into coordinate 0, so the border
  // cells use the vertices of the opposite edge.
  for (int32_t z = 0; z < 65536; z += step) {
    const uint32_t j = Landscape_CellIndex(Wrap16(z)), j1 = Landscape_CellIndex(Wrap16(z + step));
    for (int32_t x = 0; x < 65536; x += step) {
      const uint32_t i = Landscape_CellIndex(Wrap16(x)), i1 = Landscape_CellIndex(Wrap16(x + step));
      const auto type = [&](uint32_t a, uint32_t b) { return (LandscapeMap_Vertex(map, a, b) >> 8) & 3u; };
      const uint32_t index = type(i, j) + 4 * type(i, j1) + 16 * type(i1, j) + 64 * type(i1, j1);
      const uint32_t code = LandscapeTileTable[index].orientation & 0xF;
      // Only the split bit is rewritten. The type bits stay as they are, so cells visited later
      // still see the same corner types.
      const uint16_t p = LandscapeMap_Vertex(map, i, j);
      LandscapeMap_SetVertex(map, i, j,
                             static_cast<uint16_t>(code == 0 || code == 2 ? p & ~kMapCellSplit : p | kMapCellSplit));
    }
  }
}

namespace {

constexpr uint8_t TileTransformOrder[8] = {7, 6, 1, 0, 2, 3, 4, 5};
constexpr uint32_t TileOrientCodes[8] = {0x33221100, 0x11223300, 0x22330011, 0x02312013,
                                         0x33001122, 0x11003322, 0x20130231, 0x00112233};

// Image t of the corner cycle of n under the square's eight symmetries.
uint32_t TileImage(uint32_t n, int t) {
  const uint32_t w0 = n & 3, w1 = (n >> 2) & 3, w2 = (n >> 4) & 3, w3 = (n >> 6) & 3;
  static constexpr uint8_t kOrder[8][4] = {{0, 1, 2, 3}, {2, 1, 0, 3}, {1, 2, 3, 0}, {3, 2, 1, 0},
                                           {2, 3, 0, 1}, {0, 3, 2, 1}, {3, 0, 1, 2}, {1, 0, 3, 2}};
  // Digit k of the image is the corner named by kOrder[t][k]. For n = 1, transform 1 moves that
  // corner to digit 2 and gives 16.
  const uint32_t w[4] = {w0, w1, w2, w3};
  return w[kOrder[t][0]] + 4 * w[kOrder[t][1]] + 16 * w[kOrder[t][2]] + 64 * w[kOrder[t][3]];
}

// The smallest image of n and the first transform reaching it.
uint32_t Canonical(uint32_t n, int* transform) {
  uint32_t best = TileImage(n, 0);
  int first = 0;
  for (int t = 1; t < 8; ++t) {
    const uint32_t image = TileImage(n, t);
    // The strict comparison keeps the first transform on a tie. Symmetric combinations reach their
    // smallest image in several ways, and this choice fixes which orientation they get.
    if (image < best) best = image, first = t;
  }
  if (transform) *transform = first;
  return best;
}

}  // namespace

// Combinations that are turns or mirrors of one another share a graphic. Four types on four
// corners leave 55 classes, numbered in ascending order of their smallest member.
void Landscape_BuildTileTable() {
  uint32_t classOf[256] = {};
  uint32_t classes = 0;
  for (uint32_t n = 0; n < 256; ++n)
    if (Canonical(n, nullptr) == n) classOf[n] = classes++;
  for (uint32_t n = 0; n < 256; ++n) {
    int t = 0;
    const uint32_t m = Canonical(n, &t);
    // For n = 64 the smallest image is 1, first reached by transform 3. It gets class 1, graphic
    // 1277, and code entry 0, whose low four bits are 0, so such a cell has its split bit cleared.
    LandscapeTileTable[n] = {kLandscapeFirstTile + classOf[m], TileOrientCodes[TileTransformOrder[t]]};
  }
}

void Landscape_PrepareLevel() {
  // The table must come first: while it is still zero, the split pass would read code 0 everywhere
  // and clear all the split bits.
  Landscape_BuildTileTable();
  Landscape_ComputeSplits(WritableMap(), 0);
}

void Landscape_SetDetail(int32_t detail) {
  ApplyDetail(detail);
  // The level flag is applied after the requested detail so that it wins, and the splits follow
  // last because step 0 takes the size just chosen.
  if (Landscape_LevelFlagIsSet(kLevelFlagCoarseCells)) SetCellSize(256);
  Landscape_ComputeSplits(WritableMap(), 0);
}

void Landscape_BeginEdit() { SetCellSize(128); }

// A setting other than 0 or 1 leaves the cell size as it stands at this point.
void Landscape_EndEdit() {
  if (Landscape_LevelFlagIsSet(kLevelFlagCoarseCells))
    SetCellSize(256);
  else
    ApplyDetail(Settings_Word(kSettingDetailLevel));
}

void Landscape_ScanFurniture(const void* map) {
  int32_t largest = 0;
  const auto* furniture = static_cast<const uint8_t*>(Resource_Entry(ResourceTable::Furniture, 0));
  if (map && furniture) {
    const ByteReader kinds(furniture, 1024, kDataCorrupt, "Furniture");
    for (int line = 0; line < kLandscapeMapColumns; ++line) {
      uint32_t entries = 0;
      const uint8_t* list = LandscapeMap_ColumnList(map, line, &entries);
      for (uint32_t e = 0; e < entries; ++e) {
        const uint8_t kind = list[4 * e + 3];
        // Kind 0 marks an empty placement. Kinds without a shape, or whose shape cannot be found,
        // add nothing to the margin.
        if (!kind) continue;
        const auto shapeId = static_cast<int16_t>(kinds.U16At(4u * kind));
        if (shapeId < 0) continue;
        const void* shape = Resource_Entry(ResourceTable::Shape, static_cast<uint32_t>(shapeId));
        if (!shape) continue;
        const int32_t radius = Model_ReadHeader(shape).collisionRadius;
        if (radius > 384)
          DebugPrint("Furniture at %3d:%3d %3d hitrad %3d\n", list[4 * e] | list[4 * e + 1] << 8, line, shapeId,
                     radius);
        largest = std::max<int32_t>(largest, radius);
      }
    }
  }
  // Radii above 384 are only logged; the cap is here. Pieces of 100, 400 and 600 give two log
  // lines and a margin of 512. Without a map or record the margin becomes 0.
  MaxFurnitureRadius = static_cast<int16_t>(std::min(largest, 512));
}

namespace {

// -a / b as a signed 1.31 fraction, 0x7FFFFFFF in magnitude when |a| >= |b|;
// signs compare by their sign bits, so 0 counts as positive.
int32_t ShadowSlope(int32_t a, int32_t b) {
  const int32_t ua = std::abs(a), ub = std::abs(b);
  // The guard keeps the fraction below 1 and also covers b = 0. For a = 4096 and b = -8192 the
  // slope is +0.5, so a drop of 100 moves the shadow by +50.
  const int32_t slope = ua < ub ? FixMath_Fraction(ua, ub) : 0x7FFFFFFF;
  return (a ^ b) >= 0 ? -slope : slope;
}

}  // namespace

void Landscape_InitLighting() {
  LandscapeSurface = Resource_Entry(ResourceTable::Surface, 0);
  const uint8_t* map = Landscape_CurrentMap();
  Landscape_ScanFurniture(map);
  int32_t sun[3] = {0, 0, 0};
  if (map) LandscapeMap_SunDirection(map, sun);
  const double x = sun[0], y = sun[1], z = sun[2];
  const double length = std::sqrt(x * x + y * y + z * z);
  // A zero sun vector, which is also what a missing map leaves, cannot be normalised and gets a
  // fixed horizontal direction instead.
  if (length == 0)
    SunDirection = {1, 0, 0};
  else
    SunDirection = {static_cast<float>(x / length), static_cast<float>(y / length), static_cast<float>(z / length)};
  // The slopes need integers, so the unit vector is scaled to 1.14. The scale cancels in the
  // ratio.
  const auto ix = static_cast<int32_t>(SunDirection.x * 16384.0f);
  const auto iy = static_cast<int32_t>(SunDirection.y * 16384.0f);
  const auto iz = static_cast<int32_t>(SunDirection.z * 16384.0f);
  ShadowSlopeX = ShadowSlope(ix, iy);
  ShadowSlopeZ = ShadowSlope(iz, iy);
  LandscapeScatterOn = 0;
}

void Landscape_SetupView(ProjectionOps& projection) {
  View_SetLight(SunDirection, CurrentShade);
  View_SetAmbient(CurrentShade[0] >> 3, CurrentShade[1] >> 3, CurrentShade[2] >> 3);
  projection.currentObject = View_ProjectObjectPointFogged;
  projection.shadowVertical = Landscape_DropToGround;
  projection.shadowSlanted = Landscape_ShadowPoint;
}

void Landscape_DropToGround(const ModelContext&, IntVector& out, const IntVector& in) {
  out = {in.x, Landscape_GetHeight(Landscape_CurrentMap(), Wrap16(in.x), Wrap16(in.z)), in.z};
}

void Landscape_ShadowPoint(const ModelContext& context, IntVector& out, const IntVector& in) {
  const uint8_t* map = Landscape_CurrentMap();
  const auto ground = [map](int32_t x, int32_t z) -> int32_t { return Landscape_GetHeight(map, Wrap16(x), Wrap16(z)); };
  // The surface is the higher of ground and water, waves included, so a shadow over a lake lies on
  // the water and not on its bed.
  const auto surface = [&](int32_t x, int32_t z) -> int32_t {
    const int32_t g = ground(x, z);
    if (!map) return g;
    const int32_t s =
        Water_GetSurfaceHeight(map, Wrap16(x), Wrap16(z), GameClock.ticks,
                               Landscape_LevelFlagIsSet(kLevelFlagWaves) ? kLevelFlagWaves : 0, Wrap16(g));
    return std::max(g, s);
  };
  // The product of a drop and a 31-bit slope needs 64 bits. The y of the result is only a
  // placeholder that the callers fill in after the shift.
  const auto shifted = [](const IntVector& p, int64_t d) {
    return IntVector{static_cast<int32_t>(p.x + ((d * ShadowSlopeX) >> 31)), 0,
                     static_cast<int32_t>(p.z + ((d * ShadowSlopeZ) >> 31))};
  };
  const int32_t g = ground(in.x, in.z);
  if (map) {
    const int32_t w = LandscapeMap_WaterLevel(map);
    // The still water level, not the waves, picks the case. With the level at 100 over lower
    // ground, a point at 120 casts onto the surface, one at 105 collapses onto the object's
    // position, and one at 80 casts onto the ground below.
    if (int64_t(w) >= int64_t(in.y) - 10 && g <= w) {
      if (int64_t(w) <= int64_t(in.y) + 10) {
        out = context.object.position;
        return;
      }
      out = shifted(in, int64_t(in.y) - g);
      out.y = ground(out.x, out.z);
      return;
    }
  }
  // The drop is measured straight below the point, and the height is then read again at the
  // shifted place. On uneven ground the shadow thus lies on the surface, though its shift is only
  // approximate.
  out = shifted(in, int64_t(in.y) - surface(in.x, in.z));
  out.y = surface(out.x, out.z);
}

Status Landscape_StopLevel() {
  LandscapeScatterOn = 0;
  FurnitureAction_StopAll();
  return 0;
}

DEFINE_MODULE(LandscapeModule, {Module_NoInit, Noop}, {FixMathModule_Open, FixMathModule_Close},
              {MapModule_Open, MapModule_Close}, {FurnitureModule_Open, FurnitureModule_Close},
              {PreloadModule_Open, PreloadModule_Close}, {GameClockModule_Open, GameClockModule_Close},
              {MemoryModule_Open, MemoryModule_Close}, {FileModule_Open, FileModule_Close})

Status Landscape_Open() { return LandscapeModule.Open(); }
void Landscape_Close() { LandscapeModule.Close(); }

int16_t Water_GetSurfaceHeight(const void* map, int16_t x, int16_t z, uint32_t t, uint32_t waves, int16_t ground) {
  const int32_t w = LandscapeMap_WaterLevel(map);
  // Where the ground reaches the water this returns the water level, which can be below the
  // ground; callers that want the visible surface must take the larger value themselves.
  if (!waves || w <= ground) return static_cast<int16_t>(w);
  const uint32_t ux = static_cast<uint16_t>(x), uz = static_cast<uint16_t>(z);
  // Each phase uses whole multiples of x and z, so a step of 65536 units adds whole 16-bit cycles
  // and the waves meet without a seam at the map's edge.
  const uint32_t big = t << 6;
  // Phases wrap at 16 bits.
  const int32_t s1 = SineTable_Lookup(static_cast<int32_t>(((big + 12 * ux) * 2) & 0xFFFF));
  const int32_t s2 = SineTable_Lookup(static_cast<int32_t>(((uz + ux) * 32 + 320 * t) & 0xFFFF));
  const int32_t s3 = SineTable_Lookup(static_cast<int32_t>(((big + 6 * (uz - ux)) * 8) & 0xFFFF));
  const auto wave = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(((s1 + s2) >> 5) + (s3 >> 6))));
  // The wave grows with depth: a wave of 1024 adds 16 at the shoreline and 32 where the water is
  // 512 deep.
  const auto height =
      static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(w + ((wave * (w - ground + 512)) >> 15))));
  return height > ground ? height : ground;
}
