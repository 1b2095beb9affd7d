// The world and its level on the sample set: level start, the frame tick,
// the views, the music and the flash.
#include "game/world/World.h"
#include "game/landscape/Landscape.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include <unistd.h>

#include "DataBuilder.h"
#include "SampleCreatures.h"
#include "SampleGuided.h"
#include "SampleSet.h"
#include "game/base/DrawContext.h"
#include "game/base/GameClock.h"
#include "game/base/Settings.h"
#include "game/creatures/Creature.h"
#include "game/creatures/HerdCreature.h"
#include "game/creatures/NavGrid.h"
#include "game/frontend/LoadingScreen.h"
#include "game/landscape/Damage.h"
#include "game/landscape/Furniture.h"
#include "game/landscape/LandscapeCollide.h"
#include "game/landscape/LandscapeLevel.h"
#include "game/machines/ItemStation.h"
#include "game/machines/LevelHooks.h"
#include "game/machines/Pickup.h"
#include "game/machines/Race.h"
#include "game/multiplayer/MpSession.h"
#include "game/objects/AiTarget.h"
#include "game/objects/DynamicObject.h"
#include "game/objects/MobileObject.h"
#include "game/objects/Objtable.h"
#include "game/objects/Particle.h"
#include "game/objects/Side.h"
#include "game/ordnance/GuidedProjectile.h"
#include "game/player/PlayerController.h"
#include "game/player/PlayerVehicle.h"
#include "game/player/RadarMap.h"
#include "game/resources/GameResources.h"
#include "game/sound/SoundEffect.h"
#include "game/world/Camera.h"
#include "game/world/DemoMode.h"
#include "kit/Windows/CdMusic/CdMusic.h"
#include "kit/Windows/Graph2D/Renderer.h"
#include "kit/Windows/Net/Net.h"
#include "kit/core/App.h"
#include "kit/core/Catch.h"
#include "kit/core/Preload.h"
#include "kit/core/Resource.h"
#include "kit/core/ViewState.h"
#include "kit/model/ModelFormat.h"
#include "kit/model/ModelRender.h"
#include "platform/Fault.h"
#include "platform/Headless.h"
#include "support/Frame.h"
#include "support/TestSupport.h"
#include "support/TestView.h"
#include "tests/game/objects/ObjectFixture.h"
#include "tests/game/objects/ParticleCheck.h"

namespace {

class WorldTest : public testsupport::TempFolderTest {
 protected:
  static const std::string& SampleFolder() {
    static const std::string folder = [] {
      const auto path = std::filesystem::temp_directory_path() / ("zoltaric-world-" + std::to_string(getpid()));
      databuilder::WriteSampleSet(path);
      return path.string();
    }();
    return folder;
  }
  static void TearDownTestSuite() { std::filesystem::remove_all(SampleFolder()); }

  void SetUp() override {
    Settings_ResetForTest();
    ASSERT_EQ(GameResources_Install(), nullptr);
    AppDataDirectory = folder.empty() ? SampleFolder().c_str() : folder.c_str();
    ASSERT_STATUS(PreloadModule_Open(), 0);
    ASSERT_STATUS(ObjtableModule_Open(), 0);
    platform::headless::ResetFakeDisc();
    platform::headless::SetFakeDisc(platform::headless::FakeDisc{true,
                                                                 {{true, 4, 0},
                                                                  {true, 3, 0},
                                                                  {true, 3, 0},
                                                                  {true, 3, 0},
                                                                  {true, 3, 0},
                                                                  {true, 3, 0},
                                                                  {true, 3, 0},
                                                                  {true, 3, 0},
                                                                  {true, 3, 0}}});
    platform::headless::SetAuxDevices({1});
    ASSERT_STATUS(CdMusicModule_Open(), 0);
    NetSessionActive = 0;
    DemoMode = 0;
    LoadingScreen_RegisterHooks();
    world = new World;
    world->MakeCurrent();
    ParticlePool_GameMode = +[] { return int32_t{4}; };
    platform::headless::TakeCdCalls();
  }
  void TearDown() override {
    ParticlePool_GameMode = nullptr;
    delete world;
    World::ClearCurrent();
    CdMusicModule_Close();
    platform::ClearFaults();
    platform::headless::ResetFakeDisc();
    ObjtableModule_Close();
    PreloadModule_Close();
    AppDataDirectory = "";
    LandscapeHeightShift = 5, LandscapeWaterShift = 8;
    LandscapeCellSize = 256, LandscapeCellMask = 255;
    DemoMode = 0;
    SlowdownFactor = 0;
  }

  static std::vector<DynamicObject*> Physical(World& w) {
    std::vector<DynamicObject*> out;
    for (ObjectListNode* n = w.objects.physical.First(); n; n = ObjectList_Next(n))
      out.push_back(static_cast<DynamicObject*>(n->owner));
    return out;
  }
  static bool Called(const std::vector<std::string>& calls, const std::string& prefix) {
    return std::any_of(calls.begin(), calls.end(), [&](const std::string& c) { return c.rfind(prefix, 0) == 0; });
  }

  // Starts again on the sample set in the test's own folder, level 22's
  // record replaced by `level`.
  void UseLevel22(const databuilder::LevelData& level) {
    static const databuilder::SampleSet sample = databuilder::MakeSampleSet();
    TearDown();
    folder = (temp.Path() / "data").string();
    databuilder::WritePreload(folder, sample.preload);
    for (const databuilder::SampleFile& f : sample.files) {
      std::vector<databuilder::Bytes> sections = f.sections;
      if (f.id == 32) sections.back() = databuilder::RelocatableSection(databuilder::LevelBlock({level}));
      databuilder::WriteOverlayFile(
          databuilder::OverlayFilePath(folder, f.id, f.variant, f.displayVariant, f.languageVariant), sections);
    }
    SetUp();
  }

