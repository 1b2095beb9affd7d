// The creatures' thinking: the AI base class of every creature family on the
// mobile object. A creature remembers its attackers, keeps six target slots
// (the strongest candidate of each kind it senses, with a desire), an escort
// link and a home, and every few tenths of a second its selector runs one of
// its triggers (sensing), scores the behaviours of its family's list and
// starts, runs and stops them. Behaviours are stateless singletons shared by
// every creature; what they keep lives in the creature. GroundCreature
// (walkers and swimmers, with a navigation grid) and FlyingCreature split the
// families by how they move.
#pragma once

#include <cstdint>
#include <memory>

#include "game/creatures/AiMemory.h"
#include "game/objects/MobileObject.h"

class AiTarget;
class Creature;
class GroundCreature;
class NavGrid;
class PathNode;
class ProximityScorer;
struct LocalOffset;
struct SteerCommand;

// A target slot: the owned target of the strongest candidate of one kind and
// its desire. Each setter answers true only when the slot was empty and a
// target was made.
class TargetSlot {
 public:
  TargetSlot() = default;
  ~TargetSlot();
  TargetSlot(const TargetSlot&) = delete;
  TargetSlot& operator=(const TargetSlot&) = delete;

  // A null object or a zero desire empties the slot. Otherwise the desire is
  // kept and the slot aims at the object: a new object target, or the old
  // one retargeted (replaced when it cannot be).
  bool Set(DynamicObject* object, int32_t desire);
  // The same with a point target at the position (null empties); a point
  // target already there is moved.
  bool SetPosition(const ShortVector* position, int32_t desire);
  // The same with a target on the path node; a filled slot tries to attach
  // its target first.
  bool SetPointer(PathNode* node, int32_t desire);
  // Deletes the target; desire 0.
  void Clear();

  AiTarget* target = nullptr;  // owned
  int32_t desire = 0;
};

// A behaviour singleton: one constant instance for the whole run, no state.
class Behaviour {
 public:
  // 0: not wanted.
  virtual int32_t Score(Creature& creature, uint32_t isCurrent, int32_t bonus) const = 0;
  // on 1: the behaviour begins; 0: it ends.
  virtual void Start(Creature& creature, uint8_t on) const = 0;
  virtual void Run(Creature& creature, uint32_t dt) const = 0;
  // Microseconds until the behaviour is scored again.
  virtual uint32_t Duration() const = 0;

 protected:
  constexpr Behaviour() = default;
  ~Behaviour() = default;
};

// The three durations behaviours run between scorings, each a fresh draw:
// normal 3.0 to 7.19 s, short 0.5 to 1.55 s, home 1.5 to 2.55 s.
uint32_t Behaviour_NormalDuration();
uint32_t Behaviour_ShortDuration();
uint32_t Behaviour_HomeDuration();

// The behaviours a creature's Think hands its selector: the list's entry at
// an index, given the creature. Families with drives use another adaptor
// with the same four operations.
class BehaviourSet {
 public:
  BehaviourSet(Creature& creature, const Behaviour* const* list, int32_t count)
      : count(count), list(list), creature(&creature) {}
  virtual ~BehaviourSet() = default;

  virtual int32_t Score(int32_t i, uint32_t isCurrent, int32_t bonus);
  virtual void Start(int32_t i, uint8_t on);
  virtual void Run(int32_t i, uint32_t dt);
  // i < 0: the normal duration.
  virtual uint32_t Duration(int32_t i);

  int32_t count;
  const Behaviour* const* list;
  Creature* creature;
};

// One trigger: a creature operation, the slot it fills (or none) and the
// scorer it is handed (made for the evaluation, freed after; none when null).
struct TriggerEntry {
  bool (Creature::*operation)(TargetSlot* slot, ProximityScorer* scorer);
  TargetSlot Creature::*slot;
  std::unique_ptr<ProximityScorer> (*makeScorer)(Creature& creature);
};

// A family's triggers, given the creature.
class TriggerList {
 public:
  TriggerList(Creature& creature, const TriggerEntry* entries, int32_t count)
      : count(count), entries(entries), creature(&creature) {}

