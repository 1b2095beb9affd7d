// The player's vehicle: what its controlled update takes of the control
// record, its guns firing while button A is held, and its mounts learned
// from the drawn model's kind-2 points (its network record is
// VehicleDamage_test's).
#include "game/player/PlayerVehicle.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "game/base/Settings.h"
#include "game/effects/JetEmitter.h"
#include "game/objects/ObjectFactory.h"
#include "game/player/PlayerController.h"
#include "kit/Windows/Net/Net.h"
#include "kit/core/FixMath.h"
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
  // The weapons come with its validation.
  EXPECT_EQ(v->GetWeaponBank(), nullptr);
  ASSERT_TRUE(v->Validate());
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
  v->Validate();
  // Its player holds every weapon's item.
  auto* player = new PlayerController(&Objects());
  player->vehicle = v->handle;
  for (uint32_t item : {50, 155, 152, 161, 160, 163, 51, 169, 168, 170, 171, 172, 173, 174}) player->SetItemBit(item);
  WeaponBank& bank = *v->GetWeaponBank();
  const struct {
    int32_t form, primary, secondary;
    uint32_t formAfter;
    int8_t primaryAfter, extraAfter;
  } cases[] = {
      {3, 0, 0, 3, 0, 8},           {6, 2 + 5, 2 + 9, 3, 5, 9},  // form 6 is not one of the five; weapons by number
      {-1, 2 + 9, 2 + 16, 3, 1, 9},                              // a gun's number wraps; past the extras nothing
      {0, 1, -1, 3, 2, 8},          {0, -1, -1, 3, 1, 15},
      {0, 2 + 3, 2 + 3, 3, 3, 15},  // weapon 3 is no extra weapon
  };
  for (const auto& c : cases) {
    ControlRecord r{};
    r.vehicleForm = c.form;
    r.primarySelect = c.primary;
    r.secondarySelect = c.secondary;
    v->UpdateControlled(20000, &r);
    EXPECT_EQ(bank.currentPrimary, c.primaryAfter) << c.primary;
    EXPECT_EQ(bank.currentExtra, c.extraAfter) << c.secondary;
    EXPECT_EQ(r.vehicleForm, 0);
    EXPECT_EQ(r.primarySelect, 0);
    EXPECT_EQ(r.secondarySelect, 0);
  }
}

