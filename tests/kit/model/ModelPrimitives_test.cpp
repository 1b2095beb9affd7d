#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <string>

#include "GraphicRecordWriter.h"
#include "ModelFixture.h"
#include "kit/Windows/DDCalls/Direct3D.h"
#include "kit/model/ModelVertices.h"
#include "platform/Screenshot.h"
#include "platform/Window.h"
#include "support/D3DDisplay.h"
#include "tests/kit/Windows/DDCalls/DDCallsFixture.h"

using databuilder::ShapeAssembler;
using modeltest::ModelTest;

namespace {

uint16_t C0() { return ShapeAssembler::Const(0); }

// A Graphic record with one 64 x 32 texture for both variants.
std::vector<uint8_t> GraphicRecordBytes(uint16_t width, uint16_t height) {
  return databuilder::GraphicRecordWriter().Variants(0, 0).Entry({0, 0, 0, 0, 0, 0, width, height, 0, 0}).Bytes();
}

// The front face of the cube at depth 900, seen from the origin.
const char* const kFront = "(132,148,900) (132,92,900) (188,92,900) (188,148,900)";

struct CubeCase {
  const char* name;
  uint8_t opcode;
  std::string expected;
};
void PrintTo(const CubeCase& c, std::ostream* out) { *out << c.name; }

class CubeFaces : public ModelTest, public ::testing::WithParamInterface<CubeCase> {};

// With back faces culled only the front face of the cube is drawn.
TEST_P(CubeFaces, DrawOnlyTheFrontFace) {
  graphics.Put(1, GraphicRecordBytes(64, 32));
  const auto commands = Draw(databuilder::Shape_Cube(GetParam().opcode, 1, kPolyCull));
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0], GetParam().expected);
}

// The lit colour of the front normal: light 128 straight on plus ambient 64.
INSTANTIATE_TEST_SUITE_P(
    Kinds, CubeFaces,
    ::testing::Values(CubeCase{"Flat", 224, std::string("quad 0 ") + kFront + " flags 0 colour 4660"},
                      CubeCase{"Lit", 228, std::string("quad 2 ") + kFront + " flags 0 colour 4660 light 192,192,192"},
                      CubeCase{"Gouraud", 212,
                               std::string("quad 4 ") + kFront +
                                   " flags 0 colour 4660 light 192,192,192 light 192,192,192 light 192,192,192 light "
                                   "192,192,192"},
                      CubeCase{"Textured", 226, std::string("quad 6 ") + kFront + " flags 0"},
                      CubeCase{"TexturedLit", 230, std::string("quad 8 ") + kFront + " flags 0 light 192,192,192"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ModelTest, TheCubeWithoutCullingDrawsAllSixFaces) {
  EXPECT_EQ(Draw(databuilder::Shape_Cube(224, 1, 0)).size(), 6u);
  // Reversed facing keeps the five faces turned away.
  EXPECT_EQ(Draw(databuilder::Shape_Cube(224, 1, kPolyCull | kPolyReverse)).size(), 5u);
}

TEST_F(ModelTest, FoggedCubeCarriesTheFogAmounts) {
  View_SetFogRange(0, 2000);  // scale 8388: depth 900 gives (900 * 8388) >> 16 = 115
  const auto commands = Draw(databuilder::Shape_Cube(224, 1, kPolyCull));
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0], std::string("quad 1 ") + kFront + " flags 0 colour 4660 fog 115 115 115 115");
}

TEST_F(ModelTest, MissingColourRecordsDrawNothing) { EXPECT_TRUE(Draw(databuilder::Shape_Cube(224, 9, 0)).empty()); }

TEST_F(ModelTest, MirrorPairsDrawTheMirrorImageFirst) {
  const auto commands = Draw(databuilder::Shape_MirroredWedge(1));
  // Vertex (100, 100, 0) at depth 1000: x 160 + 26 = 186, mirrored 134. With
  // the cull flag the two images face opposite ways on screen, and the mirror
  // pass reverses the rule, so both are drawn.
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_EQ(commands[0].substr(0, 38), "tri 2 (134,94,1000) (134,120,1000) (16");
  EXPECT_EQ(commands[1].substr(0, 38), "tri 2 (186,94,1000) (186,120,1000) (16");
}

