#include "game/objects/MobileObject.h"

#include <cstdlib>

#include "game/base/DrawContext.h"
#include "game/base/GameClock.h"
#include "game/landscape/Landscape.h"
#include "game/landscape/Map.h"
#include "game/objects/AiTarget.h"
#include "game/objects/SurfaceProbe.h"
#include "game/objects/WeaponBank.h"
#include "game/objects/WorldServices.h"
#include "game/sound/SoundEffect.h"
#include "game/sound/WorldSound.h"
#include "kit/core/FixMath.h"

namespace {

// The mobile block's offsets in the template data and its end.
constexpr size_t kWeaponSetAt = 68, kSecondMountAt = 72, kAwarenessAt = 74, kDeathStyleAt = 76, kNoisesAt = 80,
                 kMobileBlockEnd = 88;

int32_t Dot(const ShortVector& v, const FloatVector& axis) {
  return static_cast<int32_t>(float(v.x) * axis.x + float(v.y) * axis.y + float(v.z) * axis.z);
}

// The axis times the amount, each part truncated.
ShortVector Along(const FloatVector& axis, int64_t amount) {
  const float a = static_cast<float>(amount);
  return {Wrap16(static_cast<int64_t>(axis.x * a)), Wrap16(static_cast<int64_t>(axis.y * a)),
          Wrap16(static_cast<int64_t>(axis.z * a))};
}

int32_t Clamp32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// One weapon of a set: kind, muzzle speed, sound, shots a volley, interval
// between volleys and a mount's cooldown; every other word is 0.
struct SetWeapon {
  int16_t kind, speed, sound, shots;
  uint32_t interval, cooldown;
};
struct WeaponSet {
  int32_t count;
  SetWeapon weapons[2];
  int32_t spread;  // aim spread, 16.16 per unit of distance
  int32_t pause;   // random pause after a full volley, microseconds
};
constexpr WeaponSet kWeaponSets[kMobileWeaponSetCount] = {
    {2, {{2, 3000, 57, 2, 150000, 100000}, {5, 3000, 57, 2, 150000, 100000}}, 8000, 150000},
    {2, {{3, 4000, 57, 1, 250000, 100000}, {6, 4000, 57, 1, 250000, 100000}}, 3000, 150000},
    {1, {{9, 2000, 57, 1, 1000000, 100000}, {}}, 4000, 150000},
    {2, {{2, 3000, 57, 1, 250000, 0}, {5, 3000, 57, 1, 250000, 0}}, 2500, 0},
    {2, {{3, 4000, 57, 1, 500000, 100000}, {6, 4000, 57, 1, 500000, 100000}}, 1500, 0},
    {2, {{4, 4000, 57, 2, 250000, 100000}, {7, 4000, 57, 2, 250000, 100000}}, 500, 0},
    {1, {{15, 2500, 57, 1, 250000, 100000}, {}}, 0, 2000000},
    {1, {{14, 2500, 57, 1, 500000, 100000}, {}}, 0, 2000000},
    {1, {{26, 2500, 57, 1, 150000, 100000}, {}}, 0, 2000000},
    {1, {{29, 1000, 57, 1, 75000, 100000}, {}}, 2560, 5000000},
    {1, {{31, 1500, 63, 1, 125000, 100000}, {}}, 8000, 500000},
    {1, {{30, 1500, 63, 1, 125000, 100000}, {}}, 8000, 500000},
    {2, {{3, 3000, 57, 2, 200000, 100000}, {6, 3000, 57, 2, 200000, 100000}}, 4000, 250000},
};

// The per-step limit of a table's rate: rate x dt32 >> 15 as the 16-bit
// word it is kept in.
int64_t StepLimit(int32_t rate, int32_t dt32) { return static_cast<int16_t>((int64_t(rate) * dt32) >> 15); }

// The turn rate a wanted turn asks for: in proportion up to the point where
// the table's acceleration would take as long as the turn, the top rate
// beyond it, with the wanted turn's sign.
int64_t TargetTurnRate(int32_t wanted, const TurnTable& table) {
  if (table.rate == 0 || wanted == 0) return 0;
  const int64_t w = (int64_t(wanted) << 10) / table.rate;
  const int64_t wmax = table.acceleration != 0 ? (int64_t(table.rate) << 10) / table.acceleration : 0;
  int64_t size = table.rate;
  if (std::llabs(w) <= wmax) size = wmax == 0 ? 0 : int64_t(table.rate) * std::llabs(w) / wmax;
  return wanted < 0 ? -size : size;
}

// Whether a change of rate turns the present one round.
bool Reverses(int64_t diff, int64_t current) { return (diff < 0 && current > 0) || (diff > 0 && current < 0); }

// A speed in 1/4096 of the scale, held to the table's range.
int64_t ScaledSpeed(int64_t speed, int64_t scale, const SpeedTable& table) {
  return std::max<int64_t>(std::min<int64_t>((speed << 12) / scale, table.forward), table.reverse);
}

}  // namespace

