// The scripted sequence's fifteen steps on a hand clock of 10 ms updates:
// their order and lengths, the set-up and its camera, the groups woken,
// frozen and destroyed in turn, the level completed; what it does when its
// record or places are missing; and the script actor's travel along a route.
#include "game/machines/ScriptedSequence.h"

#include <gtest/gtest.h>

#include <map>

#include "SampleSequence.h"
#include "game/creatures/HerdCreature.h"
#include "game/objects/CreatureHooks.h"
#include "game/objects/ObjectFactory.h"
#include "game/objects/ObjectManager.h"
#include "game/world/Level.h"
#include "kit/Windows/Net/Net.h"
#include "kit/core/Catch.h"
#include "kit/core/Preload.h"
#include "support/SampleWorld.h"
#include "tests/game/objects/ScriptFixture.h"

namespace {

constexpr int16_t kSequenceTemplate = 150;
constexpr uint32_t kTenMs = 10 * 1024;

struct Groups {
  std::vector<uint32_t> intro, destroy, attack, final;
};

class ScriptedSequenceTest : public objecttest::ScriptTest {
 protected:
  ScriptedSequenceTest() { PutSceneTemplate(kSequenceTemplate, kScriptedSequenceType); }

  // The record's words: the four node ids, the leader, then each group's
  // count and list (a byte offset into the block, made a pointer word).
  const void* Record(uint32_t start, uint32_t focus, uint32_t depart, uint32_t final, uint32_t leader,
                     const Groups& g) {
    std::vector<uint32_t> words = {start, focus, depart, final, leader};
    std::vector<uint32_t> lists;
    std::vector<size_t> pointers;
    for (const std::vector<uint32_t>* group : {&g.intro, &g.destroy, &g.attack, &g.final}) {
      words.push_back(uint32_t(group->size()));
      words.push_back(group->empty() ? 0 : uint32_t(4 * (13 + lists.size())));
      if (!group->empty()) pointers.push_back(words.size() - 1);
      lists.insert(lists.end(), group->begin(), group->end());
    }
    words.insert(words.end(), lists.begin(), lists.end());
    return DataProperty(16, words, pointers);
  }
  ScriptedSequence* Make(const void* properties, ShortVector at = {0, 0, 0}) {
    const int16_t p[3] = {at.x, at.y, at.z};
    GameObject* made =
        ObjectFactory_Create(kSequenceTemplate, properties, p, nullptr, 90, kCreateLocal, NoObjectHandle);
    auto* s = made ? dynamic_cast<ScriptedSequence*>(made) : nullptr;
    EXPECT_NE(s, nullptr);
    return s;
  }
  // The camera actor on node 1 (500, 0, 0) and the focus actor on node 2
  // (900, 0, 0), each a route of one node.
  void LayTwoPlaces() {
    Route(0, {{500, 0, 0}});
    Route(1, {{900, 0, 0}});
    PathNode_BuildGroups();
  }
  // Runs updates until the step reaches `until` or `limit` updates have
  // run; the update count at which each step was first seen.
  std::map<int32_t, int> Run(ScriptedSequence* s, int limit, int32_t until = 99) {
    std::map<int32_t, int> first;
    for (int u = 0; u < limit && s->step < until; ++u) {
      const int32_t before = s->step;
      s->Update(kTenMs);
      ++done;
      for (int32_t k = before + 1; k <= s->step; ++k) first.emplace(k, done);
    }
    return first;
  }
  int done = 0;
};

TEST_F(ScriptedSequenceTest, EmptyGroupsRunAllFifteenStepsByTheirLengthsAndCompleteTheLevel) {
  LayTwoPlaces();
  ScriptedSequence* s = Make(Record(1, 2, 1, 0, 0, {}));
  s->OnActivate();
  std::map<int32_t, int> first = Run(s, 4200);
  // Steps past 14 do nothing but count on.
  first.erase(first.upper_bound(16), first.end());
  // Update 1 runs the set-up; step 5 ends by its 4000 ms timeout, 7 after
  // 7500 ms; 9 and 10 end a step or two after the camera actor stands on
  // its node; 12 to 14 run on the previous remainders, within an update.
  const std::map<int32_t, int> expected = {{1, 1},     {2, 1001},  {3, 1251},  {4, 1451},  {5, 1601},  {6, 2001},
                                           {7, 2501},  {8, 3251},  {9, 3451},  {10, 3453}, {11, 3454}, {12, 4153},
                                           {13, 4155}, {14, 4155}, {15, 4155}, {16, 4155}};
  EXPECT_EQ(first, expected);
  // Entered and left: the level completes twice, to 18 at entry point 1.
  const std::vector<std::pair<uint32_t, int32_t>> twice = {{18, 1}, {18, 1}};
  EXPECT_EQ(Completions(), twice);
}

TEST_F(ScriptedSequenceTest, StepFourteenEndsTheLevelOnlyOutsideANetworkSession) {
  World_Services.completeLevel = savedWorld.completeLevel;
  LayTwoPlaces();
  struct Case {
    uint32_t session;
    uint32_t requested;
  } cases[] = {{0, 18}, {1, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.session);
    world->level.requestedLevel = 5;
    NetSessionActive = c.session;
    ScriptedSequence* s = Make(Record(1, 2, 1, 0, 0, {}));
    s->OnActivate();
    Run(s, 4200, 15);
    NetSessionActive = 0;
    EXPECT_GT(s->step, 14);
    EXPECT_EQ(world->level.requestedLevel, c.requested);
    s->Kill();
    Objects().PurgeDying();
  }
}

TEST_F(ScriptedSequenceTest, SetUpTakesThePlayerOutAndTheCameraRidesTheCameraActor) {
  LayTwoPlaces();
  DynamicObject* vehicle = MakeVehicle({100, 0, 100});
  ScriptedSequence* s = Make(Record(1, 2, 1, 0, 0, {}), {40, 0, 70});
  s->OnActivate();
  ASSERT_EQ(TakeOvers(), std::vector<ObjectHandle>{s->handle});
  EXPECT_TRUE(InUpdateList(vehicle));
  s->Update(kTenMs);
  ScriptActor* cam = s->CameraActor();
  ScriptActor* focus = s->FocusActor();
  ASSERT_NE(cam, nullptr);
  ASSERT_NE(focus, nullptr);
  EXPECT_EQ(s->step, 1);
  EXPECT_EQ(s->elapsedMs, 0);
  // The vehicle: out of the lists and the scans, at the sequence.
  EXPECT_FALSE(InUpdateList(vehicle));
  EXPECT_FALSE(InDrawList(vehicle));
  EXPECT_EQ(vehicle->flags & (kFlagCollidable | kFlagLiveTarget | kFlagPresent), 0u);
  EXPECT_EQ(Xyz(vehicle->position), Xyz({40, 0, 70}));
  // The actors: invisible, outside the lists, on their nodes.
  for (ScriptActor* a : {cam, focus}) {
    EXPECT_EQ(a->graphicId, kScriptActorGraphic);
    EXPECT_FALSE(InUpdateList(a));
    EXPECT_FALSE(InDrawList(a));
  }
  EXPECT_EQ(Xyz(cam->position), Xyz({500, 0, 0}));
  EXPECT_EQ(Xyz(focus->position), Xyz({900, 0, 0}));
  EXPECT_EQ(cam->slowRadius, 100);
  EXPECT_EQ(focus->arrived, 1);
  // The camera rides the camera actor looking at the focus actor, which the
  // camera actor faces too.
  EXPECT_EQ(Followed(), cam->handle);
  EXPECT_EQ(LookedAt(), focus->handle);
  EXPECT_EQ(TheCamera()->trackFlag, 1);
  EXPECT_EQ(TheCamera()->eye.presetIndex, 1);
  ASSERT_NE(cam->aimTarget, nullptr);
  EXPECT_EQ(cam->aimTarget->handle, focus->handle);
  EXPECT_NEAR(cam->matrix.row[2].x, 1.0f, 1e-4f);
  // The camera actor speeds up from 501 ms on by half the slice.
  struct Case {
    int updates;
    int32_t speed;
  } cases[] = {{50, 0}, {1, 5}, {8, 45}, {500, 2000}};
  for (const Case& c : cases) {
    for (int u = 0; u < c.updates; ++u) s->Update(kTenMs);
    EXPECT_EQ(cam->speed, c.speed) << "elapsed " << s->elapsedMs;
  }
}

TEST_F(ScriptedSequenceTest, WhatCannotRunLeavesThePlayerAsItWas) {
  struct Case {
    const char* what;
    bool record, actorTemplate;
    uint32_t start, focus;
    bool tookControl;
  } cases[] = {
      {"no record", false, true, 1, 2, false},
      {"no start node", true, true, 7, 2, true},
      {"no focus node", true, true, 1, 7, true},
      {"no actor template", true, false, 1, 2, true},
  };
  LayTwoPlaces();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TakeOvers().clear();
    HaveActorTemplate(c.actorTemplate);
    DynamicObject* vehicle = MakeVehicle({100, 0, 100});
    ScriptedSequence* s = Make(c.record ? Record(c.start, c.focus, 1, 0, 0, {}) : nullptr, {40, 0, 70});
    s->OnActivate();
    s->Update(kTenMs);
    EXPECT_TRUE(Dying(s));
    EXPECT_EQ(s->CameraActor(), nullptr);
    EXPECT_EQ(s->FocusActor(), nullptr);
    EXPECT_TRUE(InUpdateList(vehicle));
    EXPECT_TRUE(InDrawList(vehicle));
    EXPECT_EQ(Xyz(vehicle->position), Xyz({100, 0, 100}));
    const std::vector<ObjectHandle> taken =
        c.tookControl ? std::vector<ObjectHandle>{s->handle, NoObjectHandle} : std::vector<ObjectHandle>{};
    EXPECT_EQ(TakeOvers(), taken);
    // More updates do nothing.
    s->Update(kTenMs);
    EXPECT_EQ(Completions().size(), 0u);
    Objects().PurgeDying();
  }
}

