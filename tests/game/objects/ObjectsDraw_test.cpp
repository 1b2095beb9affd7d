// The draw pass as a person sees it: the sample cube and wedge as objects
// before a camera looking along +z, lit from the dynamic light grid, some
// out of range or behind the camera, one under control keeping the light of
// the object drawn before it. The frame is drawn by the software renderer
// and checked against its golden picture.
#include <gtest/gtest.h>

#include <array>

#include "ShapeAssembler.h"
#include "game/base/DrawContext.h"
#include "kit/Windows/Graph2D/Renderer.h"
#include "kit/core/Catch.h"
#include "kit/core/ViewState.h"
#include "kit/model/ModelVertices.h"
#include "support/Frame.h"
#include "support/TestView.h"
#include "tests/game/objects/ObjectFixture.h"

namespace {

class ObjectsDrawTest : public objecttest::ObjectTest {
 protected:
  ObjectsDrawTest() : frame(320, 240, platform::PixelFormat::Rgb565) {
    const RendererParams params{&frame.display, 16, 0, 0};
    EXPECT_STATUS(Catch_Try([&] { renderer = Graph2D_CreateRenderer(params); }), 0);
    renderer->SetTable(&SoftwareRendererTable);
    testsupport::SetTestView();
    View_SetFogRange(3000, 6000);
    ViewLightDirection = {-0.48f, 0.6f, -0.64f};
    view = RenderView{renderer,
                      {{0, 0, 0}, IdentityMatrix},
                      &DefaultProjectionOps,
                      &Table(ResourceTable::Graphic),
                      &Table(ResourceTable::Colour),
                      &Table(ResourceTable::Shape),
                      0,
                      0,
                      3000,
                      6000};
    view.fogColour = renderer->NativeColour(150, 160, 176);
    auto colour = [&](uint8_t r, uint8_t g, uint8_t b) {
      const uint32_t c = renderer->NativeColour(r, g, b);
      return std::vector<uint8_t>{uint8_t(c), uint8_t(c >> 8), 0, 0};
    };
    Table(ResourceTable::Colour).Put(0, colour(200, 200, 200));
    Table(ResourceTable::Colour).Put(1, colour(60, 120, 220));
    // The sample set's cube and wedge.
    Table(ResourceTable::Shape).Put(1, databuilder::Shape_Cube(228, 1, 0x01, 100));
    Table(ResourceTable::Shape).Put(2, databuilder::Shape_MirroredWedge(0));
    PutFlatMap(-10, -20);
  }
  ~ObjectsDrawTest() override { Graph2D_DeleteRenderer(renderer); }

  DynamicObject* Make(uint16_t graphic, int16_t x, int16_t y, int16_t z, int16_t turn) {
    auto* o = new DynamicObject;
    const int16_t at[3] = {x, y, z};
    const int16_t angles[3] = {static_cast<int16_t>(0x0600), turn, 0};
    o->Place({at, angles, &graphic, -1});
    return o;
  }

  testsupport::TestFrame frame;
  Renderer* renderer = nullptr;
  RenderView view{};
};

TEST_F(ObjectsDrawTest, TheSceneOfCubesAndWedgesIsDrawnCulledAndLit) {
  const uint8_t shade[4] = {150, 150, 150, 0};
  Game_SetCurrentShade(shade);
  // The grid's origin lies under the left of the scene; three cells carry
  // light: red, green and a dimming one.
  DynamicLight_SetOrigin(-1024 + 5760, 5760);
  auto light = [](int cx, int cz, int8_t r, int8_t g, int8_t b) {
    int8_t* cell = DynamicLightGrid.cells[cx * kDynamicLightCells + cz];
    cell[0] = r;
    cell[1] = g;
    cell[2] = b;
  };
  light(3, 12, 100, -40, -40);      // x -640..-513, z 1536..1663
  light(8, 12, -60, 90, -60);       // x 0..127
  light(10, 12, -100, -100, -100);  // x 256..383
  light(9, 6, -50, -20, 105);       // x 128..255, z 768..895
  // Back row: red, plain, green, dimmed, and one under control that keeps
  // the dimmed light; in front of them wedges, the right one blue.
  Make(1, -600, 60, 1600, 0x0400);
  Make(1, -300, 60, 1600, 0x0800);
  Make(1, 0, 60, 1600, 0x0C00);
  Make(1, 300, 60, 1600, 0x1000);
  DynamicObject* held = Make(1, 600, 60, 1600, 0x1400);
  held->flags |= kFlagUnderControl;
  Make(2, -250, -110, 800, 0x1000);
  Make(2, 0, -110, 800, 0x1800);
  Make(2, 250, -110, 800, 0x2000);
  // Culled: behind the camera, beyond the fog's end and off to the side.
  DynamicObject* behind = Make(1, 0, 0, -400, 0);
  DynamicObject* far = Make(1, 0, 0, 6800, 0);
  DynamicObject* aside = Make(2, 3000, 0, 1000, 0);

  std::vector<DynamicObject*> lit;
  frame.FillWords(uint16_t(renderer->NativeColour(24, 24, 40)));
  renderer->Reset();
  EXPECT_STATUS(Catch_Try([&] { Objects().Draw(view); }), 0);
  EXPECT_STATUS(Catch_Try([&] { renderer->Flush(); }), 0);
  EXPECT_EQ(ModelScratchUsed, 0u);
  for (DynamicObject* o : {behind, far, aside}) EXPECT_FALSE(o->flags & kFlagVisible);
  EXPECT_TRUE(held->flags & kFlagVisible);
  EXPECT_FALSE(frame.Save("objects-draw-pass").empty());
  EXPECT_TRUE(testsupport::MatchesGolden(frame, "objects-draw-pass"));
}

}  // namespace