MobileObject::MobileObject() {
  dirtyMask |= kDirtyFlags;
  side = 1;
  int32_t minimum = 0, maximum = 0;
  World_Services.variationRange(minimum, maximum);
  // The shift is 15: the count reaches 2 x max - min - 1.
  const int64_t r = FixMath_Random() & 0xFFFF;
  const int16_t n = Wrap16(minimum + ((r * (maximum - minimum)) >> 15));
  variationMask = n < 1 ? 0 : static_cast<uint16_t>(n >= 16 ? 0xFFFFu : (1u << n) - 1);
}

MobileObject::~MobileObject() {
  AiTarget_Delete(target);
  AiTarget_Delete(detourTarget);
  weapons.reset();
  if (loopSound) World_StopSound(loopSound);
}

void MobileObject::LoadTemplate(const PlaceParams& params, ByteReader& data) {
  DynamicObject::LoadTemplate(params, data);
  ReadTemplate(data);
}

void MobileObject::ReadTemplate(ByteReader& data) {
  // Templates made before the mobile block keep its defaults.
  if (data.Size() < kMobileBlockEnd) return;
  weaponSet = static_cast<uint8_t>(data.At(kWeaponSetAt, 1).U8() & 0x7F);
  if (data.U16At(kSecondMountAt) != 0) weaponSet |= kSecondMount;
  awareness = static_cast<int16_t>(data.U16At(kAwarenessAt));
  deathStyle = data.U32At(kDeathStyleAt);
  idleNoiseA = static_cast<int16_t>(data.U16At(kNoisesAt));
  idleNoiseB = static_cast<int16_t>(data.U16At(kNoisesAt + 2));
  attackNoise = static_cast<int16_t>(data.U16At(kNoisesAt + 4));
  deathNoise = static_cast<int16_t>(data.U16At(kNoisesAt + 6));
}

IntVector& MobileObject::GetPoint(IntVector& out, const ModelContext& context, uint16_t kind,
                                  const uint16_t* operands) {
  if (kind != 2 && kind != 3) return DynamicObject::GetPoint(out, context, kind, operands);
  const ShortVector p = ModelContext_Point(context, operands ? operands[0] : 0);
  if (kind == 2) {
    if (WeaponBank* bank = GetWeaponBank()) bank->SetMountPosition(this, operands ? operands[1] : 0, p);
    out = {p.x, p.y, p.z};
    return out;
  }
  // On the ground or water along the up axis, then raised by the reach.
  const int32_t reach = operands ? static_cast<int16_t>(operands[1]) : 0;
  const FloatVector& up = matrix.row[1];
  ShortVector on;
  Landscape_ProbeSurfaceOnLine(on, p, up, reach / 4, 1);
  const ShortVector raised = Along(up, reach);
  out = {Wrap16(on.x + raised.x), Wrap16(on.y + raised.y), Wrap16(on.z + raised.z)};
  return out;
}

int16_t MobileObject::GetAttribute(uint32_t channel) { return channel == 9 ? static_cast<int16_t>(variationMask) : 0; }