TEST_F(ScriptedSequenceTest, GroupsWakeFreezeAndGoInTheirSteps) {
  LayTwoPlaces();
  MobileObject* introA = MakeLevelObject(10, {0, 0, 2000});
  MobileObject* attack = MakeLevelObject(11, {0, 0, 3000});
  MobileObject* finalA = MakeLevelObject(12, {0, 0, 4000});
  MobileObject* leader = MakeLevelObject(13, {0, 0, 5000});
  for (MobileObject* o : {introA, attack, finalA, leader}) {
    o->wakeDelay = -5;
    o->flags |= kFlagLiveTarget;
  }
  // Links are level index + 1; 40 names nothing and is skipped.
  ScriptedSequence* s = Make(Record(1, 2, 1, 0, 14, {{11, 40}, {}, {40, 12}, {13}}));
  s->OnActivate();
  // The level data stay as they were: the handles are the object's.
  EXPECT_EQ(*liveBlock, blockCopy);
  EXPECT_EQ(s->intro, (std::vector<ObjectHandle>{introA->handle, NoObjectHandle}));
  EXPECT_EQ(s->leader, leader->handle);
  // The final group waits frozen, out of the scans.
  EXPECT_FALSE(InUpdateList(finalA));
  EXPECT_EQ(finalA->flags & kFlagLiveTarget, 0u);
  Run(s, 1);
  EXPECT_EQ(introA->flags & kFlagLiveTarget, 0u);
  EXPECT_LT(introA->wakeDelay, 0);
  Run(s, 2000, 2);
  EXPECT_GT(introA->wakeDelay, 0);
  EXPECT_LT(attack->wakeDelay, 0);
  Run(s, 2000, 3);
  EXPECT_GT(attack->wakeDelay, 0);
  // Step 4 cuts to the first attack member that exists.
  TheCamera()->snapFlag = 0;
  Run(s, 2000, 4);
  EXPECT_EQ(Followed(), attack->handle);
  EXPECT_EQ(TheCamera()->trackFlag, 0);
  EXPECT_EQ(TheCamera()->snapFlag, 1);
  Run(s, 2000, 5);
  EXPECT_EQ(Followed(), s->CameraActor()->handle);
  EXPECT_EQ(TheCamera()->trackFlag, 1);
  EXPECT_NE(introA->flags & kFlagLiveTarget, 0u);
  // Step 7 waits while an attack member lives: 2000 ms after it dies.
  Run(s, 3000, 6);
  EXPECT_LT(leader->wakeDelay, 0);
  Run(s, 1000, 7);
  EXPECT_GT(leader->wakeDelay, 0);
  // No attack member engaged: the camera still rode the camera actor, and
  // now looks at a copy of that.
  EXPECT_EQ(LookedAt(), s->CameraActor()->handle);
  Run(s, 1000);
  EXPECT_EQ(s->step, 7);
  attack->lifeState = 1;
  const int died = done;
  std::map<int32_t, int> first = Run(s, 1000, 9);
  // The last update it lived set 2000 ms.
  EXPECT_EQ(first[8], died + 199);
  // Step 9 brings the final group back and wakes it.
  EXPECT_TRUE(InUpdateList(finalA));
  EXPECT_GT(finalA->wakeDelay, 0);
  EXPECT_EQ(s->CameraActor()->aimTarget->handle, finalA->handle);
}

