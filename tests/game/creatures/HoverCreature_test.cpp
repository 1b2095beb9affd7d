// The hover creatures on a flat level: the player check's timing, the gun's
// joints and their limits, the weak point and the death it brings, the glow
// gate's zap and rest, a glow creature without a partner, and the bob
// turret's rising, sinking and dry ground; and the sample set's flyers and
// turrets, loaded as the game loads them and drawn.
#include "game/creatures/HoverCreature.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <typeinfo>
#include <utility>
#include <vector>

#include "DataBuilder.h"
#include "SampleCreatures.h"
#include "SampleFlocksTurrets.h"
#include "SampleFurniture.h"
#include "SampleOrdnance.h"
#include "game/base/DrawContext.h"
#include "game/base/Settings.h"
#include "game/creatures/BlastCreature.h"
#include "game/creatures/Creature.h"
#include "game/creatures/FlockCreature.h"
#include "game/objects/AiTarget.h"
#include "game/objects/ObjectFactory.h"
#include "game/objects/ObjectPlayer.h"
#include "game/ordnance/Projectile.h"
#include "game/ordnance/SettlingObject.h"
#include "kit/Windows/Graph2D/Renderer.h"
#include "kit/core/Catch.h"
#include "kit/core/FixMath.h"
#include "kit/core/Preload.h"
#include "kit/core/ViewState.h"
#include "kit/model/ModelRender.h"
#include "support/Frame.h"
#include "support/SampleWorld.h"
#include "support/TestView.h"
#include "tests/game/creatures/CreatureFixtures.h"
#include "tests/game/creatures/TurretFixture.h"

namespace {

namespace db = databuilder;

constexpr int16_t kTemplate = 40, kGlowTemplate = 41, kBobTemplate = 42;
constexpr uint16_t kShape = 5;

using turrettest::Vehicle;

class HoverCreatureTest : public turrettest::TurretTest {
 protected:
  HoverCreatureTest() {
    PutFlatMap(0, -100);  // ground 0, water far below
    PutSphere(kShape, 100);
    RandomSeed = 77;
    PutTemplate(kHoverWreckTemplate, db::BodyTemplate(56, kShape, 0x107, 100, 10, 2, 0, 256));
    for (auto [id, type] : {std::pair{kTemplate, kHoverCreatureType}, std::pair{kGlowTemplate, kGlowHoverCreatureType},
                            std::pair{kBobTemplate, kBobHoverCreatureType}}) {
      db::ObjectTemplateData t = db::BodyTemplate(static_cast<uint16_t>(type), kShape, 0x127, 1000, 100, 2, 0, 256);
      db::MobileTemplate mobile;
      mobile.awareness = 3000;
      t.mobile = mobile;
      PutTemplate(id, t);
    }
  }
  ~HoverCreatureTest() override {}

