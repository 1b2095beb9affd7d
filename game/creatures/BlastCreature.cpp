/*
 * Runs a fixed gun emplacement whose whole life passes through Update. Each call settles the
 * water, sleep and death stages first, then burns nearby vehicles, searches, swings the gun and
 * fires, and an early return at one stage skips all later ones. Search fills the inherited target
 * pointer and sets or clears kNoTarget, and Update reads both when it aims and decides to shoot.
 * Signals mostly change timers and counters that the next Update acts on. The two gun angles are
 * shared by the aiming code, the model attributes, spawned children and the net record.
 */
#include "game/creatures/BlastCreature.h"

#include <algorithm>

#include "game/creatures/GunAim.h"
#include "game/landscape/Landscape.h"
#include "game/landscape/Map.h"
#include "game/navigation/ObjectAiTarget.h"
#include "game/objects/AiTarget.h"
#include "game/objects/ObjectPlayer.h"
#include "game/objects/ObjectSearch.h"
#include "game/objects/Particle.h"
#include "game/objects/Side.h"
#include "game/objects/WeaponBank.h"
#include "game/objects/WorldServices.h"
#include "kit/core/FixMath.h"

namespace {

// Bits of dirtyMask: the graphic bit is raised when the wreck takes over, the class data bit when
// a net copy starts.
constexpr uint16_t kDirtyGraphic = 0x100;
constexpr uint16_t kDirtyClassData = 0x200;
// The standard crash blast that follows its own.
constexpr BlastRecord kCrashBlast{{1000, 9, 0}, 0, 500, 200};
// The wreck and the column objects left about 2 s after death.
constexpr uint16_t kWreckTemplate = 54, kColumnTemplate = 58;

// The signed result lets callers subtract from it and go below zero, as the look-around offsets in
// Search do.
int32_t Random16() { return FixMath_Random(); }

// Stops at 0 where a plain unsigned subtraction would wrap: 10 less 16 gives 0, not 65530.
uint16_t CountDown(uint16_t value, uint32_t by) { return static_cast<uint16_t>(value > by ? value - by : 0); }

// Passes each candidate on to the creature's own scoring method. It keeps a reference, so it must
// not outlive the creature; Search makes it on the stack for one run.
class EnemyScorer final : public ObjectScorer {
 public:
  explicit EnemyScorer(const BlastCreature& holder) : holder(holder) {}
  uint32_t Score(DynamicObject* object, uint32_t squaredDistance) override {
    return holder.EnemyScore(object, squaredDistance);
  }
  const BlastCreature& holder;
};

class GlowScorer final : public ObjectScorer {
 public:
  explicit GlowScorer(const BlastCreature& holder) : holder(holder) {}
  uint32_t Score(DynamicObject* object, uint32_t squaredDistance) override {
    return holder.GlowScore(object, squaredDistance);
  }
  const BlastCreature& holder;
};

}  // namespace

BlastCreature::BlastCreature() = default;
BlastCreature::~BlastCreature() = default;

GameObject* BlastCreature_Create() { return new BlastCreature; }

void BlastCreature::OnCreated() {
  SelectWeaponBySide();
  DynamicObject::OnCreated();
}

bool BlastCreature::SetProperty(uint32_t key, ByteReader& value) {
  if (key < 19) return MobileObject::SetProperty(key, value);
  switch (key) {
    // Properties can switch these flags on but not off: a zero is read and leaves the bit as it
    // was.
    case 19:
      if (value.U32() != 0) blastFlags |= kCallsForHelp;
      return true;
    case 20: {
      // A whole record or none: a shorter value is refused rather than read
      // past.
      if (value.Remaining() < sizeof(BlastRecord)) return false;
      // Read field by field in stored order (2 + 1 + 1 + 2 + 2 + 2 bytes), and copied to the
      // member once it is complete.
      BlastRecord b{};
      b.damage.amount = static_cast<int16_t>(value.U16());
      b.damage.kind = value.U8();
      b.damage.spare = value.U8();
      b.innerRadius = value.U16();
      b.outerRadius = value.U16();
      b.push = value.U16();
      blast = b;
      return true;
    }
    case 21: {
      // Read before the weapon check, so the value is consumed even when there is no bank to
      // receive it.
      const uint32_t spread = value.U32();
      if (weapons) {
        weapons->spread = static_cast<int32_t>(spread);
        weapons->aimWithLead = 1;
      }
      return true;
    }
    case 22:
      if (value.U16() != 0) blastFlags |= kHuntsGlow;
      return true;
    case 23:
      if (value.U16() != 0) blastFlags |= kStillWhenIdle;
      return true;
    default:
      return false;
  }
}

