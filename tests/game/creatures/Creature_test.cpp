// The creature base classes: the selector's order of work (forced Dead and
// Dying, Hold, Finished, the triggers' timing, the winner's fading bonus,
// ties, no behaviour), the three durations, the target slots, damage, death
// and alerts among kin, escorts, stepping aside, drowning, the properties,
// the threat and scan triggers with their 64-bit distances, trail nodes,
// and the object room's hooks reaching a creature.
#include "game/creatures/Creature.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/creatures/CreatureScan.h"
#include "game/creatures/NavGrid.h"
#include "game/navigation/ObjectAiTarget.h"
#include "game/navigation/PathNode.h"
#include "game/objects/AiTarget.h"
#include "game/objects/CreatureHooks.h"
#include "game/objects/Side.h"
#include "game/objects/WeaponBank.h"
#include "game/objects/WorldServices.h"
#include "game/sound/SoundEffect.h"
#include "kit/core/FixMath.h"
#include "support/RacePlayer.h"
#include "support/RandomDraws.h"
#include "tests/game/objects/ObjectFixture.h"

namespace {

// A creature of the tests: its behaviours' scores and what they were asked
// are its own; its triggers count their runs.
class TestCreature final : public GroundCreature {
 public:
  static constexpr int kBehaviours = 5;
  int32_t RandomScoreBonus() override { return randomBonus; }
  void ReactToAttack() override { ++reacted; }
  // The call is noted first and then passed on, because tests also rely on what the base does with
  // it: the call for help expects the attacker to end up in the creature's memory.
  bool Alert(ObjectHandle attacker, int32_t anger, int32_t fear) override {
    alerts.push_back({attacker, anger, fear});
    return Creature::Alert(attacker, anger, fear);
  }
  // Defined further down, since it needs kList and kTriggers, and those need the finished class.
  void Think(uint32_t dt) override;

  bool CountTrigger0(TargetSlot*, ProximityScorer*) { return Count(0); }
  bool CountTrigger1(TargetSlot*, ProximityScorer*) { return Count(1); }
  bool CountTrigger2(TargetSlot*, ProximityScorer*) { return Count(2); }
  // The three triggers share this body. What they return is set by triggerSenses, so a test
  // decides whether a run counts as having sensed something new.
  bool Count(int i) {
    ++triggerRuns[i];
    return triggerSenses;
  }

  struct AlertCall {
    ObjectHandle attacker;
    int32_t anger, fear;
    bool operator==(const AlertCall&) const = default;
  };
  // Entries 0 and 1 belong to the forced behaviours, so tests set 2 to 4. The default of 0 can't
  // win, because a winning score must be above 0.
  int32_t scores[kBehaviours] = {};
  int32_t randomBonus = 0;
  uint32_t duration = 5000000;
  std::vector<std::string> log;
  std::vector<int32_t> bonuses[kBehaviours];
  int triggerRuns[3] = {};
  bool triggerSenses = false;
  // When false, Think passes no trigger list. Scoring then depends on the flags and the duration
  // alone, and the trigger timer takes no draw from the random sequence.
  bool withTriggers = true;
  int reacted = 0;
  std::vector<AlertCall> alerts;
};

// Scores what its creature holds for its index and logs its calls.
template <int I>
class Scripted final : public Behaviour {
 public:
  constexpr Scripted() = default;
  int32_t Score(Creature& c, uint32_t isCurrent, int32_t bonus) const override {
    // The cast is unchecked. It holds because kList reaches the selector through
    // TestCreature::Think and nowhere else here.
    auto& t = static_cast<TestCreature&>(c);
    // One list tells both cases apart: the running behaviour's bonus is stored as it is, any
    // other's as -1 - bonus. A bonus of 1600 is stored as 1600 or -1601, and 0 as 0 or -1.
    t.bonuses[I].push_back(isCurrent ? bonus : -1 - bonus);
    return t.scores[I];
  }
  void Start(Creature& c, uint8_t on) const override {
    // Start serves both ends of a run: a nonzero `on` begins it and 0 ends it. The log strings
    // keep the order of the calls, which the tests compare whole.
    static_cast<TestCreature&>(c).log.push_back((on ? "start " : "stop ") + std::to_string(I));
  }
  void Run(Creature& c, uint32_t) const override {
    static_cast<TestCreature&>(c).log.push_back("run " + std::to_string(I));
  }
  // Five seconds in microseconds, long enough that the tests' short steps don't reach a re-scoring
  // by time unless they mean to.
  uint32_t Duration() const override { return 5000000; }
};

// These five objects hold no state and are shared by all test creatures. Scores and logs live in
// the creature, so two creatures in one test don't mix.
constinit const Scripted<0> kDead;
constinit const Scripted<1> kDying;
constinit const Scripted<2> kFirst;
constinit const Scripted<3> kSecond;
constinit const Scripted<4> kThird;
// A position here is what currentBehaviour reports, while the template number is what the log and
// scores use. The two must stay equal or the tests would compare different behaviours.
constexpr const Behaviour* kList[] = {&kDead, &kDying, &kFirst, &kSecond, &kThird};

using Operation = bool (Creature::*)(TargetSlot*, ProximityScorer*);
// The casts turn members of TestCreature into members of Creature, which is valid while the
// creature called is a TestCreature. Slot and scorer maker can be null because the counting
// functions ignore both arguments.
const TriggerEntry kTriggers[] = {
    {static_cast<Operation>(&TestCreature::CountTrigger0), nullptr, nullptr},
    {static_cast<Operation>(&TestCreature::CountTrigger1), nullptr, nullptr},
    {static_cast<Operation>(&TestCreature::CountTrigger2), nullptr, nullptr},
};

// Both lists are built afresh for each step, so whatever must last between steps, such as the
// current behaviour, the trigger timer and the round robin's place, has to be kept in the
// creature.
void TestCreature::Think(uint32_t dt) {
  BehaviourSet set(*this, kList, kBehaviours);
  TriggerList triggers(*this, kTriggers, 3);
  SelectBehaviour(dt, &set, withTriggers ? &triggers : nullptr);
}

using testsupport::NextDraws;

// Kin in these tests are creatures of the same side and template, which Make gives by default (2
// and 5). Foe defaults to side 18, hostile to side 2. The random seed is fixed, so the draws are
// the same on each run.
class CreatureTest : public objecttest::ObjectTest {
 protected:
  CreatureTest() {
    // Many tests look ahead with NextDraws and then expect the code under test to use exactly
    // those draws. An extra draw between the two calls shifts the sequence and breaks the expected
    // values.
    RandomSeed = 12345;
    EXPECT_STATUS(SidesModule_Open(), 0);
    PutFlatMap(4, -10);                                       // the ground at 128, the water at -320
    for (int k = 0; k < 10; ++k) softProfile[4 * k + 3] = 1;  // everything let through
  }
  ~CreatureTest() override {
    // The death test puts its own function into this global table. The old pointer was saved when
    // the fixture was built, so it is put back even if that test stops early.
    World_Services.markDestroyed = savedMark;
    SoundEffect_DestroyAll();
    SidesModule_Close();
  }

  // The creature comes without weapons, so it can flee but not choose anyone to attack until Arm
  // is called on it. Its 1000 hit points make the damage figures in the tests easy to read.
  TestCreature* Make(int32_t side = 2, ShortVector at = {0, 128, 0}, uint16_t templateId = 5) {
    auto* c = new TestCreature;
    c->side = side;
    c->position = at;
    c->templateId = templateId;
    c->flags |= kFlagLiveTarget;
    c->damageProfile = softProfile;
    c->hitPoints = c->maxHitPoints = 1000;
    c->scale = 100;
    c->mass = 100;
    return c;
  }
  // A plain mobile object, not a creature: it has no memory and no behaviours. Passing side 2
  // makes it a friendly attacker or an escort's charge.
  DynamicObject* Foe(int32_t side = 18, ShortVector at = {1000, 128, 0}) {
    auto* o = new MobileObject;
    o->side = side;
    o->position = at;
    o->flags |= kFlagLiveTarget;
    o->damageProfile = softProfile;
    return o;
  }
  // A bank whose one weapon hits for 60 of kind 6, known without a sample.
  void Arm(MobileObject& m) {
    // Static storage keeps the definitions alive after Arm returns, for as long as a bank may
    // refer to them. Each call writes the same values again.
    static WeaponDefinition defs[1] = {};
    defs[0].kind = 9;
    defs[0].prepared = 1;
    defs[0].record1 = {60, 6, 0};
    m.weapons = WeaponBank::Create(1, 1, 0, defs);
    // A failed ASSERT leaves Arm but not the test that called it, so the test would go on with an
    // unarmed creature.
    ASSERT_NE(m.weapons, nullptr);
  }

