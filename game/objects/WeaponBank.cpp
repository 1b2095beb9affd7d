/*
 * Turns a request to fire into queued shots and later into particles, objects or detonations.
 * FireAt and FireWithSpread work out a direction and pass it to Fire, which spends rounds and time
 * and links shots into the pending list. ProcessShots later takes each shot off the list, places
 * it at its mount and hands it to LaunchShot. Update runs the timers down and invalidates the
 * mount positions, which SetMountPosition or GetMountPosition then renews. The definitions belong
 * to the caller and must outlive their use by the bank.
 */
#include "game/objects/WeaponBank.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "game/objects/AiTarget.h"
#include "game/objects/DynamicObject.h"
#include "game/objects/MissionStats.h"
#include "game/objects/ObjectFactory.h"
#include "game/objects/ObjectPlayer.h"
#include "game/objects/ObjectUpdate.h"
#include "game/objects/Particle.h"
#include "game/objects/ParticlePool.h"
#include "game/objects/WorldServices.h"
#include "game/sound/WorldSound.h"
#include "kit/Windows/Net/Net.h"
#include "kit/core/FixMath.h"

namespace {

constexpr WeaponKind Row(uint16_t templateId, uint32_t flags) { return {nullptr, 0, templateId, 0, flags}; }
constexpr WeaponKind Spawner(WeaponSpawnFunction f, int32_t argument, uint32_t flags) {
  return {f, argument, 0, 0, flags};
}

// Sums of microsecond timers stop at the largest word instead of wrapping
// round to "due now".
uint32_t AddTime(uint32_t a, uint64_t b) {
  return static_cast<uint32_t>(std::min<uint64_t>(uint64_t(a) + b, std::numeric_limits<uint32_t>::max()));
}
uint32_t Down(uint32_t value, uint32_t step) { return value > step ? value - step : 0; }
int32_t Saturate32(int64_t v) {
  return static_cast<int32_t>(
      std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}
int16_t Saturate16(int64_t v) { return static_cast<int16_t>(std::clamp<int64_t>(v, -32768, 32767)); }
// A float toward zero into 16 bits, held at the ends.
int16_t TruncateToShort(float v) {
  // The negated comparison also catches NaN, which becomes -32768 instead of reaching the cast.
  if (!(v > -32768.0f)) return -32768;
  if (!(v < 32767.0f)) return 32767;
  return static_cast<int16_t>(v);
}

// The unit vector of a 32-bit vector ((1, 0, 0) for zero), as
// FloatVector::SetNormalised makes one of a short vector.
FloatVector UnitOf(int64_t x, int64_t y, int64_t z) {
  const double d2 = double(x) * double(x) + double(y) * double(y) + double(z) * double(z);
  if (d2 == 0) return {1.0f, 0.0f, 0.0f};
  const auto length = static_cast<float>(std::sqrt(d2));
  return {static_cast<float>(x) / length, static_cast<float>(y) / length, static_cast<float>(z) / length};
}

// r - ((random & 0xFFFF) x r) >> 15: a scatter of -r..r.
int64_t Scatter(int64_t r) { return r - ((int64_t(FixMath_Random() & 0xFFFF) * r) >> 15); }

void Release(Status s) {
  if (s) Status_Release(s);
}

}  // namespace

void (*Weapon_LaunchDropBeam)(DynamicObject* owner) = nullptr;

// A definition's kind is an index into these rows, so inserting or moving one changes what
// existing definitions launch. Rows 8 and 32 share template 115 and differ only in
// kKindNegateDamage: 0x42 is that flag plus kKindRetrigger.
constinit const WeaponKind WeaponKindTable[kWeaponKindCount] = {
    Row(0, 0),
    Row(116, 0x16),
    Spawner(Particle_SpawnDebris, 5, 0),
    Spawner(Particle_SpawnDebris, 6, 0),
    Spawner(Particle_SpawnDebris, 7, 0),
    Spawner(Particle_SpawnDebris, 2, 0),
    Spawner(Particle_SpawnDebris, 3, 0),
    Spawner(Particle_SpawnDebris, 4, 0),
    Row(115, 0x2),
    Spawner(Particle_SpawnTrailing, 8, 0),
    Row(130, 0x20),
    Row(113, 0x20),
    Row(112, 0x20),
    Row(114, 0),
    Row(119, 1),
    Row(110, 0x8),
    Row(119, 1),
    Row(120, 1),
    Row(123, 1),
    Row(117, 1),
    Row(121, 1),
    Row(118, 1),
    Row(124, 1),
    Row(0, 0),
    Row(126, 1),
    Row(122, 1),
    Row(127, 0x8),
    Row(128, 0x8),
    Row(129, 0x8),
    Row(125, 0),
    Spawner(Particle_SpawnExpiring, 11, 1),
    Spawner(Particle_SpawnExpiring, 12, 1),
    Row(115, 0x42),
};

std::unique_ptr<WeaponBank> WeaponBank::Create(int32_t mountCount, int32_t primaryCount, int32_t extraCount,
                                               WeaponDefinition* definitions) {
  // A fire state holds four mount words: a fifth mount would have none.
  if (mountCount < 0 || mountCount > kWeaponMaxMounts || primaryCount < 1 || extraCount < 0 ||
      primaryCount + extraCount > 127 || !definitions)
    return nullptr;
  std::unique_ptr<WeaponBank> bank(new WeaponBank);
  bank->mountCount = static_cast<uint8_t>(mountCount);
  bank->primaryCount = static_cast<int8_t>(primaryCount);
  bank->extraCount = static_cast<int8_t>(extraCount);
  // Extra weapons follow the primary ones in the same arrays, so the first extra has index
  // primaryCount. Without extras this index is past the end, and Definition gives null for it.
  bank->currentExtra = static_cast<int8_t>(primaryCount);
  bank->definitions = definitions;
  const int32_t weapons = primaryCount + extraCount;
  bank->fireStates.reset(new WeaponFireState[size_t(weapons)]);
  for (int32_t w = 0; w < weapons; ++w) bank->fireStates[w] = {kShotsUnlimited, {0, 0, 0, 0}, 0, 0, 0};
  // At least one element is allocated even without mounts, but it stays unset: the loop below and
  // Mount both stop at mountCount.
  bank->mounts.reset(new WeaponMount[size_t(std::max(mountCount, 1))]);
  bank->mountObjects.reset(new ObjectHandle[size_t(std::max(mountCount, 1))]);
  for (int32_t m = 0; m < mountCount; ++m) {
    // With only the learn flag set, a mount stands at the owner's position until the first
    // SetMountPosition records its offset.
    bank->mounts[m] = {{0, 0, 0}, {0, 0, 0}, kMountLearn};
    bank->mountObjects[m] = NoObjectHandle;
  }
  return bank;
}

// Shots still queued are freed without being launched.
WeaponBank::~WeaponBank() {
  while (PendingShot* shot = pending) {
    pending = shot->next;
    delete shot;
  }
  StopSound();
}

WeaponDefinition* WeaponBank::Definition(uint32_t weapon) const {
  // The unsigned comparison also rejects negative indices, which callers cast to very large
  // values.
  return weapon < uint32_t(WeaponCount()) ? &definitions[weapon] : nullptr;
}

void WeaponBank::Update(uint32_t step) {
  // Only the valid bit goes; the learned offset and the other flags must survive so that
  // GetMountPosition can rebuild the position.
  for (int32_t m = 0; m < mountCount; ++m) mounts[m].flags &= ~kMountValid;
  for (int32_t w = 0; w < WeaponCount(); ++w) {
    WeaponFireState& s = fireStates[w];
    for (uint32_t& c : s.mountCooldown) c = Down(c, step);
    s.nextFireTime = Down(s.nextFireTime, step);
    s.heat = Down(s.heat, step);
  }
  // LaunchShot renews the hold to 500000, so a looping sound outlasts the last launch by that
  // much: 25 updates with a step of 20000.
  if (loopHold > 0) {
    loopHold = Saturate32(int64_t(loopHold) - step);
    if (loopHold <= 0) {
      loopHold = 0;
      StopSound();
    }
  }
}

uint32_t WeaponBank::Fire(DynamicObject* owner, uint32_t until, const FloatVector& direction, uint32_t argument) {
  const auto w = static_cast<uint32_t>(currentPrimary);
  const WeaponDefinition* def = Definition(w);
  if (!def) return 0;
  WeaponFireState& s = fireStates[w];
  int64_t offset = 0;
  const uint32_t weaponWord = w | (currentPrimary == currentExtra ? kShotSwapped : 0);
  // nextFireTime is the wait until the next volley. With interval 100000, until 250000, four
  // mounts and one shot per volley, a ready weapon fires volleys at 0, 100000 and 200000, with
  // offsets 0, -100000 and -200000, and leaves 300000 for Update to count down.
  while (s.nextFireTime < until) {
    if (s.shotsLeft == 0) break;
    // A round pays for a whole volley, not for each shot in it.
    if (s.shotsLeft != kShotsUnlimited) --s.shotsLeft;
    const uint32_t before = s.nextFireTime;
    // A volley does not wrap round the mounts: three shots with two mounts left fire only two, and
    // the next volley starts at mount 0 after the reload. A bank without mounts still spends
    // rounds and time but queues nothing.
    for (int32_t k = 0; k < def->shotsPerVolley && s.nextMount < mountCount; ++k) {
      const auto mount = static_cast<uint32_t>(s.nextMount);
      mounts[mount].flags |= kMountLearn;
      // When memory runs out the shot is dropped, yet its mount, cooldown and heat are charged as
      // usual.
      if (auto* shot =
              new (std::nothrow) PendingShot{direction, Saturate32(offset), mount, weaponWord, argument, pending}) {
        pending = shot;
        if (owner) owner->SetFlags(kFlagShotsPending);
      }
      s.mountCooldown[mount] = def->mountCooldown;
      ++s.nextMount;
      s.heat = AddTime(s.heat, def->heatPerShot);
      // The shot that crosses the limit already pays the extra: 5900000 plus 200000 gives 6100000,
      // and another 400000 makes 6500000.
      if (s.heat > kWeaponHeatLimit) s.heat = AddTime(s.heat, 2 * uint64_t(def->heatPerShot));
    }
    s.nextFireTime = AddTime(s.nextFireTime, def->interval);
    offset -= def->interval;
    if (s.nextMount >= mountCount) {
      s.nextFireTime = AddTime(s.nextFireTime, def->reload);
      s.nextMount = 0;
      offset -= def->reload;
      // The random part adds between half the jitter and just under all of it: 500 to 996 for a
      // jitter of 1000.
      if (jitter > 0)
        s.nextFireTime =
            AddTime(s.nextFireTime, ((uint64_t(FixMath_Random() & 127) * uint32_t(jitter)) >> 8) + jitter / 2);
    }
    // A weapon without interval or reload fires one volley a call rather
    // than for ever.
    if (s.nextFireTime == before) break;
  }
  return s.nextFireTime;
}

uint32_t WeaponBank::FireAt(DynamicObject* owner, AiTarget* target, int32_t distance, const ShortVector& v,
                            uint32_t until, bool updateLead) {
  const WeaponDefinition* def = Definition(uint32_t(currentPrimary));
  int64_t x = v.x, y = v.y, z = v.z;
  if (aimWithLead && def && target && owner) {
    FloatVector dir;
    dir.SetNormalised(v.x, v.y, v.z);
    const ShortVector& tv = target->GetVelocity();
    const int32_t rx = tv.x - owner->velocity.x, ry = tv.y - owner->velocity.y, rz = tv.z - owner->velocity.z;
    const float dot = float(rx) * dir.x + float(ry) * dir.y + float(rz) * dir.z;
    // Positive when the target draws away from the owner, so subtracting it from the launch speed
    // gives the rate at which the shot gains on the target.
    const auto closing = static_cast<int64_t>(dot);
    const int64_t denominator = int64_t(def->launchSpeed) - closing;
    // These values stand when the shot cannot catch the target or would take too long. Testing the
    // denominator first also keeps the division from meeting zero.
    int64_t t = 4096, k = 0x7FFFFFFF;
    if (denominator > 0 && (int64_t(distance) << 10) / denominator < 4096) {
      // Time is in units of 1024 microseconds, because speeds are per 2^20. Distance 1000 at a
      // rate of 2000 gives t = 512, about half a second, and a leadTime of 640.
      t = (int64_t(distance) << 10) / denominator;
      k = t * 145 * 1024;
      if (updateLead) leadTime = static_cast<int32_t>(t * 5 / 4);
    } else if (updateLead) {
      leadTime = 5120;
    }
    // The high part of the doubled 64-bit product, in units of 16.
    x += ((int64_t(rx) * k) >> 31) << 4;
    y += ((int64_t(ry) * k) >> 31) << 4;
    z += ((int64_t(rz) * k) >> 31) << 4;
    // Ballistic kinds are aimed higher by an amount that grows with the square of the flight time:
    // t = 512 raises the aim by 192.
    if (def->kind >= 0 && def->kind < kWeaponKindCount && (WeaponKindTable[def->kind].flags & kKindBallistic))
      y += (t * t * 0x180000) >> 31;
  }
  if (spread) {
    // The scatter radius grows with distance: spread 0x1000 at distance 1600 gives r = 100, and
    // each axis moves on its own by -99 to 100.
    const int64_t r = (int64_t(spread) * distance) >> 16;
    x += Scatter(r);
    y += Scatter(r);
    z += Scatter(r);
  }
  // Only the direction survives here, so lead and spread do not change the shot's speed. The sums
  // may exceed 16 bits, which is why UnitOf takes wide integers.
  return Fire(owner, until, UnitOf(x, y, z), 0);
}

uint32_t WeaponBank::FireWithSpread(DynamicObject* owner, const ShortVector& v, int32_t distance, uint32_t until) {
  // A quarter of the distance is added to the usual radius, so even zero spread scatters by up to
  // 200 at distance 800. No lead is applied.
  const int64_t r = int64_t(static_cast<int16_t>((int64_t(spread) * distance) >> 16)) + distance / 4;
  const int64_t x = v.x + Scatter(r), y = v.y + Scatter(r), z = v.z + Scatter(r);
  return Fire(owner, until, UnitOf(x, y, z), 0);
}

void WeaponBank::ProcessShots(DynamicObject* owner) {
  // Each shot is unlinked before it is launched, so the list stays whole during the launch.
  // Without an owner the shots are only freed.
  while (PendingShot* shot = pending) {
    pending = shot->next;
    if (owner) {
      const ShortVector at = GetMountPosition(1, static_cast<int32_t>(shot->mount), owner);
      const WeaponDefinition* def = Definition(shot->weapon & 0xFFFF);
      // Shots from mounts beside the owner's centre are turned inward to meet the aimed line. With
      // launch speed 2048 and leadTime 512, f is about 1/1024, so a mount 32 units to one side
      // shifts the direction by about 0.03 and the paths meet after roughly 1024 units.
      if (leadTime != 0 && !(shot->weapon & kShotSwapped) && def) {
        // The floor of 64 limits how sharply shots turn inward at short lead times.
        const int64_t k = int64_t(def->launchSpeed) * (leadTime <= 64 ? 64 : leadTime);
        if (k != 0) {
          const float f = static_cast<float>(int64_t(0x7FFFFFFF) / k) / 2097152.0f;
          shot->direction.x -= float(int16_t(at.x - owner->position.x)) * f;
          shot->direction.y -= float(int16_t(at.y - owner->position.y)) * f;
          shot->direction.z -= float(int16_t(at.z - owner->position.z)) * f;
        }
      }
      // A later volley leaves where the mount was that much earlier along
      // the owner's velocity (world units per 2^20 microseconds).
      const int64_t o = shot->timeOffset;
      // The offset is zero or negative: velocity 1024 with offset -100000 moves the start back by
      // 98 units.
      const ShortVector from{static_cast<int16_t>(at.x + ((int64_t(owner->velocity.x) * o) >> 20)),
                             static_cast<int16_t>(at.y + ((int64_t(owner->velocity.y) * o) >> 20)),
                             static_cast<int16_t>(at.z + ((int64_t(owner->velocity.z) * o) >> 20))};
      LaunchShot(*shot, from, owner);
    }
    delete shot;
  }
}

void WeaponBank::LaunchShot(const PendingShot& shot, const ShortVector& position, DynamicObject* owner) {
  WeaponDefinition* def = Definition(shot.weapon & 0xFFFF);
  if (!def || !owner || def->kind < 0 || def->kind >= kWeaponKindCount) return;
  const WeaponKind& kind = WeaponKindTable[def->kind];
  ShortVector velocity;
  // Dropped kinds leave against the owner's up axis at a fixed 128 and ignore both the aimed
  // direction and the launch speed.
  if (kind.flags & kKindDropped) {
    const FloatVector& up = owner->matrix.row[1];
    velocity = {TruncateToShort(up.x * -128.0f), TruncateToShort(up.y * -128.0f), TruncateToShort(up.z * -128.0f)};
  } else {
    // At launch speed 600, an argument of 0x8000 gives 300 and 0xFFFF0000, read as -1, gives -600.
    int64_t speed = def->launchSpeed;
    // A signed 16.16 scale: the drop-behind's is negative.
    if (shot.argument) speed = (int64_t(static_cast<int32_t>(shot.argument)) * speed) >> 16;
    const auto s = static_cast<float>(speed);
    velocity = {TruncateToShort(shot.direction.x * s), TruncateToShort(shot.direction.y * s),
                TruncateToShort(shot.direction.z * s)};
  }
  // The shot inherits the owner's velocity. Saturation keeps a large sum from wrapping into the
  // opposite direction: 30000 plus 5000 becomes 32767.
  velocity = {Saturate16(int32_t(velocity.x) + owner->velocity.x), Saturate16(int32_t(velocity.y) + owner->velocity.y),
              Saturate16(int32_t(velocity.z) + owner->velocity.z)};
  MissionStats* stats = World_Services.missionStats();
  const uint32_t mount = shot.mount;
  if (kind.spawn) {
    kind.spawn(kind.argument, position, velocity, owner->handle, 0);
    if (stats) stats->CountFired(owner->GetSideKind());
  } else if (kind.templateId) {
    bool launch = true;
    // The object last launched from this mount is signalled first, and a new one follows only if
    // it answers 0. With no such object left, the launch goes ahead.
    if (kind.flags & kKindRetrigger) {
      if (mount < mountCount)
        if (DynamicObject* last = GameObject_FromHandle(mountObjects[mount]))
          launch = last->HandleSignal(owner, 0, 2, 0) == 0;
    } else if (stats) {
      stats->CountLaunched(owner->GetSideKind());
    }
    if (launch) {
      // This template goes through the hook instead of SpawnChild, so it leaves no handle in
      // mountObjects.
      if (kind.templateId == 130) {
        if (Weapon_LaunchDropBeam) Weapon_LaunchDropBeam(owner);
      } else {
        DynamicObject* made = nullptr;
        owner->SpawnChild(&made, kind.templateId, &position);
        // A template that makes nothing takes no velocity, mount or control.
        if (made) {
          // This handle is what a later retrigger shot from the same mount looks up.
          if (mount < mountCount) mountObjects[mount] = made->handle;
          made->AddVelocity(velocity);
          made->TakeWeaponMount(static_cast<uint8_t>(mount), kind.flags & kKindNegateDamage);
          if ((owner->flags & kFlagPlayerDriven) && (made->flags & (1u << 9)))
            if (ObjectPlayer* player = Player_Hooks.findByObject(owner->handle))
              if (Player_TakeControlOf) Player_TakeControlOf(player, made->handle);
        }
      }
    }
  } else {
    // Without a player, or without item 38, signal 10 goes out instead of the detonation.
    ObjectPlayer* player = Player_Hooks.findByObject(owner->handle);
    if (player && player->HasItem(38)) {
      Weapon_Detonate(owner);
    } else {
      owner->Broadcast(4000, 10, 0);
      if (player) player->ShowHintOnce(48, false);
    }
  }
  // The puff appears for about half the shots and moves with the owner, not with the shot.
  if ((kind.flags & kKindMuzzlePuff) && (FixMath_Random() & 1) == 0) Particle_Spawn(2, position, owner->velocity);
  loopHold = 500000;
  if (!def->looping) {
    Release(World_PlaySound(def->sound, position, 0x10000, 0x10000));
  } else if (def->sound != loopSoundId) {
    StopSound();
    Release(World_StartSound(&loopSound, def->sound, position, 0x10000, 0x10000, def->soundFlags));
    loopSoundId = def->sound;
  }
}

void WeaponBank::SetMountPosition(DynamicObject* owner, int32_t mount, const ShortVector& position) {
  WeaponMount* m = Mount(static_cast<uint32_t>(mount));
  if (!m || !owner) return;
  m->world = position;
  if (m->flags & kMountLearn) {
    const ShortVector d{static_cast<int16_t>(position.x - owner->position.x),
                        static_cast<int16_t>(position.y - owner->position.y),
                        static_cast<int16_t>(position.z - owner->position.z)};
    // Stored in the owner's axes, the offset can later be turned back with the owner's current
    // matrix by GetMountPosition.
    owner->MulShortVector(m->offset, d);
  }
  // Plain assignment drops the learn flag, so the offset stays fixed until Fire sets that flag
  // again.
  m->flags = kMountTurns | kMountValid;
}

ShortVector WeaponBank::GetMountPosition(int32_t useMounts, int32_t mount, DynamicObject* owner) {
  WeaponMount* m = useMounts ? Mount(static_cast<uint32_t>(mount)) : nullptr;
  // An index past the mounts falls back to the owner's position too.
  if (!m) return owner->position;
  if (!(m->flags & kMountValid)) {
    if (m->flags & kMountTurns) {
      ShortVector turned;
      owner->TransposeMulShortVector(turned, m->offset);
      m->world = {static_cast<int16_t>(turned.x + owner->position.x),
                  static_cast<int16_t>(turned.y + owner->position.y),
                  static_cast<int16_t>(turned.z + owner->position.z)};
    } else {
      m->world = owner->position;
    }
    // The result is kept until Update clears the flag, so repeated calls agree even if the owner
    // moves in between.
    m->flags |= kMountValid;
  }
  return m->world;
}

ShortVector WeaponBank::GetMuzzlePosition(int32_t useMounts, DynamicObject* owner) {
  const int32_t w = currentPrimary;
  const int32_t mount = w >= 0 && w < WeaponCount() ? fireStates[w].nextMount : 0;
  return GetMountPosition(useMounts, mount, owner);
}

void WeaponBank::SelectNext(int32_t n) {
  int32_t i = (int32_t(currentPrimary) + n) % primaryCount;
  // The remainder keeps the sign of a negative step: from weapon 0 of 3, a step of -1 gives -1,
  // and adding 3 selects weapon 2.
  if (i < 0) i += primaryCount;
  currentPrimary = static_cast<int8_t>(i);
}

void WeaponBank::SelectSecondary(int32_t n) {
  if (extraCount == 0) return;
  int32_t i = int32_t(currentExtra) + n;
  const int32_t first = primaryCount, last = primaryCount + extraCount - 1;
  // Passing either end lands on the opposite end whatever the step's size. With two primary and
  // three extra weapons the range is 2 to 4, so 3 plus 5 gives 2.
  if (i > last) i = first;
  if (i < first) i = last;
  currentExtra = static_cast<int8_t>(i);
}

uint32_t WeaponBank::GetKindFlag(int32_t weapon) const {
  const WeaponDefinition* def = Definition(static_cast<uint32_t>(weapon));
  if (!def || def->kind < 0 || def->kind >= kWeaponKindCount) return 0;
  return WeaponKindTable[def->kind].flags & kKindBallistic;
}

int32_t WeaponBank::GetHeatPercent() const {
  const auto w = static_cast<uint32_t>(currentPrimary);
  const WeaponDefinition* def = Definition(w);
  if (!def || def->heatPerShot == 0) return -1;
  const uint32_t heat = fireStates[w].heat;
  if (heat > kWeaponHeatLimit) return 100;
  // The limit of 6000000 divides to exactly 100, and 3000000 gives 50.
  return static_cast<int32_t>(heat / 60000);
}

void WeaponBank::StopSound() {
  if (loopSound) World_StopSound(loopSound);
  loopSound = nullptr;
  // Resetting the id lets the next looping launch start the same sound again.
  loopSoundId = -1;
}

bool WeaponBank::PrepareCurrent(DynamicObject* target) {
  if (!target) return false;
  WeaponDefinition* def = Definition(static_cast<uint32_t>(currentPrimary));
  if (!def) return false;
  // The result is kept in the definition itself, so later calls skip the sampling.
  if (!def->prepared) {
    def->record1 = def->record2 = {0, 0, 0};
    const WeaponKind* kind = def->kind >= 0 && def->kind < kWeaponKindCount ? &WeaponKindTable[def->kind] : nullptr;
    if (kind && kind->spawn) {
      // A remote copy: the sample sends nothing to the session.
      if (Particle* sample = kind->spawn(kind->argument, target->position, {0, 0, 0}, NoObjectHandle, 1)) {
        def->prepared = 1;
        sample->GetReach(def->record1, def->record2);
        // Built in a pool cell or the dummy: it gives its cell back.
        sample->Delete();
      }
    } else if (kind && kind->templateId) {
      if (GameObject* sample = ObjectFactory_CreateSample(static_cast<int16_t>(kind->templateId))) {
        def->prepared = 1;
        if (DynamicObject* d = sample->AsDynamic()) d->GetWeaponDamage(def->record1);
        delete sample;
      }
    } else {
      // Nothing can be sampled here, so the records stay zero and count as known.
      def->prepared = 1;
    }
  }
  // A failed sample leaves the flag clear: the weapon counts as able to hurt for now, and the next
  // call tries again.
  if (!def->prepared) return true;
  return Damage_ApplyProfile(def->record1, target->damageProfile, 0) != 0 ||
         Damage_ApplyProfile(def->record2, target->damageProfile, 0) != 0;
}

void Weapon_Detonate(DynamicObject* object) {
  if (!object) return;
  object->Broadcast(4000, 9, 0);
  World_Services.radarSweep();
  World_Services.flashNear(&object->position, 3840, 0);
  // The local effects above happen with or without a session; a ghost's detonation sends no
  // message.
  if (NetSessionActive && !(object->flags & kFlagGhost))
    Net_SendMessage(kGameChannel, kNetMsgDetonation, object->handle);
}
