// Level 22's ground drawn by the software renderer at 320 x 240 from fixed
// cameras, checked against golden frames; and the sample set's overlays 0,
// 48 and 32 loaded together with their graphics intact.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "DataBuilder.h"
#include "SampleGround.h"
#include "SampleSet.h"
#include "game/base/DrawContext.h"
#include "game/base/Settings.h"
#include "game/landscape/DynamicLight.h"
#include "game/landscape/Landscape.h"
#include "game/landscape/LandscapeRender.h"
#include "game/resources/GameResources.h"
#include "game/world/Level.h"
#include "game/world/World.h"
#include "kit/Windows/Graph2D/Renderer.h"
#include "kit/core/App.h"
#include "kit/core/Catch.h"
#include "kit/core/Preload.h"
#include "kit/core/Resource.h"
#include "kit/core/ViewState.h"
#include "kit/model/ModelRender.h"
#include "support/Frame.h"
#include "support/SampleLevelView.h"
#include "support/SampleWorld.h"
#include "support/TestSupport.h"

namespace {

constexpr int32_t kWidth = 320, kHeight = 240;

// The position is in world units. LandscapeGoldenTest.ViewOf turns a row into a view, and the name
// doubles as the golden frame's name where one is given.
struct FixedCamera {
  const char* name;
  int32_t x, y, z;
  float yaw;    // degrees from +z toward +x
  float pitch;  // degrees, down positive
};

// The order within a test matters: ViewOf first, then changes to the camera or added lights, then
// Draw. ViewOf empties the light grid, so a light added before it would be lost.
class LandscapeGoldenTest : public testsupport::SampleLevelViewTest<kWidth, kHeight> {
 protected:
  // The view of the camera with the dynamic light grid centred ahead of it.
  RenderView ViewOf(const FixedCamera& c, int32_t fogEnd = 10240) {
    // The fog band starts at a quarter of its end, so the default 10240 gives 2560 to 10240.
    RenderView view = ViewFrom(c.x, c.y, c.z, c.yaw, c.pitch, fogEnd / 4, fogEnd);
    DynamicLight_Clear();
    DynamicLight_SetOrigin(static_cast<int16_t>(c.x + 3840 * forward.x), static_cast<int16_t>(c.z + 3840 * forward.z));
    return view;
  }

