#include "game/landscape/Furniture.h"

#include <gtest/gtest.h>

#include "FurnitureFixture.h"
#include "game/base/GameClock.h"
#include "game/landscape/LandscapeHooks.h"
#include "game/machines/FurnitureTrigger.h"
#include "kit/core/ViewState.h"
#include "kit/model/ModelRender.h"
#include "platform/Fault.h"

using namespace landscapetest;

namespace {

constexpr int16_t At(uint32_t index) { return static_cast<int16_t>(index << 7); }

class FurnitureReactionTest : public FurnitureTest {
 protected:
  FurnitureReactionTest() {
    PutSphere(5, 100);
    PutSphere(6, 400);
    // 1 burns, 2 explodes (reaction 9), 3 breaks, 4 is removed (immune), 5 is
    // inert (reaction 42), 6 explodes into a wreck (reaction 3), 7 drops
    // (reaction 32, the big shape), 8 has no shape, 9 chains, 32.. drop.
    std::map<uint8_t, FurnitureKind> kinds = {{1, {5, 7}},  {2, {5, 9}},   {3, {5, 0}},   {4, {5, 2}},
                                              {5, {5, 42}}, {6, {5, 3}},   {7, {6, 32}},  {8, {99, 0}},
                                              {9, {5, 14}}, {253, {5, 0}}, {254, {5, 0}}, {255, {5, 0}}};
    for (uint8_t k = 0; k < 10; ++k) kinds[static_cast<uint8_t>(32 + k)] = {5, static_cast<uint8_t>(32 + k)};
    Kinds(kinds);
  }
};

TEST_F(FurnitureReactionTest, ABurningPieceGoesThroughItsThreeStagesAndBurnsOut) {
  // The neighbour breaks when the blast reaches it.
  Pieces({{10, 10, 0, 1}, {11, 10, 0, 3}});
  uint8_t* burn = Entry(10, 10);
  const DamageRecord fire{600, 2, 0};
  // First hit: damage 1 and sound 6; the sequence stops there.
  EXPECT_EQ(Landscape_HitFurniture(At(10), At(10), fire), 1);
  FurnitureAction_UpdateAll(0);
  EXPECT_EQ(burn[2] & 3, 1);
  EXPECT_EQ(Sounds(), std::vector<uint32_t>{6});
  EXPECT_EQ(Actions(), 0);

  // Second: damage 2 at once and a burst; sound 11 after 0.1 s, then blast B
  // (which sets the neighbour off) and glow 1.
  EXPECT_EQ(Landscape_HitFurniture(At(10), At(10), fire), 1);
  FurnitureAction_UpdateAll(0);
  EXPECT_EQ(burn[2] & 3, 2);
  // The burst of burning pieces and its eight fireballs.
  EXPECT_GE(ParticlesOf<HeavyBouncer>(), 1u);
  EXPECT_EQ(ParticlesOf<BurstSprite>(), 8u);
  // A hit during the action starts none.
  EXPECT_EQ(Landscape_HitFurniture(At(10) + 5, At(10), fire), 1);
  EXPECT_EQ(Actions(), 1);
  FurnitureAction_UpdateAll(99999);
  EXPECT_EQ(Sounds(), (std::vector<uint32_t>{6, 6}));  // the hit's, the burst's
  FurnitureAction_UpdateAll(1);
  EXPECT_EQ(Sounds(), (std::vector<uint32_t>{6, 6, 11, 11}));  // the neighbour's break sound
  EXPECT_NE(FurnitureAction_Find(Furniture_Key(At(11), At(10))), nullptr);
  ASSERT_EQ(ParticlesOf<GlowSprite>(), 1u);
  EXPECT_EQ(FurnitureAction_Find(Furniture_Key(At(10), At(10))), nullptr);
  const BlastRecord& b = FurnitureBlastB;
  EXPECT_EQ(reinterpret_cast<const BlastRecord*>(FurnitureBurn[7].argument), &b);
  EXPECT_EQ(b.damage.amount, 3000);
  EXPECT_EQ(b.damage.kind, 9);
  EXPECT_EQ(b.innerRadius, 50);
  EXPECT_EQ(b.outerRadius, 1024);
  EXPECT_EQ(b.push, 500);

  // Third: damage 3 and the flash; 5 s later burning, counting 7 s down.
  EXPECT_EQ(Landscape_HitFurniture(At(10), At(10), fire), 1);
  FurnitureAction_UpdateAll(0);
  EXPECT_EQ(burn[2] & 3, 3);
  FurnitureAction_UpdateAll(4999999);
  EXPECT_FALSE(burn[2] & kFurnitureBurning);
  FurnitureAction_UpdateAll(1);
  EXPECT_TRUE(burn[2] & kFurnitureBurning);
  FurnitureAction* a = FurnitureAction_Find(Furniture_Key(At(10), At(10)));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->burnCountdown, 7000000);
  EXPECT_EQ(a->step, nullptr);  // ended, kept for its countdown
  FurnitureAction_UpdateAll(6999999);
  EXPECT_EQ(FurnitureAction_Find(Furniture_Key(At(10), At(10))), a);
  FurnitureAction_UpdateAll(1);
  EXPECT_EQ(FurnitureAction_Find(Furniture_Key(At(10), At(10))), nullptr);