  World* world = nullptr;
  std::string folder;  // the data folder, when not the suite's
};

TEST_F(WorldTest, ConstructionFillsTheRingAndSelectsLevel22) {
  EXPECT_EQ(world->rechargeTimer, 2000000);
  EXPECT_EQ(world->averageFrameStep, 125000u);
  EXPECT_EQ(world->frameStepSum, 1000000u);
  EXPECT_EQ(world->music, nullptr);
  EXPECT_EQ(world->level.requestedLevel, 22u);
  EXPECT_EQ(SlowdownFactor, 0);
  EXPECT_EQ(ParticlePool_Current(), &world->particles);
}

// An object of the level sees its world while the world goes.
class Witness final : public DynamicObject {
 public:
  explicit Witness(World** seen) : seen(seen) {}
  ~Witness() override { *seen = CurrentWorld; }
  World** seen;
};

// A body that keeps the objects it collided with.
class Toucher final : public DynamicObject {
 public:
  void OnCollide(DynamicObject* other, const ShortVector&, const ShortVector&) override {
    collidedWith.push_back(other);
  }
  std::vector<DynamicObject*> collidedWith;
};

// The tick's collision pass is the pairwise one: two bodies that overlap,
// high above the ground, collide in the next tick.
TEST_F(WorldTest, TheTickCollidesObjectsThatOverlap) {
  world->level.StartLevel();
  new PlayerController(&world->objects);
  uint16_t solid = kNoGraphic;
  for (DynamicObject* o : Physical(*world)) {
    const void* shape = o->graphicId == kNoGraphic ? nullptr : Resource_Entry(ResourceTable::Shape, o->graphicId);
    if (shape && Model_ReadHeader(shape).collisionRadius) {
      solid = o->graphicId;
      break;
    }
  }
  ASSERT_NE(solid, kNoGraphic);
  Toucher* a = new Toucher;
  Toucher* b = new Toucher;
  for (Toucher* t : {a, b}) {
    t->graphicId = solid;
    t->collisionRadius = 400;
    t->mass = 100;
    t->flags |= kFlagNoLandscape;
  }
  a->position = {4000, 12000, 4000};
  b->position = {4010, 12000, 4000};
  world->Tick(20000, 20000);
  EXPECT_EQ(a->collidedWith, std::vector<DynamicObject*>{b});
  EXPECT_EQ(b->collidedWith, std::vector<DynamicObject*>{a});
}

TEST_F(WorldTest, TheWorldStaysCurrentWhileItsPartsGoAndNotAfter) {
  World* seen = nullptr;
  new Witness(&seen);
  World* gone = world;
  world = nullptr;
  delete gone;
  EXPECT_EQ(seen, gone);
  EXPECT_EQ(CurrentWorld, nullptr);
  EXPECT_EQ(ParticlePool_Current(), nullptr);
}

TEST_F(WorldTest, StartLevelMakesLevel22sObjectsOnTheGround) {
  PlayerController* player = new PlayerController(&world->objects);
  // A sequence of the last level had switched the workers' news off.
  LevelWorkersActive = 0;
  world->level.StartLevel();
  LevelController& l = world->level;
  EXPECT_EQ(LevelWorkersActive, 1);
  EXPECT_EQ(l.loadedLevel, 22u);
  EXPECT_EQ(l.levelRunning, 1u);
  EXPECT_EQ(l.damageScale, 256);
  EXPECT_EQ(l.fogOffset, 4000);  // the record's limit, below 3/4 of 10240
  EXPECT_EQ(LandscapeHeightShift, 5);
  EXPECT_EQ(LandscapeWaterShift, 8);
  ASSERT_NE(l.radarMap, nullptr);
  EXPECT_EQ(LevelShade[0], 0xA0);  // Shade 55
  // The player's vehicle (Creature 0) stands at the start point, driven
  // by the player, and the camera follows it; no wanderer is made.
  EXPECT_EQ(player->spawnedOnce, 1);
  EXPECT_EQ(player->deaths, 0);
  EXPECT_EQ(player->controlled, NoObjectHandle);
  DynamicObject* vehicle = GameObject_FromHandle(player->vehicle);
  ASSERT_NE(vehicle, nullptr);
  ASSERT_NE(vehicle->AsPlayerVehicle(), nullptr);
  EXPECT_EQ(world->attractWanderer, nullptr);
  ShortVector start;
  l.GetStartPosition(start);
  EXPECT_EQ(vehicle->position.x, start.x);
  EXPECT_EQ(vehicle->position.z, start.z);
  EXPECT_NE(vehicle->flags & kFlagPlayerDriven, 0u);
  EXPECT_EQ(vehicle->side, 2);
  // Its first items.
  for (uint32_t id : {1u, 4u, 50u}) EXPECT_TRUE(player->HasItem(id)) << id;
  Camera* camera = world->objects.FindCamera();
  ASSERT_NE(camera, nullptr);
  ASSERT_NE(camera->followTarget, nullptr);
  EXPECT_EQ(camera->followTarget->handle, vehicle->handle);
  std::vector<DynamicObject*> made = Physical(*world);
  std::erase_if(made, [&](DynamicObject* o) { return o == vehicle || o->AsCamera(); });
  // The six bodies, the one ahead of the start, the trailer on the lake's
  // shore and the three targets of side 18 further ahead; then the pickup
  // spawner, waiting for its signal (the pickups are no physical objects),
  // the item station and the exit gate (its markers are no physical objects
  // either); last the six grazers and the hunter, herd creatures of side 18.
  ASSERT_EQ(made.size(), 21u);
  for (int16_t index = 44; index >= 38; --index) {
    const DynamicObject* herd = made.back();
    EXPECT_EQ(herd->levelIndex, index);
    EXPECT_EQ(herd->templateId, index == 44 ? 31 : 20);
    EXPECT_EQ(herd->side, 18);
    EXPECT_NE(dynamic_cast<const HerdCreature*>(herd), nullptr);
    made.pop_back();
  }
  const DynamicObject* gate = made.back();
  EXPECT_EQ(gate->levelIndex, 34);
  made.pop_back();
  EXPECT_EQ(made.back()->levelIndex, 33);
  EXPECT_NE(made.back()->AsItemStation(), nullptr);
  made.pop_back();
  EXPECT_EQ(made.back()->levelIndex, 32);
  EXPECT_NE(made.back()->AsPickupSpawner(), nullptr);
  EXPECT_FALSE(made.back()->flags & kFlagInUpdateList);
  made.pop_back();
  // The pickups on the way to the station, numbered in the level's order.
  const std::vector<Pickup*> pickups = objecttest::OwnersOf<Pickup>(*world->objects.currentDraw);
  ASSERT_EQ(pickups.size(), 6u);
  const uint16_t kinds[6] = {14, 15, 15, 15, 16, 4};
  const int16_t xs[6] = {250, 350, 430, 510, 680, 760};
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(pickups[i]->kind, kinds[i]) << i;
    EXPECT_EQ(pickups[i]->position.x, xs[i]) << i;
    EXPECT_EQ(pickups[i]->position.z, 0) << i;
    EXPECT_EQ(pickups[i]->index, int32_t(i));
    EXPECT_NE(pickups[i]->graphicId, kNoGraphic) << i;
  }
  const void* map = Landscape_CurrentMap();
  EXPECT_EQ(made[0]->position.x, 500);
  EXPECT_EQ(made[0]->position.z, 700);
  EXPECT_EQ(made[0]->position.y, 60 + Landscape_GetHeight(map, 500, 700));
  EXPECT_EQ(made[0]->hitPoints, 350);
  for (size_t i = 0; i < made.size(); ++i) {
    EXPECT_EQ(made[i]->levelIndex, int16_t(i < 6 ? i : i == 6 ? 19 : i + 15));
    EXPECT_EQ(made[i]->registryIndex, int32_t(i < 6 ? i : i + 1));
    EXPECT_TRUE(made[i]->flags & kFlagActivated) << i;
  }
  // And the fence line's furniture trigger, the spawner, the station, the
  // gate and the herd.
  EXPECT_EQ(l.registryCounter, 22u);
  for (size_t i = 8; i < made.size(); ++i) {
    EXPECT_EQ(made[i]->templateId, 8);
    EXPECT_EQ(made[i]->side, 18);
    EXPECT_GT(made[i]->position.x, 1500);  // ahead of the start, beyond the hut
  }
  // The gate, sunk so that its ring's centre is where the vehicle rides.
  EXPECT_EQ(gate->templateId, 21);
  EXPECT_EQ(gate->position.x, 1600);
  EXPECT_EQ(gate->position.y + (gate->scale >> 1), 80 + Landscape_GetHeight(map, 1600, 0));
  // The trailer, lighter than the vehicle, on the beach a little above the
  // lake's water, which begins 1500 further on towards its middle.
  const DynamicObject* trailer = made[7];
  EXPECT_EQ(trailer->templateId, 39);
  EXPECT_TRUE(trailer->flags & kFlagLiveTarget);
  EXPECT_LT(trailer->mass, vehicle->mass);
  const int16_t water = LandscapeMap_WaterLevel(map);
  EXPECT_GT(Landscape_GetHeight(map, trailer->position.x, trailer->position.z), water);
  EXPECT_LT(Landscape_GetHeight(map, int16_t(trailer->position.x + 1100), int16_t(trailer->position.z + 1100)), water);
  // The first period's colour is step 0's (Shade 56) once the level ticks.
  l.Tick(20000);
  EXPECT_EQ(LevelShade[0], 0xC8);
}

TEST_F(WorldTest, ObjectsMarkedDestroyedStayDeadWhenTheLevelIsEnteredAgain) {
  world->level.StartLevel();
  world->level.MarkDestroyed(1, false);
  world->level.MarkDestroyed(4, false);
  world->level.StopLevel();
  EXPECT_EQ(world->level.levelRunning, 0u);
  EXPECT_EQ(world->level.radarMap, nullptr);
  EXPECT_TRUE(Physical(*world).empty());
  world->level.StartLevel();
  std::vector<int16_t> indices;
  for (DynamicObject* o : Physical(*world)) indices.push_back(o->levelIndex);
  // The spawner (32), the station (33), the gate (34) and the herd (38 to
  // 44) too.
  EXPECT_EQ(indices, (std::vector<int16_t>{0, 2, 3, 5, 19, 22, 23, 24, 25, 32, 33, 34, 38, 39, 40, 41, 42, 43, 44}));
}

