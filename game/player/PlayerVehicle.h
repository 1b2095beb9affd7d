// The player's vehicle (object type 2): its form, its own copy of the
// sixteen weapon definitions (the statistics block the upgrades rewrite),
// a weapon bank of two mounts with eight primary and eight extra weapons,
// the three objects it holds and its item timer; who hit it last and when
// (read when it dies in a network game to name the killer), its view
// toggle, where a chase view stands and looks and its aim view. It does not
// drive yet: its controlled update runs its weapons and its held objects.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "game/objects/DynamicObject.h"
#include "game/objects/HeldObjectSet.h"
#include "game/objects/MobileObject.h"
#include "game/objects/WeaponBank.h"

inline constexpr uint32_t kPlayerVehicleType = 2;
inline constexpr int32_t kVehicleWeapons = 16;
inline constexpr int32_t kVehiclePrimaryWeapons = 8;
inline constexpr int32_t kVehicleMounts = 2;
// The vehicle's own network data before its held objects' handles.
inline constexpr int32_t kVehicleNetExtraBytes = 10;

// The vehicle's weapons as every vehicle starts with them.
extern const WeaponDefinition PlayerVehicleWeaponDefinitions[kVehicleWeapons];

class PlayerVehicle : public MobileObject {
 public:
  PlayerVehicle();

  PlayerVehicle* AsPlayerVehicle() override { return this; }
  WeaponBank* GetWeaponBank() override { return bank.get(); }
  HeldObjectSet* GetHeldObjects() override { return &held; }

  // The flash, the weapons' timers and the held objects.
  void Update(uint32_t dt) override;
  // As Update, then the control record (a ControlRecord): a form request
  // 1..5 is taken, the weapon selects applied, and while button A is held
  // the current weapon fires along the vehicle's forward axis. The requests
  // it handles are cleared.
  void UpdateControlled(uint32_t dt, const void* control) override;
  // The ghost's motion, and its held objects follow it.
  void UpdateGhost(uint32_t dt) override;
  // The model sets the mounts; the shots of the frame then leave from them.
  void Draw(RenderView& view) override;
  // Form, item timer, two zero bytes, then the held objects' handles.
  int16_t WriteNetExtra(uint8_t* buffer, int32_t room) override;
  void ReadNetExtra(const uint8_t* buffer, int32_t size) override;

  // The statistics block: byte p is weapon p / 44's byte p % 44.
  uint8_t* StatisticsBlock() { return reinterpret_cast<uint8_t*>(weaponDefs); }

  // Where the chase view stands and looks, across the ground (the camera
  // keeps the points' x and z and gives them their heights): the eye d
  // behind along the horizontal forward direction, d = 400 (1000 while
  // towing) plus a fifth of the forward speed, at most 1000 (reversing
  // brings it nearer, past the vehicle when fast); the look point 400 ahead,
  // into the turn while the buggy or truck turns, towards a locked object.
  void ComputeCameraTarget(ShortVector& eyeGoal, ShortVector& lookGoal);
  // The aim view: the vehicle's position raised by 50, in the vehicle's own
  // axes (its aiming angles come with its driving).
  void GetViewPlacement(ShortVector& point, Matrix& out) const {
    point = {position.x, static_cast<int16_t>(position.y + 50), position.z};
    out = matrix;
  }

  uint32_t form = 1;
  WeaponDefinition weaponDefs[kVehicleWeapons];
  std::unique_ptr<WeaponBank> bank;
  HeldObjectSet held{3};
  uint32_t itemTimer = 0;  // microseconds, idle at 0

  ObjectHandle lastHitter = NoObjectHandle;
  uint32_t lastHitTick = 0;  // GameClock ticks
  // Set by the view input action: the camera uses the aim view.
  uint8_t viewToggle = 0;
  // The object on the tow cable, none when free.
  ObjectHandle towedObject = NoObjectHandle;

  // ---- The vehicle's items and life (PlayerVehicleItems.cpp).
  // The statistics block to the local player's upgrades.
  void ApplyUpgrades();
  // The item timers at 2 s.
  void StartItemTimers();
  // Takes the object into the held set (false when the set refuses it): a
  // worker of a side joins the vehicle's side at full strength; three
  // rising sounds and force-feedback effect 12 say so.
  bool CollectObject(DynamicObject* object);
  // The vehicle's death: its player counts it, remembers the vehicle and
  // spawns again.
  void Die(ObjectHandle attacker) override;
  // ---- End of the items and life.
};

// Puts the vehicle's class in the factory's type table (type 2).
void PlayerVehicle_RegisterType();
