// The path mover's escort on a hand clock of 10 ms updates, the stage value
// set as the staged strike sets it: the wait for the strike, the set-up and
// its camera, the victims and their effects, the escort along the route
// (open, closed, or without its node) and the level's end; and what it does
// when what it needs is missing.
#include "game/machines/PathMover.h"

#include <gtest/gtest.h>

#include "game/objects/ObjectFactory.h"
#include "game/objects/ObjectManager.h"
#include "kit/core/Preload.h"
#include "tests/game/objects/ScriptFixture.h"

namespace {

constexpr int16_t kMoverTemplate = 151;
constexpr uint32_t kTenMs = 10 * 1024;

class PathMoverTest : public objecttest::ScriptTest {
 protected:
  PathMoverTest() { PutSceneTemplate(kMoverTemplate, kPathMoverType); }

  // A's start, node 1 at the origin; B's first goal, node 2 at (300, 0,
  // 0); the escort's route from node 10, six nodes 1000 apart along z
  // (closed when asked), on ground of that height.
  void LayRoutes(bool closed = false, size_t escortNodes = 6, int16_t height = 0) {
    Route(0, {{0, 0, 0}});
    Route(1, {{300, 0, 0}});
    std::vector<ShortVector> escort;
    for (size_t i = 0; i < escortNodes; ++i) escort.push_back({300, height, int16_t(1000 * (i + 1))});
    Route(9, escort, closed);
    PathNode_BuildGroups();
  }
  PathMover* Make(std::vector<uint32_t> record = {1, 10, 2}) {
    GameObject* made = ObjectFactory_Create(kMoverTemplate, DataProperty(16, record), nullptr, nullptr, 80,
                                            kCreateLocal, NoObjectHandle);
    auto* m = made ? dynamic_cast<PathMover*>(made) : nullptr;
    EXPECT_NE(m, nullptr);
    return m;
  }
  // Updates until the state is reached, answering for the strike: 1 to
  // start, 3 once the mover said 2, 5 once it said 4.
  int Drive(PathMover* m, uint32_t state, int limit = 3000) {
    int u = 0;
    for (; u < limit && m->state < state; ++u) {
      if (m->state <= 1) SharedStageValue = 1;
      if (SharedStageValue == 2) SharedStageValue = 3;
      if (SharedStageValue == 4) SharedStageValue = 5;
      m->Update(kTenMs);
    }
    return u;
  }
  static int Count(const std::vector<Particle*>& p) { return int(p.size()); }
};

TEST_F(PathMoverTest, StagesTheStrikeEscortsAlongTheRouteAndEndsTheLevel) {
  LayRoutes();
  DynamicObject* vehicle = MakeVehicle({300, 0, 0}, 1000, 1500);
  PathMover* m = Make();
  // State 1 waits for the strike.
  for (int u = 0; u < 300; ++u) m->Update(kTenMs);
  EXPECT_EQ(m->state, 1u);
  EXPECT_TRUE(TakeOvers().empty());
  SharedStageValue = 1;
  m->Update(kTenMs);
  m->Update(kTenMs);
  ASSERT_EQ(m->state, 2u);
  ScriptActor* a = m->ActorA();
  ScriptActor* b = m->ActorB();
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(TakeOvers(), std::vector<ObjectHandle>{m->handle});
  EXPECT_EQ(vehicle->hitPoints, 1500);  // + 1000, at most the maximum
  EXPECT_EQ(Xyz(a->position), Xyz({0, 0, 0}));
  EXPECT_EQ(a->aimTarget->handle, b->handle);
  EXPECT_EQ(b->QueryMoveTarget(), PathNode_FindById(2));
  EXPECT_EQ(Followed(), a->handle);
  EXPECT_EQ(TheCamera()->trackFlag, 1);
  EXPECT_EQ(TheCamera()->eye.presetIndex, 0);
  // A stands on its node: the strike is told 2; its 3 ends the state.
  m->Update(kTenMs);
  EXPECT_EQ(SharedStageValue, 2);
  SharedStageValue = 3;
  m->Update(kTenMs);
  m->Update(kTenMs);
  EXPECT_EQ(m->state, 3u);
  // No victim: a second, then state 4 tells the strike 4, the camera on A
  // looking at B.
  for (int u = 0; u < 100; ++u) m->Update(kTenMs);
  EXPECT_EQ(m->state, 4u);
  EXPECT_EQ(SharedStageValue, 4);
  EXPECT_EQ(LookedAt(), b->handle);
  EXPECT_EQ(TheCamera()->eye.presetIndex, 1);
  SharedStageValue = 5;
  m->Update(kTenMs);
  m->Update(kTenMs);
  ASSERT_EQ(m->state, 5u);
  // B shows itself and takes the route; A goes two nodes ahead of it; B
  // looks at the route's end.
  EXPECT_TRUE(InDrawList(b));
  EXPECT_NE(b->flags & 0x800u, 0u);
  // Drawn whole: the vehicle's shape grows from a point by channel 2.
  EXPECT_EQ(uint16_t(b->GetAttribute(2)), 65535);
  EXPECT_EQ(a->QueryMoveTarget(), PathNode_FindById(12));
  EXPECT_EQ(b->aimTarget->GetCachedObject(), PathNode_FindById(15));
  // The escort ends only once B has arrived at the end.
  int u = 0;
  bool placed = false;
  for (; u < 3000 && m->state == 5; ++u) {
    m->Update(kTenMs);
    placed = placed || (a->arrived && Xyz(a->position) == Xyz({300, 0, 6000}));
  }
  EXPECT_EQ(m->state, 6u);
  EXPECT_EQ(b->arrived, 1);
  EXPECT_EQ(Xyz(b->position), Xyz({300, 0, 6000}));
  EXPECT_TRUE(placed);
  // State 6 (1750 ms): from below 1000 ms on, every tick ends the level
  // and unlocks.
  int wait = 0;
  while (Completions().empty() && wait < 200) {
    m->Update(kTenMs);
    ++wait;
  }
  EXPECT_GE(wait, 75);
  EXPECT_LE(wait, 77);
  m->Update(kTenMs);
  const std::vector<std::pair<uint32_t, int32_t>> twice = {{1, 1}, {1, 1}};
  EXPECT_EQ(Completions(), twice);
  EXPECT_NE(Settings_Word(kSettingCheats) & 0x40, 0);
  EXPECT_EQ(world->unlockLatch, 1);
}

// The route laid on high ground: what A travels to and, near the end, what
// the camera looks at are the nodes themselves, their height too (a look at
// height 0 would tip the escort's view into the ground).
TEST_F(PathMoverTest, NearTheRoutesEndTheCameraLooksAtTheNodeAtItsHeight) {
  LayRoutes(false, 6, 1000);
  MakeVehicle({300, 0, 0}, 1000, 1000);
  PathMover* m = Make();
  Drive(m, 5);
  ASSERT_EQ(m->state, 5u);
  ScriptActor* a = m->ActorA();
  ASSERT_NE(a, nullptr);
  ASSERT_NE(a->moveTarget, nullptr);
  EXPECT_EQ(Xyz(a->moveTarget->position), Xyz({300, 1000, 3000}));
  for (int u = 0; u < 3000 && m->state == 5 && !a->arrived; ++u) m->Update(kTenMs);
  ASSERT_TRUE(a->arrived);
  // A stands on the last node, the camera looks at the one before it.
  EXPECT_EQ(Xyz(a->position), Xyz({300, 1000, 6000}));
  AiTarget* looked = TheCamera()->lookAtTarget;
  ASSERT_NE(looked, nullptr);
  EXPECT_EQ(looked->GetCachedObject(), PathNode_FindById(14));
  EXPECT_EQ(Xyz(looked->position), Xyz({300, 1000, 5000}));
}

TEST_F(PathMoverTest, VictimsAreTheSide18LevelObjectsBurstAndDestroyedInTurn) {
  LayRoutes();
  MakeVehicle({300, 0, 0});
  PathMover* m = Make();
  // Not victims: another side, no level index, not collidable.
  MakeLevelObject(30, {0, 0, 500}, 1);
  MakeLevelObject(-1, {0, 0, 600}, 18);
  MobileObject* still = MakeLevelObject(31, {0, 0, 700}, 18);
  still->flags &= ~kFlagCollidable;
  // A side-18 creature before the victims is taken out of the world, not
  // burst (the walk stops at the first victim).
  Creature* creature = MakeCreature(34, {0, 0, 750}, 18);
  creature->flags |= kFlagCollidable | kFlagLiveTarget;
  MobileObject* first = MakeLevelObject(32, {0, 0, 800}, 18);
  MobileObject* second = MakeLevelObject(33, {0, 0, 900}, 18);
  for (MobileObject* o : {first, second}) o->flags |= kFlagCollidable | kFlagLiveTarget;
  still->flags |= kFlagLiveTarget;
  Drive(m, 3);
  ASSERT_EQ(m->state, 3u);
  // The choice 700 ms in (at 1200), the camera on the victim.
  int ticks = 0;
  while (m->victim == NoObjectHandle && ticks < 200) {
    m->Update(kTenMs);
    ++ticks;
  }
  EXPECT_EQ(m->victim, first->handle);
  EXPECT_TRUE(Dying(creature));
  EXPECT_EQ(creature->lifeState, 3);
  EXPECT_GE(ticks, 69);
  EXPECT_LE(ticks, 71);
  EXPECT_EQ(Followed(), first->handle);
  EXPECT_EQ(TheCamera()->trackFlag, 0);
  // The effects start a tick after the choice: five.
  EXPECT_EQ(Count(Spawned()), 0);
  m->Update(kTenMs);
  EXPECT_EQ(Count(Spawned()), 5);
  for (Particle* p : Spawned()) EXPECT_LE(std::abs(p->position.x - first->position.x), 50 + 600 / 16);
  // Destroyed once more than 500 ms have gone since.
  for (int k = 0; k < 49; ++k) m->Update(kTenMs);
  EXPECT_EQ(first->lifeState, 3);
  m->Update(kTenMs);
  EXPECT_NE(first->lifeState, 3);
  EXPECT_EQ(Count(Spawned()), 5);
  // Gone from the world, it lets the next be chosen; the state lasts on
  // 2000 ms after each choice.
  first->Kill();
  Objects().PurgeDying();
  for (int k = 0; k < 100 && m->victim != second->handle; ++k) m->Update(kTenMs);
  EXPECT_EQ(m->victim, second->handle);
  EXPECT_EQ(m->state, 3u);
  EXPECT_EQ(m->stateMs, 2000 - 10);  // set at the choice, less its tick
}

TEST_F(PathMoverTest, TheEscortsLastNodeOnOpenClosedAndMissingRoutes) {
  struct Case {
    const char* what;
    bool closed;
    size_t nodes;
    uint32_t n1;
    int aHeads, bLooks;  // node ids; 0: none
  } cases[] = {
      {"open", false, 6, 10, 12, 15},
      {"closed: the walk stops back at A's node, on the one before it", true, 6, 10, 12, 11},
      {"two nodes: A takes the one there is", false, 2, 10, 11, 11},
      {"no node: both stand", false, 6, 99, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LayRoutes(c.closed, c.nodes);
    MakeVehicle({300, 0, 0});
    PathMover* m = Make({1, c.n1, 2});
    Drive(m, 5);
    ASSERT_EQ(m->state, 5u);
    ScriptActor* a = m->ActorA();
    ScriptActor* b = m->ActorB();
    EXPECT_EQ(a->QueryMoveTarget(), c.aHeads ? PathNode_FindById(c.aHeads) : nullptr);
    GameObject* looks = b->aimTarget ? b->aimTarget->GetCachedObject() : nullptr;
    EXPECT_EQ(looks, c.bLooks ? PathNode_FindById(c.bLooks) : nullptr);
    if (c.aHeads && !c.closed) {
      // A new object under B's handle: both stand, A looks at nothing.
      m->OnObjectCreated(b);
      EXPECT_EQ(a->arrived, 1);
      EXPECT_EQ(b->arrived, 1);
      EXPECT_EQ(a->aimTarget, nullptr);
    }
    if (!c.aHeads) {
      // Without its node the escort does not stall: a second, then 6.
      EXPECT_EQ(b->arrived, 1);
      EXPECT_LE(Drive(m, 6), 101);
    }
    m->Kill();
    Objects().PurgeDying();
    while (PathGroup* g = PathGroup_First()) delete g;
  }
}

TEST_F(PathMoverTest, WhatIsMissingAtTheStartRemovesItAndLeavesThePlayer) {
  struct Case {
    const char* what;
    std::vector<uint32_t> record;
    bool player, actorTemplate;
  } cases[] = {
      {"no start node for A", {7, 10, 2}, true, true},
      {"no first node for B", {1, 10, 7}, true, true},
      {"no player", {1, 10, 2}, false, true},
      {"no actor template", {1, 10, 2}, true, false},
  };
  LayRoutes();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TakeOvers().clear();
    HaveActorTemplate(c.actorTemplate);
    DynamicObject* vehicle = MakeVehicle({300, 0, 0}, 1000, 5000);
    testsupport::RacePlayer_Current() = c.player ? &player : nullptr;
    PathMover* m = Make(c.record);
    Drive(m, 2, 10);
    EXPECT_TRUE(Dying(m));
    EXPECT_EQ(m->ActorA(), nullptr);
    EXPECT_EQ(m->ActorB(), nullptr);
    EXPECT_TRUE(TakeOvers().empty());
    EXPECT_EQ(vehicle->hitPoints, 1000);
    Objects().PurgeDying();
  }
}

TEST_F(PathMoverTest, TakesItsRecordOnlyWhole) {
  PathMover m;
  const uint8_t two[2] = {1, 0};
  ByteReader shortValue(two, 2, kDataCorrupt, "Level");
  EXPECT_FALSE(m.SetProperty(16, shortValue));
  ByteReader other(two, 2, kDataCorrupt, "Level");
  EXPECT_FALSE(m.SetProperty(17, other));
  const auto* list = static_cast<const uint8_t*>(DataProperty(16, {4, 5, 6}));
  ByteReader value(list + 12, 4, kDataCorrupt, "Level");
  EXPECT_TRUE(m.SetProperty(16, value));
  EXPECT_EQ(m.record[2], 6u);
  EXPECT_EQ(*liveBlock, blockCopy);
  EXPECT_TRUE(m.AcceptPilot(nullptr));
  GameObject* made = ObjectFactory_CreateByType(kPathMoverType);
  EXPECT_NE(dynamic_cast<PathMover*>(made), nullptr);
  delete made;
}

}  // namespace
