// The landscape renderer's commands on small hand-made maps, recorded as
// text when they are queued (slot, key, flags, texture, corners, colours,
// fog bytes) and compared with lists worked out by hand; its scan, its
// restore on every way out and the tiles' corners.
#include "game/landscape/LandscapeRender.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "LandscapeFixture.h"
#include "ShapeAssembler.h"
#include "game/base/DrawContext.h"
#include "game/landscape/Furniture.h"
#include "game/objects/Particle.h"
#include "kit/Windows/Graph2D/Polygon.h"
#include "kit/Windows/Graph2D/Renderer.h"
#include "kit/Windows/Graph2D/TextureKey.h"
#include "kit/core/Catch.h"
#include "kit/core/FixMath.h"
#include "kit/core/ViewState.h"
#include "kit/model/ModelRender.h"
#include "support/Frame.h"
#include "support/QueuedCommands.h"

using namespace landscapetest;

namespace {

using Command = testsupport::QueuedCommand;
using testsupport::At;
std::vector<Command>& Queued = testsupport::QueuedCommands;

// Slots 32, 37, 38, 43 and 44 that the landscape queues, with the answer of
// slot 1 the test chooses.
bool& ZBufferOn = testsupport::ZBufferAnswerOn;
const RendererTable& KeyTable = testsupport::ZBufferAnswerTable();

class LandscapeRenderTest : public LandscapeTest {
 protected:
  LandscapeRenderTest() : frame(320, 240, platform::PixelFormat::Rgb565) {
    const RendererParams params{&frame.display, 16, 0, 0};
    EXPECT_STATUS(Catch_Try([&] { renderer = Graph2D_CreateRenderer(params); }), 0);
    renderer->SetTable(&KeyTable);
    renderer->SetBufferSize(kGameDrawListBytes);
    ZBufferOn = false;
    Landscape_BuildTileTable();
    // Colours 115 and 116, Shade 0's light.
    Table(ResourceTable::Colour).Put(115, {0x15, 0x01, 0, 0});
    Table(ResourceTable::Colour).Put(116, {0x16, 0x01, 0, 0});
    const uint8_t shade[4] = {150, 120, 90, 0};
    Game_SetCurrentShade(shade);
    projection = DefaultProjectionOps;
    LandscapeRender_Tap = testsupport::CollectCommand;
    Queued.clear();
    Settings_Word(kSettingDynamicLighting) = 0;
  }
  ~LandscapeRenderTest() override {
    LandscapeRender_Tap = nullptr;
    Graph2D_DeleteRenderer(renderer);
  }

  // A 320 x 240 view at (x, y, z) turned by yaw about y and pitched down,
  // with the fog band (end / 4, end).
  RenderView ViewAt(int32_t x, int32_t y, int32_t z, float yawDegrees, float pitchDegrees, int32_t fogEnd) {
    const float yaw = yawDegrees * float(M_PI) / 180, pitch = pitchDegrees * float(M_PI) / 180;
    Matrix m;
    if (pitchDegrees == 90)
      m = {0, {{std::cos(yaw), 0, -std::sin(yaw)}, {std::sin(yaw), 0, std::cos(yaw)}, {0, -1, 0}}};
    else
      m.SetFromAxes({std::sin(yaw) * std::cos(pitch), -std::sin(pitch), std::cos(yaw) * std::cos(pitch)}, {0, 1, 0}, 0);
    RenderView view{};
    view.drawList = renderer;
    view.camera = {{x, y, z}, m};
    view.projection = &projection;
    view.fogStart = fogEnd / 4;
    view.fogEnd = fogEnd;
    view.fogColour = 0x7777;
    ViewState& v = CurrentViewState;
    v.camera = view.camera;
    v.wrapShift = 16;
    v.projectionScaleX = v.projectionScaleY = 160;
    v.clipWidth = 320, v.clipHeight = 240, v.centreX = 160, v.centreY = 120;
    View_SetFogRange(view.fogStart, view.fogEnd);
    DynamicLight_Clear();
    DynamicLight_SetOrigin(static_cast<int16_t>(x), static_cast<int16_t>(z));
    return view;
  }

