#include "game/objects/DemoWanderer.h"

#include "game/Common/DynamicObject.h"
#include "game/Common/ObjectFactory.h"

DynamicObject* DemoWanderer_Create() {
  const int16_t at[3] = {0, 0, 0};
  GameObject* o = ObjectFactory_Create(52, nullptr, at, nullptr, -1, kCreateLocal, NoObjectHandle);
  return o ? o->AsDynamic() : nullptr;
}