TEST_F(ScriptedSequenceTest, AnEngagedAttackerEndsStepFiveAndTheNearestIsFollowed) {
  const CreatureHooks saved = Creature_Hooks;
  Creature_Hooks.engaged = +[](const Creature* c) { return c->engaged != 0; };
  LayTwoPlaces();
  std::vector<Creature*> attackers;
  for (int16_t i = 0; i < 3; ++i) attackers.push_back(MakeCreature(int16_t(30 + i), {int16_t(3000 - 1000 * i), 0, 0}));
  ScriptedSequence* s = Make(Record(1, 2, 1, 0, 0, {{}, {}, {31, 32, 33}, {}}));
  s->OnActivate();
  const int entered = Run(s, 2000, 5)[5];
  Run(s, 50);
  EXPECT_EQ(s->step, 5);
  // A dead member's engagement does not end the step; a live one's does,
  // and step 6 follows the engaged one nearest the sequence.
  attackers[2]->lifeState = 1;
  attackers[2]->engaged = 1;
  Run(s, 20);
  EXPECT_EQ(s->step, 5);
  attackers[2]->engaged = 0;
  attackers[0]->engaged = 1;
  attackers[1]->engaged = 1;
  const int engaged = done;
  std::map<int32_t, int> first = Run(s, 10, 6);
  EXPECT_LE(first[6] - engaged, 2);
  EXPECT_LT(first[6] - entered, 400);
  EXPECT_EQ(Followed(), attackers[1]->handle);
  EXPECT_EQ(TheCamera()->snapFlag, 1);
  Creature_Hooks = saved;
}

