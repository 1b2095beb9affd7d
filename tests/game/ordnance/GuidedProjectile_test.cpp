// Guided ordnance: the guided projectile's flight over the ground and its
// end there, piloted flight (the pilot's life, the ceiling, arming, speed,
// the launcher's end), jamming and hiding; the homing missile's targets,
// its closest pass and its search; the transfer pod's hand-overs; the
// pilot's display (static, bars) as the quads the renderer receives.
#include "game/ordnance/GuidedProjectile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "GraphicRecordWriter.h"
#include "game/base/DisplayHook.h"
#include "game/base/Settings.h"
#include "game/landscape/DynamicLight.h"
#include "game/landscape/Landscape.h"
#include "game/landscape/Map.h"
#include "game/navigation/ObjectAiTarget.h"
#include "game/objects/ControlRecord.h"
#include "game/objects/MobileObject.h"
#include "kit/Windows/Graph2D/Polygon.h"
#include "kit/Windows/Graph2D/Renderer.h"
#include "kit/Windows/Graph2D/Texture.h"
#include "kit/core/Catch.h"
#include "support/Frame.h"
#include "tests/game/base/QuadRecorder.h"
#include "tests/game/objects/OrdnanceFixture.h"

namespace {

// The updates take time in units of 1/1024 millisecond, so 50 of these steps make one second. The
// life fields below are in whole milliseconds.
constexpr uint32_t kStep = 20 * 1024;  // 20 ms
// Template ids chosen by these tests. They are separate from the type constants, which PutOrdnance
// takes as its second argument.
constexpr int16_t kGuided = 3, kHoming = 4, kPod = 5, kBody = 6;

// These records are function-local statics so that the lambdas in the constructor, which must
// convert to plain function pointers and so can't capture, can still reach them. The constructor
// resets them for each test.
std::vector<ShortVector>& Flashes() {
  static std::vector<ShortVector> flashes;
  return flashes;
}
std::vector<ObjectHandle>& CameraPilots() {
  static std::vector<ObjectHandle> piloted;
  return piloted;
}
// The handles that accept a pod's pilot.
std::vector<ObjectHandle>& Accepting() {
  static std::vector<ObjectHandle> accepting;
  return accepting;
}
// The vehicle form that the hook reports for objects of template kBody. Others are reported as -1,
// as is a body while this keeps its starting value.
int32_t& FormOfVehicles() {
  static int32_t form = -1;
  return form;
}

class GuidedTest : public objecttest::OrdnanceTest {
 protected:
  GuidedTest() {
    PutFlatMap(0, -10);  // level ground at 0, water far below
    PutBurstChildren();
    Flashes().clear();
    CameraPilots().clear();
    Accepting().clear();
    FormOfVehicles() = -1;
    World_Services.flashNear = +[](const ShortVector* at, int32_t radius, int16_t shade) {
      // Records only a flash of radius 3840 and shade 0, with a place given. The tests that count
      // flashes thereby ignore any other kind.
      if (at && radius == 3840 && shade == 0) Flashes().push_back(*at);
    };
    World_Services.pilotCamera = +[](ObjectHandle h) { CameraPilots().push_back(h); };
    // Stands in for the player's change of vehicle: a handle listed in Accepting is taken and
    // becomes the player's vehicle, any other is refused and the vehicle stays. The cast relies on
    // the player being the fixture's HintedPlayer.
    Player_TakeControlOf = +[](ObjectPlayer* p, ObjectHandle h) {
      for (ObjectHandle a : Accepting())
        if (a == h) {
          static_cast<objecttest::HintedPlayer*>(p)->vehicle = h;
          return true;
        }
      return false;
    };
    Player_Hooks.vehicleForm = +[](DynamicObject* o) { return o->templateId == kBody ? FormOfVehicles() : -1; };
    PutOrdnance(kGuided, kGuidedProjectileType);
    PutOrdnance(kPod, kTransferPodType);
    // Speed 2000, with air and ground targets both allowed. A test that needs other values calls
    // PutHoming again before it makes its missile.
    PutHoming(2000, 1, 1);
    databuilder::ObjectTemplateData body;
    body.typeMinusOne = 2;
    body.lists = 0x127;  // drawn, updated, collidable, a live target, present
    body.dynamic = databuilder::DynamicTemplate{};
    PutTemplate(kBody, body);
  }
  ~GuidedTest() override { Player_TakeControlOf = savedTakeControl; }