  // Runs trigger i: true when it sensed something new. A scorer maker that
  // makes none gives false.
  bool Evaluate(int32_t i);

  int32_t count;
  const TriggerEntry* entries;
  Creature* creature;
};

// The weights a family's scores multiply with (behaviour family A: 0 attack
// and follow-player, 1 run away, 2 going home, 3 herding, 4 wander, 5 trail,
// 6 the size of the random bonus, 7 escort).
struct BehaviourWeights {
  uint16_t w[8];
};

class Creature : public MobileObject {
 public:
  // aiFlags bits; 0..4 clear at each decision point of the selector.
  static constexpr uint16_t kReselect = 1u << 0;     // score again at the next think
  static constexpr uint16_t kHold = 1u << 1;         // keep a behaviour above index 1
  static constexpr uint16_t kFinished = 1u << 2;     // stop the behaviour at the next think
  static constexpr uint16_t kAllTriggers = 1u << 3;  // the next trigger run runs them all
  static constexpr uint16_t kReplan = 1u << 4;       // ask the movement for a new route
  static constexpr uint16_t kDetour = 1u << 5;       // obstacle avoidance is steering
  static constexpr int kProbeShift = 6;              // bits 6..14: blocked probe points
  static constexpr uint16_t kProbeBits = 0x7FC0;
  static constexpr uint16_t kSurfaceProbe = 1u << 15;  // a trial collision runs
  // Object flag bit 28: wild (a side-0 herd creature, until tamed).
  static constexpr uint32_t kFlagWild = 1u << 28;

  // No behaviour, an empty memory and empty slots, no escort (zeal 256),
  // no obstacle memory.
  Creature();
  // The obstacle memory and the slots' targets go with it.
  ~Creature() override;

  Creature* AsCreature() override { return this; }
  // The ground part (walkers and swimmers), or null.
  virtual GroundCreature* AsGroundCreature() { return nullptr; }
  // The mobile object's, then home is where the creature stands.
  bool Validate() override;
  // Up to 18 the mobile object's; 19 accepted; 20 {u16 x, u16 z} home on the
  // ground there; 21 {i16 x, y, z} home y above the ground at x, z; 22 u32
  // the escorted object's level index + 1; others refused.
  bool SetProperty(uint32_t key, ByteReader& value) override;
  // The escort link's level index + 1 becomes its object's handle.
  void OnActivate() override;
  // Wakes; a same-side, live, not much lighter object steps the creature
  // aside for 1.0 to 2.05 s (unless it already detours); another side's
  // makes it score again.
  void OnCollide(DynamicObject* other, const ShortVector& a, const ShortVector& b) override;
  // Clears the wild flag, alerts kin of a killer of another side and marks
  // the creature destroyed in the level's registry; its Dying and Dead
  // behaviours remove it.
  void Die(ObjectHandle attacker) override;
  // Scores again, takes the damage and wakes; an attacker of another side is
  // remembered (and kin alerted). Without an attacker nothing is remembered.
  void TakeDamage(int16_t amount, const DamageRecord* record, ObjectHandle attacker) override;

  // Wakes; remembers the attacker. True when that was new.
  virtual bool Alert(ObjectHandle attacker, int32_t anger, int32_t fear);
  // The family builds its lists and calls SelectBehaviour.
  virtual void Think(uint32_t /*dt*/) {}
  virtual void DeadRun(uint32_t /*dt*/) {}
  virtual void DeadStart(uint8_t on);
  virtual void EscortStart(uint8_t on);
  virtual void TrailStart(uint8_t on);
  virtual void TrailRun(uint32_t dt);
  // The larger of the two attack desires.
  virtual int32_t AttackDesire(uint32_t isCurrent);
  virtual void AttackRun(uint32_t dt);
  virtual void AttackStart(uint8_t on);
  virtual int32_t TrailDesire(uint32_t isCurrent);
  // The threat trigger: remembered attackers (the escorted creature's too)
  // into attackRemembered and fleeRemembered.
  virtual bool CheckThreats(TargetSlot* slot, ProximityScorer* scorer);
  // The scan trigger: the objects around into attackSeen, fleeSeen and
  // herdCentre.
  virtual bool ScanSurroundings(TargetSlot* slot, ProximityScorer* scorer);
  // The creature's attack damaged the object.
  virtual void OnDamagedTarget(DynamicObject* /*object*/) {}
  // Deletes target and detourTarget; not engaged.
  virtual void OnBehaviourChange();
  // The random bonus the behaviours not running score with.
  virtual int32_t RandomScoreBonus() { return 0; }
  // Families run their threat trigger at once.
  virtual void ReactToAttack() {}