// A triangle from depth 200 to a vertex at depth 0 (behind the near plane).
ShapeAssembler StraddlingTriangle(uint8_t opcode) {
  ShapeAssembler a;
  a.radius = 300;
  a.Vertex(0, 0, 200);    // slot 0: screen (160, 120)
  a.Vertex(100, 0, 200);  // slot 2: screen (288, 120)
  a.Vertex(0, 0, 0);      // slot 4: behind
  a.AllSingles();
  a.Op(opcode).W({1, 0, 0, 2, 4});
  a.Op("End");
  return a;
}

TEST_F(ModelTest, ATriangleWithOneVertexBehindBecomesAQuad) {
  item.placement.position = {0, 0, 0};
  graphics.Put(1, GraphicRecordBytes(64, 32));
  // t = 65 / 200 of the way from the vertex behind: the new points are at
  // depth 64, x 0 and 32 (screen 160 and 288); texture corners move 65/200
  // of the way from corner 2 (0xFFFF, 0xFFFF).
  EXPECT_EQ(
      Draw(StraddlingTriangle(216).Build()),
      std::vector<std::string>{"quad 0 (160,120,64) (160,120,200) (288,120,200) (288,120,64) flags 0 colour 4660"});
  EXPECT_EQ(Draw(StraddlingTriangle(218).Build()),
            std::vector<std::string>{"quad 12 (160,120,64) (160,120,200) (288,120,200) (288,120,64) flags 0 uv "
                                     "44236,44236 uv 0,0 uv 65535,0 uv 65535,44236"});
}

TEST_F(ModelTest, AQuadWithOneVertexBehindBecomesAQuadAndATriangle) {
  item.placement.position = {0, 0, 0};
  ShapeAssembler a;
  a.radius = 300;
  a.Vertex(0, 0, 200);
  a.Vertex(100, 0, 200);
  a.Vertex(100, 50, 200);
  a.Vertex(0, 0, 0);
  a.AllSingles();
  a.Op("FlatQuad").W({1, 0, 0, 2, 4, 6});
  a.Op("End");
  const auto commands = Draw(a.Build());
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_EQ(commands[0].substr(0, 7), "quad 0 ");
  EXPECT_EQ(commands[1].substr(0, 6), "tri 0 ");
}

TEST_F(ModelTest, APolygonWhollyBehindOrALineWithAnEndBehindDrawsNothing) {
  item.placement.position = {0, 0, 0};
  ShapeAssembler a;
  a.radius = 300;
  a.Vertex(0, 0, 10);
  a.Vertex(10, 0, 10);
  a.Vertex(0, 10, 10);
  a.Vertex(0, 0, 200);
  a.AllSingles();
  a.Op("FlatTri").W({1, 0, 0, 2, 4});
  a.Op("Line").W({1, 0, 6});
  a.Op("End");
  EXPECT_TRUE(Draw(a.Build()).empty());
}

TEST_F(ModelTest, FansDrawOneTrianglePerRecordAfterTheSecond) {
  ShapeAssembler a;
  a.radius = 200;
  a.Vertex(0, 0, 0);
  a.Vertex(100, 0, 0);
  a.Vertex(100, 100, 0);
  a.Vertex(0, 100, 0);
  a.AllSingles();
  // Records {vertex, colour slot, red, green, blue scale, last}: ambient
  // colour 64 scaled by 128 (kept) and by 255 (64 * 255 >> 7 = 127).
  auto record = [&](uint16_t v, uint8_t scale, bool last) {
    a.W({v, 0, uint16_t(scale | scale << 8), uint16_t(scale | (last ? 1 : 0) << 8)});
  };
  a.Op("Fan").W({0, 1});
  record(0, 128, false);
  record(2, 255, false);
  record(4, 128, false);
  record(6, 128, true);
  a.Op("End");
  const auto commands = Draw(a.Build());
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_EQ(commands[0],
            "tri 4 (160,120,1000) (186,120,1000) (186,94,1000) flags 0 colour 4660 light 64,64,64 light 127,127,127 "
            "light 64,64,64");
}

