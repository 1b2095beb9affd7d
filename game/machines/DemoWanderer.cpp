/*
 * Flies the wanderer from one randomly drawn physical object to another. Update draws a target
 * when it has none, corrects the height directly in the position, then turns towards the target
 * and moves along its own forward axis. With no target it keeps its speed and heading. The offset,
 * length and turn calculations are shared with the hunter flyer.
 */
#include "game/machines/DemoWanderer.h"

#include <algorithm>

#include "game/landscape/Landscape.h"
#include "game/machines/HunterFlyer.h"
#include "game/navigation/ObjectAiTarget.h"
#include "game/objects/AiTarget.h"
#include "game/objects/ObjectFactory.h"
#include "game/objects/ObjectManager.h"
#include "game/objects/WorldServices.h"
#include "kit/core/FixMath.h"

namespace {

// The physical object at the index (counted from the list's start), or null.
DynamicObject* PhysicalAt(ObjectList& list, int32_t index) {
  for (ObjectListNode* n = list.First(); n; n = ObjectList_Next(n)) {
    // Empty nodes are skipped just as PhysicalCount skips them, so an index below that count finds
    // an entry.
    if (!n->owner) continue;
    if (index-- == 0) return static_cast<GameObject*>(n->owner)->AsDynamic();
  }
  return nullptr;
}

int32_t PhysicalCount(ObjectList& list) {
  int32_t n = 0;
  for (ObjectListNode* node = list.First(); node; node = ObjectList_Next(node))
    if (node->owner) ++n;
  return n;
}

int32_t GroundAt(int32_t x, int32_t z) {
  const uint8_t* map = Landscape_CurrentMap();
  return map ? Landscape_GetHeight(map, Wrap16(x), Wrap16(z)) : 0;
}

}  // namespace

DemoWanderer::~DemoWanderer() { AiTarget_Delete(target); }

void DemoWanderer::Update(uint32_t dt) {
  DynamicObject::Update(dt);
  ObjectManager* objects = World_Services.objects ? World_Services.objects() : nullptr;
  if (!target && objects) {
    // The draw takes from all but the list's first: with fewer than two
    // there is nothing to fly to, and the wanderer flies on as it is.
    const int32_t n = PhysicalCount(objects->physical);
    if (n >= 2) {
      // Gives 1 to n - 1: with five objects, a remainder of 0 to 3 becomes index 1 to 4.
      const int32_t index = (FixMath_Random() & 0xFFFF) % (n - 1) + 1;
      if (DynamicObject* chosen = PhysicalAt(objects->physical, index)) target = new ObjectAiTarget(chosen->handle);
    }
  }
  int64_t d = 0;
  ShortVector offset{0, 0, 0};
  if (target) {
    // A target that has gone is dropped like one reached.
    const int32_t state = target->Refresh();
    offset = Flyer_Offset(target->GetPosition(), position);
    d = Flyer_Length(offset);
    if (state < 1 || d < kReached) {
      AiTarget_Delete(target);
      target = nullptr;
      // Steering and motion are skipped for this update; the next one draws a new target.
      return;
    }
  }

  // Height keeping over the ground here and where it is heading.
  const int32_t gap = std::min(position.y - GroundAt(position.x, position.z),
                               position.y - GroundAt(position.x + velocity.x, position.z + velocity.z));
  int32_t y = position.y;
  if (gap < kLowest) y += kLowest - gap;
  // Below kLowest this adds to the immediate lift above. A gap of 800 with a step of 16384 climbs
  // (2048 * 400) >> 15 = 25; between 1200 and 1500 the height is left alone.
  if (gap < kClimbBelow)
    y += static_cast<int32_t>((int64_t(dt >> 3) * (kClimbBelow - gap)) >> 15);
  else if (gap > kHighest)
    y -= static_cast<int32_t>((int64_t(dt >> 4) * (gap - kHighest)) >> 15);
  position.y = Wrap16(y);

  int32_t desired = speed;
  if (target) {
    IntVector l;
    matrix.MulXYZ(l, offset.x, offset.y, offset.z);
    RotateY(static_cast<int16_t>(Flyer_TurnAngle(l.x, d, l.z, 16384, static_cast<int32_t>(dt / 160))));
    // It slows on approach: 4000 away it wants 1500, and from 10000 outwards the top speed of
    // 3000.
    desired = static_cast<int32_t>(std::min<int64_t>(d / 4 + 500, kTopSpeed));
  }
  SteerAxisTowards(matrix.row[1], FloatVector{0.0f, 1.0f, 0.0f}, static_cast<int32_t>(dt >> 3));
  // Closes dt / 524288 of the speed gap, so a step of 16384 closes one part in 32.
  speed += static_cast<int32_t>((int64_t(dt >> 4) * (desired - speed)) >> 15);
  const FloatVector& f = matrix.row[2];
  velocity = {static_cast<int16_t>(f.x * float(speed)), static_cast<int16_t>(f.y * float(speed)),
              static_cast<int16_t>(f.z * float(speed))};
  IntegrateMotion(dt, 24);
}

DynamicObject* DemoWanderer_Create() {
  auto* wanderer = new DemoWanderer;
  if (!ObjectFactory_InitObject(wanderer, kDemoWandererTemplate, nullptr, kCreateLocal)) {
    delete wanderer;
    return nullptr;
  }
  return wanderer;
}