TEST_F(WorldTest, TheFineHeightFlagAndAMissingRecord) {
  world->level.requestedLevel = 1;  // the islands
  world->level.StartLevel();
  EXPECT_EQ(LandscapeHeightShift, 4);
  EXPECT_EQ(LandscapeWaterShift, 9);
  // Level 37's overlay (the front end's) holds no Level record.
  world->level.requestedLevel = 37;
  EXPECT_STATUS(Catch_Try([this] { world->level.StartLevel(); }), kLevelRecordMissing);
}

TEST_F(WorldTest, CreateLevelObjectMakesEntriesBelowTheCount) {
  world->level.StartLevel();
  // Six bodies, twelve path nodes of the level's routes, the fence line's
  // furniture trigger, the body ahead of the start, the two checkpoints,
  // the trailer, the three targets, six pickups and their spawner, the item
  // station, then the exit gate and three markers, the six grazers and the
  // hunter.
  EXPECT_EQ(world->level.CreateLevelObject(45, NoObjectHandle), nullptr);
  EXPECT_NE(world->level.CreateLevelObject(44, NoObjectHandle), nullptr);
  EXPECT_NE(world->level.CreateLevelObject(37, NoObjectHandle), nullptr);
  EXPECT_NE(world->level.CreateLevelObject(34, NoObjectHandle), nullptr);
  EXPECT_NE(world->level.CreateLevelObject(33, NoObjectHandle), nullptr);
  EXPECT_NE(world->level.CreateLevelObject(25, NoObjectHandle), nullptr);
  EXPECT_NE(world->level.CreateLevelObject(22, NoObjectHandle), nullptr);
  EXPECT_NE(world->level.CreateLevelObject(19, NoObjectHandle), nullptr);
  EXPECT_NE(world->level.CreateLevelObject(17, NoObjectHandle), nullptr);
  EXPECT_EQ(world->level.CreateLevelObject(-1, NoObjectHandle), nullptr);
  GameObject* o = world->level.CreateLevelObject(5, NoObjectHandle);
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->position.x, 1300);
  EXPECT_EQ(o->levelIndex, 5);
}

TEST_F(WorldTest, StartPointsFromThePositionRecords) {
  world->level.StartLevel();
  LevelController& l = world->level;
  const void* map = Landscape_CurrentMap();
  auto ground = [&](int16_t x, int16_t z) { return int16_t(int8_t(LandscapeMap_Cell(map, x, z) & 0xFF) * 32 + 60); };
  struct Case {
    uint16_t entry;
    int16_t x, z, heading;
  };
  // Entry 0xFFFF (an exit's entry 0) has no records: entry 0's.
  for (const Case c : {Case{0, 0, 0, 16384}, Case{1, 1200, 800, -32768}, Case{0xFFFF, 0, 0, 16384}}) {
    l.entryPoint = c.entry;
    ShortVector at{}, angles{};
    l.GetStartPosition(at);
    l.GetStartHeading(angles);
    EXPECT_EQ(at.x, c.x) << c.entry;
    EXPECT_EQ(at.z, c.z) << c.entry;
    EXPECT_EQ(at.y, ground(c.x, c.z)) << c.entry;
    EXPECT_EQ(angles.y, c.heading) << c.entry;
  }
  l.startPositionStored = 1;
  l.storedStartPosition = {-300, 0, 450};
  ShortVector at{};
  l.GetStartPosition(at);
  EXPECT_EQ(at.x, -300);
  EXPECT_EQ(at.z, 450);
  EXPECT_EQ(l.GetStartKind(), 0);
  l.startKindOverride = -2;
  EXPECT_EQ(l.GetStartKind(), -2);
}

// Level 22's back action leads to level 18 at entry 1: level 22's ground
// from its other start point and without a time limit. Both levels find
// the captions and lines of the levels' shared overlay.
TEST_F(WorldTest, TheBackActionsLevelStartsAtLevel22sOtherStartPoint) {
  auto* player = new PlayerController(&world->objects);
  LevelController& l = world->level;
  const auto text = [](int32_t id) {
    const char* t = static_cast<const char*>(Resource_Entry(ResourceTable::Text, id));
    return std::string(t ? t : "(none)");
  };
  struct Case {
    uint32_t level;
    int16_t x, z, heading;
    bool timed;
  };
  for (const Case c : {Case{22, 0, 0, 16384, true}, Case{18, 1200, 800, -32768, false}}) {
    SCOPED_TRACE(c.level);
    if (c.level == 18) {
      ASSERT_TRUE(l.CompleteLevel(nullptr, 18, 1));
      l.StopLevel();
    }
    l.StartLevel();
    ASSERT_EQ(l.loadedLevel, c.level);
    ShortVector at{}, angles{};
    l.GetStartPosition(at);
    l.GetStartHeading(angles);
    EXPECT_EQ(at.x, c.x);
    EXPECT_EQ(at.z, c.z);
    EXPECT_EQ(angles.y, c.heading);
    DynamicObject* vehicle = GameObject_FromHandle(player->vehicle);
    ASSERT_NE(vehicle, nullptr);
    EXPECT_EQ(vehicle->position.x, c.x);
    EXPECT_EQ(vehicle->position.z, c.z);
    EXPECT_EQ(Level_GetTimeLeft() != 0, c.timed);
    EXPECT_EQ(text(223), "Drive through the gate");
    EXPECT_EQ(text(275), "Time");
    EXPECT_EQ(text(276), "Countdown");
    EXPECT_EQ(text(283), "Entering the valley");
  }
}

// Every level number the game can reach loads and runs a tick: the cheat
// menu's levels 2 to 24, the arena table's, and from each the level the skip
// key goes on to. None ends the game with a missing overlay.
TEST_F(WorldTest, EveryLevelTheGameCanReachLoadsAndTicks) {
  new PlayerController(&world->objects);
  LevelController& l = world->level;
  std::vector<uint32_t> reachable;
  for (uint32_t n = 2; n <= 24; ++n) reachable.push_back(n);
  for (uint32_t row = 0; row < 11; ++row) reachable.push_back(Arena_GetLevel(row));
  for (size_t i = 0, count = reachable.size(); i < count; ++i) reachable.push_back(reachable[i] % 33 + 1);
  l.StartLevel();
  for (const uint32_t n : reachable) {
    SCOPED_TRACE(n);
    ASSERT_TRUE(l.CompleteLevel(nullptr, n, 1));
    l.StopLevel();
    ASSERT_STATUS(Catch_Try([&] {
                    l.StartLevel();
                    world->Tick(20000, 20000);
                  }),
                  0);
    EXPECT_EQ(l.loadedLevel, n);
  }
}

TEST_F(WorldTest, TheFrameRingAndTheSlowdownFactor) {
  world->level.StartLevel();
  new PlayerController(&world->objects);
  world->Tick(125000, 300000);
  for (uint32_t s : world->frameSteps) EXPECT_EQ(s, 300000u);
  EXPECT_EQ(SlowdownFactor, 0);
  EXPECT_EQ(FramesPerSecond, 3u);
  struct Case {
    int32_t step;
    int32_t factor;
    uint32_t fps;
  };
  for (const Case c : {Case{20000, 65536, 50}, Case{50000, 50000, 20}, Case{34464, 65536, 29}, Case{34465, 65535, 29},
                       Case{125000, 0, 8}}) {
    for (int i = 0; i < 8; ++i) world->Tick(c.step, c.step);
    EXPECT_EQ(world->averageFrameStep, uint32_t(c.step)) << c.step;
    EXPECT_EQ(SlowdownFactor, c.factor) << c.step;
    EXPECT_EQ(FramesPerSecond, c.fps) << c.step;
  }
  EXPECT_EQ(world->ringPosition, 41u);
  EXPECT_EQ(world->elapsedMilliseconds, 125u + 8 * (20 + 50 + 34 + 34 + 125));
}

