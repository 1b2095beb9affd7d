// The polygon primitives: colours of the untextured kinds, texture choice
// and mapping of the textured kinds, and a textured test scene.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "kit/Windows/Graph2D/D3DRenderer.h"
#include "kit/Windows/Graph2D/Polygon.h"
#include "platform/Screenshot.h"
#include "tests/kit/Windows/DDCalls/DDCallsFixture.h"
#include "tests/kit/Windows/Graph2D/RendererFrame.h"

namespace {

constexpr uint32_t kWidth = 32, kHeight = 16;

// A texture memory with one texture of each texel format and a Graphic
// record naming them, its palette after it in the same block: 33 x 256
// converted colours, as a palette word of 256 promises.
struct Textures {
  // Four index bytes come first, then room for two 28-byte texture entries, which puts the palette
  // at byte 60.
  static constexpr uint32_t kPalette = 4 + 28 * 2;
  static constexpr uint16_t kFullPalette = 256;
  std::vector<uint8_t> memory = std::vector<uint8_t>(64 * 2048, 0);
  std::vector<uint8_t> graphic = std::vector<uint8_t>(kPalette + 2 * 256 * 33, 0);

  // The renderer finds texels through the global TextureMemory, so constructing a Textures
  // redirects all later draws to it, and destroying any Textures clears the global. Draw with one
  // before constructing the next.
  Textures() { TextureMemory = {memory.data(), uint32_t(memory.size())}; }
  ~Textures() { TextureMemory = {nullptr, 0}; }
  // Entry 0 is the variant-0 texture (index `index0`); entry 1 the other.
  void Set(uint16_t flags, uint16_t width, uint16_t height, uint8_t index0 = 0, uint8_t index1 = kNoTexture) {
    graphic[0] = index0;
    graphic[1] = index1;
    // The palette word n stands for n x 32 lit colours followed by n unlit ones, so 256 needs the
    // 256 x 33 entries reserved above. A 16-bit texture has neither a palette word nor a palette
    // offset.
    const bool wide = flags & kTexture16Bit;
    const TextureEntry t{0, 0, flags, wide ? uint16_t(0) : kFullPalette, 0, wide ? 0 : kPalette, width, height, 0, 0};
    std::memcpy(graphic.data() + 4, &t, sizeof t);
  }
  // Texture memory is laid out in rows of 2048 bytes whatever the texture's width, so texels are
  // addressed in bytes from the row start.
  void Texel16(uint32_t x, uint32_t y, uint16_t v) { std::memcpy(&memory[y * 2048 + 2 * x], &v, 2); }
  void Palette(uint32_t entry, uint16_t v) { std::memcpy(&graphic[kPalette + 2 * entry], &v, 2); }
};

class PolygonTest : public ::testing::Test {
 protected:
  PolygonTest() : rf(kWidth, kHeight, platform::PixelFormat::Rgb565) { rf.frame.FillWords(0); }
  Renderer& R() { return *rf.renderer; }
  void Draw(PrimitiveRecordWriter& w) {
    EXPECT_STATUS(Catch_Try([&] { w.Draw(R()); }), 0);
  }
  // The corners go round from the top left, and the right and bottom edges are exclusive: a square
  // from 0 to 4 covers pixels 0 to 3.
  static PrimitiveRecordWriter Square(int kind, int16_t x0, int16_t y0, int16_t x1, int16_t y1) {
    PrimitiveRecordWriter w(kind, 4);
    w.Vertex(0, x0, y0).Vertex(1, x1, y0).Vertex(2, x1, y1).Vertex(3, x0, y1);
    return w;
  }
  RendererFrame rf;
};

TEST_F(PolygonTest, UntexturedColours) {
  const uint32_t grey = R().NativeColour(248, 248, 248), brown = R().NativeColour(200, 100, 48);
  const uint32_t fog = R().NativeColour(16, 64, 240);
  struct Case {
    const char* name;
    int kind;
    uint32_t colour;
    uint8_t light[3];
    uint8_t amount;
    uint32_t expected;
  };
  // A light of 128 is neutral for the lit kind and 64 halves the colour, while the lit-fog kind
  // adds its light: 100 + 56 gives 156. Sums and products must stop at the top of a channel. Grey
  // 248 is 31, 62, 31 in 5-6-5 bits, hence 0xFFDF under white light.
  const Case cases[] = {
      {"lit by white is white, not black", kPrimLit, grey, {255, 255, 255}, 0, 0xFFDF},
      {"lit by 128 keeps its colour", kPrimLit, brown, {128, 128, 128}, 0, brown},
      {"lit halves by 64", kPrimLit, R().NativeColour(128, 64, 32), {64, 64, 64}, 0, R().NativeColour(64, 32, 16)},
      {"no fog is the colour", kPrimFlatFog, brown, {0, 0, 0}, 0, brown},
      {"full fog is the fog colour", kPrimFlatFog, brown, {0, 0, 0}, 255, fog},
      {"lit fog adds the light", kPrimLitFog, R().NativeColour(100, 0, 0), {56, 8, 0}, 0, R().NativeColour(156, 8, 0)},
      {"lit fog limits each channel",
       kPrimLitFog,
       R().NativeColour(200, 0, 0),
       {200, 0, 0},
       0,
       R().NativeColour(255, 0, 0)},
      {"gouraud fog, full fog", kPrimGouraudFog, brown, {90, 90, 90}, 255, fog},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rf.frame.FillWords(0);
    PrimitiveRecordWriter w = Square(c.kind, 0, 0, 4, 4);
    w.Colour(c.colour);
    // Light mode 0 takes no light, 1 takes one for the whole polygon and 2 takes one for each
    // vertex. The writer is given just as many as the kind uses.
    for (int k = 0; k < (Primitive_LightMode(c.kind) == 2 ? 4 : Primitive_LightMode(c.kind)); ++k)
      w.Light(k, c.light[0], c.light[1], c.light[2]);
    if (Primitive_HasFog(c.kind)) {
      w.FogColour(fog);
      for (int k = 0; k < 4; ++k) w.FogAmount(k, c.amount);
    }
    Draw(w);
    for (uint32_t y = 0; y < 4; ++y)
      for (uint32_t x = 0; x < 4; ++x) ASSERT_EQ(rf.frame.At(x, y), c.expected) << x << "," << y;
    // Column 4 is the exclusive right edge, so it must keep the cleared background.
    EXPECT_EQ(rf.frame.At(4, 0), 0);
  }
}

TEST_F(PolygonTest, GouraudLightsShowAtHalfStrength) {
  PrimitiveRecordWriter w = Square(kPrimGouraud, 0, 0, 4, 4);
  // Equal lights at the corners leave nothing to interpolate, so any inner pixel shows the plain
  // halving: 255 becomes 127 and 128 becomes 64.
  for (int k = 0; k < 4; ++k) w.Light(k, 255, 128, 0);
  Draw(w);
  EXPECT_EQ(rf.frame.At(1, 1), R().NativeColour(127, 64, 0));
}

TEST_F(PolygonTest, TexQuadMapsTheCornersInOrder) {
  Textures t;
  t.Set(kTexture16Bit, 2, 2);
  t.Texel16(0, 0, 0x1111);
  t.Texel16(1, 0, 0x2222);
  t.Texel16(1, 1, 0x3333);
  t.Texel16(0, 1, 0x4444);
  // This kind carries no coordinates, so the vertex order alone picks the texture corners. Two
  // texels over eight pixels give each texel a 4 x 4 block, and the four corner pixels see four
  // different texels.
  PrimitiveRecordWriter w = Square(kPrimTex, 0, 0, 8, 8);
  w.Graphic(t.graphic.data());
  Draw(w);
  EXPECT_EQ(rf.frame.At(0, 0), 0x1111);
  EXPECT_EQ(rf.frame.At(7, 0), 0x2222);
  EXPECT_EQ(rf.frame.At(7, 7), 0x3333);
  EXPECT_EQ(rf.frame.At(0, 7), 0x4444);
  EXPECT_EQ(rf.frame.At(8, 0), 0);
}

TEST_F(PolygonTest, TextureChoice) {
  Textures t;
  // All entries, lit and unlit, hold one colour, so the result depends on the blend chosen and not
  // on the palette level read.
  for (uint32_t e = 0; e < 256 * 33; ++e) t.Palette(e, 0x0001);
  struct Case {
    const char* name;
    uint16_t flags;
    uint8_t index0, index1;
    uint32_t variant;
    uint16_t expected;  // over a white frame
  };
  // Expected values are blends of 0x0001 over white. Translucent averages each channel: blue (31 +
  // 1) / 2 is 16, red 15 and green 31, which packs to 0x7BF0. The additive and subtractive rows
  // expect the same word, so they tell those blends from translucent and opaque but not from one
  // another.
  const Case cases[] = {
      {"opaque", 0, 0, kNoTexture, 0, 0x0001},
      {"no texture for the variant", 0, 0, kNoTexture, 1, 0xFFFF},
      {"translucent", kTextureTranslucent, 0, kNoTexture, 0, 0x7BF0},
      {"additive wins over translucent", kTextureTranslucent | kTextureAdditive, 0, kNoTexture, 0, 0xF79E},
      {"subtractive", kTextureSubtractive, 0, kNoTexture, 0, 0xF79E},
      {"the environment flag draws once", kTextureEnvironment, 0, kNoTexture, 0, 0x0001},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rf.frame.FillWords(0xFFFF);
    t.Set(c.flags, 8, 8, c.index0, c.index1);
    PrimitiveRecordWriter w = Square(kPrimTex, 0, 0, 4, 4);
    // The variant chooses between the two index bytes. Variant 1 finds kNoTexture here, so the
    // polygon draws nothing and the white frame stays.
    w.Flags(c.variant).Graphic(t.graphic.data());
    Draw(w);
    EXPECT_EQ(rf.frame.At(1, 1), c.expected);
  }
}

TEST_F(PolygonTest, ATextureIsReadFromTheMemoryInUseNow) {
  // The same record and entry against another texture memory: the texels
  // come from the new one.
  Textures t;
  t.Set(kTexture16Bit, 2, 2);
  for (uint32_t y = 0; y < 2; ++y)
    for (uint32_t x = 0; x < 2; ++x) t.Texel16(x, y, 0x1234);
  std::vector<uint8_t> other(64 * 2048, 0);
  for (uint32_t y = 0; y < 2; ++y)
    for (uint32_t x = 0; x < 2; ++x) std::memcpy(&other[y * 2048 + 2 * x], "\x21\x43", 2);
  // One record is drawn against both memories without being rebuilt, which proves that the texel
  // address is worked out at each draw and not kept from the first. The bytes 21 43 read as 0x4321
  // in little-endian order.
  PrimitiveRecordWriter w = Square(kPrimTex, 0, 0, 4, 4);
  w.Graphic(t.graphic.data());
  Draw(w);
  EXPECT_EQ(rf.frame.At(1, 1), 0x1234);
  TextureMemory = {other.data(), uint32_t(other.size())};
  Draw(w);
  EXPECT_EQ(rf.frame.At(1, 1), 0x4321);
  // Too small a memory for the texels: nothing is drawn.
  rf.frame.FillWords(0);
  // The pointer is still valid but the stated size is 1 byte, so it is the size check that must
  // stop the draw.
  TextureMemory = {other.data(), 1};
  Draw(w);
  EXPECT_EQ(rf.frame.At(1, 1), 0);
}

TEST(PrimitiveLuminance, MatchesTheFloatingPointSumRoundedForEveryLight) {
  // The channels are summed in the order green, blue, red on purpose to keep: floating-point
  // addition can differ in its last bit with the order, and that can tip a value lying near a half
  // the other way when it is rounded.
  const auto reference = [](const uint8_t* l) {
    double y = 0.587 * l[1];
    y += 0.114 * l[2];
    y += 0.299 * l[0];
    return int64_t(std::nearbyint(y * 14336));
  };
  int64_t wrong = 0;
  for (uint32_t rgb = 0; rgb < (1u << 24); ++rgb) {
    const uint8_t l[3] = {uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb)};
    // Mismatches are counted and checked once after the loop, so a wrong formula gives one failure
    // with a total instead of millions of messages.
    wrong += Primitive_LuminanceLevel(l) != reference(l);
  }
  EXPECT_EQ(wrong, 0);
}

