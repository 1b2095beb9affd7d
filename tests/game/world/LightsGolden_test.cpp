// Lamps, a flare and a fading graphic on level 22's ground, drawn by the
// world's view with the software renderer at 640 x 480 in a short fog band:
// the hidden lamp's warm light on the ground and the crate beside it, its
// tree not drawn, while a crate further off keeps the day's light; the shown
// lamp's drum in its blue light; far off in the fog a flare that stays
// clear beside the same drum lost in the fog; and a heap faded to 32768,
// which draws that stage of its model.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "SampleFurniture.h"
#include "game/effects/Lights.h"
#include "game/landscape/Landscape.h"
#include "game/landscape/Map.h"
#include "game/world/World.h"
#include "support/Frame.h"
#include "support/SampleLevelView.h"

namespace {

constexpr int32_t kWidth = 640, kHeight = 480;

class LightsGoldenTest : public testsupport::SampleLevelViewTest<kWidth, kHeight> {
 protected:
  void SetUp() override {
    SampleLevelViewTest::SetUp();
    ASSERT_STATUS(GlowingBodyModule_Open(), 0);
  }
  void TearDown() override {
    GlowingBodyModule_Close();
    SampleLevelViewTest::TearDown();
  }
  template <class T>
  static T* Place(T* object, ShortVector at, int16_t shape) {
    object->position = at;
    object->graphicId = static_cast<uint16_t>(shape);
    object->ResolveGraphic();
    return object;
  }
  template <class T>
  static void Light(T* lamp, uint8_t r, uint8_t g, uint8_t b, uint8_t show) {
    lamp->red = r, lamp->green = g, lamp->blue = b;
    lamp->radius = 600;
    lamp->showModel = show;
  }
};

TEST_F(LightsGoldenTest, LampsAFlareInTheFogAndAFade) {
  // On the grass south of the hills, looking north-east.
  constexpr int32_t cx = 4000, cz = 6000;
  constexpr float yaw = 30;
  using databuilder::kFurnitureFirstShape;
  constexpr int16_t tree = kFurnitureFirstShape, drum = kFurnitureFirstShape + 2;
  constexpr int16_t crate = kFurnitureFirstShape + 5, rubble = kFurnitureFirstShape + 7;
  const float s = std::sin(yaw * float(M_PI) / 180), c = std::cos(yaw * float(M_PI) / 180);
  // The point ahead by `ahead` and to the right by `right`.
  auto ahead = [&](int32_t along, int32_t right, int32_t above) {
    return At(cx + int32_t(along * s + right * c), above, cz + int32_t(along * c - right * s));
  };
  const int32_t eye = Ground(cx, cz) + 500;

  auto* hidden = Place(new PointLight, ahead(1300, -650, 0), tree);
  Light(hidden, 127, 40, uint8_t(-100), 0);
  // A crate beside it takes its light; another in the open does not.
  Place(new DynamicObject, ahead(1300, -470, 0), crate);
  Place(new DynamicObject, ahead(1300, 0, 0), crate);
  auto* shown = Place(new OrientedPointLight, ahead(1300, 650, 0), drum);
  shown->RotateY(6000);
  Light(shown, uint8_t(-60), uint8_t(-20), 127, 1);
  auto* fade = Place(new FadingGraphic, ahead(900, 0, 0), rubble);
  fade->level = 32768;
  // The same drum twice, far in the fog: the flare and a plain body.
  Place(new GlowingBody, ahead(3100, -260, 120), drum);
  Place(new DynamicObject, ahead(3100, 260, 120), drum);

  RenderView view = ViewFrom(cx, eye, cz, yaw, 10, 900, 3600);
  // The level's pale blue fog, as the world's view takes it.
  const auto* fog = static_cast<const uint8_t*>(Resource_Entry(ResourceTable::Colour, 116));
  ASSERT_NE(fog, nullptr);
  view.fogColour = static_cast<uint32_t>(fog[0] | (fog[1] << 8));
  frame.FillWords(0x4F3D);
  renderer->Reset();
  world->RenderView(view, renderer);
  renderer->Flush();
  frame.Save("lights-and-flare");
  EXPECT_TRUE(testsupport::MatchesGolden(frame, "lights-and-flare"));
}

}  // namespace
