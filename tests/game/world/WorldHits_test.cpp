// The world's hits, blasts, particle collisions and the debug menu's
// collect command, on objects of the test's own tables.
#include <gtest/gtest.h>

#include <algorithm>

#include "GraphicRecordWriter.h"
#include "ShapeAssembler.h"
#include "game/creatures/WorkerCreature.h"
#include "game/landscape/LandscapeLevel.h"
#include "game/machines/ItemStation.h"
#include "game/machines/Pickup.h"
#include "game/multiplayer/Multiplayer.h"
#include "game/navigation/ObjectAiTarget.h"
#include "game/objects/AiTarget.h"
#include "game/objects/Particle.h"
#include "game/player/PlayerController.h"
#include "game/player/PlayerVehicle.h"
#include "game/world/Camera.h"
#include "game/world/DemoMode.h"
#include "game/world/World.h"
#include "kit/Windows/Graph2D/Renderer.h"
#include "kit/Windows/Graph2D/Texture.h"
#include "kit/core/Catch.h"
#include "support/Frame.h"
#include "support/RecordingPeer.h"
#include "tests/game/objects/ObjectFixture.h"

namespace {

using namespace objecttest;

// Places a few objects by hand, makes one call on the world (a hit, a blast, a collision, the
// collect command, a tick or a drawn view) and reads back what it left: statistics, particles,
// life states, sent messages or pixels. The fixture's helpers make the objects and fill the
// resource tables, and a record has to be in its table before the call that looks it up. The log
// of sent messages and switches such as DemoMode and NetSessionActive are globals shared between
// tests, so the log is emptied in set-up and the tests put the switches back themselves.
class WorldHitsTest : public ObjectTest {
 protected:
  void SetUp() override { testsupport::SentLog().clear(); }
  std::vector<Particle*> Spawned() { return Particles(world->particles); }
  template <class T = DynamicObject>
  T* At(int16_t x, int16_t y, int16_t z) {
    // The tests only borrow the pointer and never delete the object. The y given is a plain world
    // coordinate, not a height above the ground.
    auto* o = new T;
    o->position = {x, y, z};
    return o;
  }
  // An empty level record in Level slot 0, in its loaded form.
  void PutEmptyLevel() {
    databuilder::RelocatableBlock r = databuilder::LevelBlock({databuilder::LevelData{}});
    Table(ResourceTable::Level).Put(0, std::move(r.block));
    // The block was moved into the table, so Keep takes the table's own record; r.block no longer
    // holds it.
    Keep(Table(ResourceTable::Level).Record(0));
  }
  static bool Contains(const std::vector<DynamicObject*>& v, DynamicObject* o) {
    return std::find(v.begin(), v.end(), o) != v.end();
  }
};

constexpr DamageRecord kDamage{40, 1, 0};

// A target of a kind and a point, with no object behind it.
struct PointTarget : AiTarget {
  // With no object handle, a hit can go only by the kind and the point. Clone gives null, so this
  // target is no use to a caller that needs a copy to keep.
  PointTarget(uint32_t kind, ShortVector at) : AiTarget(NoObjectHandle, at, kind) {}
  AiTarget* Clone() override { return nullptr; }
};

TEST_F(WorldHitsTest, AnObjectHitCountsTheShotTheParticleTheDamageAndTheHit) {
  DynamicObject* victim = At(100, 0, 0);
  victim->side = 1;  // side kind 3
  DynamicObject* shooter = At(0, 0, 0);
  shooter->SetFlags(kFlagPlayerDriven);  // side kind 0
  ObjectAiTarget aimed(victim->handle);
  aimed.Refresh();
  World_ApplyHit(kDamage, aimed, shooter->handle);
  const MissionStats& stats = *world->level.stats;
  EXPECT_EQ(stats.counts[1][0], 1u);
  // Row 1 counts shots and the rows from 2 on count hits by the victim's side kind, here 2 + 3 =
  // 5. The column is the shooter's side kind, 0.
  EXPECT_EQ(stats.counts[2 + 3][0], 1u);
  ASSERT_EQ(Spawned().size(), 1u);
  EXPECT_EQ(JitterKind(Spawned()[0]), 2);
  EXPECT_EQ(Spawned()[0]->position.x, 100);
  // A target whose object is gone counts the shot only.
  ObjectAiTarget gone(NoObjectHandle);
  World_ApplyHit(kDamage, gone, shooter->handle);
  EXPECT_EQ(stats.counts[1][0], 2u);
  EXPECT_EQ(Spawned().size(), 1u);
}

TEST_F(WorldHitsTest, FurnitureAndGroundHits) {
  PointTarget furniture(kAiTargetPosition, {300, 0, -200});
  World_ApplyHit(kDamage, furniture, NoObjectHandle);
  ASSERT_EQ(Spawned().size(), 1u);
  EXPECT_EQ(JitterKind(Spawned()[0]), 2);

  // The ground: the cell's corner type picks the surface kind, which
  // becomes a bouncing kind scattered with amount 256 (one chip at any
  // detail); a kind-2 particle one time in four. Water's kind 5 bounces
  // nothing.
  PutFlatMap(0, -10);
  std::vector<uint8_t>& map = Table(ResourceTable::Map).Record(0);
  // The cell's high byte is its corner type, 2, and its low byte the height, 0. The point (10, 10)
  // lies in this cell, so surfaceTable[2] decides what a ground hit throws up.
  LandscapeMap_SetCell(map.data(), 0, 0, 0x0200);
  LandscapeLevel.surfaceTable[2] = 6;
  PointTarget ground(kAiTargetPoint, {10, 0, 10});
  world->particles.Clear();
  for (int i = 0; i < 400; ++i) World_ApplyHit(kDamage, ground, NoObjectHandle);
  size_t puffs = 0;
  for (const Particle* p : Spawned()) {
    EXPECT_EQ(JitterKind(p), 2);
    ++puffs;
  }
  // 400 hits at one in four give about 100 puffs with a standard deviation near 9, so bounds of 60
  // and 140 leave over four deviations either way for the random sequence.
  EXPECT_GT(puffs, 60u);
  EXPECT_LT(puffs, 140u);
  LandscapeLevel.surfaceTable[2] = 2;
  world->particles.Clear();
  World_ApplyHit(kDamage, ground, NoObjectHandle);
  size_t chips = 0;
  // The same hit may also leave a kind-2 puff, one time in four, so only the bouncing sprites are
  // counted.
  for (const Particle* p : Spawned())
    if (const auto* chip = dynamic_cast<const BouncingSprite*>(p)) {
      ++chips;
      EXPECT_EQ(chip->sprite, &particle_templates::kBouncing[2]);
      EXPECT_EQ(chip->shadow, 256u);
    }
  EXPECT_EQ(chips, 1u);
  // One furniture hit, 400 hits on the first surface and one on the second make 402. Shots without
  // a shooter are counted in column 0 as well.
  EXPECT_EQ(world->level.stats->counts[1][0], 402u);
}

TEST_F(WorldHitsTest, CollectEverythingGivesTakesAndDestroys) {
  PlayerController player(&Objects());
  auto* vehicle = At<PlayerVehicle>(0, 0, 0);
  player.vehicle = vehicle->handle;
  auto* plain = At(100, 0, 0);
  plain->itemId = 12;
  auto* key = At(200, 0, 0);
  key->templateId = 18;
  key->itemId = 30;
  auto* station = At<ItemStation>(300, 0, 0);
  station->offered.Add(5);
  station->offered.Add(174);
  // 174 and 175 stand on either side of the limit for items: the first is given to the player, the
  // second is passed over.
  station->offered.Add(175);
  auto* enemy = At(400, 0, 0);
  enemy->side = 18;
  auto* spared = At(500, 0, 0);
  spared->side = 18;
  // Apart from its place, this object differs from the enemy only in its template, so template 15
  // alone is what spares it.
  spared->templateId = 15;
  auto* worker = At<WorkerCreature>(600, 0, 0);
  worker->itemId = 40;
  worker->flags |= kFlagControllable;
  auto* pickup = new Pickup;
  pickup->templateId = 9;
  pickup->index = 7;
  pickup->position = {700, 0, 0};
  pickup->SetInDrawList(true);
  for (DynamicObject* d : std::vector<DynamicObject*>{vehicle, plain, key, station, enemy, spared, worker})
    d->SetInDrawList(true);
  Objects().currentDraw->Append(&pickup->drawNode);
  world->level.loadedLevel = 4;

  world->CollectEverything(false);
  // The station's offered items and the worker's item.
  for (uint32_t id : {5u, 174u, 40u}) EXPECT_TRUE(player.HasItem(id)) << id;
  EXPECT_FALSE(player.HasItem(12));
  ItemSet& said = player.panels.saidOnce;
  EXPECT_TRUE(said.Contains(30));
  EXPECT_FALSE(said.Contains(175));  // no item: never held
  EXPECT_FALSE(said.Contains(12));
  EXPECT_LT(enemy->lifeState, 3);
  EXPECT_EQ(spared->lifeState, 3);
  EXPECT_EQ(vehicle->heldObjects.GetMember(0), worker);
  // The empty second slot shows that the worker is the only object the vehicle took aboard.
  EXPECT_EQ(vehicle->heldObjects.GetMember(1), nullptr);
  EXPECT_TRUE(world->level.IsPickupTaken(7));
  ASSERT_FALSE(Spawned().empty());
  EXPECT_NE(dynamic_cast<PlainSprite*>(Spawned().back()), nullptr);
  EXPECT_EQ(Spawned().back()->position.x, 700);

  // With give all, every dynamic object's item too.
  world->CollectEverything(true);
  EXPECT_TRUE(player.HasItem(12));
  EXPECT_TRUE(said.Contains(12));
}

TEST_F(WorldHitsTest, CollectEverythingWithoutAPlayerDoesNothing) {
  auto* enemy = At(400, 0, 0);
  enemy->side = 18;
  enemy->SetInDrawList(true);
  world->CollectEverything(true);
  EXPECT_EQ(enemy->lifeState, 3);
}

TEST_F(WorldHitsTest, ExplosionsAreSentOnlyWhenTheyHitGhostsAndSendIsSet) {
  // Messages leave only in a session.
  struct InSession {
    InSession() { NetSessionActive = 1; }
    // Ending the session in a destructor also covers an ASSERT that returns early; otherwise the
    // flag would stay set for the tests that follow.
    ~InSession() { NetSessionActive = 0; }
  } session;
  testsupport::SentLog().clear();
  const BlastRecord blast{{100, 2, 0}, 50, 800, 10};
  auto* local = At(100, 0, 0);
  local->SetFlags(kFlagCollidable);
  auto sent = [] {
    int n = 0;
    // Counting by type keeps other messages out of the sum. The payload check below still relies
    // on the explosion being the last message in the log.
    for (const MpSent& m : testsupport::SentLog()) n += m.type == kNetMsgExplosion;
    return n;
  };
  // Three blasts take the two conditions apart: sending asked for but no ghost there, a ghost but
  // sending not asked for, then both. Only the last may send.
  world->Explode(blast, {0, 0, 0}, 0x01020304, true);
  EXPECT_EQ(sent(), 0);
  auto* ghost = At(300, 0, 0);
  ghost->SetFlags(kFlagGhost | kFlagCollidable);
  world->Explode(blast, {0, 0, 0}, 0x01020304, false);
  EXPECT_EQ(sent(), 0);
  world->Explode(blast, {-5, 6, 7}, 0x01020304, true);
  ASSERT_EQ(sent(), 1);
  // Twenty bytes, each number low byte first: the third argument 0x01020304, the point as three
  // 16-bit values (-5 is 0xFFFB), then the blast's own numbers, where 800 is 0x0320.
  const std::vector<uint8_t> expected = {4, 3, 2, 1, 0xFB, 0xFF, 6, 0, 7, 0, 100, 0, 2, 0, 50, 0, 0x20, 0x03, 10, 0};
  EXPECT_EQ(testsupport::SentLog().back().payload, expected);
}

class CountingParticle final : public Particle {
 public:
  CountingParticle() : Particle(3, {0, 0, 0}, nullptr, NoObjectHandle, 0) {}
  void Draw(RenderView&) override {}
  int32_t Collide(const ShortVector&) override { return 0; }
  // Keeps each object together with the radius it was reported with, so the test can tell both who
  // was hit and how the hit was measured.
  bool OnHitObject(DynamicObject* object, int32_t radius) override {
    hits.push_back({object, radius});
    return true;
  }
  std::vector<std::pair<DynamicObject*, int32_t>> hits;
};

TEST_F(WorldHitsTest, ParticlesHitTheObjectAtTheMinimumRadiusSkippingTheirOwner) {
  databuilder::ShapeAssembler a;
  a.radius = 100;
  a.collisionRadius = 50;
  a.Vertex(0, 0, 0);
  a.CollisionOp(7).CollisionI16(0);
  a.AllSingles();
  a.CollideSphere(50, 0).CollideEnd();
  a.Op(0);
  Table(ResourceTable::Shape).Put(1, a.Build());
  auto make = [&](int16_t x) {
    DynamicObject* o = At(x, 0, 0);
    // Graphic 1 is the shape put in the table above, whose collision sphere has a radius of 50.
    // The non-zero scale matters too: the last case clears it and the hit is gone.
    o->graphicId = 1;
    o->collisionRadius = 50;
    o->scale = 60;
    o->SetFlags(kFlagCollidable);
    return o;
  };
  DynamicObject* owner = make(0);
  DynamicObject* target = make(400);
  CountingParticle p;
  p.owner = owner->handle;
  p.position = {500, 0, 0};
  // The target's sphere covers x from 350 to 450, and the particle at 500 with the point 400
  // reaches into it. The radius reported is the 8 passed in here.
  EXPECT_TRUE(world->CollideParticle(&p, {400, 0, 0}, 8));
  ASSERT_EQ(p.hits.size(), 1u);
  EXPECT_EQ(p.hits[0].first, target);
  EXPECT_EQ(p.hits[0].second, 8);
  // The owner alone is never hit; nor is an object without a scale.
  p.hits.clear();
  // From 50 to 100 the particle is at the edge of its owner's sphere and far short of the target's
  // 350, so a hit could only be on the owner.
  p.position = {50, 0, 0};
  EXPECT_FALSE(world->CollideParticle(&p, {100, 0, 0}, 8));
  // The path is the one that hit before; only the scale has changed.
  target->scale = 0;
  p.position = {500, 0, 0};
  EXPECT_FALSE(world->CollideParticle(&p, {400, 0, 0}, 8));
  EXPECT_TRUE(p.hits.empty());
}

TEST_F(WorldHitsTest, AttractModeFollowsAWandererAboveTheFirstStartPoint) {
  PutFlatMap(3, -10);                                               // ground 3 << 5 = 96
  // Two 16-bit values, low byte first: 0x0110 is 272 and 0xFE20 is -480.
  Table(ResourceTable::Position).Put(0, {0x10, 0x01, 0x20, 0xFE});  // (272, -480)
  databuilder::ObjectTemplateData camera;
  camera.typeMinusOne = 15;
  camera.lists = 0;
  camera.dynamic = databuilder::DynamicTemplate{};
  PutTemplate(1, camera);
  PlayerController player(&Objects());
  DemoMode = 1;
  PutEmptyLevel();
  // Without a wanderer's template nothing is placed; the next tick retries.
  world->Tick(20000, 20000);
  EXPECT_EQ(world->attractWanderer, nullptr);
  databuilder::ObjectTemplateData wanderer;
  wanderer.typeMinusOne = 2;
  wanderer.dynamic = databuilder::DynamicTemplate{};
  PutTemplate(52, wanderer);
  world->Tick(20000, 20000);
  ASSERT_NE(world->attractWanderer, nullptr);
  EXPECT_EQ(world->attractWanderer->position.x, 272);
  EXPECT_EQ(world->attractWanderer->position.z, -480);
  // The flat map's ground is at 96 and the wanderer starts 512 above it, at 608.
  EXPECT_EQ(world->attractWanderer->position.y, 96 + 512);
  Camera* cam = Objects().GetCamera();
  ASSERT_NE(cam, nullptr);
  ASSERT_NE(cam->followTarget, nullptr);
  EXPECT_EQ(cam->followTarget->handle, static_cast<DynamicObject*>(world->attractWanderer)->handle);
  EXPECT_EQ(cam->trackFlag, 0u);
  EXPECT_EQ(cam->eye.presetIndex, 0);
  EXPECT_EQ(cam->look.presetIndex, 0);
  DemoMode = 0;
}

TEST_F(WorldHitsTest, TheFlashIsAQuadOverTheWholeView) {
  std::vector<uint8_t> texels(2048 * 64 + 512, 1);
  const TextureMemoryArea saved = TextureMemory;
  TextureMemory = {texels.data(), uint32_t(texels.size())};
  const TextureEntry entry{0, 0, 0, 0, 0, 32, 64, 64, 0, 0};
  // Every 16-bit palette entry is 0x5555, so whatever texel is drawn leaves a pixel other than 0,
  // which is what the count below looks for.
  const std::vector<uint8_t> palette(512, 0x55);
  for (int16_t id : {554, 555, 556, 557, 558, 559})
    Table(ResourceTable::Graphic)
        .Put(id, databuilder::GraphicRecordWriter().Entry(entry).Tail(palette.data(), palette.size()).Bytes());
  Table(ResourceTable::Shade).Put(14, {255, 255, 255, 0});

  testsupport::TestFrame frame(64, 48, platform::PixelFormat::Rgb565);
  Renderer* renderer = nullptr;
  ASSERT_STATUS(Catch_Try([&] { renderer = Graph2D_CreateRenderer({&frame.display, 16, 0, 0}); }), 0);
  RenderView view{};
  view.drawList = renderer;
  view.camera = {{0, 0, 0}, IdentityMatrix};
  view.clipWidth = 64;
  view.clipHeight = 48;
  // Clears the frame, draws the view once and counts the pixels that are no longer 0. Each call
  // also moves a running flash on by one step, so two calls in a row do not draw the same thing.
  auto lit = [&] {
    frame.FillWords(0);
    renderer->Reset();
    EXPECT_STATUS(Catch_Try([&] {
                    world->RenderView(view, renderer);
                    renderer->Flush();
                  }),
                  0);
    int n = 0;
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 64; ++x) n += frame.At(uint32_t(x), uint32_t(y)) != 0;
    return n;
  };
  EXPECT_EQ(lit(), 0);
  world->FlashNear(nullptr, 0, 0);
  EXPECT_EQ(lit(), 64 * 48);
  EXPECT_FALSE(frame.Save("world-flash").empty());
  // Without the frame's graphic the step runs on and nothing is drawn.
  Table(ResourceTable::Graphic).Remove(555);
  EXPECT_EQ(lit(), 0);
  // The flash began at step 1 and the covered frame moved it to 2. Step 2 wanted graphic 555, drew
  // nothing without it and still went on to 3.
  EXPECT_EQ(world->flashStep, 3u);
  // The renderer was made on the frame's display, so it goes while the frame still exists.
  Graph2D_DeleteRenderer(renderer);
  // The texels belong to this test, so the global must stop pointing at them before they are
  // freed.
  TextureMemory = saved;
}

}  // namespace
