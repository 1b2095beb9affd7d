#include "game/landscape/Landscape.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <set>
#include <string>

#include "LandscapeFixture.h"
#include "game/base/DrawContext.h"
#include "game/objects/ObjectFactory.h"
#include "game/world/Level.h"
#include "kit/core/ViewState.h"
#include "kit/model/ModelRender.h"
#include "kit/model/ModelVertices.h"

using namespace landscapetest;

namespace {

TEST(LandscapeStart, TheProgramStartsWithCoarseCellsAndTheCoarseHeightScale) {
  EXPECT_EQ(LandscapeWaterShift, 8);
  EXPECT_EQ(LandscapeHeightShift, 5);
  EXPECT_EQ(LandscapeCellSize, 256);
  EXPECT_EQ(LandscapeCellMask, 255);
  EXPECT_EQ(Landscape_IndexMask(), 510u);
}

TEST_F(LandscapeTest, HeightsWrapAndInterpolateOverTheSplitTriangles) {
  // Fine cells: x = 65535 reads vertex 511 and vertex 0.
  Vertex(511, 0, 0);
  Vertex(0, 0, 4);                                    // 128
  EXPECT_EQ(Landscape_GetHeight(Map(), -1, 0), 127);  // 128 x 127 >> 7

  // On the vertex itself the height is h00 whatever the split.
  Vertex(10, 10, 3);
  Vertex(11, 10, 1), Vertex(10, 11, 3), Vertex(11, 11, 2);
  for (bool split : {false, true}) {
    Split(10, 10, split);
    EXPECT_EQ(Landscape_GetHeight(Map(), 1280, 1280), 96) << split;
  }

  // Split 1 on the anti-diagonal takes the second triangle: the first
  // would round to 140 here.
  Vertex(20, 20, 0), Vertex(21, 20, 3), Vertex(20, 21, 5), Vertex(21, 21, 7);
  Split(20, 20, true);
  EXPECT_EQ(Landscape_GetHeight(Map(), 20 * 128 + 37, 20 * 128 + 91), 141);

  // Split 0 on the diagonal takes the first: the second would give -1.
  Vertex(30, 30, 0), Vertex(31, 30, 1), Vertex(30, 31, 3), Vertex(31, 31, 2);
  Split(30, 30, false);
  EXPECT_EQ(Landscape_GetHeight(Map(), 30 * 128 + 1, 30 * 128 + 1), 0);

  // Coarse cells: an odd column reads the even vertices on either side.
  SetCellSize(256);
  Vertex(40, 50, 0), Vertex(41, 50, 127), Vertex(42, 50, 8), Vertex(40, 52, 0), Vertex(42, 52, 8);
  Split(40, 50, false);
  EXPECT_EQ(Landscape_GetHeight(Map(), 41 * 128 + 10, 50 * 128), 138);  // 256 x 138 >> 8

  EXPECT_EQ(Landscape_GetHeight(nullptr, 5, 5), 0);
}

TEST_F(LandscapeTest, TheFineHeightFlagHalvesTheScaleAtLevelStart) {
  Vertex(0, 0, 10);
  PutLevel(kLevelFlagFineHeights);
  Level_Start();
  EXPECT_EQ(LandscapeHeightShift, 4);
  EXPECT_EQ(LandscapeWaterShift, 9);
  EXPECT_EQ(Landscape_GetHeight(Map(), 0, 0), 160);
  EXPECT_EQ(LandscapeMap_WaterLevel(Map()), -160);  // -10 x 8192 >> 9
  PutLevel(0);
  Level_Start();
  EXPECT_EQ(LandscapeHeightShift, 5);
  EXPECT_EQ(LandscapeWaterShift, 8);
}

TEST_F(LandscapeTest, SetHeightStopsAtTheByteRange) {
  struct Case {
    int32_t height;
    int8_t stored;
  } cases[] = {{100, 3}, {-100, -4}, {4064, 127}, {4096, 127}, {100000, 127}, {-4096, -128}, {-5000, -128}};
  for (const Case& c : cases) {
    Landscape_SetHeight(Map(), 640, 640, c.height);
    EXPECT_EQ(static_cast<int8_t>(LandscapeMap_Vertex(Map(), 5, 5) & 0xFF), c.stored) << c.height;
  }
}

// Texture corner s of a tile: w0 at (0, 0), w1 (0, h), w2 (w, h), w3 (w, 0).
uint32_t Digit(uint32_t n, uint32_t k) { return (n >> (2 * k)) & 3; }

TEST(LandscapeTiles, EveryCornerGetsATextureCornerOfItsType) {
  Landscape_BuildTileTable();
  std::set<uint32_t> ids;
  for (const LandscapeTile& t : LandscapeTileTable) ids.insert(t.graphicId);
  EXPECT_EQ(ids.size(), 55u);
  EXPECT_EQ(*ids.begin(), 1276u);
  EXPECT_EQ(*ids.rbegin(), 1330u);
  EXPECT_EQ(LandscapeTileTable[0].orientation, 0x00112233u);
  // The lowest combination of each class is the texture as drawn. Read
  // as written, pair k of a code (byte 3 - k) belongs to texture corner k
  // and its high digit names the cell corner it lands on: that corner has
  // the texture corner's type in every combination.
  std::vector<uint32_t> firstOf(1331, 256);
  for (uint32_t n = 0; n < 256; ++n)
    if (firstOf[LandscapeTileTable[n].graphicId] == 256) firstOf[LandscapeTileTable[n].graphicId] = n;
  for (uint32_t n = 0; n < 256; ++n) {
    const LandscapeTile& t = LandscapeTileTable[n];
    const uint32_t texture = firstOf[t.graphicId];
    std::set<uint32_t> corners;
    for (uint32_t k = 0; k < 4; ++k) {
      const uint32_t corner = (t.orientation >> (8 * (3 - k) + 4)) & 0xF;
      ASSERT_LT(corner, 4u);
      corners.insert(corner);
      EXPECT_EQ(Digit(n, corner), Digit(texture, k)) << "combination " << n << " texture corner " << k;
    }
    EXPECT_EQ(corners.size(), 4u);
  }
}

TEST_F(LandscapeTest, SplitsFollowTheTileOfTheCornersInPQRSOrder) {
  Landscape_BuildTileTable();
  // P = (i, j), Q = (i, j + 1), R = (i + 1, j), S = (i + 1, j + 1). Types
  // 0, 0, 1, 2 give index 144 (no split); 0, 0, 2, 1 index 96 (split).
  // Drawn around the cell the two would swap.
  Vertex(10, 10, 0, 0), Vertex(10, 11, 0, 0), Vertex(11, 10, 0, 1), Vertex(11, 11, 0, 2);
  Vertex(20, 10, 0, 0), Vertex(20, 11, 0, 0), Vertex(21, 10, 0, 2), Vertex(21, 11, 0, 1);
  Split(10, 10, true), Split(20, 20, false);
  Landscape_ComputeSplits(Map(), 0);
  EXPECT_FALSE(SplitOf(10, 10));
  EXPECT_TRUE(SplitOf(20, 10));
  EXPECT_TRUE(SplitOf(100, 100));  // all type 0: code 0x00112233

  // A step of 256 rewrites only the even origins, reading two vertices on.
  Vertex(40, 40, 0, 0), Vertex(40, 42, 0, 0), Vertex(42, 40, 0, 1), Vertex(42, 42, 0, 2);
  Split(40, 40, true), Split(41, 41, false);
  Landscape_ComputeSplits(Map(), 256);
  EXPECT_FALSE(SplitOf(40, 40));
  EXPECT_FALSE(SplitOf(41, 41));
  EXPECT_TRUE(SplitOf(42, 42));
}

TEST_F(LandscapeTest, SampleGroundTakesTheCellOrItsQuadrant) {
  // A coarse cell at (10, 20): corners 0, 96, 96, 0 twist it.
  SetCellSize(256);
  Vertex(10, 20, 0), Vertex(12, 20, 3), Vertex(10, 22, 3), Vertex(12, 22, 0);
  struct Case {
    bool split;
    int fx, fz;
    bool steep;  // the bend counts only in quadrants on the split diagonal
  } cases[] = {{false, 10, 10, true}, {false, 200, 10, false}, {false, 200, 200, true}, {false, 10, 200, false},
               {true, 10, 10, false}, {true, 200, 10, true},   {true, 200, 200, false}, {true, 10, 200, true}};
  for (const Case& c : cases) {
    Split(10, 20, c.split);
    ShortVector p{static_cast<int16_t>(1280 + c.fx), 7, static_cast<int16_t>(2560 + c.fz)};
    EXPECT_EQ(Landscape_SampleGround(Map(), p, 128, false, false), c.steep) << c.split << " " << c.fx << "," << c.fz;
    EXPECT_EQ(p.x, 1280 + (c.fx < 128 ? 64 : 192));
    EXPECT_EQ(p.z, 2560 + (c.fz < 128 ? 64 : 192));
    EXPECT_EQ(p.y, 7);
  }

  // A fine cell: its centre; the bend of a twisted cell (64 x 363 >> 8 = 90)
  // makes it steep where its edges (64) alone would not.
  SetCellSize(128);
  Vertex(30, 30, 0), Vertex(31, 30, 2), Vertex(30, 31, 2), Vertex(31, 31, 0);
  ShortVector p{30 * 128 + 100, 0, 30 * 128 + 3};
  EXPECT_TRUE(Landscape_SampleGround(Map(), p, 128, false, false));
  EXPECT_EQ(p.x, 30 * 128 + 64);
  EXPECT_EQ(p.z, 30 * 128 + 64);
  EXPECT_FALSE(Landscape_SampleGround(Map(), p, 180, false, false));
  EXPECT_TRUE(Landscape_SampleGround(Map(), p, 179, false, false));
}

TEST_F(LandscapeTest, SampleGroundUnderWater) {
  // Water at -320; a deep, steep cell and a flat cell with one corner under.
  Vertex(50, 50, -100), Vertex(51, 50, -20), Vertex(50, 51, -60), Vertex(51, 51, -100);
  Vertex(60, 60, -11);
  {
    ShortVector deep{50 * 128 + 5, 0, 50 * 128 + 5}, shore{60 * 128 + 5, 0, 60 * 128 + 5}, dry{100, 0, 100};
    EXPECT_FALSE(Landscape_SampleGround(Map(), deep, 128, true, true));  // raised to the water: flat
    EXPECT_TRUE(Landscape_SampleGround(Map(), deep, 128, false, false));
    EXPECT_TRUE(Landscape_SampleGround(Map(), deep, 100000, false, true));
    EXPECT_TRUE(Landscape_SampleGround(Map(), shore, 100000, false, true));
    EXPECT_FALSE(Landscape_SampleGround(Map(), shore, 100000, false, false));
    EXPECT_FALSE(Landscape_SampleGround(Map(), dry, 128, false, true));
  }
}

TEST_F(LandscapeTest, LightingFromTheSun) {
  SetSun(0, 0, 0);
  Landscape_InitLighting();
  EXPECT_EQ(SunDirection.x, 1.0f);
  EXPECT_EQ(SunDirection.y, 0.0f);
  EXPECT_EQ(SunDirection.z, 0.0f);
  EXPECT_EQ(ShadowSlopeX, -0x7FFFFFFF);
  EXPECT_EQ(ShadowSlopeZ, -0x7FFFFFFF);

  // Down and along x at a slope of one half: shadows fall toward +x.
  SetSun(1000, -2000, 0);
  Table(ResourceTable::Surface).Put(0, std::vector<uint8_t>(20, 7));
  LandscapeScatterOn = 1;
  Landscape_InitLighting();
  EXPECT_EQ(ShadowSlopeX, 0x40000000);
  EXPECT_EQ(ShadowSlopeZ, 0);
  EXPECT_NEAR(SunDirection.y, -0.894427f, 1e-6);
  EXPECT_EQ(LandscapeSurface, Table(ResourceTable::Surface).Record(0).data());
  EXPECT_EQ(LandscapeScatterOn, 0);
  LandscapeScatterOn = 1;
  EXPECT_STATUS(Landscape_StopLevel(), 0);
  EXPECT_EQ(LandscapeScatterOn, 0);
}

std::vector<std::string>& PrintedLines() {
  static std::vector<std::string> lines;
  return lines;
}
void CapturePrint(const char* format, ...) {
  char line[128];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  PrintedLines().push_back(line);
}

// A map with one furniture entry per given kind on z line 7, and Shape
// records of the given hit radii.
TEST_F(LandscapeTest, TheFurnitureMarginIsTheLargestHitRadiusUpTo512) {
  struct Case {
    uint16_t radius;
    int16_t shape;
    uint8_t kind;
    int16_t margin;
  } cases[] = {{300, 5, 1, 300}, {700, 5, 1, 512}, {700, 5, 0, 0}, {700, 99, 1, 0}, {700, -2, 1, 0}};
  for (const Case& c : cases) {
    std::vector<uint8_t> map = Table(ResourceTable::Map).Record(0);
    map.resize(kLandscapeMapFixedBytes + 8);
    const uint16_t count = 2;
    std::memcpy(map.data() + kLandscapeMapCounts + 2 * 7, &count, 2);
    const uint32_t at = kLandscapeMapFixedBytes;
    std::memcpy(map.data() + kLandscapeMapLists + 4 * 7, &at, 4);
    const uint8_t entries[8] = {3, 0, 0, 0, 9, 0, 0, c.kind};
    std::memcpy(map.data() + at, entries, 8);
    Table(ResourceTable::Map).Put(0, map);
    std::vector<uint8_t> furniture(1024, 0);
    std::memcpy(furniture.data() + 4 * c.kind, &c.shape, 2);
    Table(ResourceTable::Furniture).Put(0, furniture);
    std::vector<uint8_t> shape(32, 0);
    std::memcpy(shape.data() + 14, &c.radius, 2);
    Table(ResourceTable::Shape).Put(5, shape);
    MaxFurnitureRadius = -1;
    PrintedLines().clear();
    DebugPrint = CapturePrint;
    Landscape_InitLighting();
    DebugPrint = Noop_Print;
    EXPECT_EQ(MaxFurnitureRadius, c.margin) << c.radius << " kind " << int(c.kind) << " shape " << c.shape;
    // A piece above 384 is named to the debug print hook.
    const std::vector<std::string> named = {"Furniture at   9:  7   5 hitrad 700\n"};
    EXPECT_EQ(PrintedLines(), c.margin == 512 ? named : std::vector<std::string>{});
  }
}

TEST(LandscapeListenersTest, AClearUnlinksEachRecordFromBothListsAndFreesIt) {
  ObjectList own, other;
  int listener = 0;
  ListenerLink* a = LandscapeListeners_Add(LandscapeListeners, own, &listener);
  LandscapeListeners_Add(other, own, &listener);
  ListenerLink* kept = LandscapeListeners_Add(LandscapeListeners, other, &listener);
  EXPECT_EQ(LandscapeListeners.First(), &a->listened);
  EXPECT_EQ(a->listener, &listener);
  LinkList_Clear(own);
  EXPECT_TRUE(own.Empty());
  // Only the record of the other listener stays, in both of its lists.
  EXPECT_EQ(LandscapeListeners.First(), &kept->listened);
  EXPECT_EQ(ObjectList_Next(&kept->listened), nullptr);
  EXPECT_EQ(other.First(), &kept->own);
  EXPECT_EQ(ObjectList_Next(&kept->own), nullptr);
  LinkList_Clear(other);
  EXPECT_TRUE(LandscapeListeners.Empty());
  EXPECT_TRUE(other.Empty());
}

TEST_F(LandscapeTest, TheViewTakesTheSunTheShadeAndTheLandscapeProjections) {
  SetSun(0, -5, 0);
  Landscape_InitLighting();
  const uint8_t shade[4] = {200, 100, 40, 9};
  Game_SetCurrentShade(shade);
  ProjectionOps ops = DefaultProjectionOps;
  ops.currentObject = View_ProjectWorldPoint;
  Landscape_SetupView(ops);
  EXPECT_EQ(ViewLightDirection.y, -1.0f);
  EXPECT_EQ(CurrentViewState.ambient[0], 25);
  EXPECT_EQ(CurrentViewState.ambient[1], 12);
  EXPECT_EQ(CurrentViewState.ambient[2], 5);
  EXPECT_EQ(CurrentViewState.lightColour[0], 200);
  EXPECT_EQ(ops.currentObject, View_ProjectObjectPointFogged);
  EXPECT_EQ(ops.shadowVertical, Landscape_DropToGround);
  EXPECT_EQ(ops.shadowSlanted, Landscape_ShadowPoint);
  EXPECT_EQ(ops.objectFogged, DefaultProjectionOps.objectFogged);
}

TEST_F(LandscapeTest, ShadowPointsFallOnTheGroundOrTheWater) {
  SetSun(1000, -2000, 0);  // slope one half along x
  Landscape_InitLighting();
  // Land at 0 (water -320) around x = 1000; a lake bed at -128 (water at 0)
  // is set by a second map below.
  ModelContext context{};
  context.object.position = {11, 22, 33};
  IntVector out{};
  Landscape_DropToGround(context, out, {1000, 500, 1000});
  EXPECT_EQ(out.x, 1000);
  EXPECT_EQ(out.y, 0);
  EXPECT_EQ(out.z, 1000);

  Landscape_ShadowPoint(context, out, {1000, 300, 1000});  // over land
  EXPECT_EQ(out.x, 1150);
  EXPECT_EQ(out.y, 0);
  EXPECT_EQ(out.z, 1000);

  PutFlatMap(-4, 0);
  SetSun(1000, -2000, 0);
  Landscape_InitLighting();
  struct Case {
    int32_t y;
    IntVector out;
  } cases[] = {
      {10, {11, 22, 33}},              // at most 10 above the water: the object itself
      {-10, {11, 22, 33}},             // at most 10 under
      {-11, {1000 + 58, -128, 1000}},  // under water: onto the bed, d = 117
      {11, {1000 + 5, 0, 1000}},       // above: onto the water, d = 11
  };
  for (const Case& c : cases) {
    Landscape_ShadowPoint(context, out, {1000, c.y, 1000});
    EXPECT_EQ(out.x, c.out.x) << c.y;
    EXPECT_EQ(out.y, c.out.y) << c.y;
    EXPECT_EQ(out.z, c.out.z) << c.y;
  }
}

TEST_F(LandscapeTest, DetailAndEditBracketsFollowTheLevelAndTheSetting) {
  struct Case {
    uint32_t flags;
    int32_t detail;  // the "Detail Level" setting and the SetDetail value
    int32_t afterSetDetail, afterEndEdit;
  } cases[] = {
      {0, 0, 256, 256},
      {0, 1, 128, 128},
      {0, 2, 256, 128},  // 2 keeps the size: coarse, then fine from the edit
      {kLevelFlagCoarseCells, 0, 256, 256},
      {kLevelFlagCoarseCells, 1, 256, 256},
      {kLevelFlagCoarseCells, 2, 256, 256},
  };
  Landscape_BuildTileTable();
  for (const Case& c : cases) {
    SetCellSize(256);
    PutLevel(c.flags);
    Settings_Word(kSettingDetailLevel) = c.detail;
    Split(7, 7, false);
    Landscape_SetDetail(c.detail);
    EXPECT_EQ(LandscapeCellSize, c.afterSetDetail) << c.flags << " " << c.detail;
    EXPECT_EQ(LandscapeCellMask, c.afterSetDetail - 1);
    Split(7, 7, false);
    Landscape_BeginEdit();
    EXPECT_EQ(LandscapeCellSize, 128);
    Landscape_EndEdit();
    EXPECT_EQ(LandscapeCellSize, c.afterEndEdit) << c.flags << " " << c.detail;
    EXPECT_FALSE(SplitOf(7, 7));  // the brackets leave the splits alone
  }
  Settings_Word(kSettingDetailLevel) = 0;
}

}  // namespace
