/*
 * Flies the flock creatures: it chooses a behaviour by weighted scores, steers towards that
 * behaviour's target and crashes the creature when it dies. Think picks from the table of
 * behaviours, which set the target, the detour, the ground clearance and the height margin. Update
 * reads these, checks the ground ahead, turns the aim point into pitch, yaw and thrust, fires if
 * the target is in its sights, and leaves the motion to Locomote. A pull-up set by the ground
 * check overrides the target for that update and is cleared by Locomote. Under control, the
 * commands go to Locomote directly, past targets and ground check.
 */
#include "game/creatures/FlockCreature.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>

#include "game/creatures/Behaviours.h"
#include "game/creatures/GunAim.h"
#include "game/creatures/WorkerCreature.h"
#include "game/effects/Trail.h"
#include "game/landscape/Furniture.h"
#include "game/landscape/Landscape.h"
#include "game/landscape/Map.h"
#include "game/machines/Pickup.h"
#include "game/objects/AiTarget.h"
#include "game/objects/ControlRecord.h"
#include "game/objects/Particle.h"
#include "game/objects/WeaponBank.h"
#include "game/objects/WorldServices.h"
#include "game/sound/WorldSound.h"
#include "kit/core/FixMath.h"
#include "kit/core/Resource.h"
#include "kit/model/ModelFormat.h"

namespace {

// The crash where it hits the ground: a blast and a pickup of item 131.
constexpr BlastRecord kCrashBlast{{1000, 9, 0}, 0, 500, 200};
constexpr uint32_t kCrashItem = 131, kCrashItemValue = 500;

int32_t Random16() { return FixMath_Random(); }

// The cast is unchecked; it holds because only this family's behaviour table uses these functions.
FlockCreature& Flock(Creature& c) { return static_cast<FlockCreature&>(c); }

// Saturates where a plain cast would wrap: 40000 becomes 32767, not -25536, so an excess never
// reverses a direction.
int16_t Clamp16(int64_t v) { return static_cast<int16_t>(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX)); }

template <int32_t (*ScoreOp)(Creature&, uint32_t, int32_t), void (*StartOp)(Creature&, uint8_t),
          void (*RunOp)(Creature&, uint32_t), uint32_t (*DurationOp)()>
using FlockBehaviour = FamilyBehaviour<ScoreOp, StartOp, RunOp, DurationOp>;
constexpr auto NoScore = Behaviour_NoScore;
constexpr auto NoRun = Behaviour_NoRun;
// With a zero weight the desire is not asked and the score is 0, bonus included.
int32_t AttackScore(Creature& c, uint32_t isCurrent, int32_t bonus) {
  const uint16_t w = Flock(c).Weight(0);
  return w ? Behaviour_WeightedScore(w, bonus, c.AttackDesire(isCurrent)) : 0;
}
int32_t RunAwayScore(Creature& c, uint32_t, int32_t bonus) {
  return Behaviour_WeightedScore(Flock(c).Weight(1), bonus, std::max(c.fleeRemembered.desire, c.fleeSeen.desire));
}
// The desire is a constant share of awareness, so wandering is the fallback that stronger desires
// have to beat.
int32_t WanderScore(Creature& c, uint32_t, int32_t bonus) {
  return Behaviour_WeightedScore(Flock(c).Weight(4), bonus, c.awareness / 2);
}
int32_t GoingHomeScore(Creature& c, uint32_t, int32_t bonus) {
  const uint16_t w = Flock(c).Weight(2);
  return w ? Behaviour_WeightedScore(w, bonus, c.HomeDesire()) : 0;
}
int32_t HerdingScore(Creature& c, uint32_t, int32_t bonus) {
  return Behaviour_WeightedScore(Flock(c).Weight(3), bonus, c.herdCentre.desire);
}
// EscortDesire also drops the link to a lost object, so with a zero weight that does not happen
// here.
int32_t EscortScore(Creature& c, uint32_t, int32_t bonus) {
  const uint16_t w = Flock(c).Weight(7);
  return w ? Behaviour_WeightedScore(w, bonus, c.EscortDesire()) : 0;
}

