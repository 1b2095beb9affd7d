// The dynamic object: construction and its water flags, template and
// properties, aim point, motion, steering, drawing with height and flash,
// smoke, scorch marks, rays, side kinds and registry marks.
#include "game/objects/DynamicObject.h"

#include <gtest/gtest.h>

#include "ShapeAssembler.h"
#include "game/objects/ObjectFactory.h"
#include "game/objects/Particle.h"
#include "game/player/PlayerController.h"
#include "game/world/Camera.h"
#include "kit/Windows/Net/Net.h"
#include "kit/core/ViewState.h"
#include "tests/game/objects/ObjectFixture.h"

namespace {

namespace db = databuilder;

class DynamicTest : public objecttest::ObjectTest {
 protected:
  DynamicTest() { RandomSeed = 0; }
  std::vector<Particle*> Spawned() { return objecttest::Particles(world->particles); }
  ~DynamicTest() override { NetOwnSlot = 1; }
  // Reads a template's dynamic block into the object.
  // Reads a template's dynamic block into the object; the bytes stay, as a
  // loaded template does, for the profile the object points into.
  void Read(DynamicObject& o, const db::ObjectTemplateData& t) {
    records.push_back(std::make_unique<std::vector<uint8_t>>(db::CreatureBlock({t}).block));
    const std::vector<uint8_t>& bytes = *records.back();
    ByteReader in(bytes.data() + 4, bytes.size() - 4, 0x1103, "Creature");
    o.ReadTemplate(in);
  }
  std::vector<std::unique_ptr<std::vector<uint8_t>>> records;
  static ByteReader Value(const db::Bytes& b) { return ByteReader(b.data(), b.size(), 0x1103, "Level"); }
};

TEST_F(DynamicTest, ConstructionGivesTheOwnHandleFlagsAndWaterFlags) {
  NetOwnSlot = 1;
  DynamicObject dry;
  EXPECT_EQ(Handle_Owner(dry.handle), 1u);
  EXPECT_EQ(dry.flags & 0x1FF, 0x3u | kFlagCollidable | kFlagLiveTarget | kFlagPresent);
  EXPECT_EQ(dry.flags & (kFlagUnderWater | kFlagAboveWater), kFlagAboveWater);  // no map
  PutFlatMap(-10, 5);  // ground -320, water 160: a lake everywhere
  DynamicObject wet;   // at y 0: wholly under
  EXPECT_EQ(wet.flags & (kFlagUnderWater | kFlagAboveWater), kFlagUnderWater);
  PutFlatMap(10, 5);  // ground 320 above the water: a dry cell
  DynamicObject onDryCell;
  EXPECT_EQ(onDryCell.flags & (kFlagUnderWater | kFlagAboveWater), kFlagAboveWater);
}

TEST_F(DynamicTest, TheTemplateGivesHitPointsMassSideItemScaleAndProfile) {
  const struct {
    uint32_t code;
    int32_t side;
  } sides[] = {{0, 0}, {1, 1}, {2, 18}, {3, 2}, {4, 2}, {5, 3}, {20, 18}, {21, 2}, {1000, 2}};
  for (const auto& c : sides) {
    db::ObjectTemplateData t;
    t.dynamic = db::DynamicTemplate{};
    t.dynamic->sideCode = c.code;
    DynamicObject o;
    Read(o, t);
    EXPECT_EQ(o.side, c.side) << c.code;
  }
  db::ObjectTemplateData t;
  t.lists = 0x103;
  t.dynamic = db::DynamicTemplate{};
  t.dynamic->hitPoints = 321;
  t.dynamic->mass = 77;
  t.dynamic->itemId = 174;
  t.dynamic->scale = 900;
  t.dynamic->classParameter = 12;
  t.dynamic->damage[3] = {40, 300};
  DynamicObject o;
  o.scale = 256;
  Read(o, t);
  EXPECT_EQ(o.hitPoints, 321);
  EXPECT_EQ(o.maxHitPoints, 321);
  EXPECT_EQ(o.mass, 77);
  EXPECT_EQ(o.itemId, 174);
  EXPECT_EQ(o.scale, 900);
  EXPECT_EQ(o.classParameter, 12);
  EXPECT_EQ(o.damageProfile[12] | o.damageProfile[13] << 8, 40);
  EXPECT_EQ(o.damageProfile[14] | o.damageProfile[15] << 8, 300);
  EXPECT_FALSE(o.flags & kFlagGhost);
  t.dynamic->itemId = 175;
  t.dynamic->scale = 0;
  DynamicObject p;
  p.scale = 256;
  NetOwnSlot = 2;  // the object's owner is another machine now
  Read(p, t);
  EXPECT_EQ(p.itemId, 0);
  EXPECT_EQ(p.scale, 256);
  EXPECT_TRUE(p.flags & kFlagGhost);
}

TEST_F(DynamicTest, PropertiesSetTheirFieldsAndRefuseUnknownKeys) {
  DynamicObject o;
  struct Case {
    uint32_t key;
    db::Bytes value;
    bool accepted;
  } cases[] = {
      {3, {}, true},
      {4, db::PropertyVector(-5, 6, 700), true},
      {5, db::PropertyU16(900), true},
      {6, db::PropertyI32(2), true},
      {7, db::PropertyU16(1500), true},
      {8, db::PropertyU16(1200), true},
      {9, db::PropertyU16(180), true},
      {10, db::PropertyI32(0x1234), true},
      {11, db::PropertyI32(0x500), true},
      {15, db::PropertyU16(44), true},
      {16, db::PropertyU16(1), false},
  };
  for (Case& c : cases) {
    ByteReader v = Value(c.value);
    EXPECT_EQ(o.SetProperty(c.key, v), c.accepted) << c.key;
  }
  EXPECT_EQ(o.velocity.x, -5);
  EXPECT_EQ(o.velocity.z, 700);
  EXPECT_EQ(o.mass, 900);
  EXPECT_EQ(o.side, 18);
  EXPECT_EQ(o.maxHitPoints, 1500);
  EXPECT_EQ(o.hitPoints, 1200);
  EXPECT_EQ(o.itemId, 0);
  EXPECT_EQ(o.alertRadius1, 0x12);
  EXPECT_EQ(o.alertRadius2, 5);
  EXPECT_EQ(o.classParameter, 44);
  for (int32_t state : {3, 2}) {
    DynamicObject s;
    db::Bytes b = db::PropertyI32(state);
    ByteReader v = Value(b);
    s.SetProperty(12, v);
    EXPECT_EQ(s.lifeState, state);
    EXPECT_EQ((s.flags & kFlagWrecked) != 0, state < 3) << state;
  }
}

TEST_F(DynamicTest, ItemPropertiesKillByTheLocalPlayersInventory) {
  auto run = [&](uint32_t key) {
    auto* o = new DynamicObject;
    db::Bytes b = db::PropertyU16(12);
    ByteReader v = Value(b);
    EXPECT_TRUE(o->SetProperty(key, v));
    return (o->flags & kFlagInUpdateList) == 0;  // killed
  };
  EXPECT_FALSE(run(13));  // no local player: no effect
  EXPECT_FALSE(run(14));
  auto* player = new PlayerController(&Objects());
  EXPECT_FALSE(run(13));
  EXPECT_TRUE(run(14));
  player->SetItemBit(12);
  EXPECT_TRUE(run(13));
  EXPECT_FALSE(run(14));
}

TEST_F(DynamicTest, TheAimHeightFollowsScaleThenTheNamedPoint) {
  DynamicObject o;
  o.scale = 300;
  o.position.y = 1000;
  o.OnCreated();
  EXPECT_EQ(o.aimHeight, 37);
  VertexSlot slots[3]{};
  slots[2].world = {10, 1090, -4};
  ModelContext context{};
  context.vertexSlots = slots;
  context.header.vertexSlots = 3;
  const uint16_t operands[1] = {2};
  IntVector p;
  o.GetPoint(p, context, 10, operands);
  EXPECT_EQ(o.aimHeight, 90);
  EXPECT_EQ(p.y, 1090);
  o.GetPoint(p, context, 9, operands);  // the ground, no map: 0
  EXPECT_EQ(p.y, 0);
  EXPECT_EQ(o.aimHeight, 90);
}

TEST_F(DynamicTest, MotionIntegratesGravityDragMoveAndTurn) {
  DynamicObject o;
  o.velocity = {300, 0, 0};
  o.IntegrateMotion(20000, 8);
  EXPECT_EQ(o.position.x, 5);  // (300 x 625) >> 15
  EXPECT_EQ(o.dirtyMask & 0xC0, 0xC0);
  // Mask 24 moves and turns without drag or gravity.
  DynamicObject m;
  m.velocity = {1000, 2000, -3000};
  m.spin = {0, 40000, 0};
  const Matrix before = m.matrix;
  m.IntegrateMotion(20000, 24);
  EXPECT_EQ(m.velocity.y, 2000);
  EXPECT_EQ(m.spin.y, 40000);
  EXPECT_EQ(m.position.y, (2000 * 625) >> 15);
  EXPECT_NE(m.matrix.row[0].x, before.row[0].x);
  EXPECT_TRUE(m.dirtyMask & 0x10);
  // No spin: the matrix and dirty bit 0x10 stay.
  DynamicObject still;
  still.IntegrateMotion(20000, 16);
  EXPECT_EQ(still.matrix.count, 0u);
  EXPECT_FALSE(still.dirtyMask & 0x10);
  // Gravity: dt >> 10.
  DynamicObject falling;
  falling.IntegrateMotion(20000, 1);
  EXPECT_EQ(falling.velocity.y, -19);
}

TEST_F(DynamicTest, DragBringsSmallSpinsToRestAndSlowsVelocity) {
  for (int32_t s : {1, 2}) {
    DynamicObject o;
    o.spin = {s, 0, 0};
    o.IntegrateMotion(20000, 2);
    EXPECT_EQ(o.spin.x, 0) << s;
  }
  DynamicObject big;
  big.spin = {100000, 0, 0};  // its square passes 32 bits
  big.IntegrateMotion(125000, 2);
  EXPECT_EQ(big.spin.x, 100000 - int32_t((int64_t(100000) * (125000 << 10)) >> 31));
  DynamicObject mid;
  mid.spin = {10000, 0, 0};
  mid.IntegrateMotion(125000, 2);
  EXPECT_EQ(mid.spin.x, 10000 - (((10000LL * (125000 << 10)) >> 31) + 2));
  // Velocity drag at a long step: speed 40000 is beyond i16, so a fast
  // object of speed 20000 on two axes: D is taken whole and the speed falls.
  DynamicObject fast;
  fast.velocity = {20000, 20000, 0};
  fast.IntegrateMotion(125000, 4);
  EXPECT_LT(fast.velocity.x, 20000);
  EXPECT_GE(fast.velocity.x, 0);
  // A squared speed of 2^31 or more stops the object.
  DynamicObject wild;
  wild.velocity = {32767, 32767, 32767};
  wild.IntegrateMotion(20000, 4);
  EXPECT_EQ(wild.velocity.x, 0);
  DynamicObject gentle;
  gentle.velocity = {1000, 0, 0};
  gentle.IntegrateMotion(20000, 4);
  // L 1000, D = ((1000000 >> 12) x 625) >> 15 = 4, f = 995.
  EXPECT_EQ(gentle.velocity.x, 995);
}

TEST_F(DynamicTest, SteeringAddsSpinTowardTheWantedDirection) {
  const FloatVector x{1, 0, 0}, z{0, 0, 1};
  DynamicObject o;
  o.SteerAxisTowards(x, {0.99990f, 0.0141f, 0}, 3000);  // close enough
  EXPECT_EQ(o.spin.x | o.spin.y | o.spin.z, 0);
  // q = z x x = (0, 1, 0): a spin of 0 already counts as turning that way,
  // so a third of the rate; against the present spin the whole rate.
  o.SteerAxisTowards(z, x, 3000);
  EXPECT_EQ(o.spin.y, 1000);
  o.SteerAxisTowards(z, x, 3000);
  EXPECT_EQ(o.spin.y, 2000);
  o.spin.y = -500;
  o.SteerAxisTowards(z, x, 3000);
  EXPECT_EQ(o.spin.y, 2500);
  EXPECT_EQ(o.spin.x, 0);
  DynamicObject away;
  away.SteerAxisTowards(z, {0, 0, -1}, 3000);  // facing away: the flip
  EXPECT_EQ(away.spin.z, -8192);
  away.SteerAxisTowards(z, {0, 0, -1}, 3000);
  EXPECT_EQ(away.spin.z, -16384);
  away.SteerAxisTowards(z, {0, 0, -1}, 3000);  // -24576 is past the band
  away.SteerAxisTowards(z, {0, 0, -1}, 3000);
  EXPECT_EQ(away.spin.z, -24576);
  DynamicObject edge;
  edge.SteerAxisTowards(z, {0.87f, 0, -0.49f}, 3000);  // just below -0.48828125
  EXPECT_EQ(edge.spin.z, -8192);
}

TEST_F(DynamicTest, HighAboveTheGroundTheFogEndIsRaisedForTheObject) {
  PutFlatMap(0, -10);
  DynamicObject o;
  o.graphicId = kNoGraphic;
  o.position.y = 256 + 100;  // e = 100 above ground 0
  RenderView view{};
  view.fogStart = 1000;
  view.fogEnd = 5000;
  // The flash keeps the fog it found: the raised one. Without a Colour
  // record nothing glows.
  o.flashTimer = 100;
  o.flashColour = 3;
  o.Draw(view);
  EXPECT_EQ(o.savedFog[2], 5000u + 400u);
  EXPECT_EQ(view.fogEnd, 5000);  // restored
  EXPECT_EQ(CurrentViewState.fogEnd, 5000);
  o.position.y = 256;  // e = 0: nothing raised
  o.Draw(view);
  EXPECT_EQ(o.savedFog[2], 5000u);
}

TEST_F(DynamicTest, AFlashGlowsInItsColourForHalfASecondOfUpdates) {
  Table(ResourceTable::Colour).Put(55, {0x34, 0x12, 0, 0});
  DynamicObject o;
  o.scale = 100;
  o.position = {0, 0, 1000};
  RenderView view{};
  view.camera.matrix = IdentityMatrix;
  view.fogStart = 2000;
  view.fogEnd = 6000;
  view.fogColour = 0x7777;
  o.flashTimer = 15625;
  o.flashColour = 55;
  o.BeginFlash(view, 32767, 55);
  EXPECT_EQ(view.fogColour, 0x1234u);
  // s = 200, k = (32767 x 200 x 2) >> 15 = 399: the band (1000 - 199, 1200).
  EXPECT_EQ(view.fogStart, 200 - 399 + 1000);
  EXPECT_EQ(view.fogEnd, 1200);
  o.EndFlash(view);
  EXPECT_EQ(view.fogColour, 0x7777u);
  EXPECT_EQ(view.fogStart, 2000);
  EXPECT_EQ(view.fogEnd, 6000);
  // Half a second of updates runs the timer out.
  for (int i = 0; i < 24; ++i) o.Update(20000);
  EXPECT_GT(o.flashTimer, 0);
  o.Update(20000);
  EXPECT_EQ(o.flashTimer, 0);
}

TEST_F(DynamicTest, SmokeRisesFromTheObjectAndSometimesFlashes) {
  SlowdownFactor = 0;  // a slow frame rate: every call emits
  DynamicObject o;
  o.scale = 100;
  o.position = {1000, 50, -1000};
  o.velocity = {0, 40, 0};
  int flashes = 0;
  for (int i = 0; i < 64; ++i) {
    o.flashTimer = 0;
    o.EmitSmoke(20000);
    flashes += o.flashTimer == 15625;
  }
  EXPECT_TRUE(o.dirtyMask & 0x400);
  ASSERT_EQ(Spawned().size(), 64u);
  EXPECT_GT(flashes, 0);
  EXPECT_LT(flashes, 16);
  EXPECT_EQ(o.flashColour, 55);
  for (const Particle* r : Spawned()) {
    EXPECT_EQ(objecttest::JitterKind(r), 9);
    EXPECT_GE(r->position.x, 1000 - 25);
    EXPECT_LT(r->position.x, 1000 + 25);
    EXPECT_EQ(r->position.y, 50);
    EXPECT_EQ(r->velocity.y, 30);
    EXPECT_GE(r->velocity.x, -64);
    EXPECT_LT(r->velocity.x, 64);
  }
  // Large objects smoke kind 10; a fast one leaves its smoke behind it.
  world->particles.Clear();
  o.scale = 300;
  o.velocity = {3200, 0, 0};
  o.EmitSmoke(32000);  // t = 1000: (3200 x 1000) >> 15 = 97 back
  ASSERT_EQ(Spawned().size(), 1u);
  EXPECT_EQ(objecttest::JitterKind(Spawned()[0]), 10);
  EXPECT_EQ(Spawned()[0]->position.x, 1000 - 97);
  // At full detail small objects are thinned: n = (65536 x 100) / (1 x
  // 16384) = 400 for scale 1.
  SlowdownFactor = 65536;
  world->particles.Clear();
  o.scale = 1;
  for (int i = 0; i < 400; ++i) o.EmitSmoke(20000);
  EXPECT_LT(Spawned().size(), 20u);
  // Scale 0 counts as 1 and nothing is scattered.
  o.scale = 0;
  o.velocity = {0, 0, 0};
  SlowdownFactor = 0;
  world->particles.Clear();
  o.EmitSmoke(20000);
  ASSERT_EQ(Spawned().size(), 1u);
  EXPECT_EQ(Spawned()[0]->position.x, 1000);
}

TEST_F(DynamicTest, ScorchingClearsTheShadeOfCellsNearTheObject) {
  PutFlatMap(0, -10);
  auto& map = Table(ResourceTable::Map).Record(0);
  for (uint32_t i = 0; i < 512 * 512; ++i) map[kLandscapeMapCells + 2 * i + 1] = 0xA0;
  DynamicObject o;
  o.position = {128 * 20, 100, 128 * 30};
  o.ScorchGround(5);
  int cleared = 0;
  for (int i = 16; i <= 24; ++i)
    for (int j = 26; j <= 34; ++j) cleared += map[kLandscapeMapCells + 2 * ((i << 9) + j) + 1] == 0;
  EXPECT_GE(cleared, 1);
  EXPECT_LE(cleared, 6);
  o.position.y = 129;  // too high
  RandomSeed = 0;
  std::vector<uint8_t> before = map;
  o.ScorchGround(5);
  EXPECT_EQ(map, before);
}

TEST_F(DynamicTest, ARayAcrossTheShapeHitsIt) {
  db::ShapeAssembler a;
  a.radius = 200;
  a.collisionRadius = 100;
  a.Vertex(0, 0, 0);
  a.CollisionOp(7).CollisionI16(0);  // vertex 0 into its slot
  a.AllSingles();
  a.CollideSphere(100, 0).CollideEnd();
  a.Op(0);
  Table(ResourceTable::Shape).Put(1, a.Build());
  DynamicObject o;
  o.graphicId = 1;
  o.position = {500, 0, 1000};
  Matrix ray = IdentityMatrix;
  CollisionResult r{};
  EXPECT_TRUE(o.TraceRay(r, ray, {500, 0, 0}, 2000));
  CollisionResult miss{};
  EXPECT_FALSE(o.TraceRay(miss, ray, {0, 0, 0}, 2000));
  CollisionResult shortRay{};
  EXPECT_FALSE(o.TraceRay(shortRay, ray, {500, 0, 0}, 800));
  // The ray turned to run along +x.
  ray.RotateY(0x4000);
  CollisionResult along{};
  EXPECT_TRUE(o.TraceRay(along, ray, {-500, 0, 1000}, 2000));
}

TEST_F(DynamicTest, SideKindsAndTheirLookups) {
  const struct {
    int32_t side;
    bool driven;
    int32_t kind;
  } cases[] = {{0, false, 4}, {1, false, 3}, {18, false, 1}, {2, false, 2}, {17, false, 2}, {1, true, 0}};
  for (const auto& c : cases) {
    DynamicObject o;
    o.side = c.side;
    if (c.driven) o.flags |= kFlagPlayerDriven;
    EXPECT_EQ(o.GetSideKind(), c.kind) << c.side;
    EXPECT_EQ(Object_GetSideKind(o.handle), c.kind);
  }
  EXPECT_EQ(Object_GetSideKind(0x08FF0009u), 4);
}

TEST_F(DynamicTest, WaterCellsLieBelowTheWaterLevel) {
  PutFlatMap(-1, 0);
  EXPECT_TRUE(Map_IsWaterCell(Landscape_CurrentMap(), 0, 0));
  PutFlatMap(0, 0);
  EXPECT_FALSE(Map_IsWaterCell(Landscape_CurrentMap(), 0, 0));
  Placement three[3];
  for (Placement& p : three) {
    p.position = {1, 2, 3};
    p.matrix.count = 9;
    p.matrix.row[0] = {0, 0, 0};
  }
  Placement_InitThree(three);
  for (const Placement& p : three) {
    EXPECT_EQ(p.matrix.count, 0u);
    EXPECT_EQ(p.matrix.row[0].x, 1.0f);
    EXPECT_EQ(p.position.z, 3);
  }
}

class Dispensing final : public DynamicObject {
 public:
  Dispenser* AsDispenser() override { return reinterpret_cast<Dispenser*>(this); }
};

TEST_F(DynamicTest, LevelObjectsTakeRegistryIndicesAndMarkedOnesGo) {
  world->level.MarkDestroyed(1, false);
  world->level.MarkDestroyed(2, false);
  DynamicObject runtime;  // level index -1: none
  runtime.AssignRegistryIndex();
  EXPECT_EQ(runtime.registryIndex, -1);
  DynamicObject first, marked;
  Dispensing dispenser;
  for (DynamicObject* o : {&first, &marked, static_cast<DynamicObject*>(&dispenser)}) {
    o->levelIndex = 0;
    o->AssignRegistryIndex();
  }
  EXPECT_EQ(first.registryIndex, 0);
  EXPECT_EQ(marked.registryIndex, 1);
  EXPECT_EQ(dispenser.registryIndex, 2);
  EXPECT_TRUE(first.flags & kFlagLiveTarget);
  EXPECT_FALSE(marked.flags & kFlagLiveTarget);    // killed
  EXPECT_TRUE(dispenser.flags & kFlagLiveTarget);  // a dispenser stays
  // The counter runs on past the set's 128 without wrapping onto marks.
  world->level.registryCounter = 257;
  DynamicObject late;
  late.levelIndex = 3;
  late.AssignRegistryIndex();
  EXPECT_EQ(late.registryIndex, 257);
  EXPECT_TRUE(late.flags & kFlagLiveTarget);
  (void)dispenser;
}

TEST_F(DynamicTest, WithoutWavesTheWaterSurfaceIsTheLevelEvenOverHigherGround) {
  PutFlatMap(0, 3);
  const void* map = Landscape_CurrentMap();
  EXPECT_EQ(Water_GetSurfaceHeight(map, 100, 200, 50, 0, 500), 96);
  EXPECT_EQ(Water_GetSurfaceHeight(map, 100, 200, 50, 0x40, 500), 96);  // ground above: the level
  int differs = 0;
  for (int16_t x = 0; x < 2000; x += 100) {
    const int16_t h = Water_GetSurfaceHeight(map, x, 0, 77, 0x40, -200);
    EXPECT_GE(h, -200);
    differs += h != 96;
  }
  EXPECT_GT(differs, 0);
}

}  // namespace