TEST_F(ModelTest, SpritesAreScreenAlignedSquares) {
  // Size 200 at depth 1000: 256 * 400 / 1000 = 102.4, so hx = hy = 102, and
  // the widened cosine, slightly below one, puts the corners at +- 101.
  ShapeAssembler a;
  a.radius = 100;
  a.Vertex(0, 0, 0);
  a.AllSingles();
  a.Op("SpriteFlat").W({0, 1, ShapeAssembler::Const(200), C0()});
  a.Op("End");
  EXPECT_EQ(Draw(a.Build()), std::vector<std::string>{"quad 0 (59,19,1000) (261,19,1000) (261,221,1000) "
                                                      "(59,221,1000) flags 0 colour 4660"});
}

TEST_F(ModelTest, BeamsOfSquareTexturesHaveNoEndCaps) {
  graphics.Put(1, GraphicRecordBytes(32, 32));
  ShapeAssembler a;
  a.radius = 300;
  a.Vertex(0, 0, 0);
  a.Vertex(100, 0, 0);
  a.AllSingles();
  a.Op("Beam").W({1, 100, 0, 2});
  a.Op("End");
  const auto commands = Draw(a.Build());
  // Ends (160,120) and (186,120): len 27, direction (31554, 0); half width
  // round(256 * 100 / 1000) = 26, so p = (1, 25) (a zero x becomes 1).
  ASSERT_EQ(commands.size(), 1u);
  const std::string expected = "quad 8 (161,145,1000) (187,145,1000) (185,95,1000) (159,95,1000) flags 256";
  EXPECT_EQ(commands[0].substr(0, expected.size()), expected);
}

TEST_F(ModelTest, TheRunWithoutDrawingComputesWorldPositionsOnly) {
  // A child object turned a quarter about y places its vertex; a value
  // source question afterwards reads it, as an object reads a mount point.
  ShapeAssembler a;
  a.radius = 100;
  a.Vertex(0, 0, 0);   // slot 0: the child's origin
  a.Vertex(50, 0, 0);  // slot 2: the mount point
  a.AllSingles();
  a.worldFirst = a.pairStart = a.worldEnd = 0;  // nothing before the child
  a.Op("Transform", 0x03).W(0);
  a.Op("Child").W({0, ShapeAssembler::Const(0x4000), C0(), C0()});
  a.W({0, 2, 2, 4, 4, 0, 0, 0});  // ranges: world positions of slot 2
  a.Op("FlatTri").W({1, 2, 0, 2, 2});
  a.Op("ChannelOf").W({1, ShapeAssembler::Const(7), C0()});
  a.W(0);
  a.Op("FlatTri").W({1, 2, 0, 2, 2});
  a.Op("ObjectPoint", 0x03).W({1, 0});
  a.Op("End");
  IntVector mount{};
  source.onValue = [&](const ModelContext& c, uint32_t) { mount = c.vertexSlots[2].world; };
  int points = 0;
  source.point = [&](const ModelContext&, uint8_t, const uint16_t*) {
    ++points;
    return IntVector{1, 2, 3};
  };
  shapes.Put(0, a.Build());
  renderer->Reset();
  const uint32_t before = renderer->FreeBytes();
  EXPECT_STATUS(Catch_Try([&] { Model_RunWithoutDrawing(view, item); }), 0);
  EXPECT_EQ(renderer->FreeBytes(), before);
  EXPECT_EQ(ModelScratchUsed, 0u);
  // (50, 0, 0) turned a quarter about y ends on the z axis, at 1000 -+ 50.
  EXPECT_EQ(mount.x, 0);
  EXPECT_EQ(mount.y, 0);
  EXPECT_TRUE(mount.z == 950 || mount.z == 1050) << mount.z;
  EXPECT_EQ(source.asked, std::vector<uint32_t>{7});
  EXPECT_EQ(points, 1);  // group 1 is never served
}

}  // namespace

