// Weapon effects that are objects of their own: the jet (object type 32), a
// continuous weapon bound to its owner's mount that aims at what the owner
// aims at, applies one hit per signal and lives 600,000 µs after the last
// one; the beam jet (type 31), the same drawn as a two-strand beam from the
// mount to the aim point; and the explosive body (type 57), whose code lives
// with the jets. Their module also holds the trail (type 67, Trail.h).
#pragma once

#include <cstdint>

#include "game/objects/DynamicObject.h"
#include "kit/core/Math3D.h"
#include "kit/core/Module.h"

inline constexpr uint32_t kBeamJetEmitterType = 31;
inline constexpr uint32_t kJetEmitterType = 32;
inline constexpr uint32_t kJetLife = 600000;
inline constexpr uint32_t kExplosiveBodyType = 57;
// The beam's strand textures: the ordinary one, and the one of a negative
// damage amount.
inline constexpr int16_t kBeamGraphic = 590, kNegativeBeamGraphic = 278;
inline constexpr int32_t kBeamJoints = 16;
// The jets' class data: the aim as three i16, carrying the mount bit in
// bit 0 of x and the negative damage amount in bit 0 of y.
inline constexpr int32_t kJetNetExtraBytes = 6;

class JetEmitter : public DynamicObject {
 public:
  // The damage amount from the template's u16 at 68 (after the dynamic part).
  void LoadTemplate(const PlaceParams& params, ByteReader& data) override;
  // The life runs down (then the jet goes); the owner gone, it goes too;
  // pending hits land on the owner's target once it has one.
  void Update(uint32_t dt) override;
  void DrawPass() override {}
  // Takes its place at the owner's mount and aims.
  void Draw(RenderView& view) override;
  // One update in three, a burst of kind 5 along the aim.
  void UpdateGhost(uint32_t dt) override;
  // Also sends the class data and the position.
  void OnNetStart() override;
  // 1 restores the life; 2 also adds a pending hit; both answer 1.
  int32_t HandleSignal(DynamicObject* sender, uint32_t squaredDistance, int32_t code, intptr_t value) override;
  int16_t WriteNetExtra(uint8_t* buffer, int32_t room) override;
  // Shorter than 6 bytes changes nothing.
  void ReadNetExtra(const uint8_t* data, int32_t length) override;
  JetEmitter* AsJetEmitter() override { return this; }

  // Its damage {u16 amount, u16 kind}, as the weapons judge a weapon.
  void GetDamage(DamageRecord& out) const { out = {damageAmount, damageKind, 0}; }
  void GetWeaponDamage(DamageRecord& out) const override { GetDamage(out); }
  void TakeWeaponMount(uint8_t weaponMount, bool negateDamage) override {
    mount = weaponMount;
    if (negateDamage && damageAmount > 0) damageAmount = static_cast<int16_t>(-(damageAmount / 10));
  }

  ShortVector aim{0, 0, 0};
  uint32_t life = kJetLife;
  uint8_t mount = 0;         // only bit 0 reaches the other machines
  int16_t damageAmount = 0;  // negative: the second beam graphic
  uint8_t damageKind = 6;
  uint32_t pendingHits = 1;

 protected:
  // The owner's mount and the aim from there (nothing on a remote copy in a
  // session: its aim is the record's).
  void Follow();
};

class BeamJetEmitter final : public JetEmitter {
 public:
  BeamJetEmitter() { damageKind = 8; }
  void Update(uint32_t dt) override;
  void Draw(RenderView& view) override;
  // Turns the spiral strand's phase (the other way on mount bit 1).
  void UpdateGhost(uint32_t dt) override;

  // The aim as the beam is drawn: growing out over about 164 ms, shrinking
  // away in the last 65,534 µs of the life (a remote copy in a session draws
  // the aim it was sent).
  ShortVector DrawnAim() const;
  // The two strands from the emitter to aim, 16 joints each; one lit quad
  // per joint pair on screen.
  void DrawBeam(RenderView& view, const ShortVector& aim);

  uint32_t beamPhase = 0;
  uint32_t beamTime = 0;  // µs since creation
};

// The joints 1..16 of a strand from the emitter (joint 0, the origin) to aim:
// strand 0 crackles (a fresh random offset of -8..7 on each axis), strand 1
// is the spiral, starting at phase and turning by turn after each joint, its
// radius growing to 7 / 128 of the beam's length at the middle and back.
void BeamJetEmitter_Joints(const ShortVector& aim, int strand, int32_t phase, int32_t turn,
                           IntVector (&joints)[kBeamJoints]);
struct ProjectedPoint;
// Whether the beam leaves out the segment of the two projected joints:
// either nearer than 64, both beyond the same screen edge, or both fogged
// whole.
bool BeamSegment_Skipped(const ProjectedPoint& a, const ProjectedPoint& b);

// A drum or tank that blows up: its hit points are made full again every
// update, so only fire, one hit bigger than its maximum or signal 5 ends it,
// with a detonation (child 54 and a burst) that tells everything within
// 2000 (signal 12).
class ExplosiveBody final : public DynamicObject {
 public:
  // Moves (gravity, drag), is healed whole, burns.
  void Update(uint32_t dt) override;
  // 5 destroys it, and a sender of template 14 with it; answers 0.
  int32_t HandleSignal(DynamicObject* sender, uint32_t squaredDistance, int32_t code, intptr_t value) override;
  void Die(ObjectHandle) override;
};

// The module of the jets, the trail and the explosive body.
DECLARE_MODULE(JetEmitterModule);
