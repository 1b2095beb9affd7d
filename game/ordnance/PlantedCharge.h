// The carried charge (object type 29): a charge a vehicle picks up and puts
// down. It is never armed by contact and goes off only when detonated
// (signal 9) or on its owner's order (signal 10), once it lies on the
// ground: its fuse then runs (2000 ms unless the level says otherwise).
#pragma once

#include <cstdint>

#include "game/ordnance/Projectile.h"

inline constexpr uint32_t kPlantedChargeType = 29;

class PlantedCharge final : public Projectile {
 public:
  PlantedCharge();

  // Key 16 (u32): the fuse in ms, also its life; lower keys the dynamic
  // object's; higher ones refused.
  bool SetProperty(uint32_t key, ByteReader& value) override;
  // Then onto the ground.
  void LoadTemplate(const PlaceParams& params, ByteReader& data) override;
  // The life step, only once armed.
  void Update(uint32_t dt) override;
  // Taken: disarmed with a full fuse, the taker its owner (hint 26 to its
  // player); let go: hint 25.
  bool TakeControl(bool take, ObjectHandle controller, uint32_t* savedFlags) override;
  // 9, or 10 from its live owner, arm it unless carried; 10 from no one or a
  // dead sender removes it without a blast in a session. Answers 0.
  int32_t HandleSignal(DynamicObject* sender, uint32_t squaredDistance, int32_t code, intptr_t value) override;
  bool OnContact(DynamicObject* other) override { return DynamicObject::OnContact(other); }
  // The detonation's child and burst, then the projectile's end.
  void Remove(ObjectHandle attacker, const DamageRecord* record) override;

  uint32_t fuse = 2000;  // milliseconds
};