namespace {

// A texture memory holding the textures of the tests below.
struct TextureArea {
  std::vector<uint8_t> memory = std::vector<uint8_t>(40 * kTextureRowBytes, 0);
  TextureArea() { TextureMemory = {memory.data(), uint32_t(memory.size())}; }
  ~TextureArea() { TextureMemory = {nullptr, 0}; }
  TextureArea(const TextureArea&) = delete;
  TextureArea& operator=(const TextureArea&) = delete;
  void Put16(uint32_t offset, uint16_t v) { std::memcpy(&memory[offset], &v, 2); }
};

// A Graphic record naming one texture for both variants, followed in its
// block by the palette (when given), as many colours as the entry promises.
std::vector<uint8_t> GraphicOf(uint16_t flags, uint32_t texels, const std::vector<uint16_t>& palette, uint16_t width,
                               uint16_t height, uint16_t paletteOffset = 0) {
  std::vector<uint8_t> g(4 + 28, 0);
  const TextureEntry t{0,      0, flags, paletteOffset, texels, palette.empty() ? 0 : uint32_t(g.size()), width,
                       height, 0, 0};
  std::memcpy(g.data() + 4, &t, sizeof t);
  std::vector<uint16_t> colours = palette;
  colours.resize(std::max<size_t>(colours.size(), GraphicRecord::PaletteEntries(t)), 0);
  g.resize(g.size() + 2 * colours.size());
  if (!colours.empty()) std::memcpy(g.data() + 4 + 28, colours.data(), 2 * colours.size());
  return g;
}

// The renderer's own slots read what the model system wrote: the colour
// record 0x1234 (channels 16, 64, 160 as the renderer reads them) on the
// front face of the cube, whose middle is the screen centre.
TEST_F(ModelTest, CubeFacesDrawnByTheSoftwareRenderer) {
  struct Case {
    const char* name;
    uint8_t opcode;
    bool fogged;
    uint16_t expected;
  };
  const Case cases[] = {
      {"flat: the colour as it stands", 224, false, 0x1234},
      // 16 x 192 / 128 = 24, 64 -> 96, 160 -> 240: (24 >> 3) << 11 | (96 >> 2) << 5 | 240 >> 3.
      {"lit: the colour times light 192", 228, false, 0x1B1E},
      // Channel words of 192 in their integer parts fill half of each field:
      // 192 << 7 | 192 << 2 | 192 >> 4.
      {"gouraud: the lights alone", 212, false, 0x630C},
      // Fog amount 115 toward fog colour 0x1F (0, 0, 248): red (-16 x 115 +
      // 16 x 256) >> 7 = 17, green 70, blue 399; each cut to 0xFF0 and
      // shifted as a channel word: 16 << 7 | 64 << 2 | 0x180 >> 4.
      {"flat fog: the colour toward the fog colour", 224, true, 0x0918},
      // A 16-bit texture of one colour shows it unlit and lit alike.
      {"textured", 226, false, 0x07E0},
      {"textured and lit", 230, false, 0x07E0},
      {"gouraud textured", 214, false, 0x07E0},
  };
  TextureArea area;
  for (uint32_t y = 0; y < 8; ++y)
    for (uint32_t x = 0; x < 8; ++x) area.Put16(y * kTextureRowBytes + 2 * x, 0x07E0);
  graphics.Put(1, GraphicOf(kTexture16Bit, 0, {}, 8, 8));
  renderer->SetTable(&SoftwareRendererTable);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    View_SetFogRange(c.fogged ? 0 : 0x100000, c.fogged ? 2000 : 0x200000);
    frame.FillWords(0);
    Draw(databuilder::Shape_Cube(c.opcode, 1, kPolyCull));
    EXPECT_EQ(frame.At(160, 120), c.expected);
    EXPECT_EQ(frame.At(140, 100), c.expected);
    EXPECT_EQ(frame.At(120, 120), 0);  // outside the face
  }
}

