// The head-up gauges: the quads each gauge hands the renderer (recorded from
// slots 39 and 41), and the gauges as the software renderer draws them into
// a 5-6-5 frame, checked against golden pictures at a 4:3 layout and a
// square one.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "GraphicRecordWriter.h"
#include "game/base/DisplayHook.h"
#include "game/base/Hud.h"
#include "kit/Windows/Graph2D/Polygon.h"
#include "kit/Windows/Graph2D/Renderer.h"
#include "kit/Windows/Graph2D/Texture.h"
#include "kit/core/Catch.h"
#include "kit/font/Font.h"
#include "support/Frame.h"
#include "tests/game/base/QuadRecorder.h"
#include "tests/game/objects/ObjectFixture.h"

namespace {

using testsupport::GraphicAddresses;
using testsupport::Quad;
using testsupport::Quads;
using testsupport::Record;

constexpr int16_t kGraphics[] = {233, 554, 555, 678, 683, 684};
constexpr uint32_t kSide = 16;  // the panel images are 16 x 16

// 8-bit colour-keyed textures of one palette each (not converted): unlit
// quads read entry t, lit quads entry 32 t + light level.
std::vector<uint8_t> GraphicWithPalette(uint32_t texels, uint16_t w, uint16_t h, const std::vector<uint16_t>& palette) {
  const uint32_t paletteAt = databuilder::GraphicRecordWriter::TailOffset(1);
  std::vector<uint16_t> colours = palette;
  colours.resize(256, 0);
  return databuilder::GraphicRecordWriter()
      .Variants(0, 0)
      .Entry({0, 0, uint16_t(kTextureColourKey | kTexturePaletteNotConverted), 0, texels, paletteAt, w, h, 0, 0})
      .Tail(colours.data(), 2 * colours.size())
      .Bytes();
}

uint16_t Rgb565(uint32_t r, uint32_t g, uint32_t b) { return uint16_t((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3)); }

// Entries 32 + level of one colour at brightness level / 31.
std::vector<uint16_t> LitRamp(uint32_t r, uint32_t g, uint32_t b) {
  std::vector<uint16_t> p(64, 0);
  for (uint32_t l = 0; l < 32; ++l) p[32 + l] = Rgb565(r * l / 31, g * l / 31, b * l / 31);
  return p;
}

class HudTest : public objecttest::ObjectTest {
 protected:
  HudTest() : frame(320, 240, platform::PixelFormat::Rgb565), memory(64 * kTextureRowBytes, 0) {
    renderer = testsupport::CreateQuadRecordingRenderer(&frame.display, recording);
    TextureMemory = {memory.data(), uint32_t(memory.size())};
    PutImages();
    Quads.clear();
    savedLayout[0] = LayoutWidth;
    savedLayout[1] = LayoutHeight;
    Layout(640, 480);
  }
  ~HudTest() override {
    TextureMemory = {nullptr, 0};
    GraphicAddresses.clear();
    LayoutWidth = savedLayout[0];
    LayoutHeight = savedLayout[1];
    Graph2D_DeleteRenderer(renderer);
  }

  static void Layout(int32_t w, int32_t h) {
    LayoutWidth = w;
    LayoutHeight = h;
  }

  // The images at rows 0.., one column band each: texel 1 the body, 2 a rim.
  void PutImages() {
    uint32_t left = 0;
    auto image = [&](int16_t id, uint16_t w, uint16_t h, auto texel, const std::vector<uint16_t>& palette) {
      for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) memory[y * kTextureRowBytes + left + x] = texel(int(x), int(y));
      Table(ResourceTable::Graphic).Put(id, GraphicWithPalette(left, w, h, palette));
      left += w + 1;
    };
    auto ring = [](double dx, double dy, double outer, double inner) -> uint8_t {
      const double d = dx * dx + dy * dy;
      return d > outer * outer ? 0 : d > inner * inner ? 2 : 1;
    };
    const double s = kSide;
    // Unlit panels: a steel rim round a dark blue face.
    const std::vector<uint16_t> panel = {0, Rgb565(24, 40, 96), Rgb565(200, 200, 210)};
    image(
        684, kSide, kSide, [&](int x, int y) { return ring(x + 0.5 - s / 2, y + 0.5 - s / 2, s / 2, s / 2 - 2); },
        panel);
    // The top-left quarter of the large panel: its centre at the bottom right.
    image(
        678, kSide, kSide, [&](int x, int y) { return ring(s - x - 0.5, s - y - 0.5, s, s - 3); }, panel);
    // Lit images, tinted by brightness only.
    image(
        683, kSide, kSide, [&](int x, int y) { return ring(x + 0.5 - s / 2, y + 0.5 - s / 2, s / 2, s / 2) ? 1 : 0; },
        LitRamp(255, 220, 60));
    image(
        233, 4, 4, [](int, int) { return 1; }, LitRamp(60, 60, 60));
    image(
        554, 4, 4, [](int, int) { return 1; }, LitRamp(120, 255, 160));
    image(
        555, 4, 4, [](int, int) { return 1; }, LitRamp(255, 140, 40));
    GraphicAddresses.assign(700, nullptr);
    for (int16_t id : kGraphics)
      GraphicAddresses[id] = static_cast<const uint8_t*>(Table(ResourceTable::Graphic).GetEntry(id));
  }