constinit const FlockBehaviour<NoScore, [](Creature& c, uint8_t on) { c.DeadStart(on); }, NoRun,
                               Behaviour_NormalDuration>
    Dead{};
constinit const FlockBehaviour<NoScore, [](Creature& c, uint8_t on) { Flock(c).DyingStart(on); },
                               [](Creature& c, uint32_t dt) { Flock(c).DyingRun(dt); }, Behaviour_NormalDuration>
    Dying{};
constinit const FlockBehaviour<AttackScore, [](Creature& c, uint8_t on) { c.AttackStart(on); },
                               [](Creature& c, uint32_t dt) { c.AttackRun(dt); }, Behaviour_NormalDuration>
    Attack{};
constinit const FlockBehaviour<RunAwayScore, [](Creature& c, uint8_t on) { Flock(c).RunAwayStart(on); },
                               [](Creature& c, uint32_t dt) { Flock(c).RunAwayRun(dt); }, Behaviour_NormalDuration>
    RunAway{};
constinit const FlockBehaviour<WanderScore, [](Creature& c, uint8_t on) { c.WanderStart(on); },
                               [](Creature& c, uint32_t dt) { c.WanderRun(dt); }, Behaviour_ShortDuration>
    Wander{};
constinit const FlockBehaviour<GoingHomeScore, [](Creature& c, uint8_t on) { c.GoingHomeStart(on); }, NoRun,
                               Behaviour_HomeDuration>
    GoingHome{};
constinit const FlockBehaviour<HerdingScore, [](Creature& c, uint8_t on) { c.HerdingStart(on); },
                               [](Creature& c, uint32_t dt) { c.HerdingRun(dt); }, Behaviour_ShortDuration>
    Herding{};
constinit const FlockBehaviour<EscortScore, [](Creature& c, uint8_t on) { c.EscortStart(on); },
                               [](Creature& c, uint32_t dt) { c.EscortRun(dt); }, Behaviour_NormalDuration>
    Escort{};

// currentBehaviour is an index into this table, and the destructor uses it too, so the order must
// stay in step with the stored index.
constinit const Behaviour* const kBehaviours[] = {&Dead,   &Dying,     &Attack,  &RunAway,
                                                  &Wander, &GoingHome, &Herding, &Escort};

}  // namespace

GameObject* FlockCreature_Create() { return new FlockCreature; }

FlockCreature::FlockCreature() = default;

FlockCreature::~FlockCreature() {
  // The running behaviour is told to end while the creature's members still exist. The range test
  // covers -1, which stands for no behaviour.
  if (currentBehaviour >= 0 && currentBehaviour < int32_t(std::size(kBehaviours)))
    kBehaviours[currentBehaviour]->Start(*this, 0);
  currentBehaviour = -1;
}

void FlockCreature::LoadTemplate(const PlaceParams& params, ByteReader& data) {
  MobileObject::LoadTemplate(params, data);
  // The weights are read in place of pointing into the template: a loaded
  // block's words need not be aligned for the table.
  if (data.Size() < kTemplateEnd)
    data.Fail("flock creature template of %zu bytes, short of %u", data.Size(), unsigned(kTemplateEnd));
  // The size check above must come first, as these reads go to fixed offsets in the block.
  for (size_t i = 0; i < 9; ++i) weightValues.w[i] = data.U16At(kWeightsAt + 2 * i);
  weights = &weightValues;
}

// Keys below 23 belong to the base classes and 23 is the weight table; anything higher is refused.
bool FlockCreature::SetProperty(uint32_t key, ByteReader& value) {
  if (key < 23) return FlyingCreature::SetProperty(key, value);
  if (key != 23) return false;
  // Nine u16: a shorter value is refused rather than read past.
  if (value.Remaining() < sizeof(FlockWeights)) return false;
  for (uint16_t& w : weightValues.w) w = value.U16();
  weights = &weightValues;
  return true;
}

