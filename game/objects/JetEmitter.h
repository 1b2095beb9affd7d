// Weapon effects that are objects of their own: the jet (object type 32), a
// continuous weapon bound to its owner's mount that aims at what the owner
// aims at, applies one hit per signal and lives 600,000 µs after the last
// one; the drop beam (type 76), a one-shot beam that grows out of its owner;
// and the explosive body (type 57), whose code lives with the jets.
#pragma once

#include <cstdint>

#include "game/objects/DynamicObject.h"

inline constexpr uint32_t kJetEmitterType = 32;
inline constexpr uint32_t kDropBeamType = 76;
inline constexpr uint32_t kJetLife = 600000;
inline constexpr uint32_t kExplosiveBodyType = 57;

class JetEmitter : public DynamicObject {
 public:
  // The damage amount from the template's u16 at 68 (after the dynamic part).
  void LoadTemplate(const PlaceParams& params, ByteReader& data) override;
  // The life runs down (then the jet goes); the owner gone, it goes too;
  // pending hits land on the owner's target once it has one.
  void Update(uint32_t dt) override;
  void DrawPass() override {}
  // Takes its place at the owner's mount and aims.
  void Draw(RenderView& view) override;
  // One update in three, a burst of kind 5 along the aim.
  void UpdateGhost(uint32_t dt) override;
  // 1 restores the life; 2 also adds a pending hit; both answer 1.
  int32_t HandleSignal(DynamicObject* sender, uint32_t squaredDistance, int32_t code, intptr_t value) override;
  JetEmitter* AsJetEmitter() override { return this; }

  // Its damage {amount, kind}, as the weapons judge a weapon.
  void GetReach(DamageRecord& out) const { out = {damageAmount, damageKind, 0}; }

  ShortVector aim{0, 0, 0};
  uint32_t life = kJetLife;
  uint8_t mount = 0;
  int16_t damageAmount = 0;  // negative: the second beam graphic
  uint8_t damageKind = 6;
  uint32_t pendingHits = 1;

 private:
  // The owner's mount and the aim from there.
  void Follow();
};

class DropBeam : public OrientedObject {
 public:
  // Follows its owner through one growth of 262,144 µs, then goes.
  void Update(uint32_t dt) override;

  ObjectHandle owner = NoObjectHandle;
  uint32_t level = 1;  // up to 0x10000
};

// A drum or tank that blows up: its hit points are made full again every
// update, so only fire, one hit bigger than its maximum or signal 5 ends it,
// with a detonation (child 54 and a burst) that tells everything within
// 2000 (signal 12).
class ExplosiveBody final : public DynamicObject {
 public:
  // Moves (gravity, drag), is healed whole, burns.
  void Update(uint32_t dt) override;
  // 5 destroys it, and a sender of template 14 with it; answers 0.
  int32_t HandleSignal(DynamicObject* sender, uint32_t squaredDistance, int32_t code, intptr_t value) override;
  void Die(ObjectHandle) override;
};

// A drop beam for the owner from Creature record 130, or null (no owner, no
// record); an owner that is not a remote copy first tells the session
// (message 25), so the other machines make their own.
DropBeam* DropBeam_Create(DynamicObject* owner);
