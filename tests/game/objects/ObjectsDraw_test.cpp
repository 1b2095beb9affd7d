// The draw pass as a person sees it: the sample cube and wedge as objects
// before a camera looking along +z, lit from the dynamic light grid, some
// out of range or behind the camera, one under control keeping the light of
// the object drawn before it. The frame is drawn by the software renderer
// and checked against its golden picture.
#include <gtest/gtest.h>

#include <array>

#include "SampleFurniture.h"
#include "SampleOrdnance.h"
#include "SampleVehicle.h"
#include "ShapeAssembler.h"
#include "game/base/DrawContext.h"
#include "game/objects/ObjectFactory.h"
#include "game/ordnance/Dispenser.h"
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

// The sample's dispenser standing beside one shot dead: after its smoke the
// wreck (Shape 70) stands where it was, turned, no longer stepped.
TEST_F(ObjectsDrawTest, AShotDeadDispenserLeavesItsWreckStanding) {
  const uint8_t shade[4] = {150, 150, 150, 0};
  Game_SetCurrentShade(shade);
  auto colour = [&](uint16_t id, uint8_t r, uint8_t g, uint8_t b) {
    const uint32_t c = renderer->NativeColour(r, g, b);
    Table(ResourceTable::Colour).Put(id, std::vector<uint8_t>{uint8_t(c), uint8_t(c >> 8), 0, 0});
  };
  const uint16_t first = databuilder::kFurnitureFirstColour;
  colour(first + 3, 130, 130, 120);  // rock
  colour(first + 5, 200, 170, 80);   // straw
  colour(first + 6, 170, 80, 40);    // roof
  colour(first + 9, 30, 25, 25);     // soot
  colour(first + 10, 80, 75, 75);    // ash
  const std::vector<databuilder::Bytes> shapes = databuilder::SampleOrdnanceShapes();
  for (size_t k = 0; k < shapes.size(); ++k)
    Table(ResourceTable::Shape).Put(databuilder::kSampleOrdnanceFirstShape + int32_t(k), shapes[k]);
  databuilder::ObjectTemplateData t = databuilder::BodyTemplate(
      kDispenserType, databuilder::kSampleOrdnanceFirstShape + 8, 0x127, 400, 1000, 0, 0, 256);
  t.classData = {2, 0, 0, 0, 0, 0, 0, 0, 44, 1};
  PutTemplate(151, t);
  const int16_t angles[3] = {static_cast<int16_t>(0x0600), 0x1800, 0};
  Dispenser* standing = nullptr;
  Dispenser* shot = nullptr;
  for (int16_t x : {-250, 250}) {
    const int16_t at[3] = {x, -110, 1000};
    GameObject* o = ObjectFactory_Create(151, nullptr, at, angles, -1, kCreateLocal, NoObjectHandle);
    ASSERT_NE(o, nullptr);
    (x < 0 ? standing : shot) = o->AsDynamic()->AsDispenser();
  }
  RandomSeed = 0;  // the wreck's turn
  const DamageRecord hit{500, 1, 0};
  shot->ApplyDamage(hit, NoObjectHandle);
  ASSERT_EQ(shot->lifeState, 1);
  for (int i = 0; i < 40; ++i) shot->Update(50000);
  EXPECT_EQ(shot->graphicId, kDispenserWreckGraphic);
  EXPECT_FALSE(shot->flags & kFlagInUpdateList);
  EXPECT_EQ(standing->graphicId, databuilder::kSampleOrdnanceFirstShape + 8);

  frame.FillWords(uint16_t(renderer->NativeColour(24, 24, 40)));
  renderer->Reset();
  EXPECT_STATUS(Catch_Try([&] { Objects().Draw(view); }), 0);
  EXPECT_STATUS(Catch_Try([&] { renderer->Flush(); }), 0);
  EXPECT_FALSE(frame.Save("dispenser-wreck").empty());
  EXPECT_TRUE(testsupport::MatchesGolden(frame, "dispenser-wreck"));
}

