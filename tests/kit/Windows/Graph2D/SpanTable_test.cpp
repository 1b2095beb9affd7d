// The span fillers, row by row, on single spans over a 5-6-5 frame. An
// identity palette (entry i holds the value i) makes every pixel name the
// table entry it was drawn from.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <random>
#include <vector>

#include "kit/Windows/Graph2D/EdgeStep.h"
#include "kit/Windows/Graph2D/Renderer.h"
#include "kit/Windows/Graph2D/RendererSlots.h"
#include "tests/kit/Windows/Graph2D/RendererFrame.h"

namespace {

constexpr uint32_t kWidth = 128, kHeight = 2;

// A Graphic record of one entry followed by its palette, as loaded blocks
// have them: the palette word is the distance from the record.
constexpr uint32_t kPaletteAt = 4 + 28;
// A palette word of 256 promises the 33 x 256 converted colours.
constexpr uint16_t kFullPalette = 256;
constexpr uint32_t kPaletteEntries = 256 * 33;

// A Graphic record of one entry whose palette of `entries` identity colours
// follows it.
std::vector<uint8_t> IdentityGraphic(uint32_t entries) {
  std::vector<uint8_t> graphic(kPaletteAt + 2 * entries, 0);
  graphic[1] = kNoTexture;
  for (uint32_t i = 0; i < entries; ++i) {
    graphic[kPaletteAt + 2 * i] = uint8_t(i);
    graphic[kPaletteAt + 2 * i + 1] = uint8_t(i >> 8);
  }
  return graphic;
}

class SpanTest : public ::testing::Test {
 protected:
  SpanTest()
      : rf(kWidth, kHeight, platform::PixelFormat::Rgb565),
        memory(2 * 2048, 0),
        graphic(IdentityGraphic(kPaletteEntries)) {
    rf.Lock();
    rf.frame.FillWords(0);
    TextureMemory = {memory.data(), uint32_t(memory.size())};
  }
  ~SpanTest() override { TextureMemory = {nullptr, 0}; }

  Renderer& R() { return *rf.renderer; }
  uint16_t* Row() { return reinterpret_cast<uint16_t*>(rf.frame.display.frameBuffer); }
  void UseTexture(uint16_t flags, uint16_t paletteOffset = kFullPalette) {
    Resolve({0, 0, flags, paletteOffset, 0, flags & kTexture16Bit ? 0 : kPaletteAt, 64, 2, 0, 0});
  }
  void Resolve(const TextureEntry& t) {
    std::memcpy(graphic.data() + 4, &t, sizeof t);
    R().currentTextureEntry = t;
    R().currentTexture = &R().currentTextureEntry;
    ASSERT_TRUE(SpanTexture_Resolve(&R().spanTexture, GraphicRecord{graphic.data()}, t));
  }
  void SetTexel(uint32_t x, uint32_t y, uint8_t value) { memory[y * 2048 + x] = value; }
  void SetTexel16(uint32_t x, uint32_t y, uint16_t value) { std::memcpy(&memory[y * 2048 + 2 * x], &value, 2); }

  RendererFrame rf;
  std::vector<uint8_t> memory;
  std::vector<uint8_t> graphic;
};

// A stepper of the kind a row uses, standing at column x with the given
// vertex words.
template <class W>
EdgeStepper At(int32_t x, std::initializer_list<std::pair<int, int32_t>> words = {}) {
  EdgeStepper s{};
  s.w[0] = x;
  for (auto [word, value] : words) s.w[W::Index(word)] = value;
  return s;
}

void RunSpan(Renderer& r, const SpanRow& row, uint16_t* pixels, EdgeStepper* left, EdgeStepper* right) {
  r.ditherWord = 58524;
  row.Span(r, reinterpret_cast<uint8_t*>(pixels), left, right);
}

TEST_F(SpanTest, SaturatingSumAndDifference) {
  struct Case {
    uint32_t x, y, sum, difference;
  };
  const Case cases[] = {
      {0xFFFF, 0, 0xF79E, 0xF79E}, {0xF000, 0x1000, 0xF000, 0xE000},
      {0x07E0, 0x07E0, 0x0780, 0}, {0xFFFF, 0x8410, 0xF79E, 0x738E},
      {0x8410, 0xFFFF, 0xF79E, 0}, {0x8410, 0x8410, 0xF79E, 0},  // every channel carries
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Span_SatAdd(c.x, c.y), c.sum) << std::hex << c.x << " + " << c.y;
    EXPECT_EQ(Span_SatSub(c.x, c.y), c.difference) << std::hex << c.x << " - " << c.y;
  }
}

