// Bitmap text: the glyph quads it hands to the renderer, the pen it writes
// back, wrapping, reveal and the width measure, over a font built in memory.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "GraphicRecordWriter.h"
#include "kit/Windows/Graph2D/Polygon.h"
#include "kit/font/Font.h"
#include "tests/kit/Windows/Graph2D/RendererFrame.h"

namespace {

constexpr uint32_t kGlyphs = 128, kScale = 100;

struct Quad {
  int16_t x[4], y[4];
  uint32_t flags;
  uint8_t light[3];
};
std::vector<Quad> Quads;
std::vector<uint32_t> Entries;

void RecordQuad(Renderer&, void* arguments) {
  const uint8_t* rec = static_cast<const uint8_t*>(arguments);
  const PrimitiveLayout l = Primitive_Layout(kPrimTexLit, 4);
  Quad q{};
  for (int k = 0; k < 4; ++k) {
    std::memcpy(&q.x[k], rec + 8 * k, 2);
    std::memcpy(&q.y[k], rec + 8 * k + 2, 2);
    int32_t depth;
    std::memcpy(&depth, rec + 8 * k + 4, 4);
    EXPECT_EQ(depth, 64);
  }
  std::memcpy(&q.flags, rec + l.flags, 4);
  std::memcpy(q.light, rec + l.lights, 3);
  Quads.push_back(q);
}

// One Graphic record whose first texture is 24 x 30: glyph quads of 6 x 8.
std::vector<uint8_t> GlyphGraphic =
    databuilder::GraphicRecordWriter().Variants(0, 0).Entry({0, 0, 0, 0, 0, 0, 24, 30, 0, 0}).Bytes();
const uint8_t* Glyph(uint32_t entry) {
  Entries.push_back(entry);
  return GlyphGraphic.data();
}

class FontTest : public ::testing::Test {
 protected:
  FontTest() : rf(64, 64, platform::PixelFormat::Rgb565) {
    table = SoftwareRendererTable;
    table.slots[int(kSlotFirstQuad) + int(kPrimTexLit)] = RecordQuad;
    rf.renderer->SetTable(&table);
    Quads.clear();
    Entries.clear();
    EXPECT_EQ(FontModule_Init(), nullptr);
    Build(1, 1);
  }
  // Codes above 'z' are drawn as "!", "#" has no glyph and becomes "?".
  void Build(uint32_t kind, uint32_t columns) {
    bytes.assign(64 + kGlyphs * 8 + kGlyphs * 4 * columns, 0);
    const uint32_t header[16] = {0, kind, kGlyphs, 0,   kScale,  1000, 200, 0,
                                 0, 0,    'z',     '?', columns, 1,    64,  64 + kGlyphs * 8};
    std::memcpy(bytes.data(), header, sizeof header);
    for (uint32_t c = 0; c < kGlyphs; ++c) SetMetrics(c, 800, 100, 1, -2);
    for (uint32_t set = 0; set < columns; ++set)
      for (uint32_t c = 1; c < kGlyphs; ++c) SetEntry(set * kGlyphs + c, c == '#' ? 0 : set * 1000 + c);
  }
  void SetMetrics(uint32_t c, int16_t advance, int16_t spacing, int16_t dx, int16_t dy) {
    const int16_t m[4] = {advance, spacing, dx, dy};
    std::memcpy(bytes.data() + 64 + 8 * c, m, 8);
  }
  void SetEntry(uint32_t index, uint32_t entry) { std::memcpy(bytes.data() + 64 + kGlyphs * 8 + 4 * index, &entry, 4); }
  TextRecord Record(const char* text, int32_t x, int32_t y) {
    TextRecord r{};
    r.text = text;
    r.x = x;
    r.y = y;
    r.font = Font{bytes.data()};
    r.colour = {200, 100, 50, 0};
    r.glyphGraphic = Glyph;
    r.firstColour = {1, 2, 3, 0};
    return r;
  }