  uint8_t softProfile[40] = {};
  void (*savedMark)(int32_t, bool) = World_Services.markDestroyed;
};

// ---------------------------------------------------------------------------
// The selector

TEST_F(CreatureTest, DeadAndDyingAreForcedWithoutAgeingOrSensing) {
  // For these two the life state is also the index of the behaviour that is forced: 0 gives Dead
  // and 1 gives Dying.
  for (const auto& [state, index] : {std::pair{0, 0}, {1, 1}}) {
    TestCreature* c = Make();
    c->lifeState = state;
    c->memory.Remember(7, 1000, 1000);
    // Asking for all triggers shows that the forced path skips them: no trigger runs, yet the flag
    // is cleared.
    c->aiFlags = Creature::kAllTriggers;
    for (int i = 0; i < 3; ++i) c->Think(100000);
    EXPECT_EQ(c->currentBehaviour, index);
    const std::string n = std::to_string(index);
    // One start and three runs: the step that starts a behaviour also runs it, and later steps
    // don't start it again.
    EXPECT_EQ(c->log, (std::vector<std::string>{"start " + n, "run " + n, "run " + n, "run " + n}));
    EXPECT_EQ(c->memory.entries[0].anger, 1000u);
    EXPECT_EQ(c->triggerRuns[0] + c->triggerRuns[1] + c->triggerRuns[2], 0);
    EXPECT_EQ(c->aiFlags, 0);
    // Three steps of 100000, the starting one included.
    EXPECT_EQ(c->behaviourTime, 300000u);
  }
}

TEST_F(CreatureTest, HoldKeepsARunningBehaviourAboveIndexOneAndClearsReselect) {
  TestCreature* c = Make();
  c->withTriggers = false;
  c->scores[2] = 10;
  c->Think(1000);
  ASSERT_EQ(c->currentBehaviour, 2);
  c->scores[3] = 100;
  // Hold beats the request to choose again, although behaviour 3 now scores 100 against 10. Both
  // flags are used up by that one step, so a hold has to be set again for each step it should
  // cover.
  c->aiFlags |= Creature::kHold | Creature::kReselect;
  c->Think(1000);
  EXPECT_EQ(c->currentBehaviour, 2);
  EXPECT_EQ(c->bonuses[3].size(), 1u);  // not scored again
  EXPECT_EQ(c->aiFlags & (Creature::kHold | Creature::kReselect), 0);
  // The same request without Hold now goes through, which shows that the earlier one was dropped
  // and not put off.
  c->aiFlags |= Creature::kReselect;
  c->Think(1000);
  EXPECT_EQ(c->currentBehaviour, 3);
  EXPECT_EQ(c->log, (std::vector<std::string>{"start 2", "run 2", "run 2", "stop 2", "start 3", "run 3"}));
}

TEST_F(CreatureTest, NothingWantedLeavesNoBehaviourForOneSecond) {
  TestCreature* c = Make();
  c->withTriggers = false;
  c->scores[2] = 1;
  c->Think(1000);
  ASSERT_EQ(c->currentBehaviour, 2);
  // With the other scores still at 0, this covers both a negative and a zero score: neither can
  // win.
  c->scores[2] = -5;  // a score must be above 0
  c->aiFlags |= Creature::kReselect;
  c->Think(1000);
  EXPECT_EQ(c->currentBehaviour, -1);
  EXPECT_STREQ(c->label, "NO BEHAVIOUR");
  EXPECT_EQ(c->behaviourDuration, 1000000);
  // A good score alone changes nothing yet. It is not looked at until the one second without a
  // behaviour has run out.
  c->scores[3] = 5;
  // What is left of the duration counts down: 1000000 - 999999 leaves 1, so this step still
  // doesn't score.
  c->Think(999999);
  EXPECT_EQ(c->currentBehaviour, -1);
  c->Think(1);  // the duration is not above the step
  EXPECT_EQ(c->currentBehaviour, 3);
  EXPECT_EQ(c->behaviourDuration, 5000000);
}

TEST_F(CreatureTest, TheEarlierOfEqualScoresWinsAndFinishedStopsTheRunner) {
  TestCreature* c = Make();
  c->withTriggers = false;
  c->scores[2] = c->scores[3] = c->scores[4] = 7;
  c->Think(1000);
  EXPECT_EQ(c->currentBehaviour, 2);
  c->aiFlags |= Creature::kFinished | Creature::kReselect;
  // Behaviours 3 and 4 remain tied at 7, so the second choice tests the tie rule again, this time
  // with the old runner out of the contest.
  c->scores[2] = 0;
  c->Think(1000);
  EXPECT_EQ(c->currentBehaviour, 3);
  EXPECT_EQ(c->log, (std::vector<std::string>{"start 2", "run 2", "stop 2", "start 3", "run 3"}));
  // The new runner's time starts from 0 and holds just this step; the 1000 spent by behaviour 2 is
  // not carried over.
  EXPECT_EQ(c->behaviourTime, 1000u);
}

TEST_F(CreatureTest, TriggersRunAllOnceThenOneAtATimeOnTheirTimer) {
  TestCreature* c = Make();
  c->scores[2] = 1;  // runs 5 s between scorings
  c->aiFlags = Creature::kAllTriggers;
  // Read before Think, since the trigger timer takes the first draw of that step, ahead of any
  // that the scoring takes.
  const int32_t r = NextDraws(1)[0];
  c->Think(1000);
  EXPECT_EQ(c->triggerRuns[0], 1);
  EXPECT_EQ(c->triggerRuns[1], 1);
  EXPECT_EQ(c->triggerRuns[2], 1);
  EXPECT_EQ(c->triggerTimer, r * 4 + 1000000);  // 1.0 to 1.26 s
  EXPECT_EQ(c->bonuses[2].size(), 1u);          // all triggers re-score
  const int32_t waited = c->triggerTimer;
  // One microsecond short of the timer: it drops to 1 and no trigger runs.
  c->Think(uint32_t(waited - 1));
  EXPECT_EQ(c->triggerRuns[0] + c->triggerRuns[1] + c->triggerRuns[2], 3);
  EXPECT_EQ(c->triggerTimer, 1);
  // Round robin from the last one run: trigger 1 next.
  const int32_t r2 = NextDraws(1)[0];
  c->Think(1);
  EXPECT_EQ(c->triggerRuns[1], 2);
  EXPECT_EQ(c->triggerTimer, r2 * 4 + 250000);  // 0.25 to 0.51 s
  // At most about 1.26 s of the 5 s duration has passed by now, so a second scoring could only
  // have come from a trigger.
  EXPECT_EQ(c->bonuses[2].size(), 1u);          // nothing new sensed: no re-scoring
  // From here on a trigger returns true, and that alone must cause the scoring: the creature has
  // run for less than 2 s of its 5.
  c->triggerSenses = true;
  c->Think(uint32_t(c->triggerTimer));
  EXPECT_EQ(c->triggerRuns[2], 2);
  EXPECT_EQ(c->bonuses[2].size(), 2u);  // something new: re-scored at once
}

TEST_F(CreatureTest, TheWinnersBonusFallsFromTwiceToNothingOver7Point5Seconds) {
  TestCreature* c = Make();
  c->withTriggers = false;
  c->randomBonus = 1600;
  c->scores[2] = 100;
  // A step of 0 picks the winner without moving any clock. The random bonus of that moment is kept
  // as winningBonus and is what fades later.
  c->Think(0);
  ASSERT_EQ(c->currentBehaviour, 2);
  ASSERT_EQ(c->winningBonus, 1600);
  const struct {
    uint32_t time;
    int32_t bonus;
  } cases[] = {{0, 3200}, {234374, 3200}, {234375, 3100}, {3750000, 1600}, {7499999, 100}, {7500000, 0}, {9000000, 0}};
  for (const auto& k : cases) {
    // The time is set directly and then stepped by 0, so the scoring sees exactly this value,
    // including both sides of a step's edge.
    c->behaviourTime = k.time;
    c->aiFlags |= Creature::kReselect;
    c->Think(0);
    ASSERT_EQ(c->currentBehaviour, 2);
    EXPECT_EQ(c->bonuses[2].back(), k.bonus) << k.time;
    EXPECT_EQ(c->bonuses[3].back(), -1 - 1600) << k.time;  // the others score with the random bonus
  }
}

TEST_F(CreatureTest, OneReScoringInFourMakesANoise) {
  // The two samples differ in content and index, so the table entry a sound points to tells which
  // noise was chosen.
  Table(ResourceTable::SoundFX).Put(60, std::vector<uint8_t>(16, 60));
  Table(ResourceTable::SoundFX).Put(61, std::vector<uint8_t>(16, 61));
  ASSERT_STATUS(SoundEffectModule_Open(), 0);
  TestCreature* c = Make();
  c->withTriggers = false;
  c->idleNoiseA = 60;
  c->idleNoiseB = 61;
  c->scores[2] = 1;
  int noises[2] = {};
  const int rescorings = 800;
  for (int i = 0; i < rescorings; ++i) {
    c->aiFlags |= Creature::kReselect;
    // The first draw decides whether there is a noise and the second which one. Triggers are off
    // here because their timer would take draws of its own.
    const std::vector<int32_t> r = NextDraws(2);
    c->Think(1000);
    const uint32_t made = SoundEffect_Count();
    EXPECT_EQ(made, r[0] % 4 == 0 ? 1u : 0u) << i;
    if (made) {
      // An odd second draw picks idleNoiseA and an even one idleNoiseB, so noises[1] counts the
      // first and noises[0] the second.
      EXPECT_EQ(SoundEffect_First()->sample, Resource_Entry(ResourceTable::SoundFX, (r[1] & 1) ? 60 : 61));
      ++noises[r[1] & 1];
    }
    // Cleared after each round, so that the next count can be 0 or 1 and First is the sound just
    // made.
    SoundEffect_DestroyAll();
  }
  // Out of 800 re-scorings 200 are expected, with 50 either way allowed. The seed is fixed, so the
  // count doesn't vary between runs.
  EXPECT_NEAR(noises[0] + noises[1], rescorings / 4, rescorings / 16);
  EXPECT_GT(noises[0], 0);
  EXPECT_GT(noises[1], 0);
  SoundEffectModule_Close();
}

TEST(CreatureDurations, EachIsItsDrawScaled) {
  const struct {
    const char* what;
    uint32_t (*duration)();
    // A duration is (draw + base) x factor in microseconds, with draws from 0 to 65535. For
    // normal: 46875 x 64 = 3000000 at the least and (65535 + 46875) x 64 = 7194240 at the most.
    uint32_t base, factor, lo, hi;
  } cases[] = {
      {"normal", Behaviour_NormalDuration, 46875, 64, 3000000, 7194240},
      {"short", Behaviour_ShortDuration, 31250, 16, 500000, 1548560},
      {"home", Behaviour_HomeDuration, 93750, 16, 1500000, 2548560},
  };
  // This test has no fixture to set the seed, so it sets its own.
  RandomSeed = 99;
  for (const auto& c : cases)
    for (int i = 0; i < 200; ++i) {
      const uint32_t r = uint32_t(NextDraws(1)[0]);
      const uint32_t d = c.duration();
      EXPECT_EQ(d, (r + c.base) * c.factor) << c.what;
      EXPECT_GE(d, c.lo) << c.what;
      EXPECT_LE(d, c.hi) << c.what;
    }
}

// ---------------------------------------------------------------------------
// Target slots

TEST_F(CreatureTest, ASlotIsNewOnlyWhenItWasEmpty) {
  DynamicObject* a = Foe();
  DynamicObject* b = Foe();
  TargetSlot slot;
  // The return value tells the caller that the slot went from empty to filled. Triggers pass it
  // on, and the selector scores again on it.
  EXPECT_TRUE(slot.Set(a, 10));
  ASSERT_NE(slot.target, nullptr);
  EXPECT_EQ(slot.target->kind, kAiTargetObject);
  AiTarget* first = slot.target;
  // A filled slot takes the new target and desire but reports nothing new, even though the object
  // is another one.
  EXPECT_FALSE(slot.Set(b, 20));  // retargeted in place
  EXPECT_EQ(slot.target, first);
  EXPECT_EQ(slot.target->GetObject(), b);
  EXPECT_EQ(slot.desire, 20);
  const ShortVector p{1, 2, 3};
  EXPECT_FALSE(slot.SetPosition(&p, 5));  // an object target cannot be moved: replaced
  EXPECT_EQ(slot.target->kind, kAiTargetPoint);
  AiTarget* point = slot.target;
  const ShortVector q{4, 5, 6};
  EXPECT_FALSE(slot.SetPosition(&q, 6));
  EXPECT_EQ(slot.target, point);  // moved in place
  EXPECT_EQ(slot.target->GetPosition().x, 4);
  EXPECT_FALSE(slot.Set(a, 0));  // a zero desire empties it
  EXPECT_EQ(slot.target, nullptr);
  EXPECT_EQ(slot.desire, 0);
  // A null object or position counts as no target whatever the desire, and the slot stays empty.
  EXPECT_FALSE(slot.Set(nullptr, 5));
  EXPECT_FALSE(slot.SetPosition(nullptr, 5));
  // After being emptied the slot counts as new again; setting the same target once more does not.
  EXPECT_TRUE(slot.Set(a, 1));
  EXPECT_FALSE(slot.Set(a, 1));
  EXPECT_FALSE(slot.Set(b, 1));  // a point is no object: replaced
  auto* node = new PathNode;
  node->position = {300, 0, 400};
  auto* other = new PathNode;
  other->position = {-300, 0, -400};
  TargetSlot trail;
  EXPECT_TRUE(trail.SetPointer(node, 9));
  AiTarget* pointer = trail.target;
  EXPECT_FALSE(trail.SetPointer(other, 9));
  EXPECT_EQ(trail.target, pointer);  // attached in place
  EXPECT_EQ(trail.target->GetCachedObject(), other);
  EXPECT_EQ(trail.target->GetPosition().z, -400);
  // Emptied before the nodes are deleted, because its target still refers to one of them.
  trail.Clear();
  delete node;
  delete other;
}

// ---------------------------------------------------------------------------
// Damage, death and kin

TEST_F(CreatureTest, DamageIsRememberedAndToldToKinNearby) {
  const ObjectHandle none = NoObjectHandle;
  const struct {
    const char* what;
    int who;  // 0 a foe, 1 none, 2 itself, 3 its own side
    // The damage that got through is passed apart from the record's own figure. With 0 against a
    // record of 50 the attacker is still remembered with full anger but a fear of 1; with both at
    // 0 nothing is remembered.
    int16_t amount;
    DamageRecord record;
    bool remembered;
    uint32_t fear;
    // Kin hear half of what the victim feels: 0x7800000 becomes 0x3C00000, and a fear of 1 halves
    // to 0.
    int32_t kinFear;
  } cases[] = {
      {"a foe's hit", 0, 50, {50, 3, 0}, true, 0x7800000, 0x3C00000},
      {"a foe's hit that did nothing", 0, 0, {50, 3, 0}, true, 1, 0},
      {"a foe's empty bump", 0, 0, {0, 1, 0}, false, 0, 0},
      {"no attacker (drowning, fire, a fall)", 1, 50, {50, 5, 0}, false, 0, 0},
      {"itself", 2, 50, {50, 9, 0}, false, 0, 0},
      {"its own side", 3, 50, {50, 3, 0}, false, 0, 0},
  };
  for (const auto& k : cases) {
    TestCreature* c = Make(2, {0, 128, 0});
    // The limit itself is outside: 2500 / 4 = 625, so 624 is told and the creature at 625 is not.
    TestCreature* kin = Make(2, {0, 128, 624});  // within 2500 / 4
    TestCreature* far = Make(2, {0, 128, 625});
    TestCreature* stranger = Make(2, {0, 128, 100}, 6);
    // Kin by side and template and close enough, but left out because it is under control.
    TestCreature* hidden = Make(2, {0, 128, 100});
    hidden->flags |= kFlagUnderControl;
    DynamicObject* foe = Foe();
    DynamicObject* friendly = Foe(2);
    const ObjectHandle attacker = k.who == 0   ? foe->handle
                                  : k.who == 1 ? none
                                  : k.who == 2 ? c->handle
                                               : friendly->handle;
    // Cleared first, so that a set kReselect must come from the damage. It is expected in each
    // case, even when nobody is remembered.
    c->aiFlags = 0;
    c->TakeDamage(k.amount, &k.record, attacker);
    EXPECT_TRUE(c->aiFlags & Creature::kReselect) << k.what;
    ASSERT_EQ(c->memory.count, k.remembered ? 1 : 0) << k.what;
    EXPECT_EQ(c->reacted, k.remembered ? 1 : 0) << k.what;
    if (k.remembered) {
      EXPECT_EQ(c->memory.entries[0].handle, foe->handle) << k.what;
      EXPECT_EQ(c->memory.entries[0].anger, 0x7800000u) << k.what;
      EXPECT_EQ(c->memory.entries[0].fear, k.fear) << k.what;
      EXPECT_EQ(kin->alerts, (std::vector<TestCreature::AlertCall>{{foe->handle, 0x3C00000, k.kinFear}})) << k.what;
    } else {
      EXPECT_TRUE(kin->alerts.empty()) << k.what;
    }
    EXPECT_TRUE(far->alerts.empty()) << k.what;
    EXPECT_TRUE(stranger->alerts.empty()) << k.what;
    EXPECT_TRUE(hidden->alerts.empty()) << k.what;
    for (GameObject* o : {static_cast<GameObject*>(c), static_cast<GameObject*>(kin), static_cast<GameObject*>(far),
                          static_cast<GameObject*>(stranger), static_cast<GameObject*>(hidden),
                          static_cast<GameObject*>(foe), static_cast<GameObject*>(friendly)})
      delete o;
  }
}

TEST_F(CreatureTest, AFullMemoryKeepsItsAttackersWhenHurtByNoOne) {
  TestCreature* c = Make();
  // Four entries fill the memory, so an entry for the missing attacker would have to push one of
  // these out.
  for (ObjectHandle h : {11u, 12u, 13u, 14u}) c->memory.Remember(h, 100, 100);
  const DamageRecord burn{50, 3, 0};
  c->TakeDamage(50, &burn, NoObjectHandle);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(c->memory.entries[i].handle, ObjectHandle(11 + i));
  EXPECT_EQ(c->reacted, 0);
}

TEST_F(CreatureTest, AHitFromOneAlreadyRememberedTellsKinOneTimeInFour) {
  TestCreature* c = Make();
  // The creature must live through 801 hits of 1, which the usual 1000 hit points would leave
  // little room for.
  c->hitPoints = c->maxHitPoints = 60000;
  TestCreature* kin = Make(2, {100, 128, 0});
  DynamicObject* foe = Foe();
  const DamageRecord hit{1, 3, 0};
  // The first hit makes a new memory entry and tells the kin without any chance involved. The loop
  // below tests the hits that follow.
  c->TakeDamage(1, &hit, foe->handle);
  ASSERT_EQ(kin->alerts.size(), 1u);
  int told = 0;
  const int hits = 800;
  for (int i = 0; i < hits; ++i) {
    const int32_t r = NextDraws(1)[0];
    const size_t before = kin->alerts.size();
    c->TakeDamage(1, &hit, foe->handle);
    // Draws run from 0 to 65535, so below 16384 is one in four.
    EXPECT_EQ(kin->alerts.size() - before, r < 16384 ? 1u : 0u) << i;
    told += int(kin->alerts.size() - before);
  }
  EXPECT_NEAR(told, hits / 4, hits / 16);
  // ReactToAttack runs when an attacker is first remembered; the 800 later hits from the same foe
  // don't call it again.
  EXPECT_EQ(c->reacted, 1);
}

TEST_F(CreatureTest, KindEightDamageAlertsForFiveSeconds) {
  // The alert is raised to 5000 but never lowered: 4999 becomes 5000, while 6000 stays.
  for (const auto& [before, after] : {std::pair{0, 5000}, {4999, 5000}, {6000, 6000}}) {
    TestCreature* c = Make();
    c->alertTime = uint16_t(before);
    const DamageRecord record{10, 8, 0};
    c->TakeDamage(10, &record, NoObjectHandle);
    EXPECT_EQ(c->alertTime, after) << before;
    delete c;
  }
}

TEST_F(CreatureTest, DeathAlertsKinOfAnotherSidesKillerAndMarksTheRegistry) {
  // Static, because a lambda that is turned into a plain function pointer can't capture a local.
  // It outlives the test, hence the clear that follows.
  static std::vector<int32_t> marked;
  marked.clear();
  World_Services.markDestroyed = +[](int32_t index, bool) { marked.push_back(index); };
  // Both deaths are marked in the registry and both drop the wild flag; who killed matters for the
  // kin's alert alone.
  for (const bool foeKilled : {true, false}) {
    TestCreature* c = Make();
    c->registryIndex = 17;
    c->flags |= Creature::kFlagWild;
    TestCreature* kin = Make(2, {0, 128, 300});
    DynamicObject* killer = foeKilled ? Foe() : Foe(2);
    c->Die(killer->handle);
    EXPECT_FALSE(c->flags & Creature::kFlagWild);
    // A death weighs more than a hit, whose full feeling is 0x7800000: the kin get twice that as
    // anger and two and a half times as fear.
    if (foeKilled)
      EXPECT_EQ(kin->alerts, (std::vector<TestCreature::AlertCall>{{killer->handle, 0xF000000, 0x12C00000}}));
    else
      EXPECT_TRUE(kin->alerts.empty());
    // The body stays for its Dying and Dead behaviours.
    EXPECT_TRUE(c->flags & kFlagInUpdateList);
  }
  EXPECT_EQ(marked, (std::vector<int32_t>{17, 17}));
}

TEST_F(CreatureTest, EscortsArePermanentTakenOneInThirtyTwoOrGranted) {
  DynamicObject* a = Foe(2);
  DynamicObject* b = Foe(2);
  const struct {
    // A link with a time of 0 is a permanent escort, which refuses another charge outright. A
    // nonzero time marks a temporary one, which may be won over.
    const char* what;
    ObjectHandle link;
    uint32_t time;
    ObjectHandle asked;
  } cases[] = {
      {"free", NoObjectHandle, 0, a->handle},
      {"a permanent escort", b->handle, 0, a->handle},
      {"escorting the same", a->handle, 100, a->handle},
      {"escorting another", b->handle, 100, a->handle},
  };
  for (const auto& k : cases)
    for (int i = 0; i < 64; ++i) {
      TestCreature* c = Make();
      c->escortLink = k.link;
      c->escortTime = k.time;
      // A value the escort code doesn't set, so a refused request can be seen to have left it
      // alone.
      c->wakeDelay = -3;
      const std::vector<int32_t> r = NextDraws(2);
      c->RequestEscort(k.asked);
      // Changing from another charge takes a draw first, and 2048 of 65536 is one in 32. That
      // moves the draw for the time to the second place, hence r[1] below.
      const bool another = k.link != NoObjectHandle && k.link != k.asked;
      const bool taken = k.link == NoObjectHandle || (k.time != 0 && (!another || r[0] < 2048));
      EXPECT_EQ(c->escortLink, taken ? k.asked : k.link) << k.what;
      if (taken) {
        // The least is 156250 x 128 = 20000000 and the most (65535 + 156250) x 128 = 28388480, in
        // microseconds.
        const uint32_t expected = (uint32_t(r[another ? 1 : 0]) + 156250) * 128;  // 20.0 to 28.4 s
        EXPECT_EQ(c->escortTime, expected) << k.what;
        EXPECT_GE(c->escortTime, 20000000u);
        EXPECT_LE(c->escortTime, 28388480u);
        EXPECT_EQ(c->wakeDelay, 3000) << k.what;
      } else {
        EXPECT_EQ(c->escortTime, k.time) << k.what;
        EXPECT_EQ(c->wakeDelay, -3) << k.what;
      }
      delete c;
    }
}

// Two grazers walking into each other exchange speeds and are pushed apart
// as any two bodies, but kin take no impact damage from each other while
// both are alive; another side's creature, or kin already wrecked, hurt as
// before.
TEST_F(CreatureTest, KinWalkingIntoEachOtherAreNotHurt) {
  // The radius matches the collisionRadius set below. With centres 180 apart and radii adding up
  // to 200, the two bodies overlap by 20 and must collide.
  PutSphere(1, 100);
  const struct {
    const char* what;
    int32_t sideB, lifeStateB;
    bool hurt;
  } cases[] = {
      {"kin", 2, 3, false},
      {"another side", 18, 3, true},
      {"wrecked kin", 2, 2, true},
  };
  for (const auto& k : cases) {
    TestCreature* a = Make(2, {-90, 128, 0});
    TestCreature* b = Make(k.sideB, {90, 128, 0});
    b->lifeState = k.lifeStateB;
    for (TestCreature* c : {a, b}) {
      c->graphicId = 1;
      c->collisionRadius = 100;
    }
    a->velocity = {200, 0, 0};
    b->velocity = {-200, 0, 0};
    // The last argument is the first body's position minus the second's: -90 - 90 = -180.
    ASSERT_TRUE(DynamicObject_Collide(a, b, {-180, 0, 0})) << k.what;
    EXPECT_LT(a->velocity.x, 0) << k.what;  // the exchange runs for kin too
    EXPECT_GT(b->velocity.x, 0) << k.what;
    EXPECT_EQ(a->hitPoints < 1000, k.hurt) << k.what;
    EXPECT_EQ(b->hitPoints < 1000, k.hurt) << k.what;
    delete a;
    delete b;
  }
}

TEST_F(CreatureTest, ACollisionWithKinStepsAsideAndWithAnotherSideReScores) {
  // The creature stands at the origin, so an offset's sign of x tells the side and of z ahead or
  // behind. Kin exactly level with it, at z 0, are treated like kin behind. The step goes to the
  // side away from them.
  const struct {
    const char* what;
    ShortVector other;
    int32_t side, lifeState;
    uint16_t mass;
    bool detouring;
    int steps;  // 0 none, 1 diagonally ahead, 2 sideways
    int32_t awayX;
  } cases[] = {
      {"kin behind on the right", {50, 128, -50}, 2, 3, 100, false, 1, -1},
      {"kin beside on the left", {-50, 128, 0}, 2, 3, 100, false, 1, 1},
      {"kin ahead on the left", {-50, 128, 50}, 2, 3, 100, false, 2, 1},
      {"kin ahead on the right", {50, 128, 50}, 2, 3, 100, false, 2, -1},
      {"light kin", {50, 128, 50}, 2, 3, 12, false, 0, 0},
      {"hurt kin", {50, 128, 50}, 2, 2, 100, false, 0, 0},
      {"while stepping aside", {50, 128, 50}, 2, 3, 100, true, 0, 0},
      {"another side", {50, 128, 50}, 18, 3, 100, false, 0, 0},
  };
  for (const auto& k : cases) {
    TestCreature* c = Make();
    // Here 4 x 100 = 400 is above 300, so the step length used in the checks below is 400.
    c->targetDistance = 600;  // the step is max(4 x scale, 300)
    DynamicObject* other = Foe(k.side, k.other);
    other->mass = k.mass;
    other->lifeState = k.lifeState;
    // A detour already under way is kept: the odd point (9, 9, 9) must still be there afterwards.
    if (k.detouring) c->detourTarget = new PointAiTarget({9, 9, 9});
    const std::vector<int32_t> r = NextDraws(2);
    c->OnCollide(other, {0, 0, 0}, {0, 0, 0});
    // Bumping into kin leads at most to a detour, and the choice of behaviour is left as it is.
    // Another side's object asks for a new choice instead.
    EXPECT_EQ(bool(c->aiFlags & Creature::kReselect), k.side != 2) << k.what;
    if (k.steps == 0) {
      EXPECT_EQ(c->detourTarget != nullptr, k.detouring) << k.what;
      if (k.detouring) {
        EXPECT_EQ(c->detourTarget->GetPosition().x, 9) << k.what;
      }
    } else {
      ASSERT_NE(c->detourTarget, nullptr) << k.what;
      const ShortVector p = c->detourTarget->GetPosition();
      if (k.steps == 2) {
        EXPECT_EQ(p.x, 400 * k.awayX) << k.what;
        EXPECT_EQ(p.z, 0) << k.what;
        // A sideways step draws no angle, so its time uses the first draw; the diagonal one uses
        // the second.
        EXPECT_EQ(c->detourTime, (r[0] + 62500) * 16) << k.what;
      } else {
        // A full turn is 65536, so 4096 is 22.5 degrees. The draw shifted by 4 adds 0 to 4095, and
        // adding 0x4000, a quarter turn, gives the cosine for z.
        const int32_t a = (r[0] >> 4) + 4096;  // 22.5 to 45 degrees
        EXPECT_EQ(p.x, k.awayX * ((SineTable_Lookup(a) * 400) >> 15)) << k.what;
        EXPECT_EQ(p.z, (SineTable_Lookup(a + 0x4000) * 400) >> 15) << k.what;
        // Sine of 22.5 degrees times 400 is about 153, and of 45 degrees about 283.
        EXPECT_GE(std::abs(p.x), 153) << k.what;
        EXPECT_LE(std::abs(p.x), 283) << k.what;
        EXPECT_EQ(c->detourTime, (r[1] + 62500) * 16) << k.what;
      }
      EXPECT_EQ(p.y, 128) << k.what;
      EXPECT_GE(c->detourTime, 1000000) << k.what;
      EXPECT_LE(c->detourTime, 2048560) << k.what;
    }
    delete c;
    delete other;
  }
}

// ---------------------------------------------------------------------------
// Drowning

TEST_F(CreatureTest, UnderWaterTheDrowningTimeGrowsThenTheHitPointsGo) {
  // The water at -320; the scale 100: under when below -370.
  const struct {
    const char* what;
    int16_t y;
    // Counted in units of 1024 microseconds: 1024000 adds 1000. Out of the water the same units
    // count double, so 102400 takes 1000 down by 200 to 800.
    uint16_t drownTime;
    uint32_t dt;
    uint16_t after;
    uint16_t hitPoints;
  } cases[] = {
      {"just under", -371, 0, 1024000, 1000, 1000},
      {"half the scale under is not under", -370, 1000, 102400, 800, 1000},
      {"out of the water it falls twice as fast", 128, 1000, 512000, 0, 1000},
      {"not below 0", 128, 10, 512000, 0, 1000},
      {"at 4000 still counting", -1000, 4000, 1024, 4001, 1000},
      {"above 4000 drowning", -1000, 4001, 1000000, 4001, 750},
  };
  for (const auto& k : cases) {
    TestCreature* c = Make(2, {0, k.y, 0});
    c->drownTime = k.drownTime;
    c->CheckDrowning(k.dt);
    EXPECT_EQ(c->drownTime, k.after) << k.what;
    EXPECT_EQ(c->hitPoints, k.hitPoints) << k.what;
    delete c;
  }
  // Staying under: about 4 s to begin drowning, then all its hit points in
  // the next 4 s.
  TestCreature* c = Make(2, {0, -1000, 0});
  int thinks = 0;
  // The limit on the count ends the loop if drowning never starts, so a fault shows as a failed
  // check and not as a hang.
  while (c->hitPoints == 1000 && thinks < 100) {
    c->CheckDrowning(100000);
    ++thinks;
  }
  // After 41 thinks the time is 3977, still not above 4000; the 42nd brings it to 4074.
  EXPECT_EQ(thinks, 43);  // 42 thinks of 97 ms pass 4000, the 43rd drowns
  while (c->lifeState > 1 && thinks < 200) {
    c->CheckDrowning(100000);
    ++thinks;
  }
  // The 43rd think took the first 24 hit points. With 41 more it makes 42 x 24 = 1008, enough for
  // 1000, where 41 in all would reach just 984.
  EXPECT_EQ(thinks, 43 + 41);  // 24 hit points a think: 4.2 s
}

TEST_F(CreatureTest, DrowningALargeBodyHurtsAtMost32767AndNeverHeals) {
  TestCreature* c = Make(2, {0, -1000, 0});
  c->hitPoints = c->maxHitPoints = 40000;  // as an i16, -25536: a heal
  // Already above 4000, so the single call below takes hit points at once.
  c->drownTime = 4001;
  c->CheckDrowning(2000000);  // half of 32767
  // Two of the four seconds take half of 32767, rounded down to 16383, and leave 23617.
  EXPECT_EQ(c->hitPoints, 40000 - 16383);
}

// ---------------------------------------------------------------------------
// Properties and activation

TEST_F(CreatureTest, KeysNineteenToTwentyTwoSetHomeAndTheEscort) {
  // Writes each word with its low byte first, `width` bytes long. Negative numbers come out in
  // two's complement: -100 at width 2 gives 0x9C, 0xFF.
  auto bytes = [](std::initializer_list<int> words, int width) {
    std::vector<uint8_t> v;
    for (int w : words)
      for (int i = 0; i < width; ++i) v.push_back(uint8_t(uint32_t(w) >> (8 * i)));
    return v;
  };
  const struct {
    const char* what;
    uint32_t key;
    std::vector<uint8_t> value;
    bool flying;
    bool accepted;
    // A home of (10, 20, 30) is the creature's own position, which means the property didn't
    // change it. Key 20 takes its height from the ground, 128; key 21 adds its own: 128 + 50 =
    // 178.
    ShortVector home;
    ObjectHandle escort;
  } cases[] = {
      {"19", 19, {}, false, true, {10, 20, 30}, NoObjectHandle},
      {"20 on the ground", 20, bytes({1000, 2000}, 2), false, true, {1000, 128, 2000}, NoObjectHandle},
      {"20 short", 20, bytes({1000}, 2), false, false, {10, 20, 30}, NoObjectHandle},
      {"21 above the ground", 21, bytes({-100, 50, 300}, 2), false, true, {-100, 178, 300}, NoObjectHandle},
      {"21 short", 21, bytes({-100, 50}, 2), false, false, {10, 20, 30}, NoObjectHandle},
      {"22", 22, bytes({7}, 4), false, true, {10, 20, 30}, 7},
      {"23 is the family's", 23, bytes({1}, 4), false, false, {10, 20, 30}, NoObjectHandle},
      {"a flyer's 22", 22, bytes({7}, 4), true, true, {10, 20, 30}, 7},
      {"a flyer refuses 23", 23, bytes({1}, 4), true, false, {10, 20, 30}, NoObjectHandle},
      {"18 is the mobile object's", 18, bytes({0}, 4), false, true, {10, 20, 30}, NoObjectHandle},
  };
  for (const auto& k : cases) {
    Creature* c = k.flying ? static_cast<Creature*>(new FlyingCreature) : new TestCreature;
    c->position = {10, 20, 30};
    // A refused value is reported by the result, and home then keeps the position it already had.
    EXPECT_EQ(c->Initialise(0, PropertyList({{k.key, k.value}})), k.accepted) << k.what;
    EXPECT_EQ(c->home.x, k.home.x) << k.what;  // Validate made it the position first
    EXPECT_EQ(c->home.y, k.home.y) << k.what;
    EXPECT_EQ(c->home.z, k.home.z) << k.what;
    EXPECT_EQ(c->escortLink, k.escort) << k.what;
    delete c;
  }
}

TEST_F(CreatureTest, ActivationTurnsTheEscortsLevelLinkIntoItsHandle) {
  DynamicObject* guarded = Foe(2);
  // The link is the level index plus one: 5 finds this object at index 4. A link of 9 finds no
  // object and becomes NoObjectHandle.
  guarded->levelIndex = 4;
  for (const auto& [link, expected] : {std::pair{ObjectHandle(5), guarded->handle},
                                       {ObjectHandle(9), NoObjectHandle},
                                       {NoObjectHandle, NoObjectHandle}}) {
    TestCreature* c = Make();
    c->escortLink = link;
    c->OnActivate();
    EXPECT_EQ(c->escortLink, expected) << link;
    delete c;
  }
}

// ---------------------------------------------------------------------------
// Sensing

TEST_F(CreatureTest, RememberedFeelingsRateByTheirStrength) {
  // A foe 1000 away: proximity 1500.
  const struct {
    uint32_t feeling;
    // The feeling is shifted right by 13 and scaled against 23040. 0x7800000 gives 15360, and
    // 15360 x 1500 / 23040 = 1000. Below 0x2D00000 it stays at a quarter, 375. From 0xB400000 the
    // attack gets the full 1500 and the flight none.
    int32_t attack, flee;  // 0: none
  } cases[] = {
      {0x2CFFFFF, 375, 375},
      {0x2D00000, (0x2D00000 >> 13) * 1500 / 23040, (0x2D00000 >> 13) * 1500 / 23040},
      {0x7800000, (0x7800000 >> 13) * 1500 / 23040, (0x7800000 >> 13) * 1500 / 23040},
      {0xB3FFFFF, (0xB3FFFFF >> 13) * 1500 / 23040, (0xB3FFFFF >> 13) * 1500 / 23040},
      {0xB400000, 1500, 0},
      {0x12C00000, 1500, 0},  // a kin's killer: no flee for about 126 s
  };
  for (const auto& k : cases) {
    TestCreature* c = Make();
    Arm(*c);
    DynamicObject* foe = Foe(18, {1000, 9000, 0});  // the height is not counted
    c->memory.Remember(foe->handle, k.feeling, k.feeling);
    EXPECT_TRUE(c->CheckThreats(nullptr, nullptr));
    EXPECT_EQ(c->attackRemembered.desire, k.attack) << std::hex << k.feeling;
    EXPECT_EQ(c->fleeRemembered.desire, k.flee) << std::hex << k.feeling;
    if (k.attack) {
      EXPECT_EQ(c->attackRemembered.target->GetObject(), foe);
    }
    // An unarmed creature only flees.
    c->weapons.reset();
    // Emptied so that a leftover from the armed check can't be taken for a new choice.
    c->attackRemembered.Clear();
    c->CheckThreats(nullptr, nullptr);
    EXPECT_EQ(c->attackRemembered.desire, 0);
    delete c;
    delete foe;
  }
}

TEST_F(CreatureTest, TheThreatTriggerSkipsTheFarTheWantedAndForgetsTheGone) {
  TestCreature* c = Make();
  DynamicObject* near = Foe(18, {0, 128, 500});
  // At exactly 2500 the proximity is 2500 - 2500 = 0, so it can't be chosen.
  DynamicObject* far = Foe(18, {0, 128, 2500});
  DynamicObject* wanted = Foe(18, {0, 128, 100});
  DynamicObject* dying = Foe(18, {0, 128, 100});
  dying->lifeState = 1;
  // The side is already hunting this one, so it is passed over although it is nearer than the foe
  // expected below.
  SideTable[2]->SetWanted(wanted->handle, true);
  // The dying one comes before the near one on purpose: forgetting it during the walk moves the
  // near one down to index 2, where it must still be rated.
  for (DynamicObject* o : {far, wanted, dying, near}) c->memory.Remember(o->handle, 0x7800000, 0x7800000);
  c->CheckThreats(nullptr, nullptr);
  EXPECT_EQ(c->fleeRemembered.target->GetObject(), near);
  EXPECT_EQ(c->memory.count, 3);  // the dying one is gone from it
  EXPECT_EQ(c->memory.entries[2].handle, near->handle);
}

TEST_F(CreatureTest, AnEscortRatesItsChargesAttackersWithItsZeal) {
  TestCreature* c = Make(2, {0, 128, 0});
  Arm(*c);
  // A zeal of 512 adds half of the rating: 1700 + 850 = 2550.
  c->escortZeal = 512;
  TestCreature* guarded = Make(2, {0, 128, 800});
  DynamicObject* foe = Foe(18, {0, 128, 1400});
  // The foe is in the charge's memory and not in the escort's own, so the rating below comes
  // through the escort link.
  guarded->memory.Remember(foe->handle, 0xB400000, 0xB400000);
  c->escortLink = guarded->handle;
  // The centre is a quarter of the way from the charge to the creature:
  // (0, 128, 600); the foe 800 from it: 1700, and half as much again.
  c->CheckThreats(nullptr, nullptr);
  EXPECT_EQ(c->attackRemembered.desire, 1700 + 850);
  EXPECT_EQ(c->fleeRemembered.desire, 0);  // the charge's fear is its own
  // A charge that is gone ends the escort.
  delete guarded;
  // A nonzero time, so the check below can show that it is cleared together with the link.
  c->escortTime = 100;
  c->CheckThreats(nullptr, nullptr);
  EXPECT_EQ(c->escortLink, NoObjectHandle);
  EXPECT_EQ(c->escortTime, 0u);
}

TEST_F(CreatureTest, TheScanFindsTheHerdTheFoeToFightAndTheOneToFlee) {
  TestCreature* c = Make(2, {0, 128, 0});
  Arm(*c);
  TestCreature* a = Make(2, {600, 128, 0});
  Make(2, {0, 128, 900});
  a->velocity = {30, 0, 0};
  DynamicObject* armedFoe = Foe(18, {-2000, 128, 0});
  Arm(*static_cast<MobileObject*>(armedFoe));
  DynamicObject* unarmedFoe = Foe(18, {-1000, 128, 0});
  // Placed nearest of all, so it would be the clear choice if the scan didn't leave out objects
  // that aren't mobile.
  DynamicObject* plain = new DynamicObject;  // no mobile object: not seen
  plain->side = 18;
  plain->position = {0, 128, 10};
  plain->flags |= kFlagLiveTarget;
  EXPECT_TRUE(c->ScanSurroundings(nullptr, nullptr));
  // The herd: (0 + 630 + 0, 0, 0 + 0 + 900) / 3 = (210, 0, 300).
  ASSERT_NE(c->herdCentre.target, nullptr);
  EXPECT_EQ(c->herdCentre.target->GetPosition().x, 210);
  EXPECT_EQ(c->herdCentre.target->GetPosition().z, 300);
  // The desire is the distance to the centre, here about 366, so a creature further from its herd
  // wants it more.
  EXPECT_EQ(c->herdCentre.desire, FixMath_Sqrt(210 * 210 + 300 * 300));
  // Sides 2 and 18 are enemies (2) to each other. To fight: the armed foe
  // 500 x 2 / 4 = 250, the unarmed one 1500 x 2 / 4 halved = 375, each
  // | 0xC000.
  EXPECT_EQ(c->attackSeen.target->GetObject(), unarmedFoe);
  // 375 shares no bit with 0xC000, so the OR works as a sum: 49152 + 375 = 49527.
  EXPECT_EQ(c->attackSeen.desire, 375 | 0xC000);
  // To flee: 250 from the armed foe beats 750 / 4 from the unarmed one.
  EXPECT_EQ(c->fleeSeen.target->GetObject(), armedFoe);
  EXPECT_EQ(c->fleeSeen.desire, 250);
  EXPECT_FALSE(c->ScanSurroundings(nullptr, nullptr));  // nothing new
  delete plain;
}

// The scans' walk goes through an array of the physical list: it must see
// the list's objects in its order whatever joined or left it since the walk
// before, and those that join during a walk at its end, as a walk down the
// list does.
TEST_F(CreatureTest, TheScansWalkThePhysicalListInItsOrderAsItChanges) {
  // The reference: it follows the list's own links, so it doesn't depend on the array that the
  // scans use.
  const auto listed = [this] {
    std::vector<DynamicObject*> out;
    for (ObjectListNode* n = Objects().physical.First(); n; n = ObjectList_Next(n))
      out.push_back(static_cast<GameObject*>(n->owner)->AsDynamic());
    return out;
  };
  // With `makeAfter` given, new objects join the list in the middle of the walk, at the visit of
  // that object.
  const auto walked = [](DynamicObject* makeAfter = nullptr, int make = 0) {
    std::vector<DynamicObject*> out;
    creature_scan::ForEachPhysical([&](DynamicObject& o) {
      out.push_back(&o);
      if (&o == makeAfter)
        for (int k = 0; k < make; ++k) new DynamicObject;
    });
    return out;
  };
  std::vector<DynamicObject*> made;
  for (int k = 0; k < 5; ++k) made.push_back(new DynamicObject);
  EXPECT_EQ(walked(), listed());
  EXPECT_EQ(walked(), listed());  // the same array again
  // Two leave from the middle and one joins before the next walk, so an array kept from the walk
  // before no longer fits. The deleted pointers stay in `made` and are not used again.
  delete made[1];
  delete made[3];
  made.push_back(new DynamicObject);
  EXPECT_EQ(walked(), listed());
  // Two made by the visit of the second object: both seen, last.
  const std::vector<DynamicObject*> before = listed();
  const std::vector<DynamicObject*> seen = walked(before[1], 2);
  ASSERT_EQ(seen.size(), before.size() + 2);
  EXPECT_EQ(seen, listed());
  // Made by the visit of the last one: still seen.
  const std::vector<DynamicObject*> again = walked(listed().back(), 1);
  EXPECT_EQ(again, listed());
  // Removes the head of the list, the one place not yet covered by the removals above.
  delete listed().front();
  EXPECT_EQ(walked(), listed());
}

TEST_F(CreatureTest, DistancesPastThirtyTwoBitsAreNotNear) {
  // Offsets of -32768 on every axis square to 3.2e9: beyond the widest
  // awareness, though a 32-bit sum would wrap below it.
  TestCreature* c = Make(2, {0, 0, 0});
  // The widest range squares to about 1.07e9, while the offsets reach 3 x 32768 x 32768 =
  // 3221225472. Taken as a signed 32-bit number that is negative and would pass as near.
  c->awareness = 32767;
  Arm(*c);
  DynamicObject* foe = Foe(18, {-32768, -32768, -32768});
  TestCreature* kin = Make(2, {-32768, -32768, -32768});
  EXPECT_FALSE(c->ScanSurroundings(nullptr, nullptr));
  EXPECT_EQ(c->attackSeen.target, nullptr);
  EXPECT_EQ(c->fleeSeen.target, nullptr);
  c->UpdateHerdCentre();
  EXPECT_EQ(c->herdCentre.target, nullptr);
  c->AlertKin(foe->handle, 1, 1);
  EXPECT_TRUE(kin->alerts.empty());
  auto* node = new PathNode;
  node->position = {-32768, -32768, -32768};
  auto* group = new PathGroup;
  group->Append(node);
  EXPECT_FALSE(c->FindTrailNode(&c->trail, nullptr));
  EXPECT_EQ(c->trail.target, nullptr);
  delete group;
}

TEST_F(CreatureTest, AHerdRushingApartSquaresItsCentrePast32Bits) {
  // Offsets plus velocities average 41767 a component: squared and summed,
  // 5.2e9, which 32 bits would wrap to 9.4e8.
  TestCreature* c = Make(2, {0, 0, 0});
  c->awareness = 32767;
  c->velocity = {32767, 32767, 32767};
  // 18000 on each axis is about 31177 away, still within the awareness of 32767, so the kin does
  // count towards the herd.
  TestCreature* kin = Make(2, {18000, 18000, 18000});
  kin->velocity = {32767, 32767, 32767};
  c->ScanSurroundings(nullptr, nullptr);
  ASSERT_NE(c->herdCentre.target, nullptr);
  // The centre's square, 3 x 41767 x 41767 = 5233446867, has the root 72342.
  EXPECT_EQ(c->herdCentre.desire, 72342);
  // The position's components are 16 bits wide, so 41767 is stored as -23769, while the desire
  // keeps the true distance.
  EXPECT_EQ(c->herdCentre.target->GetPosition().x, int16_t(41767 - 65536));
  // Beyond the awareness range: no herd to go to.
  c->UpdateHerdCentre();
  EXPECT_EQ(c->herdCentre.target, nullptr);
}

TEST_F(CreatureTest, TheHerdCentreCountsKinOfTheTemplateWithinAwareness) {
  TestCreature* c = Make(2, {0, 128, 0});
  Make(2, {1000, 128, 0});
  Make(2, {0, 128, 2000});
  Make(2, {0, 128, 2600});     // beyond awareness
  Make(2, {-900, 128, 0}, 6);  // another template
  Foe(18, {-900, 128, 0});     // another side
  c->UpdateHerdCentre();
  ASSERT_NE(c->herdCentre.target, nullptr);
  // The creature counts itself: (0 + 1000 + 0) / 3 = 333 and (0 + 0 + 2000) / 3 = 666. One more
  // body from the last three would change both.
  EXPECT_EQ(c->herdCentre.target->GetPosition().x, 333);
  EXPECT_EQ(c->herdCentre.target->GetPosition().z, 666);
  EXPECT_EQ(c->herdCentre.desire, FixMath_Sqrt(333 * 333 + 666 * 666));
  // Alone, or with a centre too near (|avg|^2 not above 0x20000): none.
  TestCreature* lone = Make(3, {5000, 128, 5000});
  lone->UpdateHerdCentre();
  EXPECT_EQ(lone->herdCentre.target, nullptr);
  TestCreature* close = Make(4, {-5000, 128, 5000});
  // Side 4, like the 3 above, keeps these creatures out of the first herd. The least square of
  // 0x20000 is 131072, a centre about 362 away, and 250 falls short.
  Make(4, {-5000 + 500, 128, 5000});
  close->UpdateHerdCentre();
  EXPECT_EQ(close->herdCentre.target, nullptr);  // avg 250: 62500
}

TEST_F(CreatureTest, TheTrailTriggerTakesTheNearestNodeJittered) {
  TestCreature* c = Make(2, {0, 0, 0});
  auto* first = new PathNode;
  first->position = {0, 0, 1200};
  auto* second = new PathNode;
  second->position = {0, 0, 300};
  auto* route = new PathGroup;
  route->Append(first);
  route->Append(second);
  auto* marked = new PathNode;  // flag bit 4 on the first node: skipped
  // Much the nearest of the three, so it would win if its flag didn't shut it out. It takes no
  // draw either, which is why the first draw belongs to the route's first node.
  marked->position = {0, 0, 10};
  marked->flags |= 1u << 4;
  auto* skipped = new PathGroup;
  skipped->Append(marked);
  // Only a group's first node counts unless its flag bit 1 is set.
  std::vector<int32_t> r = NextDraws(1);
  EXPECT_TRUE(c->FindTrailNode(&c->trail, nullptr));
  EXPECT_EQ(c->trail.target->GetCachedObject(), first);
  // The draw is added to the squared distance before the root: 1440000 plus up to 65535 moves 1200
  // to about 1227 at most.
  EXPECT_EQ(c->trail.desire, 2500 - FixMath_Sqrt(1200 * 1200 + r[0]));
  route->flags |= kPathFlag5;
  r = NextDraws(2);
  EXPECT_FALSE(c->FindTrailNode(&c->trail, nullptr));  // the slot was filled
  EXPECT_EQ(c->trail.target->GetCachedObject(), second);
  // With the flag set both nodes are rated in order and each takes a draw, so the second node's is
  // r[1].
  EXPECT_EQ(c->trail.desire, 2500 - FixMath_Sqrt(300 * 300 + r[1]));
  // Both are now beyond 2500, and the trigger must empty the slot, not leave the old node in it.
  first->position = second->position = {0, 0, 2600};
  EXPECT_FALSE(c->FindTrailNode(&c->trail, nullptr));
  EXPECT_EQ(c->trail.target, nullptr);
  delete route;
  delete skipped;
}

// Stands for a maker that declines, which the trigger has to handle without touching its slot.
std::unique_ptr<ProximityScorer> NoScorer(Creature&) { return nullptr; }
std::unique_ptr<ProximityScorer> NearnessScorer(Creature& c) { return std::make_unique<ProximityScorer>(c); }

TEST_F(CreatureTest, ThePlayerTriggerScoresTheVehicleWithinAwarenessThroughItsScorer) {
  testsupport::RacePlayer player;
  testsupport::RacePlayer_Current() = &player;
  // The fixture doesn't restore these hooks, so the test does it at its end. It uses EXPECT and no
  // ASSERT, which would return before the restoring.
  const PlayerHooks saved = Player_Hooks;
  testsupport::RacePlayer_FillHooks();
  TestCreature* c = Make();
  TargetSlot TestCreature::*slot = &TestCreature::attackSeen;
  const TriggerEntry entries[] = {
      {&Creature::TargetPlayerVehicle, static_cast<TargetSlot Creature::*>(slot), NearnessScorer},
      {&Creature::TargetPlayerVehicle, static_cast<TargetSlot Creature::*>(slot), NoScorer},
  };
  TriggerList triggers(*c, entries, 2);
  EXPECT_FALSE(triggers.Evaluate(0));  // no vehicle
  player.vehicle = Foe(1, {0, 128, 1600});
  EXPECT_TRUE(triggers.Evaluate(0));
  EXPECT_EQ(c->attackSeen.target->GetObject(), player.vehicle);
  // The plain scorer gives 2500 minus the distance: 2500 - 1600 = 900.
  EXPECT_EQ(c->attackSeen.desire, 900);
  // A scorer maker that makes none: the trigger gives false and leaves the
  // slot alone.
  EXPECT_FALSE(triggers.Evaluate(1));
  EXPECT_EQ(c->attackSeen.desire, 900);
  // Exactly at the awareness range counts as outside, and the slot is emptied.
  player.vehicle->position = {0, 128, 2500};
  EXPECT_FALSE(triggers.Evaluate(0));
  EXPECT_EQ(c->attackSeen.target, nullptr);
  Player_Hooks = saved;
  testsupport::RacePlayer_Current() = nullptr;
}

TEST_F(CreatureTest, AnAttackerRememberedBlockedFromHereIsNotChosen) {
  TestCreature* c = Make(2, {0, 128, 0});
  Arm(*c);
  c->obstacles = std::make_unique<ObstacleMemory>();
  DynamicObject* foe = Foe(18, {1000, 128, 0});
  c->memory.Remember(foe->handle, 0x7800000, 0);
  // The offset is the creature's position as seen from the foe: 0 - 1000 = -1000. From (2000, 128,
  // 0) it would be +1000, which doesn't match the failed side.
  c->obstacles->Remember(foe->handle, {-1000, 0, 0}, 90);  // failed from the foe's -x side
  c->CheckThreats(nullptr, nullptr);
  EXPECT_EQ(c->attackRemembered.target, nullptr);
  // From the other side it is open again.
  c->position = {2000, 128, 0};
  c->CheckThreats(nullptr, nullptr);
  ASSERT_NE(c->attackRemembered.target, nullptr);
  EXPECT_EQ(c->attackRemembered.target->GetObject(), foe);
  // A weapon that cannot hurt it chooses nothing either.
  static uint8_t proof[40] = {};
  for (int k = 0; k < 10; ++k) proof[4 * k] = 200;
  foe->damageProfile = proof;
  // The slot still holds the foe from the check before, so it is emptied to show that nothing is
  // chosen now.
  c->attackRemembered.Clear();
  c->CheckThreats(nullptr, nullptr);
  EXPECT_EQ(c->attackRemembered.target, nullptr);
}

// ---------------------------------------------------------------------------
// The ground creature and the object room's hooks

TEST_F(CreatureTest, HittingItsTargetPausesAnArmedGroundCreature) {
  TestCreature* c = Make();
  DynamicObject* victim = Foe();
  DynamicObject* other = Foe();
  // The pause depends on hitting this very object; a hit on the other one leaves both times as
  // they were.
  c->target = new ObjectAiTarget(victim->handle);
  c->OnDamagedTarget(victim);  // no obstacle memory: nothing
  EXPECT_EQ(c->pauseTime, 0);
  c->obstacles = std::make_unique<ObstacleMemory>();
  c->obstacles->timeNearTarget = 5000;
  c->OnDamagedTarget(other);
  EXPECT_EQ(c->pauseTime, 0);
  EXPECT_EQ(c->obstacles->timeNearTarget, 5000);
  // Through the object room's damage, once the creatures' module is open.
  ASSERT_STATUS(CreatureBaseModule_Open(), 0);
  // The damage carries the creature's handle as its attacker, and through it the creature hears of
  // its hit. The hook is in place between the module's opening and closing.
  victim->ApplyDamage({50, 1, 0}, c->handle);
  EXPECT_EQ(c->pauseTime, 3000);
  EXPECT_EQ(c->obstacles->timeNearTarget, 0);
  CreatureBaseModule_Close();
  // Set back to 0, since the 3000 from the hit before would hide whether the closed module still
  // passes hits on.
  c->pauseTime = 0;
  victim->ApplyDamage({50, 1, 0}, c->handle);
  EXPECT_EQ(c->pauseTime, 0);  // closed: the object room tells no one
}

TEST_F(CreatureTest, ACallForHelpReachesTheCreaturesOfTheSide) {
  ASSERT_STATUS(CreatureBaseModule_Open(), 0);
  GameClock.ticks = 100;
  DynamicObject* victim = Foe(2, {0, 128, 0});
  // The radii are kept in units of 256: 4 x 256 = 1024 takes in the creature at 1000, and 8 x 256
  // = 2048 the guard at 2000, which the first radius doesn't reach.
  victim->alertRadius1 = 4;  // 1024
  victim->alertRadius2 = 8;  // 2048
  TestCreature* near = Make(2, {1000, 128, 0});
  TestCreature* guard = Make(2, {0, 128, 2000});
  // This flag makes the creature answer the call by escorting the victim, for the same 20 s or
  // more as RequestEscort gives.
  guard->flags |= 1u << 12;
  DynamicObject* foe = Foe(18, {5000, 128, 0});
  victim->ApplyDamage({1, 1, 0}, foe->handle);
  // Full anger but no fear: the call brings helpers to attack and gives them no cause to flee.
  EXPECT_EQ(near->alerts, (std::vector<TestCreature::AlertCall>{{foe->handle, 0x7800000, 0}}));
  EXPECT_EQ(near->memory.count, 1);
  EXPECT_EQ(guard->escortLink, victim->handle);
  EXPECT_GE(guard->escortTime, 20000000u);
  CreatureBaseModule_Close();
}

}  // namespace