  // The selector, once per think.
  void SelectBehaviour(uint32_t dt, BehaviourSet* set, TriggerList* triggers);
  // Rates the memory's entries around the centre into an attack candidate
  // (armed creatures) and a flee candidate (when flee is given); an output
  // is replaced only by a value higher than the one passed in.
  void RateRemembered(DynamicObject*& attack, int32_t& attackValue, DynamicObject** flee, int32_t* fleeValue,
                      const ShortVector& centre, AiMemory& memory);
  // The same-side, same-template group's centre around the creature into
  // herdCentre (cleared when there is none).
  void UpdateHerdCentre();
  // A trigger: the nearest path node (jittered) into the slot.
  bool FindTrailNode(TargetSlot* slot, ProximityScorer* scorer);
  // A trigger: the first player's object within awareness into the slot.
  bool TargetPlayerVehicle(TargetSlot* slot, ProximityScorer* scorer);
  // Alerts the live creatures of the creature's side and template within a
  // quarter of its awareness.
  void AlertKin(ObjectHandle attacker, int32_t anger, int32_t fear);
  // Asked to guard the object (a call for help): a permanent escort refuses,
  // one of another object takes it 1 in 32; the escort lasts 20.0 to 28.4 s.
  void RequestEscort(ObjectHandle object);
  // Whether the current weapon can hurt the object and, with an obstacle
  // memory, the object is not remembered blocked from here.
  bool CanHarm(DynamicObject* object);
  // The escort centre of the triggers: the escorted object's position plus a
  // quarter of the way to the creature, else the creature's position; a
  // missing escorted object clears the link. Out: the escorted object.
  ShortVector SenseCentre(DynamicObject*& escorted);

  // The behaviours' creature operations.
  void WanderStart(uint8_t on);
  void WanderRun(uint32_t dt);
  void GoingHomeStart(uint8_t on);
  int32_t HomeDesire();
  void HerdingStart(uint8_t on);
  void HerdingRun(uint32_t dt);
  void StayStillStart(uint8_t on);
  void StayStillRun(uint32_t dt);
  void EscortRun(uint32_t dt);
  int32_t EscortDesire();

  // Obstacle avoidance: whether the creature could not stand at (x, z) (a
  // trial collision that touches no dirty bit, contact flag or listener),
  // the probes around and ahead into aiFlags bits 6..14, and the decision
  // table that bends the steer command (true when it did).
  bool ProbeCell(int32_t x, int32_t z);
  void ProbeAhead(bool reverse);
  bool SteerAroundObstacles(SteerCommand& steer, uint32_t dt);

  int32_t currentBehaviour = -1;  // index in the list; -1 none
  uint32_t behaviourTime = 0;     // µs in the running behaviour
  int32_t behaviourTimer = 0;     // the running behaviour's countdown (µs)
  int32_t behaviourValue = 0, behaviourValue2 = 0;
  int32_t behaviourDuration = 0;  // µs before it is scored again
  AiMemory memory;
  TargetSlot attackRemembered;
  TargetSlot fleeRemembered;
  TargetSlot herdCentre;  // a point target
  TargetSlot fleeSeen;
  TargetSlot attackSeen;
  TargetSlot trail;  // a path-node target
  int32_t winningBonus = 0;
  // >= 0: stop this far from the target; < 0: keep moving.
  int32_t approachDistance = 0;
  // Until the level is activated, the escorted object's level index + 1.
  ObjectHandle escortLink = NoObjectHandle;
  uint32_t escortTime = 0;   // µs left of a requested escort; 0 permanent
  int32_t escortZeal = 256;  // attack bonus while escorting, in 1/1024
  std::unique_ptr<ObstacleMemory> obstacles;
  int32_t triggerTimer = 0;  // µs before the next trigger run
  uint16_t triggerIndex = 0;
  ShortVector home{0, 0, 0};
  const char* label = nullptr;
  uint8_t engaged = 0;  // 1 once an attack has started on an object
  uint16_t aiFlags = 0;
};

