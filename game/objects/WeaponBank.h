// The weapons of an armed object: a table of weapon definitions, one fire
// state per weapon, up to four mount points from which shots leave, a queue
// of pending shots, heat, reload and volley timing and one looping firing
// sound. The owner aims and fires through the bank; the shots are queued and
// launched when the owner is next drawn, so that they leave from the mounts
// of the drawn model. A shot becomes a particle effect, an object or a
// detonation by its kind's row. The detonation is here too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "game/landscape/Damage.h"
#include "game/objects/Objtable.h"
#include "kit/core/Math3D.h"

class AiTarget;
class DynamicObject;
class Particle;
struct SoundEffect;

// One weapon, 44 bytes as the owner's statistics block holds it.
struct WeaponDefinition {
  int16_t kind;            // row of the kind table
  int16_t launchSpeed;     // world units per 2^20 microseconds
  int16_t sound;           // SoundFX id
  int16_t shotsPerVolley;  // each from the next mount
  uint32_t interval;       // between volleys, microseconds
  uint32_t mountCooldown;  // written to a mount's word when it fires
  uint32_t reload;         // after every mount has fired, microseconds
  uint32_t jitter;         // the owner's aiming reads these two; the bank does not
  uint32_t aimCone;
  uint32_t heatPerShot;  // 0: the weapon has no heat
  uint8_t looping;       // 1 a looping sound, 0 one shot per launch
  uint8_t flag33;
  uint8_t prepared;    // the two damage records have been filled
  uint8_t soundFlags;  // of the looping sound
  DamageRecord record1;
  DamageRecord record2;
};
static_assert(sizeof(WeaponDefinition) == 44);
static_assert(offsetof(WeaponDefinition, heatPerShot) == 28 && offsetof(WeaponDefinition, record1) == 36);

inline constexpr uint32_t kShotsUnlimited = 0xFFFFFFFFu;
inline constexpr int32_t kWeaponMaxMounts = 4;
// Heat above this overheats: each shot then adds three times its heat.
inline constexpr uint32_t kWeaponHeatLimit = 6000000;

struct WeaponFireState {
  uint32_t shotsLeft;  // kShotsUnlimited, or the rounds left (0 empty)
  uint32_t mountCooldown[kWeaponMaxMounts];
  uint32_t nextFireTime;  // microseconds, counts down
  int32_t nextMount;
  uint32_t heat;  // counts down
};
static_assert(sizeof(WeaponFireState) == 32);

// Mount flags: the offset turns with the owner; the world position is
// valid this frame; the offset is learned from the next position set.
inline constexpr uint32_t kMountTurns = 0x1;
inline constexpr uint32_t kMountValid = 0x2;
inline constexpr uint32_t kMountLearn = 0x4;

struct WeaponMount {
  ShortVector offset;  // from the owner, in its axes
  ShortVector world;
  uint32_t flags;
};
static_assert(sizeof(WeaponMount) == 16);

// The weapon index of a shot fired while the current primary weapon was the
// current extra one (an extra weapon fired in its place).
inline constexpr uint32_t kShotSwapped = 0x10000;

struct PendingShot {
  FloatVector direction;
  int32_t timeOffset;  // 0 for the first volley of a Fire call, then minus the time before it
  uint32_t mount;
  uint32_t weapon;    // | kShotSwapped
  uint32_t argument;  // speed scale, 16.16; 0 full speed
  PendingShot* next;
};

// The spawners a kind may launch through: (kind argument, position,
// velocity, owner, flags) -> the particle made, or null.
using WeaponSpawnFunction = Particle* (*)(int32_t kind, const ShortVector& position, const ShortVector& velocity,
                                          ObjectHandle owner, uint32_t flags);

// Kind flags.
inline constexpr uint32_t kKindBallistic = 0x1;
inline constexpr uint32_t kKindRetrigger = 0x2;
inline constexpr uint32_t kKindDropped = 0x8;
inline constexpr uint32_t kKindMuzzlePuff = 0x10;
inline constexpr uint32_t kKindNegateDamage = 0x40;

struct WeaponKind {
  WeaponSpawnFunction spawn;
  int32_t argument;
  uint16_t templateId;  // Creature record, 0 none
  uint16_t spare;
  uint32_t flags;
};
inline constexpr int32_t kWeaponKindCount = 33;
// Rows 0 and 23, without a spawner or a template, are detonators.
extern const WeaponKind WeaponKindTable[kWeaponKindCount];