void FlockCreature::OnCreated() {
  SelectWeaponBySide();
  // The test also guards the division. Weights of 300 for escorting and 200 for attacking give a
  // zeal of 1536, with which the senses raise an attack value of 1000 to 2500.
  if (Weight(0) != 0) {
    escortZeal = int32_t(Weight(7)) * 1024 / Weight(0);
    flags |= 1u << 12;
  }
  DynamicObject::OnCreated();
  if (flags & (1u << 21)) {
    if (const uint8_t* map = Landscape_CurrentMap()) {
      // Lifts a creature placed too low to a quarter of its collision radius above the ground; one
      // already higher is not moved.
      const int32_t lowest = Landscape_GetHeight(map, position.x, position.z) + collisionRadius / 4;
      if (position.y < lowest) position.y = Clamp16(lowest);
    }
  }
}

void FlockCreature::ReactToAttack() { CheckThreats(nullptr, nullptr); }

// The result runs from 0 to just below the weight: weight 100 and a draw of 32768 give 50.
int32_t FlockCreature::RandomScoreBonus() { return static_cast<int32_t>((int64_t(Random16()) * Weight(6)) >> 16); }

void FlockCreature::Think(uint32_t dt) { ThinkFlight(dt, kBehaviours, int32_t(std::size(kBehaviours))); }

// Compares the height expected shortly with the highest ground ahead, asks for a pull-up if it is
// too low, and returns the height to add to the aim point.
int32_t FlockCreature::LookAhead(int32_t steeredY) {
  int32_t highest = HighestGroundAhead(true);
  const FloatVector& forward = matrix.row[2];
  int32_t predicted = position.y;
  if (forward.y < 0) {
    // Nose down, it looks further ahead and keeps a wider margin. At height 1000 with forward.y
    // -0.5 and velocity.y -100 the prediction is 1000 - 256 - 200 = 544; ground at 400 counts as
    // 528, so there is no pull-up yet.
    highest += 128;
    predicted += static_cast<int32_t>(forward.y * 512);
    if (velocity.y < 0) predicted += 2 * velocity.y;
  } else {
    highest += 64;
    if (velocity.y < 0) predicted += velocity.y;
  }
  const uint32_t before = flags;
  if (predicted < highest) {
    pullUp = 1;
    // Between too low and 256 units clear the flag keeps its value, so it does not flicker at the
    // limit.
    flags &= ~kFlagClear;
  } else if (predicted - highest > 256) {
    flags |= kFlagClear;
  }
  // Only a real change in the networked flags marks them for sending.
  if ((flags ^ before) & kNetworkFlags) dirtyMask |= kDirtyFlags;
  // Puts the aim point at least the clearance above the ground ahead: with clearance 200, ground
  // 400 and a target at 100, 500 is added. The height margin is the least it returns.
  return std::max(groundClearance + highest - steeredY, heightMargin);
}