  void Draw(RenderView& view, uint32_t tick = 0) {
    Queued.clear();
    renderer->Reset();
    Landscape_Draw(renderer, view, tick);
  }

  std::vector<const Command*> OfSlot(int slot) const {
    std::vector<const Command*> out;
    for (const Command& c : Queued)
      if (c.slot == slot) out.push_back(&c);
    return out;
  }

  // The graphic id of a record pointer, -1 for none.
  int32_t GraphicIdOf(const uint8_t* graphic) {
    if (!graphic) return -1;
    for (int32_t id = 0; id < 2000; ++id)
      if (Game_GetGraphic(static_cast<int16_t>(id)) == graphic) return id;
    return -2;
  }

  std::string Describe(const Command& c) {
    const int n = c.slot >= kSlotFirstQuad ? 4 : 3;
    const int kind = c.slot - (n == 4 ? kSlotFirstQuad : kSlotFirstTriangle);
    const PrimitiveLayout l = Primitive_Layout(kind, n);
    std::ostringstream s;
    s << "slot " << c.slot << " key " << c.key << " flags " << At<uint32_t>(c.record, l.flags);
    if (Primitive_Textured(kind))
      s << " tex " << GraphicIdOf(At<const uint8_t*>(c.record, l.colour));
    else
      s << " colour " << (At<uint32_t>(c.record, l.colour) & 0xFFFF);
    for (int k = 0; k < n; ++k) {
      s << " (" << At<int16_t>(c.record, 8 * k) << "," << At<int16_t>(c.record, 8 * k + 2) << ","
        << At<int32_t>(c.record, 8 * k + 4) << " " << int(c.record[l.lights + 4 * k]) << "/"
        << int(c.record[l.lights + 4 * k + 1]) << "/" << int(c.record[l.lights + 4 * k + 2]);
      if (Primitive_HasCoordinates(kind))
        s << " uv " << At<uint32_t>(c.record, l.textureCoordinates + 8 * k) << ","
          << At<uint32_t>(c.record, l.textureCoordinates + 8 * k + 4);
      if (Primitive_HasFog(kind)) s << " fog " << int(c.record[l.fogAmounts + k]);
      s << ")";
    }
    if (Primitive_HasFog(kind)) s << " fogcolour " << At<uint32_t>(c.record, l.fogColour);
    return s.str();
  }

  // A ground tile graphic for each id: a 16-bit texture entry, flags as given.
  void PutTile(int32_t id, uint16_t flags = kTexture16Bit) {
    std::vector<uint8_t> g(4 + 28, 0);
    g[0] = 0, g[1] = kNoTexture;
    TextureEntry e{};
    e.flags = flags;
    e.width = e.height = 4;
    std::memcpy(g.data() + 4, &e, sizeof e);
    Table(ResourceTable::Graphic).Put(id, g);
  }

