/*
 * Hands out a manager's physical list as a vector, walking the list again only when the manager or
 * the edit count differs. One static copy serves every call, so asking for another manager refills
 * the vector an earlier caller still refers to.
 */
#include "game/objects/PhysicalArray.h"

#include "game/objects/DynamicObject.h"
#include "game/objects/ObjectManager.h"

constinit uint64_t PhysicalListEdits = 0;

namespace {

struct Taken {
  const ObjectManager* manager = nullptr;
  uint64_t edits = 0;
  std::vector<DynamicObject*> objects;
};

Taken& Last() {
  static Taken taken;
  return taken;
}

}  // namespace

const std::vector<DynamicObject*>& PhysicalArray_Of(const ObjectManager& manager) {
  Taken& t = Last();
  // An empty array counts as not taken, so an empty list is walked on each call.
  if (t.manager != &manager || t.edits != PhysicalListEdits || t.objects.empty()) {
    t.objects.clear();
    for (ObjectListNode* n = manager.physical.First(); n; n = ObjectList_Next(n))
      if (DynamicObject* o = static_cast<GameObject*>(n->owner)->AsDynamic()) t.objects.push_back(o);
    t.manager = &manager;
    t.edits = PhysicalListEdits;
  }
  return t.objects;
}