void FlockCreature::Update(uint32_t dt) {
  Heading heading;
  if (!BeginFlight(dt, 1, 0, false, heading)) return;
  const ShortVector steered = heading.point;
  int64_t distance = heading.distance;
  const bool steers = target || detourTarget;

  // This must run before the pull-up test below, since it is what sets pullUp. With avoidGround
  // off, as when dying, no pull-up is started here.
  const int32_t h = avoidGround ? LookAhead(steered.y) : heightMargin;
  IntVector local{0, 0, 0};
  int32_t thrust = 0;
  if (pullUp) {
    const FloatVector& f = matrix.row[2];
    // The target is ignored: the aim is a point along the level part of the heading and 4000 up,
    // turned into the creature's own axes.
    matrix.MulXYZ(local, static_cast<int32_t>(f.x * 2048), 4000, static_cast<int32_t>(f.z * 2048));
    thrust = f.y < 0 ? 65536 : 65535;
    distance = 4000;
  } else if (steers) {
    const ShortVector o = Creature_Offset(steered, position);
    // The height is added before the rotation, because it is meant along the world's vertical, not
    // the creature's.
    matrix.MulXYZ(local, o.x, o.y + h, o.z);
    if (2 * int64_t(local.z) > distance)
      thrust = 65535;
    else if (distance == 0)
      thrust = 0;
    else
      thrust = static_cast<int32_t>((int64_t(local.z) * local.z / 2) / distance);
  }
  // Kept after the update: AttackRun reads its z to tell when the target is close ahead.
  steering = {Clamp16(local.x), Clamp16(local.y), Clamp16(local.z)};

  // Firing: the target close, in its sights, the weapon ready.
  if (weapons && target && distance < awareness && engaged && targetState == 3 && GunAim_WeaponReady(*weapons) &&
      local.z > 0 && std::abs(2 * int64_t(local.x)) < local.z && std::abs(int64_t(local.y)) < local.z)
    weapons->FireAt(this, target, static_cast<int32_t>(distance), steering, dt, false);

  int32_t pitch = 0, yaw = 0;
  if (distance != 0) {
    if (local.z <= 0 && !pullUp) {
      // With the point behind, it turns fully to the side the point lies on and pitches gently, at
      // most 4096. A local y of 750 at distance 5000 gives -2048, negative being up.
      yaw = local.x > 0 ? 32768 : -32768;
      const int64_t d = std::min<int64_t>(distance, 1500);
      if (std::abs(int64_t(local.y)) > d)
        pitch = local.y <= 0 ? 4096 : -4096;
      else
        pitch = static_cast<int32_t>(-(int64_t(local.y) << 12) / d);
    } else {
      // Ahead, the yaw is in proportion to the side offset: 500 at distance 1000 gives 16384.
      yaw = static_cast<int32_t>((int64_t(local.x) << 15) / distance);
      // Distance counts as 2000 at most, so a far target's height still has an effect: a local y
      // of 500 then gives a pitch of -8192.
      const int64_t d = std::min<int64_t>(distance, 2000);
      if (std::abs(int64_t(local.y)) > d)
        pitch = local.y <= 0 ? 32767 : -32767;
      else
        pitch = static_cast<int32_t>(-(int64_t(local.y) << 15) / d);
    }
  }
  Locomote(dt, pitch, yaw, thrust);

  // The engine's hum while the camera is near.
  if (World_Services.viewDistanceSquared && World_Services.viewDistanceSquared(position) <= kHumRangeSquared) {
    // The first update in range starts the loop; later ones move it along and adjust it by the
    // forward speed.
    if (!loopSound) {
      Status_Release(World_StartSound(&loopSound, kEngineSound, position, 4096, 2048, 1));
    } else {
      const int32_t f = static_cast<int32_t>(float(velocity.x) * matrix.row[2].x + float(velocity.y) * matrix.row[2].y +
                                             float(velocity.z) * matrix.row[2].z);
      World_MoveSound(loopSound, &position, static_cast<uint32_t>((f + 1024) * 16),
                      static_cast<uint32_t>(f * 8 + 2048));
    }
  } else if (loopSound) {
    World_StopSound(loopSound);
    // Cleared so that the sound starts afresh when the camera comes near again.
    loopSound = nullptr;
  }
}