int16_t BlastCreature::GetAttribute(uint32_t channel) {
  if (channel == 2) {
    // The fraction is in 65536ths of the maximum plus one. The added one avoids dividing by zero
    // and keeps the result below 65536 when no hit points are left. With a maximum of 99 and 25
    // lost it is 25 * 65536 / 100 = 16384. The shift is done in 64 bits so that large hit points
    // do not overflow.
    const int64_t lost = int64_t(maxHitPoints) - hitPoints;
    return static_cast<int16_t>((lost << 16) / (int64_t(maxHitPoints) + 1));
  }
  if (channel == 3) return static_cast<int16_t>(gunPitch);
  return static_cast<int16_t>(gunYaw);
}

// Turns a copy, so the body's own matrix stays as it is. Yaw must come before pitch, because
// swapping two rotations gives another direction.
Matrix BlastCreature::GunFrame() const {
  Matrix m = matrix;
  m.RotateY(static_cast<int16_t>(gunYaw));
  m.RotateX(static_cast<int16_t>(gunPitch));
  return m;
}

// The base makes the child and the gun's frame then replaces its matrix. The local pointer is
// needed because callers may pass a null out, as the death code in Update does.
GameObject* BlastCreature::SpawnChild(DynamicObject** out, uint16_t templateId, const ShortVector* at) {
  DynamicObject* child = nullptr;
  GameObject* made = DynamicObject::SpawnChild(&child, templateId, at);
  if (out) *out = child;
  if (child) child->matrix = GunFrame();
  return made;
}

// Each test rejects with 0, and what remains is scored by nearness times the side's attitude.
// Without a current map the height test is skipped.
uint32_t BlastCreature::EnemyScore(DynamicObject* object, uint32_t squaredDistance) const {
  if (!object || object->lifeState != 3) return 0;
  if (graphicId == kBlastAntiAirGraphic) {
    // Only what flies: well above the ground, and of the player's forms
    // only the helijet and the skimmer.
    if (const uint8_t* map = Landscape_CurrentMap()) {
      const int32_t ground = int32_t(LandscapeMap_Cell(map, object->position.x, object->position.z) & kMapCellHeight)
                             << LandscapeHeightShift;
      // Both heights are in world units here, so anything less than 128 above its ground cell is
      // rejected.
      if (int32_t(object->position.y) - ground < 128) return 0;
    }
    // The hook answers -1 for anything but a player's vehicle.
    const int32_t form = Player_Hooks.vehicleForm ? Player_Hooks.vehicleForm(object) : -1;
    // With no hook installed the form is -1 and nothing is rejected here.
    if (form != -1 && form != 4 && form != 5) return 0;
  }
  if (object->AsDispenser()) return 0;
  Side* own = Side_Get(side);
  const uint32_t attitude = own ? own->GetAttitude(object) : 0;
  if (attitude == 0) return 0;
  // The product is taken before the shift, so an attitude of 4 leaves the proximity score
  // unchanged and 8 doubles it. The clamp keeps a negative score from turning into a huge unsigned
  // one.
  const int64_t score = int64_t(ProximityScore(squaredDistance)) * attitude >> 2;
  return static_cast<uint32_t>(std::clamp<int64_t>(score, 0, UINT32_MAX));
}

// The floor of 0 matters because a negative proximity score would become a very large one in the
// cast.
uint32_t BlastCreature::GlowScore(DynamicObject* object, uint32_t squaredDistance) const {
  if (!object || object->lifeState != 3 || !object->AsGlowingBody()) return 0;
  return static_cast<uint32_t>(std::max(ProximityScore(squaredDistance), 0));
}

void BlastCreature::Aura(uint32_t dt) {
  DynamicObject* vehicle = Player_LocalVehicle();
  if (!vehicle) return;
  // Differences are wrapped to 16 bits, which gives the short way across the map's edge: from
  // 32700 to -32700 is -65400, which wraps to 136.
  const int64_t dx = Wrap16(vehicle->position.x - position.x), dy = Wrap16(vehicle->position.y - position.y),
                dz = Wrap16(vehicle->position.z - position.z);
  const int64_t squared = dx * dx + dy * dy + dz * dz;
  // The edge itself is outside, so the damage below runs from 4800 at the centre down to about 808
  // at the rim and fits its 16-bit field.
  if (squared >= int64_t(kAuraRadius) * kAuraRadius) return;
  const auto d = static_cast<int32_t>(FixMath_Sqrt64(static_cast<uint64_t>(squared)));
  // The amount is per 2 s of exposure.
  const DamageRecord burn{static_cast<int16_t>((600 - d) * 8), 3, 0};
  vehicle->ApplyScaledDamage(burn, handle, static_cast<int32_t>(dt), 2000000);
  SignalObject(vehicle, kAuraRadius, 23, 0);
}

