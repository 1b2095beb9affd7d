// The limb rigs on a flat level, queried as a drawn model queries them: the
// model's hip, knee, ankle and rest-foot points in vertex slots, a frame's
// queries, then the move's update. Feet stay planted while the body moves
// and step to a place ahead once it has drifted too far; bones keep their
// lengths; a second view of a frame steps nothing; a rig not drawn forgets
// its feet; coupled legs never step together; the gait rig's cycle.
#include "game/creatures/LimbRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "game/objects/MobileObject.h"
#include "kit/core/FixMath.h"
#include "tests/game/creatures/LegModel.h"
#include "tests/game/objects/ObjectFixture.h"

namespace {

using legtest::kAnkle;
using legtest::kFoot;
using legtest::kKnee;

double Distance(const IntVector& a, const IntVector& b) {
  const double x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
  return std::sqrt(x * x + y * y + z * z);
}

class LimbRigTest : public objecttest::ObjectTest {
 protected:
  LimbRigTest() {
    PutFlatMap(0, -100);
    RandomSeed = 99;
    body.scale = 256;
    body.matrix.SetIdentity();
  }

  // The model about the body (spiders when spider is set).
  void PlaceModel(int32_t legs) { model.Place(body.position, legs, spider); }
  // The joint of leg i as its model command asks for it.
  IntVector Query(LimbRig& rig, int32_t leg, uint16_t joint) {
    IntVector out{-1, -1, -1};
    EXPECT_TRUE(rig.GetPoint(body, out, model.context, legtest::LegModel::Kind(leg, joint),
                             legtest::LegModel::Args(leg).data()));
    return out;
  }
  // One frame: the model drawn (every joint of every leg asked), then the
  // move's update. The steps completed.
  int32_t Frame(LimbRig& rig, uint32_t dt, bool drawn = true) {
    PlaceModel(rig.LegCount());
    if (drawn)
      for (int32_t i = 0; i < rig.LegCount(); ++i) Query(rig, i, kFoot), Query(rig, i, kKnee);
    return rig.Update(body, dt);
  }
  IntVector Slot(int32_t i) const { return model.slots[i].world; }

  bool spider = false;
  MobileObject body;
  legtest::LegModel model;
};

TEST_F(LimbRigTest, EachKindBuildsItsLegsAndStepsForItsDuration) {
  struct Case {
    uint32_t kind;
    int32_t legs;
    int32_t leg;
    uint32_t stepMicros;
  };
  const Case cases[] = {{0, 6, 0, 87381},  {0, 6, 4, 65536},  {1, 4, 0, 174763}, {2, 4, 0, 349525},
                        {2, 4, 2, 262144}, {3, 2, 1, 262144}, {4, 2, 0, 87381}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << k.kind << " leg " << k.leg);
    std::unique_ptr<LimbRig> rig = LimbRig_Create(k.kind);
    ASSERT_NE(rig, nullptr);
    EXPECT_EQ(rig->LegCount(), k.legs);
    EXPECT_EQ(rig->table->footstepSound, 24);
    EXPECT_EQ(rig->Leg(0).GetThirdJoint() != nullptr, k.kind == 4);
    // One leg sent stepping at 1 ms a frame lands after its duration.
    body.position = {0, 0, 0};
    Frame(*rig, 1000);
    LimbSegment& leg = rig->Leg(k.leg);
    PlaceModel(k.legs);
    Query(*rig, k.leg, kFoot);
    leg.legFlags |= LimbSegment::kNeedsStep;
    uint32_t elapsed = 0;
    rig->Update(body, 1000);
    ASSERT_NE(leg.phase, 0);
    while (leg.phase != 0 && elapsed < 1000000) {
      PlaceModel(k.legs);
      Query(*rig, k.leg, kFoot);
      rig->Update(body, 1000);
      elapsed += 1000;
    }
    // Whole increments per millisecond: within 1% of the step's length.
    EXPECT_NEAR(double(elapsed), double(k.stepMicros), k.stepMicros / 100.0);
  }
  EXPECT_EQ(LimbRig_Create(5), nullptr);
}