TEST_F(VehicleTest, HoldingButtonAFiresTheJetsFiveTimesASecond) {
  auto* v = new PlayerVehicle;
  v->Validate();
  WeaponBank& bank = *v->GetWeaponBank();
  ControlRecord r{};
  // Its first turret comes out before it fires.
  for (int frame = 0; frame < 60; ++frame) v->UpdateControlled(20000, &r);
  ASSERT_EQ(v->turretExtension, 65535);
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
  v->Validate();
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

// A session's settings for one case, cleared after it.
struct SessionCase {
  SessionCase(bool session, int32_t gameType, int32_t choice, int32_t arena) {
    NetSessionActive = session ? 1 : 0;
    Settings_Word(kSettingGameType) = gameType;
    Settings_Word(kSettingClass) = choice;
    Settings_Word(kSettingArena) = arena;
  }
  ~SessionCase() {
    NetSessionActive = 0;
    Settings_Word(kSettingGameType) = Settings_Word(kSettingClass) = Settings_Word(kSettingArena) = 0;
  }
};

TEST_F(VehicleTest, ASessionsClassOrArenaChoosesTheFormItWants) {
  {
    PlayerVehicle v;
    EXPECT_EQ(v.form, kFormNone);
    EXPECT_EQ(v.wantedForm, kFormBuggy);
    EXPECT_EQ(v.towFitted, 1);
    EXPECT_EQ(v.enginePitch, 0x10000);
    EXPECT_EQ(v.skimmerValue, 65535);
    EXPECT_EQ(v.gear, kGearReverse);
    EXPECT_EQ(v.heldObjects.capacity, 3);
  }
  const struct {
    bool session;
    int32_t gameType, choice, arena, wanted;
  } cases[] = {
      {false, 0, 4, 0, 1},  // outside sessions always the buggy
      {true, 0, 4, 0, 5},   // the "Class" menu's choice 4: the skimmer
      {true, 0, 1, 0, 2},   //
      {true, 0, 7, 0, 1},   // no such choice
      {true, 3, 0, 10, 1},  // "Arena" 10, the buggy race
      {true, 2, 0, 3, 5},   // the arena's class
      {true, 4, 0, 13, 3},  // rows by arena mod 11
      {true, 1, 4, 3, 1},   // game type 1 keeps the buggy
  };
  for (const auto& c : cases) {
    SessionCase session(c.session, c.gameType, c.choice, c.arena);
    PlayerVehicle v;
    EXPECT_EQ(v.wantedForm, c.wanted) << c.gameType << " " << c.choice << " " << c.arena;
  }
}

TEST_F(VehicleTest, ValidationMakesTheWeaponsOnceAndTheSessionClassesHitPoints) {
  const struct {
    bool session;
    int32_t gameType, choice;
    uint16_t template_, points;
  } cases[] = {
      {false, 0, 1, 1000, 1000}, {true, 0, 1, 1000, 1500},   // the truck half as strong again
      {true, 0, 3, 1000, 500},   {true, 0, 4, 1000, 250},    // the helijet half, the skimmer a quarter
      {true, 0, 2, 1000, 1000},  {true, 2, 0, 1000, 16000},  // game types 2 and 4 sixteen times
      {true, 4, 0, 5000, 65535}, {true, 3, 0, 1000, 1000},   // the 16-bit field holds its largest
  };
  for (const auto& c : cases) {
    SessionCase session(c.session, c.gameType, c.choice, 0);
    PlayerVehicle v;
    v.maxHitPoints = c.template_;
    v.hitPoints = 1;
    ASSERT_TRUE(v.Validate());
    EXPECT_EQ(v.maxHitPoints, c.points) << c.gameType << " " << c.choice;
    EXPECT_EQ(v.hitPoints, c.points);
    WeaponBank* bank = v.GetWeaponBank();
    ASSERT_NE(bank, nullptr);
    v.Validate();
    EXPECT_EQ(v.GetWeaponBank(), bank);  // kept
  }
}

TEST_F(VehicleTest, TheShapesChannelsShowFormWheelsGearAndDash) {
  PlayerVehicle v;
  v.Validate();
  const struct {
    int32_t form, wheelSteer, steer, gear, dash;
    uint8_t hop;
    uint32_t channel;
    int16_t value;
  } cases[] = {
      {1, 10000, 0, 2, 0, 0, 4, 4700},          // the buggy: root of 10000 x 47
      {1, -10000, 0, 2, 0, 0, 4, -4700},        // signed
      {2, 10000, 0, 2, 0, 0, 4, 2800},          // the truck x 28
      {3, 10000, 12345, 2, 0, 0, 4, 1234},      // other forms: steer / 10
      {1, 0, 0, 1, 0, 0, 8, 0x1000},            // neutral
      {1, 0, 0, 0, 0, 0, 8, int16_t(0x8001)},   // reverse
      {1, 0, 0, 2, 0, 0, 8, 0},                 // drive
      {1, 0, 0, 2, 5, 0, 10, int16_t(0xFFFF)},  // a dash glows
      {1, 0, 0, 2, 5, 1, 10, 0},                // a hop does not
      {4, 0, 0, 2, 0, 0, 1, 4},                 //
      {4, 0, 0, 2, 0, 0, 5, 0},                 // unused channels
  };
  for (const auto& c : cases) {
    v.form = c.form;
    v.wheelSteer = c.wheelSteer;
    v.steer = c.steer;
    v.gear = c.gear;
    v.dashTimer = c.dash;
    v.hopUp = c.hop;
    EXPECT_EQ(v.GetAttribute(c.channel), c.value) << c.form << " " << c.channel;
  }
  v.wheelAngle = 0x12345;
  EXPECT_EQ(v.GetAttribute(3), 0x2345);
  v.transformProgress = 40000;
  EXPECT_EQ(v.GetAttribute(2), int16_t(40000));
  v.GetWeaponBank()->fireStates[0].mountCooldown[1] = 777;
  EXPECT_EQ(v.GetAttribute(12), 777);
  EXPECT_TRUE(v.SetHidden(1));
  EXPECT_EQ(v.classByte, 1);
}

TEST_F(VehicleTest, ItsSpeedAndJoltAreLengthsEvenPastTheTopBit) {
  PlayerVehicle v;
  v.Validate();
  v.velocity = {300, 400, 0};
  v.UpdateControlled(20000, nullptr);
  EXPECT_EQ(v.speed, 500);
  EXPECT_EQ(v.jolt, 500);  // from rest
  v.velocity = {300, 400, 1200};
  v.UpdateControlled(20000, nullptr);
  EXPECT_EQ(v.jolt, 1200);
  // 3 x 32767^2 has its top bit set: twice the root of a quarter.
  v.velocity = {32767, 32767, 32767};
  v.UpdateControlled(20000, nullptr);
  EXPECT_EQ(v.speed, 2 * FixMath_Sqrt(int32_t(3u * 32767u * 32767u / 4)));
  EXPECT_NEAR(v.speed, 56753, 2);
}

// Signals as a shell of the vehicle's would see them.
class Listener final : public DynamicObject {
 public:
  int32_t HandleSignal(DynamicObject* sender, uint32_t, int32_t code, intptr_t) override {
    codes.push_back({code, sender ? sender->handle : NoObjectHandle});
    return 0;
  }
  std::vector<std::pair<int32_t, ObjectHandle>> codes;
};

TEST_F(VehicleTest, ADeadVehicleBurnsTenSecondsThenGoesAndItsShellsGoOffTwice) {
  auto* listener = new Listener;
  listener->position = {8000, 0, 8000};  // beyond the wreck's blasts
  auto* v = new PlayerVehicle;
  v->Validate();
  v->hitPoints = v->maxHitPoints = 100;
  v->Die(NoObjectHandle);
  EXPECT_EQ(v->wreckTimer, kWreckTime);
  ASSERT_EQ(listener->codes.size(), 1u);
  EXPECT_EQ(listener->codes[0], std::pair(10, v->handle));
  v->lifeState = 1;
  v->statusViewOpen = 1;
  // 500 frames of 20 ms leave 0: not less than the frame, so it stays.
  for (int frame = 0; frame < 500; ++frame) {
    v->UpdateControlled(20000, nullptr);
    ASSERT_TRUE(v->flags & kFlagInUpdateList) << frame;
  }
  EXPECT_EQ(v->wreckTimer, 0);
  EXPECT_EQ(v->statusViewOpen, 0);
  v->UpdateControlled(20000, nullptr);
  EXPECT_FALSE(v->flags & kFlagInUpdateList);  // killed: the manager deletes it
  // Its deletion goes off once more, for a vehicle deleted without dying.
  Objects().PurgeDying();
  EXPECT_EQ(listener->codes.size(), 2u);
  EXPECT_EQ(listener->codes.back().first, 10);
}

TEST_F(VehicleTest, LeavingTheWaterSurfaceFasterThan100MakesOneSplash) {
  PutFlatMap(-20, 0);  // ground -640, the water at 0
  databuilder::ObjectTemplateData splash;
  splash.typeMinusOne = 3 - 1;
  splash.dynamic = databuilder::DynamicTemplate{};
  PutTemplate(59, splash);
  const auto splashes = [&] {
    int32_t n = 0;
    for (ObjectListNode* node = Objects().physical.First(); node; node = ObjectList_Next(node))
      n += static_cast<DynamicObject*>(node->owner)->templateId == 59;
    return n;
  };
  const struct {
    int16_t from, to, vy;
    int32_t made;
  } cases[] = {
      {0, 100, 101, 1}, {0, -100, -101, 1},  // up or down out of the 64 band
      {0, 100, 100, 0}, {0, -100, -100, 0},  // exactly 100: nothing
      {100, 0, 300, 0},                      // entering it makes none
      {10, 50, 300, 0},                      // still within it
  };
  for (const auto& c : cases) {
    const int32_t before = splashes();
    PlayerVehicle v;
    v.position = {0, c.from, 0};
    v.UpdateWaterSurface(20000);
    v.position.y = c.to;
    v.velocity = {0, c.vy, 0};
    v.UpdateWaterSurface(20000);
    EXPECT_EQ(splashes() - before, c.made) << c.from << " " << c.to << " " << c.vy;
    EXPECT_EQ(v.atWaterSurface, std::abs(c.to) < 64);
  }
}

}  // namespace
