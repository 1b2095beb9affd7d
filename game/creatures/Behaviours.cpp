#include "game/creatures/Behaviours.h"

#include <algorithm>

#include "game/creatures/HerdCreature.h"

namespace {

// Family A is the herd creatures': its singletons are only ever handed one.
HerdCreature& Herd(Creature& c) { return static_cast<HerdCreature&>(c); }
uint16_t Weight(Creature& c, int i) {
  const BehaviourWeights* w = Herd(c).weights;
  return w ? w->w[i] : 0;
}

class DeadBehaviour final : public Behaviour {
 public:
  int32_t Score(Creature&, uint32_t, int32_t) const override { return 0; }
  void Start(Creature& c, uint8_t on) const override { c.DeadStart(on); }
  void Run(Creature& c, uint32_t dt) const override { c.DeadRun(dt); }
  uint32_t Duration() const override { return Behaviour_NormalDuration(); }
};

class DyingBehaviour final : public Behaviour {
 public:
  int32_t Score(Creature&, uint32_t, int32_t) const override { return 0; }
  void Start(Creature& c, uint8_t on) const override { Herd(c).DyingStart(on); }
  void Run(Creature& c, uint32_t dt) const override { Herd(c).DyingRun(dt); }
  uint32_t Duration() const override { return Behaviour_NormalDuration(); }
};

class AttackBehaviour final : public Behaviour {
 public:
  int32_t Score(Creature& c, uint32_t isCurrent, int32_t bonus) const override {
    const uint16_t w = Weight(c, 0);
    return w ? Behaviour_WeightedScore(w, bonus, c.AttackDesire(isCurrent)) : 0;
  }
  void Start(Creature& c, uint8_t on) const override { c.AttackStart(on); }
  void Run(Creature& c, uint32_t dt) const override { c.AttackRun(dt); }
  uint32_t Duration() const override { return Behaviour_NormalDuration(); }
};

class RunAwayBehaviour final : public Behaviour {
 public:
  int32_t Score(Creature& c, uint32_t, int32_t bonus) const override {
    return Behaviour_WeightedScore(Weight(c, 1), bonus, std::max(c.fleeRemembered.desire, c.fleeSeen.desire));
  }
  void Start(Creature& c, uint8_t on) const override { Herd(c).RunAwayStart(on); }
  void Run(Creature& c, uint32_t dt) const override { Herd(c).RunAwayRun(dt); }
  uint32_t Duration() const override { return Behaviour_NormalDuration(); }
};

class WanderBehaviour final : public Behaviour {
 public:
  int32_t Score(Creature& c, uint32_t, int32_t bonus) const override {
    return Behaviour_WeightedScore(Weight(c, 4), bonus, c.awareness / 2);
  }
  void Start(Creature& c, uint8_t on) const override { c.WanderStart(on); }
  void Run(Creature& c, uint32_t dt) const override { c.WanderRun(dt); }
  uint32_t Duration() const override { return Behaviour_ShortDuration(); }
};

class GoingHomeBehaviour final : public Behaviour {
 public:
  int32_t Score(Creature& c, uint32_t, int32_t bonus) const override {
    const uint16_t w = Weight(c, 2);
    return w ? Behaviour_WeightedScore(w, bonus, c.HomeDesire()) : 0;
  }
  void Start(Creature& c, uint8_t on) const override { c.GoingHomeStart(on); }
  // The point target is the whole of going home.
  void Run(Creature&, uint32_t) const override {}
  uint32_t Duration() const override { return Behaviour_HomeDuration(); }
};

class HerdingBehaviour final : public Behaviour {
 public:
  int32_t Score(Creature& c, uint32_t, int32_t bonus) const override {
    return Behaviour_WeightedScore(Weight(c, 3), bonus, c.herdCentre.desire);
  }
  void Start(Creature& c, uint8_t on) const override { c.HerdingStart(on); }
  void Run(Creature& c, uint32_t dt) const override { c.HerdingRun(dt); }
  uint32_t Duration() const override { return Behaviour_ShortDuration(); }
};

class TrailBehaviour final : public Behaviour {
 public:
  int32_t Score(Creature& c, uint32_t isCurrent, int32_t bonus) const override {
    const uint16_t w = Weight(c, 5);
    return w ? Behaviour_WeightedScore(w, bonus, c.TrailDesire(isCurrent)) : 0;
  }
  void Start(Creature& c, uint8_t on) const override { c.TrailStart(on); }
  void Run(Creature& c, uint32_t dt) const override { c.TrailRun(dt); }
  uint32_t Duration() const override { return Behaviour_NormalDuration(); }
};

class FollowPlayerBehaviour final : public Behaviour {
 public:
  int32_t Score(Creature& c, uint32_t isCurrent, int32_t bonus) const override {
    const uint16_t w = Weight(c, 0);
    return w ? Behaviour_WeightedScore(w, bonus, Herd(c).FollowPlayerDesire(isCurrent)) : 0;
  }
  void Start(Creature& c, uint8_t on) const override { Herd(c).FollowPlayerStart(on); }
  void Run(Creature& c, uint32_t dt) const override { Herd(c).FollowPlayerRun(dt); }
  uint32_t Duration() const override { return Behaviour_NormalDuration(); }
};

class StayStillBehaviour final : public Behaviour {
 public:
  int32_t Score(Creature&, uint32_t, int32_t) const override { return 1; }
  void Start(Creature& c, uint8_t on) const override { c.StayStillStart(on); }
  void Run(Creature& c, uint32_t dt) const override { c.StayStillRun(dt); }
  uint32_t Duration() const override { return Behaviour_NormalDuration(); }
};

constinit const DeadBehaviour Dead{};
constinit const DyingBehaviour Dying{};
constinit const AttackBehaviour Attack{};
constinit const RunAwayBehaviour RunAway{};
constinit const WanderBehaviour Wander{};
constinit const GoingHomeBehaviour GoingHome{};
constinit const HerdingBehaviour Herding{};
constinit const TrailBehaviour Trail{};
constinit const FollowPlayerBehaviour FollowPlayer{};
constinit const StayStillBehaviour StayStill{};

constinit const Behaviour* const Profile0[] = {&Dead, &Dying, &StayStill};
constinit const Behaviour* const Profile1[] = {&Dead, &Dying, &Attack, &RunAway, &Wander, &GoingHome, &Herding, &Trail};
constinit const Behaviour* const Profile2[] = {&Dead,      &Dying,   &Attack, &RunAway,     &Wander,
                                               &GoingHome, &Herding, &Trail,  &FollowPlayer};

}  // namespace

constinit const Behaviour* const FamilyA[kFamilyABehaviours] = {
    &Dead, &Dying, &Attack, &RunAway, &Wander, &GoingHome, &Herding, &Trail, &FollowPlayer, &StayStill};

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
  if (weight == 0) return 0;
  const int64_t score = (int64_t(weight) + bonus) * desire;
  return static_cast<int32_t>(std::clamp<int64_t>(score, INT32_MIN, INT32_MAX));
}
