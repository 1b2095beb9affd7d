#include "game/objects/WeaponBank.h"

#include "game/objects/DynamicObject.h"

ShortVector WeaponBank::GetMuzzlePosition(int32_t useMounts, const DynamicObject* owner) const {
  return useMounts && mountValid ? mountPosition : owner->position;
}

void WeaponBank::ProcessShots(DynamicObject*) { ++shotsProcessed; }
