// The vehicle's weapons: the turret, the guns and the ordnance, the ball
// throw of the ball game, the weapon selection and its displays, and the
// target lock the aiming ray and the candidate scan keep.
#include <cstdint>

#include "game/objects/WeaponBank.h"
#include "game/player/PlayerController.h"
#include "game/player/PlayerVehicle.h"

void PlayerVehicle::UpdateWeapons(uint32_t dt, ControlRecord& record, PlayerController*) {
  if (WeaponBank* bank = weapons.get()) {
    bank->Update(dt);
    if (record.buttonA > 0) bank->Fire(this, static_cast<uint32_t>(record.buttonA), matrix.row[2], 0);
  }
}

void PlayerVehicle::ApplySelectModifiers(ControlRecord&) {}

void PlayerVehicle::ApplySelects(ControlRecord& record, PlayerController*) {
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
}

void PlayerVehicle::UpdateTargeting() {}

void PlayerVehicle::GetAimVector(ShortVector* out) {
  if (out)
    *out = {static_cast<int16_t>(matrix.row[2].x * 4096.0f), static_cast<int16_t>(matrix.row[2].y * 4096.0f),
            static_cast<int16_t>(matrix.row[2].z * 4096.0f)};
}

void PlayerVehicle::StepPrimarySelect(int32_t) {}
void PlayerVehicle::StepOrdnanceSelect(int32_t) {}

void PlayerVehicle::UpdateBallThrow(ControlRecord&) {}
void PlayerVehicle::UpdateFiring(ControlRecord&) {}
void PlayerVehicle::FiringEffect(const WeaponBank&, int32_t) {}
void PlayerVehicle::SelectDisplay(int32_t, int32_t&, int32_t&, uint8_t&, int32_t&) {}

VehicleTargetScorer::VehicleTargetScorer(PlayerVehicle* vehicle, ObjectHandle lock)
    : vehicle(vehicle), bank(vehicle ? vehicle->GetWeaponBank() : nullptr), lock(lock) {}
uint32_t VehicleTargetScorer::Score(DynamicObject*, uint32_t) { return 0; }
