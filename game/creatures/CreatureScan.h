// What the creatures' own files share for finding and measuring the
// world's objects: offsets between positions without wrap, the walk over
// the physical list, and which objects the scans see.
#pragma once

#include <cstdint>
#include <vector>

#include "game/objects/DynamicObject.h"
#include "game/objects/MobileObject.h"
#include "game/objects/ObjectManager.h"
#include "game/objects/PhysicalArray.h"
#include "kit/core/FixMath.h"

class Creature;

namespace creature_scan {

inline constexpr uint32_t kFlagSenseable = kFlagLiveTarget;  // bit 5: seen by the scans
inline constexpr uint32_t kFlagUnseen = kFlagUnderControl;   // bit 7: hidden from them

struct Offset {
  int64_t x, y, z;
  int64_t Squared() const { return x * x + y * y + z * z; }
};

inline Offset Between(const ShortVector& from, const ShortVector& to) {
  return {Wrap16(to.x - from.x), Wrap16(to.y - from.y), Wrap16(to.z - from.z)};
}

inline int64_t Squared(int64_t v) { return v * v; }

inline Creature* CreatureOf(DynamicObject* o) {
  MobileObject* m = o ? o->AsMobileObject() : nullptr;
  return m ? m->AsCreature() : nullptr;
}

// Walks the current world's physical list, in its order, through its array;
// the visitor may not remove objects. Objects that join meanwhile are
// visited at the end, as a walk down the list would.
template <typename Visit>
void ForEachPhysical(Visit&& visit) {
  ObjectManager* m = ObjectManager_Current();
  if (!m) return;
  const std::vector<DynamicObject*>& all = PhysicalArray_Of(*m);
  const uint64_t edits = PhysicalListEdits;
  for (size_t k = 0; k < all.size(); ++k) {
    DynamicObject* o = all[k];
    visit(*o);
    if (PhysicalListEdits == edits) continue;
    for (ObjectListNode* node = ObjectList_Next(&o->physicalNode); node; node = ObjectList_Next(node))
      if (DynamicObject* later = static_cast<GameObject*>(node->owner)->AsDynamic()) visit(*later);
    return;
  }
}

inline bool Senseable(const DynamicObject& o) { return (o.flags & kFlagSenseable) && !(o.flags & kFlagUnseen); }

}  // namespace creature_scan