  testsupport::TestFrame frame;
  Renderer* renderer = nullptr;
  ProjectionOps projection{};
};

TEST_F(LandscapeRenderTest, ScansAQuadIntoSpansOfItsLines) {
  // A square from (-300, 700) to (300, 100), cell size 128: lines 5 down to
  // 0; x / 128 toward zero.
  const int32_t square[4][2] = {{-300, 700}, {300, 700}, {300, 100}, {-300, 100}};
  LandscapeScan scan = Landscape_ScanQuad(square);
  ASSERT_EQ(scan.count, 5);
  EXPECT_EQ(scan.spans[0].line, 5);
  EXPECT_EQ(scan.spans[4].line, 1);
  for (int i = 0; i < scan.count; ++i) {
    EXPECT_EQ(scan.spans[i].first, -2);
    EXPECT_EQ(scan.spans[i].last, 2);
  }
  EXPECT_EQ(scan.leastFirst, -2);
  EXPECT_EQ(scan.greatestLast, 2);
  // A diamond: the chains narrow from the top point and again below the
  // widest line; the x step is (dx x 256) / dz.
  const int32_t diamond[4][2] = {{0, 512}, {512, 0}, {0, -512}, {-512, 0}};
  scan = Landscape_ScanQuad(diamond);
  ASSERT_EQ(scan.count, 9);
  const int16_t expected[9][3] = {{4, 0, 0},   {3, -1, 1},  {2, -2, 2},  {1, -3, 3}, {0, -4, 4},
                                  {-1, -3, 3}, {-2, -2, 2}, {-3, -1, 1}, {-4, 0, 0}};
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(scan.spans[i].line, expected[i][0]) << i;
    EXPECT_EQ(scan.spans[i].first, expected[i][1]) << i;
    EXPECT_EQ(scan.spans[i].last, expected[i][2]) << i;
  }
  // Facing +x the furniture quad of a fog end of 10240 spans 221 fine
  // lines: every one is kept.
  const int32_t a = 10240 * 11 / 8, b = 10240 + 512;
  const int32_t wide[4][2] = {{b, a}, {b, -a}, {-512, -768}, {-512, 768}};
  scan = Landscape_ScanQuad(wide);
  EXPECT_EQ(scan.count, 2 * a / 128 + 1);
  EXPECT_EQ(scan.spans[scan.count - 1].line, -a / 128);
}

// Flat ground at height 0 seen straight down from 100 above the origin, fog
// end 4000: the near fog runs from 1200 to 2200, so nothing is fogged. The
// heading comes from the camera's first row: +z. Bias: q = 128, base = 64,
// near bands 64 + 128 x 707 / 500 = 244; every corner lies at depth 100,
// key 344. Screen x = 160 + round(1.6 x), y = 120 - round(1.6 z): -128 ->
// -45 and 325, 0 -> 160 and 120, 128 -> 365 and -85. Four cells reach the
// screen; the near quad's least first cell is -27, so both columns lie in
// the band [-13, 1] and go line by line from the far one. The tile of corner
// types 0 is 1276 with code 0x00112233: corner (first row k) in slot 3,
// which the renderers stretch texture corner (0, 0) over: record vertex 0;
// the corners follow round to (first row k + 1), (second row k + 1), (second
// row k). The level's splits agree with the code: no 0x4000. Shade nibble
// 15 at vertex (0, 0) gives the shade (150, 120, 90), 5 elsewhere a third.
class LookingDownTest : public LandscapeRenderTest {
 protected:
  LookingDownTest() {
    for (uint32_t i = 0; i < 512; ++i)
      for (uint32_t j = 0; j < 512; ++j) LandscapeMap_SetVertex(Map(), i, j, 5 << 12);
    LandscapeMap_SetVertex(Map(), 0, 0, 15 << 12);
    Landscape_ComputeSplits(Map(), 0);
    PutTile(1276);
  }
};

TEST_F(LookingDownTest, NearCellsAreQuadsOfTheirTilePlacedByTheCode) {
  RenderView view = ViewAt(0, 100, 0, 0, 90, 4000);
  Draw(view);
  std::vector<std::string> near;
  for (const Command* c : OfSlot(43)) near.push_back(Describe(*c));
  const std::vector<std::string> expected = {
      "slot 43 key 344 flags 0 tex 1276 (-45,120,100 50/40/30) (160,120,100 150/120/90) (160,-85,100 50/40/30) "
      "(-45,-85,100 50/40/30)",
      "slot 43 key 344 flags 0 tex 1276 (160,120,100 150/120/90) (365,120,100 50/40/30) (365,-85,100 50/40/30) "
      "(160,-85,100 50/40/30)",
      "slot 43 key 344 flags 0 tex 1276 (-45,325,100 50/40/30) (160,325,100 50/40/30) (160,120,100 150/120/90) "
      "(-45,120,100 50/40/30)",
      "slot 43 key 344 flags 0 tex 1276 (160,325,100 50/40/30) (365,325,100 50/40/30) (365,120,100 50/40/30) "
      "(160,120,100 150/120/90)",
  };
  EXPECT_EQ(near, expected);
  // Nothing else: no fog, no water above the ground, the far ring above the
  // screen, no cut cells.
  EXPECT_EQ(Queued.size(), 4u);
  // After the call the fog band and the cell size are as they were; the fog
  // colour is the far ring's, Colour 115.
  EXPECT_EQ(view.fogStart, 1000);
  EXPECT_EQ(view.fogEnd, 4000);
  EXPECT_EQ(CurrentViewState.fogStart, 1000);
  EXPECT_EQ(CurrentViewState.fogEnd, 4000);
  EXPECT_EQ(LandscapeCellSize, 128);
  EXPECT_EQ(LandscapeCellMask, 127);
  EXPECT_EQ(view.fogColour, 0x0115u);
}

