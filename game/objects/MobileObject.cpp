#include "game/objects/MobileObject.h"

#include <cstdlib>

#include "game/base/DrawContext.h"
#include "game/objects/AiTarget.h"
#include "game/objects/SoundEffect.h"
#include "game/objects/SurfaceProbe.h"
#include "game/objects/WeaponBank.h"
#include "game/objects/WorldServices.h"
#include "game/objects/WorldSound.h"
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

IntVector& MobileObject::GetPoint(IntVector& out, const ModelContext& context, uint8_t kind, const uint16_t* operands) {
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
  const int64_t t = std::clamp<int64_t>((int64_t(wanted) << 12) / scale, table.reverse, table.forward);
  const int64_t cur = (int64_t(Dot(velocity, forward)) << 12) / scale;
  int64_t delta = t - cur;
  if (delta == 0) return;
  if (delta < 0) {
    int64_t limit = static_cast<int16_t>((int64_t(table.braking) * dt32) >> 15);
    if (table.reverse < 0) {
      const int64_t m = std::min<int64_t>(cur, 0);
      if (m > table.reverse) limit += (table.reverse - m) * limit / table.reverse;
    }
    delta = std::max(delta, -limit);
  } else {
    int64_t limit = static_cast<int16_t>((int64_t(table.acceleration) * dt32) >> 15);
    const int64_t m = std::max<int64_t>(cur, 0);
    if (m < table.forward && table.forward != 0) limit += (table.forward - m) * limit / table.forward;
    delta = std::min(delta, limit);
  }
  AddVelocity(Along(forward, (((delta * drive) >> 16) * scale) >> 12));
}

void MobileObject::SteerYaw(int32_t drive, int32_t wanted, const TurnTable& table, int32_t dt32,
                            const FloatVector* axis) {
  if (drive == 0) return;
  int64_t r = 0;
  if (table.rate != 0 && wanted != 0) {
    const int64_t w = (int64_t(wanted) << 10) / table.rate;
    const int64_t wmax = table.acceleration != 0 ? (int64_t(table.rate) << 10) / table.acceleration : 0;
    int64_t size = table.rate;
    if (std::llabs(w) <= wmax) size = wmax == 0 ? 0 : int64_t(table.rate) * std::llabs(w) / wmax;
    r = wanted < 0 ? -size : size;
  }
  IntVector local;
  MulIntVector(local, spin);
  const int64_t current = local.y;
  int64_t diff = r - current;
  int64_t limit = (int64_t(static_cast<int16_t>((int64_t(table.acceleration) * dt32) >> 15)) * drive) >> 16;
  // Reversing a turn goes half as fast again.
  if ((diff < 0 && current > 0) || (diff > 0 && current < 0)) limit = limit * 6 / 4;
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

bool MobileObject::Validate() { return true; }

void MobileObject::SelectWeaponBySide() {}

bool MobileObject::SetHidden(uint8_t hidden) {
  classByte = hidden;
  return true;
}

int32_t MobileObject::HandleSignal(DynamicObject*, uint32_t, int32_t, intptr_t) { return 0; }

int32_t MobileObject::ProximityScore(uint64_t) const { return 0; }

void MobileObject::SenseGround(GroundContact& contact, const GroundTable&, int32_t, FloatVector& normal) {
  contact = {0, 0, 0};
  normal = {0, 1, 0};
}

void MobileObject::ControlsToSteering(SteerCommand& out, const SpeedTable&, uint32_t, const ControlRecord&) const {
  out = {0, 0};
}

int32_t ProximityScorer::Score(DynamicObject*, uint64_t squaredDistance) const {
  return holder.ProximityScore(squaredDistance);
}

void Steering_LimitSideSlip(MobileObject&, int32_t, int32_t, const SlipTable&) {}

int32_t Steering_SpeedStep(const MobileObject&, int32_t, int32_t, const SpeedTable&, int32_t) { return 0; }

int32_t Steering_TurnStep(int32_t, const TurnTable&, int32_t, int32_t) { return 0; }
