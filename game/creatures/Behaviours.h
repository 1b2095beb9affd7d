// Behaviour family A: the ten behaviours herd creatures choose from (Dead,
// Dying, Attack, Run Away, Wander, Going Home, Herding, Following a trail,
// Follow Player, StayStill). Each is a constant singleton without state: it
// scores from the creature's weights and desires and forwards Start and Run
// to the creature's own operations, which hold the logic and the state.
// Also the small geometry the behaviours' creature operations share.
#pragma once

#include <cstdint>

#include "game/creatures/Creature.h"

class AiTarget;

// The singletons by name, in the order of the profiles' lists.
enum FamilyABehaviour : int32_t {
  kBehaviourDead,
  kBehaviourDying,
  kBehaviourAttack,
  kBehaviourRunAway,
  kBehaviourWander,
  kBehaviourGoingHome,
  kBehaviourHerding,
  kBehaviourTrail,
  kBehaviourFollowPlayer,
  kBehaviourStayStill,
  kFamilyABehaviours
};
extern const Behaviour* const FamilyA[kFamilyABehaviours];

// A herd creature's behaviour list by AI profile: 0 Dead, Dying, StayStill;
// 1 Dead, Dying, Attack, Run Away, Wander, Going Home, Herding, Following a
// trail; 2 as 1, then Follow Player. Dead and Dying always lead. A profile
// outside 0..2 gives profile 0's.
struct BehaviourList {
  const Behaviour* const* list;
  int32_t count;
};
BehaviourList FamilyA_List(uint32_t profile);

// A behaviour singleton of a family: no data, its four operations fixed by
// the class (the family's score, and the creature operations its Start and
// Run forward to).
template <int32_t (*ScoreOp)(Creature&, uint32_t, int32_t), void (*StartOp)(Creature&, uint8_t),
          void (*RunOp)(Creature&, uint32_t), uint32_t (*DurationOp)()>
class FamilyBehaviour final : public Behaviour {
 public:
  int32_t Score(Creature& c, uint32_t isCurrent, int32_t bonus) const override { return ScoreOp(c, isCurrent, bonus); }
  void Start(Creature& c, uint8_t on) const override { StartOp(c, on); }
  void Run(Creature& c, uint32_t dt) const override { RunOp(c, dt); }
  uint32_t Duration() const override { return DurationOp(); }
};
inline int32_t Behaviour_NoScore(Creature&, uint32_t, int32_t) { return 0; }
inline void Behaviour_NoRun(Creature&, uint32_t) {}

// The stronger filled attack slot: attackSeen when both are filled and its
// desire is larger, else attackRemembered; the filled one when only one is;
// null when neither is.
TargetSlot* Creature_StrongerAttackSlot(Creature& creature);

// (weight + bonus) x desire, 0 for a zero weight, held within the i32.
int32_t Behaviour_WeightedScore(uint16_t weight, int32_t bonus, int32_t desire);

// The 16-bit offset from `from` to `to`, wrapping round the world.
ShortVector Creature_Offset(const ShortVector& to, const ShortVector& from);
// The offset's 3D length; a square past the i32 is rooted a quarter at a
// time and doubled.
int32_t Creature_Length(const ShortVector& offset);
// An offset in the creature's axes (right, up, forward), each part
// truncated.
struct LocalOffset {
  int32_t x, y, z;
};
LocalOffset Creature_ToLocal(const Matrix& axes, const ShortVector& offset);
// The turn a ground creature steers towards a point at the local offset and
// distance: (x << 14) / distance, mirrored past a quarter turn when the
// point lies behind; 0 at distance 0 (on the point there is no way to turn).
int32_t Creature_TurnTowards(const LocalOffset& local, int32_t distance);
// The squared 3D distance across the wrap, in 64 bits.
int64_t Creature_DistanceSq(const ShortVector& a, const ShortVector& b);
// Replaces the creature's target (the old one is deleted).
void Creature_SetTarget(Creature& creature, AiTarget* target);
// Moves a point target (kind 8) to the position; any other is left alone.
void Creature_MovePoint(AiTarget* target, const ShortVector& at);
