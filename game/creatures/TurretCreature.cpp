/*
 * Runs a tracked vehicle that drives towards a target while a limited turret and gun turn to aim
 * and fire at it. Update counts down the wake delay, thinks, aims, builds a steering command from
 * the target or a temporary detour, then passes that command through obstacle avoidance, Move and
 * the engine sound. Aim also runs the timer that can release a passenger; Deploy does this once
 * and swaps the graphic, and a dying vehicle may trigger it too. Angles count 65536 to a full
 * turn. The drawing side reads turret, gun and track positions through GetAttribute and reports
 * the passenger's exit through GetPoint.
 */
#include "game/creatures/TurretCreature.h"

#include <algorithm>
#include <cstdlib>

#include "game/base/DrawContext.h"
#include "game/creatures/Behaviours.h"
#include "game/creatures/GunAim.h"
#include "game/landscape/Landscape.h"
#include "game/objects/AiTarget.h"
#include "game/objects/ObjectManager.h"
#include "game/objects/Particle.h"
#include "game/objects/WeaponBank.h"
#include "game/objects/WorldServices.h"
#include "game/sound/WorldSound.h"
#include "kit/core/ByteReader.h"
#include "kit/core/FixMath.h"

namespace {

constexpr size_t kDeployFlagsAt = 116, kDeployedGraphicAt = 118, kDeployRecordAt = 120;
constexpr uint16_t kDirtyGraphic = 0x100;
// The body is taken as level with the ground above this normal component.
constexpr int32_t kNearlyLevel = 32439;
// Floor of the tilt limit in KeepTilt, about 5 degrees, so a body resting on the ground still has
// some freedom.
constexpr int32_t kLeastTilt = 910;

// The full-turn angle of a point's (a, b) components: the arcsine of a
// against their length, carried round the back when b < 0.
int32_t FullTurnAngle(int64_t a, int64_t b) {
  const int64_t length = FixMath_Sqrt64(uint64_t(a * a + b * b));
  // Both components zero give no direction; returning here also avoids dividing by a zero length.
  if (length == 0) return 0;
  const int64_t c = std::clamp(a, -length, length);
  int32_t angle = FixMath_ArcSin31(FixMath_Fraction(static_cast<int32_t>(c), static_cast<int32_t>(length)));
  // The arcsine only covers the front half. With a = 1 and b = -1 it gives 8192, which becomes
  // 32768 - 8192 = 24576, or 135 degrees.
  if (b < 0) angle = angle > 0 ? 32768 - angle : -32768 - angle;
  return angle;
}

// A 16-bit angle carried round the back when the level component is below 0.
int32_t TiltAngle(float component, float level) {
  int32_t a = FixMath_ArcSin15(std::clamp(static_cast<int32_t>(component), -32767, 32767));
  if (level < 0) a = a > 0 ? 32768 - a : -32768 - a;
  return a;
}

// Takes a ground normal into the body's axes on a scale of 32767, the scale that TiltAngle and
// kNearlyLevel expect.
FloatVector BodyNormal(const Matrix& m, const FloatVector& normal) {
  const FloatVector n{float(int32_t(normal.x * 32767.0f)), float(int32_t(normal.y * 32767.0f)),
                      float(int32_t(normal.z * 32767.0f))};
  FloatVector out;
  m.MulVector(out, n);
  return out;
}

// Saturates instead of wrapping, so an oversized turn or throw keeps its sign.
int16_t Clamp16(int64_t v) { return static_cast<int16_t>(std::clamp<int64_t>(v, -32768, 32767)); }

}  // namespace

void TurretCreature::LoadTemplate(const PlaceParams& params, ByteReader& data) {
  HerdCreature::LoadTemplate(params, data);
  // A shorter record leaves the deploy fields unread, and hasTemplate then keeps Deploy from
  // acting.
  hasTemplate = data.Size() >= kTurretTemplateEnd;
  if (!hasTemplate) return;
  deployFlags = data.U16At(kDeployFlagsAt);
  deployedGraphic = data.U16At(kDeployedGraphicAt);
  deployRecord = data.U16At(kDeployRecordAt);
}

// Kind 11 has a side effect: it stores the point and marks it known, so that Deploy can start the
// passenger there.
IntVector& TurretCreature::GetPoint(IntVector& out, const ModelContext& context, uint16_t kind,
                                    const uint16_t* operands) {
  if (kind != 11) return MobileObject::GetPoint(out, context, kind, operands);
  deployPoint = ModelContext_Point(context, operands ? operands[0] : 0);
  templateFlags |= kTurretDeployPointKnown;
  out = {deployPoint.x, deployPoint.y, deployPoint.z};
  return out;
}