  template <class T = HoverCreature>
  T* Make(int16_t id = kTemplate, ShortVector at = {0, 1000, 0}, const std::vector<db::LevelProperty>& properties = {},
          int32_t levelIndex = -1) {
    const int16_t p[3] = {at.x, at.y, at.z};
    GameObject* o = ObjectFactory_Create(id, properties.empty() ? nullptr : PropertyList(properties), p, nullptr,
                                         levelIndex, kCreateLocal, NoObjectHandle);
    return o ? dynamic_cast<T*>(o) : nullptr;
  }
  static bool Gone(const GameObject& o) { return !(o.flags & kFlagInUpdateList) && !(o.flags & kFlagPresent); }
};

TEST_F(HoverCreatureTest, ThePlayerCheckComesSoonerTheNearerTheVehicle) {
  struct Case {
    const char* name;
    bool vehicle;
    int16_t z;  // from the creature, level with it
    bool targets;
    uint32_t lowest, highest;
  };
  const Case cases[] = {
      {"no vehicle", false, 0, false, 0, 65535 * 16},
      {"within range", true, 2900, true, 1000000, 2048560},
      {"1000 beyond", true, 4000, false, 512000, 512000 + 65535 * 8},
      {"far beyond", true, 20000, false, 3000000, 3000000 + 65535 * 8},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Vehicle v;
    v.position = {0, 1000, k.z};
    player.vehicle = k.vehicle ? &v : nullptr;
    HoverCreature* c = Make();
    ASSERT_NE(c, nullptr);
    EXPECT_LT(c->playerCheckTimer, 65536u * 4);
    c->playerCheckTimer = 0;
    c->Update(20000);
    EXPECT_EQ(c->target != nullptr, k.targets);
    EXPECT_GE(c->playerCheckTimer, k.lowest);
    EXPECT_LE(c->playerCheckTimer, k.highest);
    delete c;
    player.vehicle = nullptr;
  }
}

TEST_F(HoverCreatureTest, TheGunYawStaysWithin12288OfTheBodyWhichFollowsBeyond2048) {
  HoverCreature* c = Make();
  ASSERT_NE(c, nullptr);
  struct Case {
    int16_t gunYaw;
    int32_t pitchError, yawError;
    bool onTarget;
    int16_t gunYawAfter, bodyTurn, pitchAfter;
  };
  // Turn rate 312 (a 20 ms step); the smaller error is halved.
  const Case cases[] = {
      {0, 0, 100, true, 0, 0, 0},      // below 120: no error
      {0, 0, 300, true, 300, 0, 0},    // the pitch's 0 is the smaller
      {0, 0, 1000, false, 312, 0, 0},  // limited: not on target
      {2000, 200, 300, true, 2300, 78, -100},
      {8000, 1000, 300, false, 8150, 78, -312},
      {12200, 0, 1000, false, 12288, 156, 0},
      {-12200, 0, -1000, false, -12288, -156, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.gunYaw << " " << k.pitchError << " " << k.yawError);
    c->joints[5] = k.gunYaw, c->joints[3] = 0, c->joints[1] = 0;
    c->turnRate = 20000 >> 6;
    EXPECT_EQ(c->Turn(20000, k.pitchError, k.yawError), k.onTarget);
    EXPECT_EQ(c->joints[5], k.gunYawAfter);
    EXPECT_EQ(c->joints[3], k.bodyTurn);
    EXPECT_EQ(c->joints[1], k.pitchAfter);
  }
  // The model reads the pitch and the gun yaw negated.
  c->joints[1] = 300, c->joints[5] = -200, c->joints[2] = 7;
  EXPECT_EQ(c->GetAttribute(1), -300);
  EXPECT_EQ(c->GetAttribute(5), 200);
  EXPECT_EQ(c->GetAttribute(2), 7);
  EXPECT_EQ(c->GetAttribute(7), 0);
  delete c;
}

TEST_F(HoverCreatureTest, TheGunFollowsAVehicleBehindItAndEndsOnTarget) {
  Vehicle v;
  v.position = {-1500, 1400, -2000};
  player.vehicle = &v;
  HoverCreature* c = Make();
  ASSERT_NE(c, nullptr);
  for (int i = 0; i < 1000; ++i) {
    c->Update(20000);
    ASSERT_LE(std::abs(c->joints[5]), HoverCreature::kGunYawLimit);
    ASSERT_LE(std::abs(c->joints[1]), HoverCreature::kPitchLimit);
  }
  ASSERT_NE(c->target, nullptr);
  IntVector local;
  const ShortVector& g = c->gunPoint;
  c->GunFrame().MulXYZ(local, v.position.x - g.x, v.position.y - g.y, v.position.z - g.z);
  EXPECT_GT(local.z, 2400);
  EXPECT_LT(std::abs(local.x), 100);
  EXPECT_LT(std::abs(local.y), 100);
  delete c;
  player.vehicle = nullptr;
}

TEST_F(HoverCreatureTest, AShotWithin150OfTheWeakPointKillsItForItsShooter) {
  const struct {
    int16_t beside;
    bool kills;
  } cases[] = {{160, false}, {140, true}, {-140, true}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.beside);
    HoverCreature* c = Make();
    ASSERT_NE(c, nullptr);
    c->gunPoint = {0, 1100, 50};
    Projectile shot;
    shot.parent = 99;
    shot.position = {static_cast<int16_t>(k.beside), 1100, -100};  // flying along +z
    c->OnCollide(&shot, shot.position, c->position);
    EXPECT_EQ(c->shooter, k.kills ? 99u : NoObjectHandle);
    c->Update(20000);
    EXPECT_EQ(c->lifeState < 2, k.kills);
    if (k.kills) {
      // The wreck at the weak point (the gun point without shape 702).
      std::vector<GameObject*> wrecks;
      for (auto* o : objecttest::Owners<GameObject>(Objects().physical))
        if (o->templateId == kHoverWreckTemplate) wrecks.push_back(o);
      ASSERT_EQ(wrecks.size(), 1u);
      EXPECT_EQ(wrecks[0]->position.y, 1100);
      EXPECT_EQ(wrecks[0]->position.z, 50);
      EXPECT_TRUE(wrecks[0]->flags & (1u << 22));
      EXPECT_TRUE(Gone(*c));
      delete wrecks[0];
    }
    delete c;
  }
}