// A shape of mirrored pairs, a roof over the x = 0 plane.
databuilder::Bytes MirroredRoof() {
  ShapeAssembler a;
  a.radius = 200;
  a.Vertex(90, -30, -90);  // slots 0, 1
  a.Vertex(90, -30, 90);   // slots 2, 3
  a.Vertex(0, 30, -90);    // slots 4, 5: on the plane
  a.Vertex(0, 30, 90);     // slots 6, 7
  a.Normal(2272, 3408, 0);
  a.AllPairs();
  a.Op("LitQuad", kPolyCull | kPolyMirrorPair).W({2, 2, 0, 4, 6, 2});
  a.Op("End");
  return a.Build();
}

// Cubes of every kind, culled; far cubes in the fog; a mirrored roof; a
// cube with the facing test reversed, which shows its inside. The picture
// is saved for a person to look at and checked against the golden one.
class ModelSceneTest : public ModelTest {
 protected:
  // Draws the scene through the renderer; `clear` fills the background.
  void DrawScene(const std::function<void(uint16_t)>& clear) {
    View_SetLight({-0.48f, 0.6f, -0.64f}, std::array<uint8_t, 4>{150, 150, 150, 0}.data());
    View_SetFogRange(1500, 3000);
    view.fogStart = 1500;
    view.fogEnd = 3000;
    view.fogColour = renderer->NativeColour(150, 160, 176);
    colours.Put(
        2, {uint8_t(renderer->NativeColour(220, 140, 60)), uint8_t(renderer->NativeColour(220, 140, 60) >> 8), 0, 0});

    // A palettised 32 x 32 checker of two colours, its table after its
    // Graphic record: 32 light levels per texel value (level L scales the
    // colour by (L + 1) / 17), then the unlit colours at entry 3 x 32.
    TextureArea area;
    for (uint32_t y = 0; y < 32; ++y)
      for (uint32_t x = 0; x < 32; ++x) area.memory[y * kTextureRowBytes + x] = uint8_t(1 + (((x / 8) + (y / 8)) & 1));
    const uint8_t tones[3][3] = {{0, 0, 0}, {230, 200, 60}, {60, 110, 200}};
    std::vector<uint16_t> palette(96 + 3);
    for (uint32_t v = 0; v < 3; ++v)
      for (uint32_t l = 0; l < 32; ++l) {
        auto scale = [&](uint8_t ch) { return uint8_t(std::min<uint32_t>(ch * (l + 1) / 17, 255)); };
        palette[v * 32 + l] =
            uint16_t(renderer->NativeColour(scale(tones[v][0]), scale(tones[v][1]), scale(tones[v][2])));
        if (l == 16) palette[96 + v] = uint16_t(renderer->NativeColour(tones[v][0], tones[v][1], tones[v][2]));
      }
    graphics.Put(1, GraphicOf(kTexturePaletteOffset, 0, palette, 32, 32, 3));

    struct Piece {
      databuilder::Bytes shape;
      int column, row;
      bool far;
      int32_t turn = 0x1400;  // about y, before the tilt about x
      int32_t tilt = 0x0E00;
    };
    const Piece scene[] = {
        {databuilder::Shape_Cube(224, 2, kPolyCull, 90), 0, 0, false},
        {databuilder::Shape_Cube(228, 2, kPolyCull, 90), 1, 0, false},
        {databuilder::Shape_Cube(212, 2, kPolyCull, 90), 2, 0, false},
        {databuilder::Shape_Cube(228, 1, kPolyCull, 90), 3, 0, false},  // the blue colour record
        {databuilder::Shape_Cube(226, 1, kPolyCull, 90), 0, 1, false},
        {databuilder::Shape_Cube(230, 1, kPolyCull, 90), 1, 1, false},
        {databuilder::Shape_Cube(214, 1, kPolyCull, 90), 2, 1, false},
        {databuilder::Shape_Cube(230, 1, kPolyCull, 180), 3, 1, true},
        {databuilder::Shape_Cube(228, 2, kPolyCull, 180), 0, 2, true},
        {databuilder::Shape_Cube(212, 2, kPolyCull, 180), 1, 2, true},
        {MirroredRoof(), 2, 2, false, 0x1000, -0x1800},
        {databuilder::Shape_Cube(228, 2, kPolyCull | kPolyReverse, 90), 3, 2, false},
    };
    clear(uint16_t(renderer->NativeColour(24, 24, 40)));
    renderer->Reset();
    int16_t n = 0;
    for (const Piece& piece : scene) {
      shapes.Put(n, piece.shape);
      // Columns at screen x 40, 120, 200, 280 and rows at y 42, 120, 198;
      // far pieces twice as deep and twice as large.
      const int32_t depth = piece.far ? 2400 : 1200;
      const int32_t x = (40 + 80 * piece.column - 160) * depth / 256, y = (120 - (42 + 78 * piece.row)) * depth / 256;
      ModelDrawItem item{&source, {{x, y, depth}, IdentityMatrix}, n};
      item.placement.matrix.RotateY(piece.turn);
      item.placement.matrix.RotateX(piece.tilt);
      EXPECT_STATUS(Catch_Try([&] { Model_DrawGraphic(view, item); }), 0);
      ++n;
    }
    EXPECT_STATUS(Catch_Try([&] { renderer->Flush(); }), 0);
    EXPECT_EQ(ModelScratchUsed, 0u);
  }
};

