// The sample set's head-up display and radar records where a level reads
// them, through the game's resource types: the radar's three tables with
// the lengths the scanner reads and the blips' mapping inverted, its
// colours, the frame, the form icons and the marker lightable, each
// level's map picture, the weapons' models, the map's tint and the texts.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <set>
#include <string>

#include "DataBuilder.h"
#include "SampleFurniture.h"
#include "SampleHud.h"
#include "SampleLevels.h"
#include "SampleOrdnance.h"
#include "SampleSet.h"
#include "game/base/DrawContext.h"
#include "kit/Windows/DDCalls/Direct3D.h"
#include "kit/Windows/Graph2D/Renderer.h"
#include "kit/Windows/Graph2D/Texture.h"
#include "kit/core/ViewState.h"
#include "kit/font/Font.h"
#include "kit/model/ModelRender.h"
#include "kit/resources/ResourceLoaders.h"
#include "support/Frame.h"
#include "support/TestView.h"
#include "tests/game/objects/ResourcesFixture.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// A Table record's head words, its data words (block 0) and its data
// (block 1), whose room runs to block 2.
struct RadarTable {
  uint32_t length = 0, words = 0;
  const uint8_t* wordBlock = nullptr;
  const uint8_t* data = nullptr;
  uint32_t room = 0;
};
RadarTable ReadTable(int record) {
  RadarTable t;
  const void* r = Type(db::kTable).GetEntry(record);
  if (!r) return t;
  t.words = U32At(r, 0);
  t.length = U32At(r, 4);
  t.wordBlock = RecordOffset_Resolve(r, U32At(r, 16));
  t.data = RecordOffset_Resolve(r, U32At(r, 20));
  t.room = U32At(r, 24) - U32At(r, 20);
  return t;
}

int16_t I16(const uint8_t* p, size_t at) { return static_cast<int16_t>(p[at] | p[at + 1] << 8); }

// The first texture entry of a graphic, or flags 0xFFFF when it is missing.
TextureEntry Texture(int id) {
  TextureEntry e{};
  e.flags = 0xFFFF;
  const auto* g = static_cast<const uint8_t*>(Type(db::kGraphic).GetEntry(id));
  if (!g) return e;
  const GraphicRecord record{g};
  return record.TextureIndex(0) == kNoTexture ? e : record.Entry(record.TextureIndex(0));
}

class SampleHudResources : public ResourcesTest {
 protected:
  void SetUp() override {
    ResourcesTest::SetUp();
    db::WriteSampleSet(temp.Path());
    Open();
    for (int id : {0, 48, 32}) ASSERT_EQ(Catch_Try([id] { Preload_LoadOverlay(id); }), nullptr) << id;
  }
};

// Tables 0 to 2 hold at least what the scanner reads of them: four (a, b)
// pairs a pixel and a coverage byte for each pixel of the top-left quarter,
// a tint for each pixel of the whole rectangle.
TEST_F(SampleHudResources, TheRadarTablesHoldWhatTheScannerReads) {
  const uint32_t hw = db::kSampleRadarHalfWidth, hh = db::kSampleRadarHalfHeight;
  const struct {
    int record;
    uint32_t length;
  } cases[] = {{0, hw * hh * 16}, {1, hw * hh}, {2, 4 * hw * hh}};
  for (const auto& c : cases) {
    const RadarTable t = ReadTable(c.record);
    ASSERT_TRUE(t.data) << c.record;
    EXPECT_EQ(t.length, c.length) << c.record;
    EXPECT_GE(t.room, c.length) << c.record;
    ASSERT_EQ(t.words, 2u) << c.record;
    EXPECT_EQ(U32At(t.wordBlock, 0), hw) << c.record;
    EXPECT_EQ(U32At(t.wordBlock, 4), hh) << c.record;
  }
}