TEST_F(ScriptedSequenceTest, TheDestroyGroupLosesALiveMemberEveryTwoSecondsAndStopsAtItsEnd) {
  LayTwoPlaces();
  std::vector<MobileObject*> members;
  for (int16_t i = 0; i < 4; ++i) members.push_back(MakeLevelObject(int16_t(20 + i), {0, 0, int16_t(1000 * i)}));
  members[1]->lifeState = 1;
  members[3]->lifeState = 1;
  ScriptedSequence* s = Make(Record(1, 2, 1, 0, 0, {{}, {21, 22, 23, 24}, {}, {}}));
  s->OnActivate();
  const int entered = Run(s, 4000, 8)[8];
  std::vector<int> gone(4, 0);
  for (int u = 1; u <= 1500 && s->step == 8; ++u) {
    s->Update(kTenMs);
    for (size_t k = 0; k < 4; ++k)
      if (!gone[k] && members[k]->lifeState != 3) gone[k] = entered + u;
  }
  // The first after 2000 ms, the dead one costs no wait, the next 2000 ms
  // later; the dead last one ends the walk at the group's end.
  EXPECT_EQ(gone[0] - entered, 201);
  EXPECT_EQ(gone[2] - gone[0], 201);
  EXPECT_EQ(s->destroyIndex, 4);
}

TEST_F(ScriptedSequenceTest, PropertiesTakeTheRecordOnlyWhole) {
  ScriptedSequence s;
  const uint8_t two[2] = {1, 0};
  ByteReader shortValue(two, 2, kDataCorrupt, "Level");
  EXPECT_FALSE(s.SetProperty(16, shortValue));
  ByteReader other(two, 2, kDataCorrupt, "Level");
  EXPECT_FALSE(s.SetProperty(17, other));
  EXPECT_FALSE(s.hasRecord);
  // A group whose count runs past the block is the data file's fault.
  const auto* list = static_cast<const uint8_t*>(DataProperty(16, {1, 2, 1, 0, 0, 1000, 52, 0, 0, 0, 0, 0, 0}, {6}));
  ByteReader whole(list + 12, 4, kDataCorrupt, "Level");
  EXPECT_STATUS(Catch_Try([&] { s.SetProperty(16, whole); }), kDataCorrupt);
  EXPECT_FALSE(s.hasRecord);
  // The record read whole.
  const auto* good = static_cast<const uint8_t*>(DataProperty(16, {1, 2, 3, 4, 5, 1, 52, 0, 0, 0, 0, 0, 0, 77}, {6}));
  ByteReader value(good + 12, 4, kDataCorrupt, "Level");
  EXPECT_TRUE(s.SetProperty(16, value));
  EXPECT_EQ(s.record.finalNode, 4u);
  EXPECT_EQ(s.record.leaderLink, 5u);
  EXPECT_EQ(s.record.introLinks, std::vector<uint32_t>{77});
  EXPECT_TRUE(s.AcceptPilot(nullptr));
  // The factory makes both classes.
  for (int32_t type : {kScriptedSequenceType, kScriptActorType}) {
    GameObject* made = ObjectFactory_CreateByType(uint32_t(type));
    EXPECT_NE(made, nullptr) << type;
    delete made;
  }
}

