// The camera: its controllers and presets, its states and goals, the floor
// and line of sight, the shake, target choice, spectating, and the object
// targets it follows through.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "game/base/Settings.h"
#include "game/frontend/SettingsMenu.h"
#include "game/landscape/LandscapeCollide.h"
#include "game/navigation/ObjectAiTarget.h"
#include "game/navigation/PositionAiTarget.h"
#include "game/objects/ObjectFactory.h"
#include "game/ordnance/GuidedProjectile.h"
#include "game/player/PlayerController.h"
#include "game/player/PlayerVehicle.h"
#include "game/world/Camera.h"
#include "kit/Windows/Net/Net.h"
#include "kit/core/ByteReader.h"
#include "kit/core/Preload.h"
#include "kit/core/ViewState.h"
#include "tests/game/objects/ObjectFixture.h"

namespace {

std::string Str(const ShortVector& v) {
  return "(" + std::to_string(v.x) + "," + std::to_string(v.y) + "," + std::to_string(v.z) + ")";
}

// A target that answers a chosen life state for its object, and counts
// its deletion.
class CameraTest : public objecttest::ObjectTest {
 protected:
  CameraTest() {
    saved = std::vector<uint32_t>(Settings_Get(), Settings_Get() + kSettingsWordCount);
    Settings_Word(kSettingFirstPerson) = 0;
    Settings_Word(kSettingCameraSpeed) = 0;
    Settings_Word(kSettingAutoAim) = 1;
    LastCameraPosition = {0, 0, 0};
    CameraShake = CameraShakeState{};
    LandscapeScatterOn = 0;
    RandomSeed = 0;
  }
  ~CameraTest() override {
    std::memcpy(Settings_Get(), saved.data(), saved.size() * 4);
    LandscapeScatterOn = 0;
    NetSessionActive = 0;
  }

  template <class T = DynamicObject>
  T* Make(int16_t x, int16_t y, int16_t z) {
    T* o = new T;
    o->position = {x, y, z};
    o->SetFlags(kFlagInDrawList);
    return o;
  }

  std::vector<uint32_t> saved;
};

// ---------------------------------------------------------------------------
// Presets and controllers

TEST_F(CameraTest, PresetsAsTabledAndTheSpeedSettingChoosesTheSet) {
  struct Row {
    int index;
    uint32_t a, s, k, d;
  };
  const Row rows[] = {{0, 5000, 3000, 40, 32},   {1, 12000, 3000, 80, 32}, {2, 6000, 3000, 80, 32},
                      {3, 12000, 3000, 120, 32}, {4, 3500, 4000, 20, 48},  {5, 12000, 3000, 80, 48},
                      {6, 4000, 3500, 40, 48},   {7, 8000, 3500, 600, 48}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.index);
    const CameraPreset& p = CameraPresets[r.index];
    EXPECT_EQ(p.maximumAcceleration, r.a);
    EXPECT_EQ(p.snapDistance, r.s);
    EXPECT_EQ(p.stiffnessSquared, r.k * r.k);
    EXPECT_EQ(p.deadZone, r.d);
  }

  auto* standard = new Camera;
  EXPECT_EQ(standard->eye.presets[0], &CameraPresets[0]);
  EXPECT_EQ(standard->look.presets[1], &CameraPresets[3]);
  EXPECT_EQ(standard->state, kCameraBehind);
  Settings_Word(kSettingCameraSpeed) = 1;
  auto* alternative = new Camera;
  EXPECT_EQ(alternative->eye.presets[0], &CameraPresets[4]);
  EXPECT_EQ(alternative->look.presets[1], &CameraPresets[7]);
  Settings_Word(kSettingCameraSpeed) = 2;  // any value but 1: standard
  auto* other = new Camera;
  EXPECT_EQ(other->eye.presets[0], &CameraPresets[0]);

  // The set is taken again by the settings, indices kept.
  Objects().camera = standard->handle;
  standard->SetPresetIndex(7);
  EXPECT_EQ(standard->eye.presetIndex, 1);
  EXPECT_EQ(standard->look.presetIndex, 1);
  Settings_Word(kSettingCameraSpeed) = 1;
  Camera_ApplySettings();
  EXPECT_EQ(standard->eye.presets[1], &CameraPresets[5]);
  EXPECT_EQ(standard->look.presets[0], &CameraPresets[6]);
  EXPECT_EQ(standard->eye.presetIndex, 1);
  standard->SetPresetIndex(0);
  EXPECT_EQ(standard->look.presetIndex, 0);

  // The options page steps a camera setting: the camera follows it.
  Settings_StepCamera(2, 2, &Settings_Word(kSettingCameraSpeed));  // down to 0
  EXPECT_EQ(Settings_Word(kSettingCameraSpeed), 0);
  EXPECT_EQ(standard->eye.presets[0], &CameraPresets[0]);
  Settings_StepCamera(3, 2, &Settings_Word(kSettingCameraSpeed));
  EXPECT_EQ(standard->eye.presets[0], &CameraPresets[4]);
}

CameraFollow Follow(int pair, ShortVector position, ShortVector goal) {
  CameraFollow f;
  f.UsePresets(pair);
  f.position = position;
  f.goalPosition = goal;
  return f;
}

