// The 3D-hardware renderer's state operations, sprites, clipper and
// triangles on the recording device: the device calls as text against
// cases worked from the design's tables.
#include "kit/Windows/Graph2D/D3DRenderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../DDCalls/DDCallsFixture.h"
#include "../DDCalls/TextureFixture.h"
#include "kit/Windows/Graph2D/Polygon.h"
#include "kit/core/ViewState.h"
#include "support/Frame.h"

namespace {

using platform::FaultKind;
using platform::TLVertex;
using testsupport::DDCallsTest;
using testsupport::Graphics;
using Lines = std::vector<std::string>;

std::string F(float v) {
  char t[32];
  // Nine significant digits tell any two floats apart, so comparing the texts compares the values
  // exactly. The format has to be the one the recording device uses.
  std::snprintf(t, sizeof t, "%.9g", double(v));
  return t;
}
std::string Hex(uint32_t v) {
  char t[16];
  std::snprintf(t, sizeof t, "0x%x", v);
  return t;
}
std::string RS(uint32_t state, uint32_t value) {
  // The text of a successful call. A call that failed ends in its own result and would not match.
  return "SetRenderState " + std::to_string(state) + " " + Hex(value) + " -> 0x0";
}
// The call for a triangle's fan. Lines are drawn with 0xc in place of 0x1c, so their test spells
// the text out.
std::string Draw(int count) { return "DrawPrimitive 6 3 " + std::to_string(count) + " 0x1c -> 0x0"; }
std::string Vertex(float sx, float sy, float sz, float rhw, uint32_t colour, uint32_t specular, float tu = 0,
                   float tv = 0) {
  // The two leading blanks mark a vertex line in the log; Draws() picks vertices out by them.
  return "  " + F(sx) + " " + F(sy) + " " + F(sz) + " " + F(rhw) + " " + Hex(colour) + " " + Hex(specular) + " " +
         F(tu) + " " + F(tv);
}
// Only the lines of draws and their vertices.
Lines Draws(const Lines& log) {
  Lines out;
  for (const std::string& l : log) {
    // Just the beginning is compared, so a failed draw is kept too, with its vertices; tests of
    // the retry count on that.
    if (l.rfind("DrawPrimitive", 0) == 0 || l.rfind("  ", 0) == 0) out.push_back(l);
  }
  return out;
}
// Only the render-state lines.
Lines States(const Lines& log) {
  Lines out;
  for (const std::string& l : log) {
    if (l.rfind("SetRenderState", 0) == 0) out.push_back(l);
  }
  return out;
}

namespace rs = platform::rs;

class D3DRendererTest : public DDCallsTest {
 protected:
  void SetUp() override {
    DDCallsTest::SetUp();
    // The base fixture's driver is replaced by one with a 3D device, before a display is opened.
    platform::headless::SetVideoDrivers({testsupport::Device3DDriver()});
  }
  void TearDown() override {
    // The renderer works on the display, so it goes first. A null link.next means that the test
    // has closed the display itself, and closing it again is skipped.
    renderer.reset();
    if (display.link.next) DDCalls_CloseDisplay(&display);
    DDCallsTest::TearDown();
    platform::ClearDevice3DLog();
  }
  // A 3D display of 320 x 240 (with or without a z-buffer) and a renderer
  // with the 3D table over it, in an open scene.
  void Open(bool zBuffer = true) {
    // The third surface made during opening is the z-buffer. Its failure does not stop the
    // opening: the display works on without depth, which the check of hasZBuffer confirms.
    if (!zBuffer) platform::InjectFault(FaultKind::VideoSurfaceCreate, 3, platform::kFail);
    DDCallsOpenRecord r = Record(320, 240, 0, 2);
    r.direct3D = 1;
    ASSERT_STATUS(DDCallsTest::Open(&display, r), 0);
    platform::ClearFaults();
    ASSERT_EQ(display.hasZBuffer, zBuffer ? 1 : 0);
    renderer = std::make_unique<Renderer>(RendererParams{&display, 16, 1, 0});
    renderer->SetTable(&D3DRendererTable);
    DDCalls_BeginScene(&display);
    // Opening and starting the scene are logged as well; dropping them lets a test compare the log
    // from its own first call.
    platform::ClearDevice3DLog();
  }
  Status Run(const std::function<void()>& f) { return Catch_Try(f); }
  // Taking the log empties it, so a bare call to Log() is used to throw away what a preparation
  // step recorded.
  Lines Log() { return platform::TakeDevice3DLog(); }

  DDCallsDisplay display{};
  std::unique_ptr<Renderer> renderer;
};

TEST_F(D3DRendererTest, SetZModeSetsBothStatesThenStores) {
  Open();
  renderer->SetZMode(0, 1);
  EXPECT_EQ(Log(), (Lines{RS(rs::ZEnable, 0), RS(rs::ZWriteEnable, 1)}));
  EXPECT_EQ(renderer->zEnable, 0u);
  EXPECT_EQ(renderer->zWrite, 1u);
  struct Case {
    uint32_t nth;
    int32_t line;
  };
  // Either of the two device calls is made to fail. The stored modes stay 0 and 1 in both rounds,
  // as they are written after both calls have succeeded, and the status's Line() tells which call
  // it was.
  for (const Case& c : {Case{1, 4151}, Case{2, 4152}}) {
    platform::InjectFault(FaultKind::Device3DRenderState, c.nth, platform::kFail);
    const Status s = Run([&] { renderer->SetZMode(1, 0); });
    platform::ClearFaults();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->Code(), kDDCallsFailed);
    EXPECT_EQ(static_cast<const DDCallsStatus*>(s)->Line(), c.line);
    Status_Release(s);
    EXPECT_EQ(renderer->zEnable, 0u);
    EXPECT_EQ(renderer->zWrite, 1u);
  }
}

TEST_F(D3DRendererTest, WithoutZBufferSetZModeSetsNothing) {
  Open(false);
  renderer->SetZMode(0, 0);
  EXPECT_TRUE(Log().empty());
  // The request is ignored altogether: the stored modes keep their starting value of 1 as well.
  EXPECT_EQ(renderer->zEnable, 1u);
  EXPECT_EQ(renderer->zWrite, 1u);
}

TEST_F(D3DRendererTest, DepthScaleAndClearRows) {
  Open();
  // Depth writing has to be on for the depth clear to take effect, so the clear first sets the z
  // states itself, whatever mode was in force.
  const Lines clearZ = {"GetRenderTarget #" + std::to_string(display.backBuffer->Serial()) + " 320x240 -> 0x0",
                        RS(rs::ZEnable, 0), RS(rs::ZWriteEnable, 1), "Clear 2 0x0 -> 0x0"};
  // Null means the default: scale 64, with a clear. In a record the first field decides about the
  // clear, so {0, 100} changes the scale without a device call and {1, 200} does both.
  renderer->SetDepthScale(nullptr);
  EXPECT_EQ(Log(), clearZ);
  EXPECT_EQ(renderer->depthScale, 64);
  DepthScaleRecord keep{0, 100};
  renderer->SetDepthScale(&keep);
  EXPECT_TRUE(Log().empty());
  EXPECT_EQ(renderer->depthScale, 100);
  DepthScaleRecord clear{1, 200};
  renderer->SetDepthScale(&clear);
  EXPECT_EQ(Log(), clearZ);
  EXPECT_EQ(renderer->depthScale, 200);
  // Whatever its rows, the clear takes the whole target and the z-buffer.
  RowsRecord rows{5, 100, 0xF800, 0, 3};
  renderer->ClearRows(rows);
  const Lines log = Log();
  ASSERT_FALSE(log.empty());
  // The 5-bit red of 31 is widened to the full 255 here, giving 0xff0000.
  EXPECT_EQ(log.back(), "Clear 3 0xff0000 -> 0x0");
}

// The clipper, on fans given directly.
TLVertex P(float x, float y, uint32_t colour = 0xFF000000, float rhw = 1.0f / 64, float tu = 0) {
  // The depth follows from rhw as 1 - 64 * rhw: 1/64 gives 0 and 1/128 gives 0.5. The clipper's
  // own depth at a crossing must obey the same rule.
  return {x, y, 1.0f - 64 * rhw, rhw, colour, 0xFF000000, tu, 0};
}

