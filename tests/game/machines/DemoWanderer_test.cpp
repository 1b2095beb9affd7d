// The attract mode's wanderer on flat ground: its height keeping, the speed
// it flies at towards its target, the target it drops on arriving, a level
// with nothing to fly to, and its making from Creature 52.
#include "game/machines/DemoWanderer.h"

#include <gtest/gtest.h>

#include "DataBuilder.h"
#include "game/objects/ObjectFactory.h"
#include "kit/core/FixMath.h"
#include "tests/game/objects/ObjectFixture.h"

namespace {

namespace db = databuilder;

constexpr uint16_t kShape = 5;
constexpr int16_t kBody = 41;

class DemoWandererTest : public objecttest::ObjectTest {
 protected:
  DemoWandererTest() {
    PutFlatMap(0, -100);  // ground 0, water far below
    PutSphere(kShape, 100);
    RandomSeed = 93;
    PutTemplate(kDemoWandererTemplate, db::BodyTemplate(kDemoWandererType, kShape, 0x127, 300, 100, 2, 100, 256));
    PutTemplate(kBody, db::BodyTemplate(3, kShape, 0x127, 300, 100, 2, 100, 256));
  }
  DemoWanderer* Make(ShortVector at) {
    DynamicObject* w = DemoWanderer_Create();
    auto* wanderer = dynamic_cast<DemoWanderer*>(w);
    if (wanderer) wanderer->position = at;
    return wanderer;
  }
  DynamicObject* Body(ShortVector at) {
    const int16_t p[3] = {at.x, at.y, at.z};
    GameObject* o = ObjectFactory_Create(kBody, nullptr, p, nullptr, -1, kCreateLocal, NoObjectHandle);
    return o ? o->AsDynamic() : nullptr;
  }
};

TEST_F(DemoWandererTest, ItKeepsBetween300And1500AboveTheGroundClimbingAtOnceBelow300) {
  struct Case {
    int16_t y;  // over ground 0
    int16_t after;
  };
  // A 20 ms step: climbs by (2500 x (1200 - gap)) >> 15, sinks by
  // (1250 x (gap - 1500)) >> 15.
  const Case cases[] = {
      {100, 100 + 200 + ((2500 * 1100) >> 15)},  // a cliff: the missing 200 at once
      {800, 800 + ((2500 * 400) >> 15)},
      {1300, 1300},
      {3500, 3500 - ((1250 * 2000) >> 15)},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.y);
    DemoWanderer* w = Make({0, k.y, 0});
    ASSERT_NE(w, nullptr);
    w->Update(20000);
    // Alone in the level it has nothing to fly to.
    EXPECT_EQ(w->target, nullptr);
    EXPECT_EQ(w->position.y, k.after);
    delete w;
  }
}

TEST_F(DemoWandererTest, ItFliesTowardsItsTargetAtAQuarterOfTheDistancePlus500UpTo3000) {
  struct Case {
    int16_t distance;
    int32_t speed;
    bool keepsTarget;
  };
  // A step of 2^19 µs takes the speed all the way to the desired one.
  const Case cases[] = {{4000, 1500, true}, {12000, 3000, true}, {1500, 0, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.distance);
    DemoWanderer* w = Make({0, 1300, 0});
    ASSERT_NE(w, nullptr);
    DynamicObject* body = Body({0, 1300, k.distance});
    ASSERT_NE(body, nullptr);
    w->Update(1u << 19);
    EXPECT_EQ(w->speed, k.speed);
    EXPECT_EQ(w->target != nullptr, k.keepsTarget);
    if (k.keepsTarget) {
      EXPECT_NEAR(w->velocity.z, k.speed, 2);
    }
    delete body;
    delete w;
  }
}

TEST_F(DemoWandererTest, ItIsNeverHiddenAndWithoutItsRecordNoneIsMade) {
  DemoWanderer* w = Make({0, 1300, 0});
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->SetHidden(0));
  EXPECT_FALSE(w->SetHidden(1));
  EXPECT_EQ(w->templateId, kDemoWandererTemplate);
  delete w;
  Table(ResourceTable::Creature).Remove(kDemoWandererTemplate);
  EXPECT_EQ(DemoWanderer_Create(), nullptr);
}

}  // namespace