  // Clears to the sky, draws the landscape and flushes.
  void Draw(RenderView& view, uint32_t tick = 100) {
    // The fill also replaces the previous picture, so pixels the ground leaves uncovered compare
    // equal from run to run.
    frame.FillWords(0x4F3D);  // a pale sky
    renderer->Reset();
    Landscape_Draw(renderer, view, tick);
    // Landscape_Draw only queues commands; the frame holds the picture once the list is flushed.
    renderer->Flush();
  }
};

TEST_F(LandscapeGoldenTest, LevelTwentyTwoFromFixedCameras) {
  const FixedCamera cameras[] = {
      {"landscape-lake", 16384 - 9400, 2400, 16384 - 3200, 71, 17},
      {"landscape-valley", -17600, 1100, -7000, 5, 7},
      {"landscape-low", 4000, 0, 6000, 30, 22},
      {"landscape-down", -19000, 1800, -7600, 20, 80},
  };
  for (const FixedCamera& c : cameras) {
    RenderView view = ViewOf(c);
    // The row's height of 0 is replaced by 75 above the ground. The coordinates repeat the row's x
    // and z, so both places must change together.
    if (std::string(c.name) == "landscape-low")
      view.camera.position.y = Landscape_GetHeight(Landscape_CurrentMap(), 4000, 6000) + 75;
    // The global view state keeps its own copy of the camera and has to be given the new height
    // before drawing.
    CurrentViewState.camera = view.camera;
    Draw(view);
    frame.Save(c.name);
    EXPECT_TRUE(testsupport::MatchesGolden(frame, c.name)) << c.name;
  }
}

TEST_F(LandscapeGoldenTest, CoarseCellsADynamicLightAndTheAlternateView) {
  const FixedCamera c{"", -17600, 1100, -7000, 5, 7};
  Landscape_SetDetail(0);
  RenderView coarse = ViewOf(c);
  Draw(coarse);
  EXPECT_TRUE(testsupport::MatchesGolden(frame, "landscape-coarse"));
  // Detail is a global setting, so it goes back to 1 before the next two pictures.
  Landscape_SetDetail(1);

  const FixedCamera dusk{"", 4000, 900, 3000, 30, 25};
  RenderView lit = ViewOf(dusk);
  // The row's 900 becomes a height above the ground at the camera's own x and z.
  lit.camera.position.y += Landscape_GetHeight(Landscape_CurrentMap(), 4000, 3000);
  CurrentViewState.camera = lit.camera;
  Game_SetCurrentShade(Resource_Entry(ResourceTable::Shade, 58));
  // The light lies 1400 along x and 2600 along z from the camera, a heading of about 28 degrees,
  // so it falls close to the middle of a view with yaw 30.
  DynamicLight_Add(4000 + 1400, 3000 + 2600, 1600, 0x00102050u);
  Draw(lit);
  EXPECT_TRUE(testsupport::MatchesGolden(frame, "landscape-light"));
  Game_SetCurrentShade(Resource_Entry(ResourceTable::Shade, 56));

  world->visionActive = 1;
  RenderView vision = ViewOf(c);
  Draw(vision);
  world->visionActive = 0;
  EXPECT_TRUE(testsupport::MatchesGolden(frame, "landscape-alternate"));
}

// The word at byte 60 of the font is the offset of a table from the record's start, with four
// bytes for each character code: 'A' (65) is read at table + 260. The cast to uint8_t keeps codes
// above 127 from indexing backwards.
uint32_t GlyphOf(char c) {
  const auto* font = static_cast<const uint8_t*>(Resource_Entry(ResourceTable::Font, 0));
  uint32_t table, glyph;
  std::memcpy(&table, font + 60, 4);
  std::memcpy(&glyph, font + table + 4 * uint32_t(uint8_t(c)), 4);
  return glyph;
}

// Overlays 0, 48 and 32 load together: the glyphs, the flash frames and the
// ground tiles keep their records and their texels.
TEST_F(LandscapeGoldenTest, TheLevelsOverlaysKeepEveryGraphic) {
  const databuilder::SampleSet sample = databuilder::MakeSampleSet();
  std::vector<std::pair<int, uint16_t>> graphics;
  for (char c : {'A', 'g', 'z'}) graphics.push_back({0, static_cast<uint16_t>(GlyphOf(c))});
  for (uint16_t id = 554; id <= 559; ++id) graphics.push_back({48, id});
  for (uint16_t k = 0; k < databuilder::kGroundTileRecords; ++k)
    graphics.push_back({48, static_cast<uint16_t>(databuilder::kGroundFirstTile + k)});
  for (const auto& [overlay, id] : graphics) {
    SCOPED_TRACE(id);
    const databuilder::TexelImage& image = sample.graphics->Images({overlay}, id)->at(0);
    const uint8_t* loaded = Game_GetGraphic(static_cast<int16_t>(id));
    ASSERT_NE(loaded, nullptr);
    const TextureEntry e = GraphicRecord{loaded}.Entry(0);
    // The sizes must agree before the texels are compared, because the loop below takes its row
    // count and row length from the sample image.
    ASSERT_EQ(e.width, image.width);
    ASSERT_EQ(e.height, image.height);
    // The range runs to the end of the last row's texels, not of its full stride: for a height of
    // 4, three strides plus one image row.
    const uint8_t* texels = TextureMemory.At(e.texels, (e.height - 1u) * kTextureRowBytes + image.RowBytes());
    ASSERT_NE(texels, nullptr);
    bool same = true;
    // Rows in texture memory lie kTextureRowBytes apart while the image's are packed, so each row
    // is compared by itself. Collecting the result reports a bad graphic once, not once per row.
    for (uint32_t y = 0; y < image.height; ++y)
      same =
          same && std::memcmp(texels + y * kTextureRowBytes, &image.bytes[y * image.RowBytes()], image.RowBytes()) == 0;
    EXPECT_TRUE(same);
  }
  EXPECT_GE(GlyphOf('A'), 1400u);
}

}  // namespace