TEST_F(LimbRigTest, APlantedFootStaysWhileTheBodyMovesThenStepsAhead) {
  std::unique_ptr<LimbRig> rig = LimbRig_Create(3);
  Frame(*rig, 20000);
  const IntVector planted = Query(*rig, 0, kFoot);
  EXPECT_EQ(planted.x, 0);
  EXPECT_EQ(planted.z, 0);
  // The body walks along z; the foot stays until it lies a step radius
  // behind, then steps to about a quarter of the drift beyond the rest foot.
  const int32_t radius = rig->Leg(0).stepRadius;
  ASSERT_GT(radius, 0);
  bool stepped = false;
  IntVector landed{};
  for (int16_t z = 4; z < 600 && !stepped; z += 4) {
    body.position.z = z;
    body.velocity = {0, 0, 200};
    PlaceModel(2);
    const IntVector foot = Query(*rig, 0, kFoot);
    if (rig->Leg(0).phase == 0 && z < radius) {
      EXPECT_EQ(foot.z, 0) << z;
    }
    rig->Update(body, 20000);
    if (rig->Leg(0).legFlags & LimbSegment::kStepFinished) {
      stepped = true;
      landed = {rig->Leg(0).foot.x, rig->Leg(0).foot.y, rig->Leg(0).foot.z};
    }
  }
  ASSERT_TRUE(stepped);
  EXPECT_GT(landed.z, body.position.z);
  EXPECT_EQ(landed.y, 0);
}

TEST_F(LimbRigTest, BonesKeepTheirLengthsAndAFootBeyondReachIsPulledIn) {
  // A spider's leg bends about the up axis, a strider's about the forward
  // axis: the hip moves about in the plane across that axis, over the
  // planted foot.
  struct Case {
    uint32_t kind;
    bool spider;
    IntVector moves[4];
  };
  const Case cases[] = {{1, true, {{0, 0, 0}, {-30, 0, 0}, {40, 0, 60}, {0, 0, -50}}},
                        {4, false, {{0, 0, 0}, {-40, 0, 0}, {30, -40, 0}, {0, 30, 0}}}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << k.kind);
    spider = k.spider;
    std::unique_ptr<LimbRig> rig = LimbRig_Create(k.kind);
    body.position = {0, 0, 0};
    Frame(*rig, 20000);
    LimbSegment& leg = rig->Leg(0);
    const double upper = std::sqrt(double(leg.upper2));
    for (const IntVector& m : k.moves) {
      PlaceModel(rig->LegCount());
      model.slots[0].world = {model.slots[0].world.x + m.x, model.slots[0].world.y + m.y, model.slots[0].world.z + m.z};
      leg.legFlags &= ~LimbSegment::kComputed;
      leg.legFlags |= LimbSegment::kStepFinished;  // no step this frame
      const IntVector foot = Query(*rig, 0, kFoot), knee = Query(*rig, 0, kKnee), hip = Slot(0);
      EXPECT_EQ(foot.x, k.spider ? 160 : 0);
      EXPECT_NEAR(Distance(hip, knee), upper, 2.0) << m.x << " " << m.y << " " << m.z;
      if (LimbSegment3* three = leg.GetThirdJoint()) {
        const IntVector ankle = Query(*rig, 0, kAnkle);
        EXPECT_NEAR(Distance(knee, ankle), three->middleBone, 2.0) << m.x << " " << m.y;
        EXPECT_NEAR(Distance(ankle, foot), three->footBone, 2.0) << m.x << " " << m.y;
      } else {
        EXPECT_NEAR(Distance(knee, foot), std::sqrt(double(leg.lower2)), 2.0) << m.x << " " << m.z;
      }
    }
    // Lifted far above its foot, the leg reaches down exactly its reach.
    PlaceModel(rig->LegCount());
    model.slots[0].world.y += 400;
    leg.legFlags &= ~LimbSegment::kComputed;
    const IntVector foot = Query(*rig, 0, kFoot);
    EXPECT_NEAR(Distance(Slot(0), foot), leg.reach, 1.5);
  }
  spider = false;
}