  template <class F>
  void Draw(F draw) {
    EXPECT_STATUS(Catch_Try([&] {
                    DDCalls_Lock(&frame.display);
                    draw();
                    DDCalls_Unlock(&frame.display);
                  }),
                  0);
  }

  testsupport::TestFrame frame;
  Renderer* renderer = nullptr;
  RendererTable recording{};
  std::vector<uint8_t> memory;
  int32_t savedLayout[2] = {0, 0};
};

constexpr int kUnlit = kSlotFirstQuad + kPrimTex;   // 39
constexpr int kLit = kSlotFirstQuad + kPrimTexLit;  // 41
static_assert(kUnlit == 39 && kLit == 41);

TEST_F(HudTest, PanelsBelow40AreOneQuadFrom40FourMirroredQuarters) {
  // h = size x 640 / 480.
  Hud_DrawPanel(*renderer, 100, 100, 39, 0, 0);
  ASSERT_EQ(Quads.size(), 1u);
  EXPECT_EQ(Quads[0].slot, kUnlit);
  EXPECT_EQ(Quads[0].graphic, 684);
  // h = 52: 7h/8 = 45, 7 x 39 / 8 = 34.
  EXPECT_EQ(Quads[0].Corners(), "(55,66)(145,66)(145,134)(55,134)");
  for (int32_t c : Quads[0].corner) EXPECT_EQ(c, 0x4000);

  Quads.clear();
  Hud_DrawPanel(*renderer, 100, 100, 40, 0, 0);  // h = 53
  ASSERT_EQ(Quads.size(), 4u);
  const char* quarters[4] = {"(47,60)(100,60)(100,100)(47,100)", "(153,60)(100,60)(100,100)(153,100)",
                             "(47,140)(100,140)(100,100)(47,100)", "(153,140)(100,140)(100,100)(153,100)"};
  for (int q = 0; q < 4; ++q) {
    EXPECT_EQ(Quads[q].slot, kUnlit);
    EXPECT_EQ(Quads[q].graphic, 678);
    EXPECT_EQ(Quads[q].Corners(), quarters[q]);
  }
}

TEST_F(HudTest, PanelCentreGrowsWithTheValueAndIsAtLeastOne) {
  struct Case {
    int16_t size;
    int32_t value;
    int32_t r;  // 0: no centre
  };
  // r = ((6 size / 8) x value) >> 15: 6 x 40 / 8 = 30.
  const Case cases[] = {{40, 0, 0}, {40, -5, 0}, {40, 1, 1}, {40, 16384, 15}, {40, 32768, 30}, {39, 32768, 29}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "size " << c.size << " value " << c.value);
    Quads.clear();
    Hud_DrawPanel(*renderer, 100, 100, c.size, c.value, 0x00C0FFEE);
    const size_t faces = c.size < 40 ? 1 : 4;
    ASSERT_EQ(Quads.size(), faces + (c.r ? 1 : 0));
    if (!c.r) continue;
    const Quad& q = Quads.back();
    EXPECT_EQ(q.slot, kLit);
    EXPECT_EQ(q.graphic, 683);
    EXPECT_EQ(q.colour, 0x00C0FFEEu);
    for (int32_t corner : q.corner) EXPECT_EQ(corner, 64);
    const int32_t rx = c.r * 640 / 480;
    EXPECT_EQ(q.x[0], 100 - rx);
    EXPECT_EQ(q.x[1], 100 + rx);
    EXPECT_EQ(q.y[0], 100 - c.r);
    EXPECT_EQ(q.y[2], 100 + c.r);
  }
}

