// TextBox_Draw over a font built in memory: the shadow pass at (+1, +1) in
// Shade 7's colour before the text in the box's colour, centring, and the
// right string ending at the box's right edge.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/base/Menu.h"
#include "kit/Windows/Graph2D/Polygon.h"
#include "kit/font/Font.h"
#include "support/TestResources.h"
#include "tests/kit/Windows/Graph2D/RendererFrame.h"

namespace {

constexpr uint32_t kGlyphs = 128, kScale = 100;

struct Quad {
  int16_t left;
  uint8_t light[3];
  uint32_t flags;
};
std::vector<Quad> Quads;

void RecordQuad(Renderer&, void* arguments) {
  const uint8_t* rec = static_cast<const uint8_t*>(arguments);
  const PrimitiveLayout l = Primitive_Layout(kPrimTexLit, 4);
  Quad q{};
  std::memcpy(&q.left, rec, 2);
  std::memcpy(q.light, rec + l.lights, 3);
  std::memcpy(&q.flags, rec + l.flags, 4);
  // Only the body pass of each glyph counts here.
  if (q.flags == 0) Quads.push_back(q);
}

// One Graphic record for every glyph: a 24 x 30 texture, drawn 6 x 8.
std::vector<uint8_t> GlyphGraphic = [] {
  std::vector<uint8_t> g(4 + 28, 0);
  const TextureEntry t{0, 0, 0, 0, 0, 0, 24, 30, 0, 0};
  std::memcpy(g.data() + 4, &t, sizeof t);
  return g;
}();

class TextBoxTest : public ::testing::Test {
 protected:
  TextBoxTest() : rf(256, 64, platform::PixelFormat::Rgb565) {
    table = SoftwareRendererTable;
    table.slots[int(kSlotFirstQuad) + int(kPrimTexLit)] = RecordQuad;
    rf.renderer->SetTable(&table);
    Quads.clear();
    EXPECT_EQ(FontModule_Init(), nullptr);
    // Every glyph advances 8 pixels (800 pen units at scale 100).
    font.assign(64 + kGlyphs * 8 + kGlyphs * 4, 0);
    const uint32_t header[16] = {0, 1, kGlyphs, 0, kScale, 1000, 200, 0, 0, 0, 'z', '?', 1, 1, 64, 64 + kGlyphs * 8};
    std::memcpy(font.data(), header, sizeof header);
    for (uint32_t c = 0; c < kGlyphs; ++c) {
      const int16_t m[4] = {800, 0, 0, 0};
      std::memcpy(font.data() + 64 + 8 * c, m, 8);
      const uint32_t entry = 1;
      std::memcpy(font.data() + 64 + kGlyphs * 8 + 4 * c, &entry, 4);
    }
    resources.Type(4).GrowSlots(1);
    resources.Type(4).slots[0] = font.data();
    resources.Type(3).GrowSlots(2);
    resources.Type(3).slots[1] = GlyphGraphic.data();
    resources.Type(6).GrowSlots(8);
    resources.Type(6).slots[7] = shade;
  }

  testresources::Installed resources;
  RendererFrame rf;
  RendererTable table;
  std::vector<uint8_t> font;
  uint8_t shade[4] = {10, 20, 30, 0};
};

TEST_F(TextBoxTest, TheShadowComesFirstOneDownAndRightInShadeSeven) {
  TextBox box{20, 30, 100, 20, 0xFFFF, 0, 0, 0x605040, 0};
  TextBox_Draw(rf.renderer, &box, "AB", nullptr);
  ASSERT_EQ(Quads.size(), 4u);  // shadow A, B, then A, B
  EXPECT_EQ(Quads[0].left, 21);
  EXPECT_EQ(Quads[1].left, 29);
  EXPECT_EQ(Quads[2].left, 20);
  EXPECT_EQ(Quads[3].left, 28);
  EXPECT_EQ(std::vector<uint8_t>(Quads[0].light, Quads[0].light + 3), (std::vector<uint8_t>{10, 20, 30}));
  EXPECT_EQ(std::vector<uint8_t>(Quads[2].light, Quads[2].light + 3), (std::vector<uint8_t>{0x40, 0x50, 0x60}));
  EXPECT_EQ(box.widthUsed, 16u);
}

TEST_F(TextBoxTest, CentredLeftAndARightStringEndingAtTheRightEdge) {
  TextBox box{100, 30, 100, 20, 0xFFFF, kBoxCentred | kBoxNoShadow, 0, 0x808080, 0};
  TextBox_Draw(rf.renderer, &box, "ABCD", "XY");
  ASSERT_EQ(Quads.size(), 6u);
  EXPECT_EQ(Quads[0].left, 100 - 16);  // centred on x: half of 32 pixels to the left
  // The right string: 16 pixels wide, ending at 100 + 100.
  EXPECT_EQ(Quads[4].left, 184);
  EXPECT_EQ(Quads[5].left, 192);
  EXPECT_EQ(box.widthUsed, 100u);
}

}  // namespace