void BlastCreature::UpdateGhost(uint32_t dt) {
  Aura(dt);
  DynamicObject::UpdateGhost(dt);
}

void BlastCreature::OnNetStart() {
  MobileObject::OnNetStart();
  dirtyMask |= kDirtyClassData;
}

// Replaces the target on every call. A found object clears kNoTarget; otherwise a point to look at
// is set with kNoTarget still raised, so the gun turns but Update does not fire.
void BlastCreature::Search() {
  blastFlags = static_cast<uint16_t>(blastFlags & ~kSlowTurn);
  AiTarget_Delete(target);
  target = nullptr;
  blastFlags |= kNoTarget;
  DynamicObject* best = nullptr;
  // While distracted it looks for no one and falls through to the look-around.
  if (distractionTime == 0) {
    const uint64_t reach = uint64_t(int64_t(awareness) * awareness);
    if (blastFlags & kHuntsGlow) {
      ObjectSearchExcluding search;
      search.origin = this;
      search.requiredFlags = kFlagLiveTarget;
      search.excludedFlags = kFlagUnderControl;
      // This search takes a 32-bit radius, so the square is capped rather than cut: 65536 squared
      // is 2^32, whose low 32 bits are 0 and would find nothing.
      search.squaredRadius = static_cast<uint32_t>(std::min<uint64_t>(reach, UINT32_MAX));
      GlowScorer scorer(*this);
      search.Run(scorer);
      best = search.best;
    } else {
      UnblockedObjectSearch search;
      search.origin = this;
      search.squaredRadius = reach;
      EnemyScorer scorer(*this);
      search.Run(scorer);
      best = search.best;
    }
  }
  if (best) {
    target = new ObjectAiTarget(best->handle);
    blastFlags = static_cast<uint16_t>(blastFlags & ~kNoTarget);
    // Times are in microseconds, so a held target is chosen afresh after about 1 s, and help is
    // called again with it.
    searchTimer = 1000000;
    if (blastFlags & kCallsForHelp) CallForHelp(best->handle);
    return;
  }
  // Nothing to shoot at: it looks around.
  ShortVector look = position;
  // A still emplacement looks at its own position, unless it is distracted.
  if (!(blastFlags & kStillWhenIdle) || distractionTime != 0) {
    // The point lies up to 1024 away on each ground axis and 0 to 1023 above.
    look.x = static_cast<int16_t>(look.x + (Random16() % 2048) - 1024);
    look.z = static_cast<int16_t>(look.z + (Random16() % 2048) - 1024);
    look.y = static_cast<int16_t>(look.y + Random16() % 1024);
  }
  target = new PointAiTarget(look);
  // A distracted gun picks a new point every 0.25 to 0.77 s at full turning speed; an idle one
  // every 1.5 to 2.55 s at half speed.
  if (distractionTime != 0) {
    searchTimer = Random16() * 8 + 250000;
  } else {
    blastFlags |= kSlowTurn;
    searchTimer = (Random16() + 93750) * 16;
  }
}

