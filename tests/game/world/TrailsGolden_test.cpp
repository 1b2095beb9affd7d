// Trails and beams on level 22's ground, drawn by the world's view with the
// software renderer at 640 x 480: a remote skimmer's ribbon fed point by
// point as its copy's update feeds it, then left to fade; a trail whose
// owner jumped, its old part fading apart from the new; a strike's trail
// climbing; a laser's two strands; and a drop beam half grown out of its
// owner. The run draws the same frame twice.
#include <gtest/gtest.h>

#include <cmath>

#include "SampleFurniture.h"
#include "SampleJets.h"
#include "game/effects/JetEmitter.h"
#include "game/effects/SmallObjects.h"
#include "game/effects/Trail.h"
#include "game/world/World.h"
#include "kit/core/FixMath.h"
#include "support/Frame.h"
#include "support/SampleLevelView.h"

namespace {

constexpr int32_t kWidth = 640, kHeight = 480;
constexpr uint32_t kStep = 20000;

class TrailsGoldenTest : public testsupport::SampleLevelViewTest<kWidth, kHeight> {
 protected:
  void SetUp() override {
    SampleLevelViewTest::SetUp();
    ASSERT_STATUS(JetEmitterModule_Open(), 0);
    RandomSeed = 4900;
  }
  void TearDown() override {
    JetEmitterModule_Close();
    SampleLevelViewTest::TearDown();
  }

  // On the grass south of the hills, looking north-east: the point ahead
  // by along, to the right by right and above the ground by above.
  static constexpr int32_t cx = 4000, cz = 6000;
  static constexpr float kYaw = 30;
  ShortVector Ahead(double along, double right, int32_t above) const {
    const double s = std::sin(kYaw * M_PI / 180), c = std::cos(kYaw * M_PI / 180);
    return At(cx + int32_t(along * s + right * c), above, cz + int32_t(along * c - right * s));
  }

  // Everything made in the scene, run for the frames of the scene.
  void Run() {
    auto* skimmer = new DynamicObject;  // stands for the remote skimmer
    skimmer->flags |= kFlagGhost;
    auto* jumper = new DynamicObject;
    auto* strike = new DynamicObject;
    Trail* ribbon = Trail_Create(skimmer->handle);
    Trail* split = Trail_Create(jumper->handle);
    Trail* climb = Trail_Create(strike->handle);
    ASSERT_NE(ribbon, nullptr);
    ASSERT_NE(split, nullptr);
    ASSERT_NE(climb, nullptr);
    climb->kind = 1;

    // The laser: a beam jet on a body, aimed across the scene.
    auto* gunner = new DynamicObject;
    gunner->position = Ahead(900, 200, 150);
    GameObject* made = ObjectFactory_Create(databuilder::kSampleBeamJetTemplate, nullptr, nullptr, nullptr, -1,
                                            kCreateLocal, NoObjectHandle);
    ASSERT_NE(made, nullptr);
    auto* beam = dynamic_cast<BeamJetEmitter*>(made);
    ASSERT_NE(beam, nullptr);
    beam->parent = gunner->handle;
    beam->position = gunner->position;
    const ShortVector target = Ahead(1700, -300, 60);
    beam->aim = {int16_t(target.x - beam->position.x), int16_t(target.y - beam->position.y),
                 int16_t(target.z - beam->position.z)};

    // The drop beam's owner: a crate facing right across the view.
    using databuilder::kFurnitureFirstShape;
    auto* dropper = new DynamicObject;
    dropper->position = Ahead(1500, -450, 0);
    dropper->graphicId = kFurnitureFirstShape + 5;
    dropper->ResolveGraphic();
    dropper->matrix.RotateY(int16_t(0x4000 + 30 * 65536 / 360));
    DropBeam* drop = DropBeam_Create(dropper);
    ASSERT_NE(drop, nullptr);

    Trail* old = nullptr;
    constexpr int kFrames = 90;
    for (int f = 0; f < kFrames; ++f) {
      GameClock_Advance(kStep);
      const double t = f / double(kFrames);
      // The skimmer weaves in toward the view; its copy stops hearing of it
      // for the last 30 frames, so its ribbon fades.
      if (f < kFrames - 30) {
        ribbon->AddPoint(kStep, Ahead(2300 - 1200 * t, -650 + 250 * std::sin(t * 9), 90));
      } else {
        ribbon->Update(kStep);
      }
      // The jumper runs in, jumps aside by more than 750 at frame 50 and
      // runs on.
      if (f < 50) {
        split->AddPoint(kStep, Ahead(2600 - 20 * f, 250, 160));
      } else {
        split->AddPoint(kStep, Ahead(2100 - 16 * (f - 50), 900, 160));
      }
      // The strike climbs away.
      climb->AddPoint(kStep, Ahead(1300 + 12 * f, -100 + 3 * f, 60 + 7 * f));
      // The laser fires on: each shot's signal keeps its jet alive.
      beam->HandleSignal(gunner, 0, 1, 0);
      beam->Update(kStep);
      // The drop beam grows for 8 of its 16 steps, then holds there.
      if (f >= kFrames - 8) drop->Update(16384);
      // The jumper's old ribbon, a trail of its own, fades on its own update.
      for (ObjectList* list : {world->objects.currentUpdate, world->objects.nextUpdate})
        for (ObjectListNode* n = list->First(); n; n = ObjectList_Next(n))
          if (auto* t = dynamic_cast<Trail*>(static_cast<GameObject*>(n->owner)); t && t->owner == NoObjectHandle)
            old = t;
      if (old) old->Update(kStep);
    }
  }
};

TEST_F(TrailsGoldenTest, TrailsFadeSplitAndClimbBesideALaserAndAHalfGrownDropBeam) {
  Run();
  RenderView view = ViewFrom(cx, Ground(cx, cz) + 900, cz, kYaw, 22, 3500, 9000);
  // The laser's crackle draws the kit's sequence.
  RandomSeed = 77;
  DrawWorld(view);
  const std::vector<uint16_t> first = frame.Words();
  frame.Save("trails-and-beams");
  EXPECT_TRUE(testsupport::MatchesGolden(frame, "trails-and-beams"));
  RandomSeed = 77;
  DrawWorld(view);
  EXPECT_TRUE(testsupport::FramesEqual(first, frame.Words(), frame.RowWords()));
}

}  // namespace