TEST_F(WorldTest, TheTickCopiesVisionLatchesCheatsAndReturnsToTheMenuWithoutPlayers) {
  world->level.StartLevel();
  ASSERT_EQ(FurnitureAction_Start(0, 0, FurnitureRemove), 1);
  world->visionWanted = 1;
  world->unlockLatch = 1;
  Settings_Word(kSettingCheats) = 0;
  world->Tick(20000, 20000);
  EXPECT_EQ(world->visionActive, 1u);
  EXPECT_EQ(Settings_Word(kSettingCheats), 0x40);
  // The furniture's actions ran: the removal's burst, merged and stepped
  // in the same tick; only the smoke its burning pieces trailed meanwhile
  // is new.
  size_t burst = 0;
  for (const Particle* p : objecttest::Particles(world->particles)) {
    if (objecttest::JitterKind(p) >= 0) continue;
    ++burst;
    EXPECT_FALSE(p->flags & kParticleNew);
  }
  EXPECT_GT(burst, 0u);
  FurnitureAction_StopAll();
  // The removal's sound is a one-shot that waits for the next view; the
  // level stopping first takes it along with the level's sound records.
  EXPECT_GT(SoundEffect_Count(), 0u);
  world->level.StopLevel();
  EXPECT_EQ(SoundEffect_Count(), 0u);
}

TEST_F(WorldTest, MusicTracksVolumeFailureAndLooping) {
  Settings_Word(kSettingMusic) = 15;
  world->SetMusicTrack(1);
  ASSERT_NE(world->music, nullptr);
  world->PlayMusic();
  const std::vector<std::string> calls = platform::headless::TakeCdCalls();
  EXPECT_TRUE(Called(calls, "play 0x00000002")) << testing::PrintToString(calls);
  EXPECT_EQ(platform::headless::AuxVolumes(), (std::vector<uint32_t>{0xFFFFFFFFu}));
  // The end of the track plays it again.
  platform::headless::AdvanceClock(200 * 1000);
  world->UpdateMusic();
  (void)platform::headless::TakeCdCalls();
  // Music 0 pauses.
  Settings_Word(kSettingMusic) = 0;
  world->PlayMusic();
  EXPECT_TRUE(Called(platform::headless::TakeCdCalls(), "stop"));
  // A failing play leaves the player's setting alone and drops the track:
  // it is not tried again, at a resume or at its end; the next track plays.
  Settings_Word(kSettingMusic) = 9;
  world->SetMusicTrack(3);
  platform::InjectFault(platform::FaultKind::CdPlay, 1, 0x123);
  world->PlayMusic();
  EXPECT_EQ(Settings_Word(kSettingMusic), 9);
  EXPECT_EQ(world->music, nullptr);
  (void)platform::headless::TakeCdCalls();
  world->ResumeMusic();
  platform::headless::AdvanceClock(200 * 1000);
  world->UpdateMusic();
  EXPECT_FALSE(Called(platform::headless::TakeCdCalls(), "play"));
  world->SetMusicTrack(4);
  world->PlayMusic();
  EXPECT_TRUE(Called(platform::headless::TakeCdCalls(), "play 0x00000005"));
  EXPECT_EQ(Settings_Word(kSettingMusic), 9);
}

TEST_F(WorldTest, BeginLevelKeepsLevel22SilentAndPlaysTrackTwoElsewhere) {
  Settings_Word(kSettingMusic) = 8;
  world->BeginLevel();
  EXPECT_EQ(world->level.loadedLevel, 22u);
  EXPECT_EQ(world->smoothedFogEnd, world->level.fogEnd);
  EXPECT_EQ(world->smoothedFogOffset, world->level.fogOffset);
  ASSERT_NE(world->music, nullptr);
  EXPECT_FALSE(Called(platform::headless::TakeCdCalls(), "play"));
  world->level.requestedLevel = 0;
  world->BeginLevel();
  EXPECT_TRUE(Called(platform::headless::TakeCdCalls(), "play 0x00000002"));
  // The level's own track: index 2, CD track 4.
  world->StartLevelMusic();
  EXPECT_TRUE(Called(platform::headless::TakeCdCalls(), "play 0x00000004"));
}

TEST_F(WorldTest, AFlashRunsItsFramesAndEnds) {
  struct Case {
    int16_t shade;
    uint32_t firstStep;
    int frames;
    uint8_t red;
  };
  for (const Case c : {Case{0, 1, 8, 0xFF}, Case{40, 4, 5, 0xFF}}) {
    world->FlashNear(nullptr, 0, c.shade);
    EXPECT_EQ(world->flashStep, c.firstStep);
    EXPECT_EQ(world->flashColour[0], c.red);
    RenderView view{};
    view.camera = {{0, 0, 0}, IdentityMatrix};
    int frames = 0;
    while (world->flashStep && frames < 20) {
      world->RenderView(view, nullptr);
      ++frames;
    }
    EXPECT_EQ(frames, c.frames) << c.shade;
  }
  EXPECT_EQ(world->flashColour[1], 0x80);  // Shade 40's
  // A point behind the camera does not flash; one ahead does.
  CurrentViewState.camera = {{0, 0, 0}, IdentityMatrix};
  const ShortVector behind{0, 0, -500}, ahead{0, 0, 900};
  world->FlashNear(&behind, 600, 0);
  EXPECT_EQ(world->flashStep, 0u);
  world->FlashNear(&ahead, 600, 0);
  EXPECT_EQ(world->flashStep, 1u);
}

TEST_F(WorldTest, SetupViewSmoothsTheFogAndCopiesTheProjection) {
  LevelController& l = world->level;
  l.fogEnd = 10240;
  l.fogOffset = 1024;
  world->smoothedFogEnd = 10000;
  world->smoothedFogOffset = 1024;
  world->viewRangeAdjustment = 32767;  // + 3999
  RenderView view{};
  view.projectionScaleX = 400;
  view.projectionScaleY = 410;
  view.clipWidth = 640;
  view.clipHeight = 480;
  view.centreX = 320;
  view.centreY = 240;
  world->SetupView(view);
  EXPECT_EQ(world->smoothedFogEnd, 10064);
  EXPECT_EQ(world->smoothedFogOffset, 1088);
  EXPECT_EQ(view.fogStart, (10064 - 1088) / 4);
  EXPECT_EQ(view.fogEnd, 10064);
  const auto* fog = static_cast<const uint8_t*>(Resource_Entry(ResourceTable::Colour, 116));
  EXPECT_EQ(view.fogColour, uint32_t(fog[0] | fog[1] << 8));
  EXPECT_EQ(CurrentViewState.projectionScaleX, 400);
  EXPECT_EQ(CurrentViewState.projectionScaleY, 410);
  EXPECT_EQ(CurrentViewState.clipWidth, 640);
  EXPECT_EQ(CurrentViewState.clipHeight, 480);
  EXPECT_EQ(CurrentViewState.centreX, 320);
  EXPECT_EQ(CurrentViewState.centreY, 240);
  EXPECT_EQ(CurrentViewState.fogEnd, 10064);
  // The offset is capped at fog end - 800; vision's fog is Colour 32.
  l.fogEnd = 2000;
  l.fogOffset = 1900;
  world->smoothedFogEnd = 2000;
  world->smoothedFogOffset = 1200;
  world->visionActive = 1;
  world->SetupView(view);
  EXPECT_EQ(world->smoothedFogOffset, 1200);
  const auto* dark = static_cast<const uint8_t*>(Resource_Entry(ResourceTable::Colour, 32));
  EXPECT_EQ(view.fogColour, uint32_t(dark[0] | dark[1] << 8));
}

