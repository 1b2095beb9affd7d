// What the gun turrets among the creatures share when they aim: the
// direction they fire along, a gun error from a local offset, and whether
// the current weapon may fire now.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "game/objects/WeaponBank.h"
#include "kit/core/FixMath.h"
#include "kit/core/Math3D.h"

// The unit direction of the aim, (1, 0, 0) for a zero one.
inline FloatVector GunAim_Unit(int64_t x, int64_t y, int64_t z) {
  const double length = std::sqrt(double(x) * double(x) + double(y) * double(y) + double(z) * double(z));
  if (length == 0) return {1.0f, 0.0f, 0.0f};
  return {float(double(x) / length), float(double(y) / length), float(double(z) / length)};
}

// The gun error of a local component: its arcsine against the distance,
// pushed to the side it lies on when the target is behind the gun.
inline int32_t GunAim_Error(int32_t component, int32_t distance, int32_t localZ) {
  int32_t error = distance > 0 ? FixMath_ArcSin31(FixMath_Fraction(component, distance)) : 0;
  if (localZ < 0) error = error > 0 ? error + 8192 : -8192;
  return error;
}

// The current weapon is between volleys, has shots and is not overheated.
inline bool GunAim_WeaponReady(const WeaponBank& bank) {
  if (!bank.fireStates || bank.currentPrimary < 0 || bank.currentPrimary >= bank.WeaponCount()) return false;
  const WeaponFireState& s = bank.fireStates[bank.currentPrimary];
  return s.nextFireTime == 0 && s.shotsLeft != 0 && s.heat < kWeaponHeatLimit;
}

// The current weapon's definition, or null.
inline const WeaponDefinition* GunAim_Weapon(const WeaponBank& bank) {
  return bank.currentPrimary >= 0 && bank.currentPrimary < bank.WeaponCount() ? &bank.definitions[bank.currentPrimary]
                                                                              : nullptr;
}

// The flight time of a shot over the distance in 1/1024 of the launch
// speed's unit, held at 4096 (beyond it the lead no longer grows and the
// drop's square would overflow); -1 without a weapon that moves.
inline int64_t GunAim_FlightTime(const WeaponDefinition* weapon, int64_t distance) {
  if (!weapon || weapon->launchSpeed <= 0) return -1;
  return std::min<int64_t>((distance << 10) / weapon->launchSpeed, 4096);
}
