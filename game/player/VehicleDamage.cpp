// The vehicle's damage, the signals it answers and its network record.
#include <cstdint>

#include "game/player/PlayerVehicle.h"

void PlayerVehicle::TakeDamage(int16_t amount, const DamageRecord* record, ObjectHandle attacker) {
  MobileObject::TakeDamage(amount, record, attacker);
}

int32_t PlayerVehicle::HandleSignal(DynamicObject* sender, uint32_t squaredDistance, int32_t code, intptr_t value) {
  return MobileObject::HandleSignal(sender, squaredDistance, code, value);
}

int16_t PlayerVehicle::WriteNetExtra(uint8_t* buffer, int32_t room) {
  if (!buffer || room < kVehicleNetExtraBytes) return -1;
  for (int b = 0; b < 4; ++b) {
    buffer[b] = static_cast<uint8_t>(static_cast<uint32_t>(form) >> (8 * b));
    buffer[4 + b] = static_cast<uint8_t>(static_cast<uint32_t>(boostTimer) >> (8 * b));
  }
  buffer[8] = buffer[9] = 0;
  const int32_t n = heldObjects.WriteNet(buffer + kVehicleNetExtraBytes, room - kVehicleNetExtraBytes);
  if (n < 0) return -1;
  return static_cast<int16_t>(kVehicleNetExtraBytes + n);
}

void PlayerVehicle::ReadNetExtra(const uint8_t* buffer, int32_t size) {
  if (!buffer || size < kVehicleNetExtraBytes) return;
  auto u32 = [buffer](int at) {
    return uint32_t(buffer[at]) | uint32_t(buffer[at + 1]) << 8 | uint32_t(buffer[at + 2]) << 16 |
           uint32_t(buffer[at + 3]) << 24;
  };
  // Only the five forms there are: a peer's other words leave the form.
  const uint32_t f = u32(0);
  if (f >= 1 && f <= 5) form = static_cast<int32_t>(f);
  boostTimer = static_cast<int32_t>(u32(4));
  heldObjects.ReadNet(buffer + kVehicleNetExtraBytes, size - kVehicleNetExtraBytes);
}
