// Powered ordnance that flies without gravity and that a player can pilot:
// the guided projectile (object type 28) flies straight on and hugs the
// ground 50 up when it comes near it; the homing missile (25) finds a
// target, leads it and goes off at its closest pass; the transfer pod (68)
// only flies piloted and carries its pilot into the next vehicle it
// touches, or the nearest when it ends.
//
// A player takes one over through AcceptPilot (the launcher's LaunchShot
// hands it shots whose template asks for a pilot, flag bit 9): it then
// lives 30 s, the camera looks out of it and its controller steers it
// through UpdateControlled, with a display of its own (DrawHud). Jamming
// (signals 11 and 12) fills that display with static.
#pragma once

#include <cstdint>

#include "game/ordnance/Projectile.h"

struct SoundEffect;
class AiTarget;
class ObjectPlayer;
class Renderer;

inline constexpr uint32_t kHomingMissileType = 25;
inline constexpr uint32_t kGuidedProjectileType = 28;
inline constexpr uint32_t kTransferPodType = 68;
// The template flag of ordnance that asks its launching player to pilot it.
inline constexpr uint32_t kFlagAsksForPilot = 1u << 9;
// The Creature record zone triggers launch homing missiles from.
inline constexpr int16_t kHomingMissileTemplate = 110;

class GuidedProjectile : public Projectile {
 public:
  GuidedProjectile() : Projectile(2000) {}
  ~GuidedProjectile() override;

  // Unpiloted flight: straight on, kept 50 above the ground near it; into
  // the ground it ends.
  void Update(uint32_t dt) override;
  // Piloted flight from the control record (ControlRecord).
  void UpdateControlled(uint32_t dt, const void* control) override;
  void UpdateGhost(uint32_t dt) override;
  // The orientation goes to the peers as well.
  void OnNetStart() override { OnNetStartOriented(); }
  // A red glow on the ground under it within 1500.
  void DrawPass() override;
  // Not drawn from inside while its pilot looks out of it.
  void Draw(RenderView& view) override;
  // Piloted: hiding accepted, showing refused; else the other way round.
  bool SetHidden(uint8_t hidden) override;
  // The pilot's display: static when jammed; with "HUD" on a marker, the
  // spin, altitude and speed bars, the pilot's overlay and the life left.
  void DrawHud(void* display, RenderView* view, int32_t unused) override;
  // 30 s of life; the camera looks out of it at once.
  bool AcceptPilot(const void* control) override;
  // 11 and 12 jam it.
  int32_t HandleSignal(DynamicObject* sender, uint32_t squaredDistance, int32_t code, intptr_t value) override;
  // A screen flash when its pilot was inside; then it goes off.
  void Die(ObjectHandle attacker) override;

  // Its launcher gone or below life state 3: a flash, and it is destroyed
  // (true).
  bool LosesItsLauncher();
  // The trail behind it: made on the first step, fed on each after.
  void StepTrail(uint32_t dt);
  // The surface under the point: the ground, or the water's (its waves at
  // time 0) when that lies higher.
  static int32_t FloorAt(int16_t x, int16_t z);
  // The player who pilots it, or null.
  ObjectPlayer* Pilot() const;
  // The display at W x H (the renderer's textured quads and Font 0).
  void DrawDisplay(Renderer& renderer, int32_t width, int32_t height);

  ObjectHandle trail = NoObjectHandle;
  uint8_t jammed = 0;
  SoundEffect* loopSound = nullptr;
};

class HomingMissile final : public GuidedProjectile {
 public:
  HomingMissile();
  ~HomingMissile() override;

  // The projectile's, then the speed (u16 at 80) and the air and ground
  // target bytes (82, 83).
  void LoadTemplate(const PlaceParams& params, ByteReader& data) override;
  // Homing: the target found (or kept), led and turned towards; the speed
  // eased; then the guided flight.
  void Update(uint32_t dt) override;

  // The launcher's own object target, else the best object within 2000
  // ahead in a 60-degree cone.
  void FindTarget();
  // The homing search's score of the object (0 rejects it).
  uint32_t Score(DynamicObject* object) const;

  int16_t lastDistance = 32767;
  int16_t speed = 0;
  uint8_t airTargets = 1;
  uint8_t groundTargets = 1;
  uint8_t slow = 0;
  AiTarget* target = nullptr;  // owned
};

class TransferPod final : public GuidedProjectile {
 public:
  // Nobody pilots it: gone at once.
  void Update(uint32_t) override { Destroy(); }
  // The pilot moves into what it touches (not its owner, not a ghost).
  bool OnContact(DynamicObject* other) override;
  // The pilot moves into the nearest accepting object within 350.
  void Die(ObjectHandle attacker) override;
};

// A homing missile of Creature record 110 at the position, facing and
// chasing the handle's object; null when the record makes none.
HomingMissile* HomingMissile_Launch(const ShortVector& position, ObjectHandle target);

// Static over the rectangle: rows one pixel high of strips cut from
// graphics 191 to 194, picked and mirrored at random.
void GuidedProjectile_DrawStatic(Renderer& renderer, int32_t left, int32_t top, int32_t right, int32_t bottom);