TEST_F(HudTest, BarsSplitAtTheFillOverAShadow) {
  // Horizontal: x 20, bottom 50, fill 30 of 100, 6 high.
  Hud_DrawBar(*renderer, 20, 50, 30, 100, 0, 6, 0x111111, 0x222222);
  ASSERT_EQ(Quads.size(), 3u);
  EXPECT_EQ(Quads[0].graphic, 233);
  EXPECT_EQ(Quads[0].Corners(), "(21,45)(121,45)(121,51)(21,51)");
  EXPECT_EQ(Quads[0].colour, 0x222222u);
  EXPECT_EQ(Quads[1].graphic, 554);
  EXPECT_EQ(Quads[1].Corners(), "(20,44)(50,44)(50,50)(20,50)");
  EXPECT_EQ(Quads[1].colour, 0x111111u);
  EXPECT_EQ(Quads[2].Corners(), "(50,44)(120,44)(120,50)(50,50)");
  EXPECT_EQ(Quads[2].colour, 0x222222u);
  for (const Quad& q : Quads) EXPECT_EQ(q.slot, kLit);

  // Vertical: 6 wide, 80 high, 20 filled; f is not read and the layout
  // does not correct a bar.
  Quads.clear();
  Layout(320, 320);
  Hud_DrawBar(*renderer, 200, 150, 999, 80, 20, 6, 0x111111, 0x222222);
  ASSERT_EQ(Quads.size(), 3u);
  EXPECT_EQ(Quads[0].Corners(), "(201,71)(207,71)(207,151)(201,151)");
  EXPECT_EQ(Quads[1].Corners(), "(200,130)(206,130)(206,150)(200,150)");
  EXPECT_EQ(Quads[1].colour, 0x111111u);
  EXPECT_EQ(Quads[2].Corners(), "(200,70)(206,70)(206,130)(200,130)");
  EXPECT_EQ(Quads[2].colour, 0x222222u);
}

TEST_F(HudTest, MarkerSizesAndTheirVerticalScale) {
  struct Case {
    const char* name;
    int16_t a, b;
    int32_t lw, lh;
    const char* bar;
    const char* left;
    const char* right;
  };
  const Case cases[] = {
      // a 3, b 0: w 7, h 7; wy = hy = 7 x 480 / 640 = 5. Ninths: 8h/9 = 6,
      // 4w/9 = 3, 5w/9 = 3, 4hy/9 = 2, 8wy/9 = 4.
      {"a below 8 gives 7", 3, 0, 640, 480, "(93,95)(107,95)(107,96)(93,96)", "(91,98)(92,98)(98,106)(97,106)",
       "(109,98)(110,98)(104,106)(103,106)"},
      // a 12, b 0: w 7, h 12, hy 9, wy 5: 8h/9 = 10, 4hy/9 = 4.
      {"b 0 makes a the height", 12, 0, 640, 480, "(93,91)(107,91)(107,92)(93,92)", "(87,100)(88,100)(94,108)(93,108)",
       "(113,100)(114,100)(108,108)(107,108)"},
      // a 18, b 9 on a square layout: w 18, h 9, wy 18, hy 9: 8h/9 = 8,
      // 4w/9 = 8, 5w/9 = 10, 4hy/9 = 4, 8wy/9 = 16.
      {"square layout", 18, 9, 320, 320, "(82,91)(118,91)(118,92)(82,92)", "(84,88)(85,88)(103,120)(102,120)",
       "(116,88)(117,88)(99,120)(98,120)"},
      // A layout size of 0 leaves the extents uncorrected.
      {"no layout size", 3, 0, 0, 480, "(93,93)(107,93)(107,94)(93,94)", "(91,97)(92,97)(98,109)(97,109)",
       "(109,97)(110,97)(104,109)(103,109)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Quads.clear();
    Layout(c.lw, c.lh);
    Hud_DrawMarker(*renderer, 100, 100, 0xABCDEF, c.a, c.b);
    ASSERT_EQ(Quads.size(), 3u);
    for (const Quad& q : Quads) {
      EXPECT_EQ(q.slot, kLit);
      EXPECT_EQ(q.graphic, 555);
      EXPECT_EQ(q.colour, 0xABCDEFu);
    }
    EXPECT_EQ(Quads[0].Corners(), c.bar);
    EXPECT_EQ(Quads[1].Corners(), c.left);
    EXPECT_EQ(Quads[2].Corners(), c.right);
  }
}

TEST_F(HudTest, LayoutSizeOfZeroAndMissingGraphics) {
  // LH 0 would divide by zero: the panel keeps h = size.
  Layout(640, 0);
  Hud_DrawPanel(*renderer, 100, 100, 32, 32768, 0);
  ASSERT_EQ(Quads.size(), 2u);
  EXPECT_EQ(Quads[0].Corners(), "(72,72)(128,72)(128,128)(72,128)");
  EXPECT_EQ(Quads[1].x[0], 100 - 24);

  // A missing graphic draws nothing of its own and leaves the others.
  Quads.clear();
  Layout(640, 480);
  Table(ResourceTable::Graphic).Remove(683);
  Table(ResourceTable::Graphic).Remove(233);
  Hud_DrawPanel(*renderer, 100, 100, 40, 32768, 0);
  EXPECT_EQ(Quads.size(), 4u);
  Quads.clear();
  Hud_DrawBar(*renderer, 20, 50, 30, 100, 0, 6, 1, 2);
  EXPECT_EQ(Quads.size(), 2u);
}

// The gauges drawn: small and large panels half filled, bars both ways, and
// markers of both size forms.
void DrawGauges(Renderer& r) {
  const uint32_t bright = 0x00FFFFFF, dim = 0x00606060;
  Hud_DrawPanel(r, 50, 60, 39, 16384, bright);
  Hud_DrawPanel(r, 150, 60, 40, 16384, bright);
  Hud_DrawPanel(r, 250, 60, 24, 32768, dim);
  Hud_DrawBar(r, 20, 150, 90, 150, 0, 8, bright, dim);
  Hud_DrawBar(r, 20, 175, 20, 150, 0, 4, bright, dim);
  Hud_DrawBar(r, 200, 225, 0, 90, 30, 10, bright, dim);
  Hud_DrawBar(r, 225, 225, 0, 90, 80, 6, dim, bright);
  Hud_DrawMarker(r, 80, 210, bright, 3, 0);
  Hud_DrawMarker(r, 130, 210, bright, 16, 10);
}

TEST_F(HudTest, GaugesDrawnByTheSoftwareRenderer) {
  struct Case {
    const char* golden;
    int32_t lw, lh;
  };
  const Case cases[] = {{"hud-gauges-4x3", 640, 480}, {"hud-gauges-square", 320, 320}};
  renderer->SetTable(&SoftwareRendererTable);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.golden);
    Layout(c.lw, c.lh);
    frame.FillWords(Rgb565(40, 56, 72));
    Draw([&] { DrawGauges(*renderer); });
    frame.Save(c.golden);
    EXPECT_TRUE(testsupport::MatchesGolden(frame, c.golden));
  }
}