  // The homing missile's template: the blast, then its speed and target bytes.
  // (At kHoming and at the record zone triggers launch from.)
  void PutHoming(uint16_t speed, uint8_t air, uint8_t ground) {
    PutOrdnance(kHoming, kHomingMissileType);
    databuilder::ObjectTemplateData t;
    t.typeMinusOne = kHomingMissileType - 1;
    t.lists = 0x107;
    t.dynamic = databuilder::DynamicTemplate{};
    // Sixteen bytes: twelve of zeros for the blast, the speed low byte first, then the two target
    // bytes. A speed of 2000 (0x07D0) is stored as D0 07.
    t.classData = databuilder::Bytes(16, 0);
    t.classData[12] = uint8_t(speed);
    t.classData[13] = uint8_t(speed >> 8);
    t.classData[14] = air;
    t.classData[15] = ground;
    PutTemplate(kHoming, t);
    PutTemplate(kHomingMissileTemplate, t);
  }
  // Ground rising along +z: height byte k from z = 128 k on (32 units a cell).
  void PutRamp() {
    // Changes the map record in place, so the flat map from the constructor must already be there.
    // The height grows by 32 units per 128, a slope of one in four. The last row, at z = 8064,
    // holds 63, which is a height of 2016.
    std::vector<uint8_t>& map = Table(ResourceTable::Map).Record(0);
    for (int32_t x = -2048; x < 2048; x += 128)
      for (int32_t z = 0; z < 8192; z += 128)
        LandscapeMap_SetCell(map.data(), int16_t(x), int16_t(z), uint16_t(std::min(z / 128, 120)));
  }
  // A launcher (the missile's parent) and the missile piloted by the test's player.
  GuidedProjectile* Piloted(ShortVector at) {
    // The parent has to be a living object, because a piloted projectile whose launcher is gone
    // ends at its next update. It stands 3000 behind the origin, out of the way of the flight.
    DynamicObject* launcher = Make<DynamicObject>(kBody, {0, 0, -3000});
    auto* g = Make<GuidedProjectile>(kGuided, at);
    g->parent = launcher->handle;
    // The player's vehicle is set before AcceptPilot, so the projectile already finds itself
    // piloted in that call. The driven flag is written afterwards, through WriteFlags.
    player.vehicle = g->handle;
    EXPECT_TRUE(g->AcceptPilot(nullptr));
    g->WriteFlags(g->flags | kFlagPlayerDriven);
    return g;
  }
  // A live target of side 3 (the ordnance is of side 0).
  DynamicObject* Target(ShortVector at) {
    // The side must differ from the ordnance's 0 for the homing missile to take the object as a
    // target.
    DynamicObject* o = Make<DynamicObject>(kBody, at);
    o->side = 3;
    return o;
  }
  // The y part of the forward axis, scaled so that 4096 is straight up. Level flight gives 0 and a
  // lowered nose a negative number.
  static int32_t Pitch(const GuidedProjectile& g) { return int32_t(g.matrix.row[2].y * 4096); }