TEST_F(WorldTest, AttractLevelsAndTheArenaTable) {
  std::vector<uint32_t> order;
  for (int i = 0; i < 12; ++i) order.push_back(world->NextAttractLevel());
  EXPECT_EQ(order, (std::vector<uint32_t>{2, 8, 6, 23, 17, 3, 9, 15, 4, 14, 18, 2}));
  EXPECT_EQ(Arena_GetLevel(0), 25u);
  EXPECT_EQ(Arena_GetLevel(11), 25u);
  EXPECT_EQ(Arena_GetLevel(21), 28u);
  EXPECT_EQ(Arena_GetVehicleClass(3), 5u);
  EXPECT_EQ(Arena_GetScoreParam(7), 4u);
  EXPECT_EQ(Arena_GetGameKind(9), 3u);
  EXPECT_STREQ(Arena_GetName(1), "Ruvovezer");
  EXPECT_STREQ(Arena_GetName(0xFFFFFFFFu), Arena_GetName(0xFFFFFFFFu % 11));
  // Unnamed rows are Text level + 224: the sample set's name of level 25.
  EXPECT_STREQ(Arena_GetName(0), "Home");
}

TEST_F(WorldTest, NewAndEndedGames) {
  world->StartNewGame();
  EXPECT_EQ(world->gameRunning, 1u);
  EXPECT_EQ(world->level.requestedLevel, 22u);
  ASSERT_NE(Player_GetLocal(), nullptr);
  Particle_Spawn(0, {0, 0, 0}, {0, 0, 0});
  EXPECT_EQ(world->particles.Count(), 1u);
  world->EndGame();
  EXPECT_EQ(world->gameRunning, 0u);
  EXPECT_EQ(Player_GetLocal(), nullptr);
  EXPECT_EQ(world->particles.Count(), 0u);
  // Attract mode starts at the next attract level; a host at its arena's.
  DemoMode = 1;
  world->StartNewGame();
  EXPECT_EQ(world->level.requestedLevel, 2u);
  world->EndGame();
  DemoMode = 0;
  NetSessionActive = 1;
  NetIsHost = 1;
  Settings_Word(kSettingArena) = 5;
  world->StartNewGame();
  EXPECT_EQ(world->level.requestedLevel, 27u);
  EXPECT_EQ(world->CompleteLevel(3, 1, nullptr), 1);
  EXPECT_EQ(world->level.requestedLevel, 27u);  // nothing in a session
  world->EndGame();
  // A client starts at the level the host announced, when there is one.
  NetIsHost = 0;
  for (const auto& [announced, first] : {std::pair<int16_t, uint32_t>{9, 9}, {0, 0}, {33, 33}, {-1, 22}, {34, 22}}) {
    MpHostLevel = announced;
    NetSessionActive = 1;  // each game's end closed the last
    world->StartNewGame();
    EXPECT_EQ(world->level.requestedLevel, first) << announced;
    world->EndGame();
  }
  MpHostLevel = 0;
  NetSessionActive = 0;
}

// Property 18 leaves a mobile object dormant for so many seconds; the
// attract mode's level start wakes every mobile object, the delay now in
// milliseconds as microseconds.
TEST_F(WorldTest, AttractModeWakesTheDormantMobileObjects) {
  databuilder::LevelData level;
  level.lightSteps = {56};
  const std::vector<uint32_t> seconds = {5, 0, 3000000};
  for (size_t i = 0; i < seconds.size(); ++i) {
    level.objects.push_back({8, int16_t(200 * i), 0, 300, {}, {{18, databuilder::PropertyI32(int32_t(seconds[i]))}}});
  }
  level.objects.push_back({8, 800, 0, 300, {}, {}});
  level.objects.push_back({2, 1000, 0, 300, {}, {}});
  UseLevel22(level);
  constexpr uint32_t kDormant = (1u << 21) | (1u << 26);
  struct Case {
    uint8_t attract;
    std::vector<int32_t> delays;
    std::vector<uint32_t> dormant;
  };
  const Case cases[] = {
      {0, {-5, 0, -3000000, 0}, {kDormant, 0, kDormant, 0}},
      {1, {5000, 0, INT32_MAX, 0}, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.attract));
    DemoMode = c.attract;
    world->level.StartLevel();
    const std::vector<DynamicObject*> made = Physical(*world);
    ASSERT_EQ(made.size(), 5u);
    for (size_t i = 0; i < 4; ++i) {
      MobileObject* m = made[i]->AsMobileObject();
      ASSERT_NE(m, nullptr) << i;
      EXPECT_EQ(m->wakeDelay, c.delays[i]) << i;
      EXPECT_EQ(m->flags & MobileObject::kDormantFlags, c.dormant[i]) << i;
    }
    EXPECT_EQ(made[4]->AsMobileObject(), nullptr);
  }
  DemoMode = 0;
}

// The level's damage divisor sets the scale 65536 / divisor, in 1/256:
// one that would divide by zero, wrap the u16 or turn negative keeps 1:1.
TEST_F(WorldTest, TheDamageScaleFromTheDivisor) {
  const std::pair<int16_t, uint16_t> cases[] = {{256, 256}, {2, 32768}, {3, 21845}, {512, 128},   {32767, 2},
                                                {0, 256},   {1, 256},   {-1, 256},  {-32768, 256}};
  for (const auto& [divisor, scale] : cases) {
    databuilder::LevelData level;
    level.lightSteps = {56};
    level.damageDivisor = divisor;
    UseLevel22(level);
    world->level.StartLevel();
    EXPECT_EQ(world->level.damageScale, scale) << divisor;
    EXPECT_EQ(world->level.GetDamageScale(), scale) << divisor;
  }
}

TEST_F(WorldTest, AttractModeCompletesTheLevelAfterThirtySeconds) {
  world->level.StartLevel();
  new PlayerController(&world->objects);
  DemoMode = 1;
  for (int i = 0; i < 1500; ++i) world->Tick(20000, 20000);
  EXPECT_EQ(world->level.requestedLevel, 22u);
  world->Tick(20000, 20000);
  EXPECT_EQ(world->level.requestedLevel, 2u);
  EXPECT_EQ(world->attractStarted, 0u);
}

TEST_F(WorldTest, ASessionsTickCarriesTheOptionsWordAndRecharges) {
  world->level.StartLevel();
  PlayerController* player = new PlayerController(&world->objects);
  // The recharge's items go to the vehicle the player drives (not its
  // own: the options word below is a vehicle's team).
  auto* driven = new PlayerVehicle;
  driven->Validate();
  player->controlled = driven->handle;
  Settings_Word(kSettingCatchup) = 3;
  Settings_Word(kSettingArena) = 33;  // & 31
  Settings_Word(kSettingGameType) = 2;
  Settings_Word(kSettingDetailLevel) = 6;  // & 3
  Settings_Word(kSettingRespawn) = 1;
  Settings_Word(kSettingFriendlyFire) = 0;
  Settings_Word(kSettingRecharge) = 1;
  Settings_Word(kSettingShowNames) = 1;
  Settings_Word(kSettingLandscapeDamage) = 1;
  MpLocalHeader = {};
  MpOptionFlag = 1;
  // No vehicle: team 31.
  const uint32_t word =
      31u | 3u << 5 | 1u << 10 | (2u | 0x80u) << 16 | 2u << 24 | 1u << 26 | 1u << 28 | 1u << 29 | 1u << 30;
  EXPECT_EQ(World_PackOptions(), word);
  NetSessionActive = 1;
  world->rechargeTimer = 30000;
  world->Tick(20000, 20000);
  EXPECT_EQ(MpLocalHeader.options, word);
  EXPECT_EQ(MpLocalHeader.level, 22);
  EXPECT_EQ(MpLocalHeader.serial, 1u);
  // What the session reads of the world: it exists, and level 22 runs.
  ASSERT_NE(MpSession_Hooks.runningLevel, nullptr);
  EXPECT_TRUE(MpSession_Hooks.worldExists());
  EXPECT_EQ(MpSession_Hooks.runningLevel(), 22);
  EXPECT_EQ(world->rechargeTimer, 10000);
  // Unchanged: no new information; the recharge period ends and gives item 26.
  world->Tick(20000, 20000);
  EXPECT_EQ(MpLocalHeader.serial, 1u);
  EXPECT_EQ(world->rechargeTimer, 4010000);
  EXPECT_TRUE(player->HasItem(26));
  EXPECT_FALSE(player->HasItem(29));
  // Holding 163 and 160 adds 29 and 28; game type 3 gives no 26.
  player->SetItemBit(163);
  player->SetItemBit(160);
  player->itemBits[0] &= ~(1u << 26);
  Settings_Word(kSettingGameType) = 3;
  world->rechargeTimer = 1;
  world->Tick(20000, 20000);
  EXPECT_FALSE(player->HasItem(26));
  EXPECT_TRUE(player->HasItem(29));
  EXPECT_TRUE(player->HasItem(28));
  EXPECT_EQ(MpLocalHeader.serial, 2u);  // the changed game type
  // The slots changing, or another level, sends the information again.
  NetSlotsChanged = 1;
  world->Tick(20000, 20000);
  EXPECT_EQ(MpLocalHeader.serial, 3u);
  EXPECT_EQ(NetSlotsChanged, 0u);
  NetSessionActive = 0;
  MpOptionFlag = 0;
}