int16_t TurretCreature::GetAttribute(uint32_t channel) {
  switch (channel) {
    case 0:
    case 2:
    case 3:
      return 0;
    case 1:
      return turretYaw;
    case 4:
      return gunPitch;
    case 5:
      return static_cast<int16_t>(trackLeft);
    case 6:
      return static_cast<int16_t>(trackRight);
    default:
      return MobileObject::GetAttribute(channel);
  }
}

void TurretCreature::OnCreated() {
  SelectWeaponBySide();
  HerdCreature::OnCreated();
}

void TurretCreature::Update(uint32_t dt) {
  DynamicObject::Update(dt);
  CheckDrowning(dt);
  if (wakeDelay > 0) {
    // The countdown stops at exactly 0 because a negative delay means dormant. The frame that
    // reaches 0 still only integrates motion; thinking starts on the next one.
    wakeDelay = static_cast<int32_t>(std::max<int64_t>(int64_t(wakeDelay) - dt, 0));
    IntegrateMotion(dt, 31);
    return;
  }
  if (wakeDelay < 0) return;
  UpdateBurning(dt);
  Think(dt);
  alertTime = static_cast<uint16_t>(std::max<int32_t>(int32_t(alertTime) - int32_t(dt >> 10), 0));
  SteerCommand steer{0, 0};
  int32_t d = 0;
  if (target) {
    targetState = target->Refresh();
    const ShortVector at = target->GetPosition();
    const ShortVector offset = Creature_Offset(at, position);
    d = Creature_Length(offset);
    if (d != 0) {
      Aim(dt, d, at);
      // Sideways offset as a fraction of the distance in 32768ths: 50 across at distance 100 gives
      // 16384.
      const auto turn = [](int32_t x, int32_t distance) {
        return distance ? static_cast<int32_t>(int64_t(x) * 32768 / distance) : 0;
      };
      // A detour replaces only the steering; Aim above has already turned the turret towards the
      // real target.
      if (detourTarget) {
        detourTarget->Refresh();
        const ShortVector detour = Creature_Offset(detourTarget->GetPosition(), position);
        detourDistance = Creature_Length(detour);
        const LocalOffset local = Creature_ToLocal(matrix, detour);
        steer.speed = local.z / 2;
        if (detourTime > int32_t(dt) && detourDistance > int32_t(scale)) {
          detourTime -= static_cast<int32_t>(dt);
          steer.turn = turn(local.x, detourDistance);
        } else {
          // Out of time or within one scale of the detour point, the detour is dropped and the
          // turn goes back to the target at once.
          AiTarget_Delete(detourTarget);
          detourTarget = nullptr;
          steer.turn = turn(Creature_ToLocal(matrix, offset).x, d);
        }
      } else {
        targetDistance = d;
        const LocalOffset local = Creature_ToLocal(matrix, offset);
        // Half the forward distance still to cover: 1000 ahead with an approach distance of 400
        // asks for 300. Closer than the approach distance the result is negative, which asks for
        // reverse.
        steer.speed = (local.z - approachDistance) / 2;
        steer.turn = turn(local.x, d);
      }
    }
  }
  if (!target || d == 0) {
    // Nothing to aim at: the turret comes back to the front.
    turretYaw = static_cast<int16_t>(turretYaw / 2);
    // Integer halving truncates towards 0, so both angles settle exactly at the front: 5, 2, 1, 0.
    gunPitch = static_cast<int16_t>(gunPitch / 2);
  }
  RunTracks();
  if (weapons) weapons->Update(dt);
  if (target) SteerAroundObstacles(steer, dt);
  Move(dt, steer);
  RunEngine(steer);
}