// Walkers and swimmers.
class GroundCreature : public Creature {
 public:
  GroundCreature();
  ~GroundCreature() override;

  GroundCreature* AsGroundCreature() override { return this; }

  // While a trial collision runs, only clears its flag (a surface was hit).
  bool CollideSurface(const LandscapeContact& contact, const uint8_t* furnitureKind, const ShortVector& cell,
                      const ShortVector& at) override;
  // With an obstacle memory, a hit on the target's object pauses the
  // creature 3 s and restarts its time near the target.
  void OnDamagedTarget(DynamicObject* object) override;

  // More than half its scale under water for over 4 s: the creature loses
  // its maximum hit points (at most 32767) every 4 s, no attacker.
  void CheckDrowning(uint32_t dt);

  uint16_t drownTime = 0;  // ms under water
  std::unique_ptr<NavGrid> grid;
  uint16_t pauseTime = 0;  // ms standing still after a hit on the target

 protected:
  // A step towards the detour: its offset in the creature's axes goes to
  // `local`, half its forward part to the speed and its distance to
  // `distance`. The detour lasts while its time runs and it is farther than
  // the creature's scale (the answer is then true); after, it is dropped.
  bool StepToDetour(uint32_t dt, LocalOffset& local, SteerCommand& steer, int32_t& distance);
};

// Flyers.
class FlyingCreature : public Creature {
 public:
  // Keys above 22 refused.
  bool SetProperty(uint32_t key, ByteReader& value) override;
  void EscortStart(uint8_t on) override;
  // Every new behaviour starts low and close: 200 over the ground, 150 of
  // margin, avoiding it.
  void OnBehaviourChange() override;

  // Object flag 26: well clear of the ground.
  static constexpr uint32_t kFlagClear = kFlagNoLandscape;

  int32_t heightMargin = 500;
  int32_t groundClearance = 512;
  uint8_t avoidGround = 1;
  uint8_t pullUp = 0;

 protected:
  // The point a flyer steers at this tick and how far off it is (0 when it
  // has neither target nor detour: the point is then its own position).
  struct Heading {
    ShortVector point;
    int64_t distance;
  };
  // The first steps of a flyer's tick. While the wake delay runs it only
  // coasts and the answer is false: nothing more happens this tick.
  // Otherwise it burns, updates its weapons and thinks, then heads for the
  // target, a moving object's led by `lead` ticks of its velocity and raised
  // by `rise` (not while engaged unless `leadEngaged`), or for the detour
  // while the detour's time lasts and it is farther than the creature's
  // scale (the detour is dropped after).
  bool BeginFlight(uint32_t dt, int32_t lead, int32_t rise, bool leadEngaged, Heading& heading);
  // The highest map cell in a square around the point half a tick's velocity
  // ahead, wider the faster it flies; -5000 without a map. `withFurniture`
  // adds a furniture piece's height to its cell.
  int32_t HighestGroundAhead(bool withFurniture) const;
  // A flyer's think: counts a requested escort down, then selects among the
  // family's behaviours with the flyers' three triggers (surroundings,
  // threats, trail).
  void ThinkFlight(uint32_t dt, const Behaviour* const* behaviours, int32_t count);
};

// The creature base classes' module: no initialiser of its own beyond the
// object room's creature hooks; it needs the task loop and the game clock,
// and the game root opens it after the world.
DECLARE_MODULE(CreatureBaseModule);

// Puts the makers of the families of this module (the flyers, workers,
// landers, hovers and blast creatures) into the factory's type table.
void CreatureBase_RegisterTypes();