  // This initialiser runs before the constructor's body, so it holds the function that was in
  // place before the body installs its own. The destructor puts it back.
  bool (*savedTakeControl)(ObjectPlayer*, ObjectHandle) = Player_TakeControlOf;
};

// Two launches over the ramp that differ only in the vertical velocity. Level flight has to climb
// with the ground, while one aimed 45 degrees down (-1500 against 1500) is too steep to be caught
// and ends on the ground.
TEST_F(GuidedTest, UnpilotedItHugsRisingGround50UpAndEndsWhenAimedIntoIt) {
  PutRamp();
  const struct {
    int16_t vy;
    bool ends;
  } cases[] = {{0, false}, {-1500, true}};
  for (const auto& c : cases) {
    auto* g = Make<GuidedProjectile>(kGuided, {0, 150, 0});
    ASSERT_NE(g, nullptr);
    g->velocity = {0, c.vy, 1500};
    // Far more than the 2.4 seconds of the loop, so a life of 0 afterwards means that the
    // projectile hit something and not that its time ran out.
    g->life = 60000;
    int32_t lowest = 1 << 20, highest = -(1 << 20);
    for (int i = 0; i < 120 && g->life; ++i) {
      g->Update(kStep);
      // The first 20 steps, 0.4 seconds, are left for it to settle from its starting height of
      // 150. The limits are measured only after that.
      if (i < 20) continue;
      const int32_t above = g->position.y - Landscape_GetHeight(Landscape_CurrentMap(), g->position.x, g->position.z);
      lowest = std::min(lowest, above);
      highest = std::max(highest, above);
    }
    EXPECT_EQ(g->life == 0, c.ends) << c.vy;
    if (!c.ends) {
      // At z = 3000 the ramp stands more than 700 units high, so a path held at the starting
      // height would have met the ground long before. Getting there proves that it climbed.
      EXPECT_GT(g->position.z, 3000);
      EXPECT_GT(lowest, 0);
      EXPECT_LT(highest, 200);
    }
    ClearObjects();
  }
}

// Taking a pilot sets the life to 30000 milliseconds and reports the projectile's handle to the
// pilot camera once. The fire button is ignored until more than two seconds are used up: 28000
// left is exactly two seconds and still refuses, 27999 is accepted.
TEST_F(GuidedTest, APilotGetsThirtySecondsTheCameraAndCannotSetItOffInTheFirstTwo) {
  GuidedProjectile* g = Piloted({0, 1000, 0});
  EXPECT_EQ(g->life, 30000);
  ASSERT_EQ(CameraPilots().size(), 1u);
  EXPECT_EQ(CameraPilots()[0], g->handle);
  ControlRecord fire{};
  fire.buttonA = 1;
  const struct {
    uint16_t life;
    bool setOff;
  } cases[] = {{30000, false}, {28001, false}, {28000, false}, {27999, true}, {5000, true}};
  for (const auto& c : cases) {
    // The life is set anew for each case, so one projectile serves for them all, even after a case
    // has ended it.
    g->life = c.life;
    g->UpdateControlled(kStep, &fire);
    EXPECT_EQ(g->life == 0, c.setOff) << c.life;
  }
}

TEST_F(GuidedTest, PilotedItHolds1000SpeedsUpWithThrustAndAbove4000ItNosesDown) {
  // With thrust it heads for 3000, and the drag holds it near 1900; above
  // 4000 the ceiling's push holds the nose down against the levelling, and
  // it sinks.
  const struct {
    int16_t y;
    int32_t lift;
    int32_t low, high;
    bool noseDown;
  } cases[] = {{1000, 0, 950, 1000, false}, {1000, 1, 1600, 2000, false}, {6000, 0, 950, 1000, true}};
  for (const auto& c : cases) {
    GuidedProjectile* g = Piloted({0, c.y, 0});
    ControlRecord r{};
    r.lift = c.lift;
    // Four seconds of flight under unchanged controls, enough for speed and attitude to settle
    // before they are measured.
    for (int i = 0; i < 200; ++i) g->UpdateControlled(kStep, &r);
    if (c.noseDown) {
      EXPECT_LT(Pitch(*g), -20);
      EXPECT_LT(g->position.y, c.y - 100);
    } else {
      EXPECT_NEAR(Pitch(*g), 0, 10);
      EXPECT_NEAR(g->position.y, c.y, 20);
    }
    // The speed along the nose: the velocity projected on the forward axis. Sideways or vertical
    // drift that is not along the nose doesn't count towards it.
    const int32_t s = g->matrix.row[2].DotInts(g->velocity.x, g->velocity.y, g->velocity.z);
    EXPECT_GE(s, c.low) << c.y << " " << c.lift;
    EXPECT_LE(s, c.high) << c.y << " " << c.lift;
    ClearObjects();
  }
}

TEST_F(GuidedTest, ItsLauncherGoneOrDyingItGoesWithAFlash) {
  // Piloted, or no longer steered once its pilot's player was handed to
  // the camera (still marked as driven): the same end either way. A
  // projectile never piloted flies on.
  for (const bool steered : {true, false}) {
    // 3 is a living launcher, 2 one that is switched off, and -1 is this test's own mark for one
    // that is killed outright. State 2 already counts as lost, so the projectile ends with it as
    // well.
    for (const int32_t state : {3, 2, -1}) {
      GuidedProjectile* g = Piloted({0, 1000, 0});
      DynamicObject* launcher = GameObject_FromHandle(g->parent);
      if (state < 0)
        launcher->Kill();
      else
        launcher->lifeState = state;
      // Clears out a killed launcher, so that the projectile's parent handle no longer leads to an
      // object. The flashes are emptied next, so that only those of the coming update are counted.
      Objects().PurgeDying();
      Flashes().clear();
      ControlRecord r{};
      if (steered)
        g->UpdateControlled(kStep, &r);
      else
        g->Update(kStep);
      EXPECT_EQ(Flashes().size(), state == 3 ? 0u : 1u) << state << steered;
      EXPECT_EQ(g->lifeState < 3, state != 3) << state << steered;
      ClearObjects();
    }
  }
  // With neither a pilot nor a parent, the missing launcher must not matter. That separates a
  // projectile that was never piloted from one whose pilot has left it.
  auto* unpiloted = Make<GuidedProjectile>(kGuided, {0, 1000, 0});
  Flashes().clear();
  unpiloted->Update(kStep);
  EXPECT_EQ(unpiloted->lifeState, 3);
  EXPECT_TRUE(Flashes().empty());
}

// Signals 11 and 12 jam the projectile and leave it flying, 5 and 9 end it by setting its life to
// 0, and 10 is answered with 0 and changes nothing.
TEST_F(GuidedTest, SignalsJamOrEndItAndHidingFollowsThePilot) {
  const struct {
    int32_t code;
    int32_t answer;
    bool jammed, ends;
  } signals[] = {
      {11, 1, true, false}, {12, 1, true, false}, {5, 1, false, true}, {9, 1, false, true}, {10, 0, false, false}};
  for (const auto& c : signals) {
    auto* g = Make<GuidedProjectile>(kGuided);
    EXPECT_EQ(g->HandleSignal(nullptr, 0, c.code, 0), c.answer) << c.code;
    EXPECT_EQ(g->jammed != 0, c.jammed) << c.code;
    EXPECT_EQ(g->life == 0, c.ends) << c.code;
  }
  // With a pilot only the value 2 is accepted here, without one only 0. A refused value leaves
  // classByte at the 0 it had.
  const struct {
    bool piloted;
    uint8_t hidden;
    bool accepted;
  } hiding[] = {{true, 2, true}, {true, 0, false}, {false, 0, true}, {false, 2, false}};
  for (const auto& c : hiding) {
    auto* g = Make<GuidedProjectile>(kGuided);
    // Whether there is a pilot is decided by the player's vehicle handle, so no flag needs setting
    // here.
    player.vehicle = c.piloted ? g->handle : NoObjectHandle;
    EXPECT_EQ(g->SetHidden(c.hidden), c.accepted) << c.piloted << int(c.hidden);
    EXPECT_EQ(g->classByte, c.accepted ? c.hidden : 0);
  }
}

TEST_F(GuidedTest, ItsDeathFlashesTheScreenOnlyWhileThePilotIsInside) {
  for (const uint8_t hidden : {0, 2}) {
    auto* g = Make<GuidedProjectile>(kGuided);
    // Set directly, because SetHidden would refuse the 2 while no player has this projectile as
    // vehicle.
    g->classByte = hidden;
    Flashes().clear();
    g->SetLifeState(nullptr, NoObjectHandle, 0);
    EXPECT_EQ(Flashes().size(), hidden ? 1u : 0u);
    EXPECT_EQ(g->lifeState, 0);
  }
}

// The glow falls off in a straight line with the height, reaching 0 at 1500. At 300 it is 20 *
// 1200 / 1500 = 16 for red and -5 * 1200 / 1500 = -4 for the others. At 1499 the result is below
// one and is cut to 0.
TEST_F(GuidedTest, UnderItTheGroundGlowsRedWithin1500) {
  Settings_Word(kSettingDynamicLighting) = 1;
  const struct {
    int16_t height;
    int8_t red, other;
  } cases[] = {{0, 20, -5}, {300, 16, -4}, {1200, 4, -1}, {1499, 0, 0}, {1500, 0, 0}};
  for (const auto& c : cases) {
    // The grid adds up light, so what the case before left has to be wiped first.
    DynamicLight_Clear();
    auto* g = Make<GuidedProjectile>(kGuided, {5760, c.height, 5760});
    g->DrawPass();
    // The cell right below the projectile: 5760 / 128 = 45 on both axes. Its first byte is the red
    // part, the next two are the others.
    const int8_t* centre = DynamicLightGrid.cells[45 * kDynamicLightCells + 45];
    EXPECT_EQ(centre[0], c.red) << c.height;
    EXPECT_EQ(centre[1], c.other) << c.height;
    EXPECT_EQ(centre[2], c.other) << c.height;
    g->Kill();
  }
}

// ---------------------------------------------------------------------------
// The homing missile

TEST_F(GuidedTest, TheHomingTemplateGivesSpeedSlownessAndTargetKinds) {
  // Slow means a speed below 600: 599 is, 600 is not. The target bytes are taken over unchanged,
  // and the life starts at ten seconds whatever the speed.
  const struct {
    uint16_t speed;
    uint8_t air, ground;
    bool slow;
  } cases[] = {{2000, 1, 1, false}, {599, 0, 1, true}, {600, 1, 0, false}};
  for (const auto& c : cases) {
    PutHoming(c.speed, c.air, c.ground);
    auto* m = Make<HomingMissile>(kHoming);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->speed, c.speed);
    EXPECT_EQ(m->slow != 0, c.slow);
    EXPECT_EQ(m->airTargets, c.air);
    EXPECT_EQ(m->groundTargets, c.ground);
    EXPECT_EQ(m->life, 10000);
  }
}

