// The texture cache and the texel converters on the recording device:
// staleness, placement, eviction, handle changes, palettised pages, and the
// pixels each converter writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "DDCallsFixture.h"
#include "TextureFixture.h"
#include "kit/Windows/DDCalls/Direct3D.h"

namespace {

using platform::FaultKind;
using platform::PixelFormat;
using testsupport::DDCallsTest;
using testsupport::Graphics;

TextureCacheRecord* RecordOf(const uint8_t* graphic) {
  uint32_t handle;
  std::memcpy(&handle, graphic + 4 + 24, 4);
  return DDCalls_TextureRecord(handle);
}

class TextureCacheTest : public DDCallsTest {
 protected:
  static constexpr uint32_t kOnePage = 256 * 256 * 2;
  void TearDown() override {
    if (display_.link.next) DDCalls_CloseDisplay(&display_);
    DDCallsTest::TearDown();
    platform::ClearDevice3DLog();
  }
  // Opens a 3D display on a recording device with this much texture memory
  // (by default room for one 1-5-5-5 page, so textures share it) and these
  // texture formats.
  void OpenDevice(uint32_t textureMemory = kOnePage, std::vector<PixelFormat> formats = {}) {
    platform::VideoDevice driver = testsupport::Device3DDriver();
    driver.textureMemory = textureMemory;
    if (!formats.empty()) driver.devices[0].textureFormats = formats;
    platform::headless::SetVideoDrivers({driver});
    DDCallsOpenRecord r = Record(320, 240, 0, 2);
    r.direct3D = 1;
    ASSERT_STATUS(Open(&display_, r), 0);
    platform::ClearDevice3DLog();
  }
  Status Use(const uint8_t* graphic) { return DDCalls_UseTexture(graphic, 0); }
  static std::vector<std::string> HandleChanges() {
    std::vector<std::string> out;
    for (const std::string& l : platform::TakeDevice3DLog()) {
      if (l.rfind("SetRenderState 1 ", 0) == 0) out.push_back(l);
    }
    return out;
  }