TEST_F(SpanTest, FlatRowsBlendWithTheDestination) {
  struct Case {
    int block;
    uint16_t destination, colour, expected;
  };
  const Case cases[] = {
      {kBlockOpaque, 0xFFFF, 0x1234, 0x1234},      {kBlockTranslucent, 0xFFFF, 0x0000, 0x7BEF},
      {kBlockTranslucent, 0xFFFF, 0xFFFF, 0xF7DE}, {kBlockAdditive, 0x0000, 0xFFFF, 0x738E},
      {kBlockSubtractive, 0x0000, 0xFFFF, 0x738E},
  };
  for (const Case& c : cases) {
    for (int shade : {kShadeUnlit, kShadeFlat}) {
      SCOPED_TRACE(testing::Message() << "block " << c.block << " shade " << shade);
      uint16_t* p = Row();
      std::fill(p, p + kWidth, c.destination);
      R().flatColour = c.colour;
      EdgeStepper l = At<PlainWords>(2 << 16), r = At<PlainWords>(6 << 16);
      RunSpan(R(), SpanTable16Bit[SpanRowIndex(c.block, kTextureNone, shade)], p, &l, &r);
      for (uint32_t x = 0; x < 10; ++x) EXPECT_EQ(p[x], (x >= 2 && x < 6) ? c.expected : c.destination) << x;
    }
  }
}

TEST_F(SpanTest, EmptySpanDrawsNothingAndStillSteps) {
  UseTexture(0);
  for (const SpanRow* half : {SpanTablePalettised, SpanTable16Bit}) {
    EdgeStepper l = At<TextureColourFogWords>(3 << 16), r = At<TextureColourFogWords>(3 << 16);
    l.w[8] = 100;  // step x
    r.w[8] = -100;
    l.w[15] = 7;  // step fog
    std::fill(Row(), Row() + kWidth, 0x5555);
    RunSpan(R(), half[SpanRowIndex(0, kTexturePlain, kShadeFog)], Row(), &l, &r);
    EXPECT_EQ(l.w[0], (3 << 16) + 100);
    EXPECT_EQ(r.w[0], (3 << 16) - 100);
    EXPECT_EQ(l.w[7], 7);
    for (uint32_t x = 0; x < kWidth; ++x) ASSERT_EQ(Row()[x], 0x5555);
  }
}

