// The sample set's resources through the game's resource types: its
// overlays load through their groups, its texts sit beside the kit's, its
// graphics keep their texels and its shapes draw.
#include <gtest/gtest.h>

#include <array>

#include <cstdlib>
#include <cstring>

#include "DataBuilder.h"
#include "GraphicSet.h"
#include "SampleMenus.h"
#include "SampleSet.h"
#include "game/base/DrawContext.h"
#include "game/landscape/Map.h"
#include "game/objects/ItemSet.h"
#include "game/player/PlayerController.h"
#include "kit/Windows/DDCalls/DDCalls.h"
#include "kit/Windows/DDCalls/Direct3D.h"
#include "kit/Windows/DSound/DSound.h"
#include "kit/Windows/Graph2D/Renderer.h"
#include "kit/Windows/Graph2D/Texture.h"
#include "kit/core/App.h"
#include "kit/core/ByteReader.h"
#include "kit/core/Catch.h"
#include "kit/core/Preload.h"
#include "kit/core/ViewState.h"
#include "kit/font/Font.h"
#include "kit/model/ModelRender.h"
#include "kit/resources/ResourceSection.h"
#include "platform/Fault.h"
#include "platform/Headless.h"
#include "platform/Window.h"
#include "support/Frame.h"
#include "support/TestSupport.h"
#include "support/TestView.h"
#include "tests/game/objects/ResourcesFixture.h"