TEST_F(CameraTest, ControllerDeadZoneAndSnapDistanceAreStrict) {
  struct Case {
    const char* name;
    int16_t dx;
    bool jumps;
  };
  // Standard eye: dead zone 32, snap distance 3000.
  const Case cases[] = {{"inside the dead zone", 31, false},
                        {"exactly the dead zone", 32, false},
                        {"exactly the snap distance", 3000, false},
                        {"beyond the snap distance", 3001, true},
                        {"beyond on the negative side", -3001, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CameraFollow f = Follow(kStandardEyePresets, {int16_t(100 + c.dx), 0, 0}, {100, 0, 0});
    f.goalVelocity = {7, 8, 9};
    EXPECT_EQ(f.Step(20000, false), c.jumps);
    if (c.jumps) {
      EXPECT_EQ(Str(f.position), "(100,0,0)");
      EXPECT_EQ(Str(f.velocity), "(7,8,9)");
    }
  }
  // Within the dead zone no spring pulls: only the goal velocity is taken,
  // capped by the acceleration limit (5000 x 625 >> 15 = 95).
  CameraFollow f = Follow(kStandardEyePresets, {132, 0, 0}, {100, 0, 0});
  f.Step(20000, false);
  EXPECT_EQ(Str(f.velocity), "(0,0,0)");
  EXPECT_EQ(Str(f.position), "(132,0,0)");
  // A snap asked for jumps whatever the distance.
  EXPECT_TRUE(f.Step(20000, true));
  EXPECT_EQ(Str(f.position), "(100,0,0)");
}

TEST_F(CameraTest, ControllerSpringRiseAndAccelerationLimit) {
  // 2000 behind on x (1968 past the dead zone): the spring pulls towards
  // the goal and the velocity change is capped at (5000 x t) >> 15 with
  // t = 20000 >> 5 = 625: 95.
  CameraFollow f = Follow(kStandardEyePresets, {2100, 0, 0}, {100, 0, 0});
  EXPECT_FALSE(f.Step(20000, false));
  EXPECT_EQ(Str(f.velocity), "(-95,0,0)");
  // The position moves by velocity x t / 32768, towards zero.
  EXPECT_EQ(f.position.x, 2100 - 95 * 625 / 32768);

  // A long step would carry the spring past the goal: the position takes
  // the goal within the dead zone and no spring force is left, but the
  // controller still rises by (1968 - 1024) / 100 = 9 while far behind.
  CameraFollow g = Follow(kStandardEyePresets, {2100, 0, 0}, {100, 0, 0});
  g.Step(2000000, false);  // t = 62,500
  EXPECT_EQ(Str(g.velocity), "(0,9,0)");
  EXPECT_EQ(Str(g.position), "(132," + std::to_string(9 * 62500 / 32768) + ",0)");
}

TEST_F(CameraTest, LargeProductsKeepTheSpringAndTheLimit) {
  // Alternative look index 1: stiffness 600, 600² x dist passes 2^31 from a
  // distance of 5,966: the spring still pulls.
  CameraFollow f = Follow(kAlternativeLookPresets, {0, 0, 0}, {0, 0, 0});
  f.presetIndex = 1;
  f.position = {3400, 0, 3400};
  f.goalPosition = {0, 0, -3400};  // 6800 on z would jump: use 3400 + 3400
  f.position = {3400, 3400, 0};
  f.goalPosition = {0, 0, 0};
  EXPECT_FALSE(f.Step(1000, false));  // t = 31: k x t >> 15 is small
  EXPECT_LT(f.velocity.x, 0);
  EXPECT_LT(f.velocity.y, 0);

  // A velocity error beyond 26,754 on every axis (|e|² past 2^31) is still
  // capped by the limit: 12000 x 625 >> 15 = 228.
  CameraFollow g = Follow(kStandardEyePresets, {0, 0, 0}, {0, 0, 0});
  g.presetIndex = 1;
  g.velocity = {-30000, -30000, -30000};
  g.goalVelocity = {0, 0, 0};
  g.Step(20000, false);
  EXPECT_EQ(Str(g.velocity), "(-29869,-29869,-29869)");
}

// ---------------------------------------------------------------------------
// Small operations

TEST_F(CameraTest, TiltDistanceAndLineOfSight) {
  EXPECT_EQ(Camera_HalveTilt(16384), 8192);
  EXPECT_EQ(Camera_HalveTilt(32768), 32768);
  EXPECT_EQ(Camera_HalveTilt(-32768), -32768);
  EXPECT_EQ(Camera_HalveTilt(-20000), -13616);
  EXPECT_EQ(Camera_HalveTilt(1001), 500);

  LastCameraPosition = {32000, 0, -32000};
  // Differences wrap at 16 bits: 32000 to -32000 is 1536 apart.
  EXPECT_EQ(Camera_DistanceSquaredFromView({-32000, 3, 32000}), 1536u * 1536u * 2 + 9);

  // Flat ground at height 0 under a target at 200: no lift.
  PutFlatMap(0, -100);
  ShortVector eye{-1000, 200, 0};
  Camera_LiftForLineOfSight(eye, {0, 200, 0}, 128);
  EXPECT_EQ(Str(eye), "(-1000,200,0)");
  // Ground at 8 x 20 = 160: the line 128 above it needs the eye higher; the
  // eye rises on an arc, keeping its distance.
  PutFlatMap(20, -100);
  eye = {-1000, 200, 0};
  Camera_LiftForLineOfSight(eye, {0, 200, 0}, 128);
  EXPECT_GT(eye.y, 200);
  EXPECT_GT(eye.x, -1000);
  const int32_t d2 = int32_t(eye.x) * eye.x + int32_t(eye.y - 200) * (eye.y - 200) + int32_t(eye.z) * eye.z;
  EXPECT_NEAR(FixMath_Sqrt(d2), 1000, 3);
  // Closer than 129: left alone.
  eye = {-100, 200, 0};
  Camera_LiftForLineOfSight(eye, {0, 200, 0}, 128);
  EXPECT_EQ(Str(eye), "(-100,200,0)");
  // Steep ground far below the eye: d.y leaves 16 bits, computed in 64.
  PutFlatMap(127, -100);
  eye = {-20000, -30000, 0};
  Camera_LiftForLineOfSight(eye, {0, -30000, 0}, 128);
  EXPECT_GT(eye.x, -20000);
}

TEST_F(CameraTest, PropertiesPilotNetAndViewModes) {
  auto* camera = new Camera;
  uint8_t bytes[4] = {0, 0, 0, 0};
  ByteReader reader(bytes, 4, kDataCorrupt, "test");
  EXPECT_TRUE(camera->SetProperty(3, reader));
  EXPECT_FALSE(camera->SetProperty(4, reader));
  EXPECT_FALSE(camera->SetProperty(18, reader));
  camera->respawnTimer = 77;
  EXPECT_TRUE(camera->AcceptPilot(nullptr));
  EXPECT_EQ(camera->respawnTimer, 0);
  camera->OnNetStart();
  EXPECT_TRUE(camera->dirtyMask & 0x8000);
  EXPECT_EQ(camera->AsCamera(), camera);

  // A plain object refuses to be hidden: first person flips to 0, Behind.
  auto* thing = Make(0, 0, 0);
  camera->SetFollowTarget(new ObjectAiTarget(thing->handle));
  camera->SetViewMode(1);
  EXPECT_EQ(camera->state, kCameraBehind);
  // An object that refuses being shown makes mode 0 into 2: first person.
  struct Shy : DynamicObject {
    bool SetHidden(uint8_t hidden) override {
      modes.push_back(hidden);
      return hidden != 0;
    }
    std::vector<int> modes;
  };
  auto* shy = Make<Shy>(0, 0, 0);
  camera->SetFollowTarget(new ObjectAiTarget(shy->handle));
  shy->modes.clear();
  camera->SetViewMode(0);
  EXPECT_EQ(shy->modes, (std::vector<int>{0, 2}));
  EXPECT_EQ(camera->state, kCameraFirstPerson);
}

TEST_F(CameraTest, TheFactoryAndTheManagerMakeTheCamera) {
  PutTemplate(1, databuilder::ObjectTemplateData{15, 0xFFFF, 3, std::nullopt, {}, std::nullopt, {}});
  GameObject* made = ObjectFactory_CreateByType(16);
  ASSERT_NE(made, nullptr);
  ASSERT_NE(made->AsDynamic()->AsCamera(), nullptr);
  delete made;

  // With a player: the camera follows its current object, snapping.
  auto* car = Make<PlayerVehicle>(500, 0, 500);
  auto* player = new PlayerController(&Objects());
  player->vehicle = car->handle;
  Camera* camera = Objects().GetCamera();
  ASSERT_NE(camera, nullptr);
  EXPECT_EQ(Objects().GetCamera(), camera);
  EXPECT_EQ(camera->snapFlag, 1);
  ASSERT_NE(camera->followTarget, nullptr);
  EXPECT_EQ(camera->followTarget->handle, car->handle);
  EXPECT_EQ(camera->autoTargetFlag, 0);
  delete camera;
  delete player;

  // Without one: it chooses its own target, the living vehicle first.
  Camera* automatic = Objects().GetCamera();
  ASSERT_NE(automatic, nullptr);
  EXPECT_EQ(automatic->autoTargetFlag, 1);
  ASSERT_NE(automatic->followTarget, nullptr);
  EXPECT_EQ(automatic->followTarget->handle, car->handle);
  // A following frame on the live vehicle ends the automatic choice.
  automatic->PlaceView(20000);
  EXPECT_EQ(automatic->autoTargetFlag, 0);
}

TEST_F(CameraTest, APilotedMissileIsLookedOutOfAtOnceAndHiddenWhileItsPilotIsInside) {
  // Weapon 4's piloted rocket: a guided projectile whose template asks for
  // its pilot (flag bit 9).
  databuilder::ObjectTemplateData rocket;
  rocket.typeMinusOne = kGuidedProjectileType - 1;
  rocket.lists = 0x107 | kFlagAsksForPilot;
  rocket.dynamic = databuilder::DynamicTemplate{};
  rocket.classData = databuilder::Bytes(10, 0);
  PutTemplate(3, rocket);
  PutTemplate(1, databuilder::ObjectTemplateData{15, 0xFFFF, 3, std::nullopt, {}, std::nullopt, {}});
  for (const int32_t firstPerson : {0, 1}) {
    Settings_Word(kSettingFirstPerson) = firstPerson;
    auto* car = Make<PlayerVehicle>(500, 0, 500);
    auto* player = new PlayerController(&Objects());
    player->vehicle = car->handle;
    Camera* camera = Objects().GetCamera();
    ASSERT_NE(camera, nullptr);
    camera->snapFlag = 0;
    const int16_t at[3] = {500, 200, 700};
    auto* g = dynamic_cast<GuidedProjectile*>(
        ObjectFactory_Create(3, nullptr, at, nullptr, -1, kCreateLocal, NoObjectHandle));
    ASSERT_NE(g, nullptr);
    EXPECT_TRUE(g->flags & kFlagAsksForPilot);
    g->parent = car->handle;
    ASSERT_TRUE(player->TakeControlOf(g->handle));
    EXPECT_EQ(g->life, 30000);
    ASSERT_NE(camera->followTarget, nullptr);
    EXPECT_EQ(camera->followTarget->GetObject(), g);
    EXPECT_EQ(camera->state, kCameraFirstPerson) << firstPerson;
    EXPECT_EQ(camera->snapFlag, 1);
    EXPECT_NE(g->classByte, 0);
    // Its pilot is inside: it is not drawn, and a request to show it fails.
    EXPECT_FALSE(g->SetHidden(0));
    // Once it has gone, the player's vehicle is followed again.
    g->Kill();
    Objects().PurgeDying();
    player->PrepareFrame(20000);
    ASSERT_NE(camera->followTarget, nullptr);
    EXPECT_EQ(camera->followTarget->handle, car->handle);
    delete camera;
    delete player;
    car->Kill();
    Objects().PurgeDying();
  }
}

TEST_F(CameraTest, ScanTargetsScores) {
  auto* camera = new Camera;
  camera->SetFlags(kFlagInDrawList);
  auto* still = Make(0, 0, 0);
  auto* fast = Make(0, 0, 0);
  fast->velocity = {0, 0, 101};
  auto* hidden = Make<PlayerVehicle>(0, 0, 0);
  hidden->flags &= ~kFlagInDrawList;
  camera->ScanTargets();
  ASSERT_NE(camera->followTarget, nullptr);
  // Life state 3 for both; speed above 100 adds 0x20000, more than any
  // random part.
  EXPECT_EQ(camera->followTarget->handle, fast->handle);
  auto* enemy = Make(0, 0, 0);
  enemy->side = 5;
  camera->ScanTargets();
  EXPECT_EQ(camera->followTarget->handle, enemy->handle);
  // Only the camera left to see: it follows itself (score 1).
  for (DynamicObject* o : {still, fast, enemy}) o->flags &= ~kFlagInDrawList;
  camera->ScanTargets();
  ASSERT_NE(camera->followTarget, nullptr);
  EXPECT_EQ(camera->followTarget->handle, camera->handle);
}

TEST_F(CameraTest, AutomaticTargetsAreRescannedUntilALiveVehicle) {
  auto* camera = new Camera;
  auto* crate = Make(0, 0, 0);
  camera->StartAutoTarget();
  ASSERT_NE(camera->followTarget, nullptr);
  EXPECT_EQ(camera->followTarget->handle, crate->handle);
  // No vehicle to follow: the choice is kept for 5 s, then made again.
  camera->PlaceView(4000000);
  EXPECT_EQ(camera->autoTargetTimer, 4000000);
  auto* car = Make<PlayerVehicle>(0, 0, 0);
  camera->PlaceView(1000000);
  EXPECT_EQ(camera->autoTargetTimer, 5000000);
  EXPECT_EQ(camera->followTarget->handle, crate->handle);
  camera->PlaceView(1);
  EXPECT_EQ(camera->autoTargetTimer, 0);
  EXPECT_EQ(camera->followTarget->handle, car->handle);
  EXPECT_EQ(camera->autoTargetFlag, 1);
  // A ghost (flag 31) does not end the choice; a live local vehicle does.
  car->flags |= 0x80000000u;
  camera->PlaceView(1);
  EXPECT_EQ(camera->autoTargetFlag, 1);
  car->flags &= ~0x80000000u;
  camera->PlaceView(1);
  EXPECT_EQ(camera->autoTargetFlag, 0);
}

// ---------------------------------------------------------------------------
// Placing the view

class PlaceViewTest : public CameraTest {
 protected:
  PlaceViewTest() {
    PutFlatMap(0, -100);  // ground 0, water far below
    camera = new Camera;
    target = Make(0, 300, 0);
    camera->SetFollowTarget(new ObjectAiTarget(target->handle));
  }
  Camera* camera;
  DynamicObject* target;
};

TEST_F(PlaceViewTest, BehindSitsBackBySpeed) {
  struct Case {
    int16_t speed;
    int32_t back;
  };
  const Case cases[] = {{0, -400}, {1000, -600}, {3000, -1000}, {-500, -300}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.speed);
    target->velocity = {0, 0, c.speed};
    target->aimHeight = 20;
    camera->snapFlag = 1;
    camera->PlaceView(20000);
    EXPECT_EQ(camera->state, kCameraBehind);
    EXPECT_EQ(Str(camera->eye.goalPosition),
              "(0," + std::to_string(300 + 20 + 150) + "," + std::to_string(c.back) + ")");
    EXPECT_EQ(Str(camera->look.goalPosition), "(0,300,400)");
    EXPECT_EQ(Str(camera->position), Str(camera->eye.position));
    // Looking from the eye to the look point: forward along +z, tilted down.
    EXPECT_GT(camera->matrix.row[2].z, 0.9f);
    EXPECT_LT(camera->matrix.row[2].y, 0.0f);
  }
  EXPECT_EQ(Str(LastCameraPosition), Str(camera->position));
}

