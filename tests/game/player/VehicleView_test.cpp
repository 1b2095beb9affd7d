// What the vehicle offers the view: the status view that opens, closes,
// zooms and orbits from the controls, its placement, and the lights the
// draw pass puts into the light grid (headlights where the beam meets the
// ground, the rear lamp by gear, a carried lamp's cycling colour).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/landscape/DynamicLight.h"
#include "game/landscape/Landscape.h"
#include "game/objects/ObjectManager.h"
#include "game/ordnance/SettlingObject.h"
#include "game/player/PlayerController.h"
#include "game/player/PlayerVehicle.h"
#include "game/player/PlayerVehicleModule.h"
#include "tests/game/objects/ObjectFixture.h"

namespace {

class VehicleViewTest : public objecttest::ObjectTest {
 protected:
  VehicleViewTest() {
    PutFlatMap(10, -20);
    ground = Landscape_GetHeight(Landscape_CurrentMap(), 3000, 3000);
    // The module gives the headlights their colour.
    EXPECT_STATUS(PlayerVehicleModule_Open(), 0);
    saved = PlayerWorld;
    PlayerWorld.zoom = [] { return &Zoom; };
    PlayerWorld.cameraViewMode = [] { return CameraMode; };
    Zoom = 0;
    CameraMode = 3;
    v = new PlayerVehicle;
    v->position = {3000, int16_t(ground + 100), 3000};
    v->form = kFormBuggy;
    v->gear = kGearDrive;
  }
  ~VehicleViewTest() override {
    delete v;
    PlayerVehicleModule_Close();
    PlayerWorld = saved;
    LastUpdateStep = 0;
  }

  // The light grid as the draw pass leaves it, and as the lights named
  // leave it on a clear grid.
  std::vector<int8_t> GridAfterDrawPass() {
    EXPECT_STATUS(DynamicLight_Clear(), 0);
    v->DrawPass();
    return Grid();
  }
  struct Light {
    int32_t x, z, radius;
    int32_t red, green, blue;
  };
  // Each light named lights the grid, so that a grid without them differs.
  std::vector<int8_t> GridOf(const std::vector<Light>& lights) {
    EXPECT_STATUS(DynamicLight_Clear(), 0);
    for (const Light& l : lights) {
      const std::vector<int8_t> before = Grid();
      DynamicLight_Add(l.x, l.z, l.radius,
                       uint32_t(uint8_t(l.red)) | uint32_t(uint8_t(l.green)) << 8 | uint32_t(uint8_t(l.blue)) << 16);
      EXPECT_NE(Grid(), before) << "a light at " << l.x << ", " << l.z;
    }
    return Grid();
  }
  static std::vector<int8_t> Grid() {
    const auto* b = reinterpret_cast<const int8_t*>(DynamicLightGrid.cells);
    return {b, b + sizeof DynamicLightGrid.cells};
  }

