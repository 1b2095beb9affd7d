#include "game/objects/MobileObject.h"

#include "game/base/DrawContext.h"
#include "game/objects/AiTarget.h"
#include "game/objects/SoundEffect.h"
#include "game/objects/WeaponBank.h"

MobileObject::MobileObject() = default;

MobileObject::~MobileObject() {
  AiTarget_Delete(target);
  AiTarget_Delete(detourTarget);
}

void MobileObject::LoadTemplate(const PlaceParams& params, ByteReader& data) {
  DynamicObject::LoadTemplate(params, data);
}

void MobileObject::ReadTemplate(ByteReader&) {}

IntVector& MobileObject::GetPoint(IntVector& out, const ModelContext& context, uint8_t kind, const uint16_t* operands) {
  if (kind != 2) return DynamicObject::GetPoint(out, context, kind, operands);
  int16_t p[3];
  const VertexSlot* slots = context.vertexSlots;
  PointTable_GetPoint(p, &slots, operands ? operands[0] : 0, context.header.vertexSlots);
  if (WeaponBank* bank = GetWeaponBank()) bank->SetMountPosition(this, operands ? operands[1] : 0, {p[0], p[1], p[2]});
  out = {p[0], p[1], p[2]};
  return out;
}

int16_t MobileObject::GetAttribute(uint32_t channel) { return channel == 9 ? static_cast<int16_t>(variationMask) : 0; }

bool MobileObject::SetProperty(uint32_t key, ByteReader& value) {
  if (key != 18) return DynamicObject::SetProperty(key, value);
  const uint32_t seconds = value.U32();
  wakeDelay = static_cast<int32_t>(0u - seconds);
  if (seconds != 0) flags |= (1u << 21) | (1u << 26);
  return true;
}

void MobileObject::OnCollide(DynamicObject*, const ShortVector&, const ShortVector&) { Wake(); }

void MobileObject::TakeDamage(int16_t amount, const DamageRecord* record, ObjectHandle attacker) {
  Wake();
  if (amount != 0 && (lifeState == 3 || lifeState == 2)) StartDamageFlash(amount);
  DynamicObject::TakeDamage(amount, record, attacker);
}

void MobileObject::Wake() {
  if (wakeDelay < 0) wakeDelay = static_cast<int32_t>(std::min<int64_t>(-int64_t(wakeDelay) * 1000, INT32_MAX));
  flags &= ~kDormantFlags;
}

void MobileObject::AlignUpAxis(const FloatVector&, int32_t, int32_t) {}

void MobileObject::DriveForward(int32_t, int32_t, const SpeedTable&, int32_t) {}

void MobileObject::SteerYaw(int32_t, int32_t, const TurnTable&, int32_t, const FloatVector*) {}
