// The sample valley's objects made from their templates and level
// properties, two seconds of motion over the sample map, and a frame of
// them drawn into test-images/ for a person to look at.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "DataBuilder.h"
#include "game/base/DrawContext.h"
#include "game/landscape/Landscape.h"
#include "game/objects/DynamicObject.h"
#include "game/objects/ObjectFactory.h"
#include "game/player/PlayerVehicle.h"
#include "game/resources/GameResources.h"
#include "game/world/World.h"
#include "kit/Windows/Graph2D/Renderer.h"
#include "kit/core/App.h"
#include "kit/core/Catch.h"
#include "kit/core/Preload.h"
#include "kit/core/ViewState.h"
#include "platform/Surface.h"
#include "support/Frame.h"
#include "support/SampleWorld.h"
#include "support/TestSupport.h"
#include "support/TestView.h"

namespace {

// The view of the sample valley from the eye, with its fog band, shade and
// light made current as a level's view set-up makes them.
RenderView ValleyView(Renderer* renderer, const IntVector& eye, uint32_t fogColour) {
  testsupport::SetTestView();
  CurrentViewState.camera.position = eye;
  View_SetFogRange(3000, 8000);
  const uint8_t shade[4] = {160, 160, 160, 0};
  Game_SetCurrentShade(shade);
  ViewLightDirection = {-0.48f, 0.6f, -0.64f};
  auto table = [](ResourceTable t) { return Resource_Table(t); };
  return RenderView{renderer,
                    {eye, IdentityMatrix},
                    &DefaultProjectionOps,
                    table(ResourceTable::Graphic),
                    table(ResourceTable::Colour),
                    table(ResourceTable::Shape),
                    fogColour,
                    0,
                    3000,
                    8000};
}

class SampleValleyTest : public testsupport::SampleWorldTest {
 protected:
  void SetUp() override {
    testsupport::SampleWorldTest::SetUp();
    ASSERT_STATUS(Catch_Try([] { Preload_LoadOverlay(10); }), 0);
    LandscapeCellSize = 128, LandscapeCellMask = 127, LandscapeHeightShift = 5, LandscapeWaterShift = 8;
  }

  // Makes every object of Level record 0 as the level start will.
  static std::vector<GameObject*> MakeLevelObjects() { return testsupport::MakeSampleLevelObjects(); }
};

TEST_F(SampleValleyTest, TheValleysObjectsAreMadeMoveForTwoSecondsAndAreDrawn) {
  std::vector<GameObject*> made = MakeLevelObjects();
  // The level's first object is a player's vehicle; the eight bodies follow.
  ASSERT_EQ(made.size(), 9u);
  EXPECT_NE(made[0]->AsDynamic()->AsPlayerVehicle(), nullptr);
  made.erase(made.begin());
  std::vector<DynamicObject*> bodies;
  for (GameObject* o : made) bodies.push_back(o->AsDynamic());
  ASSERT_EQ(bodies[0]->velocity.x, 300);  // property 4
  EXPECT_EQ(bodies[0]->hitPoints, 300);   // property 8 over the template's 400
  EXPECT_EQ(bodies[0]->maxHitPoints, 400);
  EXPECT_EQ(bodies[1]->side, 2);               // property 6, code 4
  EXPECT_TRUE(bodies[2]->flags & kFlagFixed);  // the crate
  EXPECT_EQ(bodies[3]->mass, 40);              // property 5
  EXPECT_EQ(bodies[3]->alertRadius1, 8);       // property 10
  EXPECT_EQ(bodies[3]->scale, 150);            // the template's scale
  EXPECT_EQ(bodies[4]->classParameter, 9);     // property 15
  EXPECT_EQ(bodies[4]->itemId, 7);
  EXPECT_NE(dynamic_cast<TimedDynamicObject*>(bodies[4]), nullptr);
  EXPECT_EQ(bodies[0]->aimHeight, bodies[0]->scale >> 3);

  // Motion only: landings hurt nobody here (state 4 takes no damage).
  for (DynamicObject* o : bodies) o->lifeState = 4;
  const ShortVector start0 = bodies[0]->position, start1 = bodies[1]->position;
  int32_t furthest = start0.x;
  for (int step = 0; step < 100; ++step) {
    for (DynamicObject* o : bodies) {
      if (o->flags & kFlagFixed) continue;
      o->IntegrateMotion(20000, 31);
    }
    world->objects.Update(20000);
    furthest = std::max<int32_t>(furthest, bodies[0]->position.x);
  }
  // The first body drives up the valley's slope, which slows it and rolls it
  // back.
  EXPECT_GT(furthest, start0.x + 80);
  EXPECT_LT(bodies[0]->velocity.x, 300);  // drag
  EXPECT_LT(bodies[1]->position.x, start1.x - 100);
  EXPECT_EQ(bodies[2]->position.x, 0);  // fixed

  testsupport::TestFrame frame(320, 240, platform::PixelFormat::Rgb565);
  Renderer* renderer = nullptr;
  const RendererParams params{&frame.display, 16, 0, 0};
  ASSERT_STATUS(Catch_Try([&] { renderer = Graph2D_CreateRenderer(params); }), 0);
  // The camera stands behind the scene at the bodies' mean height.
  int32_t meanY = 0;
  for (DynamicObject* o : bodies) meanY += o->position.y;
  meanY /= static_cast<int32_t>(bodies.size());
  const IntVector eye{0, meanY + 100, -1400};
  RenderView view = ValleyView(renderer, eye, renderer->NativeColour(150, 160, 176));
  frame.FillWords(uint16_t(renderer->NativeColour(40, 60, 90)));
  renderer->Reset();
  EXPECT_STATUS(Catch_Try([&] { world->objects.Draw(view); }), 0);
  EXPECT_STATUS(Catch_Try([&] { renderer->Flush(); }), 0);
  int drawn = 0;
  for (DynamicObject* o : bodies) drawn += (o->flags & kFlagVisible) != 0;
  EXPECT_GE(drawn, 3);
  EXPECT_FALSE(frame.Save("objects-sample-valley").empty());
  Graph2D_DeleteRenderer(renderer);
}

}  // namespace

