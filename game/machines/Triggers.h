// Small level objects that react to the local player's vehicle or to
// signals:
//
// - The proximity activator (type 42): the local vehicle (or what the player
//   controls instead) within its radius, or the activator coming into view,
//   wakes the sleeping objects around it, then it goes.
// - The proximity timer trigger (type 50): the vehicle held within its
//   radius for a time shows a hint once.
// - The pass-through gate (type 63): the vehicle seen on both sides of it in
//   one visit lights it up; the reward gate (type 64) also repairs the
//   vehicle and signals its linked object on the first pass.
// - The charge transmitter (type 52): carried and set down near something
//   that answers its signal 15, it charges up and broadcasts.
// - The zone missile launcher (type 94): outside the safe rectangles of its
//   table the vehicle draws a homing missile every 1.5 s.
// - The altitude limit (type 48): the player's object above its height is
//   pelted with debris.
#pragma once

#include <cstdint>
#include <vector>

#include "game/objects/DynamicObject.h"
#include "kit/core/Module.h"

inline constexpr uint32_t kProximityActivatorType = 42;
inline constexpr uint32_t kAltitudeLimitType = 48;
inline constexpr uint32_t kProximityTimerTriggerType = 50;
inline constexpr uint32_t kChargeTransmitterType = 52;
inline constexpr uint32_t kPassThroughGateType = 63;
inline constexpr uint32_t kRewardGateType = 64;
inline constexpr uint32_t kZoneMissileLauncherType = 94;

class ProximityActivator final : public GraphicObject {
 public:
  // 3 player radius, 4 wake radius (u16 each), 5 wake when seen, 6 disabled.
  bool SetProperty(uint32_t key, ByteReader& value) override;
  void Update(uint32_t dt) override;
  // Draws nothing: coming into view (outside the level intro) wakes, also
  // when disabled (key 6 only stops the distance test).
  void Draw(RenderView& view) override;
  // Every physical object within the wake radius that waits for it (flag
  // 21) gets flag 22 and, when mobile, wakes; then the activator goes.
  void WakeAll();

  uint32_t playerRadiusSquared = 0;
  uint32_t wakeRadiusSquared = 2500u * 2500u;
  uint8_t wakeWhenSeen = 0;
  uint8_t disabled = 0;
};

class ProximityTimerTrigger final : public GraphicObject {
 public:
  // 3 radius (u16), 4 seconds (u16), 5 hint (u32; one already seen removes
  // the trigger), 6 quiet (u32).
  bool SetProperty(uint32_t key, ByteReader& value) override;
  void Update(uint32_t dt) override;

  uint32_t radiusSquared = 0;
  uint32_t holdTime = 0;  // µs
  uint32_t hint = 0;
  uint8_t quiet = 0;
  uint32_t timer = 0;  // µs
};

class PassThroughGate : public OrientedObject {
 public:
  // The light level on every channel.
  int16_t GetAttribute(uint32_t channel) override;
  void Update(uint32_t dt) override;
  // Lit by the map's sun in Shade 40 while lit, else Shade 14.
  void Draw(RenderView& view) override;
  // The vehicle passed through: the gate lights up.
  virtual void OnPassed(DynamicObject* vehicle);

  int32_t level = 0;  // 0..65535
  uint8_t seenAhead = 0;
  uint8_t seenBehind = 0;
  uint8_t lit = 0;
};

class RewardGate final : public PassThroughGate {
 public:
  // 3 the reward: {u32 object link, u32 signal value}.
  bool SetProperty(uint32_t key, ByteReader& value) override;
  // The link becomes the linked object's handle, kept here: the level's
  // bytes stay as they were, so a second visit reads the link again.
  void OnActivate() override;
  // First pass only: the vehicle's player gets item 4 (5000, a repair),
  // SoundFX 1 plays and the linked object gets signal 21 with the value.
  void OnPassed(DynamicObject* vehicle) override;

  uint8_t hasReward = 0;
  uint32_t rewardLink = 0;
  uint32_t rewardValue = 0;
  ObjectHandle linked = NoObjectHandle;
};

class ChargeTransmitter final : public DynamicObject {
 public:
  // 16 (u8): enabled when 0; it can no longer be taken either way.
  bool SetProperty(uint32_t key, ByteReader& value) override;
  // Channels 1-5, 8 and 9 light up one after another as the level rises.
  int16_t GetAttribute(uint32_t channel) override;
  void Update(uint32_t dt) override;
  // A take while charged is refused (hint 24); a take shows hint 31 and
  // gives item 35; set down, it broadcasts 15 within 1024 and charges when
  // anything answered.
  bool TakeControl(bool take, ObjectHandle controller, uint32_t* savedFlags) override;
  // 7 counts up, 8 down; answers 0.
  int32_t HandleSignal(DynamicObject* sender, uint32_t squaredDistance, int32_t code, intptr_t value) override;

  uint8_t enabled = 1;
  int32_t signalCount = 0;
  uint16_t level = 0;
  uint8_t charging = 0;
};

// A rectangle of the launcher's table: kind 1 is unsafe, any other safe.
struct LauncherZone {
  int16_t kind, x, y, z, halfX, halfZ;
};

class ZoneMissileLauncher final : public GameObject {
 public:
  // 2 the rectangle table: {i32 count, pointer to count entries of six i16},
  // read once into the object.
  bool SetProperty(uint32_t key, ByteReader& value) override;
  void Update(uint32_t dt) override;

  uint8_t hasTable = 0;
  std::vector<LauncherZone> zones;
  int32_t rearmTimer = 0;  // µs
};

class AltitudeLimit final : public GraphicObject {
 public:
  // 3 limit (i16), 4 radius (u16; 0 everywhere), 5 relative (u8), 6 an item
  // already held removes the limit.
  bool SetProperty(uint32_t key, ByteReader& value) override;
  void Update(uint32_t dt) override;

  int16_t limit = 0;
  uint16_t radius = 0;
  uint8_t relative = 0;
};

// The homing missile's launch point for a vehicle at v seen from the
// launcher: 1500 beyond it along the horizontal line from the launcher, 500
// above.
ShortVector ZoneMissileLauncher_LaunchPoint(const ShortVector& launcher, const ShortVector& v);
// The altitude limit's debris interval (µs) at a height a below the limit's
// margin (a = limit - h + 2000, at least 1).
uint32_t AltitudeLimit_DebrisInterval(int32_t a);

DECLARE_MODULE(ProximityActivatorModule);