TEST_F(PolygonTest, EqualGouraudLightsDrawAsFlatLit) {
  Textures t;
  // Multiplying by the odd number 37 gives all 8448 entries different 16-bit words, so reading a
  // neighbouring level or texel changes the pixel.
  for (uint32_t e = 0; e < 256 * 33; ++e) t.Palette(e, uint16_t(e * 37));
  for (uint32_t y = 0; y < 8; ++y)
    for (uint32_t x = 0; x < 8; ++x) t.memory[y * 2048 + x] = uint8_t(x * 8 + y);
  t.Set(0, 8, 8);
  for (int pair : {0, 1}) {
    const int lit = pair ? kPrimTexUVLit : kPrimTexLit, gouraud = pair ? kPrimTexUVGouraud : kPrimTexGouraud;
    SCOPED_TRACE(pair ? "TexUV" : "Tex");
    // Builds the same triangle for either kind. The flat-lit kind takes the light once and the
    // gouraud kind takes it at all three corners, where interpolating equal values must change
    // nothing.
    auto build = [&](int kind) {
      PrimitiveRecordWriter w(kind, 3);
      w.Vertex(0, 1, 1).Vertex(1, 20, 3).Vertex(2, 5, 14).Graphic(t.graphic.data());
      for (int k = 0; k < (kind == lit ? 1 : 3); ++k) w.Light(k, 90, 170, 30, 5);
      if (Primitive_HasCoordinates(kind))
        w.Coordinates(0, 0, 0).Coordinates(1, 65535, 9000).Coordinates(2, 3000, 65535);
      return w;
    };
    rf.frame.FillWords(0);
    PrimitiveRecordWriter a = build(lit);
    Draw(a);
    // Taken as a copy, because the frame is cleared and reused for the second polygon.
    const std::vector<uint16_t> expected = rf.frame.Words();
    rf.frame.FillWords(0);
    PrimitiveRecordWriter b = build(gouraud);
    Draw(b);
    EXPECT_TRUE(testsupport::FramesEqual(expected, rf.frame.Words(), rf.frame.RowWords()));
  }
}