void FlockCreature::Locomote(uint32_t dt, int32_t pitch, int32_t yaw, int32_t thrust) {
  // The time step in two scales, both used with a shift by 15: a dt of 32768 gives t 1024 and d4
  // 2048, so drag takes a sixteenth of the sideways speed.
  const auto t = static_cast<int32_t>(dt >> 5);
  const int64_t d4 = dt >> 4;
  IntVector lv, ls;
  // Speed and spin are worked on in the creature's own axes and turned back into the world's at
  // the end.
  matrix.MulXYZ(lv, velocity.x, velocity.y, velocity.z);
  matrix.MulXYZ(ls, spin.x, spin.y, spin.z);
  int64_t vx = lv.x, vy = lv.y, vz = lv.z, sx = ls.x, sy = ls.y, sz = ls.z;
  // Drag; lost climb becomes forward speed.
  vx -= (vx * d4) >> 15;
  // Drag on vertical speed is not lost: at that step a vy of 800 drops by 50 and the forward speed
  // gains 50, whether it climbs or falls.
  const int64_t dv = (vy * d4) >> 15;
  vy -= dv;
  vz += std::abs(dv);
  vz += Steering_SpeedStep(*this, static_cast<int32_t>(vz), thrust, kSpeedTable, t);
  const FloatVector& up = matrix.row[1];
  const FloatVector& forward = matrix.row[2];
  // Lift comes from forward speed, only while upright, and is capped by time: at dt 32768 a vz of
  // 1000 would give 31 but is held to 24.
  if (up.y > 0) vy += std::min<int64_t>((vz * t) >> 15, (3 * int64_t(dt)) >> 12);
  // Weathervane.
  sy += ((vx << 7) * t) >> 15;
  sx -= ((vy << 7) * t) >> 15;
  // Spin damping.
  const int64_t k = (sy * (int64_t(t) << 14)) >> 31;
  sy -= k;
  sz -= k;
  // Pitch levelling, harder against the present pitch spin.
  int32_t a = FixMath_ArcSin15(std::clamp(static_cast<int32_t>(forward.y * 32768), -32767, 32767));
  // Upside down, the angle is folded past the vertical, 8192 becoming 24576, so that levelling
  // goes on through the full half turn.
  if (up.y < 0) a = a > 0 ? 32768 - a : -32768 - a;
  int64_t level = (int64_t(a) * t) >> 15;
  if (level * sx < 0) level *= 2;
  sx += level;
  int64_t b = RollLevelling(yaw, t);
  if (b * sz < 0) b *= 2;
  sz += b;
  // The commands; banking into the turn.
  const auto ci = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
  sy += Steering_TurnStep(ci(sy), kYawTable, yaw, t);
  // The roll command is twice the yaw with the opposite sign, which banks the creature into its
  // turn.
  sz += Steering_TurnStep(ci(sz), kYawTable, ci(-2 * int64_t(yaw)), t);
  sx += Steering_TurnStep(ci(sx), pullUp ? kSteepPitchTable : kPitchTable, pitch, t);
  // Cleared only after the pitch table above has been chosen by it; each update must ask for the
  // pull-up again.
  pullUp = 0;
  IntVector wv, ws;
  matrix.TransposeMulXYZ(wv, ci(vx), ci(vy), ci(vz));
  matrix.TransposeMulXYZ(ws, ci(sx), ci(sy), ci(sz));
  // Velocity is stored in 16 bits, so it saturates here; spin keeps its full width.
  velocity = {Clamp16(wv.x), Clamp16(wv.y), Clamp16(wv.z)};
  spin = ws;
  IntegrateMotion(dt, 25);
  // The trail is held by handle and may be gone, in which case a new one is made. Its first point
  // is added at the next update, and a failed creation is simply tried again.
  if (Trail* trail = Trail_FromHandle(trailHandle)) {
    trail->AddPoint(dt, position);
  } else if (Trail* made = Trail_Create(handle)) {
    trailHandle = made->handle;
  }
}

