/*
 * Makes the wanderer at the origin through the object factory; a result that is not dynamic gives
 * null.
 */
#include "game/objects/DemoWanderer.h"

#include "game/objects/DynamicObject.h"
#include "game/objects/ObjectFactory.h"

DynamicObject* DemoWanderer_Create() {
  const int16_t at[3] = {0, 0, 0};
  GameObject* o = ObjectFactory_Create(52, nullptr, at, nullptr, -1, kCreateLocal, NoObjectHandle);
  return o ? o->AsDynamic() : nullptr;
}