// The chase view of the player's vehicle: across the ground the vehicle
// places the eye d behind along its horizontal heading (400, 1000 while
// towing, further with forward speed up to 1000, nearer reversing) and the
// look point 400 ahead; the heights are the chase view's, the eye its aim
// height and 150 over the vehicle and the look point at its height, the
// eye lifted on an arc where the ground behind would hide the vehicle.
class ChaseViewTest : public PlaceViewTest {
 protected:
  // Ground rising towards +z from z = 2048 by 64 a cell (half a unit a unit).
  void PutSlope() {
    auto& map = Table(ResourceTable::Map).Record(0);
    for (uint32_t i = 0; i < 512; ++i)
      for (uint32_t j = 0; j < 512; ++j)
        map[kLandscapeMapCells + 2 * ((i << 9) + j)] = uint8_t(std::clamp(2 * (int32_t(j) - 16), 0, 100));
  }
  int16_t Ground(int16_t x, int16_t z) { return Landscape_GetHeight(Landscape_CurrentMap(), x, z); }
};

// A vehicle that holds a target lock, as the vehicle's weapons will.
struct LockingVehicle : PlayerVehicle {
  AiTarget* GetAiTarget() override { return lock; }
  ~LockingVehicle() override { AiTarget_Delete(lock); }
  AiTarget* lock = nullptr;
};