bool MobileObject::SetProperty(uint32_t key, ByteReader& value) {
  if (key < 16) return DynamicObject::SetProperty(key, value);
  switch (key) {
    case 16:
      return true;
    case 17:
      awareness = value.U16();
      return true;
    case 18: {
      const uint32_t seconds = value.U32();
      wakeDelay = static_cast<int32_t>(0u - seconds);
      if (seconds != 0) flags |= (1u << 21) | (1u << 26);
      return true;
    }
    default:
      return false;
  }
}

void MobileObject::OnCollide(DynamicObject*, const ShortVector&, const ShortVector&) { Wake(); }

void MobileObject::TakeDamage(int16_t amount, const DamageRecord* record, ObjectHandle attacker) {
  Wake();
  if (amount == 0 || (lifeState != 3 && lifeState != 2)) return;
  // A heal flashes by its size too: a negative product would wrap the
  // timer to most of its range.
  StartDamageFlash(amount);
  DynamicObject::TakeDamage(amount, record, attacker);
}

void MobileObject::Wake() {
  if (wakeDelay < 0) wakeDelay = static_cast<int32_t>(std::min<int64_t>(-int64_t(wakeDelay) * 1000, INT32_MAX));
  flags &= ~kDormantFlags;
}

void MobileObject::AlignUpAxis(const FloatVector& direction, int32_t strength, int32_t dt32) {
  if (strength == 0) return;
  SteerAxisTowards(matrix.row[1], direction, Clamp32((int64_t(strength) * dt32) >> 14));
}

void MobileObject::DriveForward(int32_t drive, int32_t wanted, const SpeedTable& table, int32_t dt32) {
  // Without a scale there is no speed to drive at.
  if (scale == 0) return;
  const FloatVector& forward = matrix.row[2];
  const int64_t t = ScaledSpeed(wanted, scale, table);
  const int64_t cur = (int64_t(Dot(velocity, forward)) << 12) / scale;
  int64_t delta = t - cur;
  if (delta == 0) return;
  if (delta < 0) {
    int64_t limit = StepLimit(table.braking, dt32);
    if (table.reverse < 0) {
      const int64_t m = std::min<int64_t>(cur, 0);
      if (m > table.reverse) limit += (table.reverse - m) * limit / table.reverse;
    }
    delta = std::max(delta, -limit);
  } else {
    int64_t limit = StepLimit(table.acceleration, dt32);
    const int64_t m = std::max<int64_t>(cur, 0);
    if (m < table.forward && table.forward != 0) limit += (table.forward - m) * limit / table.forward;
    delta = std::min(delta, limit);
  }
  AddVelocity(Along(forward, (((delta * drive) >> 16) * scale) >> 12));
}

void MobileObject::SteerYaw(int32_t drive, int32_t wanted, const TurnTable& table, int32_t dt32,
                            const FloatVector* axis) {
  if (drive == 0) return;
  const int64_t r = TargetTurnRate(wanted, table);
  IntVector local;
  MulIntVector(local, spin);
  const int64_t current = local.y;
  int64_t diff = r - current;
  int64_t limit = (StepLimit(table.acceleration, dt32) * drive) >> 16;
  // Reversing a turn goes half as fast again.
  if (Reverses(diff, current)) limit = limit * 6 / 4;
  limit = std::llabs(limit);
  diff = std::clamp(diff, -limit, limit);
  const int32_t d = Clamp32(diff);
  if (axis) {
    AddSpin({static_cast<int32_t>(axis->x * float(d)), static_cast<int32_t>(axis->y * float(d)),
             static_cast<int32_t>(axis->z * float(d))});
  } else {
    AddLocalSpin({0, d, 0});
  }
}

void MobileObject::Draw(RenderView& view) {
  DynamicObject::Draw(view);
  if (!(flags & kFlagShotsPending)) return;
  WriteFlags(flags & ~kFlagShotsPending);
  if (weapons && weapons->Pending()) weapons->ProcessShots(this);
}