TEST_F(HoverCreatureTest, AGlowPairZapsOnceASecondAfterACrossingThenRests) {
  // The pair 2000 apart along x, facing across along z.
  auto* a = Make<GlowHoverCreature>(kGlowTemplate, {-1000, 1000, 0}, {db::GlowPartnerProperty(2)}, 0);
  auto* b = Make<GlowHoverCreature>(kGlowTemplate, {1000, 1000, 0}, {db::GlowPartnerProperty(1)}, 1);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  a->OnActivate();
  b->OnActivate();
  ASSERT_EQ(a->leader, 1);
  ASSERT_EQ(b->leader, 0);
  EXPECT_EQ(a->gateHalfWidth, 1500);
  EXPECT_EQ(a->midpoint.x, 0);
  Vehicle v;
  v.position = {0, 1000, -600};
  player.vehicle = &v;
  // Targets follow their objects (the game's default).
  Settings_Word(kSettingAutoAim) = 1;
  // The vehicle drives across the gate at 20 units a step, back and forth.
  int32_t step = 20;
  std::vector<int32_t> zaps;  // the step of each leader hit
  for (int32_t i = 0; i < 1200; ++i) {
    v.position.z = static_cast<int16_t>(v.position.z + step);
    if (std::abs(v.position.z) >= 600) step = -step;
    const size_t before = v.taken.size();
    a->Update(20000);
    b->Update(20000);
    if (v.taken.size() != before) zaps.push_back(i);
  }
  ASSERT_FALSE(zaps.empty());
  // The first crossing is at step 29: the zap 1 s (50 steps) later.
  EXPECT_GE(zaps[0], 29 + 49);
  EXPECT_LE(zaps[0], 29 + 52);
  // Each zap is followed by a 6.5 s rest (325 steps).
  ASSERT_GE(zaps.size(), 2u);
  for (size_t i = 1; i < zaps.size(); ++i) EXPECT_GE(zaps[i] - zaps[i - 1], 325) << i;
  for (int16_t hit : v.taken) EXPECT_EQ(hit, 20000);
  Settings_Word(kSettingAutoAim) = 0;
  delete a;
  delete b;
  player.vehicle = nullptr;
}

TEST_F(HoverCreatureTest, AGlowCreatureWithoutAPartnerGoesWhenActivated) {
  auto* lone = Make<GlowHoverCreature>(kGlowTemplate, {0, 1000, 0}, {db::GlowPartnerProperty(9)}, 0);
  ASSERT_NE(lone, nullptr);
  lone->OnActivate();
  EXPECT_TRUE(Gone(*lone));
  // A key past 19 is refused.
  EXPECT_EQ(Make<GlowHoverCreature>(kGlowTemplate, {0, 1000, 0}, {{20, db::PropertyI32(1)}}), nullptr);
  delete lone;
}