TEST_F(LookingDownTest, UnderADepthBufferOpaqueTexturesGroupAndOthersKeepTheirDepth) {
  ZBufferOn = true;
  struct Case {
    const char* what;
    bool present;
    uint16_t flags;
    int32_t key;
    int32_t texture;
  } cases[] = {
      {"opaque", true, kTexture16Bit, Texture_SortKey(Texture_StableId(1276, 0)), 1276},
      {"keyed", true, kTexture16Bit | kTextureColourKey, static_cast<int32_t>(344 / 2 + 0xC0000000u), 1276},
      {"translucent", true, kTexture16Bit | kTextureTranslucent, static_cast<int32_t>(344 / 2 + 0xC0000000u), 1276},
      // No record: the command has no texture and draws nothing.
      {"missing", false, 0, 344, -1},
  };
  for (const Case& c : cases) {
    if (c.present)
      PutTile(1276, c.flags);
    else
      Table(ResourceTable::Graphic).Remove(1276);
    RenderView view = ViewAt(0, 100, 0, 0, 90, 4000);
    Draw(view);
    ASSERT_EQ(OfSlot(43).size(), 4u) << c.what;
    for (const Command* q : OfSlot(43)) {
      EXPECT_EQ(q->key, c.key) << c.what;
      EXPECT_EQ(GraphicIdOf(At<const uint8_t*>(q->record, 40)), c.texture) << c.what;
    }
  }
  // The software renderer answers no: keys are bias + depth.
  ZBufferOn = false;
  PutTile(1276);
  RenderView view = ViewAt(0, 100, 0, 0, 90, 4000);
  Draw(view);
  EXPECT_EQ(OfSlot(43).at(0)->key, 344);
}

// Fog end 200: the near fog runs from 60 to 110, depth 100 is fogged by
// (100 - 60) x (0x1000000 / 50) >> 16 = 204, and the cells take slot 44
// with the landscape colour (Colour 116) as fog colour.
TEST_F(LookingDownTest, FogChoosesTheFoggedQuadWithTheLandscapeColour) {
  RenderView view = ViewAt(0, 100, 0, 0, 90, 200);
  Draw(view);
  const auto fogged = OfSlot(44);
  ASSERT_EQ(fogged.size(), 4u);
  EXPECT_EQ(Describe(*fogged[0]),
            "slot 44 key 344 flags 0 tex 1276 (-45,120,100 50/40/30 fog 204) (160,120,100 150/120/90 fog 204) "
            "(160,-85,100 50/40/30 fog 204) (-45,-85,100 50/40/30 fog 204) fogcolour 278");
  EXPECT_TRUE(OfSlot(43).empty());
}

// Fog end 800: the far ring (cells of 512, fog 1000 to 1200) starts at
// z = 440 - 512 and is 605 wide there, so its cells lie under the camera:
// plain gouraud quads in the landscape colour and the grey far ramp, their
// corners raised by 1024, keyed 3 x 64 + 100 + 1024 behind every near cell.
TEST_F(LookingDownTest, TheFarRingIsGreyAndLiesBehind) {
  RenderView view = ViewAt(0, 100, 0, 0, 90, 800);
  Draw(view);
  const auto far = OfSlot(37);
  ASSERT_FALSE(far.empty());
  for (const Command* c : far) {
    EXPECT_EQ(c->key, 3 * 64 + 100 + 1024) << Describe(*c);
    EXPECT_EQ(At<uint32_t>(c->record, 40) & 0xFFFF, 0x0116u);
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(At<int32_t>(c->record, 8 * k + 4), 100 + 1024);
      // The far ramp: nibble 5 is grey 85, nibble 15 is 255.
      const uint8_t grey = c->record[48 + 4 * k];
      EXPECT_TRUE(grey == 85 || grey == 255) << int(grey);
      EXPECT_EQ(c->record[48 + 4 * k + 1], grey);
    }
  }
  bool full = false;
  for (const Command* c : far)
    for (int k = 0; k < 4; ++k) full = full || c->record[48 + 4 * k] == 255;
  EXPECT_TRUE(full);
}

