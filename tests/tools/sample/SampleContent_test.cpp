// The sample font as the software renderer lights it: glyph texels are
// coverage steps whose shade sets hold a lit grey for every light level, so
// a text's Shade shows through the 8-bit lit rows as well as the 3D ones;
// and the flags, whose 16-bit texels the page's lights add to.
#include "SampleContent.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "SampleSet.h"

namespace db = databuilder;

namespace {

uint32_t GreyOf(uint16_t colour) { return colour & 31; }

TEST(SampleContentTest, GlyphShadeSetsLightEveryCoverageStep) {
  const std::vector<uint16_t> palette = db::SampleGlyphPalette();
  constexpr uint32_t n = db::kSampleGlyphLevels;
  // n shade sets of 32, then 256 plain colours: the loader's bound for a
  // palette offset of n.
  ASSERT_EQ(palette.size(), 32u * n + 256u);
  for (uint32_t t = 0; t < n; ++t) {
    SCOPED_TRACE(t);
    const uint16_t plain = palette[32 * n + t];
    EXPECT_EQ(plain & 0x7FFF, GreyOf(plain) * 0x0421u);  // grey
    // The brightest light (level 31) shows the texel's grey; dimmer ones
    // darken it, down to black at level 0.
    EXPECT_EQ(palette[t * 32 + 31], plain);
    EXPECT_EQ(palette[t * 32], 0);
    for (uint32_t level = 1; level < 32; ++level)
      EXPECT_GE(GreyOf(palette[t * 32 + level]), GreyOf(palette[t * 32 + level - 1]));
  }
  EXPECT_EQ(GreyOf(palette[32 * n + n - 1]), 31u);
  // Shade 37's light (level 28) shows a full stroke dimmer than Shade 3's
  // (level 31); half the light, half the white.
  EXPECT_EQ(GreyOf(palette[(n - 1) * 32 + 28]), 28u);
  EXPECT_EQ(GreyOf(palette[(n - 1) * 32 + 14]), 14u);
}

TEST(SampleContentTest, GlyphTexelsStayInsideTheShadeSets) {
  db::GraphicSet graphics;
  const db::GraphicFile kit{0};
  const int32_t palette = graphics.AddPalette(kit, db::SampleGlyphPalette());
  const db::FontData font = db::AddSampleFont(graphics, kit, palette, 16, 1200);
  uint32_t drawn = 0, full = 0;
  for (uint32_t c = 0x21; c <= 0x7E; ++c) {
    const std::vector<db::TexelImage>* images = graphics.Images(kit, uint16_t(font.glyphs.at(c)));
    ASSERT_NE(images, nullptr) << c;
    for (uint8_t texel : images->at(0).bytes) {
      EXPECT_LT(texel, db::kSampleGlyphLevels) << c;
      drawn += texel != 0;
      full += texel == db::kSampleGlyphLevels - 1;
    }
    // Lit through the shade sets, unlit and in 3D through the plain greys.
    const db::GraphicData* record = graphics.Record(kit, uint16_t(font.glyphs.at(c)));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->entries.at(0).flags, 0x0005) << c;
  }
  EXPECT_GT(full, drawn / 3);  // the strokes' cores are full white
}

// The language page's lights add at most 7 of 31 to a channel of a flag's
// 16-bit texels (its brightest Shade, 120, cut to its top four bits), and
// the sum is not saturated: no channel of a flag may pass 24.
TEST(SampleContentTest, FlagTexelsLeaveRoomForThePageLights) {
  const db::SampleSet set = db::MakeSampleSet();
  for (uint16_t id = 1184; id < 1190; ++id) {
    const std::vector<db::TexelImage>* images = set.graphics->Images({0}, id);
    ASSERT_NE(images, nullptr) << id;
    const db::TexelImage& flag = images->at(0);
    ASSERT_TRUE(flag.wide);
    ASSERT_EQ(flag.width, 64);
    ASSERT_EQ(flag.height, 64);
    uint32_t brightest = 0;
    for (size_t i = 0; i + 1 < flag.bytes.size(); i += 2) {
      const uint32_t c = flag.bytes[i] | flag.bytes[i + 1] << 8;
      brightest = std::max({brightest, c >> 10 & 31, c >> 5 & 31, c & 31});
    }
    EXPECT_LE(brightest + (120 >> 4), 31u) << id;
  }
}

// Graphic 678 is a frame's corner: four quads stretch it over the quarters
// of a panel, texel (0, 0) on the panel's outer corner, so its far corner
// lies at the panel's centre. Its top and left edges are the rim, keyed out
// beyond the rounded corner; everything within is the dimmed inside, the
// same texel up to the far edges, so no rim or seam shows where the
// quarters meet.
TEST(SampleContentTest, ThePanelFrameIsACornerOverADimmedInside) {
  const db::SampleSet set = db::MakeSampleSet();
  const db::GraphicData* record = set.graphics->Record({0}, 678);
  ASSERT_NE(record, nullptr);
  const db::TextureData& entry = record->entries.at(0);
  EXPECT_EQ(entry.flags & 0x0009, 0x0009);  // colour-keyed, translucent
  const db::TexelImage& image = set.graphics->Images({0}, 678)->at(0);
  ASSERT_FALSE(image.wide);
  const int n = db::kSamplePanelFrameSize;
  ASSERT_EQ(image.width, n);
  ASSERT_EQ(image.height, n);
  const auto at = [&](int x, int y) { return image.bytes[size_t(y) * n + x]; };
  EXPECT_EQ(at(0, 0), 0);  // beyond the rounded corner
  const uint8_t inside = at(n - 1, n - 1);
  EXPECT_NE(inside, 0);
  for (int k = n / 2; k < n; ++k) {
    SCOPED_TRACE(k);
    // Along the top and left edges past the corner: the rim, then inside.
    EXPECT_NE(at(k, 0), 0);
    EXPECT_NE(at(k, 0), inside);
    EXPECT_NE(at(0, k), 0);
    EXPECT_NE(at(0, k), inside);
    EXPECT_EQ(at(k, n / 4), inside);
    EXPECT_EQ(at(n / 4, k), inside);
    // The far edges, where the quarters meet.
    EXPECT_EQ(at(k, n - 1), inside);
    EXPECT_EQ(at(n - 1, k), inside);
  }
}

}  // namespace