TEST_F(ChaseViewTest, TheEyeStandsBehindAndAboveTheVehicleLookingAheadOverIt) {
  struct Case {
    const char* what;
    int32_t turn;  // about y, 65536 a turn
    ShortVector velocity;
    bool towing;
    int32_t behind;  // expected distance along the heading, negative behind
  };
  const Case cases[] = {
      {"still", 0, {0, 0, 0}, false, -400},
      {"forward at 1000", 0, {0, 0, 1000}, false, -600},
      {"forward at 3000: at most 1000 behind", 0, {0, 0, 3000}, false, -1000},
      {"sideways drift does not count", 0, {700, 0, 0}, false, -400},
      {"reversing at 2000: over the vehicle", 0, {0, 0, -2000}, false, 0},
      {"reversing at 3000: ahead of it", 0, {0, 0, -3000}, false, 200},
      {"towing", 0, {0, 0, 0}, true, -1000},
      {"towing and reversing at 1000", 0, {0, 0, -1000}, true, -800},
      {"climbing at 500", 0, {0, 500, 0}, false, -400},
      {"heading a quarter turn", 0x4000, {0, 0, 0}, false, -400},
      {"heading an eighth turn, moving", 0x2000, {707, 0, 707}, false, -599},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto* car = Make<PlayerVehicle>(1000, 300, 2000);
    car->aimHeight = 20;
    car->RotateY(c.turn);
    car->velocity = c.velocity;
    if (c.towing) car->towedObject = target->handle;
    camera->SetFollowTarget(new ObjectAiTarget(car->handle));
    camera->snapFlag = 1;
    camera->PlaceView(20000);
    ASSERT_EQ(camera->state, kCameraBehind);
    FloatVector h;
    h.SetNormalised(int16_t(car->matrix.row[2].x * 4096), 0, int16_t(car->matrix.row[2].z * 4096));
    const auto along = [&](int32_t d, int32_t y) {
      return Str({int16_t(1000 + int32_t(float(d) * h.x)), int16_t(y), int16_t(2000 + int32_t(float(d) * h.z))});
    };
    EXPECT_EQ(Str(camera->eye.goalPosition), along(c.behind, 300 + 20 + 150));
    EXPECT_EQ(Str(camera->look.goalPosition), along(400, 300));
    EXPECT_EQ(Str(camera->eye.goalVelocity), Str(c.velocity));
    EXPECT_EQ(Str(camera->look.goalVelocity), Str(c.velocity));
    if (c.behind < -200) {
      // Seen from behind and above, the view runs on past the vehicle
      // towards the horizon: down by about a tenth to a fifth of a right
      // angle, never steeply.
      EXPECT_LT(camera->matrix.row[2].y, -0.05f);
      EXPECT_GT(camera->matrix.row[2].y, -0.35f);
    }
  }
}

