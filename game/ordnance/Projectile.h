// Ordnance that flies as an object of its own (object type 24): a life in
// milliseconds and an age, an armed flag and the blast it sets off when it
// ends. It does not hit its launcher while young, and an armed one ends on
// any contact. Shells, charges and missiles build on it.
#pragma once

#include <cstdint>

#include "game/objects/DynamicObject.h"

inline constexpr uint32_t kProjectileType = 24;

class Projectile : public DynamicObject {
 public:
  explicit Projectile(uint16_t lifeMs = 2000);

  // The blast from the template's bytes 68 to 77 (after the dynamic part).
  void LoadTemplate(const PlaceParams& params, ByteReader& data) override;
  // Channel 1: armed.
  int16_t GetAttribute(uint32_t channel) override;
  // The life step: whole milliseconds off the life; at 0 it dies.
  void Update(uint32_t dt) override;
  // Signals 5 and 9 end it at its next update.
  int32_t HandleSignal(DynamicObject* sender, uint32_t squaredDistance, int32_t code, intptr_t value) override;
  // Its launcher, for the first 500 ms: not collided.
  bool OnContact(DynamicObject* other) override;
  void OnCollide(DynamicObject* other, const ShortVector&, const ShortVector&) override;
  bool CollideSurface(const LandscapeContact& contact, const uint8_t* furnitureKind, const ShortVector& cell,
                      const ShortVector& at) override;
  void Die(ObjectHandle) override;
  // The blast (the owner's machine alone sets it off and reports it), a
  // burst of kind 2, then gone.
  void Remove(ObjectHandle, const DamageRecord*) override;
  Projectile* AsProjectile() override { return this; }

  // The blast's damage amount and kind, as the weapons judge a weapon.
  void GetBlastRecord(DamageRecord& out) const { out = blast.damage; }
  void GetWeaponDamage(DamageRecord& out) const override { GetBlastRecord(out); }
  // What ordnance leaves where it goes off: a child of the burst template
  // at its position and a burst of 16 pieces. A remote copy makes no child:
  // the owner's reaches every machine as an object of its own.
  void SpawnDetonation();

  uint8_t armed = 1;
  uint16_t life;  // milliseconds
  uint16_t age = 0;
  BlastRecord blast{{0, 0, 0}, 0, 0, 0};
  uint16_t burstTemplate = 54;
};