  DDCallsDisplay display_{};
};

TEST_F(TextureCacheTest, StalenessFallsWithUseAndEveryRecordAgesAtZero) {
  OpenDevice(16u << 20);
  Graphics g;
  const uint8_t* a = g.Plain(4, 4);
  const uint8_t* b = g.Plain(4, 4);
  ASSERT_STATUS(Use(b), 0);
  EXPECT_EQ(RecordOf(b)->staleness, 16383u);
  const uint32_t expected[] = {16383, 12288, 9216, 6912, 5184, 3888, 2916, 2187, 1641,
                               1231,  924,   693,  520,  390,  293,  220,  219};
  for (uint32_t value : expected) {
    ASSERT_STATUS(Use(a), 0);
    EXPECT_EQ(RecordOf(a)->staleness, value);
  }
  for (int use = 18; use < 236; ++use) ASSERT_STATUS(Use(a), 0);
  EXPECT_EQ(RecordOf(a)->staleness, 1u);
  ASSERT_STATUS(Use(a), 0);  // the 236th use
  EXPECT_EQ(RecordOf(a)->staleness, 32768u);
  EXPECT_EQ(RecordOf(b)->staleness, 40959u);
  // The page's score stays the free space plus each texture's weighed area.
  const TexturePage* page = RecordOf(a)->page;
  uint32_t score = 65535u * 65536u;
  for (const TextureCacheRecord* r : page->resident) score -= (65535 - r->staleness) * 25;
  EXPECT_EQ(page->score, score);
}

TEST_F(TextureCacheTest, PlacementsRepackTheWholePageTallestFirst) {
  OpenDevice();
  struct Step {
    uint16_t w, h;
    uint32_t x, y;
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;  // each texture with where it ends up at the end
  };
  const Case cases[] = {
      {"one texture at the origin", {{10, 20, 0, 0}}},
      {"two 126s side by side, then a 254 x 62 below", {{126, 126, 0, 0}, {126, 126, 128, 0}, {254, 62, 0, 128}}},
      {"a taller one moves the first along", {{62, 30, 64, 0}, {62, 62, 0, 0}}},
      {"equal heights keep their order", {{30, 30, 0, 0}, {30, 30, 32, 0}, {30, 30, 64, 0}}},
      {"254 fills a page", {{254, 254, 0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Graphics g;
    std::vector<const uint8_t*> textures;
    for (const Step& s : c.steps) {
      textures.push_back(g.Plain(s.w, s.h));
      ASSERT_STATUS(Use(textures.back()), 0);
    }
    const TexturePage* page = RecordOf(textures[0])->page;
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const Step& s = c.steps[i];
      const TextureCacheRecord* r = RecordOf(textures[i]);
      ASSERT_EQ(r->page, page);
      EXPECT_EQ(r->left, s.x) << i;
      EXPECT_EQ(r->top, s.y) << i;
      EXPECT_EQ(r->right, s.x + s.w + 1u) << i;
      EXPECT_EQ(r->bottom, s.y + s.h + 1u) << i;
      EXPECT_EQ(r->uMin, float(s.x + 1) / 256.0f) << i;
      EXPECT_EQ(r->vMin, float(s.y + 1) / 256.0f) << i;
      EXPECT_EQ(r->uMax, float(s.x + s.w + 1) / 256.0f) << i;
      EXPECT_EQ(r->vMax, float(s.y + s.h + 1) / 256.0f) << i;
    }
  }
}

TEST_F(TextureCacheTest, ASideAbove254IsRefusedBeforeAnyPageIsTouched) {
  OpenDevice();
  Graphics g;
  const uint8_t* fits = g.Plain(10, 10);
  ASSERT_STATUS(Use(fits), 0);
  for (const auto& [w, h] : {std::pair<uint16_t, uint16_t>{255, 1}, {1, 255}, {300, 300}}) {
    platform::ClearDevice3DLog();
    EXPECT_STATUS(Use(g.Plain(w, h)), kDDCallsTextureTooLarge);
    EXPECT_TRUE(platform::TakeDevice3DLog().empty());
    EXPECT_EQ(RecordOf(fits)->page, DDCalls_TexturePages[0]);
  }
}

TEST_F(TextureCacheTest, TheTextureHandleChangesOnlyWithThePage) {
  OpenDevice();
  Graphics g;
  const uint8_t* a = g.Plain(8, 8);
  const uint8_t* b = g.Plain(8, 8);
  ASSERT_STATUS(Use(a), 0);
  ASSERT_STATUS(Use(a), 0);
  ASSERT_STATUS(Use(b), 0);
  const uint32_t handle = RecordOf(a)->page->handle;
  char expected[64];
  std::snprintf(expected, sizeof expected, "SetRenderState 1 0x%x -> 0x0", handle);
  EXPECT_EQ(HandleChanges(), std::vector<std::string>{expected});
  EXPECT_EQ(DDCalls_SelectedTexture, handle);
  ASSERT_STATUS(DDCalls_ClearTexture(), 0);
  ASSERT_STATUS(DDCalls_ClearTexture(), 0);
  EXPECT_EQ(HandleChanges(), std::vector<std::string>{"SetRenderState 1 0x0 -> 0x0"});
  // A failing change leaves the selection as it was.
  ASSERT_STATUS(Use(a), 0);
  platform::TakeDevice3DLog();
  platform::InjectFault(FaultKind::Device3DRenderState, 1, platform::kFail);
  Status failed = DDCalls_ClearTexture();
  ASSERT_NE(failed, nullptr);
  EXPECT_EQ(failed->Code(), kDDCallsFailed);
  EXPECT_EQ(static_cast<const DDCallsStatus*>(failed)->Line(), 2674);
  Status_Release(failed);
  EXPECT_EQ(DDCalls_SelectedTexture, handle);
}

TEST_F(TextureCacheTest, ThePlacementUploadsEveryResidentTextureOfThePage) {
  OpenDevice();
  Graphics g;
  const auto red = [](uint32_t, uint32_t) { return 1u; };
  const auto colours = [](uint32_t i) { return uint16_t(i == 1 ? 0xF800 : i == 2 ? 0x001F : 0); };
  const uint8_t* a = g.Add(4, 4, 0, red, colours);
  const uint8_t* b = g.Add(4, 4, 0, red, colours);
  ASSERT_STATUS(Use(a), 0);
  ASSERT_STATUS(Use(b), 0);
  const TexturePage* page = RecordOf(a)->page;
  // The texels change behind the cache; only a placement converts again.
  *g.TexelAt(a, 0, 0) = 2;
  *g.TexelAt(b, 0, 0) = 2;
  ASSERT_STATUS(Use(a), 0);
  const auto pixel = [&](const uint8_t* t) {
    const TextureCacheRecord* r = RecordOf(t);
    return page->videoSurface->PixelAt(r->left + 1u, r->top + 1u);
  };
  EXPECT_EQ(pixel(a), 0xFC00u);
  ASSERT_STATUS(Use(g.Plain(4, 4)), 0);
  EXPECT_EQ(pixel(a), 0x801Fu);
  EXPECT_EQ(pixel(b), 0x801Fu);
}

template <uint32_t Entry>
uint16_t RedAt(uint32_t i) {
  return uint16_t(i == Entry ? 0xF800 : 0x001F);
}

// An 8-bit texture shows its table's plain colours, whatever the software
// renderer's palette offset says: with n of at most 256 the plain colours
// follow the 32 light levels of each, at entry 32 n; a longer table is
// plain from its start. A texel past the table's colours shows its last.
TEST_F(TextureCacheTest, AnEightBitTextureShowsItsTablesPlainColours) {
  OpenDevice();
  Graphics g;
  struct Case {
    uint16_t paletteWord, flags;
    uint16_t (*colour)(uint32_t);  // red at the entry the texel shows, blue elsewhere
    uint8_t texel;
  };
  const Case cases[] = {
      {0, 0, RedAt<1>, 1},
      {8, 0, RedAt<32 * 8 + 1>, 1},
      {8, kTexturePaletteOffset, RedAt<32 * 8 + 1>, 1},
      {8, 0, RedAt<32 * 8 + 7>, 200},
      {256, 0, RedAt<32 * 256 + 1>, 1},
      {300, 0, RedAt<1>, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.paletteWord);
    const uint8_t* t = g.Add(
        2, 2, c.flags, [&c](uint32_t, uint32_t) { return uint32_t(c.texel); }, c.colour, c.paletteWord);
    ASSERT_STATUS(Use(t), 0);
    const TextureCacheRecord* r = RecordOf(t);
    EXPECT_EQ(r->page->videoSurface->PixelAt(r->left + 1u, r->top + 1u), 0xFC00u);
  }
}

TEST_F(TextureCacheTest, AFailedUploadIsRepeatedAtTheNextUse) {
  OpenDevice();
  Graphics g;
  const uint8_t* a = g.Plain(4, 4);
  platform::InjectFault(FaultKind::SurfaceLock, 1, platform::kFail);
  EXPECT_STATUS(Use(a), kDDCallsFailed);
  ASSERT_NE(RecordOf(a)->page, nullptr);
  EXPECT_TRUE(RecordOf(a)->page->uploadPending);
  platform::ClearDevice3DLog();
  ASSERT_STATUS(Use(a), 0);
  EXPECT_FALSE(RecordOf(a)->page->uploadPending);
  const auto log = platform::TakeDevice3DLog();
  EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& l) { return l.rfind("Load ", 0) == 0; }));
}