void BlastCreature::Update(uint32_t dt) {
  UpdateBurning(dt);
  if (const uint8_t* map = Landscape_CurrentMap(); map && position.y < LandscapeMap_WaterLevel(map)) Destroy();
  if (lifeState == 2) return;
  // A negative delay keeps it inert, zero means awake, and a positive one counts down while only
  // its motion runs.
  if (wakeDelay < 0) return;
  if (wakeDelay > 0) {
    wakeDelay = static_cast<int32_t>(std::max<int64_t>(int64_t(wakeDelay) - dt, 0));
    IntegrateMotion(dt, 31);
    return;
  }
  Aura(dt);
  // Dividing by 1024 stands in for 1000, so a step of 16000 microseconds counts as 15 ms.
  const uint32_t ms = dt >> 10;
  alertTime = CountDown(alertTime, ms);
  distractionTime = CountDown(distractionTime, ms);

  // Death takes three stages: smoke while time remains, then the wreck objects with the timer set
  // to -2, and on the next update the change of graphic.
  if (deathTimer != 0) {
    if (deathTimer > 0 && uint32_t(deathTimer) > ms) {
      deathTimer = static_cast<int16_t>(deathTimer - ms);
      EmitSmoke(dt);
    } else if (deathTimer > 0) {
      deathTimer = -2;
      SpawnChild(nullptr, kWreckTemplate, nullptr);
      // A scale of 100 gives 4 objects, at heights -100, -50, 0 and 50 from the position; large
      // ones stop at 6.
      const int32_t n = std::min(scale / 50 + 2, 6);
      for (int32_t i = 0; i < n; ++i) {
        const ShortVector at{position.x, static_cast<int16_t>(position.y - 100 + 50 * i), position.z};
        SpawnChild(nullptr, kColumnTemplate, &at);
      }
    } else {
      RotateY(static_cast<int16_t>(Random16()));
      graphicId = kBlastWreckGraphic;
      dirtyMask |= kDirtyGraphic;
      ResolveGraphic();
      aimHeight = 0;
      flashTimer = 0;
      // Leaving the update list ends the sequence; otherwise the wreck would get a new random
      // heading on each update.
      SetInUpdateList(false);
    }
    // A dying emplacement neither searches nor fires.
    return;
  }

  // An unarmed one has just its aura, and everything below dereferences the bank.
  if (!weapons) return;
  weapons->Update(dt);
  if (int64_t(searchTimer) < int64_t(dt)) {
    Search();
  } else {
    searchTimer -= static_cast<int32_t>(dt);
  }

  bool onTarget = false;
  int64_t ax = 0, ay = 0, az = 0;
  if (target) {
    // While Refresh answers 0 the timer loses a second dt, so the next search comes in about half
    // the time.
    if (target->Refresh() == 0) searchTimer -= static_cast<int32_t>(dt);
    const ShortVector muzzle = weapons->GetMuzzlePosition(1, this);
    const ShortVector& at = target->GetPosition();
    ax = Wrap16(at.x - muzzle.x), ay = Wrap16(at.y - muzzle.y), az = Wrap16(at.z - muzzle.z);
    // Measured before lead, shake and spread are added; the flight time and the angle errors keep
    // using this distance.
    const int64_t dist = FixMath_Sqrt64(static_cast<uint64_t>(ax * ax + ay * ay + az * az));
    const int64_t t = GunAim_FlightTime(GunAim_Weapon(*weapons), dist);
    if (weapons->aimWithLead && alertTime == 0 && t >= 0) {
      const int64_t k = t >= 4096 ? 0x7FFFFFFF : t << 17;
      // Below the cap the lead comes to velocity * t / 1024 in steps of 16: velocity 100 with t =
      // 1024 gives 96.
      const ShortVector& v = target->GetVelocity();
      ax += ((v.x * k) >> 31) << 4;
      ay += ((v.y * k) >> 31) << 4;
      az += ((v.z * k) >> 31) << 4;
      // Raises the aim with the square of the flight time, by t * t * 3 / 4096: t = 1024 adds 768.
      if (weapons->GetKindFlag(weapons->currentPrimary)) ay += (t * t * 0x180000) >> 31;
    }
    if (alertTime != 0) {
      // The phases step forward by a random amount of up to dt / 16, so the sway is irregular but
      // continuous. The offset grows with distance: a sine of 16384 at distance 800 moves the aim
      // by 100.
      shakePhase1 = static_cast<int16_t>(shakePhase1 + ((Random16() * int64_t(dt >> 4)) >> 16));
      shakePhase2 = static_cast<int16_t>(shakePhase2 + ((Random16() * int64_t(dt >> 4)) >> 16));
      ax += (SineTable_Lookup(shakePhase2) * dist) >> 17;
      az += (SineTable_Lookup(shakePhase1) * dist) >> 17;
    }
    // The spread is a fraction of the distance in 65536ths, applied evenly to both sides on each
    // axis: 3277 at distance 1000 gives s = 50 and an offset between -49 and 50.
    const int64_t s = (int64_t(weapons->spread) * dist) >> 16;
    ax += s - ((Random16() * s) >> 15);
    ay += s - ((Random16() * s) >> 15);
    az += s - ((Random16() * s) >> 15);

    IntVector local;
    // In the gun's own frame the sideways and vertical parts of the aim vector are the errors
    // still to be turned away.
    GunFrame().MulXYZ(local, static_cast<int32_t>(ax), static_cast<int32_t>(ay), static_cast<int32_t>(az));
    const auto d = static_cast<int32_t>(std::min<int64_t>(dist, INT32_MAX));
    int32_t yawError = GunAim_Error(local.x, d, local.z), pitchError = GunAim_Error(local.y, d, local.z);
    // The turning limit is in angle units of 65536 a turn: 16000 microseconds allow 500, or nearly
    // half a turn a second.
    const auto limit = static_cast<int32_t>(dt >> 5);
    onTarget = true;
    // The gun counts as on target when neither axis had to be cut to the limit. The slow turn then
    // halves whatever step is left.
    for (int32_t* e : {&yawError, &pitchError}) {
      if (*e > limit || *e < -limit) {
        *e = std::clamp(*e, -limit, limit);
        onTarget = false;
      }
      if (blastFlags & kSlowTurn) *e /= 2;
    }
    // The yaw may grow past a full turn, since users of it cut it to 16 bits. The pitch is held
    // between about 90 degrees one way and 22.5 the other.
    gunYaw += yawError;
    gunPitch = std::clamp(gunPitch - pitchError, kPitchLowest, kPitchHighest);
    timeWithTarget += static_cast<int32_t>(dt);
  } else {
    // Losing a target empties the timer, so that the next update searches at once.
    if (timeWithTarget != 0) searchTimer = 0;
    blastFlags |= kNoTarget;
    timeWithTarget = 0;
  }

  // A missing target leaves onTarget false, so this return also guards the dereference of target
  // below.
  if (!onTarget || (blastFlags & kNoTarget) || distractionTime != 0 || !GunAim_WeaponReady(*weapons)) return;
  // It keeps aiming at the object its side has marked as wanted but holds its fire.
  if (Side* own = Side_Get(side); own && target->handle != NoObjectHandle && target->handle == own->wanted) return;
  // The shot follows the led and scattered vector, not the exact facing of the gun.
  weapons->Fire(this, dt, GunAim_Unit(ax, ay, az), 0);
}