TEST_F(LookingDownTest, DynamicLightingAddsTwiceTheGridsLightOnlyWhenOn) {
  // The grid's cell of vertex (0, 0): origin (-5760, -5760), so cell 45, 45.
  for (int on : {0, 1}) {
    Settings_Word(kSettingDynamicLighting) = on;
    RenderView view = ViewAt(0, 100, 0, 0, 90, 4000);
    int8_t* cell = DynamicLightGrid.cells[45 * kDynamicLightCells + 45];
    cell[0] = 20, cell[1] = -100, cell[2] = 0;
    Draw(view);
    const Command* first = OfSlot(43).at(0);
    // Record vertex 1 of the first cell is vertex (0, 0).
    EXPECT_EQ(first->record[48 + 4], on ? 190 : 150);
    EXPECT_EQ(first->record[48 + 5], on ? 0 : 120);
    EXPECT_EQ(first->record[48 + 6], 90);
    EXPECT_EQ(first->record[48], 50);  // (-128, 0): the light of its own cell, none
  }
}

TEST_F(LookingDownTest, CornerTypesChooseTheTileTheCodeAndTheOtherDiagonal) {
  // Vertex (1, 0) of type 1: the cell (0, 0)-(1, 1) has types w0 = 0 (first
  // row k), w1 = 0, w2 = 0, w3 = 1 (first row k + 1): index 64, tile 1277,
  // code 0x33221100 (corner (first row k) in slot 0, record vertex 1). The
  // level's split comes from its other weight order (index 16, code
  // 0x20130231: split set) and differs from the code's bit 0: flag 0x4000.
  Vertex(1, 0, 0, 1);
  for (int t : {1, 2, 3}) PutTile(1276 + t);
  Landscape_ComputeSplits(Map(), 0);
  RenderView view = ViewAt(0, 100, 0, 0, 90, 4000);
  Draw(view);
  const auto near = OfSlot(43);
  ASSERT_EQ(near.size(), 4u);
  EXPECT_EQ(LandscapeTileTable[64].graphicId, 1277u);
  EXPECT_EQ(LandscapeTileTable[64].orientation, 0x33221100u);
  // Cell (0, 0)-(1, 1), the second: corner (first row k) = vertex (0, 0) in
  // record vertex 1, (second row k) = (0, 1) in 2, (second row k + 1) =
  // (1, 1) in 3, (first row k + 1) = (1, 0) in 0.
  EXPECT_EQ(Describe(*near[1]),
            "slot 43 key 344 flags 16384 tex 1277 (365,120,100 50/40/30) (160,120,100 150/120/90) "
            "(160,-85,100 50/40/30) (365,-85,100 50/40/30)");
  EXPECT_EQ(LandscapeTileTable[16].orientation, 0x20130231u);
  // With the split agreeing with the code, no flag.
  Split(0, 0, false);
  Draw(view);
  EXPECT_EQ(At<uint32_t>(OfSlot(43).at(1)->record, 32), 0u);
}