// Takes the target offset from world to body, turret and gun axes in turn, correcting yaw and
// pitch from the last two. Turning happens at any range; deploying and firing need an engaged
// target within awareness and in state 3.
void TurretCreature::Aim(uint32_t dt, int32_t d, const ShortVector& at) {
  const bool inRange = d < awareness && engaged;
  const ShortVector from = inRange && weapons ? weapons->GetMuzzlePosition(1, this) : position;
  const ShortVector offset = Creature_Offset(at, from);
  IntVector body;
  matrix.MulXYZ(body, offset.x, offset.y, offset.z);

  // Into the turret's axes; the yaw error, never round the back.
  Matrix turret;
  turret.SetIdentity();
  turret.RotateY(turretYaw);
  IntVector t;
  turret.MulXYZ(t, body.x, body.y, body.z);
  int32_t yawError = FullTurnAngle(t.x, t.z);
  // For a target behind the body the shorter way may lead through the rear, which the yaw limit
  // closes. Taking the sign of the body's sideways offset sends the turret round by the front
  // instead.
  if (body.z < 0 && (yawError > 0) != (body.x > 0)) yawError = -yawError;
  // Closes an eighth of the error each call: an error of 8000 turns the turret by 1000.
  turretYaw = static_cast<int16_t>(std::clamp<int32_t>(turretYaw + yawError * 4096 / 32768, -kYawLimit, kYawLimit));

  // Into the gun's axes: the pitch error.
  Matrix gun;
  gun.SetIdentity();
  gun.RotateX(gunPitch);
  IntVector g;
  gun.MulXYZ(g, t.x, t.y, t.z);
  // The height is negated because pitch grows downwards: kPitchUp is the lower bound and
  // kPitchDown the upper.
  const int32_t pitchError = FullTurnAngle(-int64_t(g.y), g.z);
  gunPitch = static_cast<int16_t>(std::clamp<int32_t>(gunPitch + pitchError * 4096 / 32768, kPitchUp, kPitchDown));

  if (!inRange || targetState != 3) return;
  if ((deployFlags & kDeployByRange) && hasTemplate) {
    // Timer states: 0 not started, positive counting down, -1 finished by Deploy. It starts inside
    // three quarters of awareness, for example below 3000 of 4000, with a random 1000 to 2023
    // units of 1024 dt each.
    if (deployTimer == 0 && (flags & kFlagVisible) && 4 * int64_t(d) < 3 * int64_t(awareness)) {
      deployTimer = static_cast<int16_t>(((FixMath_Random() & 0xFFFF) >> 6) + 1000);
    } else if (deployTimer > 0) {
      deployTimer = static_cast<int16_t>(std::max<int32_t>(deployTimer - int32_t(dt >> 10), 0));
      if (deployTimer <= 0) Deploy();
    }
  }
  // Fires only into a cone ahead of the gun: at 1000 forward, less than 500 sideways and less than
  // 1000 up or down. The offsets were measured before this call's turn.
  if (weapons && GunAim_WeaponReady(*weapons) && g.z > 0 && std::abs(2 * int64_t(g.x)) < g.z &&
      std::abs(int64_t(g.y)) < g.z) {
    const ShortVector aim = Creature_Offset(at, weapons->GetMuzzlePosition(1, this));
    if (alertTime != 0)
      weapons->FireWithSpread(this, aim, d, dt);
    else
      weapons->FireAt(this, target, d, aim, dt, false);
  }
}

// Works at most once, and not for side 0. A failed spawn still counts as deployed and still
// changes the graphic.
void TurretCreature::Deploy() {
  if (side == 0 || (templateFlags & kTurretDeployed) || !hasTemplate) return;
  ShortVector start{position.x, Wrap16(int32_t(position.y) + scale), position.z};
  // The stored exit point is refreshed only when the model asks for it, so an unseen vehicle uses
  // the spot one scale above its position.
  if ((flags & kFlagVisible) && (templateFlags & kTurretDeployPointKnown)) start = deployPoint;
  DynamicObject* passenger = nullptr;
  SpawnChild(&passenger, deployRecord, &start);
  if (passenger) {
    const int32_t up = deployFlags & kDeployThrowHigh ? 2 * scale : scale / 2;
    const int32_t forward = deployFlags & kDeployThrowForward ? 2 * scale : 0;
    passenger->AddLocalVelocity({0, Clamp16(up), Clamp16(forward)});
  }
  templateFlags = static_cast<uint16_t>((templateFlags & ~kTurretDeployPointKnown) | kTurretDeployed);
  graphicId = deployedGraphic;
  dirtyMask |= kDirtyGraphic;
  ResolveGraphic();
  aimHeight = 0;
  deployTimer = -1;
}

// Advances both track phases by forward speed and turns them apart by yaw spin. A speed of 300
// with a local yaw spin of 1000 gives m = 16384 and w = 500, so left gains 15884 and right 16884;
// the phases wrap at 16 bits.
void TurretCreature::RunTracks() {
  const int32_t s = matrix.row[2].DotInts(velocity.x, velocity.y, velocity.z);
  IntVector local;
  MulIntVector(local, spin);
  const int32_t m = static_cast<int32_t>(int64_t(s) * 16384 / 300);
  const int32_t w = static_cast<int32_t>((int64_t(local.y) * 16384) >> 15);
  trackLeft = static_cast<uint16_t>(uint32_t(trackLeft) + uint32_t(m - w));
  trackRight = static_cast<uint16_t>(uint32_t(trackRight) + uint32_t(m + w));
}

