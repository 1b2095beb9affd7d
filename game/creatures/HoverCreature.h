// The hover creatures: floating gun turrets that hang where they were
// placed, bob and sway, and turn a jointed gun (seven joints the model reads
// as attributes 0 to 6) onto the local player's vehicle within their
// awareness, leading their shots. A projectile passing close to the weak
// point kills one outright, credited to its shooter; it dies in a trail of
// debris along its gun and leaves a wreck at the weak point.
//  - HoverCreature (type 77): the plain turret.
//  - GlowHoverCreature (type 79): a pair forming a gate, each with a light
//    of cycling colour; crossing the gate, or 10 s in their sights, brings a
//    zap of sparks from both and heavy damage from the leader.
//  - BobHoverCreature (type 80): rises from the water, fights a while and
//    sinks again.
#pragma once

#include <cstdint>

#include "game/objects/MobileObject.h"

inline constexpr uint32_t kHoverCreatureType = 77;
inline constexpr uint32_t kGlowHoverCreatureType = 79;
inline constexpr uint32_t kBobHoverCreatureType = 80;
// The shape whose height is the weak point's offset behind the gun point.
inline constexpr int32_t kHoverWeakPointShape = 702;
// The wreck left at the weak point, and the sound of the death.
inline constexpr uint16_t kHoverWreckTemplate = 137;
inline constexpr int32_t kHoverDeathSound = 40;

class HoverCreature : public MobileObject {
 public:
  // Joint limits: the gun's pitch and its yaw against the body.
  static constexpr int32_t kPitchLimit = 16384, kGunYawLimit = 12288;

  // The player check is due within 0.26 s (a random draw).
  HoverCreature();
  ~HoverCreature() override;

  // Kind 2: point a of the model's table becomes the gun point (and mount b
  // when armed), setting the aim height; kind 10 point a alone; any other
  // the ground under the creature.
  IntVector& GetPoint(IntVector& out, const ModelContext& context, uint16_t kind, const uint16_t* operands) override;
  // 0..6 the joints (1 and 5 negated); 7 and above 0.
  int16_t GetAttribute(uint32_t channel) override;
  // Weapon by side, the dynamic object's set-up; the gun point is where it
  // stands.
  void OnCreated() override;
  void Update(uint32_t dt) override;
  // Shots and debris leave along the gun.
  GameObject* SpawnChild(DynamicObject** out, uint16_t templateId, const ShortVector* position) override;
  // Never hidden.
  bool SetHidden(uint8_t) override { return true; }
  // A projectile passing within 150 of the weak point marks its shooter:
  // the next update kills the creature.
  void OnCollide(DynamicObject* other, const ShortVector& a, const ShortVector& b) override;
  // Debris along the gun, the death sound and the wreck at the weak point.
  void Die(ObjectHandle killer) override;

  // The bob, the tilt and the slow drift.
  virtual void Bob(uint32_t dt);
  // The gun point moved back along the gun by shape 702's height; the gun
  // point itself without that shape.
  virtual ShortVector GetWeakPoint();

  // The transform turned by J3 (y), J2 (x), J5 (y) and J1 (x).
  Matrix GunFrame() const;
  // Steps 1 and 2 of the update: the weak-point kill and burning. False
  // when the creature is no longer live.
  bool UpdateLife(uint32_t dt);
  // The player check when due: true when one ran.
  bool CheckPlayer(uint32_t dt);
  // Aims the gun at the target: true when it is on target; out the aim.
  bool Aim(uint32_t dt, IntVector& aim);
  // Turns the joints by the errors (limited to the turn rate): true when
  // neither was limited.
  bool Turn(uint32_t dt, int32_t pitchError, int32_t yawError);
  // Aims and fires when on target and ready.
  void AimAndFire(uint32_t dt);
  // The idle sway, then the bob.
  void Sway(uint32_t dt);

  int16_t joints[7] = {0, 0, 0, 0, 0, 0, 0};
  ShortVector gunPoint{0, 0, 0};
  uint32_t playerCheckTimer = 0;
  uint32_t bobPhase = 0;
  uint32_t swayPhase = 0;
  int32_t driftLeft = 0;
  int32_t driftRate = 0;
  int32_t turnRate = 0;
  ObjectHandle shooter = NoObjectHandle;
};

class GlowHoverCreature : public HoverCreature {
 public:
  // The follower's zap and the leader's rest: 1 s, then 6.5 s.
  static constexpr int32_t kZapDelay = 1000000, kZapRest = 7500000;
  static constexpr int32_t kSightsTime = 10000000;

  // Up to 18 the mobile object's; 19 u32 the partner's level index + 1;
  // others refused.
  bool SetProperty(uint32_t key, ByteReader& value) override;
  // The partner link becomes a handle (none: the creature goes); the leader
  // faces across the gate, finds its midpoint and makes the partner its
  // follower.
  void OnActivate() override;
  // 3 makes it the follower; 2 from a sender, in the follower, zaps the
  // sender. Always 0.
  int32_t HandleSignal(DynamicObject* sender, uint32_t squaredDistance, int32_t code, intptr_t value) override;
  // Its light of cycling colour.
  void DrawPass() override;
  void Update(uint32_t dt) override;

  // Sparks from the gun point to the zap target; the leader has its partner
  // zap too and deals the damage.
  void Zap();

  ShortVector midpoint{0, 0, 0};
  int16_t gateHalfWidth = 0;
  int16_t lastSide = 0;
  int32_t timeOnTarget = 0;
  // Until activation, the level index + 1.
  ObjectHandle partner = NoObjectHandle;
  ObjectHandle presentTarget = NoObjectHandle;
  ObjectHandle zapTarget = NoObjectHandle;
  int32_t zapTimer = 0;
  uint8_t leader = 1;
};

class BobHoverCreature : public HoverCreature {
 public:
  static constexpr int32_t kRising = 1, kSurfaced = 0, kSinking = -1;
  static constexpr int32_t kSurfacedTime = 15000000, kIdleTime = 5000000;

  void Update(uint32_t dt) override;
  // Its drift goals lie higher.
  void Bob(uint32_t dt) override;

  int32_t timeWithoutTarget = 0;
  uint8_t placed = 0;  // put under the water at its first update
  int32_t timeSurfaced = 0;
  int32_t state = kRising;
};

// The factory's makers for types 77, 79 and 80.
GameObject* HoverCreature_Create();
GameObject* GlowHoverCreature_Create();
GameObject* BobHoverCreature_Create();
