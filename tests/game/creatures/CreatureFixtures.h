// What the creature tests share: the sample set loaded as the game loads it
// with the creature families registered, and creature shapes drawn by the
// software renderer.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "game/base/DrawContext.h"
#include "game/creatures/Creature.h"
#include "kit/Windows/Graph2D/Renderer.h"
#include "kit/core/Catch.h"
#include "kit/core/Preload.h"
#include "kit/core/ViewState.h"
#include "kit/model/ModelRender.h"
#include "kit/model/ModelVertices.h"
#include "support/Frame.h"
#include "support/SampleWorld.h"
#include "support/TestSupport.h"
#include "support/TestView.h"

namespace creaturetest {

// The sample world with the shared overlays (0 and 48) loaded and the
// creature base families' makers registered.
class SampleCreaturesTest : public testsupport::SampleWorldTest {
 protected:
  void SetUp() override {
    SampleWorldTest::SetUp();
    ASSERT_STATUS(Catch_Try([] { Preload_LoadOverlay(0); }), 0);
    ASSERT_STATUS(Catch_Try([] { Preload_LoadOverlay(48); }), 0);
    CreatureBase_RegisterTypes();
  }
};

// An object fixture (one with Table and Objects) drawing into a 320 x 240
// frame through the software renderer, before a camera at `camera` looking
// along +z: the test view, fog from 3000 to 6000, light from above and
// behind, a mid grey shade.
template <class Base>
class SoftwareDrawTest : public Base {
 protected:
  explicit SoftwareDrawTest(IntVector camera) : frame(320, 240, platform::PixelFormat::Rgb565) {
    const RendererParams params{&frame.display, 16, 0, 0};
    EXPECT_STATUS(Catch_Try([&] { renderer = Graph2D_CreateRenderer(params); }), 0);
    renderer->SetTable(&SoftwareRendererTable);
    testsupport::SetTestView();
    View_SetFogRange(3000, 6000);
    ViewLightDirection = {-0.48f, 0.6f, -0.64f};
    const uint8_t shade[4] = {150, 150, 150, 0};
    Game_SetCurrentShade(shade);
    view = RenderView{renderer,
                      {camera, IdentityMatrix},
                      &DefaultProjectionOps,
                      &this->Table(ResourceTable::Graphic),
                      &this->Table(ResourceTable::Colour),
                      &this->Table(ResourceTable::Shape),
                      0,
                      0,
                      3000,
                      6000};
  }
  ~SoftwareDrawTest() override { Graph2D_DeleteRenderer(renderer); }

  // Colour `index` of the colour table as the renderer's own for (r, g, b).
  void PutColour(uint16_t index, uint8_t r, uint8_t g, uint8_t b) {
    const uint32_t native = renderer->NativeColour(r, g, b);
    this->Table(ResourceTable::Colour).Put(index, {uint8_t(native), uint8_t(native >> 8), 0, 0});
  }

  void DrawFrame() {
    renderer->Reset();
    EXPECT_STATUS(Catch_Try([&] { this->Objects().Draw(view); }), 0);
    EXPECT_STATUS(Catch_Try([&] { renderer->Flush(); }), 0);
  }

  testsupport::TestFrame frame;
  Renderer* renderer = nullptr;
  RenderView view{};
};

}  // namespace creaturetest