// The sample's vehicle in each of its five forms, buggy, truck and
// hovercraft above, helijet and skimmer below, turned to show a side and the
// front: the wheels rolled and the front ones steered, the buggy's rear
// lamp white (reverse) and the truck's dim (neutral). Each form names its
// two weapon mounts as kind-2 points 0 and 1; the buggy and the truck
// their rear wheels as kind-3 dust points.
TEST_F(ObjectsDrawTest, TheSampleVehicleShowsItsFiveForms) {
  auto colour = [&](uint16_t id, uint16_t c555) {
    const auto wide = [](uint32_t v) { return static_cast<uint8_t>(v << 3 | v >> 2); };
    const uint32_t c = renderer->NativeColour(wide(c555 >> 10 & 31), wide(c555 >> 5 & 31), wide(c555 & 31));
    Table(ResourceTable::Colour).Put(id, std::vector<uint8_t>{uint8_t(c), uint8_t(c >> 8), 0, 0});
  };
  std::vector<std::array<uint16_t, 2>> kit;
  databuilder::AddSampleFurnitureColours(kit);
  for (uint16_t id = databuilder::kFurnitureFirstColour; id < databuilder::kFurnitureColourEnd; ++id)
    colour(id, kit[id][0]);
  const auto own = databuilder::SampleVehicleColours();
  for (size_t k = 0; k < own.size(); ++k) colour(uint16_t(databuilder::kSampleVehicleFirstColour + k), own[k][0]);
  Table(ResourceTable::Shape).Put(databuilder::kSampleVehicleShape, databuilder::SampleVehicleShape());

  // Answers the form's channels and records the points the model names.
  struct FormSource final : ValueSource {
    int16_t form = 1;
    std::vector<std::array<uint16_t, 3>> points;  // form, kind, second operand
    int16_t GetValue(const ModelContext&, uint32_t channel) override {
      switch (channel) {
        case 1:
          return form;
        case 2:
          return -1;
        case 3:
          return 0x1400;
        case 4:
          return 9000;
        case 8:
          return form == 1 ? int16_t(0x8001) : form == 2 ? 0x1000 : 0;
        default:
          return 0;
      }
    }
    IntVector& GetPoint(IntVector& out, const ModelContext& context, uint16_t kind, const uint16_t* operands) override {
      points.push_back({uint16_t(form), kind, operands[1]});
      out = context.vertexSlots[operands[0]].world;
      return out;
    }
  } source;
  // Five vehicles fill more than the renderer's own list holds.
  EXPECT_STATUS(Catch_Try([&] { renderer->SetBufferSize(kGameDrawListBytes); }), 0);
  const uint8_t light[4] = {150, 150, 150, 0};
  View_SetAmbient(37, 37, 37);
  View_SetLight(ViewLightDirection, light);
  frame.FillWords(uint16_t(renderer->NativeColour(24, 24, 40)));
  renderer->Reset();
  Matrix turn = IdentityMatrix;
  turn.RotateY(0x5000);
  // Three in the top row, two below, all below the eye.
  const IntVector at[5] = {{-380, -20, 1100}, {0, -20, 1100}, {380, -20, 1100}, {-200, -300, 1000}, {200, -300, 1000}};
  for (int16_t form = 1; form <= 5; ++form) {
    source.form = form;
    const ModelDrawItem item{&source, {at[form - 1], turn}, databuilder::kSampleVehicleShape};
    EXPECT_STATUS(Catch_Try([&] { Model_DrawGraphic(view, item); }), 0);
  }
  EXPECT_STATUS(Catch_Try([&] { renderer->Flush(); }), 0);
  EXPECT_EQ(ModelScratchUsed, 0u);
  const uint16_t reach = databuilder::kSampleVehicleDustReach;
  const std::vector<std::array<uint16_t, 3>> expected = {
      {1, 2, 0},     {1, 2, 1}, {1, 3, reach}, {1, 3, reach}, {2, 2, 0}, {2, 2, 1}, {2, 3, reach},
      {2, 3, reach}, {3, 2, 0}, {3, 2, 1},     {4, 2, 0},     {4, 2, 1}, {5, 2, 0}, {5, 2, 1}};
  EXPECT_EQ(source.points, expected);
  EXPECT_FALSE(frame.Save("vehicle-forms").empty());
  EXPECT_TRUE(testsupport::MatchesGolden(frame, "vehicle-forms"));
}

}  // namespace
