/*
 * Scores the behaviours a herd creature can choose from and forwards their start and run calls to
 * the creature. A score is the creature's own weight plus a bonus, multiplied by a desire read or
 * computed from the creature. Each behaviour is a constant object without state, so creatures
 * share them and keep their progress in themselves. A profile number picks the list of behaviours
 * that applies.
 */
#include "game/creatures/Behaviours.h"

#include <algorithm>

#include "game/creatures/HerdCreature.h"

namespace {

// Family A is the herd creatures': its singletons are only ever handed one.
HerdCreature& Herd(Creature& c) { return static_cast<HerdCreature&>(c); }
// The index is the place in the weight table, which does not follow the FamilyABehaviour order:
// going home uses 2 and wandering 4, for example. Without a table every weight is 0, which leaves
// StayStill as the one behaviour with a score.
uint16_t Weight(Creature& c, int i) {
  const BehaviourWeights* w = Herd(c).weights;
  return w ? w->w[i] : 0;
}

// The operations are template arguments, so each set makes its own class and the objects need no
// data. Lambdas without captures convert to the function pointers expected here.
template <int32_t (*ScoreOp)(Creature&, uint32_t, int32_t), void (*StartOp)(Creature&, uint8_t),
          void (*RunOp)(Creature&, uint32_t), uint32_t (*DurationOp)()>
using FamilyABehaviour = FamilyBehaviour<ScoreOp, StartOp, RunOp, DurationOp>;

constexpr auto NoScore = Behaviour_NoScore;
constexpr auto NoRun = Behaviour_NoRun;

// The desires that cost something (a draw, a search) are not asked for
// under a zero weight.
int32_t AttackScore(Creature& c, uint32_t isCurrent, int32_t bonus) {
  const uint16_t w = Weight(c, 0);
  return w ? Behaviour_WeightedScore(w, bonus, c.AttackDesire(isCurrent)) : 0;
}
int32_t RunAwayScore(Creature& c, uint32_t, int32_t bonus) {
  // The two flee desires do not add up; the larger one counts. With 300 and 500, weight 2 and no
  // bonus, the score is 1000.
  return Behaviour_WeightedScore(Weight(c, 1), bonus, std::max(c.fleeRemembered.desire, c.fleeSeen.desire));
}
int32_t WanderScore(Creature& c, uint32_t, int32_t bonus) {
  // Half the awareness serves as the desire, so a more aware creature scores higher for wandering.
  return Behaviour_WeightedScore(Weight(c, 4), bonus, c.awareness / 2);
}
int32_t GoingHomeScore(Creature& c, uint32_t, int32_t bonus) {
  const uint16_t w = Weight(c, 2);
  return w ? Behaviour_WeightedScore(w, bonus, c.HomeDesire()) : 0;
}
int32_t HerdingScore(Creature& c, uint32_t, int32_t bonus) {
  return Behaviour_WeightedScore(Weight(c, 3), bonus, c.herdCentre.desire);
}
int32_t TrailScore(Creature& c, uint32_t isCurrent, int32_t bonus) {
  const uint16_t w = Weight(c, 5);
  return w ? Behaviour_WeightedScore(w, bonus, c.TrailDesire(isCurrent)) : 0;
}
// Shares weight 0 with attacking, so a creature whose attack weight is zero does not score for
// following either. Changing that weight shifts both.
int32_t FollowPlayerScore(Creature& c, uint32_t isCurrent, int32_t bonus) {
  const uint16_t w = Weight(c, 0);
  return w ? Behaviour_WeightedScore(w, bonus, Herd(c).FollowPlayerDesire(isCurrent)) : 0;
}
// A constant 1, whatever the weights and bonus, keeps this just above behaviours that score 0.
int32_t StayStillScore(Creature&, uint32_t, int32_t) { return 1; }

// Dead and Dying score 0, so a comparison of scores alone never puts them ahead of StayStill.
constinit const FamilyABehaviour<NoScore, [](Creature& c, uint8_t on) { c.DeadStart(on); },
                                 [](Creature& c, uint32_t dt) { c.DeadRun(dt); }, Behaviour_NormalDuration>
    Dead{};
constinit const FamilyABehaviour<NoScore, [](Creature& c, uint8_t on) { Herd(c).DyingStart(on); },
                                 [](Creature& c, uint32_t dt) { Herd(c).DyingRun(dt); }, Behaviour_NormalDuration>
    Dying{};
constinit const FamilyABehaviour<AttackScore, [](Creature& c, uint8_t on) { c.AttackStart(on); },
                                 [](Creature& c, uint32_t dt) { c.AttackRun(dt); }, Behaviour_NormalDuration>
    Attack{};
constinit const FamilyABehaviour<RunAwayScore, [](Creature& c, uint8_t on) { Herd(c).RunAwayStart(on); },
                                 [](Creature& c, uint32_t dt) { Herd(c).RunAwayRun(dt); }, Behaviour_NormalDuration>
    RunAway{};
constinit const FamilyABehaviour<WanderScore, [](Creature& c, uint8_t on) { c.WanderStart(on); },
                                 [](Creature& c, uint32_t dt) { c.WanderRun(dt); }, Behaviour_ShortDuration>
    Wander{};
// The point target at home is the whole of going home: nothing to run.
constinit const FamilyABehaviour<GoingHomeScore, [](Creature& c, uint8_t on) { c.GoingHomeStart(on); }, NoRun,
                                 Behaviour_HomeDuration>
    GoingHome{};
constinit const FamilyABehaviour<HerdingScore, [](Creature& c, uint8_t on) { c.HerdingStart(on); },
                                 [](Creature& c, uint32_t dt) { c.HerdingRun(dt); }, Behaviour_ShortDuration>
    Herding{};
constinit const FamilyABehaviour<TrailScore, [](Creature& c, uint8_t on) { c.TrailStart(on); },
                                 [](Creature& c, uint32_t dt) { c.TrailRun(dt); }, Behaviour_NormalDuration>
    Trail{};
constinit const FamilyABehaviour<FollowPlayerScore, [](Creature& c, uint8_t on) { Herd(c).FollowPlayerStart(on); },
                                 [](Creature& c, uint32_t dt) { Herd(c).FollowPlayerRun(dt); },
                                 Behaviour_NormalDuration>
    FollowPlayer{};
constinit const FamilyABehaviour<StayStillScore, [](Creature& c, uint8_t on) { c.StayStillStart(on); },
                                 [](Creature& c, uint32_t dt) { c.StayStillRun(dt); }, Behaviour_NormalDuration>
    StayStill{};

// Only this list contains StayStill; in the other two every score can be 0 at once, for instance
// when all the weights are zero.
constinit const Behaviour* const Profile0[] = {&Dead, &Dying, &StayStill};
constinit const Behaviour* const Profile1[] = {&Dead, &Dying, &Attack, &RunAway, &Wander, &GoingHome, &Herding, &Trail};
constinit const Behaviour* const Profile2[] = {&Dead,      &Dying,   &Attack, &RunAway,     &Wander,
                                               &GoingHome, &Herding, &Trail,  &FollowPlayer};

}  // namespace