// With ground targets off, form 2 on the ground is passed over but the same form at 600 is chased,
// so height alone can make something an air target. Forms 4 and 5 are chased even close to the
// ground, and an object without a form is treated like form 2 there.
TEST_F(GuidedTest, WithoutGroundTargetsItIgnoresATruckButChasesALowHelijetOrSkimmer) {
  PutHoming(2000, 1, 0);
  const struct {
    int32_t form;
    int16_t y;
    bool chased;
  } cases[] = {{2, 0, false}, {4, 60, true}, {5, 30, true}, {-1, 0, false}, {2, 600, true}};
  for (const auto& c : cases) {
    FormOfVehicles() = c.form;
    DynamicObject* v = Target({0, c.y, 1200});
    auto* m = Make<HomingMissile>(kHoming, {0, 0, 0});
    // An update of no time runs the search without moving the missile, so the result depends only
    // on where the target was put.
    m->Update(0);
    ASSERT_EQ(m->target != nullptr, c.chased) << c.form << " " << c.y;
    if (m->target) {
      EXPECT_EQ(m->target->GetObject(), v);
    }
    ClearObjects();
  }
}

// The two sideways cases are both well inside 2000 and differ in angle. (800, 1000) lies 39
// degrees off the nose and is found; (1000, 500) lies 63 degrees off, outside the 60, and is not.
// The ones straight ahead test the radius, 1900 against 2100, and the one behind is rejected by
// its direction.
TEST_F(GuidedTest, ItSearchesAheadWithin2000InA60DegreeConeAndTakesTheLaunchersLock) {
  const struct {
    ShortVector at;
    bool found;
  } cases[] = {{{0, 0, 1900}, true},
               {{0, 0, 2100}, false},
               {{0, 0, -500}, false},
               {{800, 0, 1000}, true},
               {{1000, 0, 500}, false}};
  for (const auto& c : cases) {
    Target(c.at);
    auto* m = Make<HomingMissile>(kHoming);
    m->FindTarget();
    EXPECT_EQ(m->target != nullptr, c.found) << c.at.x << "," << c.at.z;
    ClearObjects();
  }
  // Far off (a launcher's lock has no radius) the squares pass 31 bits: an
  // object dead ahead still scores nearly the most.
  {
    // 30000 apart on each axis: the three squares add up to 2700000000, which is more than a
    // signed 32-bit number holds (2147483647).
    DynamicObject* far = Target({14000, 14000, 14000});
    auto* m = Make<HomingMissile>(kHoming, {-16000, -16000, -16000});
    const float k = 1.0f / std::sqrt(3.0f);
    // Points the nose along the diagonal, exactly at the object, so that the score for the angle
    // should be close to its highest.
    m->matrix.SetFromAxes({k, k, k}, {0.0f, 1.0f, 0.0f}, 0);
    EXPECT_GT(m->Score(far), 0x7F000000u);
    ClearObjects();
  }
  // A launcher's own object target wins over anything nearer ahead.
  PutSphere(7, 50);
  databuilder::ObjectTemplateData mobile;
  mobile.typeMinusOne = 7 - 1;
  mobile.lists = 0x107;
  mobile.dynamic = databuilder::DynamicTemplate{};
  PutTemplate(8, mobile);
  auto* launcher = Make<MobileObject>(8, {0, 0, -1000});
  ASSERT_NE(launcher, nullptr);
  // Behind the missile and about 4240 away, so its own search couldn't pick this one. The other
  // target, 500 straight ahead, is what it would find. Ending up with the far one therefore proves
  // that the launcher's target was taken.
  DynamicObject* far = Target({3000, 0, -3000});
  Target({0, 0, 500});
  launcher->target = new ObjectAiTarget(far->handle);
  auto* m = Make<HomingMissile>(kHoming);
  m->parent = launcher->handle;
  m->FindTarget();
  ASSERT_NE(m->target, nullptr);
  EXPECT_EQ(m->target->GetObject(), far);
}

