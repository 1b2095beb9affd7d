// Level 22 of the sample set (or another on its ground) started over it, drawn from a camera
// as the world sets its view up: the play page's projection block for a
// frame of the fixture's size, the level's fog band and the landscape's
// projections, into a software renderer.
#pragma once

#include <algorithm>
#include <cmath>

#include "game/base/DrawContext.h"
#include "game/base/Settings.h"
#include "game/landscape/Landscape.h"
#include "game/landscape/LandscapeRender.h"
#include "game/landscape/Map.h"
#include "game/world/Level.h"
#include "kit/Windows/Graph2D/Renderer.h"
#include "kit/core/Catch.h"
#include "kit/core/Preload.h"
#include "kit/core/Resource.h"
#include "kit/core/ViewState.h"
#include "kit/model/ModelRender.h"
#include "support/Frame.h"
#include "support/SampleWorld.h"

namespace testsupport {

template <int32_t Width, int32_t Height>
class SampleLevelViewTest : public SampleWorldTest {
 protected:
  void SetUp() override {
    SampleWorldTest::SetUp();
    ASSERT_STATUS(LandscapeRender_Open(), 0);
    ASSERT_STATUS(Catch_Try([] { Preload_LoadOverlay(48); }), 0);
    ASSERT_STATUS(Catch_Try([this] { Preload_LoadOverlay(LevelOverlay()); }), 0);
    Level_Start();
    Landscape_SetDetail(1);
    Game_SetCurrentShade(Resource_Entry(ResourceTable::Shade, 56));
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
    SampleWorldTest::TearDown();
    Settings_Word(kSettingDynamicLighting) = 0;
  }

  // The level's overlay: level 22's; a level on the same ground may stand
  // in its place.
  virtual int8_t LevelOverlay() const { return 32; }

  // The world's view into the frame over the sky's blue, its far sprites
  // fading into the level's fog (Colour 116) as the world's view has it.
  void DrawWorld(RenderView& view) {
    const auto* fog = static_cast<const uint8_t*>(Resource_Entry(ResourceTable::Colour, 116));
    ASSERT_NE(fog, nullptr);
    view.fogColour = static_cast<uint32_t>(fog[0] | fog[1] << 8);
    frame.FillWords(0x4F3D);
    renderer->Reset();
    world->RenderView(view, renderer);
    renderer->Flush();
  }

  static int16_t Ground(int32_t x, int32_t z) {
    return Landscape_GetHeight(Landscape_CurrentMap(), static_cast<int16_t>(x), static_cast<int16_t>(z));
  }
  // A point above the ground or the lake's surface.
  static ShortVector At(int32_t x, int32_t above, int32_t z) {
    const int32_t floor = std::max<int32_t>(Ground(x, z), LandscapeMap_WaterLevel(Landscape_CurrentMap()));
    return {static_cast<int16_t>(x), static_cast<int16_t>(floor + above), static_cast<int16_t>(z)};
  }

  // Yaw in degrees from +z toward +x, pitch in degrees down.
  RenderView ViewFrom(int32_t x, int32_t y, int32_t z, float yawDegrees, float pitchDegrees, int32_t fogStart,
                      int32_t fogEnd) {
    const float yaw = yawDegrees * float(M_PI) / 180, pitch = pitchDegrees * float(M_PI) / 180;
    forward = {std::sin(yaw) * std::cos(pitch), -std::sin(pitch), std::cos(yaw) * std::cos(pitch)};
    Matrix m;
    m.SetFromAxes(forward, {0, 1, 0}, 0);
    RenderView view{};
    view.drawList = renderer;
    view.camera = {{x, y, z}, m};
    view.projection = &projection;
    view.graphicTable = Resource_Table(ResourceTable::Graphic);
    view.colourTable = Resource_Table(ResourceTable::Colour);
    view.shapeTable = Resource_Table(ResourceTable::Shape);
    view.fogStart = fogStart;
    view.fogEnd = fogEnd;
    view.clipWidth = Width, view.clipHeight = Height;
    CurrentViewState.camera = view.camera;
    CurrentViewState.wrapShift = 16;
    CurrentViewState.projectionScaleX = CurrentViewState.projectionScaleY = Width / 2;
    CurrentViewState.clipWidth = Width;
    CurrentViewState.clipHeight = Height;
    CurrentViewState.centreX = Width / 2;
    CurrentViewState.centreY = Height / 2;
    View_SetFogRange(view.fogStart, view.fogEnd);
    Landscape_SetupView(projection);
    return view;
  }

  // The sample data loads unconverted, in 5-5-5: no display is open.
  TestFrame frame{Width, Height, platform::PixelFormat::Rgb555};
  Renderer* renderer = nullptr;
  ProjectionOps projection{};
  FloatVector forward{0, 0, 1};  // of the last view made
};

}  // namespace testsupport
