// The targets creatures and the camera steer at: what each kind reports of
// its object, velocity and orientation, that a clone is independent of its
// original, and what a target on a gone object answers.
#include "game/objects/AiTarget.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "game/base/Settings.h"
#include "game/navigation/ObjectAiTarget.h"
#include "game/navigation/PositionAiTarget.h"
#include "game/objects/DynamicObject.h"
#include "tests/game/objects/ObjectFixture.h"

namespace {

struct TargetDeleter {
  void operator()(AiTarget* t) const { AiTarget_Delete(t); }
};
using TargetPtr = std::unique_ptr<AiTarget, TargetDeleter>;

bool IsIdentity(const Matrix* m) {
  return m && m->row[0].x == 1 && m->row[1].y == 1 && m->row[2].z == 1 && m->row[0].y == 0 && m->row[1].x == 0;
}

class AiTargetTest : public objecttest::ObjectTest {};

TEST_F(AiTargetTest, APlaceReportsNoObjectVelocityOrTurnAndIsAlwaysThere) {
  const ShortVector at{10, 20, 30}, look{40, 50, 60};
  const struct {
    const char* what;
    std::function<AiTarget*()> make;
    uint32_t kind;
    ShortVector reported;
  } cases[] = {
      {"point", [&] { return new PointAiTarget(at); }, kAiTargetPoint, at},
      {"position", [&] { return new PositionAiTarget(at); }, kAiTargetPosition, at},
      {"position looking at a point", [&] { return new PositionAiTarget(at, &look); }, kAiTargetPosition, look},
  };
  DynamicObject other;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TargetPtr t(c.make());
    EXPECT_EQ(t->kind, c.kind);
    EXPECT_EQ(t->handle, NoObjectHandle);
    EXPECT_EQ(t->GetObject(), nullptr);
    EXPECT_EQ(t->GetCachedObject(), nullptr);
    const ShortVector& v = t->GetVelocity();
    EXPECT_EQ(v.x | v.y | v.z, 0);
    EXPECT_TRUE(IsIdentity(t->GetTransform()));
    EXPECT_EQ(t->Refresh(), 4);
    EXPECT_EQ(t->GetPosition().x, c.reported.x);
    EXPECT_EQ(t->GetPosition().z, c.reported.z);
    EXPECT_FALSE(t->Retarget(&other));
    EXPECT_FALSE(t->Attach(&other));
    EXPECT_EQ(t->handle, NoObjectHandle);  // a refused retarget leaves it
    // The clone is a target of its own: moving it leaves the first.
    TargetPtr copy(t->Clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy.get(), t.get());
    EXPECT_EQ(copy->kind, c.kind);
    EXPECT_EQ(copy->GetPosition().y, c.reported.y);
    copy->position = {1, 2, 3};
    EXPECT_EQ(t->position.x, 10);
    EXPECT_EQ(t->GetPosition().x, c.reported.x);
  }
}

TEST_F(AiTargetTest, AnObjectsTargetFollowsItUntilItIsGone) {
  auto* o = new DynamicObject;
  o->position = {100, 200, 300};
  o->aimHeight = 16;
  o->velocity = {5, -6, 7};
  o->lifeState = 2;
  o->matrix.row[0] = {0, 0, -1};
  o->matrix.row[2] = {1, 0, 0};
  TargetPtr t(new ObjectAiTarget(o->handle));
  EXPECT_EQ(t->kind, kAiTargetObject);
  EXPECT_EQ(t->position.y, 216);  // raised by the aim height
  EXPECT_EQ(t->GetObject(), o);
  EXPECT_EQ(t->Refresh(), 2);
  EXPECT_EQ(t->GetVelocity().z, 7);
  EXPECT_EQ(t->GetTransform(), &o->matrix);
  TargetPtr copy(t->Clone());
  EXPECT_EQ(copy->handle, o->handle);
  copy->position = {1, 2, 3};
  EXPECT_EQ(t->position.x, 100);
  delete o;
  // Gone: state 0, no object, the identity, the last place and velocity kept.
  for (AiTarget* target : {t.get(), copy.get()}) {
    EXPECT_EQ(target->Refresh(), 0);
    EXPECT_EQ(target->GetObject(), nullptr);
    EXPECT_TRUE(IsIdentity(target->GetTransform()));
  }
  EXPECT_EQ(t->position.x, 100);
  EXPECT_EQ(t->GetVelocity().z, 7);
  // Aimed at nothing it holds no handle.
  EXPECT_TRUE(t->Retarget(nullptr));
  EXPECT_EQ(t->handle, NoObjectHandle);
  EXPECT_EQ(t->GetObject(), nullptr);
}

// Without automatic aiming a target's position tracks its object but the
// position it reports stays where it was made: what aims by it aims there.
TEST_F(AiTargetTest, TheReportedPlaceFollowsAMovingObjectOnlyWithAutoAim) {
  const int32_t saved = Settings_Word(kSettingAutoAim);
  for (const int32_t autoAim : {0, 1}) {
    SCOPED_TRACE(autoAim);
    Settings_Word(kSettingAutoAim) = autoAim;
    auto* o = new DynamicObject;
    o->position = {100, 200, 300};
    o->lifeState = 3;
    TargetPtr t(new ObjectAiTarget(o->handle));
    o->position = {400, 250, -100};
    EXPECT_EQ(t->Refresh(), 3);
    EXPECT_EQ(t->position.x, 400);
    EXPECT_EQ(t->GetPosition().x, autoAim ? 400 : 100);
    EXPECT_EQ(t->GetPosition().z, autoAim ? -100 : 300);
    delete o;
  }
  Settings_Word(kSettingAutoAim) = saved;
}

}  // namespace