TEST_F(LimbRigTest, ASecondViewStepsNothingAndARigNotDrawnForgetsItsFeet) {
  std::unique_ptr<LimbRig> rig = LimbRig_Create(1);
  Frame(*rig, 20000);
  body.position.z = 30;
  PlaceModel(4);
  const IntVector first = Query(*rig, 0, kFoot);
  // A second view of the same frame reads the leg as the first computed it.
  body.position.z = 300;
  PlaceModel(4);
  const IntVector second = Query(*rig, 0, kFoot);
  EXPECT_EQ(second.z, first.z);
  rig->Update(body, 20000);
  // Not drawn for a frame: the foot is placed afresh at its rest position.
  Frame(*rig, 20000, false);
  body.position.z = 300;
  PlaceModel(4);
  EXPECT_EQ(Query(*rig, 0, kFoot).z, 300);
  // Inactive, the feet follow the body rigidly.
  rig->Update(body, 20000);
  rig->Reset(0);
  for (int16_t z : {340, 700}) {
    body.position.z = z;
    PlaceModel(4);
    EXPECT_EQ(Query(*rig, 1, kFoot).z, z);
    EXPECT_EQ(rig->Update(body, 20000), 0);
  }
}

TEST_F(LimbRigTest, CoupledLegsNeverStepTogetherAndTheFirstLegRotates) {
  for (uint32_t kind : {0u, 1u, 2u, 3u}) {
    SCOPED_TRACE(testing::Message() << "kind " << kind);
    std::unique_ptr<LimbRig> rig = LimbRig_Create(kind);
    body.position = {0, 0, 0};
    body.velocity = {0, 0, 300};
    int32_t steps = 0, lastFirst = -1;
    for (int frame = 0; frame < 300; ++frame) {
      body.position.z = Wrap16(body.position.z + 12);
      steps += Frame(*rig, 20000);
      EXPECT_NE(rig->firstLeg, lastFirst);
      lastFirst = rig->firstLeg;
      for (int32_t i = 0; i < rig->LegCount(); ++i) {
        if (rig->Leg(i).phase == 0) continue;
        for (int32_t c = 0; c < rig->table->couplingCount; ++c)
          EXPECT_EQ(rig->Leg(rig->table->legs[i].coupled[c]).phase, 0) << "legs " << i << " frame " << frame;
      }
    }
    EXPECT_GT(steps, rig->LegCount());
  }
}

TEST_F(LimbRigTest, TheGaitRigWalksFreelyBelowItsThresholdAndCyclesAboveIt) {
  struct Case {
    int16_t speed;  // velocity units of a 256 scale: speed << 12 / 256
    int32_t gait;
    bool cycles;
  };
  const Case cases[] = {{20, 0, false}, {25, 0, false}, {26, 1, true}, {200, 1, true}, {300, 2, true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "speed " << k.speed);
    auto rig = LimbRig_Create(4);
    auto* gaitRig = static_cast<GaitLimbRig*>(rig.get());
    body.position = {0, 0, 0};
    body.velocity = {0, 0, k.speed};
    bool bothStepped = false, oneAtATime = true;
    for (int frame = 0; frame < 200; ++frame) {
      body.position.z = Wrap16(body.position.z + k.speed / 8);
      Frame(*rig, 20000);
      bothStepped |= rig->Leg(0).phase != 0 && frame > 0;
      oneAtATime &= !(rig->Leg(0).phase != 0 && rig->Leg(1).phase != 0);
    }
    EXPECT_EQ(rig->gait, k.gait);
    EXPECT_EQ(gaitRig->cyclePhase != 0, k.cycles);
    EXPECT_TRUE(oneAtATime);
    if (k.cycles) {
      EXPECT_TRUE(bothStepped);
    }
  }
}

}  // namespace