TEST_F(ChaseViewTest, TheHeightsHoldFrameAfterFrameAndFollowTheVehicle) {
  // Whatever the goals held before (a new camera's are at 0), the first
  // frame gives them their heights, and the eye and the look point, high
  // above and down on the ground, settle on them.
  auto* car = Make<PlayerVehicle>(1000, 300, 2000);
  car->aimHeight = 20;
  camera->SetFollowTarget(new ObjectAiTarget(car->handle));
  camera->eye.goalPosition = camera->look.goalPosition = {0, 0, 0};
  camera->eye.position = {1000, 900, 1600};
  camera->look.position = {1000, 0, 2400};
  for (int frame = 0; frame < 100; ++frame) camera->PlaceView(20000);
  EXPECT_EQ(Str(camera->eye.goalPosition), "(1000,470,1600)");
  EXPECT_EQ(Str(camera->look.goalPosition), "(1000,300,2400)");
  // Within the dead zone and a step.
  EXPECT_LE(std::abs(camera->eye.position.y - 470), 48);
  EXPECT_LE(std::abs(camera->look.position.y - 300), 48);
  // The vehicle drops 200: both goals drop with it.
  car->position.y = 100;
  camera->PlaceView(20000);
  EXPECT_EQ(camera->eye.goalPosition.y, 270);
  EXPECT_EQ(camera->look.goalPosition.y, 100);
}

