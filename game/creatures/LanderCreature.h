// The lander creature (object type 35): a hovering craft on vectored
// thrust. It tilts its up axis towards the thrust it needs and pushes along
// it, so it stands still in the air, sinks straight down to land and climbs
// straight up. It travels between landing sites and waits on them, follows
// trails, attacks by hovering at a distance while sliding from side to
// side, and can rescue workers: given a capacity it sits on the ground as a
// place workers walk into, and full, with no worker looking and the player
// near, it climbs out of the world and gives every player its item.
#pragma once

#include <cstdint>

#include "game/creatures/Creature.h"

inline constexpr uint32_t kLanderCreatureType = 35;

// The ten weights of a lander (template offset 88, or key 23): 0 Attack,
// 1 Run Away, 2 Going Home, 3 Herding, 4 Wander, 5 Following a trail, 6
// Travel, 7 the random bonus's scale, 8 Escort, 9 Rescue and Go to space.
struct LanderWeights {
  uint16_t w[10];
};

class LanderCreature : public FlyingCreature {
 public:
  static constexpr size_t kWeightsAt = 88, kThrustAt = 108, kFacesTravelAt = 112, kTemplateEnd = 116;
  // The engine: SoundFX 64 for a lander heavier than 400, else 16.
  static constexpr int32_t kHeavyEngineSound = 64, kLightEngineSound = 16;
  static constexpr uint32_t kHumRangeSquared = 7680u * 7680u;
  // The lift command is never below this: it falls no faster.
  static constexpr int32_t kLeastLift = -976;
  // A rescue lander is seen for 4 s after a worker's scan (GameClock ticks).
  static constexpr uint32_t kSeenTicks = 200;
  static constexpr uint8_t kLeftForSpace = 255;

  LanderCreature();
  // The running behaviour is told it ends first.
  ~LanderCreature() override;

  // The mobile part, the ten weights, the thrust and whether it faces its
  // travel; a template that ends before offset 116 is refused.
  void LoadTemplate(const PlaceParams& params, ByteReader& data) override;
  // Keys up to 22 the flyer's; 23 ten u16 weights of its own; 24 {u16
  // take-off distance, u8 capacity, u8} makes it a rescue lander and a
  // work place; shorter values and other keys refused.
  bool SetProperty(uint32_t key, ByteReader& value) override;
  void OnCreated() override;
  void Update(uint32_t dt) override;
  // A player's controls are ignored: it flies itself.
  void UpdateControlled(uint32_t dt, const void*) override { Update(dt); }
  // A worker's scan: a rescue lander is seen for 4 s.
  void OnScanned(int32_t squaredDistance, int32_t) override;
  // A live rescue lander takes a worker aboard; full, it is recorded
  // destroyed for the level and wakes.
  bool OnContact(DynamicObject* other) override;
  // Killed unless it faces its travel.
  void Remove(ObjectHandle attacker, const DamageRecord* record) override;
  // A full rescue lander gives every player its item.
  void OnDestroy() override;
  // Dying, it crashes: a burst, a blast, and dead.
  void CollideLandscape(const LandscapeContact& contact) override;
  void Think(uint32_t dt) override;
  void DeadStart(uint8_t on) override;
  void DeadRun(uint32_t dt) override;
  void TrailStart(uint8_t on) override;
  void TrailRun(uint32_t dt) override;
  void AttackStart(uint8_t on) override;
  void AttackRun(uint32_t dt) override;
  int32_t RandomScoreBonus() override;
  void ReactToAttack() override { CheckThreats(nullptr, nullptr); }

  void DyingStart(uint8_t on);
  void DyingRun(uint32_t dt);
  void RunAwayStart(uint8_t on);
  void RunAwayRun(uint32_t dt);
  int32_t TravelDesire(uint32_t isCurrent);
  void TravelStart(uint8_t on);
  void TravelRun(uint32_t dt);
  int32_t RescueDesire(uint32_t isCurrent);
  void RescueStart(uint8_t on);
  void RescueRun(uint32_t dt);
  int32_t SpaceDesire(uint32_t isCurrent);
  void SpaceStart(uint8_t on);
  void SpaceRun(uint32_t dt);
  // Aims at the trail's node at its height above the ground there.
  void AimAtTrailNode(GameObject* node);

  // The steering record of an update.
  struct Steer {
    int32_t turn, lift, speed, dx, dz;
  };
  // Thrust along the up axis (tilted towards the thrust wanted), within
  // the largest thrust; a dead lander only settles.
  void Locomote(uint32_t dt, const Steer& steer);
  // Sets the largest thrust (and its square).
  void SetThrust(int32_t value);
  uint16_t Weight(int i) const { return weights ? weights->w[i] : 0; }

  const LanderWeights* weights = nullptr;
  LanderWeights weightValues{};
  uint16_t takeOffDistance = 0;
  uint8_t capacity = 0;
  uint8_t rescued = 0;
  uint32_t seenUntil = 0;
  uint8_t landerPullUp = 0;
  uint8_t facesTravel = 0;
  int32_t thrust = 0;
  int64_t thrustSquared = 0;
  int32_t horizontalDistance = 0;
  int32_t strafe = 0;
  ObjectHandle destination = NoObjectHandle;
  uint8_t noDestinations = 0;
  const TurnTable* turnTable = nullptr;
  // Travel's state; the scratch of the behaviour running.
  int32_t travelState = 0;
  int64_t scratchA = 0, scratchB = 0;
  int32_t trailClearance = 0;
  // The settling threshold of trail following (a negative vertical speed).
  int32_t settleSpeed = 0;
};

GameObject* LanderCreature_Create();
