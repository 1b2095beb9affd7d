// Behaviour family A and the creature operations behind it: the scores and
// lists, attacking (the renewal's switch, the unreachable target), trails,
// wander and flee points, going home, herding, standing still, escorting,
// following the player and the death stages' timing. Random draws are
// replayed from a seed in the order the operations make them.
#include "game/creatures/Behaviours.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/creatures/HerdCreature.h"
#include "game/navigation/ObjectAiTarget.h"
#include "game/navigation/PathNode.h"
#include "game/objects/ObjectPlayer.h"
#include "game/sound/SoundEffect.h"
#include "kit/core/FixMath.h"
#include "kit/core/Resource.h"
#include "support/RacePlayer.h"
#include "support/RandomDraws.h"
#include "tests/game/objects/ObjectFixture.h"
#include "tests/game/objects/PathNodeFixture.h"

namespace {

// A herd creature that logs the death stages it enters and leaves.
class TestHerd final : public HerdCreature {
 public:
  // Logs the value deathStage holds at the moment of the call, so the log also shows whether a
  // stage is left before the field moves on: leaving stage 0 must give {0, 0}, not {1, 0}.
  void DeathStage(uint8_t on) override { stages.push_back({deathStage, on}); }
  struct Entry {
    int32_t stage;
    uint8_t on;
    bool operator==(const Entry&) const = default;
  };
  std::vector<Entry> stages;
};

class TestFlyer final : public FlyingCreature {};

using testsupport::NextDraws;

// Flat ground at -100 below a creature at height 0, a fixed random seed and a replaced player
// hook. Creatures from Herd share the fixture's weights, so a test that needs other weights points
// c->weights at its own table.
class BehaviourTest : public objecttest::ObjectTest {
 protected:
  BehaviourTest() {
    PutFlatMap(0, -100);
    // The same seed for each test keeps the statistical bounds further down, such as 25 to 80 new
    // routes in 400 runs, repeatable from run to run.
    RandomSeed = 12345;
    savedFirst = Player_Hooks.first;
    // The plus turns the captureless lambda into a plain function pointer. It looks the current
    // player up at each call, so a test may set or clear the player after the fixture is built.
    Player_Hooks.first = +[]() -> ObjectPlayer* { return testsupport::RacePlayer_Current(); };
  }
  // The hook and the current player are globals that outlive the test. Tests point the current
  // player at a local RacePlayer, so leaving it set would hand the next test a dangling pointer.
  ~BehaviourTest() override {
    Player_Hooks.first = savedFirst;
    testsupport::RacePlayer_Current() = nullptr;
  }

  // Scale 100 enters the approach distance expected of an attack. The awareness stays at its
  // default, which the expected values below take as 2500.
  TestHerd* Herd(ShortVector at = {0, 0, 0}) {
    auto* c = new TestHerd;
    c->position = at;
    c->scale = 100;
    c->weights = &weights;
    return c;
  }
  // The life states used in the tables are 3 alive, 2 wrecked, 1 dying and 0 dead. The scale
  // defaults to 50, unlike the creature's 100, so a sum of the two shows which one went missing.
  static DynamicObject* Body(ShortVector at, int32_t lifeState = 3, uint16_t scale = 50) {
    auto* o = new TimedDynamicObject;
    o->position = at;
    o->lifeState = lifeState;
    o->scale = scale;
    return o;
  }
  // Fills a slot the way the starts and runs expect it: a target made from the object's handle,
  // refreshed once, with the desire that decides between a seen and a remembered slot.
  static void Fill(TargetSlot& slot, DynamicObject* object, int32_t desire) {
    slot.Clear();
    slot.target = new ObjectAiTarget(object->handle);
    slot.target->Refresh();
    slot.desire = desire;
  }
  // Counts by the sample's address, so a record for the id has to be put into the SoundFX table
  // first. Effects of earlier cases stay in the list, which is why callers with several cases
  // compare with a count taken before.
  static size_t Sounds(int32_t id) {
    size_t n = 0;
    for (const SoundEffect* e = SoundEffect_First(); e; e = e->next)
      if (e->sample == Resource_Entry(ResourceTable::SoundFX, id)) ++n;
    return n;
  }