TEST_F(HoverCreatureTest, ABobTurretRisesFromTheWaterAndSinksAgain) {
  PutFlatMap(-8, -4);  // ground -256, water -128
  const int16_t water = -128;
  auto* c = Make<BobHoverCreature>(kBobTemplate, {0, 0, 0});
  ASSERT_NE(c, nullptr);
  c->scale = 400;
  c->Update(20000);
  EXPECT_EQ(c->position.y, water - 400);
  int updates = 1;
  while (c->state == BobHoverCreature::kRising && updates < 1000) c->Update(20000), ++updates;
  EXPECT_EQ(c->position.y, water);
  // 400 at 9 a step.
  EXPECT_EQ(updates, 1 + 45);
  // Without a target for 5 s it sinks, and goes once out of sight.
  c->flags |= kFlagVisible;
  for (int i = 0; i < 250 && c->state == BobHoverCreature::kSurfaced; ++i) c->Update(20000);
  EXPECT_EQ(c->state, BobHoverCreature::kSinking);
  c->Update(20000);
  EXPECT_LT(c->position.y, water);
  EXPECT_FALSE(Gone(*c));
  c->flags &= ~kFlagVisible;
  c->Update(20000);
  EXPECT_TRUE(Gone(*c));
  delete c;

  // With a target it stays up 15 s.
  Vehicle v;
  v.position = {0, water, 1000};
  player.vehicle = &v;
  c = Make<BobHoverCreature>(kBobTemplate, {0, 0, 0});
  ASSERT_NE(c, nullptr);
  c->scale = 100;
  int surfaced = 0;
  for (int i = 0; i < 2000 && c->state != BobHoverCreature::kSinking; ++i) {
    c->Update(20000);
    if (c->state == BobHoverCreature::kSurfaced) ++surfaced;
  }
  EXPECT_EQ(surfaced, 15000000 / 20000);
  delete c;
  player.vehicle = nullptr;

  // Above dry ground it is destroyed at its first update.
  PutFlatMap(4, -4);
  c = Make<BobHoverCreature>(kBobTemplate, {0, 0, 0});
  ASSERT_NE(c, nullptr);
  c->Update(20000);
  EXPECT_LT(c->lifeState, 2);
  delete c;
}

}  // namespace

// The sample set's flyers and turrets as the game loads them: each
// template makes its class, armed, with the flock's weights; the shapes,
// drawn by the software renderer, report their guns' muzzles where the
// creatures' gun frames point.
namespace {

using SampleFlocksTurretsTest = creaturetest::SampleCreaturesTest;

TEST_F(SampleFlocksTurretsTest, EachTemplateMakesItsArmedClassAndItsShapeAndSoundExist) {
  struct Case {
    uint16_t id;
    int16_t shape;
    bool (*isItsClass)(GameObject*);
  };
  const Case cases[] = {
      {db::kSampleBirdTemplate, db::kSampleBirdShape, [](GameObject* o) { return !!dynamic_cast<FlockCreature*>(o); }},
      {db::kSampleHoverTemplate, db::kSampleHoverShape,
       [](GameObject* o) { return typeid(*o) == typeid(HoverCreature); }},
      {db::kSampleGlowTemplate, db::kSampleGlowShape,
       [](GameObject* o) { return !!dynamic_cast<GlowHoverCreature*>(o); }},
      {db::kSampleBobTemplate, db::kSampleBobShape, [](GameObject* o) { return !!dynamic_cast<BobHoverCreature*>(o); }},
      {db::kSampleBlastTemplate, db::kSampleBlastShape,
       [](GameObject* o) { return !!dynamic_cast<BlastCreature*>(o); }},
      {db::kSampleAntiAirTemplate, db::kSampleAntiAirShape,
       [](GameObject* o) { return !!dynamic_cast<BlastCreature*>(o); }},
  };
  const int16_t at[3] = {0, 500, 0};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.id);
    EXPECT_NE(Resource_Entry(ResourceTable::Shape, k.shape), nullptr);
    GameObject* o =
        ObjectFactory_Create(static_cast<int16_t>(k.id), nullptr, at, nullptr, -1, kCreateLocal, NoObjectHandle);
    auto* m = o ? dynamic_cast<MobileObject*>(o) : nullptr;
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(k.isItsClass(o));
    EXPECT_EQ(m->graphicId, uint16_t(k.shape));
    EXPECT_EQ(m->side, 18);
    EXPECT_NE(m->weapons, nullptr);
    if (auto* bird = dynamic_cast<FlockCreature*>(o)) {
      EXPECT_EQ(bird->Weight(0), 500);
      EXPECT_EQ(bird->Weight(7), 400);
    }
  }
  EXPECT_NE(Resource_Entry(ResourceTable::SoundFX, db::kSampleHoverDeathSound), nullptr);
  static_assert(db::kSampleHoverDeathSound == kHoverDeathSound);
  static_assert(db::kSampleAntiAirShape == kBlastAntiAirGraphic);
}