// A camera 60 above flat ground looking along +z and 20 degrees down: the
// cells under its feet cross depth 64. They come as slot-32 triangles cut
// on the plane, keyed bias + 64; nothing queued reaches nearer than 64.
TEST_F(LookingDownTest, CellsAcrossTheNearPlaneAreCutThere) {
  RenderView view = ViewAt(64, 60, -100, 0, 20, 4000);
  Draw(view);
  const auto cut = OfSlot(32);
  ASSERT_FALSE(cut.empty());
  bool onPlane = false;
  for (const Command* c : cut) {
    EXPECT_EQ(c->key, 244 + 64) << Describe(*c);
    EXPECT_EQ(GraphicIdOf(At<const uint8_t*>(c->record, 32)), 1276);
    for (int k = 0; k < 3; ++k) {
      const int32_t depth = At<int32_t>(c->record, 8 * k + 4);
      EXPECT_GE(depth, 64) << Describe(*c);
      onPlane = onPlane || depth <= 66;
      // Interpolated between the ramp's 50/40/30 and 150/120/90.
      EXPECT_GE(c->record[40 + 4 * k], 50);
      EXPECT_LE(c->record[40 + 4 * k], 150);
      EXPECT_LE(At<uint32_t>(c->record, 52 + 8 * k), 0xFFFFu);
      EXPECT_LE(At<uint32_t>(c->record, 56 + 8 * k), 0xFFFFu);
    }
    EXPECT_EQ(At<uint32_t>(c->record, 76), 0x0116u);
  }
  EXPECT_TRUE(onPlane);
  for (const Command& c : Queued)
    for (int k = 0; k < (c.slot >= kSlotFirstQuad ? 4 : 3); ++k) EXPECT_GE(At<int32_t>(c.record, 8 * k + 4), 64);
}

// Vertex (0, 0) dug to height byte -20 under the water at -10 (-320): the
// four cells round it have one flooded corner each, their water tile 1331
// placed by the water table so its flooded texture corner (0, 0) lies on
// the vertex. The surface lies at -320, depth 420 seen from 100 above; the
// water bias is 64 + 128 x 707 / 1000 = 154. Colour ramp[clamp((s - g) / 32
// + 6)]: 15 on the flooded vertex, 0 on the dry ones.
TEST_F(LookingDownTest, WaterCoversTheFloodedCornersWithItsTable) {
  Vertex(0, 0, -20);
  LandscapeMap_SetVertex(Map(), 0, 0, static_cast<uint16_t>(LandscapeMap_Vertex(Map(), 0, 0) | 15 << 12));
  Landscape_ComputeSplits(Map(), 0);
  PutTile(1331);
  RenderView view = ViewAt(0, 100, 0, 0, 90, 4000);
  Draw(view);
  std::vector<std::string> water;
  for (const Command* c : OfSlot(43))
    if (GraphicIdOf(At<const uint8_t*>(c->record, 40)) == 1331) water.push_back(Describe(*c));
  const std::vector<std::string> expected = {
      "slot 43 key 574 flags 0 tex 1331 (160,120,420 150/120/90) (111,120,420 0/0/0) (111,71,420 0/0/0) "
      "(160,71,420 0/0/0)",
      "slot 43 key 574 flags 0 tex 1331 (160,120,420 150/120/90) (209,120,420 0/0/0) (209,71,420 0/0/0) "
      "(160,71,420 0/0/0)",
      "slot 43 key 574 flags 0 tex 1331 (160,120,420 150/120/90) (160,169,420 0/0/0) (111,169,420 0/0/0) "
      "(111,120,420 0/0/0)",
      "slot 43 key 574 flags 0 tex 1331 (160,120,420 150/120/90) (160,169,420 0/0/0) (209,169,420 0/0/0) "
      "(209,120,420 0/0/0)",
  };
  EXPECT_EQ(water, expected);

  // A water level of -4096 draws no water at all.
  const int32_t lowest = -128 * 8192;
  std::memcpy(Map(), &lowest, 4);
  Vertex(0, 0, -128);
  Draw(view);
  for (const Command& c : Queued) EXPECT_NE(GraphicIdOf(At<const uint8_t*>(c.record, 40)), 1331);
}