TEST_F(PolygonTest, ThinTextureFogStaysWithinTheTexelsLevels) {
  // Texel 1's 32 levels, then texel 2's first level in red: a level word
  // past 31.5 would show it.
  Textures t;
  // Texel value 1 owns palette entries 32 to 63 and value 2 starts at entry 64. With no fog the
  // level is at the top of its range, where rounding up by one would read the 0xF000 entry.
  for (uint32_t e = 32; e < 64; ++e) t.Palette(e, 0x001E);
  t.Palette(64, 0xF000);
  for (uint32_t y = 0; y < 8; ++y) std::memset(&t.memory[y * 2048], 1, 8);
  t.Set(0, 8, 8);
  PrimitiveRecordWriter w = Square(kPrimTexFog, 0, 0, 16, 16);
  w.Graphic(t.graphic.data()).FogColour(0);
  for (int k = 0; k < 4; ++k) w.FogAmount(k, 0);
  Draw(w);
  for (uint32_t y = 0; y < 16; ++y)
    for (uint32_t x = 0; x < 16; ++x) ASSERT_EQ(rf.frame.At(x, y), 0x001E) << x << "," << y;
}

TEST_F(PolygonTest, WideTextureFogAddsNoLeftoverLight) {
  Textures t;
  for (uint32_t y = 0; y < 4; ++y)
    for (uint32_t x = 0; x < 4; ++x) t.Texel16(x, y, 0x8410);
  t.Set(kTexture16Bit, 4, 4);
  // A gouraud polygon leaves its lights in the vertex pool.
  PrimitiveRecordWriter g = Square(kPrimGouraud, 20, 0, 24, 4);
  for (int k = 0; k < 4; ++k) g.Light(k, 250, 250, 250);
  Draw(g);
  PrimitiveRecordWriter w = Square(kPrimTexFog, 0, 0, 4, 4);
  w.Graphic(t.graphic.data()).FogColour(0);
  // Fog amount 0 with a black fog colour must return the texel unchanged; light values of 250
  // carried over from the gouraud polygon would brighten it.
  for (int k = 0; k < 4; ++k) w.FogAmount(k, 0);
  Draw(w);
  EXPECT_EQ(rf.frame.At(1, 1), 0x8410);
}