  // Fourth: only StopWhenGone runs; no stage is left above 3.
  SoundEffect_DestroyAll();
  EXPECT_EQ(Landscape_HitFurniture(At(10), At(10), fire), 1);
  FurnitureAction_UpdateAll(0);
  EXPECT_TRUE(Sounds().empty());
  EXPECT_EQ(burn[2] & 3, 3);
  EXPECT_EQ(FurnitureAction_Find(Furniture_Key(At(10), At(10))), nullptr);
}

TEST_F(FurnitureReactionTest, HalfTheThresholdReactsHalfTheTime) {
  Pieces({{10, 10, 0, 3}});
  // Break: threshold 1000; 540 of fire less the profile's 40 is 500, so a
  // draw up to 32767 reacts.
  const DamageRecord half{540, 2, 0};
  RandomSeed = 4321;
  int expected = 0;
  for (int k = 0; k < 400; ++k) expected += FixMath_Random() <= 32767;
  RandomSeed = 4321;
  int reacted = 0;
  for (int k = 0; k < 400; ++k) {
    reacted += Landscape_HitFurniture(At(10), At(10), half);
    FurnitureAction_StopAll();
  }
  EXPECT_EQ(reacted, expected);
  EXPECT_GT(reacted, 150);
  EXPECT_LT(reacted, 250);
}

TEST_F(FurnitureReactionTest, ImmuneInertAndWreckedKindsNeverReactToDamage) {
  Pieces({{10, 10, 0, 4}, {12, 10, 0, 5}, {14, 10, 0, 253}, {16, 10, 0, 254}, {18, 10, 0, 255}});
  for (uint8_t kind = 0; kind < 10; ++kind) {
    const DamageRecord hard{30000, kind, 0};
    for (uint32_t i : {10u, 12u, 14u, 16u, 18u}) EXPECT_EQ(Landscape_HitFurniture(At(i), At(10), hard), 0) << i;
  }
  EXPECT_EQ(Actions(), 0);
  // A trigger starts the immune kind's removal; the inert one stays.
  Landscape_TriggerFurniture(At(12), At(10));
  EXPECT_EQ(Actions(), 0);
  EXPECT_EQ(Landscape_GetFurnitureItem(At(12), At(10)), 0);
  Landscape_TriggerFurniture(At(10), At(10));
  EXPECT_EQ(Actions(), 1);
  Run(520000);
  EXPECT_EQ(Entry(10, 10)[3], 0);
  EXPECT_EQ(Actions(), 0);
}