namespace {

// The sample set's overlays load through their groups in the game's own
// tables (its sections have the real layouts of every type).
TEST_F(ResourcesTest, TheSampleSetLoadsThroughItsGroups) {
  db::WriteSampleSet(temp.Path());
  Open();
  ASSERT_EQ(Catch_Try([] { Preload_SetVariants(0, 3); }), nullptr);
  for (int id : {0, 2, 47, 48, 10, 11}) EXPECT_EQ(Catch_Try([id] { Preload_LoadOverlay(id); }), nullptr) << id;
  EXPECT_FALSE(OverlayIndex[10]->loaded);
  EXPECT_FALSE(OverlayIndex[47]->loaded);
  EXPECT_TRUE(OverlayIndex[48]->loaded);
  ASSERT_NE(Type(db::kText).GetEntry(12), nullptr);
  EXPECT_STREQ(static_cast<const char*>(Type(db::kText).GetEntry(12)), "The Islands");
  // The language names are Texts 0 to 5; the kit's own texts sit after them,
  // and the save and name pages' texts come in the kit's language files.
  EXPECT_STREQ(static_cast<const char*>(Type(db::kText).GetEntry(3)), "Italiano");
  EXPECT_STREQ(static_cast<const char*>(Type(db::kText).GetEntry(950)), "Zoltaric");
  EXPECT_STREQ(static_cast<const char*>(Type(db::kText).GetEntry(209)), "Empty");
  EXPECT_STREQ(static_cast<const char*>(Type(db::kText).GetEntry(224 + 22)), "Deep Vault");
  EXPECT_STREQ(static_cast<const char*>(Type(db::kText).GetEntry(871)), "Your game could not be saved.");
  for (int flag = 1184; flag <= 1189; ++flag) EXPECT_NE(Type(db::kGraphic).GetEntry(flag), nullptr) << flag;
  EXPECT_NE(Type(db::kShade).GetEntry(42), nullptr);
  EXPECT_NE(Type(db::kColour).GetEntry(34), nullptr);
  // The front end's selected row pulses from Shade 3 down to Shade 2, the
  // normal rows' colour: the software renderer lights a glyph by one level,
  // so Shade 2 must stay well under Shade 3's for the row to stand out.
  const auto level = [&](int shade) {
    const auto* rgb = static_cast<const uint8_t*>(Type(db::kShade).GetEntry(shade));
    return rgb ? Renderer_LightLevel(rgb[0], rgb[1], rgb[2]) : -1;
  };
  EXPECT_EQ(level(3), 31);
  EXPECT_LE(level(2), 24);
  EXPECT_GT(level(2), level(7));  // above the shadow's
}

// The front end's overlay brings every menu text at its id beside the kit's
// own, which stay as they were; Font 0 has the slider's four glyphs, and the
// display modes are the sizes of their layout variants.
TEST_F(ResourcesTest, TheSampleFrontEndTextsSitBesideTheKitsAtTheirIds) {
  db::WriteSampleSet(temp.Path());
  Open();
  ASSERT_EQ(Catch_Try([] { Preload_SetVariants(1, 2); }), nullptr);
  for (int id : {0, 2, 47}) ASSERT_EQ(Catch_Try([id] { Preload_LoadOverlay(id); }), nullptr) << id;
  const auto text = [&](int id) {
    const auto* t = static_cast<const char*>(Type(db::kText).GetEntry(id));
    return std::string(t ? t : "(none)");
  };
  for (const auto& [id, expected] : db::SampleFrontEndTextList()) EXPECT_EQ(text(id), expected) << id;
  for (const auto& [id, expected] : std::vector<std::pair<int, std::string>>{{2, "Deutsch"},
                                                                             {209, "Empty"},
                                                                             {266, "Yes"},
                                                                             {267, "No"},
                                                                             {871, "Your game could not be saved."},
                                                                             {950, "Zoltaric"}}) {
    EXPECT_EQ(text(id), expected) << id;
  }
  // The settings' values follow their names: "Full Screen" off and on.
  EXPECT_EQ(text(13 + 1 + 1), "On");
  EXPECT_EQ(text(6 + 1 + 4), "1280 x 960");

  const Font font{static_cast<const uint8_t*>(Type(db::kFont).GetEntry(0))};
  for (uint32_t code = 0x1B; code <= 0x1E; ++code) {
    const uint32_t glyph = font.GlyphEntry(code);
    EXPECT_EQ(glyph, db::kSampleBarGlyphRecord + code - 0x1B) << code;
    ASSERT_NE(Type(db::kGraphic).GetEntry(static_cast<int32_t>(glyph)), nullptr) << code;
    EXPECT_EQ(uint32_t(font.MetricsOf(code).advance), 8 * font.At(Font::kScale)) << code;  // 8 pixels
  }
  const uint32_t widths[5] = {512, 640, 800, 1024, 1280};
  for (int mode = 0; mode < 5; ++mode) EXPECT_EQ(U32At(Type(db::kDisplay).GetEntry(mode), 0), widths[mode]) << mode;
  EXPECT_EQ(U32At(Type(db::kNumber).GetEntry(0), 0), 320u);
  EXPECT_EQ(U32At(Type(db::kNumber).GetEntry(1), 0), 320u);
  for (int shade : {2, 3, 7, 14, 37, 38}) EXPECT_NE(Type(db::kShade).GetEntry(shade), nullptr) << shade;
}

// Overlays 0 and 48 load together: every glyph, gauge and flash frame finds
// its own texels in the shared texture memory, as the builder made them,
// and the kit's graphics skip the ids 48 holds.
// A level's player texts come with the kit's language files, which a level
// holds (never the front end's overlay 47): the notices, the full weapon's
// line, the hints, the capture lines with their names' markers, the ball
// game's format with its one string, and the names of the items the sample
// save holds at the Texts the game names them by.
TEST_F(ResourcesTest, TheSamplePlayerTextsSitInALevelWhereTheGameReadsThem) {
  db::WriteSampleSet(temp.Path());
  Open();
  for (int id : {0, 48, 32}) ASSERT_EQ(Catch_Try([id] { Preload_LoadOverlay(id); }), nullptr) << id;
  const auto text = [&](int id) {
    const auto* t = static_cast<const char*>(Type(db::kText).GetEntry(id));
    return std::string(t ? t : "");
  };
  for (int id : {58, 59, 131, 132, 133, 134, 135, 136, 137, 274, 313, 314, 368, 772})
    EXPECT_FALSE(text(id).empty()) << id;
  for (int id = 100; id <= 113; ++id) EXPECT_FALSE(text(id).empty()) << id;
  for (int id = 114; id <= 118; ++id) EXPECT_NE(text(id).find("@2"), std::string::npos) << id;
  // The ball game's lines are formats of one "%s".
  for (int id : {127, 128, 129, 130}) {
    const std::string line = text(id);
    EXPECT_NE(line.find("%s"), std::string::npos) << id;
    EXPECT_EQ(line.find('%'), line.rfind('%')) << id;
  }
  for (int32_t hint = 0; hint <= 72; ++hint) EXPECT_FALSE(text(Hint_GetTextId(hint)).empty()) << hint;
  for (uint32_t item : {1u, 4u, 50u, 152u, 5u, 149u}) {
    const ItemInfo* info = Item_GetInfo(item);
    ASSERT_NE(info, nullptr);
    EXPECT_FALSE(text(info->textId).empty()) << item;
  }
}

TEST_F(ResourcesTest, TheSampleSetsKitAndLevelGraphicsKeepTheirTexels) {
  db::WriteSampleSet(temp.Path());
  const db::SampleSet sample = db::MakeSampleSet();
  Open();
  ASSERT_EQ(Catch_Try([] { Preload_LoadOverlay(0); }), nullptr);
  ASSERT_EQ(Catch_Try([] { Preload_LoadOverlay(48); }), nullptr);
  EXPECT_EQ(TextureMemory.size, sample.preload.textureMemorySize);
  const void* font = Type(db::kFont).GetEntry(0);
  std::vector<std::pair<int, uint16_t>> graphics;
  for (uint32_t c = 'A'; c <= 'z'; ++c) {
    if (const uint32_t glyph = U32At(RecordOffset_Resolve(font, U32At(font, 60)), 4 * c))
      graphics.push_back({0, static_cast<uint16_t>(glyph)});
  }
  ASSERT_GT(graphics.size(), 40u);
  for (uint16_t id : {0, 7, 233, 560, 678, 1184}) graphics.push_back({0, id});
  for (uint16_t id : {554, 555, 556, 557, 558, 559, 561}) graphics.push_back({48, id});
  for (const auto& [overlay, id] : graphics) {
    SCOPED_TRACE(id);
    const db::GraphicData* built = sample.graphics->Record({overlay}, id);
    const db::TexelImage& image = sample.graphics->Images({overlay}, id)->at(0);
    ASSERT_NE(built, nullptr);
    const auto* loaded = static_cast<const uint8_t*>(Type(db::kGraphic).GetEntry(id));
    ASSERT_NE(loaded, nullptr);
    const TextureEntry entry = GraphicRecord{loaded}.Entry(0);
    EXPECT_EQ(entry.texels, built->entries[0].texels);
    ASSERT_EQ(entry.width, image.width);
    ASSERT_EQ(entry.height, image.height);
    const uint8_t* texels = TextureMemory.At(entry.texels, uint64_t(image.height - 1) * 2048 + image.RowBytes());
    ASSERT_NE(texels, nullptr);
    bool same = true;
    for (uint32_t y = 0; y < image.height; ++y)
      same = same && std::memcmp(texels + y * 2048, &image.bytes[y * image.RowBytes()], image.RowBytes()) == 0;
    EXPECT_TRUE(same);
  }
  // The first flash frames are the gauges' bar and stroke; the next fade.
  EXPECT_EQ(GraphicRecord{static_cast<const uint8_t*>(Type(db::kGraphic).GetEntry(555))}.Entry(0).flags, 0x0001);
  EXPECT_EQ(GraphicRecord{static_cast<const uint8_t*>(Type(db::kGraphic).GetEntry(556))}.Entry(0).flags, 0x0011);
  // The station menu's gauge bar lights its one texel through its levels.
  EXPECT_EQ(GraphicRecord{static_cast<const uint8_t*>(Type(db::kGraphic).GetEntry(561))}.Entry(0).flags, 0x0001);
  // The score strip beside it is the kit's, translucent.
  EXPECT_EQ(GraphicRecord{static_cast<const uint8_t*>(Type(db::kGraphic).GetEntry(560))}.Entry(0).flags, 0x0008);
  // Unloading 48 leaves no record at its ids; the kit's strip stays.
  ASSERT_EQ(Catch_Try([] { Preload_LoadOverlay(47); }), nullptr);
  EXPECT_EQ(Type(db::kGraphic).GetEntry(554), nullptr);
  EXPECT_EQ(Type(db::kGraphic).GetEntry(561), nullptr);
  EXPECT_NE(Type(db::kGraphic).GetEntry(560), nullptr);
}

// The sample set holds a record of every type, resident once a level is.
TEST_F(ResourcesTest, SampleSetHoldsEveryType) {
  db::WriteSampleSet(temp.Path());
  Open();
  ASSERT_EQ(Catch_Try([] { Preload_LoadOverlay(10); }), nullptr);
  for (int t = 0; t < kResourceTypeCount; ++t) EXPECT_NE(Type(t).GetEntry(0), nullptr) << Type(t).GetName();
  // The font's "A" is a glyph image of its own.
  const void* font = Type(db::kFont).GetEntry(0);
  const uint32_t glyph = U32At(RecordOffset_Resolve(font, U32At(font, 60)), 4 * 'A');
  ASSERT_NE(glyph, 0u);
  const GraphicRecord a{static_cast<const uint8_t*>(Type(db::kGraphic).GetEntry(static_cast<int32_t>(glyph)))};
  EXPECT_GT(a.Entry(0).width, 20);
}

// The sample set's shapes, as the loader hands them on, run through the
// model system and the software renderer into a frame: the lit cube and the
// mirrored wedge cover pixels around the middle of the screen.
TEST_F(ResourcesTest, SampleShapesDrawThroughTheModelSystem) {
  db::WriteSampleSet(temp.Path());
  Open();
  ASSERT_EQ(Catch_Try([] { Preload_LoadOverlay(0); }), nullptr);
  testsupport::TestFrame frame(320, 240, platform::PixelFormat::Rgb565);
  Renderer* renderer = nullptr;
  const RendererParams params{&frame.display, 16, 0, 0};
  ASSERT_STATUS(Catch_Try([&] { renderer = Graph2D_CreateRenderer(params); }), 0);
  testsupport::SetTestView();
  View_SetFogRange(0x100000, 0x200000);
  View_SetAmbient(64, 64, 64);
  View_SetLight({0.0f, 0.0f, -1.0f}, std::array<uint8_t, 4>{200, 200, 200, 0}.data());
  const RenderView view = SampleShapeView(renderer);
  DefaultValueSource source;
  for (int16_t shape : {1, 2}) {
    SCOPED_TRACE(shape);
    frame.FillWords(0);
    renderer->Reset();
    // Turned a little, so that more than one face shows.
    Placement at{{0, 0, 800}, IdentityMatrix};
    at.matrix.RotateY(0x1400);
    at.matrix.RotateX(0x0E00);
    const ModelDrawItem item{&source, at, shape};
    ASSERT_STATUS(Catch_Try([&] { Model_DrawGraphic(view, item); }), 0);
    renderer->Flush();
    uint32_t covered = 0;
    for (uint32_t y = 60; y < 180; ++y)
      for (uint32_t x = 100; x < 220; ++x) covered += frame.At(x, y) != 0;
    EXPECT_GT(covered, 400u);
  }
  frame.Save("sample-shapes");
  Graph2D_DeleteRenderer(renderer);
}

}  // namespace