TEST_F(ModelSceneTest, TheTestSceneRendersIntoTheFrame) {
  renderer->SetTable(&SoftwareRendererTable);
  DrawScene([&](uint16_t colour) { frame.FillWords(colour); });
  EXPECT_FALSE(frame.Save("model-scene").empty());
  EXPECT_TRUE(testsupport::MatchesGolden(frame, "model-scene"));
}

// The same scene through kind 1 on the GL device (llvmpipe), within a step
// of its golden; the software golden beside it in one picture. The two
// renderers colour some kinds differently by design: the software gouraud
// quad shows its lights alone at half strength (grey), the 3D one lights the
// record's colour (orange); and the software textured kinds light through
// the palette's levels. The fogged untextured kinds fog colour plus light
// (limited to 255) in both.
TEST_F(ModelSceneTest, TheTestSceneThroughTheThreeDRenderer) {
  platform::headless::SetVideoDrivers({testsupport::Device3DDriver(true, platform::Device3DBackend::Gl)});
  ASSERT_EQ(platform::CreateAppWindow("Frame", 328, 267), platform::kOk);
  ASSERT_STATUS(DDCallsModule_Open(), 0);
  DDCallsDisplay display{};
  ASSERT_STATUS(testsupport::OpenD3DDisplay(display, 320, 240), 0);
  Graph2D_DeleteRenderer(renderer);
  renderer = nullptr;
  ASSERT_STATUS(Catch_Try([&] { renderer = Graph2D_CreateRenderer({&display, 16, 1, 0}); }), 0);
  view.drawList = renderer;
  DrawScene([&](uint16_t colour) { DDCalls_Clear(&display, colour); });
  ASSERT_STATUS(Catch_Try([&] { DDCalls_Lock(&display); }), 0);
  EXPECT_TRUE(testsupport::MatchesGoldenWithin(*display.backBuffer, "model-scene-d3d"));
  uint32_t w = 0, h = 0;
  std::vector<uint8_t> golden, both;
  std::string error;
  const std::vector<uint8_t> ours = platform::SurfaceToRgb(*display.backBuffer);
  // The software golden, beside this file's folder's golden folder.
  std::string source = __FILE__;
  source = source.substr(0, source.rfind("/tests/")) + "/tests/golden/model-scene.png";
  if (platform::ReadPngRgb(source, &w, &h, &golden, &error) && w == 320 && h == 240) {
    for (uint32_t y = 0; y < 240; ++y) {
      both.insert(both.end(), golden.begin() + y * 960, golden.begin() + (y + 1) * 960);
      both.insert(both.end(), ours.begin() + y * 960, ours.begin() + (y + 1) * 960);
    }
    platform::WritePngRgb(testsupport::TestImagesDir() + "/model-scene-both.png", 640, 240, both);
  }
  Graph2D_DeleteRenderer(renderer);
  renderer = nullptr;
  DDCalls_CloseDisplay(&display);
  DDCallsModule_Close();
  platform::DestroyAppWindow();
  platform::headless::ResetVideoDrivers();
}

}  // namespace