// What slot 3, the text drawing, received: the pen and the light of each
// call, and the record it was handed.
struct TextCall {
  int32_t x, y;
  uint8_t red, green, blue;
  const void* record;
};
std::vector<TextCall> TextCalls;
void RecordText(Renderer&, void* arguments) {
  const auto* r = static_cast<const TextRecord*>(arguments);
  TextCalls.push_back({r->x, r->y, r->colour.red, r->colour.green, r->colour.blue, arguments});
}

// The lettering's shadow: one pixel right and down in Shade 7, then the
// text in place in Shade 0, the record's pen back where it started; and a
// queued text command reaches the same slot with its payload.
TEST_F(HudTest, ShadowTextIsDrawnDownRightInShadeSevenThenInPlaceInShadeZero) {
  Table(ResourceTable::Shade).Put(0, {200, 210, 220, 0});
  Table(ResourceTable::Shade).Put(7, {10, 20, 30, 0});
  recording.slots[kSlotDrawText] = RecordText;
  TextCalls.clear();
  TextRecord record{};
  record.text = "12:34:56";
  record.x = 40;
  record.y = 100;
  Hud_DrawShadowText(*renderer, &record);
  ASSERT_EQ(TextCalls.size(), 2u);
  EXPECT_EQ(
      (std::vector<int32_t>{TextCalls[0].x, TextCalls[0].y, TextCalls[0].red, TextCalls[0].green, TextCalls[0].blue}),
      (std::vector<int32_t>{41, 101, 10, 20, 30}));
  EXPECT_EQ(
      (std::vector<int32_t>{TextCalls[1].x, TextCalls[1].y, TextCalls[1].red, TextCalls[1].green, TextCalls[1].blue}),
      (std::vector<int32_t>{40, 100, 200, 210, 220}));
  EXPECT_EQ(TextCalls[1].record, &record);

  TextCalls.clear();
  EXPECT_STATUS(Catch_Try([&] {
                  renderer->Reset();
                  auto* queued = static_cast<TextRecord*>(renderer->Add(
                      0, DrawList_RegisterOperation(Hud_CallFourthSlot), 0, 0, 0, (sizeof record + 15) / 16));
                  *queued = record;
                  queued->x = 7;
                  renderer->Flush();
                }),
                0);
  ASSERT_EQ(TextCalls.size(), 1u);
  EXPECT_EQ(TextCalls[0].x, 7);
  EXPECT_EQ(TextCalls[0].red, 200);
}

}  // namespace
