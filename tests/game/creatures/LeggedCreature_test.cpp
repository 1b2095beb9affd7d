// Legged and swaying creatures on a flat level: the rig kind of the
// template and the keys they take, joints answered by the rig or by the
// model, a remote copy that only steps its rig, the rig switched off and
// deleted as the creature dies, its pickups round the vertical, upright
// striders that topple when hurt and hop as a foot lands, the two swaying
// values, and the sample shapes' legs placed by the rig as they are drawn.
#include "game/creatures/LeggedCreature.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "DataBuilder.h"
#include "SampleCreatures.h"
#include "SampleHerdKinds.h"
#include "game/base/DrawContext.h"
#include "game/machines/Pickup.h"
#include "game/objects/ObjectFactory.h"
#include "kit/Windows/Graph2D/Renderer.h"
#include "kit/core/Catch.h"
#include "kit/core/FixMath.h"
#include "kit/core/ViewState.h"
#include "kit/model/ModelRender.h"
#include "support/Frame.h"
#include "support/TestView.h"
#include "tests/game/creatures/CreatureFixtures.h"
#include "tests/game/creatures/LegModel.h"
#include "tests/game/objects/ObjectFixture.h"

namespace {

class LeggedCreatureTest : public objecttest::ObjectTest {
 protected:
  LeggedCreatureTest() {
    PutFlatMap(0, -100);
    PutSphere(5, 100);
    RandomSeed = 777;
    databuilder::ObjectTemplateData pickup;
    pickup.typeMinusOne = kPickupType - 1;
    pickup.lists = 1;
    PutTemplate(kPickupTemplate, pickup);
    PutTemplate(kPickupTemplate131, pickup);
  }

  static databuilder::ObjectTemplateData Template(uint32_t rigKind, uint16_t flags = 0,
                                                  uint16_t type = kLeggedCreatureType) {
    databuilder::ObjectTemplateData t = databuilder::BodyTemplate(type, 5, 0x127, 500, 100, 1, 0, 256);
    t.mobile = databuilder::MobileTemplate{};
    databuilder::HerdTemplate herd;
    herd.weights = {10, 20, 30, 40, 50, 60, 70, 80};
    herd.flags = flags;
    t.herd = herd;
    t.classData = databuilder::LeggedClassData(rigKind);
    return t;
  }
  template <class T = LeggedCreature>
  T* Make(uint32_t rigKind, uint16_t flags = 0, uint16_t type = kLeggedCreatureType,
          const std::vector<databuilder::LevelProperty>& properties = {}) {
    PutTemplate(40, Template(rigKind, flags, type));
    const int16_t p[3] = {0, 0, 0};
    GameObject* o = ObjectFactory_Create(40, properties.empty() ? nullptr : PropertyList(properties), p, nullptr, -1,
                                         kCreateLocal, NoObjectHandle);
    return o ? dynamic_cast<T*>(o) : nullptr;
  }
  // A strider's model drawn about the creature.
  void PlaceModel(const DynamicObject& c, int32_t legs) { model.Place(c.position, legs); }
  IntVector Joint(LeggedCreature& c, int32_t leg, uint16_t joint) {
    IntVector out{};
    return c.GetPoint(out, model.context, legtest::LegModel::Kind(leg, joint), legtest::LegModel::Args(leg).data());
  }
  // A frame drawn: every leg's foot asked for.
  void Draw(LeggedCreature& c) {
    const int32_t legs = c.rig ? c.rig->LegCount() : 0;
    PlaceModel(c, legs);
    for (int32_t i = 0; i < legs; ++i) Joint(c, i, 0);
  }