// ---------------------------------------------------------------------------
// The actor's travel

class ScriptActorTest : public ScriptedSequenceTest {};

TEST_F(ScriptActorTest, TravelsTheRouteSlowingAndStoppingOnItsLastNode) {
  // Nodes 1 (0, 0, 0) -> 2 (1000, 0, 0), the end.
  Route(0, {{0, 0, 0}, {1000, 0, 0}});
  PathNode_BuildGroups();
  PathNode* n1 = PathNode_FindById(1);
  PathNode* n2 = PathNode_FindById(2);
  struct Case {
    const char* what;
    int16_t x;
    bool onFirst;
    int32_t speed;
    uint32_t dt;
    int16_t toX;
    int32_t remainder;
    uint8_t arrived;
    PathNode* heading;
  } cases[] = {
      {"on a node with a successor: on to it", 0, true, 1000, 100000, 100, 0, 0, n2},
      {"slowing within the radius of the end", 900, false, 1000, 20480, 907, 987, 0, n2},
      {"without speed: still", 500, false, 0, 20480, 500, 0, 0, n2},
      {"within 3 of the end: on it, arrived", 998, false, 1000, 20480, 1000, 0, 1, n2},
      {"a step under 1 ms: no travel, arrived", 500, false, 1000, 999, 500, 0, 1, n2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptActor* a = ScriptActor_Create();
    ASSERT_NE(a, nullptr);
    a->SetPosition({c.x, 0, 0});
    a->SetMoveTarget(c.onFirst ? n1 : n2);
    a->speed = c.speed;
    a->arrived = 0;
    a->Update(c.dt);
    EXPECT_EQ(a->position.x, c.toX);
    EXPECT_EQ(a->remainder[0], c.remainder);
    EXPECT_EQ(a->arrived, c.arrived);
    EXPECT_EQ(a->QueryMoveTarget(), c.heading);
    delete a;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Level 21 of the sample set

namespace {

namespace db = databuilder;

class SampleSequenceTest : public testsupport::SampleWorldTest {};

TEST_F(SampleSequenceTest, LevelTwentyOneSetsItsSequenceOverItsRouteAndGroups) {
  ASSERT_STATUS(Catch_Try([] { Preload_LoadOverlay(0); }), 0);
  ASSERT_STATUS(Catch_Try([] { Preload_LoadOverlay(48); }), 0);
  ASSERT_STATUS(Catch_Try([] { Preload_LoadOverlay(db::kSampleSequenceLevel + 10); }), 0);
  EXPECT_STREQ(static_cast<const char*>(Resource_Entry(ResourceTable::Text, 224 + db::kSampleSequenceLevel)),
               db::kSampleSequenceLevelName);
  Level_Start();
  const std::vector<GameObject*> made = testsupport::MakeSampleLevelObjects();
  PathNode_BuildGroups();
  ScriptedSequence* s = nullptr;
  for (GameObject* o : made) {
    o->OnActivate();
    if (auto* found = dynamic_cast<ScriptedSequence*>(o)) s = found;
  }
  ASSERT_NE(s, nullptr);
  auto existing = [](const std::vector<ObjectHandle>& group) {
    size_t n = 0;
    for (ObjectHandle h : group) n += GameObject_FromHandle(h) != nullptr;
    return n;
  };
  EXPECT_EQ(existing(s->intro), 2u);
  EXPECT_EQ(existing(s->attack), 3u);
  EXPECT_EQ(existing(s->destroy), 3u);
  EXPECT_EQ(existing(s->finalGroup), 2u);
  EXPECT_NE(GameObject_FromHandle(s->leader), nullptr);
  for (ObjectHandle h : s->attack) EXPECT_EQ(GameObject_FromHandle(h)->side, 18);
  for (ObjectHandle h : s->intro) EXPECT_LT(GameObject_FromHandle(h)->AsMobileObject()->wakeDelay, 0);
  s->Update(20480);
  ASSERT_NE(s->CameraActor(), nullptr);
  EXPECT_EQ(s->step, 1);
  EXPECT_EQ(s->CameraActor()->position.x, PathNode_FindById(2)->position.x);
  EXPECT_EQ(s->FocusActor()->position.z, PathNode_FindById(8)->position.z);
  // Run by the world's update pass among its creatures, it goes through
  // its steps and asks for level 18.
  world->level.requestedLevel = 0;
  for (int frame = 0; frame < 3000 && s->step <= 14; ++frame) world->objects.Update(20480);
  EXPECT_GT(s->step, 14);
  EXPECT_EQ(world->level.requestedLevel, 18u);
}

}  // namespace