// Rolls the wings level, less so the harder it turns, so that this does not fight the banking.
// With row[0].y 0.5 and t 1024, a yaw of 0 gives -2048, a yaw of 32768 gives -1024 and a yaw of
// 65536 gives 0. Upside down the effect doubles.
int64_t FlockCreature::RollLevelling(int32_t yaw, int32_t t) const {
  const int64_t b =
      (((int64_t(std::abs(yaw)) - 65535) * static_cast<int64_t>(matrix.row[0].y * 32768)) >> 14) * t >> 15;
  return matrix.row[1].y < 0 ? 2 * b : b;
}

void FlockCreature::UpdateControlled(uint32_t dt, const void* control) {
  // The pointer is taken to be a ControlRecord without a check, so the caller must pass one.
  const auto& c = *static_cast<const ControlRecord*>(control);
  wakeDelay = 0;
  int32_t thrust;
  if (c.thrust != 0) {
    thrust = c.thrust > 0 ? 0x7FFFF : -32767;
  } else {
    // With no thrust command it asks for its present forward speed, so releasing the control does
    // not brake.
    thrust = static_cast<int32_t>(float(velocity.x) * matrix.row[2].x + float(velocity.y) * matrix.row[2].y +
                                  float(velocity.z) * matrix.row[2].z);
  }
  // Only the sign of lift and steer counts, and both are reversed: a positive lift gives a
  // negative pitch, which is up.
  const int32_t pitch = c.lift == 0 ? 0 : (c.lift < 0 ? 0x7FFFF : -32767);
  const int32_t yaw = c.steer == 0 ? 0 : (c.steer < 0 ? 65536 : -65536);
  Locomote(dt, pitch, yaw, thrust);
}

void FlockCreature::AttackStart(uint8_t on) {
  if (!on) return;
  label = "Attack";
  TargetSlot* slot = Creature_StrongerAttackSlot(*this);
  // Without a target another choice is asked for at once and the present target stays.
  if (!slot) {
    aiFlags |= kReselect;
    return;
  }
  behaviourTimer = 2000000 + Random16() * 16;
  Creature_SetTarget(*this, slot->target->Clone());
  // Only a target with an object behind it counts as engaged, and Update fires only when engaged;
  // a bare position is flown to but not shot at.
  engaged = target->GetObject() ? 1 : 0;
}

void FlockCreature::AttackRun(uint32_t dt) {
  if (pullUp) return;
  heightMargin = 200;
  // Close in it flies lower, which brings it nearer the target's level; further off it keeps more
  // height.
  groundClearance = targetDistance <= 1000 ? 350 : 600;
  if (behaviourTimer > int64_t(dt) && targetState >= 3) {
    behaviourTimer -= static_cast<int32_t>(dt);
  } else {
    // The shorter interval of 1.0 to 2.05 s stays only if there is nothing to attack; a filled
    // slot replaces it with 2.0 to 3.05 s.
    behaviourTimer = 1000000 + Random16() * 16;
    if (TargetSlot* slot = Creature_StrongerAttackSlot(*this)) {
      behaviourTimer = 2000000 + Random16() * 16;
      DynamicObject* theirs = slot->target->GetObject();
      DynamicObject* ours = target ? target->GetObject() : nullptr;
      // Objects are compared rather than target records, so two targets on the same object count
      // as one and cause no change.
      if (theirs != ours) {
        // Only a target a quarter nearer takes the present one's place.
        if (slot->target->Refresh() > 1 &&
            4 * int64_t(Creature_Length(Creature_Offset(slot->target->GetPosition(), position))) <
                3 * int64_t(targetDistance))
          Creature_SetTarget(*this, slot->target->Clone());
      }
    } else {
      aiFlags |= kReselect;
    }
  }
  if (detourTarget) {
    // The pass ends at the next update once well away from the target.
    if (targetDistance > awareness / 2) detourTime = 1;
    // During a pass no new one is started; the detour point must be done with first.
    return;
  }
  if (steering.z < int32_t(flyThroughRange) && targetDistance < 2 * int64_t(flyThroughRange) && target) {
    // A pass: through a point 8192 ahead along the flight, at the target's
    // height.
    groundClearance = 750;
    heightMargin = 500;
    // At least 1, so flying straight up or hovering does not divide by zero below.
    const int64_t s = std::max<int64_t>(
        FixMath_Sqrt64(static_cast<uint64_t>(int64_t(velocity.x) * velocity.x + int64_t(velocity.z) * velocity.z)), 1);
    // Scales the level velocity to a length of 8192: 300 and 400 have the length 500 and give 4915
    // and 6553. Up to 4095 is added at random so that passes differ.
    const int64_t px = position.x + (int64_t(velocity.x) << 13) / s + Random16() / 16;
    const int64_t pz = position.z + (int64_t(velocity.z) << 13) / s + Random16() / 16;
    // x and z are cut to 16 bits on purpose, without clamping, so a point past the map's edge
    // comes in on the other side.
    const ShortVector pass{static_cast<int16_t>(px), target->GetPosition().y, static_cast<int16_t>(pz)};
    AiTarget_Delete(detourTarget);
    detourTarget = new PointAiTarget(pass);
    // 3.0 to 4.05 s, unless the distance ends the pass sooner.
    detourTime = (Random16() + 187500) * 16;
  }
}