TEST_F(GuidedTest, ItTurnsOntoItsTargetAndGoesOffAtItsClosestPassWithin150) {
  DynamicObject* v = Target({1200, 0, 1500});
  // The launch function creates its missile from kHomingMissileTemplate and not from kHoming,
  // which is why PutHoming fills both. The direction to the target is 1200 / 1921 = 0.62 in x,
  // hence the limit of 0.5 on the forward axis below.
  HomingMissile* m = HomingMissile_Launch({0, 0, 0}, v->handle);
  ASSERT_NE(m, nullptr);
  // Launched facing it.
  EXPECT_GT(m->matrix.row[2].x, 0.5f);
  m->matrix.SetIdentity();  // then turned away by 40 degrees: it turns back
  int32_t closest = 1 << 20;
  for (int i = 0; i < 200 && m->life; ++i) {
    m->Update(kStep);
    // The differences are squared as doubles, so that the distance can't overflow. Height is left
    // out, since both fly at 0.
    const int32_t dx = v->position.x - m->position.x, dz = v->position.z - m->position.z;
    closest = std::min(closest, int32_t(std::sqrt(double(dx) * dx + double(dz) * dz)));
  }
  // A life of 0 says that it went off, and the distance says that it did so near the target and
  // not on a timeout: four seconds of steps are less than its ten of life.
  EXPECT_EQ(m->life, 0);
  EXPECT_LT(closest, 150);
}

// The template's speed is only the start. Without a target, 1000 is raised towards 1500, 4000 is
// lowered towards 3500, and 2000, already between the two, stays. The change is gradual, so the
// limits leave a band around each end value.
TEST_F(GuidedTest, WithNoTargetItFliesOnEasedInto1500To3500AndSearchesEachUpdate) {
  const struct {
    uint16_t speed;
    int32_t low, high;
  } cases[] = {{1000, 1400, 1600}, {2000, 1950, 2050}, {4000, 3400, 3600}};
  for (const auto& c : cases) {
    PutHoming(c.speed, 1, 1);
    auto* m = Make<HomingMissile>(kHoming, {0, 1000, 0});
    m->life = 60000;
    for (int i = 0; i < 100; ++i) m->Update(kStep);
    EXPECT_EQ(m->target, nullptr);
    EXPECT_GE(m->speed, c.low) << c.speed;
    EXPECT_LE(m->speed, c.high) << c.speed;
    // The forward axis must still be +z after two seconds, so searching without result doesn't
    // turn the missile.
    EXPECT_NEAR(m->matrix.row[2].z, 1.0f, 0.001f);
    // Something ahead now: the next update finds it.
    Target({m->position.x, m->position.y, int16_t(m->position.z + 1000)});
    m->Update(kStep);
    EXPECT_NE(m->target, nullptr);
    ClearObjects();
  }
}