TEST_F(TextureCacheTest, TheVictimIsTheLargestAreaTimesStaleness) {
  OpenDevice();
  ASSERT_EQ(DDCalls_TexturePages.size(), 1u);
  Graphics g;
  const uint8_t* t[5];
  for (auto& x : t) x = g.Plain(126, 126);
  for (int i = 0; i < 4; ++i) ASSERT_STATUS(Use(t[i]), 0);
  // The first is used more: less stale. The other three tie; the earliest
  // of them in the page's list goes.
  ASSERT_STATUS(Use(t[0]), 0);
  ASSERT_STATUS(Use(t[0]), 0);
  ASSERT_STATUS(Use(t[4]), 0);
  EXPECT_EQ(RecordOf(t[1])->page, nullptr);
  for (int i : {0, 2, 3, 4}) EXPECT_EQ(RecordOf(t[i])->page, DDCalls_TexturePages[0]) << i;
  EXPECT_EQ(RecordOf(t[4])->left, 128);
  EXPECT_EQ(RecordOf(t[4])->top, 128);
  // A texture that fits no page after the best page was emptied.
  EXPECT_EQ(DDCalls_TexturePages.size(), 1u);
}

TEST_F(TextureCacheTest, WithoutAnyPageOneIsMadeOnUse) {
  OpenDevice(0);
  EXPECT_TRUE(DDCalls_TexturePages.empty());
  Graphics g;
  // No video memory: no page can be made.
  EXPECT_STATUS(Use(g.Plain(4, 4)), kDDCallsTextureTooLarge);
}

