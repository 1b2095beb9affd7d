// The turret creature on flat ground: its turret and gun limits and the
// side it swings to, its gun cone, the passenger's one deploy, its tracks,
// its engine's range and the wreckage of its death.
#include "game/creatures/TurretCreature.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <vector>

#include "DataBuilder.h"
#include "SampleFlyers.h"
#include "game/creatures/Behaviours.h"
#include "game/machines/DemoWanderer.h"
#include "game/machines/HunterFlyer.h"
#include "game/navigation/ObjectAiTarget.h"
#include "game/objects/AiTarget.h"
#include "game/objects/ObjectFactory.h"
#include "game/objects/WeaponBank.h"
#include "kit/core/FixMath.h"
#include "kit/core/Preload.h"
#include "support/SampleWorld.h"
#include "tests/game/creatures/CreatureFixtures.h"
#include "tests/game/creatures/TurretFixture.h"

namespace {

namespace db = databuilder;
using turrettest::Vehicle;

// PutTurret can rewrite kTemplate within a test, so a turret has the deploy flags that stood there
// when Make was called.
constexpr int16_t kTemplate = 40, kPassenger = 41;
constexpr uint16_t kShape = 5, kDeployedShape = 6;

class TurretCreatureTest : public turrettest::TurretTest {
 protected:
  TurretCreatureTest() {
    PutFlatMap(0, -100);  // ground 0, water far below
    PutSphere(kShape, 100);
    PutSphere(kDeployedShape, 80);
    // A fixed seed keeps the random deploy delay, 1000 to 2023, the same from run to run.
    RandomSeed = 36;
    PutTemplate(kPassenger, db::BodyTemplate(3, kShape, 0x127, 100, 10, 2, 0, 256));
    PutTemplate(kTurretDebrisTemplate, db::BodyTemplate(56, kShape, 0x107, 100, 10, 2, 0, 256));
    PutTurret(kDeployByRange);
  }
  // Builds the whole turret template anew, so a test that needs other deploy flags calls this
  // again before Make. Turrets made earlier are not what it is for.
  void PutTurret(uint16_t deployFlags) {
    db::ObjectTemplateData t = db::BodyTemplate(kTurretCreatureType, kShape, 0x127, 1000, 100, 2, 0, 256);
    db::MobileTemplate mobile;
    mobile.weaponSet = 1;
    // Three quarters of 4000 is 3000, and the deploy test puts its targets on either side of that,
    // at 2000 and 3100.
    mobile.awareness = 4000;
    t.mobile = mobile;
    t.herd = db::HerdTemplate{};
    t.classData = db::TurretClassData(deployFlags, kDeployedShape, kPassenger);
    PutTemplate(kTemplate, t);
  }
  // Null when the factory refuses the template or makes another class, which is why the tests
  // assert the result before they use it.
  TurretCreature* Make(ShortVector at = {0, 0, 0}) {
    const int16_t p[3] = {at.x, at.y, at.z};
    GameObject* o = ObjectFactory_Create(kTemplate, nullptr, p, nullptr, -1, kCreateLocal, NoObjectHandle);
    return o ? dynamic_cast<TurretCreature*>(o) : nullptr;
  }
  // Finds objects by the template they were made from, whatever their class. The pointers are
  // copied out of the physical list, so callers can delete the objects while they walk the result.
  std::vector<DynamicObject*> OfTemplate(uint16_t id) {
    std::vector<DynamicObject*> out;
    for (auto* o : objecttest::Owners<GameObject>(Objects().physical))
      if (o->templateId == id) out.push_back(o->AsDynamic());
    return out;
  }
};

// The targets behind lie about 174 degrees round, past what the turret may turn, so it has to stop
// at its limit on the nearer side. Those ahead lie 45 degrees off and can be reached.
TEST_F(TurretCreatureTest, TheTurretSwingsToTheTargetsSideAtMostAQuarterTurnAndTheGunKeepsItsLimits) {
  struct Case {
    const char* name;
    ShortVector at;
    int sign;  // of the turret's yaw at the end
    bool atLimit;
    int pitchSign;
  };
  const Case cases[] = {
      {"ahead right", {1000, 100, 1000}, 1, false, 0}, {"ahead left", {-1000, 100, 1000}, -1, false, 0},
      {"behind right", {300, 100, -3000}, 1, true, 0}, {"behind left", {-300, 100, -3000}, -1, true, 0},
      {"high above", {0, 5000, 100}, 0, false, -1},    {"far below", {0, -5000, 100}, 0, false, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    TurretCreature* c = Make();
    ASSERT_NE(c, nullptr);
    const int32_t d = Creature_Length(Creature_Offset(k.at, c->position));
    // Limits are asserted at each of the 200 steps rather than at the end, so a passing overshoot
    // would fail too.
    for (int i = 0; i < 200; ++i) {
      c->Aim(20000, d, k.at);
      ASSERT_LE(std::abs(c->turretYaw), TurretCreature::kYawLimit);
      ASSERT_GE(c->gunPitch, TurretCreature::kPitchUp);
      ASSERT_LE(c->gunPitch, TurretCreature::kPitchDown);
    }
    if (k.sign != 0) {
      EXPECT_EQ(c->turretYaw > 0 ? 1 : -1, k.sign);
    }
    if (k.atLimit) {
      EXPECT_EQ(std::abs(c->turretYaw), TurretCreature::kYawLimit);
    }
    if (k.sign != 0 && !k.atLimit) {
      // Angles count 65536 to a turn, so 45 degrees is 8192. The tolerance of 200 is about one
      // degree.
      EXPECT_NEAR(std::abs(c->turretYaw), 8192, 200);
    }
    // Nearly straight up the gun can point at it; straight down it cannot.
    if (k.pitchSign < 0) {
      // Negative pitch raises the gun. From the origin, 5000 up and 100 ahead is about 88.9
      // degrees, or 16175, just past the 16000 asked for.
      EXPECT_LT(c->gunPitch, -16000);
    }
    if (k.pitchSign > 0) {
      EXPECT_EQ(c->gunPitch, TurretCreature::kPitchDown);
    }
    EXPECT_EQ(c->GetAttribute(1), c->turretYaw);
    EXPECT_EQ(c->GetAttribute(4), c->gunPitch);
    EXPECT_EQ(c->GetAttribute(2), 0);
    delete c;
  }
}

// Aim is called directly, so the target, its state and the engaged mark, which the creature's own
// behaviour would otherwise provide, are set by hand first.
TEST_F(TurretCreatureTest, ItFiresOnlyWithTheTargetInsideTheGunsCone) {
  struct Case {
    const char* name;
    int16_t yaw;
    bool fires;
  };
  // The target straight ahead at 2000; the turret held off by the yaw (it
  // moves an eighth of its error before the cone is checked).
  const Case cases[] = {{"on target", 0, true}, {"a little off", 3000, true}, {"well off", 9000, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Vehicle v;
    v.position = {0, 0, 2000};
    TurretCreature* c = Make();
    ASSERT_NE(c, nullptr);
    ASSERT_NE(c->weapons, nullptr);
    c->target = new ObjectAiTarget(v.handle);
    c->targetState = c->target->Refresh();
    c->engaged = 1;
    // With an eighth of the error taken off first, 3000 leaves 2625 and may fire, while 9000
    // leaves 7875 and may not. The edge of the cone lies somewhere between.
    c->turretYaw = k.yaw;
    c->Aim(20000, 2000, v.position);
    // A pending shot is the sign of firing: Aim only has to queue it, and the test needs no
    // projectile in the level.
    EXPECT_EQ(c->weapons->Pending() != nullptr, k.fires);
    delete c;
  }
}

// The deploy timer has three readings here: 0 before anything starts, a positive count of
// milliseconds while the passenger waits, and -1 once it has left.
TEST_F(TurretCreatureTest, ThePassengerLeavesOnceOneToTwoSecondsAfterTheTargetComesWithinThreeQuartersOfAwareness) {
  Vehicle v;
  v.position = {0, 0, 2000};  // 4 x 2000 < 3 x 4000
  TurretCreature* c = Make();
  ASSERT_NE(c, nullptr);
  c->target = new ObjectAiTarget(v.handle);
  c->targetState = c->target->Refresh();
  c->engaged = 1;
  c->flags |= kFlagVisible;
  c->Aim(20000, 2000, v.position);
  // The first Aim in range starts the countdown with 1000 plus 0 to 1023 milliseconds. The target
  // is already near, so no approach is needed.
  ASSERT_GE(c->deployTimer, 1000);
  ASSERT_LE(c->deployTimer, 2023);
  int32_t ms = 0;
  // The bound of 3000 lies beyond the longest delay, so a timer that never ran down would end the
  // loop and fail the next check instead of hanging.
  while (c->deployTimer > 0 && ms < 3000) {
    c->Aim(20000, 2000, v.position);
    // A step counts as 20000 >> 10 = 19 milliseconds, not 20. A delay of 1000 therefore takes 53
    // steps and reads 1007 here.
    ms += 20000 >> 10;
  }
  EXPECT_EQ(c->deployTimer, -1);
  EXPECT_GE(ms, 1000);
  EXPECT_EQ(c->graphicId, kDeployedShape);
  EXPECT_TRUE(c->templateFlags & kTurretDeployed);
  EXPECT_EQ(OfTemplate(kPassenger).size(), 1u);
  // Never again in this life.
  c->Deploy();
  // 200 steps of 19 are 3800 milliseconds, longer than any delay, so a countdown started again
  // would have time to let out a second passenger.
  for (int i = 0; i < 200; ++i) c->Aim(20000, 2000, v.position);
  auto passengers = OfTemplate(kPassenger);
  EXPECT_EQ(passengers.size(), 1u);
  for (auto* p : passengers) delete p;
  delete c;

  // Beyond three quarters of the awareness nothing starts.
  TurretCreature* far = Make();
  ASSERT_NE(far, nullptr);
  // 4 x 3100 = 12400 is more than 3 x 4000 = 12000. The visible and engaged marks are set as
  // before, so distance alone keeps the timer at 0.
  v.position = {0, 0, 3100};
  far->target = new ObjectAiTarget(v.handle);
  far->targetState = far->target->Refresh();
  far->engaged = 1;
  far->flags |= kFlagVisible;
  far->Aim(20000, 3100, v.position);
  EXPECT_EQ(far->deployTimer, 0);
  delete far;
}

TEST_F(TurretCreatureTest, TurningOnTheSpotRunsTheTracksOppositeWaysAndDrivingRunsThemTogether) {
  TurretCreature* c = Make();
  ASSERT_NE(c, nullptr);
  c->spin = {0, 4096, 0};
  c->RunTracks();
  // Each track takes half the spin, with opposite signs. The left one is unsigned, so -2048 is
  // held as 63488 and the expected value needs the same cast.
  EXPECT_EQ(c->trackLeft, uint16_t(-2048));
  EXPECT_EQ(c->trackRight, 2048);
  c->spin = {0, 0, 0};
  // Cleared so that the turn just tested leaves nothing in the values read after driving.
  c->trackLeft = c->trackRight = 0;
  c->velocity = {0, 0, 300};
  c->RunTracks();
  EXPECT_EQ(c->trackLeft, 16384);
  EXPECT_EQ(c->trackRight, 16384);
  EXPECT_EQ(c->GetAttribute(5), int16_t(16384));
  delete c;
}

// The two camera distances, 7000 and 7700, fall on either side of 7680 with the turret at the
// origin.
TEST_F(TurretCreatureTest, TheEngineRunsOnlyWithin7680OfTheCamera) {
  struct Case {
    int16_t z;
    bool heard;
  };
  const Case cases[] = {{7000, true}, {7700, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.z);
    Vehicle camera;
    camera.position = {0, 0, k.z};
    Objects().camera = camera.handle;
    TurretCreature* c = Make();
    ASSERT_NE(c, nullptr);
    c->RunEngine({0, 1024});
    // One call on a new turret in range gives 40960 / 4 = 10240 on both levels; out of range both
    // are 0.
    EXPECT_EQ(c->engineLevelA, k.heard ? (32768 + 8192) / 4 : 0);
    EXPECT_EQ(c->engineLevelB, c->engineLevelA);
    delete c;
    // The camera vehicle ends with this pass of the loop, so its handle must not stay behind. The
    // check without a camera below depends on this as well.
    Objects().camera = NoObjectHandle;
  }
  // No camera: the levels stay.
  TurretCreature* c = Make();
  ASSERT_NE(c, nullptr);
  // An odd value tells levels left alone from levels silenced, since a camera too far away gives
  // 0.
  c->engineLevelA = 123;
  c->RunEngine({0, 1024});
  EXPECT_EQ(c->engineLevelA, 123);
  delete c;
}

TEST_F(TurretCreatureTest, DyingDeploysWhenAskedAndStageOneThrowsFourWrecks) {
  // The new flags must be in the template before Make. The stages are then set by hand and run one
  // at a time, so the passenger is seen at stage 0 and the wrecks at stage 1.
  PutTurret(kDeployWhenDying);
  TurretCreature* c = Make({0, 0, 0});
  ASSERT_NE(c, nullptr);
  c->deathStage = 0;
  c->DeathStage(1);
  EXPECT_EQ(OfTemplate(kPassenger).size(), 1u);
  c->deathStage = 1;
  c->DeathStage(1);
  auto wrecks = OfTemplate(kTurretDebrisTemplate);
  ASSERT_EQ(wrecks.size(), 4u);
  // The wrecks stand in a column at -50, 50, 150 and 250, in list order. The index is cast to a
  // signed type because -50 would wrap in unsigned arithmetic.
  for (size_t i = 0; i < wrecks.size(); ++i) EXPECT_EQ(wrecks[i]->position.y, -50 + 100 * int32_t(i));
  for (auto* w : wrecks) delete w;
  for (auto* p : OfTemplate(kPassenger)) delete p;
  delete c;
}

TEST_F(TurretCreatureTest, NearTheGroundTheBodyIsTurnedBackToTheTiltItsHeightAllows) {
  struct Case {
    const char* name;
    int32_t scale, height;
    int16_t roll;
    int32_t rollAfter;  // the body's roll against the ground afterwards
  };
  // The limit is height x 32767 / (2 x scale), at least 910; at twice the
  // scale or more, or without a scale, nothing is held.
  const Case cases[] = {
      {"half the scale up", 200, 100, 12000, 8191}, {"on the ground", 200, 0, 12000, 910},
      {"within the limit", 200, 100, 5000, 5000},   {"high above", 200, 400, 12000, 12000},
      {"no scale", 0, 100, 12000, 12000},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    TurretCreature* c = Make({0, static_cast<int16_t>(k.height), 0});
    ASSERT_NE(c, nullptr);
    // Set after creation to replace the template's scale. With 200 and a height of 100 the limit
    // is 100 x 32767 / 400 = 8191; at height 0 the floor of 910, about 5 degrees, applies.
    c->scale = static_cast<uint16_t>(k.scale);
    c->matrix.SetIdentity();
    c->RotateZ(k.roll);
    c->spin = {0, 0, 0};
    c->KeepTilt({0, 1, 0}, 0, 20000 >> 5);
    FloatVector up;
    c->matrix.MulVector(up, {0, 32767, 0});
    // The body was only rolled, so the x part of its up axis is the sine of the roll and the
    // arcsine gives the angle back. The sign depends on the direction, hence the absolute value.
    EXPECT_NEAR(std::abs(FixMath_ArcSin15(static_cast<int32_t>(up.x))), k.rollAfter, 40);
    delete c;
  }
}

TEST_F(TurretCreatureTest, DyingEffectsOfAStageShorterThan65536MicrosecondsCountItAsThatLong) {
  // Static, so the table outlives the creature that is pointed at it.
  static constexpr int32_t kShort[4] = {1000, 1000, 1000, 1000};
  TurretCreature* c = Make();
  ASSERT_NE(c, nullptr);
  c->stageDurations = kShort;
  c->lifeState = 1;
  for (int stage = 0; stage < 4; ++stage) {
    c->deathStage = stage;
    // Each stage is entered by hand halfway through its 1000. No value is compared: the check is
    // that 50 runs in every stage get through.
    c->behaviourTime = 500;
    for (int i = 0; i < 50; ++i) c->DyingRun(20000);
  }
  for (auto* w : OfTemplate(kTurretDebrisTemplate)) delete w;
  for (auto* p : OfTemplate(kPassenger)) delete p;
  delete c;
}

// The factory accepts a turret template that ends with the herd part. Deploy then does nothing,
// and the timer stays at 0 instead of going to the -1 of a passenger that has left.
TEST_F(TurretCreatureTest, ATemplateWithoutTheDeployWordsMakesATurretThatNeverDeploys) {
  db::ObjectTemplateData t = db::BodyTemplate(kTurretCreatureType, kShape, 0x127, 1000, 100, 2, 0, 256);
  t.mobile = db::MobileTemplate{};
  t.herd = db::HerdTemplate{};
  PutTemplate(kTemplate, t);
  TurretCreature* c = Make();
  ASSERT_NE(c, nullptr);
  EXPECT_FALSE(c->hasTemplate);
  c->Deploy();
  EXPECT_EQ(c->deployTimer, 0);
  EXPECT_TRUE(OfTemplate(kPassenger).empty());
  delete c;
}

}  // namespace

// The sample set's flyer and turret: as the game loads them, each template
// makes its class with its shape; drawn, the turret reports its deploy
// point and a muzzle that rises as its gun's pitch goes negative, and the
// flyer both its mounts.
namespace {

using SampleFlyersTest = creaturetest::SampleCreaturesTest;

TEST_F(SampleFlyersTest, EachTemplateMakesItsClassWithItsShapeAndWhatItLeavesExists) {
  const int16_t at[3] = {0, 500, 0};
  GameObject* o =
      ObjectFactory_Create(db::kSampleHunterFlyerTemplate, nullptr, at, nullptr, -1, kCreateLocal, NoObjectHandle);
  auto* flyer = o ? dynamic_cast<HunterFlyer*>(o) : nullptr;
  ASSERT_NE(flyer, nullptr);
  EXPECT_EQ(flyer->graphicId, uint16_t(db::kSampleHunterFlyerShape));
  EXPECT_EQ(flyer->side, 18);
  o = ObjectFactory_Create(db::kSampleTurretTemplate, nullptr, at, nullptr, -1, kCreateLocal, NoObjectHandle);
  auto* turret = o ? dynamic_cast<TurretCreature*>(o) : nullptr;
  ASSERT_NE(turret, nullptr);
  EXPECT_EQ(turret->side, 18);
  EXPECT_NE(turret->weapons, nullptr);
  EXPECT_TRUE(turret->hasTemplate);
  EXPECT_TRUE(turret->deployFlags & kDeployByRange);
  EXPECT_EQ(turret->deployedGraphic, uint16_t(db::kSampleTurretOpenShape));
  // A guard: it attacks what it sees and never flees (the first two
  // weights), or it never engages, so never fires or lets its passenger out.
  ASSERT_NE(turret->weights, nullptr);
  EXPECT_GT(turret->weights->w[0], 0);
  EXPECT_EQ(turret->weights->w[1], 0);
  for (int16_t shape : {db::kSampleHunterFlyerShape, db::kSampleTurretShape, db::kSampleTurretOpenShape})
    EXPECT_NE(Resource_Entry(ResourceTable::Shape, shape), nullptr) << shape;
  // These ids are used only when the turret deploys or something is wrecked, so a gap in the
  // sample data would not show when the creatures are made. The passenger's id is read from the
  // turret itself.
  for (uint16_t id : {turret->deployRecord, kTurretDebrisTemplate, kHunterFlyerWreckTemplate})
    EXPECT_NE(Resource_Entry(ResourceTable::Creature, id), nullptr) << id;
  // The attract mode's wanderer is its own class now.
  DynamicObject* wanderer = DemoWanderer_Create();
  EXPECT_NE(dynamic_cast<DemoWanderer*>(wanderer), nullptr);
  delete wanderer;
}

class SampleFlyerDrawTest : public turrettest::DrawTest {
 protected:
  SampleFlyerDrawTest() {
    const std::vector<db::Bytes> shapes = db::SampleFlyerShapes();
    // Paired with the shapes by index, so the order must match that of SampleFlyerShapes.
    const int16_t ids[] = {db::kSampleHunterFlyerShape, db::kSampleTurretShape, db::kSampleTurretOpenShape};
    EXPECT_EQ(shapes.size(), std::size(ids));
    // A failed EXPECT does not stop the constructor, so the shorter length keeps the loop inside
    // both arrays.
    for (size_t k = 0; k < std::min(shapes.size(), std::size(ids)); ++k)
      Table(ResourceTable::Shape).Put(ids[k], shapes[k]);
    // Indexed by template id, hence one more than the turret's. Slots start with the type 0xFFFF,
    // and only the two filled for the flyer and turret are copied to the level.
    std::vector<db::ObjectTemplateData> templates(db::kSampleTurretTemplate + 1);
    for (db::ObjectTemplateData& t : templates) t.typeMinusOne = 0xFFFF;
    db::AddSampleFlyerTemplates(templates);
    for (uint16_t id : {db::kSampleHunterFlyerTemplate, db::kSampleTurretTemplate}) PutTemplate(id, templates[id]);
  }
};

TEST_F(SampleFlyerDrawTest, TheTurretReportsItsDeployPointAndItsGunRisesAsItsPitchGoesNegative) {
  auto* turret = Make<TurretCreature>(db::kSampleTurretTemplate, {0, -200, 900});
  ASSERT_NE(turret, nullptr);
  // The lowest 16-bit value, so the first pitch has nothing to beat. The pitches must run from
  // lowered to raised for each muzzle to lie above the last.
  int32_t lastY = -32768;
  for (int16_t pitch : {int16_t(8192), int16_t(0), int16_t(-8000)}) {
    SCOPED_TRACE(pitch);
    turret->gunPitch = pitch;
    // Cleared before each frame, so the mark and the point can only come from this drawing.
    turret->templateFlags &= ~kTurretDeployPointKnown;
    DrawFrame();
    EXPECT_TRUE(turret->templateFlags & kTurretDeployPointKnown);
    EXPECT_GT(turret->deployPoint.y, turret->position.y + 120);
    // Read after DrawFrame, because drawing the model with the new pitch is what moves the mount.
    const ShortVector muzzle = turret->weapons->GetMountPosition(1, 0, turret);
    EXPECT_GT(muzzle.y, lastY);
    lastY = muzzle.y;
  }
  auto* flyer = Make<HunterFlyer>(db::kSampleHunterFlyerTemplate, {0, 200, 900});
  ASSERT_NE(flyer, nullptr);
  DrawFrame();
  const ShortVector left = flyer->weapons->GetMountPosition(1, 0, flyer);
  const ShortVector right = flyer->weapons->GetMountPosition(1, 1, flyer);
  EXPECT_NEAR(left.x, -90, 2);
  EXPECT_NEAR(right.x, 90, 2);
  // The flyer is not turned, so its mounts lie 90 to each side and 45 ahead of its place at z 900.
  EXPECT_NEAR(left.z, 900 + 45, 2);
  turret->Kill();
  flyer->Kill();
}

// One picture: the flyer banked above, the turret below with its turret
// turned and its gun raised, and the opened turret beside it.
TEST_F(SampleFlyerDrawTest, TheShapesDraw) {
  // A black frame first, so that the lit pixels counted at the end come from the shapes.
  frame.FillWords(0);
  auto* flyer = Make<HunterFlyer>(db::kSampleHunterFlyerTemplate, {-150, 250, 1000});
  ASSERT_NE(flyer, nullptr);
  flyer->matrix.RotateY(-9000);
  flyer->matrix.RotateZ(3000);
  flyer->matrix.RotateX(2000);
  auto* turret = Make<TurretCreature>(db::kSampleTurretTemplate, {-280, -250, 1300});
  ASSERT_NE(turret, nullptr);
  turret->matrix.RotateY(-5000);
  turret->turretYaw = 9000;
  turret->gunPitch = -3000;
  turret->trackLeft = 4000;
  auto* open = Make<TurretCreature>(db::kSampleTurretTemplate, {300, -250, 1300});
  ASSERT_NE(open, nullptr);
  open->matrix.RotateY(12000);
  open->graphicId = uint16_t(db::kSampleTurretOpenShape);
  // Changing the id alone is not enough: the graphic has to be resolved again for the opened shape
  // to be drawn.
  open->ResolveGraphic();
  DrawFrame();
  EXPECT_FALSE(frame.Save("sample-flyers").empty());
  // A fortieth of a 320 by 240 picture is 1920 pixels, a low bar that shows something was drawn
  // without fixing how it looks.
  EXPECT_GT(Lit(), 320u * 240u / 40);
}

}  // namespace