// Level 22 runs five seconds with a player, the camera on the first body;
// a frame is drawn at its start, during a flash and at its end.
TEST_F(WorldTest, Level22RunsFiveSecondsAndItsFramesAreDrawn) {
  PlayerController* player = new PlayerController(&world->objects);
  world->BeginLevel();
  // The level's own bodies, without the player's vehicle and the camera.
  std::vector<DynamicObject*> bodies = Physical(*world);
  std::erase_if(bodies, [&](DynamicObject* o) { return o->AsPlayerVehicle() || o->AsCamera(); });
  // With the trailer on the lake's shore, the three targets, the pickup
  // spawner, the station, the exit gate and the herd.
  ASSERT_EQ(bodies.size(), 21u);
  player->vehicle = bodies[0]->handle;

  testsupport::TestFrame frame(320, 240, platform::PixelFormat::Rgb555);
  Renderer* renderer = nullptr;
  ASSERT_STATUS(Catch_Try([&] { renderer = Graph2D_CreateRenderer({&frame.display, 16, 0, 0}); }), 0);
  // The landscape and its furniture fill the list as the game's frames do.
  renderer->SetBufferSize(kGameDrawListBytes);
  testsupport::SetTestView();
  ViewLightDirection = {-0.48f, 0.6f, -0.64f};
  RenderView view{renderer,
                  {{0, 0, 0}, IdentityMatrix},
                  &DefaultProjectionOps,
                  Resource_Table(ResourceTable::Graphic),
                  Resource_Table(ResourceTable::Colour),
                  Resource_Table(ResourceTable::Shape),
                  renderer->NativeColour(150, 160, 176),
                  0,
                  0,
                  0};
  view.projectionScaleX = CurrentViewState.projectionScaleX;
  view.projectionScaleY = CurrentViewState.projectionScaleY;
  view.clipWidth = 320;
  view.clipHeight = 240;
  view.centreX = 160;
  view.centreY = 120;
  auto draw = [&](const char* name) {
    frame.FillWords(uint16_t(renderer->NativeColour(40, 60, 90)));
    renderer->Reset();
    EXPECT_STATUS(Catch_Try([&] {
                    world->SetupView(view);
                    // The camera stands behind the bodies.
                    view.camera.position = {0, 400, -1500};
                    view.camera.matrix = IdentityMatrix;
                    CurrentViewState.camera = view.camera;
                    world->RenderView(view, renderer);
                    renderer->Flush();
                  }),
                  0)
        << name;
    EXPECT_FALSE(frame.Save(name).empty());
  };
  draw("level22-start");
  int drawn = 0;
  for (DynamicObject* o : bodies) drawn += (o->flags & kFlagVisible) != 0;
  EXPECT_GE(drawn, 3);
  for (int i = 0; i < 125; ++i) ASSERT_STATUS(Catch_Try([&] { world->Tick(20000, 20000); }), 0);
  // The flash's first four frames cover the view in white; its fifth (the
  // first fading one) brightens it; it ends after its eighth.
  const auto covered = [&] {
    uint32_t n = 0;
    for (uint32_t y = 0; y < 240; ++y)
      for (uint32_t x = 0; x < 320; ++x) n += frame.At(x, y) == frame.At(0, 0);
    return n == 320 * 240 && (frame.At(0, 0) & 0x1F) == 0x1F;
  };
  draw("level22-before-flash");
  const std::vector<uint16_t> before = frame.Words();
  world->FlashNear(nullptr, 0, 0);
  draw("level22-flash");
  EXPECT_TRUE(covered());
  for (int view = 2; view <= 4; ++view) draw("level22-flash-full");
  EXPECT_TRUE(covered());
  draw("level22-flash-fading");
  EXPECT_EQ(world->flashStep, 6u);
  EXPECT_FALSE(covered());
  const std::vector<uint16_t> fading = frame.Words();
  uint32_t brighter = 0;
  for (size_t i = 0; i < before.size(); ++i) brighter += (fading[i] & 0x1F) > (before[i] & 0x1F);
  EXPECT_GT(brighter, before.size() / 2);
  for (int view = 6; view <= 8; ++view) draw("level22-flash-end");
  EXPECT_EQ(world->flashStep, 0u);
  for (int i = 0; i < 125; ++i) ASSERT_STATUS(Catch_Try([&] { world->Tick(20000, 20000); }), 0);
  draw("level22-end");
  EXPECT_EQ(world->level.levelMilliseconds, 5000u);
  EXPECT_EQ(world->level.levelClock, 5000);
  EXPECT_NE(world->objects.GetCamera(), nullptr);
  // A quarter of the way from day to dusk.
  EXPECT_EQ(LevelShade[0], 0xC8 + ((0xDC - 0xC8) * 8192 >> 15));
  Graph2D_DeleteRenderer(renderer);
}

}  // namespace

// The buggy in level 22's lake: the deep-water hint once, the water's
// {10000, kind 5} over 3 s kills it, the wreck burns 10 s, then the player
// stands in a new buggy at the checkpoint it passed.
TEST_F(WorldTest, TheBuggyInTheLakeDrownsBurnsTenSecondsAndComesBackAtItsCheckpoint) {
  PlayerController* player = new PlayerController(&world->objects);
  world->level.StartLevel();
  ASSERT_EQ(world->level.loadedLevel, 22u);
  auto* buggy = GameObject_FromHandle(player->vehicle)->AsPlayerVehicle();
  ASSERT_NE(buggy, nullptr);
  const ObjectHandle first = buggy->handle;
  const auto step = [&] { ASSERT_STATUS(Catch_Try([&] { world->Tick(20000, 20000); }), 0); };
  step();
  // Level 22's first checkpoint, ahead of the start: the buggy put on it
  // passes it, and the checkpoint's own update keeps where it stood.
  Checkpoint* pad = nullptr;
  for (ObjectListNode* n = world->objects.currentUpdate->First(); n && !pad; n = ObjectList_Next(n))
    if (auto* c = dynamic_cast<Checkpoint*>(static_cast<GameObject*>(n->owner)); c && c->position.x > 0) pad = c;
  ASSERT_NE(pad, nullptr);
  EXPECT_FALSE(player->checkpointValid);
  buggy->position = {pad->position.x, static_cast<int16_t>(pad->position.y + 80), pad->position.z};
  buggy->velocity = {0, 0, 0};
  step();
  ASSERT_TRUE(player->checkpointValid);
  EXPECT_EQ(pad->passed, 1);
  const ShortVector checkpoint = player->checkpointPosition;
  EXPECT_LT(std::abs(checkpoint.x - pad->position.x) + std::abs(checkpoint.z - pad->position.z), 128);
  // The nearest deep cell of the lake.
  const uint8_t* map = Landscape_CurrentMap();
  ASSERT_NE(map, nullptr);
  const int32_t water = LandscapeMap_WaterLevel(map);
  ShortVector lake{0, 0, 0};
  bool found = false;
  int64_t best = INT64_MAX;
  for (int32_t x = -32768; x < 32768; x += 128)
    for (int32_t z = -32768; z < 32768; z += 128) {
      if (Map_GetCellGround(map, int16_t(x), int16_t(z)) >= water - 200) continue;
      const int64_t dx = int16_t(x - checkpoint.x), dz = int16_t(z - checkpoint.z), d = dx * dx + dz * dz;
      if (d >= best) continue;
      best = d;
      lake = {int16_t(x), static_cast<int16_t>(water - 100), int16_t(z)};
      found = true;
    }
  ASSERT_TRUE(found);
  buggy->position = lake;
  const uint16_t full = buggy->hitPoints;
  step();
  EXPECT_TRUE(player->HasSeenHint(6));
  // Water's 10000 (kind 5) a 3 s, for the step's 20 ms, through the
  // template's damage profile.
  const int32_t perStep =
      Damage_ApplyProfile({10000, 5, 0}, buggy->damageProfile, static_cast<int32_t>((int64_t(20000) << 31) / 3000000));
  ASSERT_GT(perStep, 0);
  EXPECT_EQ(full - buggy->hitPoints, perStep);
  int32_t frames = 1;
  while (buggy->lifeState == 3 && frames < 200) {
    step();
    ++frames;
  }
  EXPECT_EQ(buggy->lifeState, 1);
  EXPECT_EQ(frames, (full + perStep - 1) / perStep);
  // The template scales its hit points and its damage alike: the buggy
  // drowns in as many steps as a 1000-point one taking the water whole.
  EXPECT_EQ(frames, (1000 + 65) / 66);
  EXPECT_EQ(player->deaths, 1);
  EXPECT_EQ(buggy->wreckTimer, kWreckTime);
  // The wreck burns 10 s (500 frames leave 0 of its time), and goes in the
  // frame after.
  for (int32_t i = 0; i < 500; ++i) {
    step();
    ASSERT_EQ(GameObject_FromHandle(first), buggy) << i;
    ASSERT_NE(buggy->flags & kFlagInUpdateList, 0u) << i;
  }
  step();
  step();
  EXPECT_EQ(GameObject_FromHandle(first), nullptr);
  DynamicObject* again = GameObject_FromHandle(player->vehicle);
  ASSERT_NE(again, nullptr);
  ASSERT_NE(again->AsPlayerVehicle(), nullptr);
  EXPECT_EQ(again->lifeState, 3);
  EXPECT_EQ(again->position.x, checkpoint.x);
  EXPECT_EQ(again->position.z, checkpoint.z);
  EXPECT_EQ(player->deaths, 1);
  EXPECT_TRUE(player->HasSeenHint(55));
}