// A sub-sample rho pixels from the centre shows the ground 65536 x asin(rho
// / hw) / 2 pi away along its own direction (a to the right, b forward, up
// the screen), so a blip and the ground under it meet; the quarter's corner
// lies outside the disc, its inner corner inside, the rim on its edge.
TEST_F(SampleHudResources, TheRadarSamplesInvertTheBlipsMappingInsideTheDisc) {
  const int hw = db::kSampleRadarHalfWidth, hh = db::kSampleRadarHalfHeight;
  const RadarTable samples = ReadTable(0), coverage = ReadTable(1), tints = ReadTable(2);
  ASSERT_TRUE(samples.data && coverage.data && tints.data);
  const double sub[4][2] = {{0.25, 0.25}, {0.75, 0.25}, {0.25, 0.75}, {0.75, 0.75}};
  int inside = 0, edge = 0, outside = 0;
  for (int v = 0; v < hh; ++v)
    for (int u = 0; u < hw; ++u) {
      const uint8_t cov = coverage.data[v * hw + u];
      inside += cov == 0;
      outside += cov == 15;
      edge += cov != 0 && cov != 15;
      for (int j = 0; j < 4; ++j) {
        const double sx = u + sub[j][0] - hw, sy = v + sub[j][1] - hh;
        const double r = std::hypot(sx / hw, sy / hh);
        ASSERT_EQ((cov >> j & 1) != 0, r > 1) << u << ", " << v << " sample " << j;
        if (r > 1) continue;
        const int16_t a = I16(samples.data, size_t(v * hw + u) * 16 + 4 * j);
        const int16_t b = I16(samples.data, size_t(v * hw + u) * 16 + 4 * j + 2);
        EXPECT_LE(a, 0);
        EXPECT_GE(b, 0);
        const double away = 65536 * std::asin(r) / (2 * kPi);
        ASSERT_NEAR(std::hypot(a, b), away, 1.5) << u << ", " << v << " sample " << j;
      }
    }
  EXPECT_EQ(coverage.data[0], 15);
  EXPECT_EQ(coverage.data[(hh - 1) * hw + hw - 1], 0);
  EXPECT_GT(inside, 0);
  EXPECT_GT(edge, 0);
  EXPECT_GT(outside, 0);
  // The tint ring: none at the centre, the strongest at the rim.
  EXPECT_EQ(tints.data[hh * 2 * hw + hw], 0);
  EXPECT_GE(tints.data[hh * 2 * hw + 0], 14);
  for (uint32_t k = 0; k < tints.length; ++k) ASSERT_LE(tints.data[k], 15) << k;
}

// The colours the radar reads are there; the halving mask clears each
// channel's top bit, the tints keep to 16 a channel so that they add to
// half-intensity pixels without a carry; the furniture's colours moved past
// the levels' overlay's own, which it holds again.
TEST_F(SampleHudResources, TheRadarColoursAndTheMovedFurnitureColoursAreThere) {
  const auto colour = [](int id) {
    const void* c = Type(db::kColour).GetEntry(id);
    return c ? int32_t(U16At(c, 0)) : -1;
  };
  EXPECT_EQ(colour(db::kSampleHalvingMaskColour), 0x3DEF);
  for (int id : {32, 60}) EXPECT_GE(colour(id), 0) << id;
  for (int id = 86; id <= 121; ++id) ASSERT_GE(colour(id), 0) << id;
  for (int t = 0; t < 16; ++t) {
    const int32_t c = colour(db::kSampleRadarTintColour + t);
    EXPECT_LE(c >> 10 & 31, 16) << t;
    EXPECT_LE(c >> 5 & 31, 16) << t;
    EXPECT_LE(c & 31, 16) << t;
  }
  EXPECT_EQ(colour(db::kSampleRadarTintColour), 0);
  for (int id = db::kFurnitureFirstColour; id < db::kFurnitureColourEnd; ++id) ASSERT_GE(colour(id), 0) << id;
  for (int id = db::kSampleLevelFirstColour; id < db::kFurnitureFirstColour; ++id) ASSERT_GE(colour(id), 0) << id;
  ASSERT_NE(Type(db::kShade).GetEntry(db::kSampleMapTintShade), nullptr);
}