void TurretCreature::RunEngine(const SteerCommand& steer) {
  ObjectManager* objects = World_Services.objects ? World_Services.objects() : nullptr;
  DynamicObject* camera = objects ? GameObject_FromHandle(objects->camera) : nullptr;
  if (!camera) return;
  // Wrapping each difference measures across the edge of the 16-bit world: 32000 and -32000 are
  // 1536 apart, not 64000.
  const int64_t dx = Wrap16(int32_t(camera->position.x) - position.x);
  const int64_t dy = Wrap16(int32_t(camera->position.y) - position.y);
  const int64_t dz = Wrap16(int32_t(camera->position.z) - position.z);
  if (dx * dx + dy * dy + dz * dz > int64_t(kTurretEngineRangeSquared)) {
    if (loopSound) World_StopSound(loopSound);
    // Clearing the handle lets a new sound start once the camera is back in range.
    loopSound = nullptr;
    return;
  }
  const int32_t v = std::min(std::abs(steer.speed), 1024);
  // Moves a quarter of the way to the wanted level each call, so the sound swells smoothly: at
  // full speed from 32768 towards 40960 the first step reaches 34816.
  engineLevelA += (32768 + 8 * v - engineLevelA) / 4;
  engineLevelB += (32768 + 8 * v - engineLevelB) / 4;
  if (loopSound)
    World_MoveSound(loopSound, &position, uint32_t(engineLevelA), uint32_t(engineLevelB));
  else
    Status_Release(
        World_StartSound(&loopSound, kTurretEngineSound, position, uint32_t(engineLevelA), uint32_t(engineLevelB), 0));
}

void TurretCreature::UpdateControlled(uint32_t dt, const void* control) {
  const SteerCommand steer = MoveUnderControl(dt, control);
  RunTracks();
  RunEngine(steer);
  UpdateBurning(dt);
}

void TurretCreature::Move(uint32_t dt, const SteerCommand& steer) {
  int32_t dt32 = static_cast<int32_t>(dt >> 5);
  GroundContact contact{0, 0, 0};
  FloatVector normal{0, 1, 0};
  // Without life left the body only keeps its tilt to the ground; it gets no drive or steering.
  if (lifeState <= 0) {
    SenseGround(contact, *groundTable, 0, normal);
    if (contact.traction) KeepTilt(normal, contact.traction, dt32);
  } else {
    SenseGround(contact, *groundTable, dt32, normal);
    lastContact = contact, lastNormal = normal;
    if (contact.traction == 0) {
      // Off the ground it still falls.
      IntegrateMotion(dt, 31);
      return;
    }
    KeepTilt(normal, contact.traction, dt32);
    const float up = normal.x * matrix.row[1].x + normal.y * matrix.row[1].y + normal.z * matrix.row[1].z;
    // Drive shrinks with the cosine between the ground normal and the body's up axis, and a body
    // on its side or back gets none. KeepTilt has to run first, since it changes that axis.
    int32_t drive = up > 0 ? static_cast<int32_t>(float(contact.drive) * up) : 0;
    if (drive > 0) {
      if (aiFlags & kDetour) {
        // Avoidance drives half as hard again, capped at 65535, and lengthens dt32 by half. The
        // longer step also reaches Settle, while IntegrateMotion keeps the real dt.
        drive = std::min(drive * 3 / 2, 65535);
        dt32 += static_cast<int32_t>(dt >> 6);
      }
      DriveForward(drive, steer.speed, *speedTable, dt32);
      SteerYaw(drive, steer.turn, *turnTable, dt32, nullptr);
      Steering_LimitSideSlip(*this, drive, dt32, *slipTable);
    }
  }
  if (lifeState < 3 && (flags & kFlagTouchingGround)) Settle(dt32);
  IntegrateMotion(dt, 31);
}