// The buggy left standing at level 22's start settles on its wheels and
// stays there: its hull touches the ground only where it reaches it.
TEST_F(WorldTest, TheBuggyStandsOnItsWheelsAtTheStartAndDoesNotRise) {
  PlayerController* player = new PlayerController(&world->objects);
  world->level.StartLevel();
  auto* buggy = GameObject_FromHandle(player->vehicle)->AsPlayerVehicle();
  ASSERT_NE(buggy, nullptr);
  const uint8_t* map = Landscape_CurrentMap();
  ASSERT_NE(map, nullptr);
  const auto above = [&] { return buggy->position.y - Landscape_GetHeight(map, buggy->position.x, buggy->position.z); };
  for (int i = 0; i < 250; ++i) {
    ASSERT_STATUS(Catch_Try([&] { world->Tick(20000, 20000); }), 0);
    // From the first second on: on its springs, its wheels (81 below it)
    // on the ground.
    if (i >= 50) {
      ASSERT_GE(above(), 60) << i;
      ASSERT_LE(above(), 100) << i;
    }
  }
  // Nobody drives it: it stays where it stood, give or take its settling.
  EXPECT_LE(std::abs(buggy->position.x) + std::abs(buggy->position.z), 8);
}

// The piloted rocket leaves the buggy and its pilot looks out of it; once
// it has gone off (set off by its pilot after its first 2 s, its life out,
// or flown into the ground) the player drives the buggy again and the
// camera is back behind it in its chase view within a few frames.
TEST_F(WorldTest, OnceThePilotedRocketHasGoneOffTheViewReturnsBehindTheVehicle) {
  struct Case {
    const char* name;
    int flown;  // frames of flight before its end
    std::function<void(GuidedProjectile&)> end;
  };
  const Case cases[] = {
      {"set off after 2 s", 115, [](GuidedProjectile& g) { g.life = 0; }},
      {"its life out", 40, [](GuidedProjectile& g) { g.life = 1; }},
      {"into the ground", 40, [](GuidedProjectile& g) { g.position.y = Wrap16(g.position.y - 2000); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlayerController* player = new PlayerController(&world->objects);
    world->level.StartLevel();
    DynamicObject* buggy = GameObject_FromHandle(player->vehicle);
    ASSERT_NE(buggy, nullptr);
    for (int i = 0; i < 50; ++i) ASSERT_STATUS(Catch_Try([&] { world->Tick(20000, 20000); }), 0);
    Camera* camera = world->objects.GetCamera();
    ASSERT_NE(camera, nullptr);
    ASSERT_EQ(camera->state, kCameraBehind);
    // Launched as the weapon bank launches it: high over the buggy and
    // climbing, so that nothing ahead ends it first.
    const ShortVector at{buggy->position.x, Wrap16(buggy->position.y + 600), buggy->position.z};
    DynamicObject* made = nullptr;
    buggy->SpawnChild(&made, databuilder::kSamplePilotedRocketTemplate, &at);
    auto* rocket = made ? dynamic_cast<GuidedProjectile*>(made) : nullptr;
    ASSERT_NE(rocket, nullptr);
    ASSERT_TRUE(player->TakeControlOf(rocket->handle));
    const ObjectHandle rocketHandle = rocket->handle;
    for (int i = 0; i < c.flown; ++i) ASSERT_STATUS(Catch_Try([&] { world->Tick(20000, 20000); }), 0);
    rocket = dynamic_cast<GuidedProjectile*>(GameObject_FromHandle(rocketHandle));
    ASSERT_NE(rocket, nullptr);
    EXPECT_EQ(player->GetCurrentObject(), rocket);
    EXPECT_EQ(camera->state, kCameraFirstPerson);
    c.end(*rocket);
    for (int i = 0; i < 5; ++i) ASSERT_STATUS(Catch_Try([&] { world->Tick(20000, 20000); }), 0);
    EXPECT_EQ(GameObject_FromHandle(rocketHandle), nullptr);
    EXPECT_EQ(player->GetCurrentObject(), buggy);
    // The fire press that set it off, still held, launches no other.
    EXPECT_GT(player->inputHoldOff, 0);
    ASSERT_NE(camera->followTarget, nullptr);
    EXPECT_EQ(camera->followTarget->GetObject(), buggy);
    EXPECT_EQ(camera->state, kCameraBehind);
    // The eye stands behind the buggy and above it, within the chase
    // view's reach.
    const FloatVector& forward = buggy->GetTransform()->row[2];
    const float dx = float(camera->position.x - buggy->position.x), dz = float(camera->position.z - buggy->position.z);
    EXPECT_LT(dx * forward.x + dz * forward.z, -200.0f);
    EXPECT_LT(std::hypot(dx, dz), 1200.0f);
    EXPECT_GT(camera->position.y, buggy->position.y);
    world->level.StopLevel();
    delete player;
  }
}

// Level 22's herd on a hand clock from a fixed seed: for 20 s the grazers
// only wander, herd, go home and follow trails, and over the whole minute
// none stays in a cell its grid holds blocked (it passes through one within
// a second); the dormant one by the crates sleeps until its first hit and
// thinks its 2 s later; a grazer hit from the vehicle runs from its next
// think and its kin within a quarter of its awareness within 1.6 s; the
// hunter attacks once the vehicle is within its awareness.
TEST_F(WorldTest, Level22sHerdGrazesRunsFromAHitAndItsHunterAttacks) {
  // The sides say who regards whom, as in the game.
  ASSERT_STATUS(SidesModule_Open(), 0);
  ASSERT_STATUS(CreatureBaseModule_Open(), 0);
  PlayerController* player = new PlayerController(&world->objects);
  RandomSeed = 5305;
  world->BeginLevel();
  DynamicObject* vehicle = GameObject_FromHandle(player->vehicle);
  ASSERT_NE(vehicle, nullptr);
  std::vector<ObjectHandle> grazers;
  ObjectHandle hunterHandle = NoObjectHandle, dormantHandle = NoObjectHandle;
  for (DynamicObject* o : Physical(*world)) {
    auto* herd = dynamic_cast<HerdCreature*>(o);
    if (!herd) continue;
    if (herd->templateId == 31)
      hunterHandle = herd->handle;
    else if (herd->wakeDelay < 0)
      dormantHandle = herd->handle;
    else
      grazers.push_back(herd->handle);
  }
  ASSERT_EQ(grazers.size(), 5u);
  const auto herd = [](ObjectHandle h) { return dynamic_cast<HerdCreature*>(GameObject_FromHandle(h)); };
  HerdCreature* hunter = herd(hunterHandle);
  HerdCreature* dormant = herd(dormantHandle);
  ASSERT_NE(hunter, nullptr);
  ASSERT_NE(dormant, nullptr);
  const auto step = [&] { ASSERT_STATUS(Catch_Try([&] { world->Tick(20000, 20000); }), 0); };
  const auto label = [](const HerdCreature* c) { return std::string(c && c->label ? c->label : ""); };
  // The cell of the grid under the creature's centre, unprobed when the
  // grid does not cover it.
  const auto cellUnder = [](const HerdCreature* c) {
    const NavGrid& g = *c->grid;
    const uint32_t dx = uint16_t(uint16_t(c->position.x >> NavGrid::kCellShift) - uint16_t(g.originX));
    const uint32_t dz = uint16_t(uint16_t(c->position.z >> NavGrid::kCellShift) - uint16_t(g.originZ));
    return dx < g.size && dz < g.size ? g.Get(int(dx), int(dz)) : NavGrid::kUnprobed;
  };
  const std::vector<std::string> grazing = {"Wander", "Herding", "Going Home", "Following a trail..."};
  std::vector<ObjectHandle> everyone = grazers;
  everyone.push_back(hunterHandle);
  std::map<ObjectHandle, int> inBlocked;
  for (int frame = 0; frame < 3000; ++frame) {
    step();
    for (ObjectHandle h : everyone) {
      const HerdCreature* c = herd(h);
      if (!c || c->lifeState < 2) continue;
      inBlocked[h] = cellUnder(c) == NavGrid::kBlocked ? inBlocked[h] + 1 : 0;
      ASSERT_LE(inBlocked[h], 50) << "frame " << frame << " at " << c->position.x << ", " << c->position.z;
      if (frame < 1000 && h != hunterHandle) {
        ASSERT_TRUE(std::find(grazing.begin(), grazing.end(), label(c)) != grazing.end())
            << "frame " << frame << ": " << label(c);
      }
    }
    ASSERT_LT(dormant->wakeDelay, 0) << frame;
    ASSERT_EQ(dormant->label, nullptr) << frame;
  }

  // Hit, the dormant grazer thinks 2 s (100 frames) later.
  const DamageRecord hit{10, 2, 0};
  dormant->TakeDamage(hit.amount, &hit, vehicle->handle);
  EXPECT_EQ(dormant->wakeDelay, 2000000);
  for (int frame = 0; frame < 100; ++frame) {
    step();
    ASSERT_EQ(dormant->label, nullptr) << frame;
  }
  step();
  EXPECT_NE(dormant->label, nullptr);

  // The vehicle by the herd; the live grazer with the most kin near it is hit.
  std::vector<HerdCreature*> alive;
  for (ObjectHandle h : grazers)
    if (HerdCreature* c = herd(h); c && c->lifeState == 3) alive.push_back(c);
  ASSERT_FALSE(alive.empty());
  const auto kinOf = [&](const HerdCreature* victim) {
    std::vector<HerdCreature*> kin;
    for (HerdCreature* c : alive) {
      const int64_t dx = c->position.x - victim->position.x, dz = c->position.z - victim->position.z,
                    dy = c->position.y - victim->position.y;
      if (c != victim && dx * dx + dy * dy + dz * dz < 625 * 625) kin.push_back(c);
    }
    return kin;
  };
  HerdCreature* victim = alive[0];
  for (HerdCreature* c : alive)
    if (kinOf(c).size() > kinOf(victim).size()) victim = c;
  const std::vector<HerdCreature*> kin = kinOf(victim);
  vehicle->position = {Wrap16(victim->position.x - 700), victim->position.y, victim->position.z};
  vehicle->velocity = {0, 0, 0};
  victim->TakeDamage(hit.amount, &hit, vehicle->handle);
  step();
  EXPECT_EQ(label(victim), "Run Away");
  std::vector<bool> ran(kin.size(), false);
  for (int frame = 1; frame < 80; ++frame) {
    step();
    for (size_t i = 0; i < kin.size(); ++i) ran[i] = ran[i] || label(kin[i]) == "Run Away";
  }
  for (size_t i = 0; i < kin.size(); ++i) EXPECT_TRUE(ran[i]) << "kin " << i;

  // The vehicle within 2000 of the hunter: it comes for it.
  EXPECT_NE(label(hunter), "Attack");
  vehicle->position = {hunter->position.x, hunter->position.y, Wrap16(hunter->position.z - 2000)};
  bool attacks = false;
  for (int frame = 0; frame < 250 && !attacks; ++frame) {
    step();
    attacks = label(hunter) == "Attack";
  }
  EXPECT_TRUE(attacks);
  CreatureBaseModule_Close();
  SidesModule_Close();
}

// A minute of level 22's herd at each of nine seeds: no grazer dies. The
// fence line is the chaining kind whose touch kills at walking speed, and
// the avoidance only bends the steer (a grazer standing in a blocked cell
// walks on at half speed), so what keeps the herd alive is where its homes
// lie. Disabled for its time, about ten seconds a seed: run it with
// --gtest_also_run_disabled_tests after moving the herd, the fence or the
// avoidance (SEED=n runs that seed alone). Each death prints its place.
TEST_F(WorldTest, DISABLED_Level22sGrazersLiveAMinuteByTheFenceLineAtNineSeeds) {
  ASSERT_STATUS(SidesModule_Open(), 0);
  ASSERT_STATUS(CreatureBaseModule_Open(), 0);
  std::vector<uint32_t> seeds = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  if (const char* one = getenv("SEED")) seeds = {static_cast<uint32_t>(std::strtoul(one, nullptr, 10))};
  const auto herd = [](ObjectHandle h) { return dynamic_cast<HerdCreature*>(GameObject_FromHandle(h)); };
  for (uint32_t seed : seeds) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    PlayerController* player = new PlayerController(&world->objects);
    RandomSeed = seed;
    world->BeginLevel();
    std::vector<ObjectHandle> grazers;
    for (DynamicObject* o : Physical(*world)) {
      auto* c = dynamic_cast<HerdCreature*>(o);
      if (c && c->templateId == databuilder::kSampleGrazerTemplate && c->wakeDelay >= 0) grazers.push_back(c->handle);
    }
    EXPECT_EQ(grazers.size(), 5u);
    std::map<ObjectHandle, std::array<int, 2>> last;
    std::map<ObjectHandle, std::string> lastLabel;
    for (int frame = 0; frame < 3000 && !grazers.empty(); ++frame) {
      ASSERT_STATUS(Catch_Try([&] { world->Tick(20000, 20000); }), 0);
      for (auto h = grazers.begin(); h != grazers.end();) {
        const HerdCreature* c = herd(*h);
        if (c && c->lifeState >= 2) {
          last[*h] = {c->position.x, c->position.z};
          lastLabel[*h] = c->label ? c->label : "";
          ++h;
          continue;
        }
        ADD_FAILURE() << "a grazer dies at frame " << frame << " by " << last[*h][0] << ", " << last[*h][1] << " ("
                      << lastLabel[*h] << ")";
        h = grazers.erase(h);
      }
    }
    world->level.StopLevel();
    delete player;
  }
  CreatureBaseModule_Close();
  SidesModule_Close();
}
