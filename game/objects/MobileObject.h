// The mobile object: everything that steers itself (the player's vehicle,
// the creatures, the wave spawner; object types 7 and 33 are plain ones).
// It adds a movement target, an optional weapon bank, an awareness range, a
// dormant state that ends when it is touched or hurt, an alert timer, a
// random model variation, creature noises, and the fixed-point steering
// that turns a wanted speed and turn into velocity and spin against a
// ground contact. Its creature part is reached through AsCreature.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>

#include "game/objects/ControlRecord.h"
#include "game/objects/DynamicObject.h"
#include "game/objects/WeaponBank.h"

class AiTarget;
struct SoundEffect;

// The creature part (game/creatures): the object room reaches it through
// Creature_Hooks (game/objects/CreatureHooks.h).
class Creature;

// The steering tables a class points its steering at. Speeds are in 1/4096
// of the object's scale per velocity unit.
struct SpeedTable {
  int32_t forward;       // top forward speed
  int32_t reverse;       // top reverse speed (negative)
  int32_t acceleration;  //
  int32_t braking;       //
};
struct TurnTable {
  int32_t rate;          // top turn rate
  int32_t acceleration;  // turn acceleration
};
struct SlipTable {
  int32_t limit;       // side slip let through (used >> 5)
  int32_t correction;  // side slip taken out per step above it
};
// Depths in 1/4096 of the object's scale.
struct GroundTable {
  int16_t spring;      // spring strength
  int16_t lowest;      // swimmers are pushed up to it
  int16_t springFull;  // the spring fades out between these two
  int16_t springNone;  //
  int16_t driveFull;   // the drive fades out between these two
  int16_t driveNone;   //
};
// A ground contact's result.
struct GroundContact {
  int16_t support;
  int32_t traction;  // 0..65535
  int32_t drive;     // 0..65535
};
// What a steering owner asks of the mobile steering this update.
struct SteerCommand {
  int32_t turn;
  int32_t speed;
};

// Weapon sets 1..13 arm a mobile object; 0 and any other leave it unarmed.
inline constexpr int32_t kMobileWeaponSetCount = 13;

class MobileObject : public DynamicObject {
 public:
  // Dormant flags: bits 21 and 26 from the wake-delay property, 22 besides.
  static constexpr uint32_t kDormantFlags = (1u << 21) | (1u << 22) | (1u << 26);
  // Bit 7 of weaponSet: the set has a second mount.
  static constexpr uint8_t kSecondMount = 0x80;

  // Side 1, awareness 2500, and the model variation drawn from the level's
  // range.
  MobileObject();
  // The targets, the weapon bank and the looping sound go with it.
  ~MobileObject() override;

  MobileObject* AsMobileObject() override { return this; }
  // Makes the weapon bank of weaponSet afresh (none for an unknown set),
  // then picks its weapon by side. Always true.
  bool Validate() override;
  // Armed and without flag 13: sides 3 and 18 use weapon 0, every other
  // side weapon 1 of those the bank has (modulo its primary count).
  void SelectWeaponBySide();
  // The creature part, or null.
  virtual Creature* AsCreature() { return nullptr; }
  // What the object aims or moves at, or null.
  virtual AiTarget* GetAiTarget() { return target; }
  WeaponBank* GetWeaponBank() override { return weapons.get(); }
  // Drawn, the model has placed the mounts: the shots queued since the last
  // draw leave from them.
  void Draw(RenderView& view) override;

  // The dynamic block, then the mobile block (weapon set, awareness, death
  // style, noises) from offset 68 of the same data.
  void LoadTemplate(const PlaceParams& params, ByteReader& data) override;
  void ReadTemplate(ByteReader& data);
  // Kind 2 is point a of the model's table (operand 0) taken as mount b
  // (operand 1) of the weapon bank; kind 3 point a on the ground or water
  // along the up axis (b / 4 each way), raised by b; kind 10 point a, which
  // sets the aim height; any other the ground under the object.
  IntVector& GetPoint(IntVector& out, const ModelContext& context, uint8_t kind, const uint16_t* operands) override;
  // Channel 9 is the model variation; every other channel 0.
  int16_t GetAttribute(uint32_t channel) override;