TEST_F(LookingDownTest, AFullDrawListLosesItsBandsAndTheViewIsRestored) {
  RenderView view = ViewAt(64, 60, -100, 0, 20, 4000);
  Draw(view);
  const size_t all = Queued.size();
  // Room for a few commands only: the bands that do not fit are dropped,
  // nothing is raised, and everything is put back.
  renderer->SetBufferSize(16 * 40);
  Queued.clear();
  renderer->Reset();
  EXPECT_STATUS(Catch_Try([&] { Landscape_Draw(renderer, view, 0); }), 0);
  EXPECT_GT(Queued.size(), 0u);
  EXPECT_LT(Queued.size(), all);
  EXPECT_EQ(view.fogStart, 1000);
  EXPECT_EQ(view.fogEnd, 4000);
  EXPECT_EQ(CurrentViewState.fogEnd, 4000);
  EXPECT_EQ(LandscapeCellSize, 128);
  // Coarse cells come back as coarse.
  SetCellSize(256);
  EXPECT_STATUS(Catch_Try([&] { Landscape_Draw(renderer, view, 0); }), 0);
  EXPECT_EQ(LandscapeCellSize, 256);
  EXPECT_EQ(LandscapeCellMask, 255);
}

TEST_F(LookingDownTest, TheScatterSpawnsItsFourKindsOverTheNearSpans) {
  world->particles.Clear();
  RenderView view = ViewAt(64, 300, -100, 0, 20, 4000);
  Draw(view);
  EXPECT_EQ(world->particles.Count(), 0u);
  LandscapeScatterOn = 1;
  RandomSeed = 1234;
  Draw(view);
  LandscapeScatterOn = 0;
  const std::vector<Particle*> spawned = objecttest::Particles(world->particles);
  ASSERT_FALSE(spawned.empty());
  std::set<int32_t> kinds;
  for (const Particle* p : spawned) {
    kinds.insert(objecttest::JitterKind(p));
    EXPECT_TRUE(p->flags & kParticleGrowing);  // the far detail's puffs grow
    EXPECT_EQ(p->position.y, 0);
    EXPECT_GT(p->velocity.x, 0);
    EXPECT_LE(p->velocity.x, 32);
    EXPECT_GE(p->velocity.y, 64);
    EXPECT_LT(p->velocity.y, 192);
    EXPECT_GT(p->velocity.z, 0);
    EXPECT_LE(p->velocity.z, 32);
  }
  for (int32_t k : kinds) EXPECT_TRUE(k == 6 || k == 9 || k == 10 || k == 11) << k;
  EXPECT_GT(kinds.size(), 1u);
  world->particles.Clear();
}

// Every tile class, in every orientation the tile table gives it, shows at
// each cell corner the texture corner whose canonical type is that corner's
// type: the painted tiles meet their neighbours.
TEST(LandscapeTiles, TheSlotsTheRendererReadsShowEachCornersType) {
  Landscape_BuildTileTable();
  // Canonical types at texture corners (0, 0), (0, h), (w, h), (w, 0): w0 to
  // w3 of the class's least index; the texture corner of slot s is (w, 0),
  // (w, h), (0, h), (0, 0) for s = 0 to 3.
  std::map<uint32_t, uint32_t> canonical;
  for (uint32_t n = 0; n < 256; ++n)
    if (!canonical.count(LandscapeTileTable[n].graphicId)) canonical[LandscapeTileTable[n].graphicId] = n;
  EXPECT_EQ(canonical.size(), 55u);
  constexpr int kCornerOfSlot[4] = {3, 2, 1, 0};  // (w, 0) is w3, (w, h) w2, (0, h) w1, (0, 0) w0
  for (uint32_t n = 0; n < 256; ++n) {
    const LandscapeTile& tile = LandscapeTileTable[n];
    const uint32_t m = canonical[tile.graphicId];
    for (int c = 0; c < 4; ++c) {
      const uint32_t slot = (tile.orientation >> (8 * c)) & 3;
      const uint32_t shown = (m >> (2 * kCornerOfSlot[slot])) & 3;
      EXPECT_EQ(shown, (n >> (2 * c)) & 3) << n << " corner " << c;
    }
  }
  // The water table likewise: the flooded corners show the flooded texture
  // corners of 1331 (0, 0), 1332 (0, 0) and (0, h), 1333 (0, 0) and (w, h),
  // 1334 all but (w, 0), 1335 all.
  const uint32_t floodedAt[5] = {0x1, 0x3, 0x5, 0x7, 0xF};  // bits w0..w3 of the texture corners
  for (uint32_t index = 1; index < 16; ++index) {
    const LandscapeWaterTile& tile = WaterTileTable[index];
    for (int c = 0; c < 4; ++c) {
      const uint32_t slot = (tile.orientation >> (8 * c)) & 3;
      const bool shown = (floodedAt[tile.graphicId - 1331] >> kCornerOfSlot[slot]) & 1;
      EXPECT_EQ(shown, bool((index >> c) & 1)) << index << " corner " << c;
    }
  }
}

