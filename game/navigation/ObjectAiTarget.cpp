/*
 * Keeps an aim target on a world object by handle, looking the object up on each use, so a deleted
 * object shows as missing. Refresh updates the inner position, while readers get the reported one.
 */
#include "game/navigation/ObjectAiTarget.h"

#include "game/base/Settings.h"
#include "game/objects/DynamicObject.h"
#include "kit/core/FixMath.h"

namespace {

ShortVector AimPoint(const DynamicObject& o) {
  return {o.position.x, Wrap16(int32_t(o.position.y) + o.aimHeight), o.position.z};
}

}  // namespace

ObjectAiTarget::ObjectAiTarget(ObjectHandle handle, const ShortVector* point)
    : AiTarget(handle, {0, 0, 0}, kAiTargetObject) {
  if (point) {
    reportedPosition = *point;
  } else if (DynamicObject* o = GameObject_FromHandle(handle)) {
    position = AimPoint(*o);
    reportedPosition = position;
  }
}

// The copy keeps the reported point; its inner position stays zero until its own Refresh.
AiTarget* ObjectAiTarget::Clone() { return new ObjectAiTarget(handle, &reportedPosition); }

const Matrix* ObjectAiTarget::GetTransform() {
  DynamicObject* o = GameObject_FromHandle(handle);
  return o ? o->GetTransform() : &IdentityMatrix;
}

DynamicObject* ObjectAiTarget::GetObject() { return GameObject_FromHandle(handle); }

int32_t ObjectAiTarget::Refresh() {
  DynamicObject* o = GameObject_FromHandle(handle);
  if (!o) return 0;
  position = AimPoint(*o);
  velocity = o->velocity;
  // With this flag bit set the velocity is reversed: (10, 0, -5) is kept as (-10, 0, 5).
  if (o->flags & (1u << 18)) {
    velocity = {Wrap16(-int32_t(velocity.x)), Wrap16(-int32_t(velocity.y)), Wrap16(-int32_t(velocity.z))};
  }
  if (Settings_Word(kSettingAutoAim)) reportedPosition = position;
  return o->lifeState;
}

bool ObjectAiTarget::Retarget(DynamicObject* object) {
  if (!object) {
    handle = NoObjectHandle;
    return true;
  }
  handle = object->handle;
  // A scale of 400 raises y by 100.
  reportedPosition = {object->position.x, Wrap16(int32_t(object->position.y) + object->scale / 4), object->position.z};
  return true;
}