// The twelve textured kinds over a palettised and a 16-bit texture, each
// vertex at depth 100 (the software renderer reads no depth).
void TexturedKindsScene(Renderer& r, Textures& t) {
  // A 32 x 32 checker with a diagonal band, in both formats: palettised
  // texels 1 to 4 in rows 0 to 31, 16-bit texels in rows 32 to 63.
  const uint32_t colours[5] = {0, r.NativeColour(230, 60, 40), r.NativeColour(240, 220, 60),
                               r.NativeColour(40, 90, 220), r.NativeColour(250, 250, 250)};
  for (uint32_t y = 0; y < 32; ++y) {
    for (uint32_t x = 0; x < 32; ++x) {
      // The band covers texels where x and y differ by at most 1. Elsewhere 8 x 8 squares
      // alternate between 1 and 3 in the upper half and between 2 and 4 in the lower half.
      const uint8_t v = (x + 2 > y && x < y + 2) ? 4 : uint8_t(1 + (((x / 8) + (y / 8)) & 1) * 2 + (y >= 16));
      t.memory[y * 2048 + x] = v;
      // Shifting a packed 5-6-5 word right halves all three channels at once, and the mask 0x7BEF
      // clears the bits that slid into the neighbouring channel. Value 4 stays at full strength.
      t.Texel16(x, 32 + y, uint16_t(v == 4 ? colours[4] : colours[v] >> 1 & 0x7BEF));
    }
  }
  // 32 levels per texel value: level L scales the colour by (L + 1) / 32
  // twice over, so 16 is about the texel's own colour.
  const PixelChannelShifts& s = r.display->shifts;
  for (uint32_t v = 0; v < 5; ++v) {
    const uint32_t c = colours[v];
    // Unpacks the native word to 8-bit channels, keeping the top five bits of each, so the
    // display's own shifts are used to read the colour back.
    const uint32_t red = (c >> (s.red + 1)) & 0xF8, green = (c >> (s.green + 1)) & 0xF8,
                   blue = (c << (s.blue - 1)) & 0xF8;
    for (uint32_t l = 0; l < 32; ++l) {
      // Dividing by 17 makes level 16 the exact colour. A channel of 248 gives 14 at level 0,
      // while at level 31 it would reach 466 and is held at 255.
      auto scale = [&](uint32_t ch) { return uint8_t(std::min<uint32_t>(ch * (l + 1) / 17, 255)); };
      t.Palette(v * 32 + l, r.NativeColour(scale(red), scale(green), scale(blue)));
    }
  }
  // The unlit palette after the lit levels, at entry 5 x 32.
  for (uint32_t v = 0; v < 5; ++v) t.Palette(160 + v, uint16_t(colours[v]));
  // Two Graphic records: palettised, and 16-bit texels 32 rows on.
  std::vector<uint8_t> wide = t.graphic;
  t.Set(kTexturePaletteOffset, 32, 32);
  {
    // Set wrote 256 as the palette word, but this palette has 5 texel values. The entry is
    // rewritten with 5, which places the unlit colours at entry 160, where they were just stored.
    const TextureEntry e{0, 0, kTexturePaletteOffset, 5, 0, Textures::kPalette, 32, 32, 0, 0};
    std::memcpy(t.graphic.data() + 4, &e, sizeof e);
  }
  {
    // The texel offset of 32 x 2048 bytes skips the 32 rows that hold the palettised checker.
    const TextureEntry e{0, 0, kTexture16Bit, 0, 32 * 2048, 0, 32, 32, 0, 0};
    wide[0] = 0;
    wide[1] = kNoTexture;
    std::memcpy(wide.data() + 4, &e, sizeof e);
  }
  for (int k = 0; k < 12; ++k) {
    const int kind = kPrimTex + k;
    for (int format = 0; format < 2; ++format) {
      // Kinds fill a grid of six columns and two rows, with the two formats one above the other.
      // The last quad starts at 162, 70 and ends by 190, 90, inside the 192 x 96 frame.
      const int16_t x0 = int16_t(2 + (k % 6) * 32), y0 = int16_t(2 + (k / 6) * 46 + format * 22);
      PrimitiveRecordWriter w(kind, 4);
      // A slanted quad, so the mapping shows.
      w.Vertex(0, x0 + 4, y0, 100).Vertex(1, x0 + 28, y0 + 2, 100).Vertex(2, x0 + 26, y0 + 20, 100);
      w.Vertex(3, x0, y0 + 18, 100);
      w.Graphic(format ? wide.data() : t.graphic.data());
      const int lightMode = Primitive_LightMode(kind);
      const uint8_t lights[4][3] = {{128, 128, 128}, {250, 200, 200}, {60, 60, 120}, {160, 250, 160}};
      // The corner lights differ, so gouraud kinds show a gradient, whereas a flat-lit kind takes
      // just the neutral 128 of corner 0.
      for (int v = 0; v < (lightMode == 2 ? 4 : lightMode); ++v) w.Light(v, lights[v][0], lights[v][1], lights[v][2]);
      if (Primitive_HasCoordinates(kind))
        // The texture turned a quarter of a turn and seen as a diamond.
        w.Coordinates(0, 32768, 0).Coordinates(1, 65535, 32768).Coordinates(2, 32768, 65535).Coordinates(3, 0, 32768);
      if (Primitive_HasFog(kind)) {
        w.FogColour(r.NativeColour(120, 160, 200));
        // The fog runs from none to full around the corners, so one quad shows the whole range.
        const uint8_t amounts[4] = {0, 80, 160, 255};
        for (int v = 0; v < 4; ++v) w.FogAmount(v, amounts[v]);
      }
      EXPECT_STATUS(Catch_Try([&] { w.Draw(r); }), 0);
    }
  }
}