  legtest::LegModel model;
};

TEST_F(LeggedCreatureTest, TheTemplateGivesTheRigAndKey25IsAcceptedAndLaterKeysRefused) {
  struct Case {
    uint32_t rigKind;
    int32_t legs;  // 0: no rig
  };
  for (const Case& k : {Case{0, 6}, Case{1, 4}, Case{2, 4}, Case{3, 2}, Case{4, 2}, Case{5, 0}}) {
    LeggedCreature* c = Make(k.rigKind);
    ASSERT_NE(c, nullptr) << k.rigKind;
    EXPECT_EQ(c->rigKind, k.rigKind);
    EXPECT_EQ(c->rig ? c->rig->LegCount() : 0, k.legs) << k.rigKind;
    delete c;
  }
  // A template that ends with the herd part is refused.
  databuilder::ObjectTemplateData t = Template(0);
  t.classData.clear();
  PutTemplate(41, t);
  const int16_t p[3] = {0, 0, 0};
  EXPECT_EQ(ObjectFactory_Create(41, nullptr, p, nullptr, -1, kCreateLocal, NoObjectHandle), nullptr);
  struct Key {
    uint32_t key;
    bool made;
  };
  for (const Key& k : {Key{25, true}, Key{26, false}, Key{23, true}}) {
    LeggedCreature* c = Make(1, 0, kLeggedCreatureType, {{k.key, databuilder::PropertyI32(1)}});
    EXPECT_EQ(c != nullptr, k.made) << k.key;
    delete c;
  }
  LeggedCreature* c = Make(1, 0, kLeggedCreatureType, {databuilder::LeggedKey25()});
  EXPECT_NE(c, nullptr);
  delete c;
}

TEST_F(LeggedCreatureTest, JointsComeFromTheRigOrTheModelAndAGhostOnlyStepsItsRig) {
  LeggedCreature* c = Make(1);
  ASSERT_NE(c, nullptr);
  c->Update(20000);
  PlaceModel(*c, 4);
  // A planted foot stays as the drawn body moves on; without a rig the
  // model's rest foot is the answer.
  const IntVector planted = Joint(*c, 0, 0);
  c->rig->Update(*c, 20000);
  c->position.z = 40;
  PlaceModel(*c, 4);
  EXPECT_EQ(Joint(*c, 0, 0).z, planted.z);
  const std::unique_ptr<LimbRig> kept = std::move(c->rig);
  EXPECT_EQ(Joint(*c, 0, 0).z, 40);
  EXPECT_EQ(Joint(*c, 0, 1).z, 80);  // the model's knee
  // Other kinds are the mobile object's.
  IntVector out{};
  const uint16_t mount[2] = {3, 0};
  EXPECT_EQ(c->GetPoint(out, model.context, 2, mount).z, 40);
  c->rig = LimbRig_Create(1);
  // A remote copy neither moves nor thinks: only its rig steps.
  c->velocity = {0, 0, 500};
  const ShortVector at = c->position;
  const int32_t first = c->rig->firstLeg;
  c->UpdateGhost(20000);
  EXPECT_EQ(c->position.z, at.z);
  EXPECT_EQ(c->rig->firstLeg, (first + 1) % 4);
  delete c;
}

TEST_F(LeggedCreatureTest, DyingSwitchesTheRigOffAndTheFlagsDeleteItByStage) {
  struct Case {
    uint16_t flags;
    bool rigAfterStage0, rigAfterStage1;
  };
  const Case cases[] = {{kHerdStage1Bursts, true, true},
                        {kHerdDoubleBurst | kHerdStage1Bursts, false, false},
                        {kHerdStage1Rig | kHerdStage1Bursts, true, false},
                        {kHerdStage1Rig, true, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "flags " << k.flags);
    LeggedCreature* c = Make(1, k.flags);
    ASSERT_NE(c->rig, nullptr);
    c->lifeState = 1;
    c->DyingStart(1);
    EXPECT_EQ(c->rig != nullptr, k.rigAfterStage0);
    if (c->rig) {
      EXPECT_EQ(c->rig->active, 0);
      // The feet follow the body.
      c->position.z = 300;
      PlaceModel(*c, 4);
      EXPECT_EQ(Joint(*c, 2, 0).z, 300);
    }
    c->behaviourTime = HerdCreature::kStageDurations[0] + 1;
    c->DyingRun(20000);
    EXPECT_GE(c->deathStage, 1);
    EXPECT_EQ(c->rig != nullptr, k.rigAfterStage1);
    // Its three pickups go round the vertical axis, a third of a turn apart,
    // 256 from the creature.
    std::vector<Pickup*> pickups = objecttest::OwnersOf<Pickup>(*Objects().currentDraw);
    ASSERT_EQ(pickups.size(), 3u);
    double sum = 0;
    for (Pickup* p : pickups) {
      const double dx = p->position.x - c->position.x, dz = p->position.z - c->position.z;
      EXPECT_NEAR(std::hypot(dx, dz), 256, 2);
      sum += dx;
      p->Kill();
    }
    EXPECT_NEAR(sum, 0, 6);
    delete c;
  }
}

TEST_F(LeggedCreatureTest, StridersStandUprightTopplesWhenHurtAndHopAsAFootLands) {
  struct Case {
    uint32_t rigKind;
    int32_t lifeState;
    bool toppled;  // the up axis well off the vertical
    bool hops;
  };
  const Case cases[] = {{3, 3, false, true}, {4, 3, false, true}, {3, 2, true, true}, {1, 3, false, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "rig " << k.rigKind << " life " << k.lifeState);
    LeggedCreature* c = Make(k.rigKind);
    c->lifeState = k.lifeState;
    c->aiFlags |= Creature::kHold;
    for (int i = 0; i < 60; ++i) {
      Draw(*c);
      c->Move(20000, {0, 0});
    }
    EXPECT_EQ(c->matrix.row[1].y < 0.8f, k.toppled) << c->matrix.row[1].y;
    // Going forward with a foot about to land.
    c->matrix.SetIdentity();
    c->position = {0, 0, 0};
    c->velocity = {0, 0, 200};
    c->spin = {0, 0, 0};
    Draw(*c);
    LimbSegment& leg = c->rig->Leg(0);
    leg.phase = 32760;
    if (k.rigKind == 4) {
      // The gait ends a step outside the leg's swing window.
      static_cast<GaitLimbRig*>(c->rig.get())->cyclePhase = 20000;
    }
    const float before = c->matrix.row[2].y;
    c->Move(20000, {0, 0});
    EXPECT_EQ(std::abs(c->matrix.row[2].y - before) > 0.05f, k.hops) << before << " " << c->matrix.row[2].y;
    delete c;
  }
}

TEST_F(LeggedCreatureTest, ASwayingCreaturesTwoValuesSwingAtFullLifeOnly) {
  auto* c = Make<SwayingCreature>(1, 0, kSwayingCreatureType);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->GetAttribute(1), 8193);
  EXPECT_EQ(c->GetAttribute(2), 8193);
  EXPECT_EQ(c->GetAttribute(9), int16_t(c->variationMask));
  int risingB = 0, fallingB = 0;
  int32_t lowA = 99999, highA = -99999, lowB = 99999, highB = -99999;
  for (int i = 0; i < 3000; ++i) {
    const int32_t b = c->swayB;
    c->Move(20000, {0, 0});
    (c->swayB > b ? risingB : fallingB)++;
    if (i > 200) {
      lowA = std::min(lowA, c->swayA), highA = std::max(highA, c->swayA);
      lowB = std::min(lowB, c->swayB), highB = std::max(highB, c->swayB);
    }
  }
  // Each swings from below -4096 to above 4096 and not far past; B rises
  // about twice as fast as it falls.
  for (int32_t v : {lowA, lowB}) {
    EXPECT_LT(v, -4096);
    EXPECT_GT(v, -6000);
  }
  for (int32_t v : {highA, highB}) {
    EXPECT_GT(v, 4096);
    EXPECT_LT(v, 6000);
  }
  EXPECT_NEAR(double(fallingB) / risingB, 2.0, 0.5);
  EXPECT_EQ(c->GetAttribute(1), int16_t(c->swayA));
  // Hurt, it stops swaying.
  c->lifeState = 2;
  const int32_t a = c->swayA, b = c->swayB;
  for (int i = 0; i < 20; ++i) c->Move(20000, {0, 0});
  EXPECT_EQ(c->swayA, a);
  EXPECT_EQ(c->swayB, b);
  delete c;
}