TEST_F(SpanTest, PalettisedShadesReadTheirEntries) {
  for (uint32_t x = 0; x < 8; ++x) SetTexel(x, 0, uint8_t(x + 1));
  struct Case {
    const char* name;
    uint16_t flags, paletteOffset;
    int block, textureKind, shade;
    uint32_t flatLevel;
    int32_t level;
    std::vector<uint16_t> expected;  // pixels 0 to 3; texels 1 to 4
  };
  const Case cases[] = {
      {"unlit", 0, 3, kBlockOpaque, kTexturePlain, kShadeUnlit, 0, 0, {1, 2, 3, 4}},
      {"unlit, palette offset",
       kTexturePaletteOffset,
       3,
       kBlockOpaque,
       kTexturePlain,
       kShadeUnlit,
       0,
       0,
       {97, 98, 99, 100}},
      {"flat level", 0, kFullPalette, kBlockOpaque, kTexturePlain, kShadeFlat, 7, 0, {39, 71, 103, 135}},
      {"keyed translucent gouraud, no dither",
       0,
       kFullPalette,
       kBlockTranslucent,
       kTextureKeyed,
       kShadeGouraud,
       0,
       5 << 16 | 0x8000,
       {37, 69, 101, 133}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UseTexture(c.flags, c.paletteOffset);
    R().flatLightLevel = c.flatLevel;
    std::fill(Row(), Row() + kWidth, 0);
    // u runs 0.5 to 3.5 at the pixel centres (from the right end).
    EdgeStepper l = At<TextureColourWords>(0, {{6, 0x8000 - 0x10000}, {3, c.level}});
    EdgeStepper r = At<TextureColourWords>(4 << 16, {{6, 0x38000}, {3, c.level}});
    const SpanRow& row = SpanTablePalettised[SpanRowIndex(c.block, c.textureKind, c.shade)];
    RunSpan(R(), row, Row(), &l, &r);
    for (uint32_t x = 0; x < 4; ++x) EXPECT_EQ(Row()[x], c.expected[x]) << x;
    EXPECT_EQ(Row()[4], 0);
  }
}

// A palette holds only the colours its record promises: lit entries past
// them read the last one, and nothing beyond the block is read.
TEST_F(SpanTest, PaletteReadsStayInsideTheColoursTheRecordHolds) {
  struct Case {
    const char* name;
    uint16_t flags, word;
    uint32_t entries;  // the colours the block holds after the record
    uint8_t texel;
    uint16_t expected;
  };
  const Case cases[] = {
      {"256 plain colours", 0, 0, 256, 200, 255},
      {"not converted: 256 colours whatever the word", kTexturePaletteNotConverted, 256, 256, 200, 255},
      {"offset plain colours", kTexturePaletteOffset, 4, 4 * 32 + 256, 11, 11 * 32 + 7},
      {"offset plain colours, past them", kTexturePaletteOffset, 4, 4 * 32 + 256, 12, 4 * 32 + 255},
      {"a word above 256 converts that many", 0, 300, 300, 9, 9 * 32 + 7},
      {"a word above 256, past them", 0, 300, 300, 10, 299},
      {"33 shades of 256", 0, 256, 256 * 33, 255, 255 * 32 + 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    graphic = IdentityGraphic(c.entries);
    for (uint32_t x = 0; x < 8; ++x) SetTexel(x, 0, c.texel);
    UseTexture(c.flags, c.word);
    R().flatLightLevel = 7;
    std::fill(Row(), Row() + kWidth, 0);
    EdgeStepper l = At<TextureColourWords>(0, {{6, 0}}), r = At<TextureColourWords>(4 << 16, {{6, 4 << 16}});
    RunSpan(R(), SpanTablePalettised[SpanRowIndex(kBlockOpaque, kTexturePlain, kShadeFlat)], Row(), &l, &r);
    for (uint32_t x = 0; x < 4; ++x) EXPECT_EQ(Row()[x], c.expected) << x;
  }
}

TEST_F(SpanTest, DitheredLevelRunsRightToLeft) {
  // d = 58524 x 9^k: 2428, 21852, 60, 540, 4860, -21796 as signed words.
  for (uint32_t x = 0; x < 8; ++x) SetTexel(x, 0, 1);
  UseTexture(0);
  EdgeStepper l = At<TextureColourWords>(0, {{3, 10 << 16}}), r = At<TextureColourWords>(6 << 16, {{3, 10 << 16}});
  RunSpan(R(), SpanTablePalettised[SpanRowIndex(kBlockOpaque, kTexturePlain, kShadeGouraud)], Row(), &l, &r);
  const uint16_t expected[6] = {41, 42, 42, 42, 42, 42};
  for (uint32_t x = 0; x < 6; ++x) EXPECT_EQ(Row()[x], expected[x]) << x;
  EXPECT_EQ(R().ditherWord, uint16_t(-21796));
}

TEST_F(SpanTest, TranslucentGouraudSamplesByAlignedWords) {
  // Texel column c holds c + 1; u is x + 0.5 at pixel x, so an unpaired
  // pixel shows (x + 1) x 32 and a pair shows its right pixel's sample.
  for (uint32_t x = 0; x < 8; ++x) SetTexel(x, 0, uint8_t(x + 1));
  struct Case {
    const char* name;
    int textureKind;
    uint32_t xl, xr;
    std::vector<uint16_t> expected;  // pixels 0 to 5
  };
  const Case cases[] = {
      {"four pixels", kTexturePlain, 1, 5, {0, 64, 128, 128, 160, 0}},
      {"keyed twin samples every pixel", kTextureKeyed, 1, 5, {0, 64, 96, 128, 160, 0}},
      {"two pixels in one word", kTexturePlain, 2, 4, {0, 0, 128, 128, 0, 0}},
      {"two pixels in two words", kTexturePlain, 3, 5, {0, 0, 0, 128, 160, 0}},
      {"one pixel", kTexturePlain, 3, 4, {0, 0, 0, 128, 0, 0}},
  };
  UseTexture(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::fill(Row(), Row() + kWidth, 0);
    EdgeStepper l = At<TextureColourWords>(int32_t(c.xl << 16), {{6, int32_t(c.xl << 16) - 0x8000}});
    EdgeStepper r = At<TextureColourWords>(int32_t(c.xr << 16), {{6, int32_t(c.xr << 16) - 0x8000}});
    RunSpan(R(), SpanTablePalettised[SpanRowIndex(kBlockTranslucent, c.textureKind, kShadeGouraud)], Row(), &l, &r);
    for (uint32_t x = 0; x < 6; ++x) EXPECT_EQ(Row()[x], c.expected[x]) << x;
  }
}

TEST_F(SpanTest, WideTexelPlusLightKeepsItsCarryOnlyWhenHalved) {
  SetTexel16(0, 0, 0xF800);
  UseTexture(kTexture16Bit);
  for (int block = 0; block < 4; ++block) {
    EdgeStepper l = At<TextureColourWords>(0, {{0, 128 << 16 | 0x8000}});
    EdgeStepper r = At<TextureColourWords>(1 << 16, {{0, 128 << 16 | 0x8000}});
    Row()[0] = 0x1111;
    RunSpan(R(), SpanTable16Bit[SpanRowIndex(block, kTexturePlain, kShadeGouraud)], Row(), &l, &r);
    EXPECT_EQ(Row()[0], block == 0 ? 0x3800 : 0x9800) << block;
  }
}

TEST_F(SpanTest, KeyedRowsLeaveZeroTexelsAlone) {
  for (const SpanRow* half : {SpanTablePalettised, SpanTable16Bit}) {
    UseTexture(half == SpanTable16Bit ? kTexture16Bit : 0);
    for (int block = 0; block < 4; ++block) {
      for (int shade = 0; shade < 4; ++shade) {
        SCOPED_TRACE(testing::Message() << "block " << block << " shade " << shade);
        for (uint32_t x = 0; x < kWidth; ++x) Row()[x] = uint16_t(x * 77);
        EdgeStepper l = At<TextureColourFogWords>(0, {{3, 0x8000}, {8, 0x8000}});
        EdgeStepper r = At<TextureColourFogWords>(60 << 16, {{6, 60 << 16}, {3, 0x8000}, {8, 0x8000}});
        RunSpan(R(), half[SpanRowIndex(block, kTextureKeyed, shade)], Row(), &l, &r);
        for (uint32_t x = 0; x < kWidth; ++x) ASSERT_EQ(Row()[x], uint16_t(x * 77)) << x;
      }
    }
  }
}

TEST_F(SpanTest, FogAmountsReadTheRampEnds) {
  // Ramp entry i (from -1) is marked by a value that survives the masks.
  auto mark = [](int i) -> uint32_t { return i < 14 ? uint32_t(i + 2) << 1 : 0x80u | uint32_t(i - 13) << 1; };
  for (int i = -1; i <= 16; ++i) FogRamp[i] = mark(i);
  struct Case {
    const SpanRow* half;
    uint8_t amount;
    std::vector<int> entries;
  };
  const Case cases[] = {
      {SpanTablePalettised, 0, {-1, 0}},
      {SpanTablePalettised, 255, {15, 16}},
      {SpanTable16Bit, 0, {-1}},
      {SpanTable16Bit, 255, {14}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.half == SpanTable16Bit ? "16-bit" : "palettised") << " amount "
                                    << int(c.amount));
    UseTexture(c.half == SpanTable16Bit ? kTexture16Bit : 0);  // texel 0, entry 0: black
    const int32_t fog = int32_t(c.amount) << 16 | 0x8000;
    EdgeStepper l = At<TextureColourFogWords>(0, {{3, 0x8000}, {8, fog}});
    EdgeStepper r = At<TextureColourFogWords>(100 << 16, {{3, 0x8000}, {8, fog}});
    RunSpan(R(), c.half[SpanRowIndex(kBlockOpaque, kTexturePlain, kShadeFog)], Row(), &l, &r);
    std::vector<bool> seen(c.entries.size(), false);
    for (uint32_t x = 0; x < 100; ++x) {
      bool found = false;
      for (size_t k = 0; k < c.entries.size(); ++k)
        if (Row()[x] == mark(c.entries[k])) found = seen[k] = true;
      ASSERT_TRUE(found) << x << ": " << Row()[x];
    }
    for (size_t k = 0; k < seen.size(); ++k) EXPECT_TRUE(seen[k]) << c.entries[k];
  }
  software::ResetFogRamp();
}

TEST_F(SpanTest, TexelReadsStayInsideTheTextureMemory) {
  // A texture of the last two rows of the memory.
  constexpr uint32_t kTexels = 9 * 2048;
  std::vector<uint8_t> small(kTexels + 2 * 2048, 0);
  // The texels a wild coordinate can reach: row 1, column 0 (u >= 0) and
  // column 2047 (u wrapped below zero).
  small[kTexels + 2048] = 7;
  small[kTexels + 2048 + 2047] = 9;
  TextureMemory = {small.data(), uint32_t(small.size())};
  Resolve({0, 0, 0, kFullPalette, kTexels, kPaletteAt, 64, 2, 0, 0});
  struct Case {
    const char* name;
    int32_t v;
  };
  for (const Case c : {Case{"row 1", 1 << 16}, Case{"row far beyond", 0x7FFF0000}}) {
    SCOPED_TRACE(c.name);
    // u from 0 to 10 raw units over 100 pixels, drawn from the right: the
    // floor step of -1 runs u down to -89.
    EdgeStepper l = At<TextureWords>(0, {{6, 0}, {7, c.v}}), r = At<TextureWords>(100 << 16, {{6, 10}, {7, c.v}});
    RunSpan(R(), SpanTablePalettised[SpanRowIndex(0, kTexturePlain, kShadeUnlit)], Row(), &l, &r);
    for (uint32_t x = 0; x < 100; ++x) ASSERT_EQ(Row()[x], x >= 89 ? 7 : 9) << x;
  }
  // Below level 0.5 the dither would reach entry -1 of texel 1's levels.
  small[kTexels + 2048] = 1;
  for (int block : {kBlockOpaque, kBlockAdditive}) {
    EdgeStepper l = At<TextureColourWords>(0, {{7, 1 << 16}}), r = At<TextureColourWords>(100 << 16, {{7, 1 << 16}});
    std::fill(Row(), Row() + kWidth, 0);
    RunSpan(R(), SpanTablePalettised[SpanRowIndex(block, kTexturePlain, kShadeGouraud)], Row(), &l, &r);
    for (uint32_t x = 0; x < 100; ++x) ASSERT_NE(Row()[x], block == 0 ? 31 : Span_SatAdd(31, 0)) << x;
  }
}

// A Graphic record of one entry followed by a palette of random colours.
std::vector<uint8_t> RandomGraphic(std::mt19937& random) {
  std::vector<uint8_t> graphic(kPaletteAt + 2 * kPaletteEntries, 0);
  graphic[1] = kNoTexture;
  for (uint32_t i = kPaletteAt; i < graphic.size(); ++i) graphic[i] = uint8_t(random());
  return graphic;
}

// Makes the record's entry a 256 x 64 texture at the start of the texture
// memory, of 8-bit texels (half 0) or 16-bit ones (half 1), current.
bool UseHalf(Renderer& r, std::vector<uint8_t>& graphic, int half) {
  const TextureEntry t{0, 0, uint16_t(half ? kTexture16Bit : 0), kFullPalette, 0, half ? 0u : kPaletteAt, 256, 64,
                       0, 0};
  std::memcpy(graphic.data() + 4, &t, sizeof t);
  r.currentTextureEntry = t;
  return SpanTexture_Resolve(&r.spanTexture, GraphicRecord{graphic.data()}, t);
}

// Every wide run the processor has draws what the one-pixel loops draw:
// every row of both halves, random spans, texels, colours, destinations,
// levels and fog amounts (mostly inside the unchecked ranges, some beyond;
// some along one texture row, as a magnified texture's spans are), both
// pixel layouts. The same dither word and steppers must come out.
TEST(SpanWidePixels, DrawTheSameBytesAsTheBaselineLoops) {
  if (!Span_WidePixelsSupported()) GTEST_SKIP() << "no AVX2 on this processor";
  constexpr uint32_t kRows = 64, kSpanWidth = 160;
  std::mt19937 random(1234);
  std::vector<uint8_t> memory(kRows * 2048);
  for (uint8_t& b : memory) b = uint8_t(random() % 4 == 0 ? 0 : random());
  std::vector<uint8_t> graphic = RandomGraphic(random);
  TextureMemory = {memory.data(), uint32_t(memory.size())};
  for (platform::PixelFormat format : {platform::PixelFormat::Rgb565, platform::PixelFormat::Rgb555}) {
    RendererFrame rf(kSpanWidth, 1, format);
    rf.Lock();
    Renderer& r = *rf.renderer;
    uint16_t* row = reinterpret_cast<uint16_t*>(rf.frame.display.frameBuffer);
    r.SetFogColour(format == platform::PixelFormat::Rgb565 ? 0x8C51 : 0x4631);
    for (int half = 0; half < 2; ++half) {
      ASSERT_TRUE(UseHalf(r, graphic, half));
      const SpanRow* table = half ? SpanTable16Bit : SpanTablePalettised;
      for (int index = 0; index < kSpanRowsPerHalf; ++index) {
        SCOPED_TRACE(testing::Message() << FormatName(format) << " half " << half << " row " << index);
        for (int trial = 0; trial < 40; ++trial) {
          // Steppers with every word at a random value in its range.
          EdgeStepper left{}, right{};
          const bool wild = trial % 8 == 7;
          const int32_t xl = int32_t(random() % kSpanWidth), xr = int32_t(random() % (kSpanWidth + 1));
          auto word = [&](int32_t low, int32_t high) {
            return wild ? int32_t(random()) : low + int32_t(random() % uint32_t(high - low));
          };
          for (EdgeStepper* s : {&left, &right}) {
            for (int32_t& w : s->w) w = int32_t(random());
            s->w[0] = (s == &left ? xl : std::max(xl, xr)) << 16 | int32_t(random() & 0xFFFF);
            // u, v, level and fog at the stepper places of the fullest kind;
            // the rows of other kinds read the same places as other words,
            // which the comparison covers just as well.
            s->w[1] = word(0, 256 << 16);
            s->w[2] = word(0, 64 << 16);
            s->w[6] = word(32768, 31 << 16);
            s->w[7] = word(1 << 19, 16 << 20);
          }
          if (trial % 4 == 1 || trial % 4 == 3) {
            // One texture row, at most 64 texels along it, or at most 16 (a
            // magnified texture, whose blocks share their texels).
            const int32_t reach = trial % 4 == 1 ? 64 << 16 : 16 << 16;
            right.w[2] = left.w[2];
            right.w[1] = int32_t(std::clamp<int64_t>(
                int64_t(left.w[1]) + int32_t(random() % uint32_t(2 * reach)) - reach, 0, (256 << 16) - 1));
          }
          if (!wild && trial % 3 != 0) {
            // Levels that stay within a half or two and a half of each other
            // along the span (the dithered levels two or more), some at the
            // top or bottom of the range.
            const int32_t reach = trial % 3 == 1 ? 1 << 15 : 5 << 15;
            if (trial % 5 == 0) left.w[6] = (31 << 16) - 1 - int32_t(random() % uint32_t(reach));
            if (trial % 5 == 1) left.w[6] = 32768 + int32_t(random() % uint32_t(reach));
            right.w[6] = std::clamp(left.w[6] + int32_t(random() % uint32_t(2 * reach)) - reach, 32768, (31 << 16) - 1);
          }
          const uint16_t dither = uint16_t(random());
          std::vector<uint16_t> destination(kSpanWidth);
          for (uint16_t& d : destination) d = uint16_t(random());
          constexpr int kLevels = kSpanPixelsAvx512 + 1;
          uint16_t drawn[kLevels][kSpanWidth];
          uint16_t words[kLevels];
          EdgeStepper after[kLevels][2];
          for (int wide = 0; wide <= Span_PixelRunsSupported(); ++wide) {
            Span_SetPixelRuns(wide);
            std::copy(destination.begin(), destination.end(), row);
            EdgeStepper l = left, rr = right;
            r.ditherWord = dither;
            r.flatLightLevel = uint32_t(trial % 32);
            table[index].Span(r, reinterpret_cast<uint8_t*>(row), &l, &rr);
            std::copy(row, row + kSpanWidth, drawn[wide]);
            words[wide] = r.ditherWord;
            after[wide][0] = l;
            after[wide][1] = rr;
          }
          for (int wide = 1; wide <= Span_PixelRunsSupported(); ++wide) {
            ASSERT_EQ(std::memcmp(drawn[0], drawn[wide], sizeof drawn[0]), 0) << "trial " << trial << " runs " << wide;
            ASSERT_EQ(words[0], words[wide]) << "trial " << trial << " runs " << wide;
            ASSERT_EQ(std::memcmp(after[0], after[wide], sizeof after[0]), 0) << "trial " << trial << " runs " << wide;
          }
        }
      }
    }
    software::ResetFogRamp();
  }
  Span_SetWidePixels(true);
  TextureMemory = {nullptr, 0};
}

// A row's spans over a run of rows in one call (which checks the texel,
// level and fog bounds once for the run) draw what its span draws row by
// row, with every run the processor has: runs whose words stay inside the
// bounds, and runs whose last rows or last pixels cross one (a texel row or
// column past the texture, u a few units under 0 where the palettised rows
// step it rounded down, a level or fog amount past its ends). The texture
// memory is followed by other bytes, so an unchecked read past it draws
// other pixels.
TEST(SpanRowsOfARun, DrawWhatTheSpansDrawRowByRow) {
  constexpr uint32_t kRows = 64, kWidth = 160, kMaxRun = 12;
  std::mt19937 random(58);
  std::vector<uint8_t> memory((kRows + 32) * 2048);
  for (uint8_t& b : memory) b = uint8_t(random() % 4 == 0 ? 0 : random());
  std::vector<uint8_t> graphic = RandomGraphic(random);
  TextureMemory = {memory.data(), kRows * 2048};
  const EdgeKind kinds[] = {EdgeKind::Plain,   EdgeKind::Colour,        EdgeKind::ColourFog,
                            EdgeKind::Texture, EdgeKind::TextureColour, EdgeKind::TextureColourFog};
  const int counts[] = {1, 5, 6, 3, 7, 8};
  RendererFrame rf(kWidth, kMaxRun, platform::PixelFormat::Rgb565);
  rf.Lock();
  Renderer& r = *rf.renderer;
  uint16_t* frame = reinterpret_cast<uint16_t*>(rf.frame.display.frameBuffer);
  const int32_t pitch = int32_t(rf.frame.display.pitch);
  r.SetFogColour(0x8C51);
  for (int half = 0; half < 2; ++half) {
    ASSERT_TRUE(UseHalf(r, graphic, half));
    const SpanRow* table = half ? SpanTable16Bit : SpanTablePalettised;
    for (int index = 0; index < kSpanRowsPerHalf; ++index) {
      const SpanRow& row = table[index];
      ASSERT_NE(row.Rows, nullptr);
      int count = 0;
      for (int k = 0; k < 6; ++k)
        if (EdgeStep_Operations(kinds[k]).ClipEdgeX == row.ClipEdgeX) count = counts[k];
      ASSERT_NE(count, 0);
      for (int trial = 0; trial < 60; ++trial) {
        SCOPED_TRACE(testing::Message() << "half " << half << " row " << index << " trial " << trial);
        const int32_t rows = 1 + int32_t(random() % kMaxRun);
        // Each word's value at the first row and at the last, inside its
        // range (u, v, level and fog at the fullest kind's places, as in
        // the test above), and in some trials one word just past it.
        struct Range {
          int64_t low, high;
        };
        // The bounds: texel columns and rows, levels, and fog amounts as
        // each half's unchecked loop takes them.
        const int64_t columns = half ? 1024 : 2048, fogLow = half ? 0 : -(1 << 19),
                      fogHigh = half ? 17 << 20 : (16 << 20) + 16;
        const Range ranges[] = {
            {0, int64_t(kWidth) << 16},  {0, columns << 16}, {0, 64 << 16}, {0, 1 << 24}, {0, 1 << 24}, {0, 1 << 24},
            {32768, (32 << 16) - 32768}, {fogLow, fogHigh}};
        const int crossing = trial % 3 == 2 ? 1 + int(random() % 7) : -1;
        EdgeStepper a{}, b{};
        for (EdgeStepper* s : {&a, &b}) {
          for (int i = 0; i < count; ++i) {
            const Range& g = ranges[i];
            auto inside = [&] { return g.low + int64_t(random() % uint64_t(g.high - g.low)); };
            int64_t first = inside(), last = inside();
            if (i == 1 && trial % 5 == 1) first = int64_t(random() % 64);  // u at column 0
            const uint64_t beyond = 1 + random() % uint64_t((g.high - g.low) / 4);
            if (i == crossing && s == &b) last = random() % 2 ? g.high - 1 + beyond : g.low - beyond;
            if (i == 0) last = std::clamp<int64_t>(last, 0, (int64_t(kWidth) << 16) - 1);
            s->w[i] = int32_t(first);
            s->w[count + i] = rows > 1 ? int32_t((last - first) / (rows - 1)) : int32_t(random());
          }
        }
        const uint16_t dither = uint16_t(random());
        std::vector<uint16_t> destination(size_t(pitch / 2) * kMaxRun);
        for (uint16_t& d : destination) d = uint16_t(random());
        for (int wide = 0; wide <= Span_PixelRunsSupported(); ++wide) {
          Span_SetPixelRuns(wide);
          uint16_t drawn[2][kMaxRun * 1024];
          uint16_t words[2];
          EdgeStepper after[2][2];
          for (int once = 0; once < 2; ++once) {
            std::copy(destination.begin(), destination.end(), frame);
            EdgeStepper sa = a, sb = b;
            r.ditherWord = dither;
            r.flatLightLevel = uint32_t(trial % 32);
            auto* at = reinterpret_cast<uint8_t*>(frame);
            if (once) {
              row.Rows(r, at, pitch, rows, &sa, &sb);
            } else {
              for (int32_t k = 0; k < rows; ++k, at += pitch)
                sa.w[0] < sb.w[0] ? row.Span(r, at, &sa, &sb) : row.Span(r, at, &sb, &sa);
            }
            std::copy(frame, frame + destination.size(), drawn[once]);
            words[once] = r.ditherWord;
            after[once][0] = sa;
            after[once][1] = sb;
          }
          ASSERT_EQ(std::memcmp(drawn[0], drawn[1], destination.size() * 2), 0) << "runs " << wide;
          ASSERT_EQ(words[0], words[1]) << "runs " << wide;
          ASSERT_EQ(std::memcmp(after[0], after[1], sizeof after[0]), 0) << "runs " << wide;
        }
      }
    }
  }
  Span_SetWidePixels(true);
  TextureMemory = {nullptr, 0};
}

// Every row's edge set-up, with each run the processor has, steps as the
// edge kind's own does: any words (both ends of the range), any row count
// (inside the reciprocal table and past it), and none for an edge going up.
TEST(SpanRowEdges, EverySetUpStepsAsItsEdgeKind) {
  struct Kind {
    EdgeKind kind;
    int words;
  };
  const Kind kinds[] = {{EdgeKind::Plain, 1},   {EdgeKind::Colour, 5},        {EdgeKind::ColourFog, 6},
                        {EdgeKind::Texture, 3}, {EdgeKind::TextureColour, 7}, {EdgeKind::TextureColourFog, 8}};
  std::mt19937 random(5);
  const int32_t ends[] = {INT32_MIN, INT32_MIN + 1, -1, 0, 1, INT32_MAX - 1, INT32_MAX};
  const auto word = [&] { return random() % 4 == 0 ? ends[random() % 7] : int32_t(random()); };
  for (int wide = 0; wide <= Span_PixelRunsSupported(); ++wide) {
    Span_SetPixelRuns(wide);
    for (const SpanRow* half : {SpanTablePalettised, SpanTable16Bit}) {
      for (int index = 0; index < kSpanRowsPerHalf; ++index) {
        const SpanRow& row = half[index];
        const Kind* kind = nullptr;
        for (const Kind& k : kinds)
          if (EdgeStep_Operations(k.kind).ClipEdgeX == row.ClipEdgeX) kind = &k;
        ASSERT_NE(kind, nullptr) << "row " << index;
        const SetupEdgeFunction own = EdgeStep_Operations(kind->kind).SetupEdge;
        for (int trial = 0; trial < 200; ++trial) {
          ScanVertex from, to;
          for (int w = 0; w < 9; ++w) {
            from.w[w] = word();
            to.w[w] = word();
          }
          const int32_t rows[] = {0, 1, 7, 2560, 2561, 100000, -1};
          from.w[kVertexY] = int32_t(random() % 1000) - 500;
          to.w[kVertexY] = from.w[kVertexY] + rows[trial % 7];
          EdgeStepper a, b;
          for (int w = 0; w < 16; ++w) a.w[w] = b.w[w] = int32_t(0x5A5A0000 + w);
          row.SetupEdge(&a, &from, &to);
          own(&b, &from, &to);
          ASSERT_EQ(std::memcmp(a.w, b.w, sizeof(int32_t) * 2 * size_t(kind->words)), 0)
              << "runs " << wide << " row " << index << " trial " << trial;
        }
      }
    }
  }
  Span_SetWidePixels(true);
}

}  // namespace