// The same scene through kind 1 on the GL device (llvmpipe, filtering
// off), within a step of its golden; beside the software frame in one
// picture in test-images/ for a person.
class PolygonSceneD3DTest : public testsupport::DDCallsTest {};

TEST_F(PolygonSceneD3DTest, TexturedKindsThroughTheThreeDRenderer) {
  platform::headless::SetVideoDrivers({testsupport::Device3DDriver(true, platform::Device3DBackend::Gl)});
  DDCallsDisplay display{};
  DDCallsOpenRecord record = Record(192, 96, 0, 2);
  record.direct3D = 1;
  ASSERT_STATUS(Open(&display, record), 0);
  Renderer* r = nullptr;
  ASSERT_STATUS(Catch_Try([&] { r = Graph2D_CreateRenderer({&display, 16, 1, 0}); }), 0);
  // Checked before drawing, so that a fall back to another renderer cannot pass as a test of this
  // one.
  ASSERT_EQ(r->Table(), &D3DRendererTable);
  Textures t;
  // The same background as the software frame below, so the two halves of the combined picture
  // differ only by renderer.
  ASSERT_STATUS(Catch_Try([&] { DDCalls_Clear(&display, 0x2104); }), 0);
  TexturedKindsScene(*r, t);
  ASSERT_STATUS(Catch_Try([&] { DDCalls_Lock(&display); }), 0);
  EXPECT_TRUE(testsupport::MatchesGoldenWithin(*display.backBuffer, "polygon-textured-kinds-d3d"));
  RendererFrame software(192, 96, platform::PixelFormat::Rgb565);
  software.frame.FillWords(0x2104);
  // Constructing this points TextureMemory at its own texels, so the device scene has to be drawn
  // before this line.
  Textures t2;
  TexturedKindsScene(*software.renderer, t2);
  const std::vector<uint8_t> a = platform::SurfaceToRgb(software.frame.surface),
                             b = platform::SurfaceToRgb(*display.backBuffer);
  std::vector<uint8_t> both;
  // Rows are 192 x 3 bytes each. Taking one from each image in turn puts the software frame on the
  // left and the device frame on the right of a 384-pixel picture.
  for (uint32_t y = 0; y < 96; ++y) {
    both.insert(both.end(), a.begin() + y * 192 * 3, a.begin() + (y + 1) * 192 * 3);
    both.insert(both.end(), b.begin() + y * 192 * 3, b.begin() + (y + 1) * 192 * 3);
  }
  platform::WritePngRgb(testsupport::TestImagesDir() + "/polygon-textured-kinds-both.png", 384, 96, both);
  // The renderer was created on this display, so it is deleted before the display closes.
  Graph2D_DeleteRenderer(r);
  DDCalls_CloseDisplay(&display);
}

