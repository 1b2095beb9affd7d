// The turret creature (object type 36): a tracked herd creature with a
// turret. It chooses and runs its behaviours as a herd creature does, but
// aims its turret and gun at its target apart from its body and fires only
// when the gun points at it; it runs two tracks from its own motion, plays
// an engine whose pitch follows its speed, keeps its body within a tilt
// limit near the ground, lets a passenger out once (when its target comes
// close or when it starts dying) and burns and explodes while it dies.
#pragma once

#include <cstdint>

#include "game/creatures/HerdCreature.h"

inline constexpr uint32_t kTurretCreatureType = 36;
// The engine's loop, heard within 7680 of the camera.
inline constexpr int32_t kTurretEngineSound = 64;
inline constexpr uint32_t kTurretEngineRangeSquared = 58982400;
// The wreckage thrown out four times when its stage 1 starts.
inline constexpr uint16_t kTurretDebrisTemplate = 58;

// templateFlags bits the turret keeps its state in.
inline constexpr uint16_t kTurretDeployPointKnown = 1u << 11;
inline constexpr uint16_t kTurretDeployed = 1u << 12;
// deployFlags bits.
inline constexpr uint16_t kDeployByRange = 1u << 0;
inline constexpr uint16_t kDeployWhenDying = 1u << 1;
inline constexpr uint16_t kDeployThrowHigh = 1u << 2;
inline constexpr uint16_t kDeployThrowForward = 1u << 3;

class TurretCreature : public HerdCreature {
 public:
  static constexpr int32_t kYawLimit = 16384, kPitchUp = -16384, kPitchDown = 8192;
  // The turret's part of the template: three u16 from offset 116.
  static constexpr uint32_t kTurretTemplateEnd = 122;

  // The herd part, then the deploy words; a template without them leaves
  // the turret unable to deploy.
  void LoadTemplate(const PlaceParams& params, ByteReader& data) override;
  // Kind 11 (the model's deploy point): point a becomes deployPoint, known
  // from then on; other kinds as the mobile object's.
  IntVector& GetPoint(IntVector& out, const ModelContext& context, uint16_t kind, const uint16_t* operands) override;
  // 1 the turret's yaw, 2 and 3 zero, 4 the gun's pitch, 5 and 6 the
  // tracks; 0 zero; 7 and above as the mobile object's.
  int16_t GetAttribute(uint32_t channel) override;
  // The weapon by side, then the herd creature's set-up.
  void OnCreated() override;
  void Update(uint32_t dt) override;
  // Piloted: the herd creature's steering from the controls, then the
  // tracks, the engine and burning.
  void UpdateControlled(uint32_t dt, const void* control) override;
  void Move(uint32_t dt, const SteerCommand& steer) override;
  // The herd's stages, then smoke and bursts by chance.
  void DyingRun(uint32_t dt) override;
  // Stage 0 lets the passenger out (when asked); stage 1 throws wreckage.
  void DeathStage(uint8_t on) override;

  // Turns the turret and gun an eighth of their errors towards the target
  // and, in range and engaged, deploys or fires.
  void Aim(uint32_t dt, int32_t distance, const ShortVector& at);
  // The passenger out, once per life.
  void Deploy();
  // Keeps the body within the tilt allowed at its height, then turns its up
  // axis towards the ground normal by the traction.
  void KeepTilt(const FloatVector& normal, int32_t traction, int32_t dt32);
  void RunTracks();
  void RunEngine(const SteerCommand& steer);

  int16_t turretYaw = 0;
  int16_t zeroWords[2] = {0, 0};
  int16_t gunPitch = 0;
  uint16_t trackLeft = 0;
  uint16_t trackRight = 0;
  // The template's words; hasTemplate false without them.
  bool hasTemplate = false;
  uint16_t deployFlags = 0;
  uint16_t deployedGraphic = 0;
  uint16_t deployRecord = 0;
  ShortVector deployPoint{0, 0, 0};
  int16_t deployTimer = 0;  // ms until the deploy; 0 idle, -1 deployed
  int32_t engineLevelA = 0, engineLevelB = 0;
};

GameObject* TurretCreature_Create();
