// The herd creature (object types 8 and 9): a ground creature that walks or
// swims over the landscape in herds. It wanders, goes home, gathers with its
// kin, follows trails, follows the player, runs from what hurts it, attacks
// with an optional weapon set, and dies in four timed stages before its body
// sinks into the ground. Which behaviours it chooses from is its AI profile.
#pragma once

#include <cstdint>

#include "game/creatures/Creature.h"
#include "game/landscape/Damage.h"
#include "kit/core/Module.h"

inline constexpr uint32_t kHerdCreatureType = 8;
inline constexpr uint32_t kHerdCreatureSwimmerType = 9;

// templateFlags bits.
inline constexpr uint16_t kHerdSwims = 1u << 0;
inline constexpr uint16_t kHerdDeadGraphicStage0 = 1u << 1;
inline constexpr uint16_t kHerdDeadGraphicStage1 = 1u << 2;
inline constexpr uint16_t kHerdDoubleBurst = 1u << 3;
inline constexpr uint16_t kHerdStage1Rig = 1u << 4;
inline constexpr uint16_t kHerdStage1Bursts = 1u << 5;
inline constexpr uint16_t kHerdFiveDebris = 1u << 6;
// Bits 7..9: pickups dropped when dying starts.
inline constexpr int kHerdPickupShift = 7;

class HerdCreature : public GroundCreature {
 public:
  // The herd part's template data runs to offset 115.
  static constexpr uint32_t kTemplateEnd = 116;
  // The blasts of the death sequence: the large one of death style 2 and
  // the small one of each burst.
  static constexpr BlastRecord kLargeDeathBlast{{6000, 9, 0}, 256, 2500, 400};
  static constexpr BlastRecord kSmallDeathBlast{{1000, 9, 0}, 0, 500, 200};
  // Microseconds of death stages 0..3.
  static constexpr int32_t kStageDurations[4] = {7500000, 10000000, 7500000, 15000000};

  HerdCreature();
  ~HerdCreature() override;

  // The mobile part, then the herd part from offset 88; a template that
  // ends before offset 116 is refused (the object is not made).
  void LoadTemplate(const PlaceParams& params, ByteReader& data) override;
  void ReadTemplate(ByteReader& data);
  // Keys below 23 the creature's; 23 accepted, no effect; 24 eight u16
  // weights of the creature's own (a shorter value is refused); others
  // refused.
  bool SetProperty(uint32_t key, ByteReader& value) override;
  // Escort zeal from the weights, bit 28 for the wild side, the AI profile,
  // the dynamic object's set-up, and an obstacle memory for an armed one.
  void OnCreated() override;
  // Drowning and burning; a dormant creature nothing more, a waking one
  // only its motion; then alert time, weapons, thinking, steering to the
  // target (round obstacles when avoiding) and the move.
  void Update(uint32_t dt) override;
  // A player pilots the creature: its controls become the steer command.
  void UpdateControlled(uint32_t dt, const void* control) override;
  bool AcceptPilot(const void*) override { return true; }
  // A live worker creature tames a wild one: it takes the worker's side
  // and the worker goes in a burst.
  bool OnContact(DynamicObject* other) override;
  // A herd creature is never removed through its life state: its Dead
  // behaviour lets it sink and then kills it.
  void Remove(ObjectHandle, const DamageRecord*) override {}

  // The obstacle memory ages, then the selector over the profile's list and
  // the three triggers (scan, threats, trail node).
  void Think(uint32_t dt) override;
  // Kills the creature once the ground above it is 5/4 of its scale high.
  void DeadRun(uint32_t dt) override;
  // "Dead"; bits 2 and 8 clear, so that the body falls through the ground.
  void DeadStart(uint8_t on) override;
  // The creature's trail desire; walking along the trail's segment turns
  // obstacle avoidance off.
  int32_t TrailDesire(uint32_t isCurrent) override;
  // The creature's, then no approach distance and avoidance on again.
  void OnBehaviourChange() override;
  // (r x w[6]) >> 16.
  int32_t RandomScoreBonus() override;
  // Runs the threat trigger at once.
  void ReactToAttack() override;