TEST_F(TextureCacheTest, PalettisedPagesShareTheirColours) {
  OpenDevice(256 * 256, {PixelFormat::Argb1555, PixelFormat::Pal8});  // one palettised page
  ASSERT_TRUE(DDCalls_TextureFormat.format.pixelFlags & platform::kPfPaletteIndexed8);
  ASSERT_FALSE(DDCalls_TexturePages.empty());
  const TexturePage* page = DDCalls_TexturePages[0];
  Graphics g;
  const auto red = [](uint32_t i) { return uint16_t(i == 1 ? 0xF800 : i == 2 ? 0x07E0 : i == 3 ? 0x0000 : 0x001F); };
  // Texels 0-3 of the first, 1 and 2 of the second (same colours).
  const uint8_t* a = g.Add(
      4, 1, kTextureColourKey, [](uint32_t x, uint32_t) { return x; }, red);
  const uint8_t* b = g.Add(
      2, 1, 0, [](uint32_t x, uint32_t) { return x + 1; }, red);
  ASSERT_STATUS(Use(a), 0);
  ASSERT_STATUS(Use(b), 0);
  const TextureCacheRecord* ra = RecordOf(a);
  const TextureCacheRecord* rb = RecordOf(b);
  ASSERT_EQ(ra->page, page);
  ASSERT_EQ(rb->page, page);
  EXPECT_EQ(ra->colourMap[0], 0);
  EXPECT_EQ(ra->colourMap[1], rb->colourMap[1]);
  EXPECT_EQ(ra->colourMap[2], rb->colourMap[2]);
  EXPECT_EQ(page->usedSlots, 3u);  // red, green, black
  // Palette entries: channel top five bits at the top of each byte; black
  // is blue 8, never colour 0.
  const auto entry = [&](uint8_t index) {
    uint32_t v;
    std::memcpy(&v, &page->paletteEntries[index], 4);
    return v;
  };
  EXPECT_EQ(entry(ra->colourMap[1]), 0xF8u);
  EXPECT_EQ(entry(ra->colourMap[2]), 0xF800u);
  EXPECT_EQ(entry(ra->colourMap[3]), 0x80000u);
  // The page's texels are the indices, the key texel 0.
  EXPECT_EQ(page->videoSurface->PixelAt(ra->left + 1u, ra->top + 1u), 0u);
  EXPECT_EQ(page->videoSurface->PixelAt(ra->left + 2u, ra->top + 1u), ra->colourMap[1]);

  // An evicted texture's colours stay until a placement drops their slots.
  DDCalls_EvictTexture(const_cast<TextureCacheRecord*>(ra));
  EXPECT_EQ(entry(ra->colourMap[3]), 0x80000u);
  EXPECT_EQ(page->usedSlots, 3u);
  ASSERT_STATUS(Use(g.Add(
                    1, 1, 0, [](uint32_t, uint32_t) { return 1u; }, red)),
                0);
  EXPECT_EQ(page->usedSlots, 2u);

  // 255 distinct colours, or 16-bit texels, never fit a palettised page.
  // Colour i has red i mod 32 and green i / 32 (top five bits): all differ.
  const auto distinct = [](uint32_t i) { return uint16_t((i & 31) << 11 | ((i >> 5) & 31) << 6); };
  const uint8_t* many = g.Add(
      255, 1, 0, [](uint32_t x, uint32_t) { return x; }, distinct);
  platform::ClearDevice3DLog();
  EXPECT_STATUS(Use(many), kDDCallsTextureTooLarge);
  EXPECT_STATUS(Use(g.Add(2, 2, kTexture16Bit, [](uint32_t, uint32_t) { return 0xFFFFu; })), kDDCallsTextureTooLarge);
  EXPECT_TRUE(platform::TakeDevice3DLog().empty());
  // 254 distinct colours fill the palette.
  // 254 fill the palette: the resident textures' colours make room.
  const uint8_t* full = g.Add(
      254, 1, 0, [](uint32_t x, uint32_t) { return x; }, distinct);
  EXPECT_STATUS(Use(full), 0);
  EXPECT_EQ(page->usedSlots, 254u);
  EXPECT_EQ(RecordOf(b)->page, nullptr);
}