TEST_F(FurnitureReactionTest, TheRunnerStopsWhenThePieceGoesAndKeepsOneActionPerKey) {
  Pieces({{10, 10, 0, 3}});
  EXPECT_EQ(FurnitureAction_Start(At(10), At(10), FurnitureBreak), 1);
  EXPECT_EQ(FurnitureAction_Start(At(10) + 100, At(10) + 7, FurnitureBreak), 0);  // the same key
  FurnitureAction_UpdateAll(0);
  EXPECT_EQ(Sounds(), std::vector<uint32_t>{11});
  Entry(10, 10)[3] = 0;  // gone before its effect
  FurnitureAction_UpdateAll(500000);
  EXPECT_EQ(Actions(), 0);
  EXPECT_EQ(world->particles.Count(), 0u);

  // A failed allocation starts nothing.
  platform::InjectFault(platform::FaultKind::MemoryAlloc, 1, platform::kFail);
  EXPECT_EQ(FurnitureAction_Start(At(10), At(10), FurnitureBreak), 0);
  platform::ClearFaults();
  EXPECT_EQ(Actions(), 0);

  // Level stop frees every action.
  EXPECT_EQ(FurnitureAction_Start(At(10), At(10), FurnitureRemove), 1);
  EXPECT_EQ(FurnitureAction_Start(At(20), At(10), FurnitureRemove), 1);
  EXPECT_STATUS(Landscape_StopLevel(), 0);
  EXPECT_EQ(Actions(), 0);
}

TEST_F(FurnitureReactionTest, WrecksTurnScorchAndTakeARandomDamage) {
  Pieces({{10, 10, 0, 6}, {20, 10, 0, 3}});
  for (uint32_t i : {10u, 20u}) LandscapeMap_SetVertex(Map(), i, 10, LandscapeMap_Vertex(Map(), i, 10) | 0xF000);
  EXPECT_EQ(Landscape_HitFurniture(At(10), At(10), {5000, 2, 0}), 1);
  Landscape_TriggerFurniture(At(20), At(10));
  FurnitureAction_UpdateAll(0);
  RandomSeed = 99;
  const uint32_t orientation = static_cast<uint32_t>(FixMath_Random()) & 15;
  RandomSeed = 99;
  FurnitureAction_UpdateAll(1000000);
  // The explosion's wreck: kind 253, a random orientation, its cell scorched.
  EXPECT_EQ(Entry(10, 10)[3], 253);
  EXPECT_EQ(Entry(10, 10)[2] >> 4, orientation);
  EXPECT_EQ(LandscapeMap_Vertex(Map(), 10, 10) & 0xF000, 0);
  // The break's: kind 255.
  EXPECT_EQ(Entry(20, 10)[3], 255);
  EXPECT_EQ(LandscapeMap_Vertex(Map(), 20, 10) & 0xF000, 0);
  EXPECT_EQ(Actions(), 0);
}

TEST_F(FurnitureReactionTest, DropsHandTheirItemAndAmountToThePickups) {
  std::vector<Piece> pieces;
  for (uint32_t k = 0; k < 10; ++k) pieces.push_back({20 + 2 * k, 20, 0, static_cast<uint8_t>(32 + k)});
  Pieces(pieces);
  for (uint32_t k = 0; k < 10; ++k) Landscape_TriggerFurniture(At(20 + 2 * k), At(20));
  FurnitureAction_UpdateAll(0);
  // Without a local player the held-item choices take their other item.
  const uint32_t expected[10][2] = {{14, 1},  {15, 1}, {16, 1}, {37, 4},  {170, 4},
                                    {168, 4}, {28, 4}, {29, 4}, {171, 4}, {4, 1000}};
  const std::vector<Pickup*> made = Pickups();
  ASSERT_EQ(made.size(), 10u);
  for (uint32_t k = 0; k < 10; ++k) {
    EXPECT_EQ(made[k]->kind, expected[k][0]) << k;
    EXPECT_EQ(made[k]->amount, expected[k][1]) << k;
    EXPECT_EQ(made[k]->position.x, At(20 + 2 * k));
    EXPECT_EQ(made[k]->position.z, At(20));
    // Not of the level record: no number in the taken set.
    EXPECT_EQ(made[k]->index, -1);
    EXPECT_EQ(Entry(20 + 2 * k, 20)[3], 0);
  }
}

