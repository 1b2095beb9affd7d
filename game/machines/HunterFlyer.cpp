/*
 * Steers a flyer that hunts the local player's vehicle, and supplies the offset, length and turn
 * helpers that other flyers use. Update waits until it sees the vehicle, then on each step turns
 * towards it, matches its speed at a following distance, sways from side to side and fires when in
 * range. A target once taken is kept until the flyer itself goes. Shots left pending are worked
 * off in Draw, after the model is drawn.
 */
#include "game/machines/HunterFlyer.h"

#include <algorithm>
#include <cstdlib>

#include "game/base/DrawContext.h"
#include "game/landscape/Landscape.h"
#include "game/navigation/ObjectAiTarget.h"
#include "game/objects/AiTarget.h"
#include "game/objects/ObjectPlayer.h"
#include "game/objects/Particle.h"
#include "game/objects/WorldServices.h"
#include "kit/core/FixMath.h"
#include "kit/core/Memory.h"

namespace {

// The flyer's one weapon: kind 3 shots at 4000, one a volley every 0.25 s,
// each mount cooling 0.1 s.
constexpr WeaponDefinition kFlyerWeapon{3, 4000, 57, 1, 250000, 100000, 0, 0, 0, 0, 0, 0, 0, 1, {0, 0, 0}, {0, 0, 0}};
constexpr int32_t kFlyerJitter = 150000;

// The current weapon may fire now: between volleys, with shots left and
// not overheated.
bool WeaponReady(const WeaponBank& bank) {
  // The index is checked before the state is read, so a bank with no weapon selected simply counts
  // as not ready.
  if (!bank.fireStates || bank.currentPrimary < 0 || bank.currentPrimary >= bank.WeaponCount()) return false;
  const WeaponFireState& s = bank.fireStates[bank.currentPrimary];
  return s.nextFireTime == 0 && s.shotsLeft != 0 && s.heat < kWeaponHeatLimit;
}

int16_t Clamp16(int64_t v) { return static_cast<int16_t>(std::clamp<int64_t>(v, -32768, 32767)); }

}  // namespace

int32_t Flyer_TurnAngle(int32_t component, int64_t distance, int32_t localZ, int32_t behind, int32_t limit) {
  int32_t a = 0;
  if (distance > 0) {
    // The fraction wants |component| <= distance; rounding of the local
    // axes may pass it by a unit.
    const int64_t c = std::clamp<int64_t>(component, -distance, distance);
    a = FixMath_ArcSin31(
        FixMath_Fraction(static_cast<int32_t>(c), static_cast<int32_t>(std::min<int64_t>(distance, INT32_MAX))));
  }
  // The arcsine falls to 0 for a target straight behind, which would stop the turn, so behind is
  // used to force one. With component 0, behind 8192 and limit 1024, the result is -1024.
  if (localZ < 0) a = a > 0 ? a + behind : -behind;
  return std::clamp(a, -limit, limit);
}

ShortVector Flyer_Offset(const ShortVector& to, const ShortVector& from) {
  // Differences wrap at 16 bits and so take the short way round: from -32000 to 32000 is -1536,
  // not 64000.
  return {Wrap16(int32_t(to.x) - from.x), Wrap16(int32_t(to.y) - from.y), Wrap16(int32_t(to.z) - from.z)};
}

int64_t Flyer_Length(const ShortVector& o) {
  // Three squares of 16-bit offsets can exceed 32 bits, hence the 64-bit sum.
  return FixMath_Sqrt64(uint64_t(int64_t(o.x) * o.x + int64_t(o.y) * o.y + int64_t(o.z) * o.z));
}

HunterFlyer::HunterFlyer() : weaponDefinition(kFlyerWeapon) {
  weapons = WeaponBank::Create(2, 1, 0, &weaponDefinition);
  if (weapons) weapons->jitter = kFlyerJitter;
  followDistance = 80 + (FixMath_Random() & 127);
}

HunterFlyer::~HunterFlyer() { AiTarget_Delete(target); }

IntVector& HunterFlyer::GetPoint(IntVector& out, const ModelContext& context, uint16_t kind, const uint16_t* operands) {
  if (kind == 2) {
    const ShortVector p = ModelContext_Point(context, operands ? operands[0] : 0);
    // Asking for this point also moves the weapon mount named by the second operand, so the mount
    // follows the model.
    if (weapons) weapons->SetMountPosition(this, operands ? operands[1] : 0, p);
    out = {p.x, p.y, p.z};
    return out;
  }
  const uint8_t* map = Landscape_CurrentMap();
  out = {position.x, map ? Landscape_GetHeight(map, position.x, position.z) : 0, position.z};
  return out;
}