// Slots the landscape itself does not use: the furniture models' faces.
int ModelFaces = 0;
template <int Slot>
void CountFace(Renderer&, void*) {
  ++ModelFaces;
}
template <int... S>
RendererTable MakeFaceTable(std::integer_sequence<int, S...>) {
  RendererTable t = KeyTable;
  ((S >= kSlotFirstTriangle && S != 32 && S != 37 && S != 38 && S != 43 && S != 44 ? (t.slots[S] = CountFace<S>, 0)
                                                                                   : 0),
   ...);
  return t;
}
const RendererTable FaceTable = MakeFaceTable(std::make_integer_sequence<int, kRendererSlotCount>{});

// Six pieces of kind 1 (a cube of six faces) on z line 0 at keys 0 to 3,
// 510 and 511, seen from 600 above vertex (0, 0): the range of x keys wraps
// at 512. Fine cells draw all six, coarse cells the even keys only; each
// piece is lit by the shade >> 4 plus the light of its grid cell.
TEST_F(LookingDownTest, FurnitureStandsInViewWithItsLight) {
  {
    std::vector<uint8_t>& map = Table(ResourceTable::Map).Record(0);
    const uint16_t keys[6] = {0, 1, 2, 3, 510, 511};
    const auto at = static_cast<uint32_t>(map.size());
    for (uint16_t key : keys) map.insert(map.end(), {uint8_t(key), uint8_t(key >> 8), 0, 1});
    const uint16_t count = 6;
    std::memcpy(map.data() + kLandscapeMapCounts, &count, 2);
    std::memcpy(map.data() + kLandscapeMapLists, &at, 4);
    Table(ResourceTable::Map).Put(0, map);
  }
  std::vector<uint8_t> kinds(1024, 0);
  kinds[4] = 7;  // kind 1: Shape 7
  Table(ResourceTable::Furniture).Put(0, kinds);
  Table(ResourceTable::Shape).Put(7, databuilder::Shape_Cube(224, 1, 0, 20));
  Table(ResourceTable::Colour).Put(1, {0x34, 0x12, 0, 0});
  renderer->SetTable(&FaceTable);
  for (int32_t cells : {128, 256}) {
    SetCellSize(cells);
    RenderView view = ViewAt(0, 600, 0, 0, 90, 4000);
    view.shapeTable = &Table(ResourceTable::Shape);
    view.colourTable = &Table(ResourceTable::Colour);
    view.graphicTable = &Table(ResourceTable::Graphic);
    // The grid cell of key 511 (x = -128): ((-128 + 5760) >> 7) = 44; z 45.
    int8_t* light = DynamicLightGrid.cells[44 * kDynamicLightCells + 45];
    light[0] = 10, light[1] = 0, light[2] = -3;
    ModelFaces = 0;
    Draw(view);
    renderer->Flush();
    EXPECT_EQ(ModelFaces, cells == 128 ? 36 : 18) << cells;
    // The last piece drawn: key 511 with its cell's light, or 510 without.
    if (cells == 128) {
      EXPECT_EQ(CurrentViewState.ambient[0], 150 / 16 + 10);
      EXPECT_EQ(CurrentViewState.ambient[1], 120 / 16);
      EXPECT_EQ(CurrentViewState.ambient[2], 90 / 16 - 3);
    } else {
      EXPECT_EQ(CurrentViewState.ambient[0], 150 / 16);
    }
  }
}
}  // namespace
