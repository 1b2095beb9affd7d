// The player's vehicle: what its controlled update takes of the control
// record, its guns firing while button A is held, its network data, and
// its mounts learned from the drawn model's kind-2 points.
#include "game/player/PlayerVehicle.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "game/objects/JetEmitter.h"
#include "game/objects/ObjectFactory.h"
#include "game/player/PlayerController.h"
#include "kit/model/ModelVertices.h"
#include "tests/game/objects/ObjectFixture.h"

namespace {

class VehicleTest : public objecttest::ObjectTest {
 protected:
  VehicleTest() { PutWeaponJet(); }
  int32_t JetCount() {
    int32_t n = 0;
    for (ObjectListNode* node = Objects().physical.First(); node; node = ObjectList_Next(node))
      n += static_cast<GameObject*>(node->owner)->AsDynamic()->AsJetEmitter() != nullptr;
    return n;
  }
};

TEST_F(VehicleTest, ItIsTypeTwoWithItsOwnCopyOfTheWeapons) {
  PlayerVehicle_RegisterType();
  GameObject* made = ObjectFactory_CreateByType(kPlayerVehicleType);
  ASSERT_NE(made, nullptr);
  PlayerVehicle* v = made->AsDynamic()->AsPlayerVehicle();
  ASSERT_NE(v, nullptr);
  WeaponBank* bank = v->GetWeaponBank();
  ASSERT_NE(bank, nullptr);
  EXPECT_EQ(bank->mountCount, 2);
  EXPECT_EQ(bank->primaryCount, 8);
  EXPECT_EQ(bank->extraCount, 8);
  EXPECT_EQ(bank->currentExtra, 8);
  EXPECT_EQ(bank->definitions, v->weaponDefs);
  EXPECT_EQ(v->GetHeldObjects()->capacity, 3);
  // The statistics block: weapon 7's kind at byte 308, weapon 0's interval at 8.
  EXPECT_EQ(v->StatisticsBlock()[308], 28);
  EXPECT_EQ(v->StatisticsBlock()[8] | v->StatisticsBlock()[9] << 8 | v->StatisticsBlock()[10] << 16, 200000);
  delete made;
}

TEST_F(VehicleTest, TheControlledUpdateTakesFormsAndSelectsAndClearsThem) {
  auto* v = new PlayerVehicle;
  WeaponBank& bank = *v->GetWeaponBank();
  const struct {
    int32_t form, primary, secondary;
    uint32_t formAfter;
    int8_t primaryAfter, extraAfter;
  } cases[] = {
      {3, 0, 0, 3, 0, 8},           {6, 2 + 5, 2 + 9, 3, 5, 9},  // form 6 is not one of the five; weapons by number
      {-1, 2 + 8, 2 + 16, 3, 5, 9},                              // past the counts: nothing selected
      {0, 1, -1, 3, 6, 8},          {0, -1, -1, 3, 5, 15},
      {0, 2 + 3, 2 + 3, 3, 3, 15},  // weapon 3 is no extra weapon
  };
  for (const auto& c : cases) {
    ControlRecord r{};
    r.vehicleForm = c.form;
    r.primarySelect = c.primary;
    r.secondarySelect = c.secondary;
    v->UpdateControlled(20000, &r);
    EXPECT_EQ(v->form, c.formAfter) << c.form;
    EXPECT_EQ(bank.currentPrimary, c.primaryAfter) << c.primary;
    EXPECT_EQ(bank.currentExtra, c.extraAfter) << c.secondary;
    EXPECT_EQ(r.vehicleForm, 0);
    EXPECT_EQ(r.primarySelect, 0);
    EXPECT_EQ(r.secondarySelect, 0);
  }
}

TEST_F(VehicleTest, HoldingButtonAFiresTheJetsFiveTimesASecond) {
  auto* v = new PlayerVehicle;
  WeaponBank& bank = *v->GetWeaponBank();
  ControlRecord r{};
  int32_t shots = 0;
  for (int frame = 0; frame < 100; ++frame) {  // two seconds
    r.buttonA = 20000;
    v->UpdateControlled(20000, &r);
    for (const PendingShot* s = bank.Pending(); s; s = s->next) ++shots;
    bank.ProcessShots(v);
  }
  EXPECT_EQ(shots, 10);
  EXPECT_EQ(JetCount(), 2);  // one at each mount, signalled in turn after
  EXPECT_EQ(bank.loopSoundId, 59);
  // Released, the gun stops and its loop goes half a second later.
  r.buttonA = 0;
  for (int frame = 0; frame < 30; ++frame) v->UpdateControlled(20000, &r);
  EXPECT_EQ(bank.Pending(), nullptr);
  EXPECT_EQ(bank.loopSoundId, -1);
}

TEST_F(VehicleTest, ItsNetworkDataIsItsFormItemTimerAndHeldHandles) {
  auto* v = new PlayerVehicle;
  v->form = 4;
  v->boostTimer = 0x01020304;
  auto* member = new DynamicObject;
  member->flags |= kFlagControllable;
  ASSERT_TRUE(v->heldObjects.Take(v->handle, member));
  uint8_t buffer[32] = {};
  EXPECT_EQ(v->WriteNetExtra(buffer, 13), -1);
  ASSERT_EQ(v->WriteNetExtra(buffer, 32), 14);
  const uint32_t h = member->handle;
  EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 14),
            (std::vector<uint8_t>{4, 0, 0, 0, 4, 3, 2, 1, 0, 0, uint8_t(h), uint8_t(h >> 8), uint8_t(h >> 16),
                                  uint8_t(h >> 24)}));
  auto* copy = new PlayerVehicle;
  copy->ReadNetExtra(buffer, 9);  // short: nothing
  EXPECT_EQ(copy->form, kFormNone);
  EXPECT_EQ(copy->boostTimer, 0);
  copy->ReadNetExtra(buffer, 14);
  EXPECT_EQ(copy->form, 4);
  EXPECT_EQ(copy->boostTimer, 0x01020304);
  EXPECT_EQ(copy->heldObjects.entries[0].handle, h);
  buffer[0] = 9;  // no such form
  copy->ReadNetExtra(buffer, 10);
  EXPECT_EQ(copy->form, 4);
  EXPECT_EQ(copy->heldObjects.entries[0].handle, NoObjectHandle);
}

