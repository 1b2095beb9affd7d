// The sample set's landers and hover turrets running on level 22's ground:
// the world's objects stepped by a hand clock from a fixed seed, then drawn
// by the world's view with the software renderer at 640 x 480 from a fixed
// camera. A lander flies to a dispenser and lands beside it; a rescue
// lander sits while two workers walk aboard and, the vehicle near, climbs
// away; a hover turret's gun follows the vehicle, a glow pair zaps it as it
// crosses between them and a bob turret surfaces in the lake. Each frame is
// drawn twice alike. A worker walking into a wild herd creature tames it;
// a wild herd creature is unhurt by its tamed kin ambling into it, hurt by
// a ram at half the vehicle's full speed and killed by one at full speed;
// a worker with a hut straight in its way stops short of it.
#include <gtest/gtest.h>

#include <vector>

#include "SampleCreatures.h"
#include "SampleFlocksTurrets.h"
#include "SampleHerdKinds.h"
#include "SampleOrdnance.h"
#include "SampleWorkers.h"
#include "game/base/Settings.h"
#include "game/creatures/Creature.h"
#include "game/creatures/HerdCreature.h"
#include "game/creatures/HoverCreature.h"
#include "game/creatures/LanderCreature.h"
#include "game/creatures/NavGrid.h"
#include "game/creatures/WorkerCreature.h"
#include "game/landscape/Landscape.h"
#include "game/landscape/Map.h"
#include "game/objects/ObjectFactory.h"
#include "game/objects/Objtable.h"
#include "game/ordnance/Dispenser.h"
#include "game/world/World.h"
#include "kit/core/ByteReader.h"
#include "kit/core/FixMath.h"
#include "support/Frame.h"
#include "support/RacePlayer.h"
#include "support/SampleLevelView.h"

namespace {

namespace db = databuilder;

constexpr int32_t kWidth = 640, kHeight = 480;
constexpr uint32_t kStep = 20000;

class CreatureKindsGoldenTest : public testsupport::SampleLevelViewTest<kWidth, kHeight> {
 protected:
  void SetUp() override {
    SampleLevelViewTest::SetUp();
    CreatureBase_RegisterTypes();
    saved = Player_Hooks;
    testsupport::RacePlayer_FillHooks();
    testsupport::RacePlayer_Current() = &player;
    // Targets follow their objects, as the game's settings have it.
    Settings_Word(kSettingAutoAim) = 1;
    RandomSeed = 5400;
  }
  void TearDown() override {
    Settings_Word(kSettingAutoAim) = 0;
    Player_Hooks = saved;
    testsupport::RacePlayer_Current() = nullptr;
    delete vehicle;
    SampleLevelViewTest::TearDown();
  }

  // The template's object above the ground (or the lake) at x, z, facing
  // the heading, as the level's index given.
  template <class T>
  T* Make(uint16_t templateId, int32_t x, int32_t above, int32_t z, int16_t heading = 0, int32_t levelIndex = -1) {
    const ShortVector at = At(x, above, z);
    const int16_t p[3] = {at.x, at.y, at.z}, angles[3] = {0, heading, 0};
    GameObject* made = ObjectFactory_Create(static_cast<int16_t>(templateId), nullptr, p, angles, levelIndex,
                                            kCreateLocal, NoObjectHandle);
    return made ? dynamic_cast<T*>(made) : nullptr;
  }
  // A level key's value given to the object as the level's record would.
  static bool Give(DynamicObject* o, const db::LevelProperty& property) {
    ByteReader value(property.value.data(), property.value.size(), kDataCorrupt, "property");
    return o->SetProperty(property.key, value);
  }
  // The player's vehicle, standing where the test puts it.
  testsupport::AimingVehicle* Vehicle(int32_t x, int32_t z) {
    vehicle = new testsupport::AimingVehicle;
    vehicle->position = At(x, 60, z);
    vehicle->side = 1;
    vehicle->scale = 100;
    vehicle->lifeState = 3;
    player.vehicle = vehicle;
    return vehicle;
  }
  // One frame of the world: the clock, the objects with their landscape
  // pass, the objects' pairwise collisions (a worker boards by touching the
  // lander) and the particles.
  void Step() {
    GameClock_Advance(kStep);
    world->objects.Update(kStep);
    world->objects.CollidePass(kStep);
    world->objects.PurgeDying();
    world->particles.MergeNew();
    world->particles.Update(kStep);
  }
  void Draw(const char* golden, RenderView view) {
    SCOPED_TRACE(golden);
    RandomSeed = 77;
    DrawWorld(view);
    const std::vector<uint16_t> first = frame.Words();
    frame.Save(golden);
    EXPECT_TRUE(testsupport::MatchesGolden(frame, golden));
    RandomSeed = 77;
    DrawWorld(view);
    EXPECT_TRUE(testsupport::FramesEqual(first, frame.Words(), frame.RowWords()));
  }