TEST(PolygonSceneTest, TexturedKinds) {
  RendererFrame rf(192, 96, platform::PixelFormat::Rgb565);
  rf.frame.FillWords(0x2104);
  Textures t;
  TexturedKindsScene(*rf.renderer, t);
  // Saved before the comparison, so the picture is there to look at when the golden does not
  // match.
  rf.frame.Save("polygon-textured-kinds");
  EXPECT_TRUE(testsupport::MatchesGolden(rf.frame, "polygon-textured-kinds"));
}

// Whole frames of every kind, blend, colour key and texel format drawn with
// each wide run the processor has and with the baseline loops are the same,
// in both pixel layouts (a span row's loop over rows is built apart for the
// wide runs).
TEST(PolygonSceneTest, WidePixelsDrawTheBaselineFrames) {
  if (!Span_WidePixelsSupported()) GTEST_SKIP() << "no AVX2 on this processor";
  for (platform::PixelFormat format : {platform::PixelFormat::Rgb565, platform::PixelFormat::Rgb555}) {
    SCOPED_TRACE(FormatName(format));
    // Indexed by pixel run: 0 is the baseline and higher indices are the wide runs, up to the
    // highest this processor supports.
    std::vector<uint16_t> frames[kSpanPixelsAvx512 + 1];
    uint32_t rowWords = 0;
    for (int wide = 0; wide <= Span_PixelRunsSupported(); ++wide) {
      Span_SetPixelRuns(wide);
      RendererFrame rf(160, 120, format);
      rf.frame.FillWords(0x2104);
      Textures t;
      // Seeded inside the loop, so each run draws the same textures, palette and 300 polygons.
      // Nothing that calls random() may depend on `wide`, or the sequences would part and the
      // frames would differ for reasons unrelated to the pixel loops.
      std::mt19937 random(77);
      for (uint8_t& b : t.memory) b = uint8_t(random() % 5 == 0 ? 0 : random());
      for (uint32_t e = 0; e < 256 * 33; ++e) t.Palette(e, uint16_t(random()));
      const uint16_t blends[] = {0, kTextureTranslucent, kTextureAdditive, kTextureSubtractive};
      for (int k = 0; k < 300; ++k) {
        const int kind = int(random() % kPrimitiveKinds), n = 3 + int(random() % 2);
        const uint16_t flags =
            uint16_t(blends[random() % 4] | (random() % 2 ? kTextureColourKey : 0) | (k % 3 == 2 ? kTexture16Bit : 0));
        t.Set(flags, 64, 64);
        PrimitiveRecordWriter w(kind, n);
        // Positions start 10 pixels outside the left and top edges and reach 169 and 129, so with
        // sizes up to 61 some polygons overhang the 160 x 120 frame and get clipped.
        const int16_t x = int16_t(random() % 180) - 10, y = int16_t(random() % 140) - 10;
        const int16_t size = int16_t(2 + random() % 60);
        w.Vertex(0, x, y).Vertex(1, int16_t(x + size), int16_t(y + size / 5));
        w.Vertex(2, int16_t(x + size - size / 4), int16_t(y + size)).Vertex(3, x, int16_t(y + size - size / 3));
        if (Primitive_Textured(kind)) {
          w.Graphic(t.graphic.data());
        } else {
          w.Colour(uint16_t(random())).Flags(random() % 2 ? kPrimitiveTranslucent : 0);
        }
        const int lights = Primitive_LightMode(kind) == 2 ? n : Primitive_LightMode(kind);
        for (int v = 0; v < lights; ++v) w.Light(v, uint8_t(random()), uint8_t(random()), uint8_t(random()));
        if (Primitive_HasCoordinates(kind))
          for (int v = 0; v < n; ++v) w.Coordinates(v, random() & 0xFFFF, random() & 0xFFFF);
        if (Primitive_HasFog(kind)) {
          w.FogColour(uint16_t(random()));
          for (int v = 0; v < n; ++v) w.FogAmount(v, uint8_t(random()));
        }
        EXPECT_STATUS(Catch_Try([&] { w.Draw(*rf.renderer); }), 0);
      }
      frames[wide] = rf.frame.Words();
      rowWords = rf.frame.RowWords();
    }
    for (int wide = 1; wide <= Span_PixelRunsSupported(); ++wide)
      EXPECT_TRUE(testsupport::FramesEqual(frames[0], frames[wide], rowWords)) << "runs " << wide;
  }
  // The chosen pixel run is global and outlives the test, so wide pixels are turned back on for
  // the tests that follow.
  Span_SetWidePixels(true);
}

}  // namespace