TEST_F(FurnitureReactionTest, WithItsHooksEmptyTheGroundStillReactsButSetsNothingOff) {
  // As in a set-up that uses the ground without a world: the pieces change
  // as ever, and nothing above the ground is called.
  const LandscapeHooks kept = Landscape_Hooks;
  Landscape_Hooks = {};
  Pieces({{10, 10, 0, 1}, {20, 20, 0, 35}, {30, 30, 0, 2}});
  const DamageRecord fire{600, 2, 0};
  for (int hit = 0; hit < 2; ++hit) {
    EXPECT_EQ(Landscape_HitFurniture(At(10), At(10), fire), 1);
    FurnitureAction_UpdateAll(0);
  }
  Landscape_TriggerFurniture(At(20), At(20));
  Landscape_TriggerFurniture(At(30), At(30));
  for (int k = 0; k < 100; ++k) FurnitureAction_UpdateAll(100000);
  Landscape_Hooks = kept;
  EXPECT_EQ(Entry(10, 10)[2] & 3, 2);
  EXPECT_EQ(Entry(20, 20)[3], 0);
  EXPECT_TRUE(Sounds().empty());
  EXPECT_EQ(world->particles.Count(), 0u);
  EXPECT_TRUE(Pickups().empty());
}

TEST_F(FurnitureReactionTest, BlastsAimAtTheGroundOrAboveItAndEraseShapelessPieces) {
  EXPECT_EQ(Vec3s_Length({3, 4, 0}), 5);
  EXPECT_EQ(Vec3s_Length({0, 0, 0}), 0);
  // A squared sum with its top bit set: 2 x isqrt(sum / 4).
  EXPECT_EQ(Vec3s_Length({32767, 32767, 32767}), 2 * FixMath_Sqrt(static_cast<int32_t>(3221028867u / 4)));
  EXPECT_EQ(Vec3s_Length({-32768, -32768, 0}), 2 * FixMath_Sqrt(static_cast<int32_t>(2147483648u / 4)));

  // The drop piece's hit radius is 400: from 1000 above, the blast aims 400
  // up (600 away, certain); from below the ground it aims at the ground (600
  // away again). Aimed otherwise, each would be 1000 away and, with a damage
  // below the threshold, left to chance.
  for (int16_t y : {1000, -600}) {
    Pieces({{30, 30, 0, 7}, {31, 30, 0, 8}});
    EXPECT_EQ(Landscape_BlastFurniture(FurnitureBlastB, {At(30), y, At(30)}), 1) << y;
    EXPECT_EQ(Actions(), 1);
    EXPECT_EQ(Entry(31, 30)[3], 0);  // erased
    FurnitureAction_StopAll();
  }
  // Beyond the outer radius nothing reacts.
  Pieces({{30, 30, 0, 7}});
  EXPECT_EQ(Landscape_BlastFurniture(FurnitureBlastB, {At(30), 2000, At(30)}), 0);

  // In a session nothing reacts or goes, shapeless pieces included.
  Pieces({{30, 30, 0, 7}, {31, 30, 0, 8}, {32, 30, 0, 4}});
  NetSessionActive = 1;
  EXPECT_EQ(Landscape_BlastFurniture(FurnitureBlastB, {At(30), 0, At(30)}), 0);
  EXPECT_EQ(Landscape_HitFurniture(At(30), At(30), {5000, 9, 0}), 0);
  Landscape_TriggerFurniture(At(32), At(30));
  EXPECT_EQ(Entry(31, 30)[3], 8);
  EXPECT_EQ(Actions(), 0);
}

TEST_F(FurnitureReactionTest, AChainSpreadsAlongItsClassAndEnds) {
  Pieces(
      {{40, 40, 0, 9}, {41, 40, 0, 9}, {42, 41, 0, 9}, {43, 40, 0, 9}, {44, 40, 0, 9}, {50, 40, 0, 9}, {41, 41, 0, 3}});
  Landscape_TriggerFurniture(At(40), At(40));
  Run(3000000);
  for (uint32_t i : {40u, 41u, 43u, 44u}) EXPECT_EQ(Entry(i, 40)[3], 0) << i;
  EXPECT_EQ(Entry(42, 41)[3], 0);
  EXPECT_EQ(Entry(50, 40)[3], 9);  // beyond the square of 3
  EXPECT_EQ(Entry(41, 41)[3], 3);  // another class
  EXPECT_EQ(Actions(), 0);
}