// ---------------------------------------------------------------------------
// The transfer pod

TEST_F(GuidedTest, AnUnpilotedPodIsDestroyedAContactMovesItsPilotIntoWhatAccepts) {
  // No player has this pod as vehicle, so its first update already destroys it.
  auto* lone = Make<TransferPod>(kPod);
  lone->Update(kStep);
  EXPECT_LT(lone->lifeState, 3);

  // The cases in order: touching the launcher is answered with true but moves nobody; a ghost is
  // ignored; an object that accepts takes the pilot; one that refuses doesn't; and a pod without a
  // pilot has nobody to move.
  const struct {
    bool owner, ghost, accepts, piloted;
    bool answer, moved;
  } cases[] = {
      {true, false, true, true, true, false},    {false, true, true, true, false, false},
      {false, false, true, true, true, true},    {false, false, false, true, false, false},
      {false, false, true, false, false, false},
  };
  for (const auto& c : cases) {
    auto* pod = Make<TransferPod>(kPod);
    DynamicObject* other = Make<DynamicObject>(kBody, {0, 0, 100});
    if (c.owner) pod->parent = other->handle;
    if (c.ghost) other->WriteFlags(other->flags | kFlagGhost);
    if (c.accepts) Accepting() = {other->handle};
    player.vehicle = c.piloted ? pod->handle : NoObjectHandle;
    // Sets all the flags that a hand-over must clear, so finding them at 0 afterwards means that
    // the contact cleared them. After the move the pod is also out of the update list.
    pod->WriteFlags(pod->flags | 0x974);
    EXPECT_EQ(pod->OnContact(other), c.answer);
    EXPECT_EQ(player.vehicle == other->handle, c.moved);
    if (c.moved) {
      EXPECT_EQ(pod->flags & 0x974, 0u);
      EXPECT_FALSE(Updated(*pod));
    }
    ClearObjects();
  }
}

// Die tries the objects nearby before the pod is gone. The nearest one that accepts wins, whatever
// the order of creation: with 300 and 100 both willing it is the second, and if the one at 100
// refuses, the one at 300 is still tried. At 400 the object is beyond the 350.
TEST_F(GuidedTest, APodsEndMovesItsPilotIntoTheNearestAcceptingObjectWithin350) {
  const struct {
    std::vector<int16_t> distances;  // along x
    std::vector<bool> accepting;
    int chosen;  // index, -1 none
  } cases[] = {
      {{300, 100}, {true, true}, 1}, {{300, 100}, {true, false}, 0}, {{400}, {true}, -1}, {{200, 50}, {true, true}, 1}};
  for (const auto& c : cases) {
    auto* pod = Make<TransferPod>(kPod);
    std::vector<DynamicObject*> others;
    Accepting().clear();
    for (size_t k = 0; k < c.distances.size(); ++k) {
      others.push_back(Make<DynamicObject>(kBody, {c.distances[k], 0, 0}));
      if (c.accepting[k]) Accepting().push_back(others.back()->handle);
    }
    player.vehicle = pod->handle;
    pod->WriteFlags(pod->flags | kFlagPlayerDriven);
    pod->Die(NoObjectHandle);
    // With nobody to take the pilot, the player's vehicle must still be the pod itself.
    const ObjectHandle wanted = c.chosen < 0 ? pod->handle : others[size_t(c.chosen)]->handle;
    EXPECT_EQ(player.vehicle, wanted);
    ClearObjects();
  }
}

// ---------------------------------------------------------------------------
// The pilot's display

using testsupport::GraphicAddresses;
using testsupport::Quad;
using testsupport::Quads;
using testsupport::Record;

// Adds a renderer that records quads in place of drawing them, and texture memory of four rows,
// one for each of the static's graphics.
class PilotDisplayTest : public GuidedTest {
 protected:
  PilotDisplayTest() : frame(640, 480, platform::PixelFormat::Rgb565), memory(4 * kTextureRowBytes, 0) {
    renderer = testsupport::CreateQuadRecordingRenderer(&frame.display, recording);
    TextureMemory = {memory.data(), uint32_t(memory.size())};
    Quads.clear();
    // Ids up to 599 fit, which covers the static's 191 to 194 and the bar's 554.
    GraphicAddresses.assign(600, nullptr);
  }
  ~PilotDisplayTest() override {
    // The global is reset in the destructor's body, before the member vector it points into is
    // freed.
    TextureMemory = {nullptr, 0};
    GraphicAddresses.clear();
    Graph2D_DeleteRenderer(renderer);
  }
  void PutGraphic(int16_t id, uint16_t width) {
    const std::vector<uint16_t> palette(256, 0x7FFF);
    Table(ResourceTable::Graphic)
        .Put(id, databuilder::GraphicRecordWriter()
                     .Variants(0, 0)
                     .Entry({0, 0, uint16_t(kTexturePaletteNotConverted), 0, 0,
                             databuilder::GraphicRecordWriter::TailOffset(1), width, 1, 0, 0})
                     .Tail(palette.data(), 2 * palette.size())
                     .Bytes());
    // The address can be read only once the record is in the table, so this follows the Put. The
    // tests compare a quad's graphic with the id used here.
    GraphicAddresses[size_t(id)] = static_cast<const uint8_t*>(Table(ResourceTable::Graphic).GetEntry(id));
  }