void TurretCreature::KeepTilt(const FloatVector& normal, int32_t traction, int32_t dt32) {
  const uint8_t* map = Landscape_CurrentMap();
  const int32_t h = int32_t(position.y) - (map ? Landscape_GetHeight(map, position.x, position.z) : 0);
  // A scale of 0 gives no limit to keep: only the up axis is steered.
  if (scale > 0 && h < 2 * int32_t(scale)) {
    // The allowed tilt grows with height above the ground: with scale 100, a height of 100 allows
    // 16383, about 90 degrees, and a height of 0 the least tilt.
    const int32_t limit =
        std::max<int32_t>(static_cast<int32_t>(int64_t(h) * 32767 / (2 * int64_t(scale))), kLeastTilt);
    FloatVector n = BodyNormal(matrix, normal);
    if (n.y < kNearlyLevel) {
      // Takes away half of the spin about the axis when it works against the correction, so the
      // body does not tip straight back.
      const auto halveOpposing = [this](int32_t turn, int32_t IntVector::*axis) {
        IntVector local;
        MulIntVector(local, spin);
        const int32_t s = local.*axis;
        if (s != 0 && (s > 0) != (turn > 0)) {
          IntVector add{0, 0, 0};
          add.*axis = -s / 2;
          AddLocalSpin(add);
        }
      };
      const int32_t a = TiltAngle(n.x, n.y);
      if (std::abs(a) > limit) {
        // Turns back only the excess: with limit 1000, a tilt of 3000 gives -2000 and -3000 gives
        // 2000. The X correction below has the opposite sign.
        const int32_t turn = a > 0 ? limit - a : -(a + limit);
        RotateZ(Clamp16(turn));
        halveOpposing(turn, &IntVector::z);
        // The roll has changed the body's axes, so the pitch must be measured from a fresh normal.
        n = BodyNormal(matrix, normal);
      }
      const int32_t b = TiltAngle(n.z, n.y);
      if (std::abs(b) > limit) {
        const int32_t turn = b > 0 ? b - limit : b + limit;
        RotateX(Clamp16(turn));
        halveOpposing(turn, &IntVector::x);
      }
    }
  }
  if (traction != 0) SteerAxisTowards(matrix.row[1], normal, static_cast<int32_t>((int64_t(traction) * dt32) >> 14));
}

void TurretCreature::DyingRun(uint32_t dt) {
  HerdCreature::DyingRun(dt);
  // Lets about one call in eight through to the effects.
  if ((FixMath_Random() & 0xFFFF) >= 8192) return;
  const int32_t r = FixMath_Random() & 0xFFFF;
  const int32_t stage = std::clamp(deathStage, 0, 3);
  // A stage shorter than 65,536 µs counts as one that long.
  const int64_t unit = std::max<int64_t>(stageDurations[stage] >> 16, 1);
  // Time in the stage as a share of its duration in 65536ths, halfway being 32768. Comparing it
  // with the random r shifts the odds as the stage runs.
  const int64_t q = int64_t(behaviourTime) / unit;
  int32_t kind = -1;
  switch (deathStage) {
    case 0:
      kind = r > q ? 8 : 11;
      break;
    case 1:
      // At q = 32768, r below 8192 bursts and blasts, r up to 16384 spawns a single particle, and
      // anything higher does nothing.
      if (r < q / 4) {
        Particle_BurstFromRecord({16, position, 20, 2, 1, 1, 8, 0});
        SmallDeathBlast();
        return;
      }
      if (r > q / 2) return;
      kind = r > q ? 5 : 6;
      break;
    case 2:
      kind = 6;
      break;
    case 3:
      if (r >= q) kind = 6;
      break;
    default:
      break;
  }
  if (kind < 0) return;
  const int16_t vx = static_cast<int16_t>(32 - ((FixMath_Random() & 0xFFFF) >> 11));
  const int16_t vy = static_cast<int16_t>(((FixMath_Random() & 0xFFFF) >> 9) + 64);
  const int16_t vz = static_cast<int16_t>(32 - ((FixMath_Random() & 0xFFFF) >> 11));
  Particle_Spawn(kind, position, {vx, vy, vz}, 0x800);
}

void TurretCreature::DeathStage(uint8_t on) {
  HerdCreature::DeathStage(on);
  if (!on) return;
  // Deploy's own check keeps a passenger already released from coming out twice.
  if (deathStage == 0 && side != 0 && (deployFlags & kDeployWhenDying)) Deploy();
  if (deathStage != 1) return;
  ShortVector debrisAt{position.x, Wrap16(int32_t(position.y) - 50), position.z};
  ShortVector burstAt = position;
  // Stacks four pieces 100 apart: debris at -50, 50, 150 and 250 from the position's height,
  // bursts at 0, 100, 200 and 300.
  for (int i = 0; i < 4; ++i) {
    SpawnChild(nullptr, kTurretDebrisTemplate, &debrisAt);
    Particle_BurstFromRecord({4, burstAt, 20, 2, 1, 1, 8, 0});
    debrisAt.y = Wrap16(int32_t(debrisAt.y) + 100);
    burstAt.y = Wrap16(int32_t(burstAt.y) + 100);
  }
  SmallDeathBlast();
}

GameObject* TurretCreature_Create() { return new TurretCreature; }