// The wreck a sample hover turret leaves is its own record, a settling
// body in the wreck's shape that falls from where the turret hung and
// outlasts its fall; the ground's shell that once held the id is no child of
// a turret's death.
TEST_F(SampleFlocksTurretsTest, TheHoverTurretsWreckIsASettlingBodyThatFalls) {
  static_assert(db::kSampleHoverWreckTemplate == kHoverWreckTemplate);
  const int16_t at[3] = {0, 600, 0};
  GameObject* o = ObjectFactory_Create(static_cast<int16_t>(kHoverWreckTemplate), nullptr, at, nullptr, -1,
                                       kCreateLocal, NoObjectHandle);
  auto* wreck = o ? dynamic_cast<SettlingObject*>(o) : nullptr;
  ASSERT_NE(wreck, nullptr);
  EXPECT_EQ(wreck->graphicId, uint16_t(db::kSampleWreckShape));
  EXPECT_NE(Resource_Entry(ResourceTable::Shape, db::kSampleWreckShape), nullptr);
  EXPECT_EQ(wreck->side, 0);
  EXPECT_FALSE(wreck->flags & 0x20);  // no live target
  for (int i = 0; i < 50; ++i) wreck->Update(20000);
  EXPECT_LT(wreck->position.y, 600);
  EXPECT_GE(wreck->lifeState, 3);
  delete wreck;
}

// The sample turrets and the bird drawn before a camera looking along +z.
class SampleTurretDrawTest : public turrettest::DrawTest {
 protected:
  SampleTurretDrawTest() {
    const std::vector<db::Bytes> shapes = db::SampleFlockTurretShapes();
    const int16_t ids[] = {db::kSampleBirdShape, db::kSampleHoverShape, db::kSampleGlowShape,
                           db::kSampleBobShape,  db::kSampleBlastShape, db::kSampleAntiAirShape};
    EXPECT_EQ(shapes.size(), std::size(ids));
    for (size_t k = 0; k < std::min(shapes.size(), std::size(ids)); ++k)
      Table(ResourceTable::Shape).Put(ids[k], shapes[k]);
    std::vector<db::ObjectTemplateData> templates(db::kSampleHoverWreckTemplate + 1);
    for (db::ObjectTemplateData& t : templates) t.typeMinusOne = 0xFFFF;
    db::AddSampleFlockTurretTemplates(templates);
    for (uint16_t id = db::kSampleBirdTemplate; id <= db::kSampleAntiAirTemplate; ++id) PutTemplate(id, templates[id]);
  }
};

void ExpectNear(const ShortVector& a, const ShortVector& b) {
  EXPECT_NEAR(a.x, b.x, 3);
  EXPECT_NEAR(a.y, b.y, 3);
  EXPECT_NEAR(a.z, b.z, 3);
}