// The sample legged shapes drawn by the software renderer before a camera
// on the ground looking along +z.
class LeggedDrawTest : public creaturetest::SoftwareDrawTest<LeggedCreatureTest> {
 protected:
  LeggedDrawTest() : SoftwareDrawTest({0, 150, -700}) {
    for (uint16_t c = 0; c < 6; ++c)
      PutColour(uint16_t(databuilder::kSampleCreatureFirstColour + c), uint8_t(60 + 30 * c), uint8_t(50 + 20 * c), 40);
    const std::vector<databuilder::Bytes> shapes = databuilder::SampleHerdKindShapes();
    for (size_t k = 0; k < shapes.size(); ++k)
      Table(ResourceTable::Shape).Put(databuilder::kSampleLeggedFirstShape + int16_t(k), shapes[k]);
  }
};

TEST_F(LeggedDrawTest, TheSampleShapesLegsArePlacedOnceAFrameByTheRig) {
  for (uint32_t kind = 0; kind < 5; ++kind) {
    SCOPED_TRACE(testing::Message() << "rig kind " << kind);
    databuilder::ObjectTemplateData t = Template(kind);
    t.graphic = uint16_t(databuilder::kSampleLeggedFirstShape + kind);
    PutTemplate(42, t);
    const int16_t p[3] = {0, 90, 900};
    auto* c =
        dynamic_cast<LeggedCreature*>(ObjectFactory_Create(42, nullptr, p, nullptr, -1, kCreateLocal, NoObjectHandle));
    ASSERT_NE(c, nullptr);
    ASSERT_NE(c->rig, nullptr);
    c->Update(20000);
    frame.FillWords(0);
    DrawFrame();
    // Every leg was asked for and set up from the model, its foot first put
    // at the model's rest foot; the next frame plants it on the ground.
    for (int32_t i = 0; i < c->rig->LegCount(); ++i) {
      const LimbSegment& leg = c->rig->Leg(i);
      EXPECT_EQ(leg.legFlags & (LimbSegment::kSetUp | LimbSegment::kComputed | LimbSegment::kPlaced),
                LimbSegment::kSetUp | LimbSegment::kComputed | LimbSegment::kPlaced)
          << i;
      EXPECT_GT(leg.reach, 0) << i;
      EXPECT_NEAR(leg.foot.y, c->position.y - databuilder::kSampleLeggedScale * 45 / 100, 2) << i;
    }
    c->Update(20000);
    frame.FillWords(0);
    DrawFrame();
    std::vector<ShortVector> feet;
    for (int32_t i = 0; i < c->rig->LegCount(); ++i) {
      // Planted on the ground, or lifted in a step.
      if (c->rig->Leg(i).phase == 0)
        EXPECT_EQ(c->rig->Leg(i).foot.y, 0) << i;
      else
        EXPECT_GT(c->rig->Leg(i).foot.y, 0) << i;
      feet.push_back(c->rig->Leg(i).foot);
    }
    // A second view of the same frame, the body moved: nothing is computed
    // again.
    c->position.z = Wrap16(c->position.z + 60);
    DrawFrame();
    for (int32_t i = 0; i < c->rig->LegCount(); ++i) EXPECT_EQ(c->rig->Leg(i).foot.z, feet[i].z) << i;
    c->Kill();
  }
}

}  // namespace