int32_t BlastCreature::HandleSignal(DynamicObject*, uint32_t, int32_t code, intptr_t) {
  switch (code) {
    case 7:
      // The count may go below zero: after two of signal 8 from 0, it takes three of signal 7 to
      // reach 1 and switch on.
      ++switchCounter;
      if (lifeState == 2 && switchCounter >= 1) SetLifeState(nullptr, handle, 3);
      break;
    case 8:
      searchTimer = 0;
      --switchCounter;
      if (lifeState == 3 && switchCounter < 1) SetLifeState(nullptr, handle, 2);
      break;
    case 11:
      // Takes the longer of the two times, so a signal 11 during a signal 12 distraction does not
      // shorten it.
      distractionTime = std::max<uint16_t>(distractionTime, 8000);
      break;
    case 12:
      distractionTime = 12000;
      break;
    case 13:
      alertTime = std::max<uint16_t>(alertTime, 8000);
      break;
    case 21:
      Destroy();
      break;
    default:
      break;
  }
  return 0;
}

// The first blast is credited to the killer and the second to the creature itself. A ghost skips
// both but still shows particles and scorches the ground. Setting deathTimer hands the rest to
// Update.
void BlastCreature::Die(ObjectHandle killer) {
  const bool ghost = (flags & kFlagGhost) != 0;
  if (!ghost) World_Services.explode(blast, position, killer, true);
  Particle_BurstFromRecord({16, position, 20, 1, 1, 1, 8, 0});
  if (!ghost) World_Services.explode(kCrashBlast, position, handle, true);
  deathTimer = 2000;
  ScorchGround(2);
  World_Services.markDestroyed(registryIndex, false);
}

int16_t BlastCreature::WriteNetExtra(uint8_t* buffer, int32_t room) {
  if (room < 4 || !buffer) return -1;
  // The pitch is masked because a negative one would otherwise borrow from the yaw half. Yaw
  // 0x4000 and pitch -1 make 0x4000FFFF, sent low byte first as FF FF 00 40 whatever the host's
  // byte order.
  const uint32_t v = (static_cast<uint32_t>(gunYaw) << 16) + (static_cast<uint32_t>(gunPitch) & 0xFFFF);
  for (int i = 0; i < 4; ++i) buffer[i] = static_cast<uint8_t>(v >> (8 * i));
  return 4;
}

void BlastCreature::ReadNetExtra(const uint8_t* data, int32_t length) {
  if (!data || length < 4) return;
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= uint32_t(data[i]) << (8 * i);
  // A pitch of -1 arrives as 65535, which is the same angle once GunFrame cuts it to 16 bits.
  gunPitch = static_cast<int32_t>(v & 0xFFFF);
  gunYaw = static_cast<int16_t>(v >> 16);
}