TEST_F(SampleTurretDrawTest, EachGunsMuzzleIsReportedWhereItsGunFramePoints) {
  // The body pitched and turned, the gun turned further on it and raised.
  const int16_t joints[][7] = {
      {0, 0, 3072, 0, 0, 0, 0}, {0, -4000, 2000, 9000, 0, 5000, 0}, {0, 6000, 0, -12000, 0, -8000, 0}};
  for (uint16_t id : {db::kSampleHoverTemplate, db::kSampleGlowTemplate, db::kSampleBobTemplate}) {
    for (const auto& j : joints) {
      SCOPED_TRACE(testing::Message() << "template " << id << " yaw " << j[3]);
      auto* c = Make<HoverCreature>(id, {0, 300, 600});
      ASSERT_NE(c, nullptr);
      std::copy(std::begin(j), std::end(j), c->joints);
      DrawFrame();
      Matrix body = c->matrix;
      body.RotateY(c->joints[3]);
      body.RotateX(c->joints[2]);
      ExpectNear(c->gunPoint, Plus(Plus(c->position, body.row[1], 50), c->GunFrame().row[2], 165));
      // The first gun's mount follows it.
      ExpectNear(c->weapons->GetMountPosition(1, 0, c), c->gunPoint);
      c->Kill();
    }
  }
  for (const auto& [id, length] :
       {std::pair{db::kSampleBlastTemplate, 175}, std::pair{db::kSampleAntiAirTemplate, 205}})
    for (const auto& [yaw, pitch] : {std::pair{0, 0}, std::pair{16384, -8000}, std::pair{-20000, 3000}}) {
      SCOPED_TRACE(testing::Message() << "template " << id << " yaw " << yaw << " pitch " << pitch);
      auto* c = Make<BlastCreature>(id, {0, 0, 600});
      ASSERT_NE(c, nullptr);
      c->gunYaw = yaw;
      c->gunPitch = pitch;
      DrawFrame();
      Matrix turret = c->matrix;
      turret.RotateY(static_cast<int16_t>(yaw));
      const ShortVector hub = Plus(Plus(Plus(c->position, c->matrix.row[1], 60), turret.row[1], 45), turret.row[2], 20);
      ExpectNear(c->weapons->GetMountPosition(1, 0, c), Plus(hub, c->GunFrame().row[2], length));
      c->Kill();
    }
}

// One picture of the six: the bird high at the left, the three hover
// turrets with their guns turned, the two emplacements below them.
TEST_F(SampleTurretDrawTest, TheSixShapesDraw) {
  frame.FillWords(0);
  auto* bird = Make<FlockCreature>(db::kSampleBirdTemplate, {-400, 250, 1300});
  ASSERT_NE(bird, nullptr);
  bird->matrix.RotateX(-9000);
  bird->matrix.RotateY(-6000);
  const int16_t xs[3] = {-380, 0, 380};
  const uint16_t ids[3] = {db::kSampleHoverTemplate, db::kSampleGlowTemplate, db::kSampleBobTemplate};
  for (int k = 0; k < 3; ++k) {
    auto* c = Make<HoverCreature>(ids[k], {xs[k], 0, 1100});
    ASSERT_NE(c, nullptr);
    c->joints[3] = int16_t(20000 + 6000 * k);
    c->joints[2] = 3072;
    c->joints[5] = 4000;
    c->joints[1] = -3000;
  }
  auto* blast = Make<BlastCreature>(db::kSampleBlastTemplate, {330, -330, 1100});
  ASSERT_NE(blast, nullptr);
  blast->gunYaw = -10000;
  blast->gunPitch = -5000;
  auto* antiAir = Make<BlastCreature>(db::kSampleAntiAirTemplate, {-330, -330, 1100});
  ASSERT_NE(antiAir, nullptr);
  antiAir->gunYaw = 12000;
  antiAir->gunPitch = -12000;
  DrawFrame();
  EXPECT_FALSE(frame.Save("sample-flocks-turrets").empty());
  // Something of each was drawn: the frame is far from empty.
  size_t lit = 0;
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 320; ++x) lit += frame.At(x, y) != 0;
  EXPECT_GT(lit, 320u * 240u / 40);
}

}  // namespace
