// The flock creature (object type 34): a flyer that flies in flocks,
// wanders, goes home, escorts, runs away by diving low and attacks in
// swooping passes through a point far beyond its target, firing when the
// target is in its sights. It looks ahead at the ground and the furniture
// below its path and pulls up when it would hit them, leaves a trail, hums
// while the camera is near, and dies in a smoking dive that ends in a blast
// and a pickup where it hits the ground.
#pragma once

#include <cstdint>

#include "game/creatures/Creature.h"

inline constexpr uint32_t kFlockCreatureType = 34;

// The nine weights of a flock creature (template offset 88, or key 23):
// 0 Attack, 1 Run Away, 2 Going Home, 3 Herding, 4 Wander, 5 unread, 6 the
// random bonus's scale, 7 Escort, 8 unread.
struct FlockWeights {
  uint16_t w[9];
};

class FlockCreature : public FlyingCreature {
 public:
  static constexpr size_t kWeightsAt = 88, kTemplateEnd = 106;
  // The steering tables of the class.
  static constexpr TurnTable kSteepPitchTable{114688, 131072};
  static constexpr TurnTable kPitchTable{81920, 65536};
  static constexpr TurnTable kYawTable{81920, 32768};
  static constexpr SpeedTable kSpeedTable{49152, 24576, 32768, 24576};
  // The engine's hum is heard within 7680 of the camera.
  static constexpr int32_t kEngineSound = 21;
  static constexpr uint32_t kHumRangeSquared = 7680u * 7680u;
  // A dying flock creature dives for up to 15 s.
  static constexpr uint32_t kDyingTime = 15000000;

  FlockCreature();
  // The running behaviour is told it ends first.
  ~FlockCreature() override;

  // The mobile part, then the nine weights from offset 88; a template that
  // ends before offset 106 is refused.
  void LoadTemplate(const PlaceParams& params, ByteReader& data) override;
  // Keys up to 22 the flyer's; 23 nine u16 weights of its own (a shorter
  // value is refused); others refused.
  bool SetProperty(uint32_t key, ByteReader& value) override;
  // The weapon by side, escort zeal from the weights, and a dormant one
  // raised to a quarter of its collision radius above the ground.
  void OnCreated() override;
  void Update(uint32_t dt) override;
  // A player flies it: forward, reverse and turn are thrust, pitch and yaw.
  void UpdateControlled(uint32_t dt, const void* control) override;
  // Dying or dead, it crashes: a burst, a blast and a pickup.
  void CollideLandscape(const LandscapeContact& contact) override;
  // Counts a requested escort down, then the selector.
  void Think(uint32_t dt) override;
  void AttackRun(uint32_t dt) override;
  void AttackStart(uint8_t on) override;
  int32_t RandomScoreBonus() override;
  void ReactToAttack() override;

  void DyingStart(uint8_t on);
  void DyingRun(uint32_t dt);
  void RunAwayStart(uint8_t on);
  void RunAwayRun(uint32_t dt);
  // The pitch, yaw and thrust of this update into velocity and spin.
  void Locomote(uint32_t dt, int32_t pitch, int32_t yaw, int32_t thrust);
  // The roll spin that levels the wings this step: none at a full yaw
  // command, the most at none; twice as much upside down.
  int64_t RollLevelling(int32_t yaw, int32_t t) const;
  // The highest ground or furniture ahead (-5000 none), pullUp and flag 26
  // from the predicted height: the height the point steered at is raised by.
  int32_t LookAhead(int32_t steeredY);
  // The weight, 0 without a table.
  uint16_t Weight(int i) const { return weights ? weights->w[i] : 0; }

  const FlockWeights* weights = nullptr;
  FlockWeights weightValues{};
  uint32_t flyThroughRange = 750;
  ShortVector steering{0, 0, 0};
  ObjectHandle trailHandle = NoObjectHandle;
};

GameObject* FlockCreature_Create();