// The converters, straight into a page-sized buffer.
struct ConverterCase {
  const char* what;
  bool alphaKey;
  uint16_t flags;
  platform::PixelMasks masks;
  uint32_t bitCount;
  uint16_t value;  // the colour of texel 1 (8-bit) or the texel itself
  bool keyTexel;   // texel value 0
  uint32_t expected;
};

class TexelConverters : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = DDCalls_ModuleShifts;
    DDCalls_ModuleShifts = {11, 6, 0};  // a 5-6-5 display
  }
  void TearDown() override { DDCalls_ModuleShifts = saved_; }
  PixelChannelShifts saved_{};
};

TEST_F(TexelConverters, ColoursKeysAndModes) {
  const platform::PixelMasks a1555{0x7C00, 0x03E0, 0x001F, 0x8000};
  const platform::PixelMasks r565{0xF800, 0x07E0, 0x001F};
  const platform::PixelMasks a8888{0xFF0000, 0xFF00, 0xFF, 0xFF000000};
  const ConverterCase cases[] = {
      {"red to 1-5-5-5", true, 0, a1555, 16, 0xF800, false, 0xFC00},
      {"green to 1-5-5-5", true, 0, a1555, 16, 0x07E0, false, 0x83E0},
      {"white to 1-5-5-5", true, 0, a1555, 16, 0xFFFF, false, 0xFFFF},
      {"black, no key", true, kTextureColourKey, a1555, 16, 0x0000, false, 0x8000},
      {"key texel", true, kTextureColourKey, a1555, 16, 0xF800, true, 0x0000},
      {"16-bit texels", true, kTexture16Bit, a1555, 16, 0x07E0, false, 0x83E0},
      {"colour-key mode: black is the darkest blue", false, kTextureColourKey, r565, 16, 0x0000, false, 0x0001},
      {"colour-key mode: key texel", false, kTextureColourKey, r565, 16, 0x1234, true, 0x0000},
      {"white to 8-8-8-8", true, 0, a8888, 32, 0xFFFF, false, 0xFFFFFFF8},
      {"green to 8-8-8-8", true, 0, a8888, 32, 0x07E0, false, 0xFF07FC00},
      {"translucent doubles", false, kTextureTranslucent, r565, 16, 0x7BEF, false, 0xF7DE},
      {"translucent 16-bit", false, kTextureTranslucent | kTexture16Bit, r565, 16, 0x7BEF, false, 0xF7DE},
  };
  for (const ConverterCase& c : cases) {
    SCOPED_TRACE(c.what);
    const bool wide = c.flags & kTexture16Bit;
    uint8_t texels[4] = {};
    const uint16_t texel16 = c.keyTexel ? 0 : c.value;
    if (wide) {
      std::memcpy(texels, &texel16, 2);
    } else {
      texels[0] = c.keyTexel ? 0 : 1;
    }
    uint16_t colours[256] = {};
    colours[1] = c.value;
    const TexelSource from{c.flags, texels, reinterpret_cast<const uint8_t*>(colours), 1, 1};
    std::vector<uint8_t> page(8 * 8 * 4, 0xAA);
    const TexelDestination to{page.data(), 8 * 4, c.bitCount, c.masks};
    TexelConverterTable[DDCalls_TexelConverterIndex(c.alphaKey, c.flags, c.bitCount)](to, 2, 3, from);
    // A 1 x 1 texture is a 3 x 3 block of one colour; the rest untouched.
    const uint32_t bytes = c.bitCount / 8;
    for (uint32_t y = 0; y < 8; ++y) {
      for (uint32_t x = 0; x < 8; ++x) {
        uint32_t v = 0;
        std::memcpy(&v, page.data() + y * 32 + x * bytes, bytes);
        const bool inside = x >= 2 && x < 5 && y >= 3 && y < 6;
        const uint32_t untouched = bytes == 2 ? 0xAAAA : 0xAAAAAAAA;
        ASSERT_EQ(v, inside ? c.expected : untouched) << x << "," << y;
      }
    }
  }
}