  testsupport::TestFrame frame;
  Renderer* renderer = nullptr;
  RendererTable recording{};
  std::vector<uint8_t> memory;
};

TEST_F(PilotDisplayTest, JammedStaticCoversEveryRowWithStripsOfTheFourGraphics) {
  const uint16_t widths[4] = {40, 56, 72, 88};
  for (int k = 0; k < 4; ++k) PutGraphic(int16_t(191 + k), widths[k]);
  const struct { int32_t w, h; } sizes[] = {{640, 480}, {100, 7}};
  for (const auto& s : sizes) {
    Quads.clear();
    GuidedProjectile_DrawStatic(*renderer, 0, 0, s.w, s.h);
    // For each row, the x up to which it is covered so far. A strip has to begin exactly there,
    // which rules out both gaps and overlaps.
    std::vector<int32_t> reached(size_t(s.h), 0);
    bool mirrored = false, plain = false;
    for (const Quad& q : Quads) {
      ASSERT_EQ(q.slot, kSlotFirstQuad + kPrimTex);
      // A mirrored strip has its x coordinates swapped, so left and right are found by comparing
      // them, and the swap itself tells the two kinds apart further down.
      const int32_t left = std::min(q.x[0], q.x[1]), right = std::max(q.x[0], q.x[1]);
      const int k = q.graphic - 191;
      ASSERT_TRUE(k >= 0 && k < 4) << q.graphic;
      EXPECT_EQ(right - left, widths[k]);
      EXPECT_EQ(q.y[2] - q.y[0], 1);
      ASSERT_GE(q.y[0], 0);
      ASSERT_LT(q.y[0], s.h);
      EXPECT_EQ(left, reached[size_t(q.y[0])]);  // side by side, from x = 0
      reached[size_t(q.y[0])] = right;
      (q.x[0] > q.x[1] ? mirrored : plain) = true;
    }
    for (int32_t y = 0; y < s.h; ++y) {
      EXPECT_GE(reached[size_t(y)], s.w) << y;
      // The last strip of a row may stick out past the edge, but by less than the widest graphic,
      // 88. More would mean that a strip was drawn after the row was already full.
      EXPECT_LT(reached[size_t(y)], s.w + 88) << y;
    }
    EXPECT_TRUE(mirrored && plain);
  }
  // Without the graphics there is nothing to draw, and it ends.
  for (int k = 0; k < 4; ++k) Table(ResourceTable::Graphic).Remove(191 + k);
  Quads.clear();
  // A missing graphic has no width to move along by, so the drawing has to stop by itself instead
  // of waiting for the row to fill.
  GuidedProjectile_DrawStatic(*renderer, 0, 0, 640, 480);
  EXPECT_TRUE(Quads.empty());
}