  // Moves over the ground by the steer command; a dead or dying body only
  // settles.
  virtual void Move(uint32_t dt, const SteerCommand& steer);
  // The death sequence's stages (the Dying behaviour).
  virtual void DyingRun(uint32_t dt);
  virtual void DyingStart(uint8_t on);
  // Run Away: to a point on the far side of the strongest threat.
  virtual void RunAwayRun(uint32_t dt);
  virtual void RunAwayStart(uint8_t on);
  // Follow Player: near the first player's vehicle while nothing is to be
  // attacked.
  virtual int32_t FollowPlayerDesire(uint32_t isCurrent);
  virtual void FollowPlayerRun(uint32_t dt);
  virtual void FollowPlayerStart(uint8_t on);
  // Entering (on = 1) a death stage: its graphic and pickups.
  virtual void DeathStage(uint8_t on);
  // The piloted part of UpdateControlled, all but burning: the steer
  // command made from the controls, the weapons and the move.
  SteerCommand MoveUnderControl(uint32_t dt, const void* control);
  // Each velocity component decays towards 0 by (v x dt32) >> 14, made 0
  // at 64 or less (24 for y) or when the decay would pass 0.
  void Settle(int32_t dt32);
  // The herds of Creature records 33, 34 and 106 hum while alive.
  void Hum();
  // The small blast, none from a remote copy.
  void SmallDeathBlast();

  // 0 wild (StayStill), 1 the herd's behaviours, 2 those and Follow Player.
  // Side 0 gives 0, side 18 1, other sides 2 when armed, else 1.
  void ChooseAiProfile();
  // A profile outside 0..2 is 0. A change stops the running behaviour and
  // asks for a full re-think.
  void SetAiProfile(uint32_t profile);
  // Shows deadGraphic (none when negative): the graphic, its scale and
  // radius, and an aim height of 0.
  void ShowDeadGraphic();
  // Whether the template gives a weapon set (the bank itself comes with
  // Validate).
  bool IsArmed() const;
  // The profile's behaviour list, given the creature.
  BehaviourSet Behaviours();

  // The eight weights the behaviours' scores multiply with: in the
  // template, or in the level record (key 24).
  const BehaviourWeights* weights = nullptr;
  // The weights weights points at: the template's, read out of the block,
  // or key 24's.
  BehaviourWeights weightValues{};
  int32_t deathStage = 0;
  const int32_t* stageDurations = kStageDurations;
  const SlipTable* slipTable = nullptr;
  const SpeedTable* speedTable = nullptr;
  const TurnTable* turnTable = nullptr;
  const GroundTable* groundTable = nullptr;
  // Runs obstacle avoidance while moving to a target.
  uint8_t avoidObstacles = 1;
  int16_t deadGraphic = -1;
  uint16_t templateFlags = 0;
  uint16_t aiProfile = 0;
  // The last move's ground contact and normal (a legged creature hops off
  // them).
  GroundContact lastContact{0, 0, 0};
  FloatVector lastNormal{0, 1, 0};

 protected:
  // Where a live creature turns its up axis: the ground normal.
  virtual FloatVector UpGoal(const FloatVector& normal) const { return normal; }
  // Stage 1's pickups go round the vertical axis (legged) or, for a herd
  // creature, round the world z axis.
  uint8_t pickupsAboutVertical = 0;
};

// Puts the herd creature's classes in the factory's type table (types 8
// and 9, the legged 10 and the swaying 21) and has the Creature resource type open HerdCreatureModule (at the
// tables' next install).
void HerdCreature_RegisterTypes();

// The herd creatures' module, which the Creature resource type opens: no
// work of its own; it brings memory, the catch frames and the model
// primitives.
DECLARE_MODULE(HerdCreatureModule);