TEST_F(D3DRendererTest, TheClipperKeepsEdgesAndCutsCrossings) {
  Open();
  renderer->SetClipRect(10, 10, 100, 100);
  Renderer& r = *renderer;
  struct Case {
    const char* what;
    std::vector<TLVertex> fan;
    uint32_t flags;
    int32_t count;
  };
  // The last two rows are diamonds around (55, 55). The rectangle reaches 45 each way, so its
  // corners are at |dx| + |dy| = 90. With radius 75 the corners are outside and each side of the
  // diamond is cut twice, giving 8 vertices; with radius 105 the corners are inside and the result
  // is the rectangle itself, 4 vertices.
  const Case cases[] = {
      {"inside and on the edges", {P(10, 10), P(100, 10), P(100, 100)}, 0, 3},
      {"P on the top line, Q above, R inside", {P(50, 10), P(60, 0), P(50, 50)}, 0, 3},
      {"wholly above", {P(20, 0), P(30, 5), P(40, 1)}, 0, 0},
      {"wholly right", {P(101, 20), P(130, 50), P(140, 20)}, 0, 0},
      {"two on a bound, one beyond", {P(20, 10), P(40, 10), P(30, 0)}, 0, 2},
      {"one beyond the top", {P(50, 0), P(80, 50), P(20, 50)}, 0, 4},
      {"a quad across all four", {P(-20, 55), P(55, -20), P(130, 55), P(55, 130)}, 0, 8},
      {"around the whole rectangle", {P(-50, 55), P(55, -50), P(160, 55), P(55, 160)}, 0, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<TLVertex> v = c.fan;
    // The clipper works in place and can return more vertices than it was given, so the array has
    // to be of the full size before the call.
    v.resize(D3DRenderer::kMostVertices);
    const std::vector<TLVertex> before = v;
    const int32_t got = D3DRenderer::ClipPolygon(r, v.data(), int32_t(c.fan.size()), c.flags);
    EXPECT_EQ(got, c.count);
    if (c.count == int32_t(c.fan.size()) && std::string(c.what) == "inside and on the edges") {
      // Compared byte for byte: vertices that need no cut are passed through and not calculated
      // again.
      EXPECT_EQ(std::memcmp(v.data(), before.data(), sizeof(TLVertex) * 3), 0);
    }
    // P lies on the bound and counts as inside, so it is kept once and no second vertex is made at
    // the same place. From Q (60, 0) to R (50, 50) the line y = 10 is met a fifth of the way, at x
    // = 60 - 10 / 5 = 58.
    if (std::string(c.what) == "P on the top line, Q above, R inside") {
      EXPECT_EQ(v[0].sx, 50);
      EXPECT_EQ(v[0].sy, 10);
      EXPECT_EQ(v[1].sy, 10);  // the crossing of Q to R
      EXPECT_EQ(v[1].sx, 58);
      EXPECT_EQ(v[2].sy, 50);
    }
    for (int32_t i = 0; i < got; ++i) {
      EXPECT_GE(v[i].sx, 10);
      EXPECT_LE(v[i].sx, 100);
      EXPECT_GE(v[i].sy, 10);
      EXPECT_LE(v[i].sy, 100);
    }
  }
  // A triangle across all four bounds gives at most 7.
  std::vector<TLVertex> tri = {P(-100, 55), P(200, -100), P(200, 200)};
  tri.resize(D3DRenderer::kMostVertices);
  // Each of the four bounds can add one vertex at most to a convex polygon: 3 + 4 = 7.
  EXPECT_LE(D3DRenderer::ClipPolygon(r, tri.data(), 3, 0), 7);
  // The crossing's fields: channels rounded to even, rhw, perspective tu
  // and sz from the new rhw.
  TLVertex a = P(50, 0, 0xFF000000, 1.0f / 64, 0), b = P(50, 20, 0xFFFFFFFF, 1.0f / 128, 1);
  // The cut at y = 10 is halfway from a to b. Thus rhw is (1/64 + 1/128) / 2 = 3/256 and sz is 1 -
  // 64 * 3/256 = 0.25. With perspective, tu is interpolated as tu * rhw and divided again: (1/256)
  // / (3/256) = 1/3. Flag 0x100 interpolates tu itself, giving 0.5.
  for (const auto& [flags, tu] : {std::pair<uint32_t, float>{0, 1.0f / 3}, {0x100, 0.5f}}) {
    std::vector<TLVertex> v = {a, b, P(60, 20)};
    v.resize(D3DRenderer::kMostVertices);
    ASSERT_EQ(D3DRenderer::ClipPolygon(r, v.data(), 3, flags), 4);
    EXPECT_EQ(v[0].sy, 10);
    EXPECT_EQ(v[0].colour, 0xFF808080u);
    EXPECT_EQ(v[0].rhw, 3.0f / 256);
    EXPECT_FLOAT_EQ(v[0].tu, tu);
    EXPECT_EQ(v[0].sz, 0.25f);
  }
  // The top at 127.5 is taken to 128 (ties to even of 127.5 go up to 128).
  renderer->SetClipRect(0, 10, 320, 240);
  std::vector<TLVertex> half = {P(5, 0, 0xFF000000), P(5, 20, 0xFFFFFFFF), P(6, 20, 0xFFFFFFFF)};
  half.resize(D3DRenderer::kMostVertices);
  ASSERT_GE(D3DRenderer::ClipPolygon(r, half.data(), 3, 0), 3);
  EXPECT_EQ(half[0].colour & 0xFF, 128u);
  // A bent fan that would write past the arrays is dropped.
  std::vector<TLVertex> bent;
  // A zigzag between x = 300, inside, and x = -50, beyond the left bound. Its ten edges all cross
  // that bound, so five kept vertices and ten crossings would come out, far more than the one
  // extra vertex a convex polygon can gain.
  for (int i = 0; i < 10; ++i) bent.push_back(P(i % 2 ? -50.0f : 300.0f, float(20 + i * 20)));
  EXPECT_EQ(D3DRenderer::ClipPolygon(r, bent.data(), 10, 0), 0);
}

// Untextured triangles: the states, then each vertex as the device gets it.
TEST_F(D3DRendererTest, UntexturedKindsColourTheirVertices) {
  Open();
  const uint32_t white = 0xFFFF, red = 0xF800;
  struct Case {
    const char* what;
    int kind;
    uint32_t colour;
    uint8_t light[3];
    uint32_t second;  // colour B or fog colour
    uint8_t amount;
    uint32_t expected;  // vertex colour
    uint32_t specular;
  };
  // The lit colours are channel * light / 16: 31 * 128 / 16 = 248, or 0xF8. When a channel passes
  // 255 they are scaled down together: with light 255, red 31 gives 494 and green 12 gives 191,
  // which become 255 and 99 (0x63). The plain Gouraud triangle takes the white vertex's light as
  // its colour unchanged.
  const Case cases[] = {
      {"Flat all 31", kPrimFlat, white, {}, 0, 0, 0xFFFFFFFF, 0xFF000000},
      {"Lit light 128", kPrimLit, white, {128, 128, 128}, 0, 0, 0xFFF8F8F8, 0xFF000000},
      {"Lit keeps the hue", kPrimLit, 0xF800 | (24u << 5), {255, 255, 255}, 0, 0, 0xFFFF6300, 0xFF000000},
      {"Gouraud", kPrimGouraud, white, {64, 128, 255}, 0, 0, 0xFF4080FF, 0xFF000000},
      {"FlatFog 0: colour A", kPrimFlatFog, red, {}, 0x001F, 0, 0xFFF80000, 0xFF000000},
      {"FlatFog 255: colour B", kPrimFlatFog, red, {}, 0x001F, 255, 0xFF0000F8, 0x00000000},
      {"FlatFog 128: weight 129", kPrimFlatFog, red, {}, 0x001F, 128, 0xFF7B007C, 0x7F000000},
      // The fogged lit kinds add the light to the colour, as the software
      // renderer does, before the fog is mixed in.
      {"LitFog 128", kPrimLitFog, white, {128, 128, 128}, 0, 128, 0xFF808080, 0x7F000000},
      {"LitFog adds the light", kPrimLitFog, red, {8, 56, 100}, 0, 0, 0xFFFF3864, 0xFF000000},
      {"GouraudFog 255 keeps 1/256", kPrimGouraudFog, white, {128, 128, 128}, red, 255, 0xFFF80101, 0x00000000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PrimitiveRecordWriter w(c.kind, 3);
    // The second vertex is twice as deep as the others: its rhw is 1/128 and its depth 1 - 64/128
    // = 0.5, while depth 64 gives 0.
    w.Vertex(0, 20, 20, 64).Vertex(1, 60, 20, 128).Vertex(2, 20, 60, 64).Colour(c.colour);
    for (int i = 0; i < 3; ++i) {
      // Light mode 1 has one light for the whole primitive, stored at index 0; mode 2 has one for
      // each vertex; mode 0 has none, and the record is left without.
      if (Primitive_LightMode(c.kind) == 1 && i == 0) w.Light(0, c.light[0], c.light[1], c.light[2]);
      if (Primitive_LightMode(c.kind) == 2) w.Light(i, c.light[0], c.light[1], c.light[2]);
      if (Primitive_HasFog(c.kind)) w.FogAmount(i, c.amount);
    }
    if (Primitive_HasFog(c.kind)) w.FogColour(c.second);
    w.Draw(*renderer);
    EXPECT_EQ(Log(), (Lines{RS(rs::ZEnable, 1), RS(rs::ZWriteEnable, 1), RS(rs::SrcBlend, 2), RS(rs::DestBlend, 1),
                            RS(rs::FogEnable, 0), Draw(3), Vertex(20, 20, 0, 1.0f / 64, c.expected, c.specular),
                            Vertex(60, 20, 0.5f, 1.0f / 128, c.expected, c.specular),
                            Vertex(20, 60, 0, 1.0f / 64, c.expected, c.specular)}));
  }
}

TEST_F(D3DRendererTest, TranslucentUntexturedAddsAndSetsFogTwice) {
  for (bool zBuffer : {true, false}) {
    SCOPED_TRACE(zBuffer ? "z-buffer" : "none");
    Open(zBuffer);
    PrimitiveRecordWriter w(kPrimFlat, 3);
    w.Vertex(0, 20, 20, 64).Vertex(1, 60, 20, 64).Vertex(2, 20, 60, 64).Colour(0xFFFF).Flags(kPrimitiveTranslucent);
    w.Draw(*renderer);
    Lines states = {RS(rs::SrcBlend, 2), RS(rs::DestBlend, 2), RS(rs::FogEnable, 0), RS(rs::FogEnable, 0)};
    // Without a z-buffer the depth state is left out and the blend and fog states stay the same.
    // In neither case is ZEnable set.
    if (zBuffer) states.insert(states.begin(), RS(rs::ZWriteEnable, 0));
    const Lines log = Log();
    EXPECT_EQ(States(log), states);
    // The vertex alpha is 0 for translucent triangles; the adding is done by the two blend states.
    EXPECT_EQ(Draws(log)[1], Vertex(20, 20, 0, 1.0f / 64, 0x00FFFFFF, 0xFF000000));
    // The second round needs a display opened without a z-buffer, so this one is closed in the
    // order the tear-down uses.
    renderer.reset();
    DDCalls_CloseDisplay(&display);
  }
}

TEST_F(D3DRendererTest, ClippingSkippingAndDrawingOutside) {
  Open();
  const auto triangle = [](int16_t x0, uint32_t flags) {
    PrimitiveRecordWriter w(kPrimFlat, 3);
    // The second vertex is 400 to the right, beyond the 320 wide target. From x = 20 the right
    // bound cuts off one corner and leaves four vertices; from x = 400 the whole triangle is
    // outside.
    w.Vertex(0, x0, 20, 64).Vertex(1, int16_t(x0 + 400), 20, 64).Vertex(2, x0, 60, 64).Colour(0xFFFF).Flags(flags);
    return w;
  };
  auto across = triangle(20, 0x20);
  across.Draw(*renderer);
  EXPECT_EQ(Draws(Log())[0], Draw(3));  // bit 5: sent unclipped
  auto clipped = triangle(20, 0);
  clipped.Draw(*renderer);
  EXPECT_EQ(Draws(Log())[0], Draw(4));
  auto outside = triangle(400, 0);
  outside.Draw(*renderer);
  const Lines log = Log();
  EXPECT_TRUE(Draws(log).empty());
  EXPECT_EQ(States(log).size(), 5u);  // its states are set all the same
}

TEST_F(D3DRendererTest, DrawFailuresAndAFailingTextureClear) {
  Open();
  PrimitiveRecordWriter w(kPrimFlat, 3);
  w.Vertex(0, 20, 20, 64).Vertex(1, 60, 20, 64).Vertex(2, 20, 60, 64).Colour(0xFFFF);
  // A loss the retry restores draws on the second call.
  display.backBuffer->MarkLost();
  EXPECT_STATUS(Run([&] { w.Draw(*renderer); }), 0);
  Lines draws = Draws(Log());
  // Two draws of one line and three vertices each: the first reports the loss, then the surface is
  // restored and the same vertices are sent again.
  ASSERT_EQ(draws.size(), 8u);
  EXPECT_EQ(draws[0], "DrawPrimitive 6 3 3 0x1c -> 0x887601c2");
  EXPECT_EQ(draws[4], Draw(3));
  // A lasting loss raises nothing.
  display.backBuffer->MarkLost();
  platform::InjectFault(FaultKind::SurfaceRestore, 0, platform::kFail);
  EXPECT_STATUS(Run([&] { w.Draw(*renderer); }), 0);
  platform::ClearFaults();
  // The failed restore left the surface and the display marked as lost. Both are put right by
  // hand, or the next draw would meet the old loss before the injected failure.
  display.backBuffer->Restore();
  display.lost = 0;
  // Any other failure: 0xA00, line 4590.
  platform::InjectFault(FaultKind::Device3DDraw, 1, platform::kFail);
  Status s = Run([&] { w.Draw(*renderer); });
  platform::ClearFaults();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->Code(), kDDCallsFailed);
  EXPECT_EQ(static_cast<const DDCallsStatus*>(s)->Line(), 4590);
  Status_Release(s);
  // With a texture selected, a failing clear of it is raised before any draw.
  Graphics g;
  ASSERT_STATUS(DDCalls_UseTexture(g.Plain(4, 4), 0), 0);
  Log();
  // Two depth states, two blend states and the fog state come first for an opaque untextured
  // triangle, so the sixth state call is the one that clears the selected texture.
  platform::InjectFault(FaultKind::Device3DRenderState, 6, platform::kFail);
  s = Run([&] { w.Draw(*renderer); });
  platform::ClearFaults();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(static_cast<const DDCallsStatus*>(s)->Line(), 2674);
  Status_Release(s);
  EXPECT_TRUE(Draws(Log()).empty());
}

// Textured triangles.
class D3DTexturedTest : public D3DRendererTest {
 protected:
  void SetUp() override {
    D3DRendererTest::SetUp();
    Open();
  }
  const uint8_t* Texture(uint16_t flags) {
    // The texels run from 1 to 3. Index 0, the one a colour key leaves out, does not occur, so a
    // keyed texture differs here by its flag alone.
    return graphics.Add(8, 8, flags, [](uint32_t x, uint32_t y) { return 1 + (x + y) % 3; });
  }
  const TextureCacheRecord& Rect(const uint8_t* t) {
    // The texture's handle is kept within the graphic's own bytes, 24 past a 4-byte head. It is
    // valid once the texture has been used, so Rect() is called after a draw or after
    // DDCalls_UseTexture. The bytes are copied because the address need not be aligned.
    uint32_t handle;
    std::memcpy(&handle, t + 4 + 24, 4);
    return *DDCalls_TextureRecord(handle);
  }
  static PrimitiveRecordWriter Triangle(int kind, const uint8_t* graphic, uint32_t flags = 0) {
    PrimitiveRecordWriter w(kind, 3);
    // The three vertices are the top left, top right and bottom right corners, so they take (uMin,
    // vMin), (uMax, vMin) and (uMax, vMax) of the texture's place in its page.
    w.Vertex(0, 20, 20, 64).Vertex(1, 60, 20, 64).Vertex(2, 60, 60, 64).Graphic(graphic).Flags(flags);
    return w;
  }
  Graphics graphics;
};

TEST_F(D3DTexturedTest, StatesFollowTheBlendClass) {
  struct Case {
    const char* what;
    uint16_t flags;
    uint32_t zWrite, src, dest;
    bool fogOffTwice;
    uint32_t alpha;
  };
  // Opaque textures are drawn with the same blend states as translucent ones, with alpha 0xFF
  // against 0x80. Depth is written by the opaque, unkeyed row alone. Additive wins when it is
  // combined with subtractive.
  const Case cases[] = {
      {"opaque, MODULATEALPHA", 0, 1, 5, 6, false, 0xFF},
      {"keyed opaque writes no depth", kTextureColourKey, 0, 5, 6, false, 0xFF},
      {"translucent", kTextureTranslucent, 0, 5, 6, false, 0x80},
      {"additive", kTextureAdditive, 0, 2, 2, true, 0xFF},
      {"additive and subtractive is additive", kTextureAdditive | kTextureSubtractive, 0, 2, 2, true, 0xFF},
      {"subtractive", kTextureSubtractive, 0, 1, 4, true, 0xFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const uint8_t* t = Texture(c.flags);
    auto w = Triangle(kPrimTex, t);
    w.Draw(*renderer);
    const Lines log = Log();
    Lines expected = {RS(rs::ZEnable, 1), RS(rs::ZWriteEnable, c.zWrite), RS(rs::TexturePerspective, 1),
                      RS(rs::SrcBlend, c.src), RS(rs::DestBlend, c.dest)};
    if (c.fogOffTwice) expected.push_back(RS(rs::FogEnable, 0));
    const std::vector<std::string> states = States(log);
    // The first use of a texture adds states of its own while the texture is put in place, so the
    // beginning and the last state are compared and those between are left open.
    ASSERT_GE(states.size(), expected.size());
    EXPECT_EQ(Lines(states.begin(), states.begin() + long(expected.size())), expected);
    EXPECT_EQ(states.back(), RS(rs::FogEnable, 0));
    const TextureCacheRecord& r = Rect(t);
    EXPECT_EQ(Draws(log),
              (Lines{Draw(3), Vertex(20, 20, 0, 1.0f / 64, c.alpha << 24 | 0xFFFFFF, 0xFF000000, r.uMin, r.vMin),
                     Vertex(60, 20, 0, 1.0f / 64, c.alpha << 24 | 0xFFFFFF, 0xFF000000, r.uMax, r.vMin),
                     Vertex(60, 60, 0, 1.0f / 64, c.alpha << 24 | 0xFFFFFF, 0xFF000000, r.uMax, r.vMax)}));
  }
}

TEST_F(D3DTexturedTest, IndexNoneDrawsNothingAndNoPerspectiveWithBit8) {
  std::vector<uint8_t> none(32, 0);
  // A graphic that starts with two bytes of 255 has no picture. The check comes before the first
  // device call: not even the fog colour is set.
  none[0] = none[1] = 255;
  auto w = Triangle(kPrimTexFog, none.data());
  w.FogColour(0xF800);
  w.Draw(*renderer);
  EXPECT_TRUE(Log().empty());
  auto flat = Triangle(kPrimTex, Texture(0), 0x100);
  flat.Draw(*renderer);
  // The perspective state is third, after the two depth states.
  EXPECT_EQ(States(Log())[2], RS(rs::TexturePerspective, 0));
}

TEST_F(D3DTexturedTest, FogAndLightColours) {
  struct Case {
    const char* what;
    int kind;
    uint16_t flags;
    uint8_t light;
    uint8_t amount;
    uint32_t colour, specular;
  };
  // Light is doubled, so 64 gives 0x80 and 128 reaches 0xFF. Opaque and translucent textures leave
  // the fog to the device and pass 255 - amount as specular alpha: 100 gives 0x9B, 55 gives 0xC8.
  // Additive ones cannot be mixed with a fog colour; their vertex colour is darkened toward black
  // and the specular alpha stays 0xFF.
  const Case cases[] = {
      {"TexFog opaque", kPrimTexFog, 0, 0, 100, 0xFFFFFFFF, 0x9B000000},
      {"TexFog additive 255: black", kPrimTexFog, kTextureAdditive, 0, 255, 0xFF000000, 0xFF000000},
      {"TexLit 64", kPrimTexLit, 0, 64, 0, 0xFF808080, 0xFF000000},
      {"TexLitFog additive, 128 at 0", kPrimTexLitFog, kTextureAdditive, 128, 0, 0xFFFFFFFF, 0xFF000000},
      {"TexLitFog additive, 128 at 255", kPrimTexLitFog, kTextureAdditive, 128, 255, 0xFF000000, 0xFF000000},
      {"TexGouraudFog translucent", kPrimTexGouraudFog, kTextureTranslucent, 128, 55, 0x80FFFFFF, 0xC8000000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto w = Triangle(c.kind, Texture(c.flags));
    for (int i = 0; i < 3; ++i) {
      if (Primitive_LightMode(c.kind)) w.Light(Primitive_LightMode(c.kind) == 2 ? i : 0, c.light, c.light, c.light);
      if (Primitive_HasFog(c.kind)) w.FogAmount(i, c.amount);
    }
    if (Primitive_HasFog(c.kind)) w.FogColour(0x07E0);
    w.Draw(*renderer);
    const Lines log = Log();
    const Lines draws = Draws(log);
    ASSERT_EQ(draws.size(), 4u);
    // Colour and specular are looked for with the blanks around them, so the texture coordinates,
    // which depend on the place in the page, need not be known.
    EXPECT_NE(draws[1].find(" " + Hex(c.colour) + " " + Hex(c.specular) + " "), std::string::npos) << draws[1];
    if (Primitive_HasFog(c.kind)) {
      EXPECT_EQ(States(log)[0], RS(rs::FogColour, 0x00FF00));
      // Fog is switched on last, for the blend classes that let the device do it.
      EXPECT_EQ(States(log).back(), RS(rs::FogEnable, (c.flags & (kTextureAdditive | kTextureSubtractive)) ? 0 : 1));
    }
  }
}

TEST_F(D3DTexturedTest, CoordinatesPerVertex) {
  const uint8_t* t = Texture(0);
  auto stretched = Triangle(kPrimTex, t);
  stretched.Draw(*renderer);
  const Lines plain = Draws(Log());
  auto uv = Triangle(kPrimTexUV, t);
  // Coordinates have 16 fraction bits, so 65536 is the full width or height. These pairs name the
  // same corners the stretched kind uses, and the draws must be identical.
  uv.Coordinates(0, 0, 0).Coordinates(1, 65536, 0).Coordinates(2, 65536, 65536);
  uv.Draw(*renderer);
  EXPECT_EQ(Draws(Log()), plain);
  const TextureCacheRecord& r = Rect(t);
  auto centre = Triangle(kPrimTexUV, t);
  // 32768 is one half and lands in the middle of the rectangle; -65536 is minus one width and
  // 131072 two widths, both beyond its edges.
  centre.Coordinates(0, 32768, 32768).Coordinates(1, uint32_t(-65536), 0).Coordinates(2, 131072, 65536);
  centre.Draw(*renderer);
  const Lines d = Draws(Log());
  EXPECT_EQ(d[1], Vertex(20, 20, 0, 1.0f / 64, 0xFFFFFFFF, 0xFF000000, (r.uMin + r.uMax) / 2, (r.vMin + r.vMax) / 2));
  // No clamping: outside the texture's rectangle.
  EXPECT_EQ(d[2], Vertex(60, 20, 0, 1.0f / 64, 0xFFFFFFFF, 0xFF000000, r.uMin - (r.uMax - r.uMin), r.vMin));
  EXPECT_EQ(d[3], Vertex(60, 60, 0, 1.0f / 64, 0xFFFFFFFF, 0xFF000000, r.uMin + 2 * (r.uMax - r.uMin), r.vMax));
}

TEST_F(D3DTexturedTest, TheEnvironmentPass) {
  // The environment coordinates are found by taking a vertex back from the screen into the view.
  // With scale 512 and depth 64, the 8192 pixels from the centre at 160 to 8352 are 8192 * 64 /
  // 512 = 1024 units.
  CurrentViewState.projectionScaleX = CurrentViewState.projectionScaleY = 512;
  CurrentViewState.centreX = 160;
  CurrentViewState.centreY = 120;
  const uint8_t* base = Texture(kTextureEnvironment);
  // Without an environment texture: one pass.
  auto one = Triangle(kPrimTex, base);
  one.Draw(*renderer);
  EXPECT_EQ(Draws(Log()).size(), 4u);
  const uint8_t* env = Texture(kTextureTranslucent);
  renderer->environmentTexture = {env, 0};
  // A vertex on the view axis, one 1024 to the right (at depth 64, 8192
  // pixels out) and one far left.
  PrimitiveRecordWriter w(kPrimTex, 3);
  // Two of the vertices are far off the screen. Flag 0x20 keeps the clipper from moving them, so
  // the coordinates checked below belong to the positions given.
  w.Vertex(0, 160, 120, 64).Vertex(1, 8352, 120, 64).Vertex(2, -8000, 300, 64).Graphic(base).Flags(0x20);
  w.Draw(*renderer);
  const Lines log = Log();
  const Lines d = Draws(log);
  ASSERT_EQ(d.size(), 8u);
  const TextureCacheRecord& e = Rect(env);
  EXPECT_EQ(d[5], Vertex(160, 120, 0, 1.0f / 64, 0x80FFFFFF, 0xFF000000, (e.uMin + e.uMax) / 2,
                         e.vMin + 1 * (e.vMax - e.vMin) * 0.5f));
  // The far right vertex ends at the texture's right edge and the far left one at its left edge:
  // unlike the given pairs of the UV kinds, these coordinates stay within the rectangle.
  EXPECT_NE(d[6].find(" " + F(e.uMax) + " "), std::string::npos) << d[6];
  EXPECT_NE(d[7].find(" " + F(e.uMin) + " "), std::string::npos) << d[7];
  // A raised base pass draws no environment pass.
  platform::InjectFault(FaultKind::Device3DDraw, 1, platform::kFail);
  EXPECT_STATUS(Run([&] { w.Draw(*renderer); }), kDDCallsFailed);
  platform::ClearFaults();
  const Lines failed = Log();
  EXPECT_EQ(Draws(failed).size(), 4u);  // the one failed draw and its vertices
  renderer->environmentTexture = {nullptr, 0};
}

TEST_F(D3DTexturedTest, FogStateFailuresCarryTheKindsLine) {
  // Each textured kind reports its own Line(), counting up from 5329 in the order of the kinds, so
  // a failure can be traced to the kind that was drawn.
  for (int kind = kPrimTex; kind < kPrimitiveKinds; ++kind) {
    SCOPED_TRACE(kind);
    const uint8_t* t = Texture(0);
    ASSERT_STATUS(DDCalls_UseTexture(t, 0), 0);  // resident and selected: the frame's use sets nothing
    Log();
    auto w = Triangle(kind, t);
    // FOGCOLOR comes first in the fog kinds; elsewhere the checked FOGENABLE
    // follows the five depth, perspective and blend states.
    const uint32_t nth = Primitive_HasFog(kind) ? 1 : 6;
    platform::InjectFault(FaultKind::Device3DRenderState, nth, platform::kFail);
    Status s = Run([&] { w.Draw(*renderer); });
    platform::ClearFaults();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(static_cast<const DDCallsStatus*>(s)->Line(), 5329 + (kind - kPrimTex));
    Status_Release(s);
    Log();
  }
  // The texture cache's refusal is raised.
  auto huge = Triangle(kPrimTex, graphics.Add(300, 2, 0, [](uint32_t, uint32_t) { return 1u; }));
  // The texture is 300 texels wide, more than the 254 a page can take.
  EXPECT_STATUS(Run([&] { huge.Draw(*renderer); }), kDDCallsTextureTooLarge);
}

// Sprites.
TEST_F(D3DTexturedTest, SpritesGoThroughTheQuadOrTheBlit) {
  // A table slot holds a plain function, so the lambda cannot capture; it reaches the list because
  // that is static. The table is static as well and outlives the renderer's pointer to it.
  static std::vector<std::string> quads;
  static RendererTable recording;
  recording = D3DRendererTable;
  recording.slots[kSlotFirstQuad + kPrimTex] = [](Renderer&, void* arguments) {
    const auto* b = static_cast<const uint8_t*>(arguments);
    std::string text;
    // The quad's arguments are read by offset: four vertices of 8 bytes, each with 16-bit x and y
    // and a 32-bit depth, then the flags at byte 32.
    for (int k = 0; k < 4; ++k) {
      int16_t x, y;
      int32_t z;
      std::memcpy(&x, b + 8 * k, 2);
      std::memcpy(&y, b + 8 * k + 2, 2);
      std::memcpy(&z, b + 8 * k + 4, 4);
      text += "(" + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(z) + ")";
    }
    uint32_t flags;
    std::memcpy(&flags, b + 32, 4);
    quads.push_back(text + " flags " + std::to_string(flags));
  };
  renderer->SetTable(&recording);
  const auto sprite = [](int16_t x, int16_t y, const uint8_t* g, uint32_t flags = 0) {
    return SpriteRecord{x, y, 77, flags, g};
  };
  // Variant 1 is 255: nothing at all.
  const uint8_t* small = graphics.Add(256, 256, kTextureTranslucent, [](uint32_t, uint32_t) { return 1u; });
  renderer->DrawSprite(sprite(10, 10, small, 1));
  EXPECT_TRUE(Log().empty());
  EXPECT_TRUE(quads.empty());
  renderer->DrawSprite(sprite(10, 20, small, 0));
  // Up to 256 texels a side the sprite becomes a quad. Its far corners are the position plus the
  // full size, 10 + 256 = 266 and 20 + 256 = 276, not the last pixel.
  EXPECT_EQ(quads, std::vector<std::string>{"(10,20,77)(266,20,77)(266,276,77)(10,276,77) flags 0"});
  // 257 wide is blitted after the scene ends, on top.
  const uint8_t* big =
      graphics.Add(257, 4, kTextureTranslucent | kTextureColourKey, [](uint32_t x, uint32_t) { return x % 2; });
  // Like a glyph: a colour word of 8 without flag bit 2 leaves the palette
  // at its start (the one palette rule).
  const uint16_t word = 8;
  std::memcpy(const_cast<uint8_t*>(big) + 4 + 6, &word, 2);
  renderer->DrawSprite(sprite(-5, -2, big));
  // A blit cannot run inside a 3D scene, so the scene is ended first; that is the one device call
  // recorded.
  EXPECT_EQ(Log(), Lines{"EndScene -> 0x0"});
  EXPECT_EQ(DDCalls_InScene, 0);
  uint32_t surface;
  // After the first blit the graphic holds the handle of a surface made from its picture, 20 bytes
  // past the 4-byte head.
  std::memcpy(&surface, big + 4 + 20, 4);
  ASSERT_NE(DDCalls_ImageSurface(surface), nullptr);
  // Colour key: texel 0 left the back buffer; texel 1 (colour 0x0821) drawn
  // at the clip corner from source (5, 2).
  display.backBuffer->ColourFill(nullptr, 0x1234);
  renderer->DrawSprite(sprite(-5, -2, big));
  EXPECT_EQ(display.backBuffer->PixelAt(0, 0), 0x0821u);  // source x 5 is odd
  EXPECT_EQ(display.backBuffer->PixelAt(1, 0), 0x1234u);
  // Wholly outside, or of no size: nothing.
  const uint32_t before = DDCalls_ImageSurfaceCount();
  // The first positions that are wholly outside: x at the width, y at the height, and 257 to the
  // left for a sprite 257 wide. No surface is made for a sprite that cannot be seen.
  renderer->DrawSprite(sprite(320, 0, big));
  renderer->DrawSprite(sprite(0, 240, big));
  renderer->DrawSprite(sprite(-257, 0, big));
  renderer->DrawSprite(sprite(0, 0, graphics.Add(0, 4, 0, [](uint32_t, uint32_t) { return 1u; })));
  EXPECT_EQ(DDCalls_ImageSurfaceCount(), before);
  quads.clear();
}

// All 18 triangle kinds on the GL device, each cell of a 6 x 3 grid holding
// an upper and a lower triangle: untextured kinds opaque above and
// translucent below; textured kinds an 8-bit texture above and a 16-bit one
// below, the blend class changing from kind to kind. The software
// renderer's frame of the same records goes beside it into test-images/.
void DrawKindsScene(Renderer& r, Graphics& g) {
  // The 8-bit textures give indices 0 to 4 and take their colours from here; the 16-bit ones below
  // return the colours themselves.
  const auto palette = [](uint32_t i) {
    return uint16_t(i == 1 ? 0xFFE0 : i == 2 ? 0x001F : i == 3 ? 0xF81F : i == 4 ? 0x07FF : 0);
  };
  const uint16_t classes[4] = {0, kTextureTranslucent, kTextureAdditive, kTextureSubtractive};
  for (int kind = 0; kind < kPrimitiveKinds; ++kind) {
    // Six columns 53 apart and three rows 78 apart fill the frame: the last cell starts at (269,
    // 160), and its lower triangle ends at (317, 232), still inside 320 by 240, so nothing is
    // clipped.
    const int16_t x = int16_t(4 + (kind % 6) * 53), y = int16_t(4 + (kind / 6) * 78);
    for (int lower = 0; lower < 2; ++lower) {
      PrimitiveRecordWriter w(kind, 3);
      if (lower) {
        w.Vertex(0, int16_t(x + 48), int16_t(y + 6), 100)
            .Vertex(1, int16_t(x + 48), int16_t(y + 72), 100)
            .Vertex(2, int16_t(x + 4), int16_t(y + 72), 100);
      } else {
        w.Vertex(0, x, y, 100).Vertex(1, int16_t(x + 44), y, 100).Vertex(2, x, int16_t(y + 66), 100);
      }
      if (Primitive_Textured(kind)) {
        // The lower triangle is one blend class further on than the upper one, so both halves of a
        // cell test different blending. Each third kind is keyed, and the texels of 0 then leave
        // holes.
        const uint16_t flags = uint16_t(classes[(kind - kPrimTex + lower) % 4] | (lower ? kTexture16Bit : 0) |
                                        (kind % 3 == 0 ? kTextureColourKey : 0));
        const uint8_t* t =
            lower
                ? g.Add(16, 16, flags,
                        [](uint32_t x, uint32_t y) { return ((x / 4 + y / 4) & 1) ? 0xFC00u : (x < 2 ? 0u : 0x07FFu); })
                : g.Add(
                      16, 16, flags,
                      [](uint32_t x, uint32_t y) { return x < 2 && y < 2 ? 0u : 1 + (x / 4 + y / 4) % 4; }, palette);
        w.Graphic(t);
      } else {
        w.Colour(kind % 2 ? 0xFD20 : 0x05FF).Flags(lower ? kPrimitiveTranslucent : 0);
      }
      const int lights = Primitive_LightMode(kind);
      for (int i = 0; i < 3; ++i) {
        if (lights) w.Light(lights == 2 ? i : 0, uint8_t(64 + 60 * i), 128, uint8_t(200 - 50 * i));
        if (Primitive_HasFog(kind)) w.FogAmount(i, uint8_t(i * 120));
        if (Primitive_HasCoordinates(kind))
          w.Coordinates(i, uint32_t(i == 1 ? 131072 : 0), uint32_t(i == 2 ? 98304 : 0));
      }
      if (Primitive_HasFog(kind)) w.FogColour(kind == kPrimFlatFog ? 0x001F : 0x8410);
      w.Draw(r);
    }
  }
}

void Background(uint8_t* pixels, int32_t pitch) {
  for (uint32_t y = 0; y < 240; ++y) {
    for (uint32_t x = 0; x < 320; ++x) {
      // Red grows with x and green with y over a constant blue. Blended triangles therefore lie on
      // changing colours, and a wrong blend shows up at more than one value. The pitch counts
      // bytes, so a pixel is at x * 2.
      const uint16_t p = uint16_t(((x / 10) & 31) << 11 | ((y / 8) & 63) << 5 | 8);
      std::memcpy(pixels + y * pitch + x * 2, &p, 2);
    }
  }
}

TEST_F(DDCallsTest, AllTriangleKindsOnTheGlDevice) {
  platform::headless::SetVideoDrivers({testsupport::Device3DDriver(true, platform::Device3DBackend::Gl)});
  DDCallsDisplay display{};
  DDCallsOpenRecord record = Record(320, 240, 0, 2);
  record.direct3D = 1;
  ASSERT_STATUS(Open(&display, record), 0);
  Graphics g;
  {
    // The renderer lives in its own block so that it is gone before the display is closed at the
    // end.
    Renderer r(RendererParams{&display, 16, 1, 0});
    r.SetTable(&D3DRendererTable);
    DDCalls_Clear(&display, 0);
    // The lock gives the frame's address and pitch, which the background is written through.
    DDCalls_Lock(&display);
    Background(display.frameBuffer, display.pitch);
    ASSERT_STATUS(Catch_Try([&] { DrawKindsScene(r, g); }), 0);
    DDCalls_Lock(&display);
    // The comparison allows small differences, as the GL device's rounding is not fixed to the
    // last bit. The software frame further down is saved for looking at and is not compared.
    EXPECT_TRUE(testsupport::MatchesGoldenWithin(*display.backBuffer, "triangle-kinds-d3d"));
  }
  testsupport::TestFrame frame(320, 240, platform::PixelFormat::Rgb565);
  {
    Renderer sw(RendererParams{&frame.display, 16, 0, 0});
    DDCalls_Lock(&frame.display);
    Background(frame.display.frameBuffer, frame.display.pitch);
    ASSERT_STATUS(Catch_Try([&] { DrawKindsScene(sw, g); }), 0);
    DDCalls_Unlock(&frame.display);
  }
  frame.Save("triangle-kinds-software");
  DDCalls_CloseDisplay(&display);
}

// Quads: two triangles split by flag bit 14.
TEST_F(D3DRendererTest, QuadsSplitByTheirDiagonalAndDrawEachTriangle) {
  Open();
  const auto quad = [](uint32_t flags, int16_t shift = 0) {
    PrimitiveRecordWriter w(kPrimFlat, 4);
    w.Vertex(0, int16_t(10 + shift), 10, 64).Vertex(1, int16_t(50 + shift), 10, 64);
    w.Vertex(2, int16_t(50 + shift), 50, 64).Vertex(3, int16_t(10 + shift), 50, 64).Colour(0xFFFF).Flags(flags);
    return w;
  };
  const std::string p[4] = {
      Vertex(10, 10, 0, 1.0f / 64, 0xFFFFFFFF, 0xFF000000), Vertex(50, 10, 0, 1.0f / 64, 0xFFFFFFFF, 0xFF000000),
      Vertex(50, 50, 0, 1.0f / 64, 0xFFFFFFFF, 0xFF000000), Vertex(10, 50, 0, 1.0f / 64, 0xFFFFFFFF, 0xFF000000)};
  // With bit 14 set the quad is split from corner 0 to corner 2: (0, 1, 2) and (0, 2, 3). With it
  // clear the split runs from 1 to 3: (1, 2, 3) and (1, 3, 0). The order matters, as a fan's first
  // vertex changes how a bent or shaded quad looks.
  auto set = quad(0x4000);
  set.Draw(*renderer);
  Lines log = Log();
  // The states are set once and serve both triangles.
  EXPECT_EQ(States(log), (Lines{RS(rs::ZEnable, 1), RS(rs::ZWriteEnable, 1), RS(rs::SrcBlend, 2), RS(rs::DestBlend, 1),
                                RS(rs::FogEnable, 0)}));
  EXPECT_EQ(Draws(log), (Lines{Draw(3), p[0], p[1], p[2], Draw(3), p[0], p[2], p[3]}));
  auto clear = quad(0);
  clear.Draw(*renderer);
  EXPECT_EQ(Draws(Log()), (Lines{Draw(3), p[1], p[2], p[3], Draw(3), p[1], p[3], p[0]}));
  // Bit 5: no clipping, three vertices each, even outside.
  auto unclipped = quad(0x4020, 300);
  unclipped.Draw(*renderer);
  log = Draws(Log());
  ASSERT_EQ(log.size(), 8u);
  EXPECT_EQ(log[0], Draw(3));
  EXPECT_EQ(log[4], Draw(3));
  // A first triangle clipped away; the second still drawn.
  PrimitiveRecordWriter leftOnly(kPrimFlat, 4);
  leftOnly.Vertex(0, 20, 20, 64).Vertex(1, -100, 20, 64).Vertex(2, -100, 60, 64).Vertex(3, -90, 60, 64);
  leftOnly.Colour(0xFFFF);
  leftOnly.Draw(*renderer);  // (1, 2, 3) wholly left: dropped; (1, 3, 0) reaches in: drawn
  log = Draws(Log());
  ASSERT_FALSE(log.empty());
  // The triangles are clipped one by one, so losing the first must not end the quad.
  EXPECT_EQ(
      std::count_if(log.begin(), log.end(), [](const std::string& l) { return l.rfind("DrawPrimitive", 0) == 0; }), 1);
}

// Slots 34 to 38 read each vertex's own amount and light from the quad's
// offsets: every vertex differs.
TEST_F(D3DRendererTest, UntexturedQuadsColourEachVertex) {
  Open();
  struct Case {
    const char* what;
    int kind;
    uint32_t colour;
    uint8_t lights[4][3];
    uint32_t second;  // colour B or fog colour
    uint32_t colours[4];
  };
  // The specular alpha is 255 - amount for the amounts 0, 64, 128 and 255.
  const uint32_t fogged[4] = {0xFF000000, 0xBF000000, 0x7F000000, 0x00000000};
  // Unlike the plain Gouraud triangle, the quad multiplies colour and light: 31 * 64 / 16 = 124
  // (0x7C) and 31 * 32 / 16 = 62 (0x3E). LitFog starts from 255 and keeps (256 - a) / 256 of it:
  // 191 at 64, 128 at 128, and still 1 at 255. With blue fog, 64 gives 255 * 0.75 + 248 * 0.25 =
  // 253 (0xFD).
  const Case cases[] = {
      {"FlatFog: (31 (256 - w) + B5 w) >> 5",
       kPrimFlatFog,
       0xF800,
       {},
       0x001F,
       {0xFFF80000, 0xFFBA003E, 0xFF7B007C, 0xFF0000F8}},
      {"Lit: one light for all four",
       kPrimLit,
       0xFFFF,
       {{128, 128, 128}},
       0,
       {0xFFF8F8F8, 0xFFF8F8F8, 0xFFF8F8F8, 0xFFF8F8F8}},
      {"LitFog: toward black by a / 256",
       kPrimLitFog,
       0xFFFF,
       {{128, 128, 128}},
       0,
       {0xFFFFFFFF, 0xFFBFBFBF, 0xFF808080, 0xFF010101}},
      {"Gouraud: each light on its own",
       kPrimGouraud,
       0xFFFF,
       {{128, 128, 128}, {0, 0, 0}, {255, 0, 0}, {64, 32, 0}},
       0,
       {0xFFF8F8F8, 0xFF000000, 0xFFFF0000, 0xFF7C3E00}},
      {"GouraudFog: toward blue",
       kPrimGouraudFog,
       0xFFFF,
       {{128, 128, 128}, {128, 128, 128}, {128, 128, 128}, {128, 128, 128}},
       0x001F,
       {0xFFFFFFFF, 0xFFBFBFFD, 0xFF8080FC, 0xFF0101F8}},
  };
  const uint8_t amounts[4] = {0, 64, 128, 255};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PrimitiveRecordWriter w(c.kind, 4);
    w.Vertex(0, 10, 10, 64).Vertex(1, 50, 10, 64).Vertex(2, 50, 50, 64).Vertex(3, 10, 50, 64);
    // With bit 14 the triangles are (0, 1, 2) and (0, 2, 3), which is the order the expected lines
    // below are put together in.
    w.Colour(c.colour).Flags(0x4000);
    const bool fog = Primitive_HasFog(c.kind);
    for (int i = 0; i < 4; ++i) {
      if (Primitive_LightMode(c.kind) == 1 && i == 0) w.Light(0, c.lights[0][0], c.lights[0][1], c.lights[0][2]);
      if (Primitive_LightMode(c.kind) == 2) w.Light(i, c.lights[i][0], c.lights[i][1], c.lights[i][2]);
      if (fog) w.FogAmount(i, amounts[i]);
    }
    if (fog) w.FogColour(c.second);
    w.Draw(*renderer);
    std::string v[4];
    for (int i = 0; i < 4; ++i) {
      v[i] = Vertex(i == 0 || i == 3 ? 10 : 50, i < 2 ? 10 : 50, 0, 1.0f / 64, c.colours[i],
                    fog ? fogged[i] : 0xFF000000u);
    }
    EXPECT_EQ(Draws(Log()), (Lines{Draw(3), v[0], v[1], v[2], Draw(3), v[0], v[2], v[3]}));
  }
}

TEST_F(D3DRendererTest, TranslucentQuadsSetFogOnceAndLeaveZEnable) {
  Open();
  PrimitiveRecordWriter w(kPrimFlat, 4);
  w.Vertex(0, 10, 10, 64).Vertex(1, 50, 10, 64).Vertex(2, 50, 50, 64).Vertex(3, 10, 50, 64);
  w.Colour(0x8410).Flags(kPrimitiveTranslucent);
  w.Draw(*renderer);
  const Lines log = Log();
  // The fog state is set once here and twice for the translucent triangle. ZEnable is missing in
  // both.
  EXPECT_EQ(States(log),
            (Lines{RS(rs::ZWriteEnable, 0), RS(rs::SrcBlend, 2), RS(rs::DestBlend, 2), RS(rs::FogEnable, 0)}));
  // Only the top bit of each channel: 132 each, alpha 0.
  EXPECT_EQ(Draws(log)[1], Vertex(50, 10, 0, 1.0f / 64, 0x00848484, 0xFF000000));
}

TEST_F(D3DRendererTest, LinesAreOnePixelWideFans) {
  Open();
  const auto line = [](int16_t x0, int16_t y0, int16_t x1, int16_t y1) {
    LineRecord l{};
    l.vertex[0] = {x0, y0, 64};
    l.vertex[1] = {x1, y1, 64};
    l.colour = 0xFFFF;
    return l;
  };
  // Line vertices have alpha 0 although the line is opaque; with the blend states 2 and 1 the
  // alpha plays no part.
  const auto v = [](float x, float y) { return Vertex(x, y, 0, 1.0f / 64, 0x00FFFFFF, 0xFF000000); };
  struct Case {
    const char* what;
    LineRecord record;
    Lines vertices;
  };
  // The fan is made of the two ends and the same ends moved by one pixel, in reverse order so that
  // the outline does not cross itself. A horizontal line is moved down, the others to the right.
  // Coinciding ends count as vertical and still give four vertices.
  const Case cases[] = {
      {"horizontal: one lower", line(10, 20, 30, 20), {v(10, 20), v(30, 20), v(30, 21), v(10, 21)}},
      {"vertical: one right", line(10, 20, 10, 40), {v(10, 20), v(10, 40), v(11, 40), v(11, 20)}},
      {"diagonal: one right", line(10, 20, 30, 40), {v(10, 20), v(30, 40), v(31, 40), v(11, 20)}},
      {"coinciding ends", line(10, 20, 10, 20), {v(10, 20), v(10, 20), v(11, 20), v(11, 20)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    renderer->DrawLine(c.record);
    const Lines log = Log();
    // A line sets just the two blend states; depth and fog stay as the last primitive left them.
    EXPECT_EQ(States(log), (Lines{RS(rs::SrcBlend, 2), RS(rs::DestBlend, 1)}));
    Lines expected = {"DrawPrimitive 6 3 4 0xc -> 0x0"};
    expected.insert(expected.end(), c.vertices.begin(), c.vertices.end());
    EXPECT_EQ(Draws(log), expected);
    // A fog line draws as the plain one.
    renderer->DrawLineFog(c.record);
    EXPECT_EQ(Draws(Log()), expected);
  }
  // Outside: no texture, blend or draw call.
  renderer->DrawLine(line(400, 20, 500, 20));
  // A line is clipped before its states are set, the other way round from triangles, which set
  // theirs even when nothing is left to draw.
  EXPECT_TRUE(Log().empty());
  // Crossing: one fan of the clipped vertices.
  renderer->DrawLine(line(300, 20, 400, 20));
  // The right bound replaces the two far vertices by two crossings, so four remain.
  EXPECT_EQ(Draws(Log())[0], "DrawPrimitive 6 3 4 0xc -> 0x0");
  // Blend failures carry 5393 and 5394; the draw 5395, a lost surface as 0xA04.
  struct Failure {
    FaultKind kind;
    uint32_t nth;
    platform::Result code;
    int32_t line;
    StatusCode status;
  };
  // The last row shows another difference from triangles: a lost surface met by a line is raised
  // to the caller, where a triangle's draw tries a restore and then gives up silently.
  for (const Failure& f : {Failure{FaultKind::Device3DRenderState, 1, platform::kFail, 5393, kDDCallsFailed},
                           Failure{FaultKind::Device3DRenderState, 2, platform::kFail, 5394, kDDCallsFailed},
                           Failure{FaultKind::Device3DDraw, 1, platform::kSurfaceLost, 5395, kDDCallsSurfaceLost}}) {
    platform::InjectFault(f.kind, f.nth, f.code);
    const Status s = Run([&] { renderer->DrawLine(line(10, 20, 30, 20)); });
    platform::ClearFaults();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->Code(), f.status);
    EXPECT_EQ(static_cast<const DDCallsStatus*>(s)->Line(), f.line);
    Status_Release(s);
    Log();
  }
}

TEST_F(D3DRendererTest, TheFactoryAndTheZBufferQueries) {
  Open();
  struct Case {
    uint32_t kind, depth;
    StatusCode status;
    const RendererTable* table;
  };
  // The software renderer takes 16 bits and refuses 32, while the 3D renderer takes 32. A refused
  // request raises a status, so made stays null; deleting null is allowed.
  for (const Case& c : {Case{0, 16, 0, &SoftwareRendererTable}, Case{0, 32, kRendererBadKind, nullptr},
                        Case{1, 32, 0, &D3DRendererTable}, Case{2, 16, kRendererBadKind, nullptr}}) {
    SCOPED_TRACE(testing::Message() << c.kind << ", " << c.depth);
    Renderer* made = nullptr;
    EXPECT_STATUS(Run([&] { made = Graph2D_CreateRenderer({&display, c.depth, c.kind, 0}); }), c.status);
    EXPECT_EQ(made ? made->Table() : nullptr, c.table);
    Graph2D_DeleteRenderer(made);
  }
  EXPECT_TRUE(renderer->HasZBuffer());
  // Enabled needs both a z-buffer and a stored mode that is on. Without the buffer the answer is
  // false even though the stored mode is still 1, and the software renderer answers false although
  // this display has one.
  EXPECT_TRUE(renderer->IsZBufferEnabled());
  renderer->SetZMode(0, 0);
  EXPECT_FALSE(renderer->IsZBufferEnabled());
  Renderer software(RendererParams{&display, 16, 0, 0});
  EXPECT_FALSE(software.HasZBuffer());
  EXPECT_FALSE(software.IsZBufferEnabled());
  renderer.reset();
  DDCalls_CloseDisplay(&display);
  Open(false);
  EXPECT_FALSE(renderer->HasZBuffer());
  EXPECT_FALSE(renderer->IsZBufferEnabled());
}

TEST_F(D3DTexturedTest, TexturedQuadsTakeTheirCornersAndFog) {
  const uint8_t* t = Texture(0);
  for (uint32_t flags : {0u, 0x4000u}) {
    PrimitiveRecordWriter w(kPrimTexFog, 4);
    w.Vertex(0, 10, 10, 64).Vertex(1, 50, 10, 64).Vertex(2, 50, 50, 64).Vertex(3, 10, 50, 64).Graphic(t).Flags(flags);
    // The amounts differ by corner, so a mix-up of corners would show: 16 gives the specular alpha
    // 0xEF at corner 1, and 255 gives 0 at corner 2.
    w.FogColour(0xF800).FogAmount(0, 0).FogAmount(1, 16).FogAmount(2, 255).FogAmount(3, 0);
    w.Draw(*renderer);
    const Lines log = Log();
    EXPECT_EQ(States(log)[0], RS(rs::FogColour, 0xFF0000));
    EXPECT_EQ(States(log).back(), RS(rs::FogEnable, 1));
    const TextureCacheRecord& r = Rect(t);
    const std::string corner[4] = {Vertex(10, 10, 0, 1.0f / 64, 0xFFFFFFFF, 0xFF000000, r.uMin, r.vMin),
                                   Vertex(50, 10, 0, 1.0f / 64, 0xFFFFFFFF, 0xEF000000, r.uMax, r.vMin),
                                   Vertex(50, 50, 0, 1.0f / 64, 0xFFFFFFFF, 0x00000000, r.uMax, r.vMax),
                                   Vertex(10, 50, 0, 1.0f / 64, 0xFFFFFFFF, 0xFF000000, r.uMin, r.vMax)};
    const Lines draws = Draws(log);
    ASSERT_EQ(draws.size(), 8u);
    if (flags) {
      EXPECT_EQ(draws, (Lines{Draw(3), corner[0], corner[1], corner[2], Draw(3), corner[0], corner[2], corner[3]}));
    } else {
      EXPECT_EQ(draws, (Lines{Draw(3), corner[1], corner[2], corner[3], Draw(3), corner[1], corner[3], corner[0]}));
    }
  }
  // A fog-state failure carries the slot's line: 5348 for slot 40.
  PrimitiveRecordWriter w(kPrimTexFog, 4);
  w.Vertex(0, 10, 10, 64).Vertex(1, 50, 10, 64).Vertex(2, 50, 50, 64).Vertex(3, 10, 50, 64).Graphic(t);
  // The fog colour is the first state of a fog kind, so failing the first call stops the quad
  // there.
  platform::InjectFault(FaultKind::Device3DRenderState, 1, platform::kFail);
  const Status s = Run([&] { w.Draw(*renderer); });
  platform::ClearFaults();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(static_cast<const DDCallsStatus*>(s)->Line(), 5348);
  Status_Release(s);
}

TEST_F(D3DTexturedTest, ATranslucentSpriteRecordsExactlySlot39sCalls) {
  // (A page holds textures up to 254 texels a side.)
  const uint8_t* t = graphics.Add(200, 100, kTextureTranslucent, [](uint32_t, uint32_t) { return 1u; });
  renderer->DrawSprite(SpriteRecord{10, 20, 77, 0, t});
  const Lines sprite = Log();
  PrimitiveRecordWriter w(kPrimTex, 4);
  // The quad is written with the corners the sprite should come to: 10 + 200 = 210 and 20 + 100 =
  // 120, at the sprite's depth in all four.
  w.Vertex(0, 10, 20, 77).Vertex(1, 210, 20, 77).Vertex(2, 210, 120, 77).Vertex(3, 10, 120, 77).Graphic(t);
  w.Draw(*renderer);
  const Lines quad = Log();
  // The first use placed the texture; the states and draws are the same.
  EXPECT_EQ(Draws(sprite), Draws(quad));
  EXPECT_FALSE(Draws(quad).empty());
}

// 12.203 and 12.205: the lit textured quads' colours, and the UV kinds with
// unit pairs recording exactly what the stretched kinds record.
TEST_F(D3DTexturedTest, LitTexturedQuadColours) {
  const auto quad = [](int kind, const uint8_t* t) {
    PrimitiveRecordWriter w(kind, 4);
    w.Vertex(0, 10, 10, 64).Vertex(1, 50, 10, 64).Vertex(2, 50, 50, 64).Vertex(3, 10, 50, 64).Graphic(t);
    return w;
  };
  const auto colourOf = [](const std::string& vertex) {
    // "  sx sy sz rhw colour specular tu tv"
    std::vector<std::string> f;
    // Starts after the two leading blanks, or the first fields would be empty and the numbering
    // would shift. Fields 4 and 5 are colour and specular.
    size_t at = 2;
    for (size_t next; (next = vertex.find(' ', at)) != std::string::npos; at = next + 1)
      f.push_back(vertex.substr(at, next - at));
    f.push_back(vertex.substr(at));
    return f[4] + " " + f[5];
  };
  // Light is multiplied by 255 / 128 = 1.9921875 and rounded: 64 gives 127.5, so 0x80, and 127
  // gives 253, so 0xfd. Past 255 the channels shrink together: {240, 60, 0} gives 478.1 and 119.5,
  // and after scaling 255 and 63.75, so 0x40. The hue is kept where plain clamping would turn it
  // paler.
  struct Light {
    uint8_t m[3];
    const char* colour;
  };
  const uint8_t* opaque = Texture(0);
  // Red 255 (508.0078125) and red 129 (256.9921875, just over) both scale
  // down to 255.
  for (const Light& l : {Light{{64, 32, 0}, "0xff804000 0xff000000"}, Light{{240, 60, 0}, "0xffff4000 0xff000000"},
                         Light{{0, 0, 0}, "0xff000000 0xff000000"}, Light{{255, 0, 0}, "0xffff0000 0xff000000"},
                         Light{{129, 0, 0}, "0xffff0000 0xff000000"}, Light{{128, 0, 0}, "0xffff0000 0xff000000"},
                         Light{{127, 0, 0}, "0xfffd0000 0xff000000"}}) {
    auto w = quad(kPrimTexLit, opaque);
    w.Light(0, l.m[0], l.m[1], l.m[2]);
    w.Draw(*renderer);
    EXPECT_EQ(colourOf(Draws(Log())[1]), l.colour);
  }
  // Slot 42: opaque amounts give the specular alpha; additive, light 128,
  // the weight 256 - w darkens the colour.
  struct Fog {
    // For additive textures the colour is 2 * light * (256 - w) / 256, where w is the amount, plus
    // one from 128 on. Light 128 at amount 64 gives 192 (0xc0); at 127 it gives 129 (0x81) and at
    // 128, with w = 129, it gives 127 (0x7f). At 255 the weight is 0 and the colour black.
    uint16_t flags;
    uint8_t light, amount;
    const char* colour;
  };
  const uint8_t* additive = Texture(kTextureAdditive);
  for (const Fog& f : {Fog{0, 128, 0, "0xffffffff 0xff000000"}, Fog{0, 128, 64, "0xffffffff 0xbf000000"},
                       Fog{0, 128, 128, "0xffffffff 0x7f000000"}, Fog{0, 128, 255, "0xffffffff 0x0"},
                       Fog{kTextureAdditive, 128, 64, "0xffc0c0c0 0xff000000"},
                       Fog{kTextureAdditive, 128, 127, "0xff818181 0xff000000"},
                       Fog{kTextureAdditive, 128, 128, "0xff7f7f7f 0xff000000"},
                       Fog{kTextureAdditive, 128, 255, "0xff000000 0xff000000"},
                       Fog{kTextureAdditive, 64, 127, "0xff404040 0xff000000"}}) {
    SCOPED_TRACE(testing::Message() << f.flags << " " << int(f.light) << " " << int(f.amount));
    auto w = quad(kPrimTexLitFog, f.flags ? additive : opaque);
    w.Light(0, f.light, f.light, f.light).FogColour(0);
    for (int k = 0; k < 4; ++k) w.FogAmount(k, f.amount);
    w.Draw(*renderer);
    EXPECT_EQ(colourOf(Draws(Log())[1]), f.colour);
  }
  // Slots 45-50 with unit pairs draw exactly as 39-44; slot 49 with equal
  // lights as slot 47.
  for (int k = 0; k < 6; ++k) {
    SCOPED_TRACE(k);
    auto stretched = quad(kPrimTex + k, opaque);
    auto uv = quad(kPrimTexUV + k, opaque);
    for (int v = 0; v < 4; ++v) {
      // One light for the kinds of mode 1, written to index 0 each time with the same values, and
      // one for each corner in mode 2.
      stretched.Light(Primitive_LightMode(kPrimTex + k) == 2 ? v : 0, 100, 120, 140);
      uv.Light(Primitive_LightMode(kPrimTexUV + k) == 2 ? v : 0, 100, 120, 140);
      if (Primitive_HasFog(kPrimTex + k)) {
        stretched.FogAmount(v, uint8_t(v * 50));
        uv.FogAmount(v, uint8_t(v * 50));
      }
    }
    uv.Coordinates(0, 0, 0).Coordinates(1, 65536, 0).Coordinates(2, 65536, 65536).Coordinates(3, 0, 65536);
    // The kinds without light get new records, so that nothing of the light written above is in
    // them. Coordinates and fog amounts then have to be set again, as they went with the old
    // records.
    if (Primitive_LightMode(kPrimTex + k) == 0) {
      stretched = quad(kPrimTex + k, opaque);
      uv = quad(kPrimTexUV + k, opaque);
      uv.Coordinates(0, 0, 0).Coordinates(1, 65536, 0).Coordinates(2, 65536, 65536).Coordinates(3, 0, 65536);
      for (int v = 0; v < 4 && Primitive_HasFog(kPrimTex + k); ++v) {
        stretched.FogAmount(v, uint8_t(v * 50));
        uv.FogAmount(v, uint8_t(v * 50));
      }
    }
    stretched.Draw(*renderer);
    const Lines a = Draws(Log());
    uv.Draw(*renderer);
    EXPECT_EQ(Draws(Log()), a);
  }
  auto lit = quad(kPrimTexUVLit, opaque);
  auto gouraud = quad(kPrimTexUVGouraud, opaque);
  lit.Light(0, 90, 100, 110);
  // Four equal corner lights must come to the same as one light for the quad. The pairs run from 0
  // to 27000 and 21000, so they also test coordinates inside the texture instead of at its
  // corners.
  for (int v = 0; v < 4; ++v) {
    gouraud.Light(v, 90, 100, 110);
    lit.Coordinates(v, uint32_t(v * 9000), uint32_t(v * 7000));
    gouraud.Coordinates(v, uint32_t(v * 9000), uint32_t(v * 7000));
  }
  lit.Draw(*renderer);
  const Lines a = Draws(Log());
  gouraud.Draw(*renderer);
  EXPECT_EQ(Draws(Log()), a);
}

// Slot 43: each vertex's own light, each scaled by itself (a vertex past 255
// does not darken the others); slot 44 the same with its fog.
TEST_F(D3DTexturedTest, GouraudQuadsLightEachVertexAlone) {
  const uint8_t* t = Texture(0);
  const uint8_t lights[4][3] = {{128, 128, 128}, {0, 0, 0}, {255, 0, 0}, {64, 32, 0}};
  // Corner 2 reaches 508 and is scaled down to 255 by itself. If its factor were shared, corner 0
  // would drop from 255 to about 128. Corner 3 shows the doubling: 64 gives 0x80 and 32 gives
  // 0x40.
  const uint32_t colours[4] = {0xFFFFFFFF, 0xFF000000, 0xFFFF0000, 0xFF804000};
  for (int kind : {kPrimTexGouraud, kPrimTexGouraudFog}) {
    SCOPED_TRACE(kind);
    PrimitiveRecordWriter w(kind, 4);
    w.Vertex(0, 10, 10, 64).Vertex(1, 50, 10, 64).Vertex(2, 50, 50, 64).Vertex(3, 10, 50, 64).Graphic(t);
    w.Flags(0x4000);
    for (int v = 0; v < 4; ++v) w.Light(v, lights[v][0], lights[v][1], lights[v][2]);
    const bool fog = Primitive_HasFog(kind);
    if (fog) w.FogColour(0x001F).FogAmount(0, 0).FogAmount(1, 64).FogAmount(2, 128).FogAmount(3, 255);
    w.Draw(*renderer);
    const TextureCacheRecord& r = Rect(t);
    // Without fog the specular alpha is 0xFF at each corner; with fog it is 255 - amount, as for
    // the untextured kinds.
    const uint32_t specular[4] = {0xFF000000, fog ? 0xBF000000 : 0xFF000000, fog ? 0x7F000000 : 0xFF000000,
                                  fog ? 0x00000000 : 0xFF000000};
    std::string corner[4];
    for (int v = 0; v < 4; ++v) {
      corner[v] = Vertex(v == 0 || v == 3 ? 10 : 50, v < 2 ? 10 : 50, 0, 1.0f / 64, colours[v], specular[v],
                         v == 0 || v == 3 ? r.uMin : r.uMax, v < 2 ? r.vMin : r.vMax);
    }
    EXPECT_EQ(Draws(Log()),
              (Lines{Draw(3), corner[0], corner[1], corner[2], Draw(3), corner[0], corner[2], corner[3]}));
  }
}

// Slots 45 and 46: each vertex's pair maps linearly onto the texture's
// rectangle, past its edges unclamped; the environment pass takes its
// coordinates from the screen and depth alone.
TEST_F(D3DTexturedTest, UVQuadsMapTheirPairsUnclampedAndTheEnvironmentPassIgnoresThem) {
  const uint8_t* t = Texture(0);
  // The rectangle is read before the first draw here, so the texture has to be given its place in
  // advance. The log of that is dropped.
  ASSERT_STATUS(DDCalls_UseTexture(t, 0), 0);  // its place in the page
  Log();
  const TextureCacheRecord& r = Rect(t);
  const auto quad = [&](int kind, const uint8_t* graphic) {
    PrimitiveRecordWriter w(kind, 4);
    w.Vertex(0, 160, 120, 64).Vertex(1, 200, 120, 64).Vertex(2, 200, 160, 64).Vertex(3, 160, 160, 64);
    w.Graphic(graphic).Flags(0x4000);
    return w;
  };
  for (int kind : {kPrimTexUV, kPrimTexUVFog}) {
    SCOPED_TRACE(kind);
    auto w = quad(kind, t);
    w.Coordinates(0, 32768, 32768).Coordinates(1, uint32_t(-65536), 0).Coordinates(2, 131072, 65536);
    w.Coordinates(3, 0, uint32_t(-65536));
    // No fog amounts are written, so they are 0 and both kinds must give the same specular value
    // of 0xFF000000.
    if (Primitive_HasFog(kind)) w.FogColour(0);
    w.Draw(*renderer);
    const float du = r.uMax - r.uMin, dv = r.vMax - r.vMin;
    // The expected values use the same order of operations as the renderer, start plus size times
    // factor, because the texts compare floats exactly. The sums below, written another way, are
    // compared with a tolerance for that reason.
    const std::string v[4] = {
        Vertex(160, 120, 0, 1.0f / 64, 0xFFFFFFFF, 0xFF000000, r.uMin + du * 0.5f, r.vMin + dv * 0.5f),
        Vertex(200, 120, 0, 1.0f / 64, 0xFFFFFFFF, 0xFF000000, r.uMin + du * -1.0f, r.vMin),
        Vertex(200, 160, 0, 1.0f / 64, 0xFFFFFFFF, 0xFF000000, r.uMin + du * 2.0f, r.vMax),
        Vertex(160, 160, 0, 1.0f / 64, 0xFFFFFFFF, 0xFF000000, r.uMin, r.vMin + dv * -1.0f)};
    EXPECT_EQ(Draws(Log()), (Lines{Draw(3), v[0], v[1], v[2], Draw(3), v[0], v[2], v[3]}));
  }
  // 2 uMin - uMax and 2 uMax - uMin, as the Part's sums, to the float.
  EXPECT_FLOAT_EQ(r.uMin + (r.uMax - r.uMin) * -1.0f, 2 * r.uMin - r.uMax);
  EXPECT_FLOAT_EQ(r.uMin + (r.uMax - r.uMin) * 2.0f, 2 * r.uMax - r.uMin);

  CurrentViewState.projectionScaleX = CurrentViewState.projectionScaleY = 512;
  CurrentViewState.centreX = 160;
  CurrentViewState.centreY = 120;
  const uint8_t* base = Texture(kTextureEnvironment);
  renderer->environmentTexture = {Texture(kTextureTranslucent), 0};
  Lines environment[2];
  for (int k = 0; k < 2; ++k) {
    auto w = quad(kPrimTexUV, base);
    // The two rounds have different pairs but the same screen positions and depths, the sole input
    // the environment pass may use.
    for (int v = 0; v < 4; ++v) w.Coordinates(v, uint32_t(k * 70000 + v * 1000), uint32_t(-k * 30000));
    w.Draw(*renderer);
    const Lines d = Draws(Log());
    // Each pass is two triangles of one draw and three vertices, so 8 lines; the second 8 are the
    // environment pass.
    ASSERT_EQ(d.size(), 16u);
    environment[k] = Lines(d.begin() + 8, d.end());
  }
  renderer->environmentTexture = {nullptr, 0};
  EXPECT_EQ(environment[0], environment[1]);
  // The alpha of 0x80 comes from the environment texture, which is translucent, and not from the
  // opaque base.
  EXPECT_NE(environment[0][1].find(" 0x80ffffff 0xff000000 "), std::string::npos) << environment[0][1];
}

}  // namespace