TEST_F(FurnitureReactionTest, ClearConnectedRemovesAGroupAndATriggerRemovesItAgain) {
  Pieces({{60, 60, 0, 9}, {61, 61, 0, 9}, {64, 60, 0, 9}, {70, 60, 0, 9}, {62, 60, 0, 3}});
  EXPECT_EQ(Landscape_ClearConnected({At(60), 0, At(60)}, 14), 3);
  EXPECT_EQ(Entry(70, 60)[3], 9);
  EXPECT_EQ(Entry(62, 60)[3], 3);

  // A block of 400 nests a clearing per further piece: no deep recursion.
  std::vector<Piece> block;
  for (uint32_t i = 0; i < 20; ++i)
    for (uint32_t j = 0; j < 20; ++j) block.push_back({200 + i, 200 + j, 0, 9});
  Pieces(block);
  EXPECT_EQ(Landscape_ClearConnected({At(210), 0, At(210)}, 14), 400);

  // A trigger whose registry marks it destroyed takes the group again; one
  // without a level index goes.
  Pieces({{60, 60, 0, 9}, {61, 61, 0, 9}});
  world->level.MarkDestroyed(0, true);
  auto* trigger = new FurnitureTrigger;
  trigger->position = {At(60), 0, At(60)};
  trigger->levelIndex = 3;
  trigger->OnCreated();
  EXPECT_EQ(trigger->registryIndex, 0);
  EXPECT_EQ(Entry(60, 60)[3], 0);
  EXPECT_EQ(Entry(61, 61)[3], 0);
  // Destroyed with its group gone, the level remembers it.
  world->level.ClearDestroyed(0, true);
  trigger->OnDestroy();
  EXPECT_TRUE(world->level.IsDestroyed(0));
}

TEST_F(FurnitureReactionTest, ItemsCellsTransformsAndTheValueSources) {
  Pieces({{10, 10, 0x35, 1}});
  EXPECT_EQ(Landscape_GetFurnitureItem(At(10), At(10)), 114);
  EXPECT_EQ(Landscape_GetFurnitureItem(At(11), At(10)), 0);
  uint16_t cell = 0;
  Landscape_GetCell(Map(), cell, At(10) + 20, At(10) + 20);
  EXPECT_EQ(cell, LandscapeMap_Vertex(Map(), 10, 10));
  EXPECT_TRUE(cell & kMapCellFurniture);

  Matrix turned = IdentityMatrix;
  turned.RotateY(3 * 4096);
  const Matrix& m = Landscape_GetFurnitureTransform(0x35);
  for (int r = 0; r < 3; ++r) {
    EXPECT_FLOAT_EQ(m.row[r].x, turned.row[r].x);
    EXPECT_FLOAT_EQ(m.row[r].z, turned.row[r].z);
  }
  // The network message's accessors: damage in bits 0-1, above 3 as 3.
  uint8_t entry[4] = {0, 0, 0xF9, 7};
  EXPECT_EQ(Furniture_DamageOf(entry), 1);
  Furniture_SetDamageLevel(entry, 9);
  EXPECT_EQ(entry[2], 0xFB);
  Furniture_SetDamageLevel(entry, 2);
  EXPECT_EQ(entry[2], 0xFA);
  Furniture_Destroy(entry);
  EXPECT_EQ(entry[2] | entry[3], 0);

  ModelContext context{};
  EXPECT_EQ(FurnitureQuery.GetValue(context, 0), 0);
  EXPECT_EQ(FurnitureQuery.GetValue(context, 1), 0);
  FurnitureSource.entry = Entry(10, 10);
  GameClock.ticks = 77;
  EXPECT_EQ(FurnitureSource.GetValue(context, 0), 77);
  EXPECT_EQ(FurnitureSource.GetValue(context, 1), 1 * 16384);
  EXPECT_EQ(FurnitureSource.GetValue(context, 2), 0);
}

