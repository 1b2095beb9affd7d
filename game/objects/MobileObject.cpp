#include "game/objects/MobileObject.h"

#include "game/base/DrawContext.h"
#include "game/objects/WeaponBank.h"

IntVector& MobileObject::GetPoint(IntVector& out, const ModelContext& context, uint8_t kind, const uint16_t* operands) {
  if (kind != 2) return DynamicObject::GetPoint(out, context, kind, operands);
  int16_t p[3];
  const VertexSlot* slots = context.vertexSlots;
  PointTable_GetPoint(p, &slots, operands ? operands[0] : 0, context.header.vertexSlots);
  if (WeaponBank* bank = GetWeaponBank()) bank->SetMountPosition(this, operands ? operands[1] : 0, {p[0], p[1], p[2]});
  out = {p[0], p[1], p[2]};
  return out;
}