TEST_F(VehicleTest, TheDrawnModelsKindTwoPointsAreItsMounts) {
  // A shape with the two mount points (48, 16, 80) and (-48, 16, 80).
  databuilder::ShapeAssembler a;
  a.radius = 100;
  const uint16_t m0 = a.Vertex(48, 16, 80), m1 = a.Vertex(-48, 16, 80);
  a.AllSingles();
  a.Op("ObjectPoint", 0x21).W({uint16_t(2 * m0), 2, uint16_t(2 * m0), 0});
  a.Op("ObjectPoint", 0x21).W({uint16_t(2 * m1), 2, uint16_t(2 * m1), 1});
  a.Op(0);
  Table(ResourceTable::Shape).Put(5, a.Build());
  auto* v = new PlayerVehicle;
  v->graphicId = 5;
  v->position = {0, 200, -500};  // behind the camera: not drawn, its model run
  v->RotateY(0x4000);
  v->ResolveGraphic();
  WeaponBank& bank = *v->GetWeaponBank();
  bank.Fire(v, 1, v->matrix.row[2], 0);
  ASSERT_TRUE(v->flags & kFlagShotsPending);
  RenderView view{};
  view.camera.matrix = IdentityMatrix;
  view.fogEnd = 4000;
  view.shapeTable = &Table(ResourceTable::Shape);
  view.projection = &DefaultProjectionOps;
  Objects().Draw(view);
  EXPECT_FALSE(v->flags & kFlagShotsPending);
  EXPECT_EQ(bank.Pending(), nullptr);
  const ShortVector p0 = bank.GetMountPosition(1, 0, v), p1 = bank.GetMountPosition(1, 1, v);
  EXPECT_EQ(p0.y, 216);
  EXPECT_EQ(p1.y, 216);
  // Turned a quarter: both 80 ahead along +x, 96 apart across it.
  EXPECT_EQ(p0.x, 80);
  EXPECT_EQ(p1.x, 80);
  EXPECT_EQ(std::abs(p0.z - p1.z), 96);
  EXPECT_EQ(JetCount(), 1);
  // The learned offsets turn with the vehicle when the model is not drawn.
  bank.Update(0);
  EXPECT_EQ(bank.GetMountPosition(1, 0, v).x, p0.x);
  EXPECT_EQ(bank.GetMountPosition(1, 0, v).z, p0.z);
}

}  // namespace
