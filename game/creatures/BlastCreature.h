// The blast creature (object type 11): a stationary armed emplacement with a
// searing aura. Whatever player vehicle comes within 500 of it burns; armed,
// it searches for a target, swivels its gun (yaw and pitch, read by the
// model as attributes) and fires when the gun is on target, leading movers
// and shaking its aim while alerted. Signals switch it on and off, distract
// it or destroy it. It dies in two blasts, smokes for about 2 s and leaves a
// wreck and a column of objects. Graphic 65 is the anti-air kind, which
// shoots only at what flies.
#pragma once

#include <cstdint>

#include "game/landscape/Damage.h"
#include "game/objects/MobileObject.h"

inline constexpr uint32_t kBlastCreatureType = 11;
// The graphic of the anti-air kind, and the one its wreck takes.
inline constexpr uint16_t kBlastAntiAirGraphic = 65;
inline constexpr uint16_t kBlastWreckGraphic = 70;

class BlastCreature : public MobileObject {
 public:
  // flags bits.
  static constexpr uint16_t kNoTarget = 1u << 0;
  static constexpr uint16_t kCallsForHelp = 1u << 1;   // key 19
  static constexpr uint16_t kHuntsGlow = 1u << 2;      // key 22
  static constexpr uint16_t kSlowTurn = 1u << 3;       // the idle look-around
  static constexpr uint16_t kStillWhenIdle = 1u << 4;  // key 23
  // Gun pitch limits (65536 a turn).
  static constexpr int32_t kPitchLowest = -16383, kPitchHighest = 4096;
  // The aura's reach.
  static constexpr int32_t kAuraRadius = 500;

  BlastCreature();
  ~BlastCreature() override;

  // Weapon by side, then the dynamic object's set-up.
  void OnCreated() override;
  // 0-18 the mobile object's; 19 u32 calls for help; 20 its death blast (10
  // bytes, a shorter value refused); 21 u32 the bank's aim spread and
  // leading (ignored unarmed); 22 u16 hunts glowing bodies; 23 u16 stays
  // still when idle; others refused.
  bool SetProperty(uint32_t key, ByteReader& value) override;
  // 2 the damage fraction, 3 the gun pitch, any other the gun yaw.
  int16_t GetAttribute(uint32_t channel) override;
  void Update(uint32_t dt) override;
  // Remote copies burn the local vehicle too.
  void UpdateGhost(uint32_t dt) override;
  // A new remote copy gets the gun angles at once.
  void OnNetStart() override;
  // Children leave along the gun.
  GameObject* SpawnChild(DynamicObject** out, uint16_t templateId, const ShortVector* position) override;
  // 7 and 8 count the switch up and down (on from 1, off below 1), 11 and
  // 12 distract, 13 alerts, 21 destroys. Always 0.
  int32_t HandleSignal(DynamicObject* sender, uint32_t squaredDistance, int32_t code, intptr_t value) override;
  // Two blasts, smoke, a scorch; the level records it as destroyed.
  void Die(ObjectHandle killer) override;
  // u32 (gun yaw << 16) + (gun pitch & 0xFFFF); -1 without 4 bytes of room.
  int16_t WriteNetExtra(uint8_t* buffer, int32_t room) override;
  // Pitch the low half (unsigned), yaw the high half (signed); a shorter
  // record changes nothing.
  void ReadNetExtra(const uint8_t* data, int32_t length) override;

  // The two target scorers' scores (0 rejects).
  uint32_t EnemyScore(DynamicObject* object, uint32_t squaredDistance) const;
  uint32_t GlowScore(DynamicObject* object, uint32_t squaredDistance) const;
  // Burns the local player's vehicle within the aura's reach.
  void Aura(uint32_t dt);
  // Finds a target, or looks around.
  void Search();
  // The transform turned by the gun yaw, then the gun pitch.
  Matrix GunFrame() const;

  int32_t gunPitch = 0;
  int32_t gunYaw = 0;
  int32_t searchTimer = 0;
  int32_t switchCounter = 0;
  int32_t timeWithTarget = 0;
  BlastRecord blast{{2000, 9, 0}, 50, 512, 256};
  int16_t shakePhase1 = 0, shakePhase2 = 0;
  uint16_t blastFlags = 0;
  uint16_t distractionTime = 0;  // ms
  // 2000 ms when it dies, counting down; -2 once the wreck is made.
  int16_t deathTimer = 0;
};

// The factory's maker for type 11.
GameObject* BlastCreature_Create();