  // Six different weights, so that a behaviour reading the wrong index gives a wrong score. By
  // index: 0 attack, 1 run away, 2 going home, 3 herding, 4 wander, 5 trail. Following the player
  // uses index 0 as well.
  BehaviourWeights weights{{10, 20, 30, 40, 50, 60, 0, 0}};
  ObjectPlayer* (*savedFirst)() = nullptr;
};

// ---------------------------------------------------------------------------
// The singletons

TEST_F(BehaviourTest, TheProfilesListsLeadWithDeadAndDying) {
  // The row number is the profile. The order within a row matters too, since the lists are
  // compared entry by entry.
  const std::vector<std::vector<int32_t>> expected = {
      {kBehaviourDead, kBehaviourDying, kBehaviourStayStill},
      {kBehaviourDead, kBehaviourDying, kBehaviourAttack, kBehaviourRunAway, kBehaviourWander, kBehaviourGoingHome,
       kBehaviourHerding, kBehaviourTrail},
      {kBehaviourDead, kBehaviourDying, kBehaviourAttack, kBehaviourRunAway, kBehaviourWander, kBehaviourGoingHome,
       kBehaviourHerding, kBehaviourTrail, kBehaviourFollowPlayer},
      {kBehaviourDead, kBehaviourDying, kBehaviourStayStill}};  // a profile past 2
  for (uint32_t profile = 0; profile < expected.size(); ++profile) {
    const BehaviourList l = FamilyA_List(profile);
    ASSERT_EQ(l.count, int32_t(expected[profile].size())) << profile;
    // Compared by address: a list holds the shared FamilyA objects themselves, so a creature's
    // state has to live in the creature and not in the behaviour.
    for (int32_t i = 0; i < l.count; ++i) EXPECT_EQ(l.list[i], FamilyA[expected[profile][i]]) << profile << " " << i;
  }
}

TEST_F(BehaviourTest, EveryStartSetsItsLabelAndAStopDoesNothing) {
  const char* labels[kFamilyABehaviours] = {"Dead",          "Dying",      "Attack",  "Run Away",
                                            "Wander",        "Going Home", "Herding", "Following a trail...",
                                            "Follow Player", "StayStill"};
  for (int32_t i = 0; i < kFamilyABehaviours; ++i) {
    // No slot of this creature is filled, so Attack, Herding and the trail find nothing to aim at.
    // They must set their label all the same, before they give up.
    TestHerd* c = Herd();
    c->label = "before";
    FamilyA[i]->Start(*c, 0);
    EXPECT_STREQ(c->label, "before") << i;
    EXPECT_EQ(c->target, nullptr) << i;
    FamilyA[i]->Start(*c, 1);
    EXPECT_STREQ(c->label, labels[i]) << i;
  }
}

// A score is (weight + bonus) x desire, for instance (10 + 5) x 300 for the attack. A weight of 0
// switches the behaviour off altogether: the bonus alone must not bring it back, although (0 + 5)
// x 300 would be 1500.
TEST_F(BehaviourTest, ScoresAreTheWeightAndBonusTimesTheDesire) {
  struct Case {
    const char* name;
    int32_t behaviour;
    int weight;  // the weight that counts (-1: none)
    int32_t bonus;
    void (*set)(TestHerd&);
    int32_t expected;  // with the weight at its fixture value
  };
  // With two slots the larger desire counts, so running away scores (20 + 2) x 9. Wander has no
  // slot and takes half the awareness, 2501 / 2 = 1250 rounded down. Staying still scores a
  // constant 1, which lets it win only when nothing else scores higher.
  const Case cases[] = {
      {"dead", kBehaviourDead, -1, 5, [](TestHerd&) {}, 0},
      {"dying", kBehaviourDying, -1, 5, [](TestHerd&) {}, 0},
      {"stay still", kBehaviourStayStill, -1, 5, [](TestHerd&) {}, 1},
      {"attack", kBehaviourAttack, 0, 5,
       [](TestHerd& c) { c.attackSeen.desire = 100, c.attackRemembered.desire = 300; }, 15 * 300},
      {"run away", kBehaviourRunAway, 1, 2, [](TestHerd& c) { c.fleeRemembered.desire = 7, c.fleeSeen.desire = 9; },
       22 * 9},
      {"wander", kBehaviourWander, 4, 0, [](TestHerd& c) { c.awareness = 2501; }, 50 * 1250},
      {"going home", kBehaviourGoingHome, 2, 1,
       [](TestHerd& c) {
         // A 3-4-5 triangle from the creature at the origin: the distance is 500, inside the
         // awareness range, and so it is the desire itself.
         c.home = {300, 0, 400};
       },
       31 * 500},
      {"herding", kBehaviourHerding, 3, 3, [](TestHerd& c) { c.herdCentre.desire = 600; }, 43 * 600},
      {"trail", kBehaviourTrail, 5, 4, [](TestHerd& c) { c.trail.desire = 70; }, 64 * 70},
  };
  for (const Case& k : cases) {
    TestHerd* c = Herd();
    k.set(*c);
    EXPECT_EQ(FamilyA[k.behaviour]->Score(*c, 0, k.bonus), k.expected) << k.name;
    // Dead, dying and staying still take no weight, so there is none to set to zero.
    if (k.weight < 0) continue;
    BehaviourWeights none = weights;
    none.w[k.weight] = 0;
    c->weights = &none;
    EXPECT_EQ(FamilyA[k.behaviour]->Score(*c, 0, k.bonus), 0) << k.name;
    // The table without the weight lives only for this pass of the loop, while the creature lives
    // on, so its pointer must go back to the fixture's weights.
    c->weights = &weights;
  }
}

// The product needs more than 32 bits: (65535 + 65535) x 0x40000000 is about 1.4e14. Wrapping
// round could turn the strongest wish into a negative score, so it is held at the end of the range
// on its own side, for negative desires too.
TEST_F(BehaviourTest, AScorePastTheI32IsHeldAtItsLargest) {
  BehaviourWeights big{{65535, 65535, 65535, 65535, 65535, 65535, 0, 0}};
  TestHerd* c = Herd();
  c->weights = &big;
  c->herdCentre.desire = 0x40000000;
  EXPECT_EQ(FamilyA[kBehaviourHerding]->Score(*c, 0, 65535), INT32_MAX);
  c->herdCentre.desire = -0x40000000;
  EXPECT_EQ(FamilyA[kBehaviourHerding]->Score(*c, 0, 65535), INT32_MIN);
  // 65535 + 0x7FFF0000 is exactly 0x7FFFFFFF, so the sum still fits and it is the factor 3 that
  // runs over.
  EXPECT_EQ(Behaviour_WeightedScore(65535, 0x7FFF0000, 3), INT32_MAX);
  // Shows the order of the arguments: the first two are added and the third multiplies, (1 + 2) x
  // 3 = 9, where 1 x 2 + 3 would give 5.
  EXPECT_EQ(Behaviour_WeightedScore(1, 2, 3), 9);
}

TEST_F(BehaviourTest, WanderAndHerdingRunShortGoingHomeHomeTheRestNormal) {
  using Draw = uint32_t (*)();
  // Indexed by behaviour, in the order of the FamilyA table: entry 4 is Wander, 5 Going Home and 6
  // Herding.
  const Draw kinds[kFamilyABehaviours] = {Behaviour_NormalDuration, Behaviour_NormalDuration, Behaviour_NormalDuration,
                                          Behaviour_NormalDuration, Behaviour_ShortDuration,  Behaviour_HomeDuration,
                                          Behaviour_ShortDuration,  Behaviour_NormalDuration, Behaviour_NormalDuration,
                                          Behaviour_NormalDuration};
  for (int32_t i = 0; i < kFamilyABehaviours; ++i) {
    for (uint32_t seed : {1u, 777u, 0xDEADBEEFu}) {
      // Both calls draw from the generator, so the seed is set again before the second one.
      // Several seeds are tried because two kinds of duration might agree by chance for one of
      // them.
      RandomSeed = seed;
      const uint32_t expected = kinds[i]();
      RandomSeed = seed;
      EXPECT_EQ(FamilyA[i]->Duration(), expected) << i << " " << seed;
    }
  }
}

// ---------------------------------------------------------------------------
// Attack

TEST_F(BehaviourTest, TheAttackDesireIsTheLargerOfTheTwoTakenUnsigned) {
  struct Case {
    int32_t seen, remembered, expected;
  };
  // The last case tells an unsigned comparison from a signed one: -1 is 0xFFFFFFFF and beats 5,
  // and it is returned unchanged as -1.
  for (const Case& k : {Case{100, 300, 300}, Case{300, 100, 300}, Case{0, 0, 0}, Case{-1, 5, -1}}) {
    TestHerd* c = Herd();
    c->attackSeen.desire = k.seen;
    c->attackRemembered.desire = k.remembered;
    EXPECT_EQ(c->AttackDesire(1), k.expected) << k.seen << " " << k.remembered;
  }
}

TEST_F(BehaviourTest, AttackStartAimsAtTheStrongerSlot) {
  // The noise is looked for by its table entry, so the record must exist before the start plays
  // it.
  Table(ResourceTable::SoundFX).Put(40, std::vector<uint8_t>(16, 0));
  struct Case {
    const char* name;
    int32_t seen, remembered;  // desires; 0: the slot is empty
    int chosen;                // 0 none, 1 seen, 2 remembered
  };
  const Case cases[] = {
      {"both empty", 0, 0, 0},    {"only seen", 5, 0, 1},           {"only remembered", 0, 5, 2},
      {"seen stronger", 9, 5, 1}, {"remembered stronger", 5, 9, 2}, {"equal: remembered", 7, 7, 2},
  };
  for (const Case& k : cases) {
    TestHerd* c = Herd({1000, 0, 1000});
    c->attackNoise = 40;
    // The two bodies differ in scale, 60 and 70, so the approach distance also tells which was
    // chosen: 60 + 100 + 350 = 510 or 70 + 100 + 350 = 520.
    DynamicObject* seen = Body({1500, 0, 1000}, 3, 60);
    DynamicObject* remembered = Body({1000, 0, 1700}, 3, 70);
    if (k.seen) Fill(c->attackSeen, seen, k.seen);
    if (k.remembered) Fill(c->attackRemembered, remembered, k.remembered);
    const size_t noises = Sounds(40);
    // NextDraws tells what the coming draws will return without using them up. It has to stand
    // right before the operation, since any draw in between would shift the values.
    const std::vector<int32_t> r = NextDraws(1);
    // A value the start would not set itself, so that the case with two empty slots can prove the
    // timer was left alone.
    c->behaviourTimer = -7;
    c->AttackStart(1);
    EXPECT_EQ(Sounds(40), noises + 1) << k.name;  // played whatever the slots
    if (k.chosen == 0) {
      EXPECT_EQ(c->target, nullptr) << k.name;
      // With nothing to attack the start leaves no target behind and asks the selector to choose
      // again.
      EXPECT_TRUE(c->aiFlags & Creature::kReselect) << k.name;
      EXPECT_EQ(c->behaviourTimer, -7) << k.name;
      EXPECT_EQ(c->engaged, 0) << k.name;
      continue;
    }
    DynamicObject* object = k.chosen == 1 ? seen : remembered;
    ASSERT_NE(c->target, nullptr) << k.name;
    EXPECT_EQ(c->target->GetObject(), object) << k.name;
    // The creature gets a target object of its own, so the slot can be cleared or filled anew
    // while the attack goes on.
    EXPECT_NE(c->target, (k.chosen == 1 ? c->attackSeen : c->attackRemembered).target) << "a clone";
    // A draw runs from 0 to 65535, so an attack is looked at again after 2 to 3.05 seconds.
    EXPECT_EQ(c->behaviourTimer, 2000000 + r[0] * 16) << k.name;
    EXPECT_EQ(c->engaged, 1) << k.name;
    EXPECT_EQ(c->approachDistance, object->scale + 100 + 350) << k.name;
    EXPECT_FALSE(c->aiFlags & Creature::kReselect) << k.name;
  }
}

// The time spent near a target belongs to one object. Starting on another object sets it to 0;
// starting again on the same one halves it, 6000000 to 3000000, so a restart does not wipe out
// what was learnt about an unreachable target.
TEST_F(BehaviourTest, AttackStartRestartsOrHalvesTheTimeNearTheTarget) {
  TestHerd* c = Herd();
  c->obstacles = std::make_unique<ObstacleMemory>();
  DynamicObject* a = Body({500, 0, 0});
  DynamicObject* b = Body({0, 0, 500});
  Fill(c->attackSeen, a, 10);
  c->obstacles->currentObject = b->handle;
  c->obstacles->timeNearTarget = 6000000;
  c->AttackStart(1);
  EXPECT_EQ(c->obstacles->currentObject, a->handle);
  EXPECT_EQ(c->obstacles->timeNearTarget, 0);
  c->obstacles->timeNearTarget = 6000000;
  c->AttackStart(1);
  EXPECT_EQ(c->obstacles->currentObject, a->handle);
  EXPECT_EQ(c->obstacles->timeNearTarget, 3000000);
}

// In state 3 the candidate must be nearer than three quarters of the present distance: of 1000
// that is 750, so 749 switches and 750 does not, and a dying candidate is refused. Below state 3
// the distance is not asked, and even a candidate 2000 away is taken.
TEST_F(BehaviourTest, AnAttackerIsSwitchedOnlyForOneAQuarterNearer) {
  struct Case {
    const char* name;
    int32_t targetState;
    int16_t candidateAt;  // the candidate's distance along x
    int32_t candidateLife;
    bool switched;
  };
  // The target being fought is 1000 away.
  const Case cases[] = {
      {"state 3, at 749", 3, 749, 3, true}, {"state 3, at 750", 3, 750, 3, false},
      {"state 3, dying", 3, 500, 1, false}, {"state 3, wrecked", 3, 500, 2, true},
      {"state 2, far", 2, 2000, 3, true},   {"state 0, gone", 0, 1500, 3, true},
  };
  for (const Case& k : cases) {
    TestHerd* c = Herd();
    c->obstacles = std::make_unique<ObstacleMemory>();
    DynamicObject* fought = Body({0, 0, 1000});
    DynamicObject* candidate = Body({k.candidateAt, 0, 0}, k.candidateLife);
    Creature_SetTarget(*c, new ObjectAiTarget(fought->handle));
    c->targetDistance = 1000;
    c->targetState = k.targetState;
    c->obstacles->currentObject = fought->handle;
    c->obstacles->timeNearTarget = 123;
    Fill(c->attackRemembered, candidate, 50);
    // A switch is considered only at a renewal. With a target in state 3 the run would otherwise
    // just count the timer down.
    c->behaviourTimer = 0;
    c->AttackRun(10000);
    ASSERT_NE(c->target, nullptr) << k.name;
    EXPECT_EQ(c->target->handle, k.switched ? candidate->handle : fought->handle) << k.name;
    // Only the switch of a fight in full swing restarts the obstacle memory.
    const bool restarted = k.switched && k.targetState >= 3;
    EXPECT_EQ(c->obstacles->currentObject, restarted ? candidate->handle : fought->handle) << k.name;
  }
}

TEST_F(BehaviourTest, TheAttackTimerRunsDownWhileTheTargetLivesAndRenewsWithAReplanChance) {
  TestHerd* c = Herd();
  DynamicObject* fought = Body({0, 0, 1000});
  Creature_SetTarget(*c, new ObjectAiTarget(fought->handle));
  c->targetDistance = 1000;
  c->targetState = 3;
  // 50000 is above the step of 20000, so this run subtracts the step and draws nothing.
  c->behaviourTimer = 50000;
  c->AttackRun(20000);
  EXPECT_EQ(c->behaviourTimer, 30000);
  // A target that is no longer fully alive renews at once, and asks for a
  // new route 1 in 8.
  int replans = 0;
  for (int i = 0; i < 400; ++i) {
    c->targetState = 2;
    c->behaviourTimer = 50000;
    c->aiFlags = 0;
    // The first draw sets the new time and the second decides on the new route. Swapping them in
    // the code would change both results for the same seed.
    const std::vector<int32_t> r = NextDraws(2);
    c->AttackRun(20000);
    EXPECT_EQ(c->behaviourTimer, 2000000 + r[0] * 16);
    // 8192 of 65536 values is 1 in 8, so about 50 of the 400 runs should ask for a new route; the
    // bounds below leave wide room around that.
    EXPECT_EQ(bool(c->aiFlags & Creature::kReplan), r[1] < 8192) << i;
    replans += bool(c->aiFlags & Creature::kReplan);
  }
  EXPECT_GT(replans, 25);
  EXPECT_LT(replans, 80);
  // Without a target: only a new route.
  Creature_SetTarget(*c, nullptr);
  c->aiFlags = 0;
  c->behaviourTimer = 7;
  c->AttackRun(20000);
  EXPECT_EQ(c->aiFlags, Creature::kReplan);
  EXPECT_EQ(c->behaviourTimer, 7);
}

TEST_F(BehaviourTest, EightSecondsNearAnUnreachableTargetRememberItBlocked) {
  TestHerd* c = Herd({0, 0, 0});
  c->obstacles = std::make_unique<ObstacleMemory>();
  DynamicObject* fought = Body({0, 0, 1000});
  Creature_SetTarget(*c, new ObjectAiTarget(fought->handle));
  c->target->Refresh();
  c->targetState = 3;
  // Beyond the awareness range the time does not count.
  c->targetDistance = c->awareness;
  c->AttackRun(100000);
  EXPECT_EQ(c->obstacles->timeNearTarget, 0);
  c->targetDistance = 1000;
  // 80 runs of 100000 make exactly 8000000, which is not yet enough. The limit must be exceeded,
  // so it is the 81st run that records the target.
  for (int i = 0; i < 80; ++i) c->AttackRun(100000);
  EXPECT_EQ(c->obstacles->timeNearTarget, 8000000);
  EXPECT_EQ(c->obstacles->count, 0);
  EXPECT_FALSE(c->aiFlags & Creature::kFinished);
  c->AttackRun(100000);
  ASSERT_EQ(c->obstacles->count, 1);
  EXPECT_EQ(c->obstacles->entries[0].handle, fought->handle);
  EXPECT_EQ(c->obstacles->entries[0].weight, 65535);
  // The offset runs from the target to the one who asks: the creature at z 0 minus the target at z
  // 1000 gives -1000. The same target may still be attacked from the opposite direction.
  EXPECT_TRUE(c->obstacles->IsBlocked(fought->handle, {0, 0, -1000}));  // from here
  EXPECT_FALSE(c->obstacles->IsBlocked(fought->handle, {0, 0, 1000}));  // not from the far side
  EXPECT_EQ(c->aiFlags & (Creature::kFinished | Creature::kAllTriggers), Creature::kFinished | Creature::kAllTriggers);
  // Remembered about 134 s.
  c->obstacles->Age(134215679);
  EXPECT_EQ(c->obstacles->count, 1);
  c->obstacles->Age(2048);
  EXPECT_EQ(c->obstacles->count, 0);
}

// ---------------------------------------------------------------------------
// Following a trail

class TrailTest : public BehaviourTest {
 protected:
  // An open path 10 -> 11 -> 12 along x, and a closed loop 20 -> 21.
  TrailTest() {
    // The second number names the node before this one, and the first node of a path names itself.
    n10 = objecttest::PlacePathNode(10, 10, {0, 0, 0});
    n11 = objecttest::PlacePathNode(11, 10, {1000, 0, 0});
    n12 = objecttest::PlacePathNode(12, 11, {2000, 0, 0});
    n20 = objecttest::PlacePathNode(20, 20, {0, 0, 5000});
    // This property is what sets the second path apart from the open one: with it node 21 leads
    // back to node 20. EXPECT is used because the fatal ASSERT macros cannot stand in a
    // constructor.
    EXPECT_TRUE(n20->TakeProperty(4, 0));
    n21 = objecttest::PlacePathNode(21, 20, {1000, 0, 5000});
    // Runs last, once all nodes and the loop's property are in place, because it works on the
    // nodes as they are at that moment.
    PathNode_BuildGroups();
  }
  // The distance is given by hand and need not agree with the position: these tests call the
  // desire and the run directly, and each reads targetDistance as it was left.
  TestHerd* OnTrail(PathNode* node, ShortVector at, int32_t distance) {
    TestHerd* c = Herd(at);
    Creature_SetTarget(*c, new PointerAiTarget(node));
    c->targetDistance = distance;
    return c;
  }