  RendererFrame rf;
  RendererTable table;
  std::vector<uint8_t> bytes;
};

TEST_F(FontTest, TwoPassQuarterSizeGlyphsAndPenWriteBack) {
  TextRecord r = Record("Ab", 10, 20);
  rf.renderer->DrawText(&r);
  ASSERT_EQ(Quads.size(), 4u);
  // "A": pen (1000, 2000) plus offsets (100, -200) pen units: (11, 18).
  const int16_t lefts[2] = {11, 20};
  for (int g = 0; g < 2; ++g) {
    for (int pass = 0; pass < 2; ++pass) {
      const Quad& q = Quads[2 * g + pass];
      EXPECT_EQ(q.x[0], lefts[g]);
      EXPECT_EQ(q.x[1], lefts[g] + 6);
      EXPECT_EQ(q.x[2], lefts[g] + 6);
      EXPECT_EQ(q.x[3], lefts[g]);
      EXPECT_EQ(q.y[0], 10);
      EXPECT_EQ(q.y[1], 10);
      EXPECT_EQ(q.y[2], 18);
      EXPECT_EQ(q.y[3], 18);
      EXPECT_EQ(q.flags, pass == 0 ? 1u : 0u);
      const uint8_t expected[3] = {uint8_t(pass ? 200 : 128), uint8_t(pass ? 100 : 128), uint8_t(pass ? 50 : 128)};
      EXPECT_EQ(0, std::memcmp(q.light, expected, 3));
    }
  }
  EXPECT_EQ(r.x, 28);
  EXPECT_EQ(r.y, 20);
  EXPECT_EQ(r.firstColour.red, 1);  // the caller's word 8 is left alone
  // With flag bit 0 the record's own first-pass colour is used.
  Quads.clear();
  r.flags = kTextHasFirstColour;
  Font_DrawText(*rf.renderer, &r);
  ASSERT_EQ(Quads.size(), 4u);
  EXPECT_EQ(Quads[0].light[2], 3);
}

TEST_F(FontTest, SubstitutedCodes) {
  const std::string text = {'\xC8', '#', 'z', '\x7F'};
  TextRecord r = Record(text.c_str(), 0, 0);
  Font_DrawText(*rf.renderer, &r);
  EXPECT_EQ(Entries, (std::vector<uint32_t>{'!', '?', 'z', '!'}));
}

TEST_F(FontTest, EmptyTextCutsThePenTo16Bits) {
  TextRecord r = Record("", 40000, -3);
  Font_DrawText(*rf.renderer, &r);
  EXPECT_TRUE(Quads.empty());
  EXPECT_EQ(r.x, -25536);
  EXPECT_EQ(r.y, -3);
  r.text = nullptr;
  Font_DrawTextWrapped(*rf.renderer, &r);
  EXPECT_TRUE(Quads.empty());
}

TEST_F(FontTest, Width) {
  SetMetrics(0x7B, 3000, 7, 0, 0);  // above the highest code, with metrics of its own
  struct Case {
    std::string text;
    int32_t width;
  };
  const Case cases[] = {
      {"", 0},       {"A", 8},  // no spacing after the last character
      {"Ab", 17},               // 900 + 800 pen units
      {"\x7B", 30},             // its own metrics
      {"A\xC8", 17},            // beyond the metrics table: measured as the "!" drawn
  };
  for (const Case& c : cases) EXPECT_EQ(Font_GetTextWidth(c.text.c_str(), Font{bytes.data()}), c.width) << c.text;
}

TEST_F(FontTest, WrapsAWordThatEndsBeyondTheWidth) {
  struct Case {
    const char* name;
    int16_t lastAdvance;
    bool moves;
  };
  // "ab cd": the second word starts at 2700 and ends at 2700 + 900 + the
  // advance of "d"; the wrap width is 45 pixels, 4500 pen units.
  for (const Case c : {Case{"ends on the width", 800, false}, Case{"one pen unit beyond", 801, true}}) {
    SCOPED_TRACE(c.name);
    Quads.clear();
    SetMetrics('d', c.lastAdvance, 100, 0, 0);
    TextRecord r = Record("ab cd", 0, 30);
    r.wrapWidth = 45;
    Font_DrawTextWrapped(*rf.renderer, &r);
    ASSERT_EQ(Quads.size(), 10u);
    const Quad& cQuad = Quads[6];
    EXPECT_EQ(cQuad.x[0], c.moves ? 1 : 28);   // an x offset of 100 pen units
    EXPECT_EQ(cQuad.y[3], c.moves ? 40 : 28);  // a line advance of 1200 pen units
    EXPECT_EQ(r.y, c.moves ? 42 : 30);
  }
}

TEST_F(FontTest, Reveal) {
  struct Case {
    int32_t time;
    size_t drawn;
    std::vector<uint8_t> reds;  // body light of each drawn character
  };
  const Case cases[] = {
      {0, 0, {}},
      {25, 1, {206}},       // 200 x 132 / 128
      {50, 2, {255, 206}},  // 200 x 176 / 128 limited to 255
      {1000, 5, {200, 200, 200, 200, 200}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.time);
    Quads.clear();
    TextRecord r = Record("ab cd", 0, 30);
    r.wrapWidth = 100;
    r.flags = kTextReveal;
    r.revealTime = c.time;
    Font_DrawTextWrapped(*rf.renderer, &r);
    ASSERT_EQ(Quads.size(), 2 * c.drawn);
    for (size_t k = 0; k < c.drawn; ++k) EXPECT_EQ(Quads[2 * k + 1].light[0], c.reds[k]) << k;
    EXPECT_EQ(r.x, 45);  // the pen passes every character
  }
}

TEST_F(FontTest, SubPixelSetsLeftOfTheOrigin) {
  Build(2, 2);
  SetMetrics('a', 850, 0, 0, 0);
  // The pen starts at -5000 (set 0) and moves to -4150, half a pixel on.
  TextRecord r = Record("ab", -50, 4);
  Font_DrawText(*rf.renderer, &r);
  EXPECT_EQ(Entries, (std::vector<uint32_t>{'a', 1000 + 'b'}));
}

}  // namespace