// The frame, the icons and the marker are 8-bit, so that the software
// renderer's lit quads shade them; the icons and the marker reach their 32
// light levels of each texel. The level's overlay brings its map picture,
// and no glyph sits on it.
TEST_F(SampleHudResources, TheDisplaysGraphicsAreEightBitAndEveryLevelHasItsMapPicture) {
  const struct {
    int id;
    uint16_t width;
    bool lit;
  } cases[] = {{db::kSampleStatusFrameGraphic, db::kSampleStatusFrameSize, false},
               {685, 32, true},
               {686, 32, true},
               {687, 32, true},
               {688, 32, true},
               {689, 32, true},
               {7, 16, true},
               {db::kSampleMapPictureGraphic, db::kSampleMapPictureSize, true}};
  for (const auto& c : cases) {
    const TextureEntry e = Texture(c.id);
    ASSERT_NE(e.flags, 0xFFFF) << c.id;
    EXPECT_EQ(e.flags & kTexture16Bit, 0) << c.id;
    EXPECT_EQ(e.width, c.width) << c.id;
    if (c.lit) {
      EXPECT_GE(GraphicRecord::PaletteEntries(e), 32u * 256) << c.id;
    }
  }
  const Font font{static_cast<const uint8_t*>(Type(db::kFont).GetEntry(0))};
  for (uint32_t code = 0x20; code <= 0x7E; ++code) EXPECT_NE(font.GlyphEntry(code), 1463u) << code;
  // Every level overlay carries one.
  ASSERT_EQ(Catch_Try([] { Preload_LoadOverlay(10); }), nullptr);
  EXPECT_EQ(Texture(db::kSampleMapPictureGraphic).width, db::kSampleMapPictureSize);
  for (int8_t overlay : db::SampleLevelOverlays()) {
    ASSERT_EQ(Catch_Try([overlay] { Preload_LoadOverlay(overlay); }), nullptr) << int(overlay);
    ASSERT_EQ(Texture(db::kSampleMapPictureGraphic).width, db::kSampleMapPictureSize) << int(overlay);
  }
}

// The 3D device draws these as textures, each placed whole in one of its
// 256 x 256 texture pages with a one-texel border: the frame, the form
// icons, the marker and every level's map picture (the map page, the
// briefing's and the results' turning map) fit one.
TEST_F(SampleHudResources, TheGraphicsTheMapAndTheStatusDrawAsTexturesFitATexturePageOfThe3DDevice) {
  const auto fits = [](int id) {
    SCOPED_TRACE(id);
    const TextureEntry e = Texture(id);
    ASSERT_NE(e.flags, 0xFFFF);
    EXPECT_LE(e.width, kDDCallsMostTextureSide);
    EXPECT_LE(e.height, kDDCallsMostTextureSide);
  };
  for (int id : {int(db::kSampleStatusFrameGraphic), 685, 686, 687, 688, 689, 7}) fits(id);
  for (int8_t overlay : db::SampleLevelOverlays()) {
    SCOPED_TRACE(int(overlay));
    ASSERT_EQ(Catch_Try([overlay] { Preload_LoadOverlay(overlay); }), nullptr);
    fits(db::kSampleMapPictureGraphic);
  }
}

// Level 22's picture shows its lake (around vertex (128, 128), z up the
// picture) as water and its hills as land: the map picture's colours at the
// lake's middle and on a hill differ, and the lake's is blue.
TEST_F(SampleHudResources, TheMapPictureShowsTheLakeAsWater) {
  const TextureEntry e = Texture(db::kSampleMapPictureGraphic);
  ASSERT_EQ(e.width, db::kSampleMapPictureSize);
  const auto* g = static_cast<const uint8_t*>(Type(db::kGraphic).GetEntry(db::kSampleMapPictureGraphic));
  const uint8_t* palette = GraphicRecord{g}.Palette(e);
  ASSERT_TRUE(palette);
  const auto texelColour = [&](int x, int y) {
    const uint8_t* texels = TextureMemory.At(e.texels, uint64_t(y) * kTextureRowBytes + uint64_t(x) + 1);
    if (!texels) return -1;
    const uint8_t t = texels[size_t(y) * kTextureRowBytes + size_t(x)];
    // The brightest light level: entry t x 32 + 31, a 5-5-5 colour before
    // a display converts it.
    return int(palette[(t * 32 + 31) * 2] | palette[(t * 32 + 31) * 2 + 1] << 8);
  };
  const int size = db::kSampleMapPictureSize, lakeAt = 128 * size / 512;
  const int lake = texelColour(lakeAt, size - 1 - lakeAt), hill = texelColour(size / 2, size / 2 - 1);
  ASSERT_GE(lake, 0);
  ASSERT_GE(hill, 0);
  EXPECT_NE(lake, hill);
  EXPECT_GT(lake & 31, lake >> 10 & 31);  // more blue than red
}