 public:
  // Public because the case tables form pointers to these members as &TrailTest::n11. The language
  // forbids that for a protected member when a derived test class names it through its base.
  PathNode *n10, *n11, *n12, *n20, *n21;
};

// Up to 256 units a node counts as reached. The desire is then awareness - 256 = 2244 while the
// path goes on, and 1 at the last node of an open path. On a loop there is always a next node, so
// the desire stays up.
TEST_F(TrailTest, TheTrailDesireKeepsWalkingUntilTheLastNode) {
  struct Case {
    const char* name;
    uint32_t isCurrent;
    PathNode* TrailTest::*node;  // null: no target
    int32_t distance;
    int32_t expected;  // awareness 2500
  };
  const Case cases[] = {
      {"not current: the slot's", 0, &TrailTest::n11, 100, 77},
      {"no target", 1, nullptr, 100, 1},
      {"far from the node", 1, &TrailTest::n12, 257, 2500 - 256},
      {"at a middle node", 1, &TrailTest::n11, 256, 2500 - 256},
      {"at the last node", 1, &TrailTest::n12, 256, 1},
      {"on a loop", 1, &TrailTest::n21, 10, 2500 - 256},
  };
  for (const Case& k : cases) {
    TestHerd* c = k.node ? OnTrail(this->*k.node, {0, 0, 0}, k.distance) : Herd();
    c->trail.desire = 77;
    // The qualified name calls Creature's own version, whatever a derived class may override.
    EXPECT_EQ(c->Creature::TrailDesire(k.isCurrent), k.expected) << k.name;
  }
}

TEST_F(TrailTest, TrailStartTakesTheSlotsNodeAndKeepsMoving) {
  TestHerd* c = Herd({0, 0, 300});
  c->TrailStart(1);
  EXPECT_EQ(c->target, nullptr);  // an empty slot
  c->trail.target = new PointerAiTarget(n11);
  c->trail.desire = 5;
  c->TrailStart(1);
  ASSERT_NE(c->target, nullptr);
  EXPECT_NE(c->target, c->trail.target);
  EXPECT_EQ(c->target->GetCachedObject(), n11);
  EXPECT_EQ(c->targetDistance, 1044);  // isqrt(1000^2 + 300^2)
  // A distance does not go below 0, so an approach distance of -400 is not met even on the node
  // itself and the creature does not halt there.
  EXPECT_EQ(c->approachDistance, -400);
}

// A run steps on when the node is closer than 256 or when the creature is already nearer to the
// next one. At x = 600 node 10 is 600 away and node 11 only 400, so it steps; at x = -500 they are
// 500 and 1500 away, so it stays.
TEST_F(TrailTest, TrailRunStepsFromNodeToNodeAndEndsAtAnOpenPathsEnd) {
  struct Case {
    const char* name;
    PathNode* TrailTest::*node;
    ShortVector at;
    int32_t distance;
    PathNode* TrailTest::*next;  // null: finished
  };
  const Case cases[] = {
      {"reached a middle node", &TrailTest::n11, {1000, 0, 100}, 255, &TrailTest::n12},
      {"not yet reached", &TrailTest::n10, {-500, 0, 0}, 500, &TrailTest::n10},
      {"nearer the next one already", &TrailTest::n10, {600, 0, 0}, 600, &TrailTest::n11},
      {"reached the last node", &TrailTest::n12, {2000, 0, 0}, 0, nullptr},
      {"reached a loop's last node", &TrailTest::n21, {1000, 0, 5000}, 10, &TrailTest::n20},
  };
  for (const Case& k : cases) {
    TestHerd* c = OnTrail(this->*k.node, k.at, k.distance);
    c->TrailRun(20000);
    EXPECT_EQ(bool(c->aiFlags & Creature::kFinished), k.next == nullptr) << k.name;
    if (!k.next) continue;
    EXPECT_EQ(c->target->GetCachedObject(), this->*k.next) << k.name;
    // The target's position is checked as well as its node: after a step it must already be that
    // of the new node, or the creature would steer at the old one.
    EXPECT_EQ(c->target->GetPosition().x, (this->*k.next)->position.x) << k.name;
    EXPECT_EQ(c->target->GetPosition().z, (this->*k.next)->position.z) << k.name;
  }
  // A target on no node ends it.
  TestHerd* c = Herd();
  Creature_SetTarget(*c, new PointAiTarget({0, 0, 0}));
  c->TrailRun(20000);
  EXPECT_TRUE(c->aiFlags & Creature::kFinished);
}

// ---------------------------------------------------------------------------
// Wandering, going home, herding, standing still

TEST_F(BehaviourTest, AWanderPointLies22To67DegreesOffTheHeadingUpTo8191Ahead) {
  // Uneven ground: the point takes its cell's height.
  std::vector<uint8_t>& map = Table(ResourceTable::Map).Record(0);
  for (uint32_t i = 0; i < 512 * 512; ++i) map[kLandscapeMapCells + 2 * i] = uint8_t(i * 7);
  TestHerd* c = Herd({3000, 40, -2000});
  // With the heading along a world axis, an angle measured from the world instead of from the
  // creature could pass unnoticed.
  c->RotateY(0x1234);  // heading somewhere off the world axes
  c->WanderStart(1);
  ASSERT_NE(c->target, nullptr);
  EXPECT_EQ(c->target->kind, kAiTargetPoint);
  // A timer of 0 makes the first run choose a point at once.
  EXPECT_EQ(c->behaviourTimer, 0);
  const double heading = std::atan2(c->matrix.row[2].x, c->matrix.row[2].z);
  int left = 0, right = 0;
  for (int i = 0; i < 300; ++i) {
    c->behaviourTimer = 5000;
    const std::vector<int32_t> r = NextDraws(2);
    c->WanderRun(20000);
    // The new time is added to the 5000 left over. The first draw gives the time and the second
    // the angle.
    EXPECT_EQ(c->behaviourTimer, 5000 + 2000000 + r[0] * 64);
    const ShortVector p = c->target->GetPosition();
    const ShortVector o = Creature_Offset(p, c->position);
    const double length = std::hypot(double(o.x), double(o.z));
    EXPECT_LE(length, 8193.0) << i;
    // The few units either side of 8191 allow for the rounding of the fixed-point rotation.
    EXPECT_GE(length, 8185.0) << i;
    double off = std::atan2(double(o.x), double(o.z)) - heading;
    // Brings the difference into -180 to 180 degrees, so that a point just across the back of the
    // circle is not taken for one almost a full turn away.
    off = std::remainder(off, 2 * M_PI) * 180 / M_PI;
    EXPECT_GE(std::abs(off), 22.4) << i << " r " << r[1];
    EXPECT_LE(std::abs(off), 67.6) << i << " r " << r[1];
    (off > 0 ? left : right)++;
    EXPECT_EQ(p.y, Map_GetCellGround(map.data(), p.x, p.z)) << i;
  }
  EXPECT_GT(left, 100);
  EXPECT_GT(right, 100);
  // While the timer is above the step it only runs down.
  const ShortVector before = c->target->GetPosition();
  // One above the step is the smallest value that only counts down; at 20000 the run would choose
  // a new point.
  c->behaviourTimer = 20001;
  c->WanderRun(20000);
  EXPECT_EQ(c->behaviourTimer, 1);
  EXPECT_EQ(c->target->GetPosition().x, before.x);
  EXPECT_EQ(c->target->GetPosition().z, before.z);
}

TEST_F(BehaviourTest, WanderPointsComeEvery2To6Seconds) {
  TestHerd* c = Herd();
  c->WanderStart(1);
  uint32_t lowest = UINT32_MAX, highest = 0;
  for (int i = 0; i < 2000; ++i) {
    // With a timer of 0 and a step of 0 the timer is not above the step, so each pass is a renewal
    // and shows the bare drawn time.
    c->behaviourTimer = 0;
    c->WanderRun(0);
    lowest = std::min<uint32_t>(lowest, c->behaviourTimer);
    highest = std::max<uint32_t>(highest, c->behaviourTimer);
  }
  EXPECT_GE(lowest, 2000000u);
  // One draw adds 64, so about 780 of the 65536 values fall in the first 50000. Over 2000 draws
  // some two dozen are expected there.
  EXPECT_LT(lowest, 2050000u);
  EXPECT_LE(highest, 2000000u + 65535u * 64);  // 6.19 s
  EXPECT_GT(highest, 6100000u);
}

TEST_F(BehaviourTest, GoingHomeBeyondTheAwarenessRangeWantsLessThanJustInside) {
  struct Case {
    ShortVector home;
    int32_t awareness, expected;
  };
  // Inside the range the desire is the distance. From the range on it is half the awareness, so
  // 2499 gives 2499 but 2500 gives 1250. In the last row 2 x 32768 squared is 2^31, one more than
  // the i32 holds: its quarter 2^29 has the root 23170, doubled 46340.
  const Case cases[] = {
      {{0, 0, 2499}, 2500, 2499},
      {{0, 0, 2500}, 2500, 1250},
      {{0, 0, 0}, 2500, 0},
      {{-1500, 0, 2000}, 2500, 2500 / 2},  // exactly 2500
      {{-1500, 0, 2000}, 2501, 2500},
      // A square past the i32 is rooted a quarter at a time and doubled.
      {{30000, 30000, 30000}, 60000, 2 * FixMath_Sqrt(int32_t((3ll * 30000 * 30000) >> 2))},
      {{-32768, 0, -32768}, 60000, 2 * FixMath_Sqrt(int32_t((2ll * 32768 * 32768) >> 2))},
  };
  for (const Case& k : cases) {
    TestHerd* c = Herd();
    c->home = k.home;
    c->awareness = k.awareness;
    EXPECT_EQ(c->HomeDesire(), k.expected) << k.home.x << " " << k.home.z;
  }
  TestHerd* c = Herd({100, 0, 100});
  c->home = {700, 30, -900};
  c->GoingHomeStart(1);
  ASSERT_NE(c->target, nullptr);
  EXPECT_EQ(c->target->kind, kAiTargetPoint);
  EXPECT_EQ(c->target->GetPosition().x, 700);
  EXPECT_EQ(c->target->GetPosition().y, 30);
  EXPECT_EQ(c->target->GetPosition().z, -900);
}

TEST_F(BehaviourTest, HerdingFollowsTheHerdCentreAndRescoresWithoutOne) {
  const int16_t kTemplate = 3;
  TestHerd* c = Herd({0, 0, 0});
  c->templateId = kTemplate;
  c->side = 5;
  // Kin are told by template, side and this flag together; the two creatures added below get the
  // same three.
  c->flags |= kFlagLiveTarget;
  c->HerdingStart(1);
  EXPECT_EQ(c->target, nullptr);  // no centre yet
  const ShortVector at{600, 0, 0};
  c->herdCentre.target = new PointAiTarget(at);
  c->herdCentre.desire = 600;
  c->HerdingStart(1);
  ASSERT_NE(c->target, nullptr);
  EXPECT_NE(c->target, c->herdCentre.target);
  EXPECT_EQ(c->target->GetPosition().x, 600);
  // While the timer is above the step and the target there, it runs down.
  c->targetState = 4;
  // 30000 is above the step and the target is there, so the old point is kept although the centre
  // might have moved.
  c->behaviourTimer = 30000;
  c->HerdingRun(20000);
  EXPECT_EQ(c->behaviourTimer, 10000);
  // Kin around: the centre moves to them.
  for (int16_t x : {1000, 1200}) {
    TestHerd* kin = Herd({x, 0, 0});
    kin->templateId = kTemplate;
    kin->side = 5;
    kin->flags |= kFlagLiveTarget;
  }
  const std::vector<int32_t> r = NextDraws(1);
  c->HerdingRun(20000);
  // The time left over is kept and 0.25 to 0.51 seconds are added, a much shorter wait than an
  // attack's because the herd moves.
  EXPECT_EQ(c->behaviourTimer, 10000 + 250000 + r[0] * 4);
  ASSERT_NE(c->herdCentre.target, nullptr);
  EXPECT_EQ(c->target->GetPosition().x, c->herdCentre.target->GetPosition().x);
  EXPECT_GT(c->target->GetPosition().x, 600);
  EXPECT_FALSE(c->aiFlags & Creature::kReselect);
  // Alone again: no centre, so score again.
  for (TestHerd* kin : objecttest::OwnersOf<TestHerd>(Objects().physical))
    if (kin != c) kin->position = {-20000, 0, -20000};
  // Forces a renewal. With the kin 20000 units off no centre is found, and the slot's old target
  // must go as well, or the creature would keep walking to a herd that has left.
  c->behaviourTimer = 0;
  c->HerdingRun(20000);
  EXPECT_EQ(c->herdCentre.target, nullptr);
  EXPECT_TRUE(c->aiFlags & Creature::kReselect);
}

// Each run moves the point to where the creature now stands. With the first point kept, a creature
// pushed aside would be drawn back to it.
TEST_F(BehaviourTest, StayStillHoldsAPointWhereTheCreatureStands) {
  TestHerd* c = Herd({100, 20, 300});
  c->StayStillStart(1);
  ASSERT_NE(c->target, nullptr);
  EXPECT_EQ(c->target->kind, kAiTargetPoint);
  EXPECT_EQ(c->target->GetPosition().x, 100);
  c->position = {-50, 10, 70};
  c->StayStillRun(20000);
  EXPECT_EQ(c->target->GetPosition().x, -50);
  EXPECT_EQ(c->target->GetPosition().y, 10);
  EXPECT_EQ(c->target->GetPosition().z, 70);
  // A target of another kind is left alone.
  DynamicObject* o = Body({900, 0, 900});
  Creature_SetTarget(*c, new ObjectAiTarget(o->handle));
  c->target->Refresh();
  c->StayStillRun(20000);
  EXPECT_EQ(c->target->GetPosition().x, 900);
}

// ---------------------------------------------------------------------------
// Escorting

TEST_F(BehaviourTest, TheEscortDesireFollowsTheEscortedObjectAndDropsALostOne) {
  struct Case {
    const char* name;
    int16_t at;  // the escorted object's distance along z; 0: no object
    int32_t lifeState;
    int32_t expected;
    bool linkKept;
  };
  const Case cases[] = {
      {"no link", 0, 3, 0, false},           {"within awareness", 1000, 3, 1256, true},
      {"at awareness", 2500, 1, 2756, true}, {"beyond awareness", 2501, 3, 65535, true},
      {"dead", 1000, 0, 0, false},
  };
  for (const Case& k : cases) {
    TestHerd* c = Herd();
    c->escortTime = 5000000;
    if (k.at) c->escortLink = Body({0, 0, k.at}, k.lifeState)->handle;
    EXPECT_EQ(c->EscortDesire(), k.expected) << k.name;
    EXPECT_EQ(c->escortLink != NoObjectHandle, k.linkKept) << k.name;
    if (k.at && !k.linkKept) {
      EXPECT_EQ(c->escortTime, 0u) << k.name;
    }
  }
  // An object that is gone.
  TestHerd* c = Herd();
  DynamicObject* o = Body({0, 0, 100});
  c->escortLink = o->handle;
  // The link is a handle and not a pointer, so it may outlive the object. The desire has to notice
  // that it leads nowhere and drop it.
  delete o;
  EXPECT_EQ(c->EscortDesire(), 0);
  EXPECT_EQ(c->escortLink, NoObjectHandle);
}

TEST_F(BehaviourTest, EscortAimsAtTheEscortedObjectAndRescoresOnceThere) {
  DynamicObject* guarded = Body({0, 0, 1000}, 3, 300);
  TestHerd* c = Herd();
  c->escortLink = guarded->handle;
  c->EscortStart(1);
  EXPECT_STREQ(c->label, "Escort");
  ASSERT_NE(c->target, nullptr);
  EXPECT_EQ(c->target->GetObject(), guarded);
  struct Case {
    uint32_t time;
    int32_t distance;
    bool reselect;
  };
  // Both conditions are strict: more than 500000 of behaviour time and less than 500 units away.
  // The time keeps a creature that starts close by from asking for a new choice on its first run.
  for (const Case& k : {Case{500001, 499, true}, Case{500000, 499, false}, Case{500001, 500, false}}) {
    c->aiFlags = 0;
    c->behaviourTime = k.time;
    c->targetDistance = k.distance;
    c->EscortRun(20000);
    EXPECT_EQ(bool(c->aiFlags & Creature::kReselect), k.reselect) << k.time << " " << k.distance;
  }
  // A flyer keeps above the escorted object.
  for (const auto& [guardScale, flyerScale, clearance, margin] :
       {std::tuple{300, 40, 300, 380}, {100, 40, 164, 250}, {100, 10, 164, 250}, {200, 100, 200, 400}}) {
    // The clearance is the escorted object's scale but at least 164; the margin is that scale plus
    // twice the flyer's, but at least 250. So 300 + 2 x 40 = 380 stands, while 100 + 2 x 40 = 180
    // is raised to 250.
    guarded->scale = uint16_t(guardScale);
    auto* f = new TestFlyer;
    f->scale = uint16_t(flyerScale);
    f->escortLink = guarded->handle;
    f->EscortStart(1);
    EXPECT_STREQ(f->label, "Flying Escort");
    ASSERT_NE(f->target, nullptr);
    EXPECT_EQ(f->target->GetObject(), guarded);
    EXPECT_EQ(f->groundClearance, clearance) << guardScale << " " << flyerScale;
    EXPECT_EQ(f->heightMargin, margin) << guardScale << " " << flyerScale;
  }
}

// ---------------------------------------------------------------------------
// Run Away

TEST_F(BehaviourTest, RunAwayStartsStillAndDisengaged) {
  TestHerd* c = Herd({10, 20, 30});
  // These three start with other values, so the checks below prove that the start itself clears
  // them after an attack.
  c->engaged = 1;
  c->approachDistance = 500;
  c->behaviourTimer = 99;
  c->RunAwayStart(1);
  ASSERT_NE(c->target, nullptr);
  EXPECT_EQ(c->target->kind, kAiTargetPoint);
  EXPECT_EQ(c->target->GetPosition().x, 10);
  EXPECT_EQ(c->target->GetPosition().z, 30);
  EXPECT_EQ(c->behaviourTimer, 0);
  EXPECT_EQ(c->engaged, 0);
  EXPECT_EQ(c->approachDistance, 0);
}

// Each axis gets its own draw: a part of 800 with the draw 32768 becomes 800 + 400 = 1200. The
// creature therefore does not flee in a straight line from the threat, yet never ends up on its
// side. The threat at 257 is the nearest that follows this rule.
TEST_F(BehaviourTest, AFleePointLiesOneToTwoTimesTheDistanceAwayOnTheFarSide) {
  for (const ShortVector threatAt :
       {ShortVector{-800, 0, -300}, ShortVector{1000, 50, 2000}, ShortVector{0, 0, -257}}) {
    TestHerd* c = Herd({0, 0, 0});
    Fill(c->fleeSeen, Body(threatAt), 9);
    c->RunAwayStart(1);
    for (int i = 0; i < 200; ++i) {
      c->behaviourTimer = 0;
      // The order of the draws: 0 is the time used when no threat is found, 1 the time with a
      // threat, 2 the x part and 3 the z part. The first is drawn in either case.
      const std::vector<int32_t> r = NextDraws(4);
      c->RunAwayRun(20000);
      EXPECT_EQ(c->behaviourTimer, 1000000 + r[1] * 16);
      const ShortVector p = c->target->GetPosition();
      const int32_t ax = -threatAt.x, az = -threatAt.z;
      EXPECT_EQ(p.x, ax + ((ax * r[2]) >> 16)) << i;
      EXPECT_EQ(p.z, az + ((az * r[3]) >> 16)) << i;
      EXPECT_EQ(p.y, 0);
      // Each part between once and twice the way away.
      EXPECT_GE(std::abs(p.x), std::abs(ax));
      EXPECT_LE(std::abs(p.x), 2 * std::abs(ax));
      EXPECT_GE(std::abs(p.z), std::abs(az));
      EXPECT_LE(std::abs(p.z), 2 * std::abs(az));
      // An axis on which the threat has no offset stays 0, so it has no sign to compare.
      if (ax) {
        EXPECT_EQ(p.x > 0, ax > 0);
      }
      if (az) {
        EXPECT_EQ(p.z > 0, az > 0);
      }
    }
  }
}

TEST_F(BehaviourTest, AFarThreatsFleePointStaysOnTheFarSideOfTheWorld) {
  // Twice 20000 away would wrap round to the threat's side.
  TestHerd* c = Herd({0, 0, 0});
  // The threat is about 27586 units away, far past the default awareness.
  c->awareness = 30000;
  Fill(c->fleeSeen, Body({-20000, 0, 19000}), 9);
  c->RunAwayStart(1);
  for (int i = 0; i < 50; ++i) {
    c->behaviourTimer = 0;
    c->RunAwayRun(20000);
    const ShortVector o = Creature_Offset(c->target->GetPosition(), c->position);
    // Doubled, 20000 would be 40000, which an int16 holds as -25536: the creature would run
    // towards the threat.
    EXPECT_GE(o.x, 20000) << i;
    EXPECT_LE(o.z, -19000) << i;
  }
}

// So near, the direction away is too short to scale, so both axes take the same sign and a length
// of their own. A distance of 256 still falls under this rule. The distance includes the height,
// as the case of 255 straight up shows.
TEST_F(BehaviourTest, AThreatCloserThan256GivesADiagonalByTheDistancesParity) {
  struct Case {
    ShortVector threatAt;
    int32_t sign;  // d odd: +, even: -
  };
  // Distances 256 (even), 255 (odd), 0 (even), 5 (odd).
  for (const Case& k : {Case{{0, 0, 256}, -1}, Case{{0, 255, 0}, 1}, Case{{0, 0, 0}, -1}, Case{{3, 0, 4}, 1}}) {
    TestHerd* c = Herd({100, 7, 100});
    Fill(c->fleeRemembered, Body({int16_t(100 + k.threatAt.x), int16_t(7 + k.threatAt.y), int16_t(100 + k.threatAt.z)}),
         4);
    c->RunAwayStart(1);
    const std::vector<int32_t> r = NextDraws(4);
    c->RunAwayRun(20000);
    const ShortVector p = c->target->GetPosition();
    // The draw divided by 8 plus 128 gives 128 to 8319 units on each axis; a draw of 8000 gives
    // 1128.
    EXPECT_EQ(p.x, 100 + k.sign * ((r[2] >> 3) + 128)) << k.threatAt.z;
    EXPECT_EQ(p.z, 100 + k.sign * ((r[3] >> 3) + 128)) << k.threatAt.z;
    EXPECT_EQ(p.y, 7);
  }
}

// The two threats lie on different axes, so the point itself tells which one was fled: at least
// 1000 along -z for the seen one, along -x for the remembered one. A tie goes to the remembered
// one, as in an attack.
TEST_F(BehaviourTest, RunAwayFleesTheStrongerThreatAndRescoresWithoutOne) {
  struct Case {
    const char* name;
    int32_t seen, remembered;  // 0: empty
    int fled;                  // 0 none, 1 seen, 2 remembered
  };
  const Case cases[] = {
      {"none", 0, 0, 0},          {"seen only", 3, 0, 1},           {"remembered only", 0, 3, 2},
      {"seen stronger", 5, 3, 1}, {"remembered stronger", 3, 5, 2}, {"equal: remembered", 4, 4, 2},
  };
  for (const Case& k : cases) {
    TestHerd* c = Herd({0, 0, 0});
    if (k.seen) Fill(c->fleeSeen, Body({0, 0, 1000}), k.seen);                    // flee to -z
    if (k.remembered) Fill(c->fleeRemembered, Body({1000, 0, 0}), k.remembered);  // flee to -x
    c->RunAwayStart(1);
    const std::vector<int32_t> r = NextDraws(1);
    c->RunAwayRun(20000);
    const ShortVector p = c->target->GetPosition();
    if (k.fled == 0) {
      EXPECT_TRUE(c->aiFlags & Creature::kReselect) << k.name;
      EXPECT_EQ(c->behaviourTimer, 2000000 + r[0] * 16) << k.name;
      EXPECT_EQ(p.x, 0);
      EXPECT_EQ(p.z, 0);
      continue;
    }
    EXPECT_FALSE(c->aiFlags & Creature::kReselect) << k.name;
    EXPECT_EQ(p.z < -999, k.fled == 1) << k.name;
    EXPECT_EQ(p.x < -999, k.fled == 2) << k.name;
    // While the timer is above the step the point stays.
    c->targetState = 4;
    c->RunAwayRun(20000);
    EXPECT_EQ(c->target->GetPosition().x, p.x) << k.name;
  }
}

TEST_F(BehaviourTest, TheFleePointFollowsAMovingThreat) {
  TestHerd* c = Herd({0, 0, 0});
  DynamicObject* threat = Body({0, 0, 1000});
  Fill(c->fleeSeen, threat, 5);
  c->RunAwayStart(1);
  c->RunAwayRun(20000);
  EXPECT_LT(c->target->GetPosition().z, -999);
  threat->position = {0, 0, -1000};  // the slot's target is refreshed
  // Without this the old point would stand until the timer ran out, and the threat's move would
  // not be seen.
  c->behaviourTimer = 0;
  c->RunAwayRun(20000);
  EXPECT_GT(c->target->GetPosition().z, 999);
}

// ---------------------------------------------------------------------------
// Follow Player

TEST_F(BehaviourTest, FollowingThePlayerStopsWithin512Units) {
  testsupport::RacePlayer player;
  struct Case {
    const char* name;
    bool hasPlayer;
    int16_t at;  // along z
    int32_t lifeState;
    bool attacking;
    int32_t expected;  // awareness 2500
  };
  const Case cases[] = {
      {"no player", false, 1000, 3, false, 0},
      {"between", true, 1000, 3, false, 1500},
      {"wrecked still counts", true, 1000, 2, false, 1500},
      {"dying", true, 1000, 1, false, 0},
      {"an attack slot filled", true, 1000, 3, true, 0},
      {"at 512", true, 512, 3, false, 0},
      {"at 513", true, 513, 3, false, 2500 - 513},
      {"at awareness", true, 2500, 3, false, 0},
      {"just inside awareness", true, 2499, 3, false, 1},
  };
  for (const Case& k : cases) {
    player.vehicle = Body({0, 0, k.at}, k.lifeState, 80);
    testsupport::RacePlayer_Current() = k.hasPlayer ? &player : nullptr;
    TestHerd* c = Herd();
    if (k.attacking) Fill(c->attackSeen, Body({5000, 0, 0}), 10);
    EXPECT_EQ(c->FollowPlayerDesire(1), k.expected) << k.name;
    // The score multiplies it with the attack weight.
    EXPECT_EQ(FamilyA[kBehaviourFollowPlayer]->Score(*c, 1, 2), 12 * k.expected) << k.name;
  }
}

TEST_F(BehaviourTest, FollowPlayerAimsAtThePlayersObjectOrFinishes) {
  testsupport::RacePlayer player;
  player.vehicle = Body({0, 0, 1000}, 3, 80);
  testsupport::RacePlayer_Current() = &player;
  TestHerd* c = Herd();
  c->FollowPlayerStart(1);
  ASSERT_NE(c->target, nullptr);
  EXPECT_EQ(c->target->GetObject(), player.vehicle);
  EXPECT_EQ(c->approachDistance, 80 + 256);
  EXPECT_FALSE(c->aiFlags & Creature::kFinished);
  // Renewed every 0.5 to 1.55 s with a new route.
  c->targetState = 3;
  c->behaviourTimer = 30000;
  c->FollowPlayerRun(20000);
  EXPECT_EQ(c->behaviourTimer, 10000);
  EXPECT_FALSE(c->aiFlags & Creature::kReplan);
  const std::vector<int32_t> r = NextDraws(1);
  c->FollowPlayerRun(20000);
  // The 10000 left over are not added here, unlike in wandering: the new time replaces the old.
  EXPECT_EQ(c->behaviourTimer, 500000 + r[0] * 16);
  EXPECT_TRUE(c->aiFlags & Creature::kReplan);

  for (bool attacking : {false, true}) {
    TestHerd* d = Herd();
    if (attacking)
      Fill(d->attackRemembered, Body({5000, 0, 0}), 10);
    else
      testsupport::RacePlayer_Current() = nullptr;
    d->FollowPlayerStart(1);
    EXPECT_STREQ(d->label, "Follow Player");
    EXPECT_EQ(d->target, nullptr) << attacking;
    EXPECT_TRUE(d->aiFlags & Creature::kFinished) << attacking;
  }
}

// ---------------------------------------------------------------------------
// Dying

TEST_F(BehaviourTest, DyingStartEntersStageZeroSolidAndSilent) {
  Table(ResourceTable::SoundFX).Put(41, std::vector<uint8_t>(16, 0));
  TestHerd* c = Herd();
  c->deathNoise = 41;
  // A stage left from before and a missing present flag, so that the start has to set both. The
  // log then holds {0, 1} alone: stage 2 is not left, the start goes straight to 0.
  c->deathStage = 2;
  c->flags &= ~kFlagPresent;
  c->DyingStart(1);
  EXPECT_EQ(c->deathStage, 0);
  EXPECT_EQ(c->stages, (std::vector<TestHerd::Entry>{{0, 1}}));
  EXPECT_STREQ(c->label, "Dying");
  EXPECT_TRUE(c->flags & kFlagPresent);
  EXPECT_EQ(Sounds(41), 1u);
  EXPECT_EQ(c->loopLevelA, 0x8000u);
  EXPECT_EQ(c->loopLevelB, 0x8000u);
}

TEST_F(BehaviourTest, TheDeathStagesLastTheirTimesAndEndInLifeStateZero) {
  // The behaviour time each stage takes (the selector adds the step after
  // the run), with stage 1's bursts or without.
  struct Case {
    const char* name;
    uint16_t templateFlags;
    bool visible;
    std::vector<int32_t> stages;  // the stage after each stage's end
    uint32_t lastStage;           // µs stage 3 lasts (0: ends at once)
  };
  const Case cases[] = {
      {"stage 1 left at once", 0, true, {2, 3}, 15000000},
      {"stage 1 bursts", kHerdStage1Bursts, true, {1, 2, 3}, 15000000},
      {"no view shows it", 0, false, {2, 3}, 0},
  };
  for (const Case& k : cases) {
    TestHerd* c = Herd();
    c->templateFlags = k.templateFlags;
    if (k.visible)
      c->flags |= kFlagVisible;
    else
      c->flags &= ~kFlagVisible;
    c->lifeState = 1;
    c->DyingStart(1);
    c->behaviourTime = 0;
    int32_t stage = 0;
    for (int32_t next : k.stages) {
      // The stage is left only when its time is exceeded, so one run at exactly this length must
      // change nothing and the next, one more, must move on and set the time back to 0.
      const uint32_t length = uint32_t(HerdCreature::kStageDurations[stage]);
      c->behaviourTime = length;  // not yet: it must be exceeded
      c->DyingRun(20000);
      EXPECT_EQ(c->deathStage, stage) << k.name;
      c->behaviourTime = length + 1;
      c->DyingRun(20000);
      EXPECT_EQ(c->deathStage, next) << k.name;
      EXPECT_EQ(c->behaviourTime, 0u) << k.name;
      stage = next;
    }
    // A creature that no view shows does not wait out stage 3: the run that enters it also sets
    // the life state to 0.
    if (!k.lastStage) {
      EXPECT_EQ(c->lifeState, 0) << k.name;
      continue;
    }
    EXPECT_EQ(c->lifeState, 1) << k.name;
    c->behaviourTime = k.lastStage;
    c->DyingRun(20000);
    EXPECT_EQ(c->lifeState, 1) << k.name;
    c->behaviourTime = k.lastStage + 1;
    c->DyingRun(20000);
    EXPECT_EQ(c->lifeState, 0) << k.name;
    EXPECT_EQ(c->deathStage, 3) << k.name;
    EXPECT_NE(GameObject_FromHandle(c->handle), nullptr) << "the body stays to run Dead";
  }
  // Each stage is left (0) and the next entered (1), stage 1 too when it is
  // passed through at once.
  TestHerd* c = Herd();
  c->flags |= kFlagVisible;
  c->DyingStart(1);
  for (int32_t stage = 0; stage < 3; ++stage) {
    // Indexed by the creature's own stage and not by the loop count, because the first run goes
    // from stage 0 past 1 to 2.
    c->behaviourTime = uint32_t(HerdCreature::kStageDurations[c->deathStage]) + 1;
    c->DyingRun(20000);
  }
  // Stage 1 is entered and left within one run but still gets its pair of calls, so whatever a
  // stage sets up is also taken down. Stage 3 has no leaving entry.
  EXPECT_EQ(c->stages, (std::vector<TestHerd::Entry>{{0, 1}, {0, 0}, {1, 1}, {1, 0}, {2, 1}, {2, 0}, {3, 1}}));
}

TEST_F(BehaviourTest, ThroughTheSelectorADyingCreatureLiesDeadAbout30SecondsLater) {
  // Stage 0 for 7.5 s, stage 1 left at once, stage 2 for 7.5 s and stage 3
  // for 15 s while a view shows the creature.
  TestHerd* c = Herd();
  c->flags |= kFlagVisible;
  c->lifeState = 1;
  const BehaviourList l = FamilyA_List(1);
  BehaviourSet set(*c, l.list, l.count);
  c->SelectBehaviour(20000, &set, nullptr);
  EXPECT_EQ(c->currentBehaviour, kBehaviourDying);
  EXPECT_STREQ(c->label, "Dying");
  uint32_t elapsed = 0;
  // The limit of 40 seconds ends the loop should the creature never die; the checks after it then
  // fail instead of the test hanging.
  while (c->lifeState == 1 && elapsed < 40000000) {
    c->SelectBehaviour(20000, &set, nullptr);
    elapsed += 20000;
  }
  EXPECT_EQ(c->lifeState, 0);
  EXPECT_GT(elapsed, 30000000u);
  // 7.5 + 7.5 + 15 seconds make 30. Each stage must be exceeded and time moves in steps of 20000,
  // so a few steps come on top; five are allowed.
  EXPECT_LE(elapsed, 30100000u);
  // The life state fell to 0 during the last Dying run, so it takes one more selection for Dead to
  // be chosen.
  c->SelectBehaviour(20000, &set, nullptr);
  EXPECT_EQ(c->currentBehaviour, kBehaviourDead);
  EXPECT_STREQ(c->label, "Dead");
  EXPECT_NE(GameObject_FromHandle(c->handle), nullptr);
}

}  // namespace