bool MobileObject::Validate() {
  weapons.reset();
  weaponDefinitions.reset();
  const int32_t set = weaponSet & 0x7F;
  if (set >= 1 && set <= kMobileWeaponSetCount) {
    const WeaponSet& row = kWeaponSets[set - 1];
    weaponDefinitions.reset(new WeaponDefinition[size_t(row.count)]{});
    for (int32_t i = 0; i < row.count; ++i) {
      const SetWeapon& w = row.weapons[i];
      WeaponDefinition& d = weaponDefinitions[i];
      d.kind = w.kind;
      d.launchSpeed = w.speed;
      d.sound = w.sound;
      d.shotsPerVolley = w.shots;
      d.interval = w.interval;
      d.mountCooldown = w.cooldown;
    }
    weapons = WeaponBank::Create((weaponSet & kSecondMount) ? 2 : 1, row.count, 0, weaponDefinitions.get());
    if (weapons) {
      weapons->spread = row.spread;
      weapons->jitter = row.pause;
      weapons->aimWithLead = 1;
    } else {
      weaponDefinitions.reset();
    }
  }
  SelectWeaponBySide();
  return true;
}

void MobileObject::SelectWeaponBySide() {
  if (!weapons || (flags & (1u << 13)) || weapons->primaryCount < 1) return;
  weapons->currentPrimary = static_cast<int8_t>(side == 3 || side == 18 ? 0 : 1 % weapons->primaryCount);
}

bool MobileObject::SetHidden(uint8_t hidden) {
  SetInDrawList(static_cast<int8_t>(hidden) < 1);
  classByte = hidden;
  return true;
}

int32_t MobileObject::HandleSignal(DynamicObject*, uint32_t, int32_t code, intptr_t) {
  if (code == 13) alertTime = std::max<uint16_t>(alertTime, 8000);
  return 0;
}

int32_t MobileObject::ProximityScore(uint64_t squaredDistance) const {
  return Clamp32(int64_t(awareness) - FixMath_Sqrt64(squaredDistance));
}

void MobileObject::SenseGround(GroundContact& contact, const GroundTable& g, int32_t push, FloatVector& normal) {
  const uint8_t* map = Landscape_CurrentMap();
  const int32_t ground = Landscape_GetHeight(map, position.x, position.z);
  int32_t surface = ground;
  // A swimmer takes the water for its ground where it lies above the
  // ground, waves and all.
  if (swims && map) {
    const int32_t water =
        Water_GetSurfaceHeight(map, position.x, position.z, GameClock.ticks, Level_WavesFlag(), Wrap16(ground));
    if (water > ground) surface = water;
  }
  if (surface != ground)
    normal = {0, 1, 0};
  else
    GetGroundNormal(normal);
  // Without a scale there is no depth to measure in; one unit stands in.
  const int64_t s = std::max<int32_t>(scale, 1);
  const auto depth = [&](int32_t from) { return (int64_t(float(int32_t(position.y) - from) * normal.y) << 12) / s; };
  int64_t d = depth(surface);
  groundGrip = Clamp32((d * 100) >> 12);
  int64_t traction = d > 5734 ? 0 : d > 0 ? 16383 + (5734 - d) * 16384 / 5734 : 65535;
  const int64_t rest = d > 0 && d <= 5734 ? 65535 - traction : 0;
  int64_t support = 0;
  if (d < g.springNone) {
    bool underwater = false;
    if (d > g.springFull) {
      support = g.spring + (g.springNone - d) * g.spring / (g.springNone - g.springFull);
      traction += (g.springNone - d) * rest / (g.springNone - g.springFull);
    } else {
      support = 2 * int64_t(g.spring);
      traction = 65535;
      // The floor: a swimmer deep in the water measures again from the
      // ground under it; one near the surface is not checked.
      bool check = true;
      int64_t floor = d;
      int32_t from = surface;
      if (swims) {
        check = d < g.lowest;
        if (check) {
          underwater = d < 0;
          floor = depth(ground);
          from = ground;
        }
      }
      if (check && push != 0 && floor < g.lowest) {
        position.y = Wrap16(((int64_t(g.lowest) * scale) >> 12) + from);
        if (velocity.y < 0) velocity.y = Wrap16(-(velocity.y / 4));
        d = g.lowest;
      }
    }
    if (traction != 0) {
      // Moving away from the surface the spring gives less, into it more.
      const int64_t vn = int64_t(Dot(velocity, normal)) << 12;
      if (vn > 0 && !underwater)
        support = (support << 12) / ((vn >> 8) + 4096);
      else if (vn < 0)
        support = (support * (std::min<int64_t>(-vn / s, 4096) + 4096)) >> 12;
      if (push != 0) AddVelocity(Along(normal, (support * push) >> 15));
    }
  }
  const int64_t drive = d <= g.driveFull   ? 65535
                        : d >= g.driveNone ? 0
                                           : (g.driveNone - d) * 65535 / (g.driveNone - g.driveFull);
  contact.support = static_cast<int16_t>(std::clamp<int64_t>(support, INT16_MIN, INT16_MAX));
  contact.traction = static_cast<int32_t>(std::clamp<int64_t>(traction, 0, 65535));
  contact.drive = static_cast<int32_t>(drive);
}