  PlayerHooks saved{};
  testsupport::RacePlayer player;
  testsupport::AimingVehicle* vehicle = nullptr;
};

TEST_F(CreatureKindsGoldenTest, ALanderFliesToADispenserAndLandsBesideIt) {
  // The meadow north of the start: the dispenser facing north, the lander
  // flying in from the south-west.
  constexpr int32_t siteX = 3000, siteZ = 4200;
  auto* site = Make<Dispenser>(db::kSampleDispenserTemplate, siteX, 0, siteZ);
  ASSERT_NE(site, nullptr);
  site->WriteFlags(site->flags | kFlagFixed);
  auto* lander = Make<LanderCreature>(db::kSampleLanderTemplate, 1000, 700, 1800, 0x2000);
  ASSERT_NE(lander, nullptr);
  int frames = 0;
  for (; frames < 50 * 60 && lander->travelState != 3; ++frames) Step();
  ASSERT_EQ(lander->travelState, 3) << frames;
  ASSERT_EQ(lander->destination, site->handle);
  // Waiting, its feet come down on the ground, behind the dispenser by its
  // scale x 5/4 and the dispenser's.
  for (int f = 0; f < 75; ++f) Step();
  EXPECT_EQ(lander->travelState, 3);
  EXPECT_NEAR(lander->position.z, siteZ - (db::kSampleLanderScale * 5 / 4 + site->scale), 300);
  EXPECT_NEAR(lander->position.x, siteX, 300);
  // Its feet reach 360 below its middle.
  EXPECT_NEAR(lander->position.y - 360, Ground(lander->position.x, lander->position.z), 60);
  Draw("creature-lander",
       ViewFrom(siteX - 2600, Ground(siteX - 2600, siteZ - 700) + 500, siteZ - 700, 90, 6, 3500, 9000));
}

TEST_F(CreatureKindsGoldenTest, ARescueLanderBoardsTwoWorkersAndWithTheVehicleNearClimbsAway) {
  // On the meadow: the lander set down, wanting only to rescue and leave;
  // two workers of side 2 walk to it as their work place. The vehicle waits
  // far off until both are aboard, then drives up.
  constexpr int32_t x = 2400, z = 3600;
  auto* lander = Make<LanderCreature>(db::kSampleLanderTemplate, x, 400, z, 0x1000);
  ASSERT_NE(lander, nullptr);
  ASSERT_TRUE(Give(lander, db::LanderWeightsProperty({0, 0, 0, 0, 0, 0, 0, 0, 0, 500})));
  ASSERT_TRUE(Give(lander, db::LanderRescueProperty(2500, 2)));
  // Both start south-east of it, with open ground between: a worker walks
  // straight at its work place and can stick behind what stands in its way.
  for (const auto& [dx, dz] : {std::pair{900, -500}, std::pair{1000, 400}})
    ASSERT_NE(Make<WorkerCreature>(db::kSampleWorkerTemplate, x + dx, 30, z + dz), nullptr);
  Vehicle(x - 7000, z - 7000);
  int frames = 0;
  for (; frames < 50 * 40 && lander->rescued < 2; ++frames) Step();
  ASSERT_EQ(lander->rescued, 2) << frames;
  // Seen by no worker now, it leaves 4 s after the last look once the
  // vehicle is within its take-off distance.
  vehicle->position = At(x - 600, 60, z - 1800);
  const int16_t ground = Ground(x, z);
  for (frames = 0; frames < 50 * 20 && lander->position.y < ground + 1800; ++frames) Step();
  EXPECT_EQ(lander->rescued, LanderCreature::kLeftForSpace);
  ASSERT_GE(lander->position.y, ground + 1800) << frames;
  Draw("creature-rescue", ViewFrom(x - 1500, ground + 500, z - 3000, 27, -14, 3500, 9000));
}

TEST_F(CreatureKindsGoldenTest, TheHoversGunFollowsTheVehicleTheGlowPairZapsAndTheBobTurretSurfaces) {
  // The lake's eastern rim (the lake's centre is vertex 128, 128): the bob
  // turret in deep water west of the rim, the glow pair across the shore
  // road north of it, the hover turret hanging beyond.
  constexpr int32_t rimX = 190 * 128, rimZ = 128 * 128, gateZ = rimZ + 2400;
  const int16_t water = LandscapeMap_WaterLevel(Landscape_CurrentMap());
  int32_t lakeX = rimX;
  while (lakeX > rimX - 4000 && Ground(lakeX, gateZ + 400) > water - 300) lakeX -= 100;
  ASSERT_LT(Ground(lakeX, gateZ + 400), water - 300);
  auto* bob = Make<BobHoverCreature>(db::kSampleBobTemplate, lakeX, 0, gateZ + 400);
  ASSERT_NE(bob, nullptr);
  // Level indices past the level's own objects.
  auto* glowA = Make<GlowHoverCreature>(db::kSampleGlowTemplate, rimX - 600, 350, gateZ, 0, 900);
  auto* glowB = Make<GlowHoverCreature>(db::kSampleGlowTemplate, rimX + 600, 350, gateZ, 0, 901);
  ASSERT_NE(glowA, nullptr);
  ASSERT_NE(glowB, nullptr);
  ASSERT_TRUE(Give(glowA, db::GlowPartnerProperty(902)));
  ASSERT_TRUE(Give(glowB, db::GlowPartnerProperty(901)));
  glowA->OnActivate();
  glowB->OnActivate();
  ASSERT_EQ(glowA->leader, 1);
  auto* hover = Make<HoverCreature>(db::kSampleHoverTemplate, rimX + 900, 700, gateZ + 1200);
  ASSERT_NE(hover, nullptr);
  // The vehicle drives north along the shore through the gate.
  Vehicle(rimX, gateZ - 1000);
  int frames = 0, zappedAt = -1;
  for (; frames < 50 * 12; ++frames) {
    if (zappedAt < 0 && glowA->zapTimer > GlowHoverCreature::kZapDelay) zappedAt = frames;
    if (zappedAt >= 0 && frames >= zappedAt + 3) break;
    if (vehicle->position.z < gateZ + 600) vehicle->position = At(vehicle->position.x, 60, vehicle->position.z + 12);
    Step();
  }
  ASSERT_GE(zappedAt, 0);
  EXPECT_EQ(bob->state, BobHoverCreature::kSurfaced);
  EXPECT_NE(hover->target, nullptr);
  Draw("creature-hovers", ViewFrom(rimX - 1400, Ground(rimX, rimZ) + 900, gateZ - 2600, 5, 12, 3500, 9000));
}

TEST_F(CreatureKindsGoldenTest, AWorkerWalkingIntoAWildHerdCreatureTamesIt) {
  // On the meadow a wild herd creature stands facing west; a worker of
  // side 2 west of it walks east towards the vehicle, straight into its
  // chest. Where they touch the creature takes the worker's side and the
  // worker is gone.
  constexpr int32_t x = 2400, z = 3600;
  auto* herd = Make<HerdCreature>(db::kSampleWildHerdTemplate, x, db::kSampleHerdScale / 2, z, -0x4000);
  ASSERT_NE(herd, nullptr);
  ASSERT_EQ(herd->side, 0);
  auto* worker = Make<WorkerCreature>(db::kSampleWorkerTemplate, x - 400, 0, z, 0x4000);
  ASSERT_NE(worker, nullptr);
  ASSERT_EQ(worker->side, 2);
  const ObjectHandle workerHandle = worker->handle;
  Vehicle(x + 1200, z);
  for (int frames = 0; frames < 50 * 20 && Objtable_Find(workerHandle); ++frames) Step();
  EXPECT_EQ(Objtable_Find(workerHandle), nullptr) << "the worker never touched the creature";
  EXPECT_EQ(herd->side, 2);
  EXPECT_EQ(herd->flags & Creature::kFlagWild, 0u);
  EXPECT_EQ(herd->lifeState, 3);
}

TEST_F(CreatureKindsGoldenTest, AWildHerdCreatureShrugsOffAKnockAtAnAmbleButARamAtSpeedHurts) {
  // Two wild herd creatures side by side on the meadow, both facing north,
  // their flanks just touching; the one on the west, tamed (side 2), moves
  // east into the other standing (its wild kin stand still). It ambles at
  // 400, a wanderer's top speed; a body of the vehicle's mass (400) rams
  // the standing one at half the vehicle's full speed (1100) and at full.
  constexpr int32_t x = 2400, z = 3600;
  const struct {
    const char* what;
    int16_t speed;
    uint16_t mass;
    int32_t lostAtLeast, lostAtMost;
  } cases[] = {
      {"tamed kin ambling into it", 400, 0, 0, 5},
      {"rammed at half speed", 550, 400, 100, 250},
      {"rammed at full speed", 1100, 400, 300, 300},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    auto* a = Make<HerdCreature>(db::kSampleWildHerdTemplate, x - 105, db::kSampleHerdScale / 2, z);
    auto* b = Make<HerdCreature>(db::kSampleWildHerdTemplate, x, db::kSampleHerdScale / 2, z);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    a->side = 2;
    a->position.y = b->position.y;
    if (k.mass) a->mass = k.mass;
    a->velocity = {k.speed, 0, 0};
    const int32_t before = b->hitPoints;
    ASSERT_TRUE(DynamicObject_Collide(a, b, {-105, 0, 0}));
    // They met: the speeds were exchanged.
    EXPECT_LT(a->velocity.x, k.speed);
    EXPECT_GT(b->velocity.x, 0);
    const int32_t lost = before - (b->lifeState == 3 ? b->hitPoints : 0);
    EXPECT_GE(lost, k.lostAtLeast);
    EXPECT_LE(lost, k.lostAtMost);
    if (!k.mass) {
      EXPECT_EQ(a->lifeState, 3);
      EXPECT_GE(a->hitPoints, before - 5);
    }
    a->Kill();
    b->Kill();
    world->objects.PurgeDying();
  }
}

TEST_F(CreatureKindsGoldenTest, AWorkerFacingAHutOnItsWayStopsShortOfIt) {
  // A worker that only wants the player walks north to the vehicle with a
  // hut (cell 40, 30) straight in its way. Its probe one step ahead finds
  // the hut and it stops short of it: the decision table's rule for a
  // blocked step ahead alone stops a walker and leaves its turn alone, and
  // with its target dead ahead it turns nowhere (it stays there until its
  // target moves).
  constexpr int32_t hutX = 40 * 128, hutZ = 30 * 128;
  auto* w = Make<WorkerCreature>(db::kSampleWorkerTemplate, hutX, 0, hutZ - 320);
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(Give(w, db::WorkerWeightsProperty({0, 0, 500, 0, 0, 0, 0, 0, 0})));
  Vehicle(hutX, hutZ + 1400);
  for (int frames = 0; frames < 50 * 5; ++frames) Step();
  EXPECT_STREQ(w->label, "Goto Player");
  EXPECT_NE(w->aiFlags & kProbeAhead, 0);
  EXPECT_LT(w->position.z, hutZ - 250);
  EXPECT_NEAR(w->position.x, hutX, 5);
}

}  // namespace