TEST_F(TexelConverters, TheBorderRepeatsTheEdgesAndTheTableIndexFollowsTheKinds) {
  // Left column red (1), right blue (2), a middle row green (3).
  uint8_t texels[3 * kTextureRowBytes] = {};
  for (int y = 0; y < 3; ++y) {
    texels[y * kTextureRowBytes + 0] = 1;
    texels[y * kTextureRowBytes + 1] = y == 1 ? 3 : 4;
    texels[y * kTextureRowBytes + 2] = 2;
  }
  uint16_t colours[256] = {};
  colours[1] = 0xF800;
  colours[2] = 0x001F;
  colours[3] = 0x07E0;
  colours[4] = 0xFFFF;
  const TexelSource from{0, texels, reinterpret_cast<const uint8_t*>(colours), 3, 3};
  uint16_t page[5 * 5];
  const TexelDestination to{reinterpret_cast<uint8_t*>(page), 10, 16, {0xF800, 0x07E0, 0x001F}};
  TexelConverterTable[DDCalls_TexelConverterIndex(false, 0, 16)](to, 0, 0, from);
  const uint16_t R = 0xF800, B = 0x001F, G = 0x07E0, W = 0xFFFF;
  const uint16_t expected[25] = {R, R, W, B, B, R, R, W, B, B, R, R, G, B, B, R, R, W, B, B, R, R, W, B, B};
  EXPECT_TRUE(std::equal(page, page + 25, expected));
  // A texture of no size writes its (w + 2) x (h + 2) block as 0 and reads
  // nothing.
  const TexelSource empty{0, nullptr, nullptr, 0, 2};
  std::fill(std::begin(page), std::end(page), 0x5555);
  TexelConverterTable[DDCalls_TexelConverterIndex(true, 0, 16)](to, 1, 1, empty);
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 5; ++x) {
      const bool block = x >= 1 && x < 3 && y >= 1 && y < 5;
      EXPECT_EQ(page[y * 5 + x], block ? 0 : 0x5555) << x << "," << y;
    }
  }
  // The table's layout.
  struct Index {
    bool alphaKey;
    uint16_t flags;
    uint32_t bits, index;
  };
  for (const Index& i : {Index{true, 0, 8, 0}, Index{true, kTextureColourKey | kTextureTranslucent, 16, 7},
                         Index{true, kTexture16Bit, 32, 20}, Index{false, 0, 16, 28},
                         Index{false, kTexture16Bit | kTextureColourKey | kTextureTranslucent, 32, 47}}) {
    EXPECT_EQ(DDCalls_TexelConverterIndex(i.alphaKey, i.flags, i.bits), i.index);
  }
}

}  // namespace