TEST_F(ChaseViewTest, OnASlopeTheEyeRisesWhereTheGroundBehindWouldHideTheVehicle) {
  PutSlope();
  struct Case {
    const char* what;
    int16_t z;
    int32_t turn;
    bool lifted;
  };
  const Case cases[] = {
      // Facing down the slope, the ground behind rises above the line of
      // sight: the eye climbs on an arc round the vehicle.
      {"facing downhill", 2200, 0x8000, true},
      // Facing up it, the ground behind falls away: the eye stays at its
      // height over the vehicle.
      {"facing uphill", 3000, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int16_t y = int16_t(Ground(1000, c.z) + 30);
    auto* car = Make<PlayerVehicle>(1000, y, c.z);
    car->aimHeight = 20;
    car->RotateY(c.turn);
    camera->SetFollowTarget(new ObjectAiTarget(car->handle));
    camera->snapFlag = 1;
    camera->PlaceView(20000);
    const ShortVector& e = camera->eye.goalPosition;
    const ShortVector aim{1000, int16_t(y + 20), c.z};
    EXPECT_EQ(Str(camera->look.goalPosition), Str({1000, y, int16_t(c.z + (c.turn ? -400 : 400))}));
    EXPECT_EQ(e.x, 1000);
    if (!c.lifted) {
      EXPECT_EQ(Str(e), Str({1000, int16_t(y + 20 + 150), int16_t(c.z - 400)}));
      continue;
    }
    // Lifted: higher than over flat ground, as far from the aim point, and
    // the line from the eye to the vehicle clears the ground behind it.
    EXPECT_GT(e.y, y + 20 + 150);
    const double dy = e.y - aim.y, dz = e.z - aim.z;
    EXPECT_NEAR(std::sqrt(dy * dy + dz * dz), std::sqrt(150.0 * 150.0 + 400.0 * 400.0), 3.0);
    for (int s = 1; s < 8; ++s) {
      const double z = aim.z + dz * s / 8, lineY = aim.y + dy * s / 8;
      EXPECT_GT(lineY, Ground(1000, int16_t(z))) << "at " << z;
    }
    // The eye itself stands over the ground there.
    EXPECT_GT(camera->eye.position.y, Ground(e.x, e.z) + 32);
  }
}

TEST_F(ChaseViewTest, ATurningBuggyOrTruckLooksIntoTheTurnAndALockedObjectDrawsTheLook) {
  struct Case {
    const char* what;
    uint32_t form;
    int32_t yawSpin;
    ShortVector look;
  };
  // A spin of 0x8000 turns the look a quarter of it, an eighth of a turn:
  // 400 x 0.7071 = 282 along each axis. The eye stays behind the heading.
  const Case cases[] = {
      {"a buggy turning right", 1, 0x8000, {1282, 300, 2282}},
      {"a truck turning left", 2, -0x8000, {718, 300, 2282}},
      {"a buggy's spin below four: straight on", 1, 3, {1000, 300, 2400}},
      {"a hovercraft turning: straight on", 3, 0x8000, {1000, 300, 2400}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto* car = Make<PlayerVehicle>(1000, 300, 2000);
    car->form = c.form;
    car->spin.y = c.yawSpin;
    camera->SetFollowTarget(new ObjectAiTarget(car->handle));
    camera->snapFlag = 1;
    camera->PlaceView(20000);
    EXPECT_EQ(Str(camera->look.goalPosition), Str(c.look));
    EXPECT_EQ(Str(camera->eye.goalPosition), "(1000,450,1600)");
  }

  // A locked object behind and to the right, 300 up, draws the look of a
  // turning buggy: the look point lies 400 along the 3-D direction towards
  // it, of which the horizontal part counts. A locked place is not looked
  // at: the look goes into the turn.
  auto* locking = Make<LockingVehicle>(1000, 300, 2000);
  locking->form = 1;
  locking->spin.y = 0x8000;
  auto* mark = Make(1600, 600, 1400);
  locking->lock = new ObjectAiTarget(mark->handle);
  camera->SetFollowTarget(new ObjectAiTarget(locking->handle));
  camera->snapFlag = 1;
  camera->PlaceView(20000);
  FloatVector toward;
  toward.SetNormalised(600, 300 + mark->aimHeight, -600);
  EXPECT_EQ(Str(camera->look.goalPosition),
            Str({int16_t(1000 + int32_t(400.0f * toward.x)), 300, int16_t(2000 + int32_t(400.0f * toward.z))}));
  EXPECT_EQ(Str(camera->eye.goalPosition), "(1000,450,1600)");
  AiTarget_Delete(locking->lock);
  locking->lock = new PositionAiTarget({1600, 600, 1400});
  camera->PlaceView(20000);
  EXPECT_EQ(Str(camera->look.goalPosition), "(1282,300,2282)");
}

TEST_F(PlaceViewTest, OffsetTrackAndFirstPerson) {
  camera->state = kCameraOffset;
  camera->offset = {300, 500, -1500};
  target->RotateY(0x4000);  // a quarter turn
  camera->snapFlag = 1;
  camera->PlaceView(20000);
  ShortVector o;
  target->matrix.TransposeMulShortVector(o, {300, 500, -1500});
  EXPECT_EQ(camera->eye.goalPosition.x, o.x);
  EXPECT_EQ(camera->eye.goalPosition.y, 300 + o.y);
  EXPECT_EQ(Str(camera->look.goalPosition), "(0,300,0)");

  // The track flag: the eye on the object, looking at the look-at target.
  camera->state = kCameraBehind;
  camera->trackFlag = 1;
  auto* spot = Make(1000, 0, 0);
  camera->SetLookAtTarget(new ObjectAiTarget(spot->handle));
  camera->PlaceView(20000);
  EXPECT_EQ(Str(camera->eye.goalPosition), "(0,300,0)");
  EXPECT_EQ(Str(camera->look.goalPosition), "(1000,0,0)");
  camera->trackFlag = 0;

  // First person on a player vehicle: 50 up its up row, snapped each frame.
  auto* car = Make<PlayerVehicle>(100, 200, 300);
  camera->SetFollowTarget(new ObjectAiTarget(car->handle));
  camera->state = kCameraFirstPerson;
  for (int frame = 0; frame < 2; ++frame) {
    car->position.z = int16_t(car->position.z + 100);
    camera->PlaceView(20000);
    EXPECT_EQ(camera->state, kCameraFirstPerson);
    EXPECT_EQ(Str(camera->eye.position), Str(ShortVector{100, 250, car->position.z}));
    EXPECT_EQ(camera->snapFlag, 0);
  }
  // The view tilts by half the vehicle's pitch: 30 degrees nose down gives
  // a camera pitched by about 15.
  car->RotateX(0x1555);
  camera->PlaceView(20000);
  const float carPitch = car->matrix.row[2].y, cameraPitch = camera->matrix.row[2].y;
  EXPECT_LT(carPitch, -0.45f);
  EXPECT_NEAR(cameraPitch, std::sin(std::asin(carPitch) / 2), 0.01f);
  car->RotateX(-0x1555);
  // Upside down, the up row points down: up.y is not below 0.
  car->RotateZ(0x8000);
  camera->PlaceView(20000);
  EXPECT_EQ(camera->eye.position.y, 200);
}

TEST_F(PlaceViewTest, AimViewFollowsTheVehicleToggle) {
  auto* car = Make<PlayerVehicle>(0, 100, 0);
  camera->SetFollowTarget(new ObjectAiTarget(car->handle));
  // The status button opens the status view about where the vehicle stands.
  ControlRecord status{};
  status.flag4 = 1;
  car->UpdateStatusView(20000, status);
  ASSERT_EQ(car->statusViewOpen, 1);
  camera->PlaceView(20000);
  EXPECT_EQ(camera->state, kCameraAimView);
  EXPECT_EQ(world->cameraViewFlag, 1);
  EXPECT_EQ(Str(camera->eye.position), "(0,150,0)");
  EXPECT_EQ(Str(camera->look.position), "(0,100,500)");
  car->statusViewOpen = 0;
  camera->PlaceView(20000);
  EXPECT_EQ(camera->state, kCameraBehind);
  EXPECT_EQ(world->cameraViewFlag, 0);
}

TEST_F(PlaceViewTest, FloorWaterAndBounce) {
  // Water above the flat ground. The eye's goal sits 180 below the look
  // goal: margin min(180 + 32, 80) = 80 over the water.
  PutFlatMap(0, 2);
  const int32_t water = LandscapeMap_WaterLevel(Table(ResourceTable::Map).GetEntry(0));
  ASSERT_GT(water, 0);
  target->position = {0, 200, 0};
  target->velocity = {0, -400, 0};
  camera->state = kCameraOffset;  // no line-of-sight lift
  camera->offset = {0, -180, -400};
  camera->snapFlag = 1;
  camera->PlaceView(20000);
  EXPECT_EQ(camera->eye.position.y, water + 80);
  EXPECT_EQ(camera->eye.velocity.y, 100);  // a quarter of the fall, upwards
  // Above the floor nothing changes.
  camera->offset = {0, 400, -400};
  camera->snapFlag = 1;
  camera->PlaceView(20000);
  EXPECT_EQ(camera->eye.position.y, 600);
  EXPECT_EQ(camera->eye.velocity.y, -400);
}

TEST_F(PlaceViewTest, SinkingFirstPersonTargetSwitchesToBehindAndBack) {
  Settings_Word(kSettingFirstPerson) = 1;
  struct Diver : DynamicObject {
    bool SetHidden(uint8_t) override { return true; }
  };
  auto* diver = Make<Diver>(0, 0, 0);
  camera->SetFollowTarget(new ObjectAiTarget(diver->handle));
  EXPECT_EQ(camera->state, kCameraFirstPerson);
  PutFlatMap(-100, 1);
  const int16_t water = LandscapeMap_WaterLevel(Table(ResourceTable::Map).GetEntry(0));
  diver->position.y = int16_t(water - 256);
  camera->PlaceView(20000);
  EXPECT_EQ(camera->state, kCameraFirstPerson);  // the level is not above y + 256
  diver->position.y = int16_t(water - 257);
  camera->PlaceView(20000);
  EXPECT_EQ(camera->state, kCameraBehind);
  EXPECT_EQ(camera->underwaterFlag, 1);
  diver->position.y = 0;
  camera->PlaceView(20000);
  EXPECT_EQ(camera->state, kCameraFirstPerson);
  EXPECT_EQ(camera->underwaterFlag, 0);
}

TEST_F(PlaceViewTest, OneControllerJumpingTakesTheOtherWithIt) {
  camera->snapFlag = 1;
  camera->PlaceView(20000);
  // The look goal moves 4000 away (beyond the look's snap distance), the eye
  // goal only a little: both land on their goals in the same frame.
  target->position.x = 4000;
  camera->PlaceView(20000);
  EXPECT_EQ(Str(camera->look.position), Str(camera->look.goalPosition));
  EXPECT_EQ(Str(camera->eye.position), Str(camera->eye.goalPosition));
}

TEST_F(PlaceViewTest, TargetDeathDetachesAndThePlayerPilotsTheCamera) {
  auto* player = new PlayerController(&Objects());
  auto* car = Make<PlayerVehicle>(0, 300, 0);
  player->vehicle = car->handle;
  camera->SetFollowTarget(new ObjectAiTarget(car->handle));
  camera->state = kCameraFirstPerson;
  camera->position = {0, 50, 0};  // below terrain + 128
  car->lifeState = 1;
  camera->PlaceView(20000);
  EXPECT_EQ(camera->state, kCameraDetached);
  // Velocity -200 x forward (+z) with 50 up; the first-person camera rose
  // to 128 and moved by a quarter of it.
  EXPECT_EQ(Str(camera->velocity), "(0,50,-200)");
  EXPECT_EQ(player->controlled, camera->handle);
  EXPECT_EQ(camera->followTarget->handle, car->handle);
  // Detached once: the next frame keeps it.
  camera->velocity = {1, 2, 3};
  camera->PlaceView(20000);
  EXPECT_EQ(Str(camera->velocity), "(1,2,3)");
  delete player;
}

TEST_F(PlaceViewTest, ShakePausesThenJolts) {
  // Flag clear: the pause is held at 5 s.
  CameraShake.pause = 123;
  camera->PlaceView(20000);
  EXPECT_EQ(CameraShake.pause, 5000000);
  EXPECT_EQ(CameraShake.timeLeft, 0);
  LandscapeScatterOn = 1;
  CameraShake.pause = 30000;
  camera->PlaceView(20000);
  EXPECT_EQ(CameraShake.pause, 10000);
  camera->PlaceView(20000);
  EXPECT_EQ(CameraShake.pause, 0);
  EXPECT_GE(CameraShake.timeLeft, 500000);
  EXPECT_LE(CameraShake.timeLeft, (65535 + 31250) * 16);
  // Shaking: a jolt every 50,000 µs moves the eye by -31..32 per axis.
  const ShortVector before = camera->eye.position;
  camera->PlaceView(1);
  EXPECT_EQ(CameraShake.joltTimer, 50000);
  const int dx = camera->eye.position.x - before.x;
  EXPECT_GE(dx, -31 - 1);
  EXPECT_LE(dx, 32 + 1);
  EXPECT_EQ(Str(camera->position), Str(camera->eye.position));
  // The shake ends after its time and a pause of 5 to 9.2 s follows.
  CameraShake.timeLeft = 10;
  camera->PlaceView(20000);
  EXPECT_EQ(CameraShake.timeLeft, 0);
  EXPECT_GE(CameraShake.pause, 78125 * 64);
  EXPECT_LE(CameraShake.pause, (65535 + 78125) * 64);
}

TEST_F(PlaceViewTest, PublishViewSetsTheViewCamera) {
  camera->snapFlag = 1;
  camera->PlaceView(20000);
  RenderView view{};
  DrawList* list = reinterpret_cast<DrawList*>(&view);
  view.drawList = list;
  CurrentViewState.wrapShift = 0;
  camera->PublishView(view);
  EXPECT_EQ(view.drawList, list);
  EXPECT_EQ(view.camera.position.z, camera->position.z);
  EXPECT_EQ(view.camera.position.y, camera->position.y);
  EXPECT_EQ(std::memcmp(&view.camera.matrix, &camera->matrix, sizeof view.camera.matrix), 0);
  EXPECT_EQ(std::memcmp(&CurrentViewState.camera, &view.camera, sizeof view.camera), 0);
  EXPECT_EQ(CurrentViewState.wrapShift, 16);
}

// ---------------------------------------------------------------------------
// Spectating

TEST_F(PlaceViewTest, SpectatingWaitsFollowsTheNearestAndReturnsOnInput) {
  struct Case {
    const char* name;
    bool vehicleAlive, session;
    int32_t wait;
  };
  const Case cases[] = {{"own vehicle alive", true, false, 500000},
                        {"network session", false, true, 750000},
                        {"single play", false, false, 2000000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* player = new PlayerController(&Objects());
    auto* car = Make<PlayerVehicle>(5000, 0, 5000);
    car->lifeState = c.vehicleAlive ? 3 : 1;
    player->vehicle = car->handle;
    player->controlled = camera->handle;
    NetSessionActive = c.session ? 1 : 0;
    camera->respawnTimer = 0;
    player->controlRecord.steer = 1;
    camera->UpdateControlled(uint32_t(c.wait - 1), nullptr);
    EXPECT_TRUE(player->ControlRecordIsEmpty());
    EXPECT_EQ(player->controlled, camera->handle);
    player->controlRecord.steer = 1;
    camera->UpdateControlled(1, nullptr);
    EXPECT_TRUE(player->ControlRecordIsEmpty());
    delete player;
    car->Kill();
  }

  // The followed object gone: the nearest live target (flag 5, not 7)
  // within 512 is followed.
  auto* player = new PlayerController(&Objects());
  player->controlled = camera->handle;
  camera->position = {0, 0, 0};
  camera->respawnTimer = 0;
  delete target;
  auto* far = Make(600, 0, 0);
  auto* near = Make(300, 0, 100);
  auto* held = Make(10, 0, 0);
  auto* dead = Make(5, 0, 0);
  for (DynamicObject* o : {far, near, held}) o->SetFlags(kFlagLiveTarget);
  held->SetFlags(kFlagUnderControl);
  dead->flags &= ~kFlagLiveTarget;
  camera->UpdateControlled(1000, nullptr);
  ASSERT_NE(camera->followTarget, nullptr);
  EXPECT_EQ(camera->followTarget->handle, near->handle);

  // After the wait, no input keeps the view until 5 s; input returns control.
  camera->respawnTimer = 3000000;
  camera->UpdateControlled(1000, nullptr);
  EXPECT_EQ(player->controlled, camera->handle);
  auto* car = Make<PlayerVehicle>(0, 0, 0);
  player->vehicle = car->handle;
  player->spawnedOnce = 1;
  camera->velocity = {5, 5, 5};
  player->controlRecord.buttonA = 1;
  camera->UpdateControlled(1000, nullptr);
  EXPECT_EQ(player->controlled, NoObjectHandle);
  EXPECT_EQ(Str(camera->velocity), "(0,0,0)");
  EXPECT_EQ(camera->followTarget->handle, car->handle);
  EXPECT_EQ(camera->snapFlag, 1);

  // In a session with the vehicle dead: a respawn is asked for; still dead,
  // the timer waits at 5 s and the player has no vehicle.
  NetSessionActive = 1;
  car->lifeState = 1;
  player->controlled = camera->handle;
  camera->respawnTimer = 6000000;
  camera->UpdateControlled(1000, nullptr);
  // The spawn asked for the remembered weapons; no vehicle could be made.
  EXPECT_EQ(player->controlRecord.primarySelect, 2);
  EXPECT_EQ(camera->respawnTimer, 5000000);
  EXPECT_EQ(player->vehicle, NoObjectHandle);
  delete player;
}

// ---------------------------------------------------------------------------
// Object targets

TEST_F(CameraTest, ObjectTargetFollowsItsObject) {
  auto* o = Make(100, 50, -100);
  o->aimHeight = 30;
  o->velocity = {1, 2, 3};
  ObjectAiTarget t(o->handle);
  EXPECT_EQ(t.kind, kAiTargetObject);
  EXPECT_EQ(Str(t.position), "(100,80,-100)");
  EXPECT_EQ(Str(t.GetPosition()), "(100,80,-100)");
  EXPECT_EQ(t.GetObject(), o);
  EXPECT_EQ(t.GetTransform(), &o->matrix);
  EXPECT_EQ(t.GetCachedObject(), nullptr);
  EXPECT_FALSE(t.Attach(o));

  o->position = {200, 50, 0};
  o->lifeState = 2;
  o->SetFlags(1u << 18);
  EXPECT_EQ(t.Refresh(), 2);
  EXPECT_EQ(Str(t.GetVelocity()), "(-1,-2,-3)");  // negated under flag 18
  EXPECT_EQ(Str(t.GetPosition()), "(200,80,0)");

  // "Auto Aim" off: the reported position stays, the position follows.
  Settings_Word(kSettingAutoAim) = 0;
  o->position = {300, 50, 0};
  t.Refresh();
  EXPECT_EQ(Str(t.position), "(300,80,0)");
  EXPECT_EQ(Str(t.GetPosition()), "(200,80,0)");

  // The clone keeps the handle, the reported position as its point.
  AiTarget* clone = t.Clone();
  EXPECT_EQ(clone->handle, o->handle);
  EXPECT_EQ(Str(clone->GetPosition()), "(200,80,0)");
  EXPECT_EQ(Str(clone->position), "(0,0,0)");  // waits for its first Refresh
  clone->Delete(1);

  // Retarget: y raised by a quarter of the scale; null gives no object.
  auto* other = Make(7, 8, 9);
  other->scale = 40;
  EXPECT_TRUE(t.Retarget(other));
  EXPECT_EQ(t.handle, other->handle);
  EXPECT_EQ(Str(t.GetPosition()), "(7,18,9)");
  EXPECT_TRUE(t.Retarget(nullptr));
  EXPECT_EQ(t.handle, NoObjectHandle);

  // Gone: life 0 and the identity.
  EXPECT_EQ(t.Refresh(), 0);
  EXPECT_EQ(t.GetTransform(), &IdentityMatrix);
  EXPECT_EQ(t.GetObject(), nullptr);
}

TEST_F(CameraTest, RootTargetDefaults) {
  struct Place final : AiTarget {
    Place() : AiTarget(NoObjectHandle, {1, 2, 3}, kAiTargetPoint) {}
    AiTarget* Clone() override { return new Place; }
  };
  AiTarget* p = new Place;
  EXPECT_EQ(Str(p->GetVelocity()), "(0,0,0)");
  EXPECT_EQ(p->GetTransform(), &IdentityMatrix);
  EXPECT_EQ(p->GetObject(), nullptr);
  EXPECT_EQ(p->GetCachedObject(), nullptr);
  EXPECT_EQ(p->Refresh(), 4);
  EXPECT_EQ(Str(p->GetPosition()), "(1,2,3)");
  EXPECT_FALSE(p->Retarget(nullptr));
  EXPECT_FALSE(p->Attach(nullptr));
  p->Delete(1);
}

}  // namespace
