// The shell (object type 26): ballistic ordnance that flies under gravity,
// tumbles, bounces and rolls on the ground, floats in water and goes off on
// a timer, on contact or on a signal. Its template's flags make a fuse
// bomb that warns side 18 and smokes, a jamming shell, a burning shell, a
// shell that spares its own side, one that flies straight and one that
// goes off on the ground. After the blast it may stay a while throwing
// after-bursts.
#pragma once

#include <cstdint>

#include "game/ordnance/Projectile.h"

inline constexpr uint32_t kShellType = 26;

// Template flags (byte 84 of the template data).
inline constexpr uint8_t kShellFuse = 1 << 0;           // +8000 ms; bounces off objects; smokes, warns side 18
inline constexpr uint8_t kShellJamming = 1 << 1;        // burst 57; its end broadcasts signal 11
inline constexpr uint8_t kShellBurning = 1 << 2;        // burst 55; fire blasts from 5 s on
inline constexpr uint8_t kShellSparesSide = 1 << 3;     // its own side does not set it off
inline constexpr uint8_t kShellStraight = 1 << 5;       // no gravity or drag
inline constexpr uint8_t kShellGroundContact = 1 << 6;  // any surface or the ground sets it off
inline constexpr uint8_t kShellWarned = 1 << 7;         // run time: side 18 has had its first warning

class Shell : public Projectile {
 public:
  Shell() = default;

  // Then the burst count (byte 80) and the flags (byte 84).
  void LoadTemplate(const PlaceParams& params, ByteReader& data) override;
  // Alive: flight, the fuse's smoke and warnings, fire blasts, the life
  // step. Gone with after-bursts left: one every 100 ms, then killed.
  void Update(uint32_t dt) override;
  // The ground light: a white glow under a shell within 1500 of the ground.
  void DrawPass() override;
  void UpdateGhost(uint32_t dt) override;
  // 9 sets it off; 10 too, from no sender or its owner.
  int32_t HandleSignal(DynamicObject* sender, uint32_t squaredDistance, int32_t code, intptr_t value) override;
  void OnCollide(DynamicObject* other, const ShortVector&, const ShortVector&) override;
  bool CollideSurface(const LandscapeContact& contact, const uint8_t* furnitureKind, const ShortVector& cell,
                      const ShortVector& at) override;
  // Goes off at its next update (it lives on to 5000 ms meanwhile).
  void Die(ObjectHandle) override;
  void Remove(ObjectHandle, const DamageRecord*) override;

  // One step of flight over the landscape: gravity, the ground's bounce and
  // settling, tumbling in the air and floating in water.
  void Fly(uint32_t dt);
  // With the fuse flag past 1000 ms of age: smoke, and past 1500 ms the
  // warnings to side 18 (ghosts too).
  void SmokeAndWarn();
  // After the blast: the remaining-life field counts milliseconds; false
  // once the last after-burst was thrown and the shell is killed.
  bool StepAfterBursts(uint32_t dt);

  uint8_t shellFlags = 0;
  uint8_t burstCount = 0;
  uint8_t detonate = 0;
  uint8_t resting = 0;
  uint32_t fireTimer = 5000000;
};
