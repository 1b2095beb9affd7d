/*
 * Runs a creature with a jointed gun that looks for the local player's vehicle, turns towards it
 * and fires, or sways while it has no target. An update first deals any pending weak-point hit,
 * then renews the target on a timer, then moves the joints through Turn, limited by a turnRate
 * that must be set beforehand. GunFrame rebuilds the gun's direction from those joints, so aiming,
 * spawned children and the weak point agree. The glow variant works in pairs: a leader finds the
 * target, a follower copies it, and both zap what crosses the gate between them. The bobbing
 * variant rises from the water, fights for a limited time and sinks.
 */
#include "game/creatures/HoverCreature.h"

#include <algorithm>
#include <cstdlib>

#include "game/base/DrawContext.h"
#include "game/creatures/GunAim.h"
#include "game/landscape/DynamicLight.h"
#include "game/landscape/Landscape.h"
#include "game/landscape/Map.h"
#include "game/navigation/ObjectAiTarget.h"
#include "game/objects/AiTarget.h"
#include "game/objects/ObjectPlayer.h"
#include "game/objects/ObjectSearch.h"
#include "game/objects/Particle.h"
#include "game/objects/WeaponBank.h"
#include "game/sound/WorldSound.h"
#include "kit/core/FixMath.h"
#include "kit/core/Resource.h"
#include "kit/model/ModelFormat.h"