void FlockCreature::RunAwayStart(uint8_t on) {
  if (!on) return;
  label = "Run Away";
  Creature_SetTarget(*this, new PointAiTarget(position));
  // The zero timer makes the first run look for a flee point at once.
  behaviourTimer = 0;
  // Stops the firing in Update, which needs the creature engaged.
  engaged = 0;
  groundClearance = heightMargin = 500;
}

void FlockCreature::RunAwayRun(uint32_t dt) {
  if (behaviourTimer > int64_t(dt) && targetState >= 3) {
    behaviourTimer -= static_cast<int32_t>(dt);
    return;
  }
  behaviourTimer = 2000000 + Random16() * 16;
  ShortVector point = position;
  // Without a point to flee to there is nothing to run from, so another behaviour is asked for.
  // With one, the shorter interval of 1.0 to 2.05 s is set below.
  if (!Creature_FleePoint(*this, point)) {
    aiFlags |= kReselect;
    return;
  }
  behaviourTimer = 1000000 + Random16() * 16;
  // It dives to its ground clearance and flees low.
  point.y = -5000;
  Creature_MovePoint(target, point);
}

void FlockCreature::DyingStart(uint8_t on) {
  if (!on) return;
  label = "Dying";
  Creature_SetTarget(*this, new PointAiTarget(position));
  // Turns off the check that would pull it up before the ground, so that it can come down and
  // crash.
  avoidGround = 0;
  heightMargin = 0;
}

void FlockCreature::DyingRun(uint32_t dt) {
  // A creature that has not hit the ground in this time is ended here, without the crash's blast
  // and pickup.
  if (behaviourTime > kDyingTime) {
    SetLifeState(nullptr, NoObjectHandle, 0);
    return;
  }
  EmitSmoke(dt);
  // The point is kept far below its present position, so it goes on diving wherever it drifts.
  Creature_MovePoint(target, {position.x, -5000, position.z});
}

void FlockCreature::CollideLandscape(const LandscapeContact& contact) {
  // Dying or dead it crashes, once: a removed one makes nothing more.
  if (lifeState != 3 && lifeState > 0) {
    Particle_BurstFromRecord({16, position, 20, 2, 1, 1, 8, 0});
    // A ghost leaves out the explosion, but the particles, the pickup and the change of state
    // still follow.
    if (!(flags & kFlagGhost)) World_Services.explode(kCrashBlast, position, handle, true);
    Pickup_Spawn(kCrashItem, kCrashItemValue, position);
    SetLifeState(nullptr, NoObjectHandle, 0);
  }
  // The base handles the contact in every case, and last, after the crash has used the position.
  DynamicObject::CollideLandscape(contact);
}