// The weapons' sixteen models load with the levels' overlay at the ids the
// head-up display's table names, each its own; the flare the kit held at 64
// is at its new id.
TEST_F(SampleHudResources, TheWeaponModelsAreInTheLevelsOverlayAndTheFlareMoved) {
  for (int16_t id : db::kSampleWeaponShapes) EXPECT_NE(Type(db::kShape).GetEntry(id), nullptr) << id;
  const std::vector<db::Bytes> models = db::SampleWeaponShapes();
  EXPECT_EQ(std::set<db::Bytes>(models.begin(), models.end()).size(), models.size());
  EXPECT_NE(Type(db::kShape).GetEntry(db::kSampleFlareShape), nullptr);
}

// Each model draws through the model system as the slots turn it (leaning
// towards the camera, a little turned), covering a patch of its cell of a
// 4 x 4 grid, guns in the top two rows (test-images/sample-weapon-models.png);
// a carousel's eight models and the other slot's model fit one renderer
// draw list, as the head-up display queues them before it draws them.
TEST_F(SampleHudResources, EveryWeaponModelDrawsInItsCell) {
  testsupport::TestFrame frame(640, 480, platform::PixelFormat::Rgb565);
  Renderer* renderer = nullptr;
  const RendererParams params{&frame.display, 16, 0, 0};
  ASSERT_STATUS(Catch_Try([&] { renderer = Graph2D_CreateRenderer(params); }), 0);
  testsupport::SetTestView(640, 480);
  View_SetFogRange(0x100000, 0x200000);
  View_SetAmbient(63, 63, 63);
  View_SetLight({128.0f / 192, 64.0f / 192, -128.0f / 192}, std::array<uint8_t, 4>{255, 255, 255, 0}.data());
  const RenderView view = SampleShapeView(renderer);
  DefaultValueSource source;
  const auto draw = [&](int k) {
    // Cells of 160 x 120 pixels: at depth 800 a pixel is 800 / 256 units.
    const int32_t x = (k % 4) * 500 - 750, y = 562 - (k / 4) * 375;
    Placement at{{x, y, 800}, IdentityMatrix};
    at.matrix.RotateY(0x1800);
    at.matrix.RotateX(-0x1000);
    const ModelDrawItem item{&source, at, db::kSampleWeaponShapes[size_t(k)]};
    return Catch_Try([&] { Model_DrawGraphic(view, item); });
  };
  for (const int group : {0, 8}) {
    SCOPED_TRACE(group);
    frame.FillWords(0);
    renderer->Reset();
    for (int k = group; k < group + 8; ++k) ASSERT_STATUS(draw(k), 0) << k;
    ASSERT_STATUS(draw(8 - group), 0);
    renderer->Flush();
  }
  frame.FillWords(0);
  for (int row = 0; row < 4; ++row) {
    renderer->Reset();
    for (int k = 4 * row; k < 4 * row + 4; ++k) ASSERT_STATUS(draw(k), 0) << k;
    renderer->Flush();
  }
  frame.Save("sample-weapon-models");
  for (int k = 0; k < 16; ++k) {
    uint32_t covered = 0;
    for (uint32_t py = 0; py < 120; ++py)
      for (uint32_t px = 0; px < 160; ++px)
        covered += frame.At(160 * uint32_t(k % 4) + px, 120 * uint32_t(k / 4) + py) != 0;
    EXPECT_GT(covered, 150u) << "weapon " << k;
  }
  Graph2D_DeleteRenderer(renderer);
}

// The display's texts are in the kit's language file a level holds.
TEST_F(SampleHudResources, TheDisplaysTextsAreThere) {
  for (const auto& [id, expected] : db::SampleHudTexts()) {
    const auto* t = static_cast<const char*>(Type(db::kText).GetEntry(id));
    ASSERT_NE(t, nullptr) << id;
    EXPECT_EQ(std::string(t), expected) << id;
  }
}

}  // namespace