class WeaponBank {
 public:
  // A bank of the mounts (at most four) and the weapon counts over the
  // owner's definitions; null for more mounts, no primary weapon, counts
  // past the signed bytes or no definitions.
  static std::unique_ptr<WeaponBank> Create(int32_t mounts, int32_t primaryCount, int32_t extraCount,
                                            WeaponDefinition* definitions);
  ~WeaponBank();
  WeaponBank(const WeaponBank&) = delete;
  WeaponBank& operator=(const WeaponBank&) = delete;

  // Mounts lose their positions; the timers and heat run down by step; the
  // loop sound stops when its hold runs out.
  void Update(uint32_t step);
  // Queues the current primary weapon's volleys due before until; the
  // weapon's next fire time.
  uint32_t Fire(DynamicObject* owner, uint32_t until, const FloatVector& direction, uint32_t argument);
  // Aims at the target with lead (updating the lead time when asked) and
  // spread, then fires along the result.
  uint32_t FireAt(DynamicObject* owner, AiTarget* target, int32_t distance, const ShortVector& targetVector,
                  uint32_t until, bool updateLead);
  uint32_t FireWithSpread(DynamicObject* owner, const ShortVector& targetVector, int32_t distance, uint32_t until);
  // Launches and frees every pending shot, newest first.
  void ProcessShots(DynamicObject* owner);
  void LaunchShot(const PendingShot& shot, const ShortVector& position, DynamicObject* owner);

  void SetMountPosition(DynamicObject* owner, int32_t mount, const ShortVector& position);
  // Without use mounts the owner's position; else the mount's position this
  // frame, worked out from its offset when the model has not set it.
  ShortVector GetMountPosition(int32_t useMounts, int32_t mount, DynamicObject* owner);
  // The current weapon's next mount.
  ShortVector GetMuzzlePosition(int32_t useMounts, DynamicObject* owner);

  void SelectNext(int32_t n);
  void SelectSecondary(int32_t n);
  // Bit 0 of the weapon's kind flags (ballistic).
  uint32_t GetKindFlag(int32_t weapon) const;
  // -1 without heat, 100 overheated, else the heat in per cent.
  int32_t GetHeatPercent() const;
  void StopSound();
  // Whether the current weapon can hurt the target (null: false); its
  // damage is learned once from a silent sample of what it launches.
  bool PrepareCurrent(DynamicObject* target);

  int32_t WeaponCount() const { return primaryCount + extraCount; }
  // The pending shots, newest first.
  const PendingShot* Pending() const { return pending; }

  PendingShot* pending = nullptr;
  int32_t spread = 0;  // 16.16 per unit of distance
  int32_t jitter = 0;  // microseconds
  uint8_t aimWithLead = 1;
  uint8_t mountCount = 0;
  int8_t primaryCount = 0;
  int8_t extraCount = 0;
  int8_t currentPrimary = 0;
  int8_t currentExtra = 0;
  WeaponDefinition* definitions = nullptr;
  std::unique_ptr<WeaponFireState[]> fireStates;
  std::unique_ptr<WeaponMount[]> mounts;
  int32_t leadTime = 0;
  // The owner's distance to its locked target against the weapon's range,
  // 0..5118, read by the head-up display; 0 without a lock.
  int32_t aimDistanceFactor = 0;
  std::unique_ptr<ObjectHandle[]> mountObjects;
  SoundEffect* loopSound = nullptr;
  int32_t loopSoundId = -1;  // -1: no loop (SoundFX 0 is a sound)
  int32_t loopHold = 0;

 private:
  WeaponBank() = default;
  // The weapon's definition and state; null past the counts.
  WeaponDefinition* Definition(uint32_t weapon) const;
  WeaponMount* Mount(uint32_t mount) const { return mount < mountCount ? &mounts[mount] : nullptr; }
};

// Sets off the object's detonators: signal 9 within 4000, the radar's
// sweep, the screen flash near it and, for an owned object in a session,
// message 20 with its handle.
void Weapon_Detonate(DynamicObject* object);

// Lays a drop beam under the object (the weapon kind of template 130): the
// small objects' room sets it at start; until then the weapon lays nothing.
extern void (*Weapon_LaunchDropBeam)(DynamicObject* owner);