void HunterFlyer::Update(uint32_t dt) {
  DynamicObject::Update(dt);
  // Looks for the vehicle in about one update out of four while it has no target.
  if (!target && (FixMath_Random() & 0xFFFF) < 16384) {
    if (DynamicObject* vehicle = Player_LocalVehicle()) {
      const ShortVector o = Flyer_Offset(vehicle->position, position);
      const int64_t squared = int64_t(o.x) * o.x + int64_t(o.y) * o.y + int64_t(o.z) * o.z;
      IntVector l;
      matrix.MulXYZ(l, o.x, o.y, o.z);
      if (squared < int64_t(kSightRange) * kSightRange && l.z > 0 && int64_t(l.x) * l.x + int64_t(l.y) * l.y < squared)
        target = new ObjectAiTarget(vehicle->handle);
    }
  }
  // Unseen, it hangs where it was placed.
  if (!target) return;

  ShortVector aim;
  int64_t d = 0;
  // Stays 0 for a target beyond sight range: the flyer loses its forward speed but goes on turning
  // towards it.
  int32_t desired = 0;
  if (target->Refresh() < 1) {
    // The target is gone: it climbs away at full speed.
    aim = {position.x, Wrap16(int32_t(position.y) + kClimb), position.z};
    d = kClimb;
    desired = kTopSpeed;
  } else {
    aim = target->GetPosition();
    d = Flyer_Length(Flyer_Offset(aim, position));
    if (d < kSightRange) {
      const ShortVector& tv = target->GetVelocity();
      const int32_t ts = target->GetTransform()->row[2].DotInts(tv.x, tv.y, tv.z);
      int64_t follow = followDistance;
      // A fast target is followed from further back. At speed 2500 and a followDistance of 100,
      // follow becomes 600; at a distance of 800 the desired speed is 2500 + 200 * 2 = 2900 before
      // the limits.
      if (ts > 1500) follow += (ts - 1500) / 2;
      desired = static_cast<int32_t>(std::clamp<int64_t>(ts + (d - follow) * 2, kLowestSpeed, kTopSpeed));
    }
  }

  // Steering.
  const ShortVector offset = Flyer_Offset(aim, position);
  IntVector l;
  matrix.MulXYZ(l, offset.x, offset.y, offset.z);
  const int32_t limit = static_cast<int32_t>(dt >> 4);
  const int32_t yaw = Flyer_TurnAngle(l.x, d, l.z, 8192, limit);
  const int32_t pitch = Flyer_TurnAngle(l.y, d, l.z, 8192, limit);
  // The larger of the two turns is halved and the smaller made in full: yaw 400 with pitch 600
  // turns by 400 and -300.
  if (std::abs(pitch) > std::abs(yaw)) {
    RotateY(Clamp16(yaw));
    RotateX(Clamp16(-pitch / 2));
  } else {
    RotateY(Clamp16(yaw / 2));
    RotateX(Clamp16(-pitch));
  }

  // Speed: it rises in proportion to the gap and the step, never past the
  // desired speed; it drops to it at once.
  int64_t s = matrix.row[2].DotInts(velocity.x, velocity.y, velocity.z);
  if (s < desired)
    s += ((int64_t(desired) - s) * 4096 * int64_t(dt)) >> 31;
  else
    s = desired;

  // Sway, and the roll that follows it.
  const int32_t a = static_cast<int32_t>(((int64_t(dt >> 4)) * kSwayLimit) >> 15);
  // The direction flips only after the limit is passed, so sway can exceed it by up to one step.
  if (swayRight) {
    sway += a;
    if (sway > kSwayLimit) swayRight = 0;
  } else {
    sway -= a;
    if (sway < -kSwayLimit) swayRight = 1;
  }
  const int32_t roll = FixMath_ArcSin15(std::clamp(static_cast<int32_t>(matrix.row[0].y * 32768.0f), -32767, 32767));
  // Turns by the difference between the wanted bank and the present roll, so the bank does not
  // build up from update to update.
  RotateZ(Clamp16(int64_t(sway) * 4096 / kSwayLimit - roll));

  // Sway, a slight lift and the forward speed are in the flyer's own axes; the transpose turns
  // them into world axes and replaces the old velocity.
  matrix.TransposeMulShortXYZ(velocity, Clamp16(sway), Clamp16(std::abs(sway >> 4)), Clamp16(s));
  IntegrateMotion(dt, 8);

  const uint8_t* map = Landscape_CurrentMap();
  if (map && Landscape_GetHeight(map, position.x, position.z) > position.y) {
    Destroy();
    // Returns so that a flyer that has hit the ground does not go on to fire.
    return;
  }

  if (!weapons) return;
  weapons->Update(dt);
  if (l.z > 0 && d < kFireRange && WeaponReady(*weapons) && (int64_t(l.x) * l.x + int64_t(l.y) * l.y) / 4 < d * d)
    weapons->FireAt(this, target, static_cast<int32_t>(d), offset, dt, true);
}

void HunterFlyer::Draw(RenderView& view) {
  DynamicObject::Draw(view);
  if (!(flags & kFlagShotsPending)) return;
  // Cleared before the work, so the request is dropped even when there is no weapon bank.
  WriteFlags(flags & ~kFlagShotsPending);
  if (weapons && weapons->Pending()) weapons->ProcessShots(this);
}

void HunterFlyer::Die(ObjectHandle) {
  SpawnChild(nullptr, kHunterFlyerWreckTemplate, nullptr);
  Particle_BurstFromRecord({16, position, 20, 1, 1, 1, 8, 0});
  // A ghost shows the wreck and the particles but sets off no explosion.
  if (!(flags & kFlagGhost)) World_Services.explode(kHunterFlyerBlast, position, handle, true);
  Particle_SpawnBurst(1, position, nullptr, 0);
  Kill();
}

DEFINE_MODULE(HunterFlyerModule, {Module_NoInit, Noop}, {MemoryModule_Open, MemoryModule_Close})
DEFINE_MODULE(RoutePatrollerModule, {Module_NoInit, Noop}, {HunterFlyerModule_Open, HunterFlyerModule_Close})