  // Key 16 accepted, 17 the awareness (u16), 18 the wake delay (u32
  // milliseconds, stored negated; non-zero leaves the object dormant); below
  // 16 the dynamic object's, others refused.
  bool SetProperty(uint32_t key, ByteReader& value) override;
  // Hidden (as a signed byte) at 1 or more leaves the draw list, else it
  // comes back; the value is kept. Always true.
  bool SetHidden(uint8_t hidden) override;
  // Code 13 (alert) raises alertTime to at least 8000. Always 0.
  int32_t HandleSignal(DynamicObject* sender, uint32_t squaredDistance, int32_t code, intptr_t value) override;
  // A touch wakes the object.
  void OnCollide(DynamicObject* other, const ShortVector& a, const ShortVector& b) override;
  // Wakes the object; a live one's non-zero amount starts the flash, then
  // the dynamic object's damage.
  void TakeDamage(int16_t amount, const DamageRecord* record, ObjectHandle attacker) override;
  // A negative delay (minus the milliseconds the property gave) becomes
  // that many milliseconds, now counted in microseconds; the dormant flags
  // clear. A delay too long for the i32 is held at its largest.
  void Wake();

  // awareness - the distance: positive within the awareness range, negative
  // beyond it.
  int32_t ProximityScore(uint64_t squaredDistance) const;

  // The contact with the ground (or, for a swimmer, the water surface when
  // it lies above the ground; waves on a level with animated water) by the
  // table's depths: support, traction and drive, and the surface's normal.
  // A non-zero push holds the object out of the ground and adds the
  // support's impulse along the normal.
  void SenseGround(GroundContact& contact, const GroundTable& table, int32_t push, FloatVector& normal);
  // Turns the up axis towards the direction at strength x dt32 >> 14.
  void AlignUpAxis(const FloatVector& direction, int32_t strength, int32_t dt32);
  // Pushes the speed along the forward axis towards the wanted one.
  void DriveForward(int32_t drive, int32_t wanted, const SpeedTable& table, int32_t dt32);
  // Pushes the turn rate about the up axis (or the given world axis)
  // towards the wanted one.
  void SteerYaw(int32_t drive, int32_t wanted, const TurnTable& table, int32_t dt32, const FloatVector* axis);
  // A piloting player's controls as a steer command: the keys at full
  // speed or turn, else the analogue stick beyond its dead zones (8192 for
  // speed, 2501 for turn), else the present forward speed and no turn.
  void ControlsToSteering(SteerCommand& out, const SpeedTable& table, uint32_t dt, const ControlRecord& controls) const;

  // Of the ground contact: its depth factor (depth x 100 >> 12).
  int32_t groundGrip = 0;
  // 1..13 (0 unarmed); kSecondMount: the set has two mounts.
  uint8_t weaponSet = 0;
  // The set's definitions, the object's own: the bank learns their damage
  // into them.
  std::unique_ptr<WeaponDefinition[]> weaponDefinitions;
  std::unique_ptr<WeaponBank> weapons;
  // < 0: dormant, minus the milliseconds of the property; > 0: microseconds left
  // before the object thinks; 0: awake.
  int32_t wakeDelay = 0;
  AiTarget* target = nullptr;  // owned
  int32_t targetDistance = 0;
  int32_t targetState = 0;
  AiTarget* detourTarget = nullptr;  // owned
  int32_t detourDistance = 0;
  int32_t detourTime = 0;
  // Floats on water and takes the water surface for ground.
  uint8_t swims = 0;
  int32_t awareness = 2500;
  SoundEffect* loopSound = nullptr;
  uint32_t loopLevelA = 0, loopLevelB = 0;
  // 1 no smoke while dying, 2 a flash and a large blast at death.
  uint32_t deathStyle = 0;
  // Random model-variation bits (channel 9).
  uint16_t variationMask = 0;
  uint16_t alertTime = 0;
  int16_t idleNoiseA = 0, idleNoiseB = 0;
  int16_t attackNoise = 0;
  int16_t deathNoise = 0;
};

// The score of an object by its holder's nearness: ProximityScore of the
// squared distance. A trigger makes one for an evaluation.
class ProximityScorer {
 public:
  explicit ProximityScorer(MobileObject& holder) : holder(holder) {}
  int32_t Score(DynamicObject* object, uint64_t squaredDistance) const;

  MobileObject& holder;
};

// Takes the object's sideways speed out: whole within the table's limit,
// by the correction rate beyond it, both by the drive.
void Steering_LimitSideSlip(MobileObject& object, int32_t drive, int32_t dt32, const SlipTable& table);
// The change of speed towards the wanted one that the table allows this
// step, not applied (for flyers, which apply it themselves).
int32_t Steering_SpeedStep(const MobileObject& object, int32_t current, int32_t wanted, const SpeedTable& table,
                           int32_t dt32);
// The change of turn rate towards the wanted one that the table allows this
// step, half as much again when it reverses the turn.
int32_t Steering_TurnStep(int32_t current, const TurnTable& table, int32_t wanted, int32_t dt32);