void MobileObject::ControlsToSteering(SteerCommand& out, const SpeedTable& table, uint32_t,
                                      const ControlRecord& controls) const {
  // The keys ask for full speed either way; the stick past its dead zone a
  // share of the top speed that way; with neither the speed stays.
  constexpr int64_t kSpeedDeadZone = 8192, kTurnDeadZone = 2501;
  if (controls.lift != 0) {
    out.speed = controls.lift > 0 ? 0x7FFFF : -32767;
  } else if (controls.thrust != 0) {
    out.speed = controls.thrust < 0 ? 0x7FFFF : -32767;
  } else if (controls.analogue && std::llabs(int64_t(controls.axisY)) > kSpeedDeadZone) {
    const int64_t v = controls.axisY;
    const int64_t top = (int64_t(scale) * (v < 0 ? table.reverse : table.forward)) >> 12;
    out.speed = Clamp32((std::llabs(v) - kSpeedDeadZone) * top / (7 * kSpeedDeadZone));
  } else {
    out.speed = Dot(velocity, matrix.row[2]);
  }
  if (controls.steer != 0)
    out.turn = controls.steer < 0 ? 65536 : -65536;
  else if (controls.analogue && std::llabs(int64_t(controls.axisX)) >= kTurnDeadZone)
    out.turn = controls.axisX;
  else
    out.turn = 0;
}

int32_t ProximityScorer::Score(DynamicObject*, uint64_t squaredDistance) const {
  return holder.ProximityScore(squaredDistance);
}

void Steering_LimitSideSlip(MobileObject& object, int32_t drive, int32_t dt32, const SlipTable& table) {
  const FloatVector& right = object.matrix.row[0];
  const int64_t lateral = Dot(object.velocity, right);
  if (lateral == 0) return;
  const int64_t limit = ((int64_t(table.limit) >> 5) * drive) >> 16;
  int64_t correction = lateral;
  if (std::llabs(lateral) > limit) {
    // Sliding: the correction takes off its rate, never more than the
    // sideways speed (which would turn the slide round).
    const int64_t c = std::min<int64_t>((StepLimit(table.correction, dt32) * drive) >> 16, std::llabs(lateral));
    correction = lateral > 0 ? c : -c;
  }
  object.AddVelocity(Along(right, -correction));
}

int32_t Steering_SpeedStep(const MobileObject& object, int32_t current, int32_t wanted, const SpeedTable& table,
                           int32_t dt32) {
  if (object.scale == 0) return 0;
  const int64_t s = object.scale;
  int64_t delta = ScaledSpeed(wanted, s, table) - (int64_t(current) << 12) / s;
  if (delta < 0)
    delta = std::max(delta, -StepLimit(table.braking, dt32));
  else
    delta = std::min(delta, StepLimit(table.acceleration, dt32));
  return Clamp32((delta * s) >> 12);
}

int32_t Steering_TurnStep(int32_t current, const TurnTable& table, int32_t wanted, int32_t dt32) {
  const int64_t diff = TargetTurnRate(wanted, table) - current;
  int64_t limit = StepLimit(table.acceleration, dt32);
  if (Reverses(diff, current)) limit = limit * 3 / 2;
  limit = std::llabs(limit);
  return Clamp32(std::clamp(diff, -limit, limit));
}
