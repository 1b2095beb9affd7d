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
#include "game/base/DrawContext.h"
#include "game/base/Settings.h"
#include "game/landscape/DynamicLight.h"
#include "game/landscape/Landscape.h"
#include "game/landscape/LandscapeRender.h"
#include "game/objects/GameResources.h"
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
#include "support/SampleWorld.h"
#include "support/TestSupport.h"

namespace {

constexpr int32_t kWidth = 320, kHeight = 240;

struct Camera {
  const char* name;
  int32_t x, y, z;
  float yaw;    // degrees from +z toward +x
  float pitch;  // degrees, down positive
};

class LandscapeGoldenTest : public testsupport::SampleWorldTest {
 protected:
  void SetUp() override {
    testsupport::SampleWorldTest::SetUp();
    ASSERT_STATUS(LandscapeRender_Open(), 0);
    ASSERT_STATUS(Catch_Try([] { Preload_LoadOverlay(48); }), 0);
    ASSERT_STATUS(Catch_Try([] { Preload_LoadOverlay(32); }), 0);
    Level_Start();
    Landscape_SetDetail(1);
    Game_SetCurrentShade(Resource_Entry(ResourceTable::Shade, 50));
    Settings_Word(kSettingDynamicLighting) = 1;
    const RendererParams params{&frame.display, 16, 0, 0};
    ASSERT_STATUS(Catch_Try([&] { renderer = Graph2D_CreateRenderer(params); }), 0);
    renderer->SetBufferSize(kGameDrawListBytes);
    projection = DefaultProjectionOps;
  }
  void TearDown() override {
    Graph2D_DeleteRenderer(renderer);
    Level_Stop();
    LandscapeRender_Close();
    testsupport::SampleWorldTest::TearDown();
    Settings_Word(kSettingDynamicLighting) = 0;
  }

  // The view of the camera as the world sets it up: the play page's
  // projection block, the level's fog band, the landscape's projections.
  RenderView ViewOf(const Camera& c, int32_t fogEnd = 10240) {
    const float yaw = c.yaw * float(M_PI) / 180, pitch = c.pitch * float(M_PI) / 180;
    const FloatVector forward{std::sin(yaw) * std::cos(pitch), -std::sin(pitch), std::cos(yaw) * std::cos(pitch)};
    Matrix m;
    m.SetFromAxes(forward, {0, 1, 0}, 0);
    RenderView view{};
    view.drawList = renderer;
    view.camera = {{c.x, c.y, c.z}, m};
    view.projection = &projection;
    view.graphicTable = Resource_Table(ResourceTable::Graphic);
    view.colourTable = Resource_Table(ResourceTable::Colour);
    view.shapeTable = Resource_Table(ResourceTable::Shape);
    view.fogStart = fogEnd / 4;
    view.fogEnd = fogEnd;
    CurrentViewState.camera = view.camera;
    CurrentViewState.wrapShift = 16;
    CurrentViewState.projectionScaleX = CurrentViewState.projectionScaleY = kWidth / 2;
    CurrentViewState.clipWidth = kWidth;
    CurrentViewState.clipHeight = kHeight;
    CurrentViewState.centreX = kWidth / 2;
    CurrentViewState.centreY = kHeight / 2;
    View_SetFogRange(view.fogStart, view.fogEnd);
    Landscape_SetupView(projection);
    DynamicLight_Clear();
    DynamicLight_SetOrigin(static_cast<int16_t>(c.x + 3840 * forward.x), static_cast<int16_t>(c.z + 3840 * forward.z));
    return view;
  }

  // Clears to the sky, draws the landscape and flushes.
  void Draw(RenderView& view, uint32_t tick = 100) {
    frame.FillWords(0x4F3D);  // a pale sky
    renderer->Reset();
    Landscape_Draw(renderer, view, tick);
    renderer->Flush();
  }

  // The sample data loads unconverted, in 5-5-5: no display is open.
  testsupport::TestFrame frame{kWidth, kHeight, platform::PixelFormat::Rgb555};
  Renderer* renderer = nullptr;
  ProjectionOps projection{};
};

TEST_F(LandscapeGoldenTest, LevelTwentyTwoFromFixedCameras) {
  const Camera cameras[] = {
      {"landscape-lake", 16384 - 9400, 2400, 16384 - 3200, 71, 17},
      {"landscape-valley", -17600, 1100, -7000, 5, 7},
      {"landscape-low", 4000, 0, 6000, 30, 22},
      {"landscape-down", -19000, 1800, -7600, 20, 80},
  };
  for (const Camera& c : cameras) {
    RenderView view = ViewOf(c);
    if (std::string(c.name) == "landscape-low")
      view.camera.position.y = Landscape_GetHeight(Landscape_CurrentMap(), 4000, 6000) + 75;
    CurrentViewState.camera = view.camera;
    Draw(view);
    frame.Save(c.name);
    EXPECT_TRUE(testsupport::MatchesGolden(frame, c.name)) << c.name;
  }
}

TEST_F(LandscapeGoldenTest, CoarseCellsADynamicLightAndTheAlternateView) {
  const Camera c{"", -17600, 1100, -7000, 5, 7};
  Landscape_SetDetail(0);
  RenderView coarse = ViewOf(c);
  Draw(coarse);
  EXPECT_TRUE(testsupport::MatchesGolden(frame, "landscape-coarse"));
  Landscape_SetDetail(1);

  const Camera dusk{"", 4000, 900, 3000, 30, 25};
  RenderView lit = ViewOf(dusk);
  lit.camera.position.y += Landscape_GetHeight(Landscape_CurrentMap(), 4000, 3000);
  CurrentViewState.camera = lit.camera;
  Game_SetCurrentShade(Resource_Entry(ResourceTable::Shade, 52));
  DynamicLight_Add(4000 + 1400, 3000 + 2600, 1600, 0x00102050u);
  Draw(lit);
  EXPECT_TRUE(testsupport::MatchesGolden(frame, "landscape-light"));
  Game_SetCurrentShade(Resource_Entry(ResourceTable::Shade, 50));

  world->visionActive = 1;
  RenderView vision = ViewOf(c);
  Draw(vision);
  world->visionActive = 0;
  EXPECT_TRUE(testsupport::MatchesGolden(frame, "landscape-alternate"));
}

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
    ASSERT_EQ(e.width, image.width);
    ASSERT_EQ(e.height, image.height);
    const uint8_t* texels = TextureMemory.At(e.texels, (e.height - 1u) * kTextureRowBytes + image.RowBytes());
    ASSERT_NE(texels, nullptr);
    bool same = true;
    for (uint32_t y = 0; y < image.height; ++y)
      same =
          same && std::memcmp(texels + y * kTextureRowBytes, &image.bytes[y * image.RowBytes()], image.RowBytes()) == 0;
    EXPECT_TRUE(same);
  }
  EXPECT_GE(GlyphOf('A'), 1400u);
}

}  // namespace