  static inline int16_t Zoom = 0;
  static inline int32_t CameraMode = 3;
  PlayerWorldHooks saved{};
  int32_t ground = 0;
  PlayerVehicle* v = nullptr;
};

// The record with one of the inputs that toggle the status view set.
ControlRecord WithInput(int input) {
  ControlRecord r{};
  switch (input) {
    case 0:
      r.lift = 1;
      break;
    case 1:
      r.lifting = 1;
      break;
    case 2:
      r.buttonA = 1000;
      break;
    case 3:
      r.buttonB = 1000;
      break;
    case 4:
      r.cycleStep = 1;
      break;
    case 5:
      r.vehicleForm = 2;
      break;
    case 6:
      r.flag1 = 1;
      break;
    case 7:
      r.flag2 = 1;
      break;
    case 8:
      r.flag3 = 1;
      break;
    case 9:
      r.hold = 1;
      break;
    case 10:
      r.menuOpen = 1;
      break;
    default:
      r.flag4 = 1;
      break;
  }
  return r;
}

TEST_F(VehicleViewTest, TheStatusButtonOpensTheViewAtZoom3FFFAndAnyActionClosesIt) {
  v->statusYaw = 500;
  v->statusPitchRate = -40;
  v->matrix.RotateY(0x2000);
  ControlRecord open = WithInput(11);
  v->UpdateStatusView(20000, open);
  EXPECT_EQ(v->statusViewOpen, 1);
  EXPECT_EQ(Zoom, 0x3FFF);
  EXPECT_EQ(v->statusYaw, 0);
  EXPECT_EQ(v->statusPitchRate, 0);
  EXPECT_EQ(v->statusForward.x, v->matrix.row[2].x);
  EXPECT_EQ(v->statusUp.y, v->matrix.row[1].y);
  // Each of the twelve inputs closes it again and leaves the input set: the
  // shot of the fire button is still fired that frame. The held
  // "Fast Turn" (2) is not the brake and leaves it open.
  for (int input = 0; input < 12; ++input) {
    SCOPED_TRACE(input);
    v->statusViewOpen = 1;
    Zoom = 0x1234;
    ControlRecord r = WithInput(input);
    v->UpdateStatusView(20000, r);
    EXPECT_EQ(v->statusViewOpen, 0);
    EXPECT_EQ(Zoom, 0x1234);
    EXPECT_FALSE(r.IsEmpty());
  }
  v->statusViewOpen = 1;
  ControlRecord fastTurn{};
  fastTurn.hold = 2;
  v->UpdateStatusView(20000, fastTurn);
  EXPECT_EQ(v->statusViewOpen, 1);
}

TEST_F(VehicleViewTest, TheSelectModifierZoomsWhileTheViewIsOpen) {
  struct Case {
    const char* what;
    int16_t before;
    int32_t thrust, primary, ordnance;
    uint8_t modifier;
    int16_t after;
  } cases[] = {
      {"up: nearer", 0x3FFF, -1, 0, 0, 1, 0x4FFF},
      {"up at the end", 0x7800, -1, 0, 0, 1, 0x7FFF},
      {"down: farther", 0x3FFF, 1, 0, 0, 1, 0x2FFF},
      {"down at the start", 0x0800, 1, 0, 0, 1, 0},
      {"a primary step: all the way in", 0x1000, 0, 1, 1, 1, 0x7FFF},
      {"an ordnance step: all the way out", 0x5000, 0, 0, -1, 1, 0},
      {"without the modifier nothing", 0x3FFF, -1, 1, 0, 0, 0x3FFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    v->statusViewOpen = 1;
    Zoom = c.before;
    ControlRecord r{};
    r.thrust = c.thrust;
    r.primarySelect = c.primary;
    r.secondarySelect = c.ordnance;
    r.held1 = c.modifier;
    v->UpdateStatusView(20000, r);
    EXPECT_EQ(v->statusViewOpen, 1);
    EXPECT_EQ(Zoom, c.after);
  }
}

TEST_F(VehicleViewTest, TheOrbitTurnsWithTheAxesAndSettlesWithout) {
  // dt 32768: r3 = 4096, r5 = 1024, so an angle moves by rate / 32.
  constexpr uint32_t dt = 32768;
  struct Case {
    const char* what;
    int16_t yawRate, pitchRate;
    int32_t steer, thrust;
    uint8_t modifier;
    int16_t yawRateAfter, pitchRateAfter;
  } cases[] = {
      {"steering one way", 0, 0, 3200, 0, 0, -100, 0},
      {"against the turn: twice", 500, 0, 3200, 0, 0, 300, 0},
      {"with the turn", -500, 0, 3200, 0, 0, -600, 0},
      {"at the limit", -0x3FD0, 0, 3200, 0, 0, -0x4000, 0},
      {"pitching up", 0, 0, 0, 6400, 0, 0, 200},
      {"pitch at its limit", 0, 0x2FF0, 0, 6400, 0, 0, 0x3000},
      {"the modifier holds the pitch: it settles", 0, 1000, 0, 6400, 1, 0, 0},
      // Released, a rate settles by rate x r3 >> 15, at least r3 / 4.
      {"released fast", 16000, -16000, 0, 0, 0, 16000 - 2000, -16000 + 2000},
      {"released slow", 700, -700, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    v->statusViewOpen = 1;
    v->statusViewPoint = v->position;
    v->statusForward = v->matrix.row[2];
    v->statusUp = v->matrix.row[1];
    v->statusYaw = v->statusPitch = 0;
    v->statusYawRate = c.yawRate;
    v->statusPitchRate = c.pitchRate;
    ControlRecord r{};
    r.steer = c.steer;
    r.thrust = c.thrust;
    r.held1 = c.modifier;
    v->UpdateStatusView(dt, r);
    EXPECT_EQ(v->statusYawRate, c.yawRateAfter);
    EXPECT_EQ(v->statusPitchRate, c.pitchRateAfter);
    // The angles move by rate x r5 >> 15, rounded down.
    EXPECT_EQ(v->statusYaw, int16_t((c.yawRateAfter * 1024) >> 15));
    EXPECT_EQ(v->statusPitch, int16_t((c.pitchRateAfter * 1024) >> 15));
  }
  // The stick past 0x3000 turns the angles at once: yaw with it, pitch
  // against it.
  v->statusYawRate = v->statusPitchRate = v->statusYaw = v->statusPitch = 0;
  ControlRecord stick{};
  stick.analogue = 1;
  stick.axisX = 0x3000 + 96000;
  stick.axisY = 0x3000 + 9600;
  v->UpdateStatusView(dt, stick);
  EXPECT_EQ(v->statusYaw, 32000 / 32);
  EXPECT_EQ(v->statusPitch, -3200 / 32);
  stick.axisX = -0x3000;
  stick.axisY = 0;
  v->UpdateStatusView(dt, stick);
  EXPECT_EQ(v->statusYaw, 1000);
}

TEST_F(VehicleViewTest, TheOrbitFollowsTheVehicleOnceItMovesAndTurns) {
  v->statusViewOpen = 1;
  v->statusViewPoint = v->position;
  v->statusForward = v->matrix.row[2];
  v->statusUp = v->matrix.row[1];
  ControlRecord none{};
  // Squared distances 24, then 29.
  v->position.x = int16_t(v->position.x + 4);
  v->position.z = int16_t(v->position.z + 2);
  v->position.y = int16_t(v->position.y + 2);
  v->UpdateStatusView(20000, none);
  EXPECT_EQ(v->statusViewPoint.x, 3000);
  v->position.y = int16_t(v->position.y - 2);
  v->position.x = int16_t(v->position.x + 1);
  v->UpdateStatusView(20000, none);
  EXPECT_EQ(v->statusViewPoint.x, 3005);
  EXPECT_EQ(v->statusViewPoint.z, 3002);
  // A turn of 10 degrees (dot 0.9848) keeps the axes, of 11 (0.9816)
  // renews them.
  const FloatVector saved = v->statusForward;
  v->matrix.RotateY(65536 * 10 / 360);
  v->UpdateStatusView(20000, none);
  EXPECT_EQ(v->statusForward.x, saved.x);
  v->matrix.RotateY(65536 / 360);
  v->UpdateStatusView(20000, none);
  EXPECT_EQ(v->statusForward.x, v->matrix.row[2].x);
  EXPECT_EQ(v->statusUp.y, v->matrix.row[1].y);
}

TEST_F(VehicleViewTest, TheViewPlacementStandsAboveTheOrbitsPointTurnedByItsAngles) {
  v->statusViewPoint = {100, 200, -300};
  v->statusForward = {0, 0, 1};
  v->statusUp = {0, 1, 0};
  v->statusYaw = 0x4000;
  v->statusPitch = 0;
  ShortVector at{};
  Matrix m{};
  v->GetViewPlacement(at, m);
  EXPECT_EQ(at.x, 100);
  EXPECT_EQ(at.y, 250);
  EXPECT_EQ(at.z, -300);
  Matrix expected = IdentityMatrix;
  expected.RotateY(0x4000);
  for (int r = 0; r < 3; ++r) {
    EXPECT_NEAR(m.row[r].x, expected.row[r].x, 1e-6);
    EXPECT_NEAR(m.row[r].z, expected.row[r].z, 1e-6);
  }
  // Never opened, it stands on the vehicle in the vehicle's axes.
  PlayerVehicle fresh;
  fresh.position = {10, 20, 30};
  fresh.matrix.RotateY(0x2000);
  fresh.GetViewPlacement(at, m);
  EXPECT_EQ(at.y, 70);
  EXPECT_EQ(at.x, 10);
  EXPECT_NEAR(m.row[2].x, fresh.matrix.row[2].x, 1e-6);
  EXPECT_NEAR(m.row[2].z, fresh.matrix.row[2].z, 1e-6);
}

// On flat ground the beam, from 512 ahead and 128 below the vehicle,
// stepping (0, -128, 512), meets the ground (height - 128 - ground) / 128
// steps on; the light stands there, or on the first step when the start
// already lies under the ground.
TEST_F(VehicleViewTest, TheHeadlightsLightTheGroundWhereTheBeamMeetsIt) {
  struct Case {
    const char* what;
    int32_t above;  // height over the ground
    int16_t pitch;  // nose up
    std::vector<Light> lights;
  } cases[] = {
      // 121 / 128 of a step: at (0, -121, 484) from the start, 498 away.
      {"498 from the start: the colour unchanged", 249, 0, {{3000, 3000 + 512 + 484, 885, 96, 96, 96}}},
      // 60 / 128 of a step: 247 away, 194 saturates.
      {"247 from the start: saturated", 188, 0, {{3000, 3000 + 512 + 240, 697, 127, 127, 127}}},
      // 2.5 steps: (0, -320, 1280), 1319 away.
      {"two and a half steps on", 448, 0, {{3000, 3000 + 512 + 1280, 1501, 36, 36, 36}}},
      // The start lies 28 under the ground: no step above it to refine
      // from, the first step (0, -256, 1024) is the light's point, 527 away.
      {"the start under the ground: its first step", 100, 0, {{3000, 3000 + 1024, 907, 91, 91, 91}}},
      {"beyond fifteen steps: none", 128 + 16 * 128, 0, {}},
      {"aimed at the sky: none", 200, 0x1800, {}},
      // f.y x 512 = u.y x 128: the beam runs level.
      {"level: none", 40, int16_t(65536 * 14.036 / 360), {}},
  };
  v->headlightsOn = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    v->position.y = int16_t(ground + c.above);
    v->matrix = IdentityMatrix;
    v->matrix.RotateX(int16_t(-c.pitch));
    EXPECT_EQ(GridAfterDrawPass(), GridOf(c.lights));
  }
  // Switched off: nothing.
  v->position.y = int16_t(ground + 249);
  v->matrix = IdentityMatrix;
  v->SetHeadlights(false);
  EXPECT_EQ(v->headlightsOn, 0);
  EXPECT_EQ(GridAfterDrawPass(), GridOf({}));
}

TEST_F(VehicleViewTest, TheRearLampLightsTheGroundBehindByGear) {
  struct Case {
    const char* what;
    int32_t form, gear, cameraMode;
    std::vector<Light> lights;
  } cases[] = {
      {"buggy in neutral: dim red", kFormBuggy, kGearNeutral, 3, {{3000, 3000 - 150, 350, 20, -2, -2}}},
      {"truck in reverse: whitish", kFormTruck, kGearReverse, 3, {{3000, 3000 - 150, 400, 20, 20, 8}}},
      {"in drive: none", kFormBuggy, kGearDrive, 3, {}},
      {"the hovercraft has none", kFormHovercraft, kGearReverse, 3, {}},
      {"seen from the driver's seat: none", kFormBuggy, kGearReverse, 2, {}},
      {"without a camera: none", kFormBuggy, kGearReverse, -1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    v->form = c.form;
    v->gear = c.gear;
    CameraMode = c.cameraMode;
    EXPECT_EQ(GridAfterDrawPass(), GridOf(c.lights));
  }
}

TEST_F(VehicleViewTest, ACarriedLampCyclesItsColourRoundTheVehicle) {
  v->WriteFlags(v->flags | kFlagCarriesLight);
  LastUpdateStep = 1u << 19;
  v->lightPhase = 0;
  const std::vector<int8_t> first = GridAfterDrawPass();
  EXPECT_EQ(v->lightPhase, 1 << 19);
  // Phase 2^19: a = 2^14, a quarter turn: red sin = 32767 >> 12 = 7.
  const uint32_t c = CarryableLight::ColourAt(1u << 19, 12);
  EXPECT_EQ(int8_t(c), 7);
  EXPECT_EQ(first, GridOf({{3000, 3000, 1024, int8_t(c), int8_t(c >> 8), int8_t(c >> 16)}}));
  GridAfterDrawPass();
  EXPECT_EQ(v->lightPhase, 1 << 20);
}

}  // namespace
