#include "game/player/PlayerVehicle.h"

#include <algorithm>
#include <cstring>

#include "game/objects/AiTarget.h"
#include "game/objects/ObjectFactory.h"
#include "game/player/PlayerController.h"

namespace {

constexpr WeaponDefinition Weapon(int16_t kind, int16_t speed, int16_t sound, int16_t shots, uint32_t interval,
                                  uint32_t aimCone, uint32_t heat, uint8_t looping, uint8_t flag33) {
  return {kind,    speed, sound,   shots,  interval, 100000, 0,         0,
          aimCone, heat,  looping, flag33, 0,        1,      {0, 0, 0}, {0, 0, 0}};
}

}  // namespace

// Kind, launch speed, sound, shots per volley, interval, aim cone, heat per
// shot and the looping and second flag bytes; every mount cools for 100 ms,
// none reloads, and every sound's flags are 1.
constinit const WeaponDefinition PlayerVehicleWeaponDefinitions[kVehicleWeapons] = {
    Weapon(1, 3000, 59, 1, 200000, 1024, 200000, 1, 0), Weapon(5, 3000, 57, 1, 150000, 256, 250000, 0, 0),
    Weapon(8, 2000, 27, 2, 100000, 2048, 150000, 1, 1), Weapon(10, 400, 61, 1, 500000, 0, 300000, 0, 0),
    Weapon(11, 2500, 60, 1, 500000, 4096, 0, 0, 0),     Weapon(15, 2500, 60, 1, 1500000, 8192, 0, 0, 0),
    Weapon(23, 2000, 63, 1, 500000, 0, 0, 0, 0),        Weapon(28, 2500, 60, 1, 500000, 4096, 0, 0, 0),
    Weapon(14, 2000, 50, 1, 500000, 0, 0, 0, 0),        Weapon(17, 2000, 50, 1, 500000, 0, 0, 0, 0),
    Weapon(18, 2000, 50, 1, 500000, 0, 0, 0, 0),        Weapon(19, 2000, 50, 1, 500000, 0, 0, 0, 0),
    Weapon(20, 2000, 50, 1, 500000, 0, 0, 0, 0),        Weapon(21, 2000, 50, 1, 500000, 0, 0, 0, 0),
    Weapon(22, 2000, 50, 1, 500000, 0, 0, 0, 0),        Weapon(24, 2000, 50, 1, 500000, 0, 0, 0, 0),
};

PlayerVehicle::PlayerVehicle() {
  std::memcpy(weaponDefs, PlayerVehicleWeaponDefinitions, sizeof weaponDefs);
  weapons =
      WeaponBank::Create(kVehicleMounts, kVehiclePrimaryWeapons, kVehicleWeapons - kVehiclePrimaryWeapons, weaponDefs);
}

PlayerVehicle::~PlayerVehicle() = default;

IntVector& PlayerVehicle::GetPoint(IntVector& out, const ModelContext& context, uint8_t kind,
                                   const uint16_t* operands) {
  return MobileObject::GetPoint(out, context, kind, operands);
}

int16_t PlayerVehicle::GetAttribute(uint32_t) { return 0; }

void PlayerVehicle::OnCreated() { MobileObject::OnCreated(); }

void PlayerVehicle::DrawPass() {}

void PlayerVehicle::OnDestroy() { MobileObject::OnDestroy(); }

bool PlayerVehicle::Validate() { return MobileObject::Validate(); }

bool PlayerVehicle::SetHidden(uint8_t hidden) { return MobileObject::SetHidden(hidden); }

void PlayerVehicle::MoveWhileTransforming(uint32_t) {}

int32_t PlayerVehicle::WaterSurface() const { return 0; }

void PlayerVehicle::Update(uint32_t dt) {
  DynamicObject::Update(dt);
  if (weapons) weapons->Update(dt);
  heldObjects.Update(dt, this);
}

void PlayerVehicle::UpdateControlled(uint32_t dt, const void* control) {
  Update(dt);
  if (!control) return;
  // The record is the player's own; the vehicle clears what it handled.
  auto& record = *const_cast<ControlRecord*>(static_cast<const ControlRecord*>(control));
  TakeFormRequest(record, nullptr);
  WeaponBank* bank = weapons.get();
  if (!bank) return;
  const int32_t p = record.primarySelect, s = record.secondarySelect;
  if (p >= 2) {
    if (p - 2 < bank->primaryCount) bank->currentPrimary = static_cast<int8_t>(p - 2);
  } else if (p == 1 || p == -1) {
    bank->SelectNext(p);
  }
  if (s >= 2) {
    if (s - 2 >= bank->primaryCount && s - 2 < bank->WeaponCount()) bank->currentExtra = static_cast<int8_t>(s - 2);
  } else if (s == 1 || s == -1) {
    bank->SelectSecondary(s);
  }
  record.primarySelect = record.secondarySelect = 0;
  if (record.buttonA > 0) bank->Fire(this, static_cast<uint32_t>(record.buttonA), matrix.row[2], 0);
}

void PlayerVehicle::UpdateGhost(uint32_t dt) {
  DynamicObject::UpdateGhost(dt);
  heldObjects.UpdateGhost(dt, this);
}

void PlayerVehicle::Draw(RenderView& view) {
  DynamicObject::Draw(view);
  if (flags & kFlagShotsPending) {
    WriteFlags(flags & ~kFlagShotsPending);
    if (weapons) weapons->ProcessShots(this);
  }
}

int16_t PlayerVehicle::WriteNetExtra(uint8_t* buffer, int32_t room) {
  if (!buffer || room < kVehicleNetExtraBytes) return -1;
  for (int b = 0; b < 4; ++b) {
    buffer[b] = static_cast<uint8_t>(form >> (8 * b));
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

void PlayerVehicle_RegisterType() {
  ObjectTypeTable[kPlayerVehicleType - 1] = +[]() -> GameObject* { return new PlayerVehicle; };
}