// Drawn straight into the frame or as the quads it stands for, the static
// is the same pixels and takes the same random numbers: strips of the
// sample set's widths and of the widths at the limits, plain and mirrored,
// a palette with an offset, clips that cut strips and rows, and textures
// that go as quads.
TEST_F(PilotDisplayTest, TheStaticDrawnStraightIsThePixelsOfItsQuads) {
  const struct {
    uint16_t widths[4];
    uint16_t flags, paletteOffset;
    ClipRect clip;
  } cases[] = {
      {{64, 80, 96, 112}, kTexturePaletteNotConverted, 0, {0, 0, 640, 480}},
      {{1, 2, 255, 1024}, kTexturePaletteNotConverted, 0, {0, 0, 640, 480}},
      {{64, 0, 3, 112}, kTexturePaletteNotConverted | kTexturePaletteOffset, 2, {13, 7, 611, 400}},
      {{40, 56, 72, 88}, kTexturePaletteNotConverted | kTextureColourKey, 0, {0, 0, 640, 480}},
      {{40, 56, 72, 88}, kTexturePaletteNotConverted | kTextureTranslucent, 0, {5, 0, 600, 480}},
  };
  // A generator of the test's own with a fixed start: the pictures are the same on each run, and
  // RandomSeed, which is under test, is left alone.
  uint32_t state = 12345;
  const auto next = [&] { return state = state * 1664525u + 1013904223u; };
  for (const auto& c : cases) {
    // A palette offset makes the record longer by 32 colours a step: an offset of 2 needs 256 + 64
    // = 320.
    std::vector<uint16_t> palette(256 + 32 * size_t(c.paletteOffset));
    for (uint16_t& colour : palette) colour = uint16_t(next() >> 16);
    for (int k = 0; k < 4; ++k) {
      Table(ResourceTable::Graphic).Remove(191 + k);
      GraphicAddresses[size_t(191 + k)] = nullptr;
      // A width of 0 in the table means that this graphic is absent, so its record and address
      // stay removed.
      if (!c.widths[k]) continue;
      for (uint32_t i = 0; i < kTextureRowBytes; ++i) memory[k * kTextureRowBytes + i] = uint8_t(next() >> 24);
      Table(ResourceTable::Graphic)
          .Put(191 + k, databuilder::GraphicRecordWriter()
                            .Variants(0, 0)
                            .Entry({0, 0, c.flags, c.paletteOffset, uint32_t(k) * kTextureRowBytes,
                                    databuilder::GraphicRecordWriter::TailOffset(1), c.widths[k], 1, 0, 0})
                            .Tail(palette.data(), 2 * palette.size())
                            .Bytes());
      GraphicAddresses[size_t(191 + k)] = static_cast<const uint8_t*>(Table(ResourceTable::Graphic).GetEntry(191 + k));
    }
    std::vector<uint16_t> pixels[2];
    uint32_t seeds[2];
    for (int asQuads = 0; asQuads < 2; ++asQuads) {
      testsupport::TestFrame target(640, 480, platform::PixelFormat::Rgb565);
      // A known background lets the comparison also cover what lies outside the clip, and the last
      // check uses it to prove that something was drawn at all.
      target.FillWords(0x1234);
      Renderer* software = nullptr;
      Catch_Try([&] { software = Graph2D_CreateRenderer({&target.display, 16, 0, 0}); });
      ASSERT_NE(software, nullptr);
      // The same slots under another table: the renderer as any other.
      const RendererTable copy = SoftwareRendererTable;
      if (asQuads) software->SetTable(&copy);
      software->SetClipRect(c.clip.left, c.clip.top, c.clip.right, c.clip.bottom);
      // Both passes must start from the same seed, or the strips would differ for that reason
      // alone. The seeds read afterwards show whether both ways took equally many numbers.
      RandomSeed = 77;
      Catch_Try([&] { GuidedProjectile_DrawStatic(*software, 0, 0, 640, 480); });
      seeds[asQuads] = RandomSeed;
      pixels[asQuads] = target.Words();
      Graph2D_DeleteRenderer(software);
    }
    EXPECT_TRUE(testsupport::FramesEqual(pixels[1], pixels[0], 640)) << c.widths[0] << " " << c.flags;
    EXPECT_EQ(seeds[0], seeds[1]);
    EXPECT_NE(pixels[0], std::vector<uint16_t>(pixels[0].size(), 0x1234));
  }
}

// A bar is 86 high and a spin of 0 stands in its middle, at 43. A spin of 65536 fills it, -65536
// empties it, and 32768 gives 43 + 21.5, cut to 64. A speed of 1500 fills half, and 5000 no more
// than the whole bar.
TEST_F(PilotDisplayTest, TheBarsStandWhereTheirGaugesSayFilledByTheirValues) {
  PutGraphic(554, 4);  // the bar
  auto* g = Make<GuidedProjectile>(kGuided, {0, 1000, 0});
  // 640 x 480: bars 6 wide and 86 tall.
  const struct {
    IntVector spin;
    ShortVector velocity;
    int32_t fills[5];  // spin x, y, z, altitude, speed
  } cases[] = {
      {{0, 0, 0}, {0, 0, 1500}, {43, 43, 43, 43, 43}},
      {{65536, -65536, 32768}, {0, 0, 5000}, {86, 0, 64, 43, 86}},
  };
  const int32_t lefts[5] = {563, 582, 601, 384, 256};
  const int32_t bottoms[5] = {432, 432, 432, 288, 288};
  for (const auto& c : cases) {
    // Only spin and velocity change between the cases. The projectile is not updated, so its
    // height stays 1000 and the altitude bar stays at 43 in both.
    g->spin = c.spin;
    g->velocity = c.velocity;
    Quads.clear();
    g->DrawDisplay(*renderer, 640, 480);
    for (int b = 0; b < 5; ++b) {
      // The bar's lower quad: from its bottom edge up by the fill (or the
      // whole bar in the frame's colour when empty).
      const Quad* lower = nullptr;
      // The first quad that matches by graphic, left edge and bottom edge is taken, so an upper
      // part of the same bar, which ends higher, is passed over.
      for (const Quad& q : Quads)
        if (q.graphic == 554 && q.x[0] == lefts[b] && q.y[2] == bottoms[b]) {
          lower = &q;
          break;
        }
      ASSERT_NE(lower, nullptr) << b;
      EXPECT_EQ(lower->x[1] - lower->x[0], 6) << b;
      EXPECT_EQ(bottoms[b] - lower->y[0], c.fills[b] ? c.fills[b] : 86) << b;
    }
  }
}

}  // namespace