namespace {

// The weak-point kill: 10000 of kind 9, credited to the shooter.
constexpr DamageRecord kWeakPointHit{10000, 9, 0};
// The leader's zap.
constexpr DamageRecord kZapHit{20000, 2, 0};
// Object flag 22 on the wreck left at the weak point.
constexpr uint32_t kWreckFlag = 1u << 22;
// The debris kinds along the gun, by i mod 4, and the zap's sparks.
constexpr int32_t kDebrisKinds[4] = {2, 3, 6, 9};
constexpr int32_t kSparkKind = 12;

int32_t Random16() { return FixMath_Random(); }

// Held in 64 bits so that squares and scaled products fit: three differences of 30000 already sum
// to 2.7 billion when squared, past the signed 32-bit range.
struct Offset {
  int64_t x, y, z;
  int64_t Length() const { return FixMath_Sqrt64(static_cast<uint64_t>(x * x + y * y + z * z)); }
};

// Wrapping gives the short way round the 16-bit world: from 32000 to -32000 is +1536, not -64000.
Offset Between(const ShortVector& from, const ShortVector& to) {
  return {Wrap16(to.x - from.x), Wrap16(to.y - from.y), Wrap16(to.z - from.z)};
}

// from + (to - from) x i / n.
ShortVector Along(const ShortVector& from, const Offset& d, int32_t i, int32_t n) {
  // Multiplying before dividing keeps the fraction, and i = n lands exactly on the far end. n must
  // not be 0; the callers pass 2 or a count clamped to at least 1.
  return {static_cast<int16_t>(from.x + d.x * i / n), static_cast<int16_t>(from.y + d.y * i / n),
          static_cast<int16_t>(from.z + d.z * i / n)};
}

int32_t Sign(int64_t v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

// Stops at 0, where a plain unsigned subtraction would wrap to a very long wait.
uint32_t Down(uint32_t value, uint32_t by) { return value > by ? value - by : 0; }

}  // namespace

GameObject* HoverCreature_Create() { return new HoverCreature; }
GameObject* GlowHoverCreature_Create() { return new GlowHoverCreature; }
GameObject* BobHoverCreature_Create() { return new BobHoverCreature; }

// The random first delay keeps creatures made together from all searching for the player in the
// same tick.
HoverCreature::HoverCreature() : playerCheckTimer(static_cast<uint32_t>(Random16()) * 4) {}
HoverCreature::~HoverCreature() = default;

IntVector& HoverCreature::GetPoint(IntVector& out, const ModelContext& context, uint16_t kind,
                                   const uint16_t* operands) {
  // Asking for kind 2 has side effects: the gun point, the weapons' mount and the aim height all
  // follow the model from here. Kind 10 only reports its point.
  if (kind == 2 || kind == 10) {
    const ShortVector p = ModelContext_Point(context, operands ? operands[0] : 0);
    if (kind == 2) {
      gunPoint = p;
      if (weapons) weapons->SetMountPosition(this, operands ? operands[1] : 0, p);
      aimHeight = Wrap16(int32_t(p.y) - position.y);
    }
    out = {p.x, p.y, p.z};
    return out;
  }
  // Any other kind gets the ground under the creature, or height 0 without a map.
  const uint8_t* map = Landscape_CurrentMap();
  out = {position.x, map ? Landscape_GetHeight(map, position.x, position.z) : 0, position.z};
  return out;
}

int16_t HoverCreature::GetAttribute(uint32_t channel) {
  if (channel >= 7) return 0;
  const int16_t j = joints[channel];
  // The model turns channels 1 and 5 the opposite way from the angles GunFrame uses, so they are
  // handed out negated.
  return channel == 1 || channel == 5 ? static_cast<int16_t>(-j) : j;
}

void HoverCreature::OnCreated() {
  SelectWeaponBySide();
  DynamicObject::OnCreated();
  // Stands in until GetPoint first reports a point of kind 2, so aiming and the weak point have a
  // place to start from.
  gunPoint = position;
}

// Applies joints 3, 2, 5 and 1 to a copy, so the creature's own matrix does not turn with the gun.
// Rotations do not commute, so changing the order would change where the gun points.
Matrix HoverCreature::GunFrame() const {
  Matrix m = matrix;
  m.RotateY(joints[3]);
  m.RotateX(joints[2]);
  m.RotateY(joints[5]);
  m.RotateX(joints[1]);
  return m;
}

GameObject* HoverCreature::SpawnChild(DynamicObject** out, uint16_t templateId, const ShortVector* at) {
  // Made through a local pointer because out may be null, and the child needs the gun's
  // orientation either way.
  DynamicObject* child = nullptr;
  GameObject* made = DynamicObject::SpawnChild(&child, templateId, at);
  if (out) *out = child;
  if (child) child->matrix = GunFrame();
  return made;
}

// The weak point lies behind the gun point, one collision radius of the shape back along the gun:
// with a radius of 300 and the gun level along z it is at gunPoint.z - 300. Without the shape it
// is the gun point itself.
ShortVector HoverCreature::GetWeakPoint() {
  const void* shape = Resource_Entry(ResourceTable::Shape, kHoverWeakPointShape);
  if (!shape) return gunPoint;
  const int32_t height = Model_ReadHeader(shape).collisionRadius;
  const FloatVector& forward = GunFrame().row[2];
  return {static_cast<int16_t>(gunPoint.x - int32_t(forward.x * float(height))),
          static_cast<int16_t>(gunPoint.y - int32_t(forward.y * float(height))),
          static_cast<int16_t>(gunPoint.z - int32_t(forward.z * float(height)))};
}

// Only notes who fired; UpdateLife deals the damage later. A projectile whose parent is
// NoObjectHandle therefore leaves nothing pending.
void HoverCreature::OnCollide(DynamicObject* other, const ShortVector&, const ShortVector&) {
  if (lifeState < 2 || !other || !other->AsProjectile()) return;
  const Offset d = Between(other->position, GetWeakPoint());
  if (d.Length() >= 500) return;
  // Its passing distance, in the projectile's own frame.
  IntVector local;
  // In the projectile's frame x and y measure how far its line of flight passes from the weak
  // point, while z, the distance along it, is ignored. 22500 is 150 squared.
  other->matrix.MulXYZ(local, static_cast<int32_t>(d.x), static_cast<int32_t>(d.y), static_cast<int32_t>(d.z));
  if (int64_t(local.x) * local.x + int64_t(local.y) * local.y < 22500) shooter = other->parent;
}

void HoverCreature::Die(ObjectHandle) {
  const Offset gun = Between(position, gunPoint);
  // One piece of debris per 50 units between body and gun: 600 units give n = 12 and 13 pieces, as
  // both ends count. At least 5 steps are made even when the two coincide.
  const auto n = static_cast<int32_t>(std::clamp<int64_t>(gun.Length() / 50, 5, 100));
  const ShortVector rising{0, 50, 0};
  for (int32_t i = 0; i <= n; ++i) Particle_Spawn(kDebrisKinds[i % 4], Along(position, gun, i, n), rising);
  // Sound and wreck are placed before Kill, while the joints still give the gun's position and
  // direction.
  const ShortVector weak = GetWeakPoint();
  Status_Release(World_PlaySound(kHoverDeathSound, weak, 65536, 65536));
  if (GameObject* wreck = SpawnChild(nullptr, kHoverWreckTemplate, &weak)) wreck->flags |= kWreckFlag;
  Kill();
}

bool HoverCreature::UpdateLife(uint32_t dt) {
  if (shooter != NoObjectHandle) {
    const ObjectHandle by = shooter;
    // Cleared before the damage is dealt, so one hit cannot be dealt twice.
    shooter = NoObjectHandle;
    TakeDamage(kWeakPointHit.amount, &kWeakPointHit, by);
  }
  UpdateBurning(dt);
  // Read after the damage, so an update can stop in the same tick that ended the life.
  return lifeState > 2;
}

// Returns true only when it really looked, which the glow leader uses to shorten the next wait.
// Every look drops the old target first.
bool HoverCreature::CheckPlayer(uint32_t dt) {
  if (playerCheckTimer >= dt) {
    playerCheckTimer -= dt;
    return false;
  }
  // The creature owns its target. It is cleared at once because two of the three paths below set
  // no new one.
  AiTarget_Delete(target);
  target = nullptr;
  DynamicObject* vehicle = Player_LocalVehicle();
  if (!vehicle) {
    playerCheckTimer = static_cast<uint32_t>(Random16()) * 16;
    return true;
  }
  const int64_t d = Between(position, vehicle->position).Length();
  // 2000 units beyond awareness wait 2000 * 512 = 1024000, capped at 3000000, with a random share
  // on top.
  if (d > awareness) {
    // Not before it could have come within range.
    playerCheckTimer = static_cast<uint32_t>(std::min<int64_t>((d - awareness) * 512, 3000000) + Random16() * 8);
  } else {
    target = new ObjectAiTarget(vehicle->handle);
    // At least 62500 * 16 = 1000000 until the target is looked up again.
    playerCheckTimer = static_cast<uint32_t>(Random16() + 62500) * 16;
  }
  return true;
}

// Takes the pitch and yaw errors and returns whether both were within one tick's turn. Errors
// below 120 are dropped, which keeps the gun from trembling around its aim.
bool HoverCreature::Turn(uint32_t, int32_t p, int32_t y) {
  bool onTarget = true;
  for (int32_t* e : {&p, &y}) {
    if (std::abs(*e) < 120) {
      *e = 0;
    } else if (std::abs(*e) > turnRate) {
      *e = std::clamp(*e, -turnRate, turnRate);
      onTarget = false;
    }
  }
  // The smaller correction is halved, so the larger error closes first; when they are equal the
  // yaw is halved.
  if (std::abs(p) < std::abs(y)) {
    p /= 2;
  } else {
    y /= 2;
  }
  joints[1] = static_cast<int16_t>(std::clamp(joints[1] - p, -kPitchLimit, kPitchLimit));
  // The gun's yaw against the body decides who turns. Up to 2048 (about 11 degrees) the gun moves
  // alone; beyond that the body follows, with a turnRate of 260 by 65 a tick, and past 8192 (45
  // degrees) by 130 while the gun is held at its limit.
  const int32_t g = joints[5] + y;
  if (std::abs(g) <= 2048) {
    joints[5] = static_cast<int16_t>(g);
  } else if (std::abs(g) <= 8192) {
    // The body follows slowly, then twice as fast.
    joints[3] = static_cast<int16_t>(joints[3] + Sign(g) * (turnRate / 4));
    joints[5] = static_cast<int16_t>(g);
  } else {
    joints[3] = static_cast<int16_t>(joints[3] + Sign(g) * (turnRate / 2));
    joints[5] = static_cast<int16_t>(std::clamp(g, -kGunYawLimit, kGunYawLimit));
  }
  return onTarget;
}

// Needs a target. Fills aim with the offset to shoot along, lead and spread included, and turns
// the gun towards that same offset, so the gun visibly follows the lead.
bool HoverCreature::Aim(uint32_t dt, IntVector& aim) {
  const ShortVector& at = target->GetPosition();
  Offset a = Between(gunPoint, at);
  const int64_t distance = a.Length();
  targetDistance = static_cast<int32_t>(distance);
  if (weapons) {
    const int64_t t = GunAim_FlightTime(GunAim_Weapon(*weapons), distance);
    if (weapons->aimWithLead && t >= 0) {
      const int64_t k = t >= 4096 ? 32767 : 2 * t;
      const ShortVector& v = target->GetVelocity();
      // The shift adds up to velocity * t / 1024: a velocity of 512 and a flight time of 1024 give
      // 512 units.
      a.x += ((v.x * k) >> 15) << 4;
      a.y += ((v.y * k) >> 15) << 4;
      a.z += ((v.z * k) >> 15) << 4;
      // Aims higher to make up for a drop that grows with the square of the flight time: t = 1024
      // adds 768.
      if (weapons->GetKindFlag(weapons->currentPrimary)) a.y += (t * t * 0x180000) >> 31;
    }
    // The error grows with distance: a spread of 1024 at 6400 units gives s = 100, and each axis
    // then moves by s less a random part, so a random value of 0 adds 100 and 32768 adds nothing.
    const int64_t s = (int64_t(weapons->spread) * distance) >> 16;
    a.x += s - ((Random16() * s) >> 15);
    a.y += s - ((Random16() * s) >> 15);
    a.z += s - ((Random16() * s) >> 15);
  }
  aim = {static_cast<int32_t>(a.x), static_cast<int32_t>(a.y), static_cast<int32_t>(a.z)};
  IntVector local;
  // In the gun's frame x is the miss sideways and y the miss in height, which is what the two
  // errors need.
  GunFrame().MulXYZ(local, aim.x, aim.y, aim.z);
  const int32_t yawError = GunAim_Error(local.x, targetDistance, local.z);
  const int32_t pitchError = GunAim_Error(local.y, targetDistance, local.z);
  const bool onTarget = Turn(dt, pitchError, yawError);
  // Bob moves joint 2, which is part of GunFrame, so its movement is corrected by the next tick's
  // aim.
  Bob(dt);
  return onTarget;
}

void HoverCreature::AimAndFire(uint32_t dt) {
  // CheckPlayer has already taken dt off the timer, so a target whose refresh gives 0 is replaced
  // twice as soon.
  if (target->Refresh() == 0) playerCheckTimer = Down(playerCheckTimer, dt);
  IntVector aim;
  if (Aim(dt, aim) && weapons && GunAim_WeaponReady(*weapons))
    weapons->Fire(this, dt, GunAim_Unit(aim.x, aim.y, aim.z), 49152 + Random16() / 2);
}

void HoverCreature::Sway(uint32_t dt) {
  swayPhase += dt;
  const int32_t a = SineTable_Lookup(static_cast<int32_t>(swayPhase >> 5));
  const int32_t b = SineTable_Lookup(static_cast<int32_t>(swayPhase >> 7));
  // The first term draws the pitch back to level, since Turn subtracts what it is given. The waves
  // are added to it, the yaw one four times as slow; while a value is below 120 Turn ignores it,
  // so the gun pauses between swings.
  Turn(dt, ((joints[1] * int32_t(dt >> 6)) >> 15) + (a >> 6), b >> 6);
  Bob(dt);
}

void HoverCreature::Update(uint32_t dt) {
  if (!UpdateLife(dt)) return;
  CheckPlayer(dt);
  if (weapons) weapons->Update(dt);
  // Must be set before AimAndFire or Sway, as Turn reads it. A dt of 16667 allows 260 a tick.
  turnRate = static_cast<int32_t>(dt >> 6);
  if (target) {
    AimAndFire(dt);
  } else {
    Sway(dt);
  }
}

void HoverCreature::Bob(uint32_t dt) {
  bobPhase += dt >> 5;
  // A sixteenth of the sine round 3072 keeps the joint between about 1024 and 5120.
  joints[2] = static_cast<int16_t>((SineTable_Lookup(static_cast<int32_t>(bobPhase)) >> 4) + 3072);
  if (driftLeft != 0) {
    // With dt 16667 and a rate of 6144 the step is 520 * 6144 >> 15 = 97. It is cut to what is
    // left, so the joint stops exactly on its goal.
    const int64_t step = (int64_t(driftRate) * (dt >> 5)) >> 15;
    const int32_t taken = driftLeft > 0 ? static_cast<int32_t>(std::min<int64_t>(step, driftLeft))
                                        : static_cast<int32_t>(std::max<int64_t>(-step, driftLeft));
    joints[6] = static_cast<int16_t>(joints[6] + taken);
    driftLeft -= taken;
  } else {
    // The distance is measured from the joint's present angle, so the goal itself is the random
    // part plus 2048.
    driftLeft = Random16() / 3 + 2048 - joints[6];
    driftRate = Random16() / 4 + 6144;
  }
}

// ---------------------------------------------------------------------------
// The glow gate

bool GlowHoverCreature::SetProperty(uint32_t key, ByteReader& value) {
  if (key < 19) return MobileObject::SetProperty(key, value);
  if (key != 19) return false;
  // Holds the level's number for the partner until OnActivate replaces it with a handle.
  partner = value.U32();
  return true;
}

void GlowHoverCreature::OnActivate() {
  MobileObject::OnActivate();
  partner = Level_FindHandle(static_cast<int32_t>(partner));
  DynamicObject* other = GameObject_FromHandle(partner);
  if (!other) {
    Kill();
    return;
  }
  // The first of the pair to activate still has leader set; it lays out the gate and sends code 3
  // below, which makes the other a follower before its own turn comes.
  if (!leader) return;
  const Offset d = Between(position, other->position);
  // Measured from the midpoint, so the gate reaches past both creatures: 2000 apart gives 1500 to
  // each side, 500 beyond each.
  gateHalfWidth = static_cast<int16_t>(std::min<int64_t>(d.Length() * 3 / 4, INT16_MAX));
  // Facing across the gate: forward level and square to the partner.
  if (d.x != 0 || d.z != 0) {
    FloatVector forward;
    // Swapping x and z with one sign changed gives the perpendicular: a partner at x = 2000, z = 0
    // gives a forward along z. Update relies on this, reading local x along the gate and local z
    // through it. Halving keeps the values within 16 bits.
    forward.SetNormalised(static_cast<int16_t>(-d.z / 2), 0, static_cast<int16_t>(d.x / 2));
    matrix.SetFromAxes(forward, {0.0f, 1.0f, 0.0f}, 0);
  }
  midpoint = Along(position, d, 1, 2);
  other->HandleSignal(this, 0, 3, 0);
}

// Code 3 makes this one the follower. Code 2 comes from the leader with the victim as sender, and
// the follower then draws its own sparks; as Zap stops early for a follower, no signal goes back.
int32_t GlowHoverCreature::HandleSignal(DynamicObject* sender, uint32_t, int32_t code, intptr_t) {
  if (code == 3) {
    leader = 0;
  } else if (code == 2 && sender && !leader) {
    zapTarget = sender->handle;
    Zap();
  }
  return 0;
}

void GlowHoverCreature::DrawPass() {
  const auto p = static_cast<int32_t>(bobPhase);
  // The cast to a byte keeps the sign bits of a negative sine out of the other two colours. The
  // three colours run a third of a turn apart on the phase that Bob advances.
  auto level = [](int32_t angle) { return static_cast<uint32_t>(static_cast<uint8_t>(SineTable_Lookup(angle) >> 12)); };
  DynamicLight_Add(position.x, position.z, 512, level(p) | level(p + 21845) << 8 | level(p + 43690) << 16);
}

void GlowHoverCreature::Zap() {
  // Moves the timer past the delay even if the victim is gone, so however a zap was set off the
  // leader rests before the next.
  zapTimer = std::max(zapTimer, kZapDelay + 1);
  DynamicObject* victim = GameObject_FromHandle(zapTarget);
  DynamicObject* other = GameObject_FromHandle(partner);
  if (!victim || !other) return;
  const Offset d = Between(gunPoint, victim->position);
  const auto n = static_cast<int32_t>(std::clamp<int64_t>(d.Length() / 50, 1, 20));
  for (int32_t i = 0; i <= n; ++i) {
    // The sparks' speed rises from 0 at the gun to the victim's own at the far end, so the bolt
    // stays joined to a moving victim.
    const ShortVector v{static_cast<int16_t>(victim->velocity.x * i / n),
                        static_cast<int16_t>(victim->velocity.y * i / n),
                        static_cast<int16_t>(victim->velocity.z * i / n)};
    Particle_Spawn(kSparkKind, Along(gunPoint, d, i, n), v);
  }
  // Only the leader deals damage, so a pair hurts its victim once. It signals first, while the
  // victim is still there for the partner's sparks.
  if (!leader) return;
  other->HandleSignal(victim, 0, 2, 0);
  victim->ApplyDamage(kZapHit, handle);
}

void GlowHoverCreature::Update(uint32_t dt) {
  if (!UpdateLife(dt)) return;
  if (leader) {
    // A leader that found nobody looks again after 333333, replacing the longer wait CheckPlayer
    // may have set.
    if (CheckPlayer(dt) && !target) playerCheckTimer = 333333;
  } else {
    // The follower aims where its partner aims.
    DynamicObject* other = GameObject_FromHandle(partner);
    MobileObject* mobile = other ? other->AsMobileObject() : nullptr;
    if (!mobile) {
      // With its partner gone the follower leads, and searches for itself from the next tick.
      leader = 1;
    } else {
      AiTarget_Delete(target);
      AiTarget* theirs = mobile->GetAiTarget();
      // Each creature deletes its own target, so the follower takes a clone; sharing the pointer
      // would delete it twice.
      target = theirs ? theirs->Clone() : nullptr;
    }
  }
  if (weapons) weapons->Update(dt);
  if (!target) {
    // Forgetting the target makes its return count as new, which restarts the sights time and the
    // side.
    presentTarget = NoObjectHandle;
    turnRate = static_cast<int32_t>(dt >> 6);
    Sway(dt);
    return;
  }
  // Twice the turn allowed while swaying.
  turnRate = static_cast<int32_t>(dt >> 5);
  if (target->Refresh() == 0) playerCheckTimer = Down(playerCheckTimer, dt);
  if (leader) {
    if (target->handle != presentTarget) {
      presentTarget = target->handle;
      timeOnTarget = 0;
      lastSide = 0;
    }
    if (zapTimer == 0) {
      // A crossing of the gate between the pair makes a zap due.
      const Offset o = Between(midpoint, target->GetPosition());
      IntVector local;
      matrix.MulXYZ(local, static_cast<int32_t>(o.x), static_cast<int32_t>(o.y), static_cast<int32_t>(o.z));
      if (std::abs(local.x) < gateHalfWidth && std::abs(local.y) < 1000) {
        // On the line itself it keeps the side it came from: stepping
        // through the line is a crossing too.
        if (local.z != 0) {
          // A last side of 1 and a local z of -40 is a crossing. Leaving the gate's box resets the
          // side to 0, so going round the end does not count.
          if (lastSide != 0 && Sign(local.z) != lastSide) {
            zapTimer = 1;
            zapTarget = target->handle;
          }
          lastSide = static_cast<int16_t>(Sign(local.z));
        }
      } else {
        lastSide = 0;
      }
    } else {
      // The timer is 0 when idle and 1 when a zap falls due, then counts up. Comparing before and
      // after makes the zap go off once, on the tick that passes kZapDelay; past kZapRest the
      // timer returns to 0 and crossings count again.
      const int32_t before = zapTimer;
      zapTimer = static_cast<int32_t>(std::min<int64_t>(int64_t(zapTimer) + dt, INT32_MAX));
      if (before <= kZapDelay && zapTimer > kZapDelay) Zap();
      if (zapTimer > kZapRest) zapTimer = 0;
    }
  }
  IntVector aim;
  const bool onTarget = Aim(dt, aim);
  if (onTarget && weapons && GunAim_WeaponReady(*weapons))
    weapons->Fire(this, dt, GunAim_Unit(aim.x, aim.y, aim.z), 49152 + Random16() / 2);
  if (leader && onTarget) {
    // Time in the sights adds up over broken spells, since losing the aim does not reset it. Once
    // it is full, a zap follows as soon as no other is due or resting.
    if (timeOnTarget <= kSightsTime) {
      timeOnTarget += static_cast<int32_t>(dt);
    } else if (zapTimer == 0) {
      timeOnTarget = 0;
      zapTarget = target->handle;
      Zap();
    }
  }
}

// ---------------------------------------------------------------------------
// The bobbing turret in the water

void BobHoverCreature::Bob(uint32_t dt) {
  // Picks its own goal, from 8192 up, before the base can see 0 and choose its lower one.
  if (driftLeft == 0) {
    driftLeft = Random16() / 2 + 8192 - joints[6];
    driftRate = Random16() / 4 + 6144;
  }
  HoverCreature::Bob(dt);
}

void BobHoverCreature::Update(uint32_t dt) {
  const uint8_t* map = Landscape_CurrentMap();
  const int32_t water = map ? LandscapeMap_WaterLevel(map) : 0;
  // A dt of 16667 moves it 8 units.
  const auto rise = static_cast<int32_t>(dt >> 11);
  if (state == kRising) {
    if (!placed) {
      placed = 1;
      // The first tick puts it one scale below the surface, whatever height the level gave it.
      position.y = static_cast<int16_t>(water - scale);
    } else if (position.y + rise >= water) {
      position.y = static_cast<int16_t>(water);
      state = kSurfaced;
    } else {
      position.y = static_cast<int16_t>(position.y + rise);
    }
  } else if (state == kSinking) {
    position.y = static_cast<int16_t>(position.y - rise);
    // Gone once out of sight or well under.
    if (!(flags & kFlagVisible) || gunPoint.y < water - 100) {
      Kill();
      return;
    }
  }
  // Runs after the height has changed, so the gun already works while rising and sinking.
  HoverCreature::Update(dt);
  if (map && Landscape_GetHeight(map, position.x, position.z) > water) {
    Destroy();
    return;
  }
  if (state != kSurfaced) return;
  timeSurfaced += static_cast<int32_t>(dt);
  // Sinks after this time even with a target in view.
  if (timeSurfaced > kSurfacedTime) state = kSinking;
  if (target) {
    timeWithoutTarget = 0;
  } else {
    timeWithoutTarget += static_cast<int32_t>(dt);
    // Reset whenever there is a target, so only an unbroken idle spell sends it down early.
    if (timeWithoutTarget > kIdleTime) state = kSinking;
  }
}
