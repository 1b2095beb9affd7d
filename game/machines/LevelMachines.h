// The level's machines: dispensers whose count, hold count and death start
// a level event.
//
// - The ramp builder (type 37): once full (or, with no capacity, once let
//   go) it reshapes a strip of ground beside it into a ramp between two
//   sampled heights, or raises the water, over its seconds, then releases
//   what it holds.
// - The countdown trigger (type 39): destroyed, it switches its linked
//   objects off and starts a countdown (the level's or its own); at the end
//   it comes back whole and switches them on again. It burns a vehicle
//   that comes close.
// - The emerging structure (type 49): sunk into the ground, it rises with a
//   square of ground once let go; only risen can it be hurt; its end arms
//   the level's countdown of doom and destroys its linked object.
// - The alarm beacon (type 47): full, and an enemy vehicle near, it raises
//   an alarm for a time: a looping sound, a rising level that spins its
//   beacon, and calls to its side for help.
#pragma once

#include <cstdint>
#include <vector>

#include "game/ordnance/Dispenser.h"
#include "kit/core/Module.h"

inline constexpr uint32_t kRampBuilderType = 37;
inline constexpr uint32_t kCountdownTriggerType = 39;
inline constexpr uint32_t kAlarmBeaconType = 47;
inline constexpr uint32_t kEmergingStructureType = 49;
// The ramp's start, the trigger's warning, the alarm.
inline constexpr int32_t kRampStartSound = 23, kTriggerWarningSound = 50, kAlarmSound = 14;

class RampBuilder final : public Dispenser {
 public:
  // 21 extent, 22 half width, 23 height offset, 24 seconds, 25 water mode,
  // 26 hint, 27 direction, 28 required item; above 28 refused.
  bool SetProperty(uint32_t key, ByteReader& value) override;
  void Update(uint32_t dt) override;
  // 2 finishes the shape at the next update.
  int32_t HandleSignal(DynamicObject* sender, uint32_t squaredDistance, int32_t code, intptr_t value) override;

  int32_t extent = 1024;
  int32_t halfWidth = 256;
  int32_t heightOffset = 0;
  uint8_t seconds = 4;
  uint8_t direction = 0;  // 0 +z, 1 +x, 2 -z, 3 -x
  uint8_t waterMode = 0;
  uint8_t sampled = 0;
  uint32_t releaseDelay = 0;     // µs before the shaping starts
  uint32_t remaining = 4000000;  // µs of shaping left
  int32_t startHeight = 0;
  int32_t endHeight = 0;
  int16_t hint = -1;
  uint16_t requiredItem = 0;

 private:
  // The ground cell i along the strip and j across it.
  void CellAt(int32_t i, int32_t j, int16_t& x, int16_t& z) const;
  void Sample();
  bool HeldBack() const;
  void Shape();
};

class CountdownTrigger final : public Dispenser {
 public:
  // 21 the link list (u32 count, then that many u32 links), 22 hint, 23
  // colour clock, 24 seconds, 25 own timer, 27 no damage, 28 quiet; 26 and
  // above 28 refused.
  bool SetProperty(uint32_t key, ByteReader& value) override;
  // 1: destroyed; 2: the dial of its own timer.
  int16_t GetAttribute(uint32_t channel) override;
  void Update(uint32_t dt) override;
  void DrawPass() override;
  void OnActivate() override;
  CountdownTrigger* AsCountdownTrigger() override { return this; }
  int32_t HandleSignal(DynamicObject* sender, uint32_t squaredDistance, int32_t code, intptr_t value) override;
  void Die(ObjectHandle attacker) override;
  void TakeDamage(int16_t amount, const DamageRecord* record, ObjectHandle attacker) override;
  bool Absorb(DynamicObject* object) override;

  // The level links as read, and the objects they name once activated.
  std::vector<uint32_t> links;
  std::vector<ObjectHandle> linked;
  uint32_t hint = 0;
  uint8_t seconds = 0;
  uint8_t noDamage = 0;
  uint8_t colourClock = 0;
  uint8_t ownTimer = 0;  // counted in the dispenser's wreck timer
  uint8_t slow = 0;
  uint8_t quiet = 0;
  int32_t hold = 0;

 private:
  void SignalLinks(int32_t code);
  void Fire();
  // Close enough, the local player's vehicle burns.
  void BurnVehicle(uint32_t dt);
};

class EmergingStructure final : public Dispenser {
 public:
  // 21 size, 22 depth, 23 seconds, 24 link; above 24 refused.
  bool SetProperty(uint32_t key, ByteReader& value) override;
  void OnCreated() override;
  void Update(uint32_t dt) override;
  void OnActivate() override;
  void Die(ObjectHandle attacker) override;
  // Only once risen.
  void TakeDamage(int16_t amount, const DamageRecord* record, ObjectHandle attacker) override;

  uint16_t size = 0;
  uint16_t depth = 0;
  uint32_t seconds = 10;
  // Heights are signed: ground below zero is as good as any.
  int32_t bottomHeight = 0;
  int32_t groundHeight = 0;
  int32_t height = 0;
  int32_t appliedHeight = 0;
  uint32_t deathTimer = 0;
  uint32_t link = 0;
  ObjectHandle linkedObject = NoObjectHandle;
};

class AlarmBeacon final : public Dispenser {
 public:
  // 21 accepted, 22 seconds, 23 radius; above 23 refused.
  bool SetProperty(uint32_t key, ByteReader& value) override;
  // Its position for every kind.
  IntVector& GetPoint(IntVector& out, const ModelContext& context, uint16_t kind, const uint16_t* operands) override;
  // 0 nothing, 1 the alarm level, 2 the spin.
  int16_t GetAttribute(uint32_t channel) override;
  void Update(uint32_t dt) override;
  // Removed when the level records it as destroyed (filled).
  void OnActivate() override;
  // 11 and 12 silence it for 10 s; 14 starts the alarm.
  int32_t HandleSignal(DynamicObject* sender, uint32_t squaredDistance, int32_t code, intptr_t value) override;
  // Two seconds of smoke, then gone.
  void Die(ObjectHandle attacker) override;

  uint16_t channel0 = 0;
  uint16_t level = 0;
  uint16_t phase = 0;
  uint32_t alarmTimer = 0;
  int32_t radius = 2560;
  uint32_t deathTimer = 0;
  uint8_t seconds = 0;
  uint8_t silenced = 0;

 private:
  void StopSound();
};

// The countdown trigger's lights: a glow and a shadow under it.
extern uint32_t CountdownTriggerGlow, CountdownTriggerShadow;
DECLARE_MODULE(CountdownTriggerModule);
