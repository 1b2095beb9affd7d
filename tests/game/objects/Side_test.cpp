// Sides and their attitudes, and the fixed-point target.
#include "game/objects/Side.h"

#include <gtest/gtest.h>

#include "game/creatures/WorkerCreature.h"
#include "game/navigation/PositionAiTarget.h"
#include "game/objects/WeaponBank.h"
#include "game/player/PlayerController.h"
#include "kit/Windows/Net/Net.h"
#include "platform/Fault.h"
#include "tests/game/objects/ObjectFixture.h"

namespace {

// A worker creature that may carry a weapon bank.
class TestWorker : public WorkerCreature {
 public:
  // Null while `armed` is false, so one class serves as both the unarmed and the armed worker of
  // the attitude cases.
  WeaponBank* GetWeaponBank() override { return armed ? bank.get() : nullptr; }
  bool armed = false;
  WeaponDefinition weapon{};
  // Members are initialised in declaration order, so `weapon` must stay above `bank`: it is then
  // already zeroed when Create gets its address, and it outlives the bank on destruction.
  std::unique_ptr<WeaponBank> bank = WeaponBank::Create(1, 1, 0, &weapon);
};

class SideTest : public objecttest::ObjectTest {
 protected:
  SideTest() { EXPECT_STATUS(SidesModule_Open(), 0); }
  // The session flag is a global that the attitude test leaves at 1; it is cleared here so that
  // the next test starts outside a session.
  ~SideTest() override {
    NetSessionActive = 0;
    SidesModule_Close();
  }
};

TEST_F(SideTest, EverySideRegardsEveryKindOfObjectAsItsRuleSays) {
  TestWorker worker, armedWorker;
  armedWorker.armed = true;
  DynamicObject plain;
  worker.side = armedWorker.side = plain.side = 1;
  DynamicObject other;
  struct Case {
    int32_t side;
    DynamicObject* object;
    int32_t objectSide;
    uint32_t outside, inSession;
  };
  // Each row gives the asking side, the object, the side that object is put on, then the attitude
  // expected outside and inside a session. Side 18 regards a side 1 worker with 0 but an armed one
  // with 1; side 5 regards side 9 with 0 outside a session and 2 inside.
  const Case cases[] = {
      {0, &other, 18, 0, 0},  {1, &other, 18, 0, 0},       {18, &other, 18, 0, 0}, {18, &other, 0, 0, 0},
      {18, &worker, 1, 0, 0}, {18, &armedWorker, 1, 1, 1}, {18, &plain, 1, 1, 1},  {18, &other, 5, 2, 2},
      {5, &other, 18, 2, 2},  {5, &other, 9, 0, 2},        {5, &other, 5, 0, 0},   {5, &other, 0, 0, 0},
      {5, &worker, 1, 0, 0},  {9, &other, 5, 0, 2},        {17, &other, 2, 0, 2},
  };
  for (const Case& c : cases) {
    // The rows share their objects, so the side is set anew before each query; `other` alone moves
    // through 18, 0, 5, 9 and 2.
    c.object->side = c.objectSide;
    Side* side = Side_Get(c.side);
    ASSERT_NE(side, nullptr) << c.side;
    EXPECT_EQ(side->id, c.side);
    NetSessionActive = 0;
    EXPECT_EQ(side->GetAttitude(c.object), c.outside) << c.side << " regards " << c.objectSide;
    NetSessionActive = 1;
    EXPECT_EQ(side->GetAttitude(c.object), c.inSession) << c.side << " regards " << c.objectSide << " in a session";
  }
  EXPECT_EQ(Side_Get(19), nullptr);
  EXPECT_EQ(Side_Get(-1), nullptr);
}

TEST_F(SideTest, WantedHandlesTheTableAndItsRegistrations) {
  Side* s = Side_Get(3);
  s->SetWanted(NoObjectHandle, true);
  EXPECT_EQ(s->wanted, NoObjectHandle);
  s->SetWanted(0x10005, true);
  s->SetWanted(0x10006, false);  // another handle: no change
  EXPECT_EQ(s->wanted, 0x10005u);
  s->SetWanted(0x10005, false);
  EXPECT_EQ(s->wanted, NoObjectHandle);
  for (uint16_t c : s->counters) EXPECT_EQ(c, 0);

  // A second side of a taken number is not registered, and its end leaves
  // the first in place; Sides_Destroy empties the table, and the end of a
  // registered side clears its entry.
  auto* second = new TeamSide(3);
  EXPECT_EQ(Side_Get(3), s);
  delete second;
  EXPECT_EQ(Side_Get(3), s);
  // `s` must not be used after this call.
  Sides_Destroy();
  for (Side* entry : SideTable) EXPECT_EQ(entry, nullptr);
  auto* own = new TeamSide(3);
  EXPECT_EQ(Side_Get(3), own);
  delete own;
  EXPECT_EQ(Side_Get(3), nullptr);
  // Side 3 had to be deleted first: a taken number is not registered again, so a leftover would
  // keep its entry from the new table.
  EXPECT_STATUS(Sides_Create(), 0);
  for (int32_t id = 0; id < kSideCount; ++id) EXPECT_EQ(Side_Get(id)->id, id);
}

TEST_F(SideTest, ASideThatCannotBeMadeFailsTheTable) {
  Sides_Destroy();
  platform::InjectFault(platform::FaultKind::MemoryAlloc, 4, platform::kFail);
  EXPECT_STATUS(Sides_Create(), kOutOfMemory);
  platform::ClearFaults();
  // A failure part way leaves no entry behind, so the table is either full or empty.
  for (Side* entry : SideTable) EXPECT_EQ(entry, nullptr);
  EXPECT_STATUS(Sides_Create(), 0);
}

TEST(PositionAiTargetTest, APointTargetStandsStillAndReportsItsLookAtPoint) {
  const ShortVector point{10, 20, 30}, lookAt{-1, -2, -3};
  PositionAiTarget* t = new PositionAiTarget(point, &lookAt);
  EXPECT_EQ(t->kind, kAiTargetPosition);
  EXPECT_EQ(t->handle, NoObjectHandle);
  // The stored position keeps the point (x 10), while GetPosition answers with the look-at point
  // (x -1).
  EXPECT_EQ(t->position.x, 10);
  EXPECT_EQ(t->GetPosition().x, -1);
  EXPECT_EQ(t->GetVelocity().x, 0);
  EXPECT_EQ(t->GetVelocity().z, 0);
  EXPECT_EQ(t->GetTransform(), &IdentityMatrix);
  EXPECT_EQ(t->GetObject(), nullptr);
  EXPECT_EQ(t->GetCachedObject(), nullptr);
  EXPECT_EQ(t->Refresh(), 4);
  EXPECT_FALSE(t->Retarget(nullptr));
  EXPECT_FALSE(t->Attach(nullptr));
  // The clone carries both points, z 30 and z -3, and is deleted separately from its source.
  AiTarget* copy = t->Clone();
  EXPECT_EQ(copy->kind, kAiTargetPosition);
  EXPECT_EQ(copy->position.z, 30);
  EXPECT_EQ(copy->GetPosition().z, -3);
  AiTarget_Delete(copy);
  AiTarget_Delete(t);
  PositionAiTarget alone(point);
  EXPECT_EQ(alone.GetPosition().y, 20);  // no look-at point: the point
}

}  // namespace