TEST_F(FurnitureReactionTest, DrawingPutsTheFogBackAndSmokesWhenDamaged) {
  Pieces({{10, 10, kFurnitureBurning | 2, 1}, {12, 10, kFurnitureBurning, 1}});
  RenderView view{};
  view.camera.matrix = IdentityMatrix;
  view.camera.position = {At(10), 0, At(10) - 1000};
  view.shapeTable = Resource_Table(ResourceTable::Shape);
  view.fogStart = 1000, view.fogEnd = 5000;
  View_SetFogRange(1000, 5000);
  ASSERT_EQ(FurnitureAction_Start(At(10), At(10), FurnitureBurn), 1);
  FurnitureAction_Find(Furniture_Key(At(10), At(10)))->burnCountdown = 3000000;
  const int32_t savedSlowdown = SlowdownFactor;
  SlowdownFactor = 65536;  // fast frames: every damaged piece smokes
  Furniture_DrawPiece(view, Entry(10, 10), At(10), At(10));
  SlowdownFactor = savedSlowdown;
  EXPECT_EQ(view.fogStart, 1000);
  EXPECT_EQ(view.fogEnd, 5000);
  EXPECT_EQ(CurrentViewState.fogStart, 1000);
  EXPECT_EQ(CurrentViewState.fogEnd, 5000);
  const std::vector<Particle*> smoke = objecttest::Particles(world->particles);
  ASSERT_EQ(smoke.size(), 1u);
  EXPECT_EQ(objecttest::JitterKind(smoke[0]), 6);
  EXPECT_EQ(smoke[0]->position.x, At(10));
  EXPECT_EQ(FurnitureSource.entry, Entry(10, 10));
  // A burning piece without an action stops burning.
  Furniture_DrawPiece(view, Entry(12, 10), At(12), At(10));
  EXPECT_FALSE(Entry(12, 10)[2] & kFurnitureBurning);
  EXPECT_TRUE(Entry(10, 10)[2] & kFurnitureBurning);
}

TEST_F(FurnitureReactionTest, CollisionWithPiecesNearAPoint) {
  Pieces({{10, 10, 0, 1}, {14, 10, 0, 8}});
  FurnitureHit hit{};
  ASSERT_TRUE(Landscape_CollideFurnitureCell(hit, {At(10) + 10, 50, At(10)}, 0, kFurnitureQueryPoint));
  EXPECT_EQ(hit.kind, 1);
  EXPECT_EQ(hit.anchor.x, At(10));
  EXPECT_EQ(hit.anchor.z, At(10));
  EXPECT_EQ(hit.hitRadius, 100);
  EXPECT_EQ(hit.shape, Resource_Entry(ResourceTable::Shape, 5));
  // 150 above the anchor: the point misses, a sphere of 60 reaches it.
  EXPECT_FALSE(Landscape_CollideFurnitureCell(hit, {At(10), 150, At(10)}, 0, kFurnitureQueryPoint));
  EXPECT_TRUE(Landscape_CollideFurnitureCell(hit, {At(10), 150, At(10)}, 60, kFurnitureQuerySphere));
  // Beyond hit radius + radius, without a piece, without a shape: nothing.
  EXPECT_FALSE(Landscape_CollideFurnitureCell(hit, {At(10), 170, At(10)}, 60, kFurnitureQuerySphere));
  EXPECT_FALSE(Landscape_CollideFurnitureCell(hit, {At(12), 0, At(10)}, 60, kFurnitureQuerySphere));
  EXPECT_FALSE(Landscape_CollideFurnitureCell(hit, {At(14), 0, At(10)}, 60, kFurnitureQuerySphere));
  // Near looks at the vertices around the point and tests the point itself.
  EXPECT_TRUE(Landscape_CollideFurnitureNear(hit, {At(10) + 120, 40, At(10)}, 40, kFurnitureQuerySphere));
  EXPECT_EQ(hit.anchor.x, At(10));
  EXPECT_FALSE(Landscape_CollideFurnitureNear(hit, {At(10) + 300, 40, At(10)}, 40, kFurnitureQuerySphere));
}

}  // namespace