// Keep this in the order of the FamilyABehaviour enumerators, which serve as its indices. The enum
// also fixes the size, so an enumerator added without an entry here would leave a null pointer at
// the end.
constinit const Behaviour* const FamilyA[kFamilyABehaviours] = {
    &Dead, &Dying, &Attack, &RunAway, &Wander, &GoingHome, &Herding, &Trail, &FollowPlayer, &StayStill};

// The result points into constant arrays that live as long as the program, so nobody frees it. The
// counts come from the arrays and follow any change to them.
BehaviourList FamilyA_List(uint32_t profile) {
  switch (profile) {
    case 1:
      return {Profile1, int32_t(std::size(Profile1))};
    case 2:
      return {Profile2, int32_t(std::size(Profile2))};
    default:
      return {Profile0, int32_t(std::size(Profile0))};
  }
}

int32_t Behaviour_WeightedScore(uint16_t weight, int32_t bonus, int32_t desire) {
  // Without this test the bonus alone would score: weight 0, bonus 50 and desire 100 would give
  // 5000 for a behaviour that is switched off.
  if (weight == 0) return 0;
  // The product is formed in 64 bits and then held in range. Weight 60000 with no bonus and desire
  // 100000 makes 6000000000, which becomes 2147483647 instead of wrapping to some unrelated value.
  const int64_t score = (int64_t(weight) + bonus) * desire;
  return static_cast<int32_t>(std::clamp<int64_t>(score, INT32_MIN, INT32_MAX));
}