namespace {

// A body that moves itself, unless fixed: gravity, drags, motion and turn
// every update.
class Driven final : public DynamicObject {
 public:
  void Update(uint32_t dt) override {
    if (!(flags & kFlagFixed)) IntegrateMotion(dt, 31);
    DynamicObject::Update(dt);
  }
};

TEST_F(SampleValleyTest, DrivenBodiesArePartedByTheGroundEachOtherAndTheFixedOne) {
  const std::array<ObjectConstructor, kObjectTypeCount> saved = ObjectTypeTable;
  for (int type : {3, 4, 5, 6}) ObjectTypeTable[type - 1] = [] { return static_cast<GameObject*>(new Driven); };
  std::vector<GameObject*> made = MakeLevelObjects();
  ObjectTypeTable = saved;
  ASSERT_EQ(made.size(), 9u);
  made.erase(made.begin());  // the vehicle
  // The bodies stay for the whole run (state 4 takes no damage).
  for (GameObject* o : made) o->AsDynamic()->lifeState = 4;
  DynamicObject* pusher = made[5]->AsDynamic();
  DynamicObject* pushed = made[6]->AsDynamic();
  DynamicObject* fixed = made[7]->AsDynamic();
  ASSERT_TRUE(fixed->flags & kFlagFixed);
  ASSERT_GT(pusher->collisionRadius, 0);
  const int32_t startGap = pushed->position.x - pusher->position.x;
  const void* map = Landscape_CurrentMap();

  testsupport::TestFrame frame(320, 240, platform::PixelFormat::Rgb565);
  Renderer* renderer = nullptr;
  const RendererParams params{&frame.display, 16, 0, 0};
  ASSERT_STATUS(Catch_Try([&] { renderer = Graph2D_CreateRenderer(params); }), 0);
  const IntVector eye{1400, pusher->position.y + 300, -600};
  RenderView view = ValleyView(renderer, eye, 0);
  auto draw = [&](const char* name) {
    frame.FillWords(uint16_t(renderer->NativeColour(40, 60, 90)));
    renderer->Reset();
    EXPECT_STATUS(Catch_Try([&] { world->objects.Draw(view); }), 0);
    EXPECT_STATUS(Catch_Try([&] { renderer->Flush(); }), 0);
    EXPECT_FALSE(frame.Save(name).empty());
  };
  draw("objects-collide-0s");
  int lowest = 0;
  for (int step = 1; step <= 100; ++step) {
    EXPECT_STATUS(Catch_Try([&] {
                    world->objects.Update(20000);
                    world->objects.CollidePass(20000);
                  }),
                  0);
    for (GameObject* o : made) {
      const int32_t depth =
          Landscape_GetHeight(map, o->position.x, o->position.z) - (o->position.y - o->AsDynamic()->collisionRadius);
      lowest = std::max(lowest, depth);
    }
    if (step == 25) draw("objects-collide-half-second");
  }
  draw("objects-collide-2s");
  Graph2D_DeleteRenderer(renderer);
  // The overlapping pair was parted and the fixed body stayed where it was.
  EXPECT_GT(pushed->position.x - pusher->position.x, startGap);
  EXPECT_EQ(fixed->position.x, 1600);
  // Nothing sank into the ground for more than a frame's fall.
  EXPECT_LT(lowest, 200);
}

}  // namespace
