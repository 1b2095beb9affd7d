// The mobile object and its creature part, as far as the object system
// calls them: alerts, escort requests and the news of a damaged target. The
// classes themselves come with the creatures.
#pragma once

#include <cstdint>

#include "game/Common/DynamicObject.h"

class Creature {
 public:
  // Wakes the creature and records the alert.
  virtual bool Alert(ObjectHandle source, int32_t level, int32_t flags) = 0;
  // Asks the creature to guard the object.
  virtual void RequestEscort(ObjectHandle object) = 0;
  // The creature's attack hurt the object.
  virtual void OnDamagedTarget(DynamicObject* object) = 0;

 protected:
  ~Creature() = default;
};

class MobileObject : public DynamicObject {
 public:
  MobileObject* AsMobileObject() override { return this; }
  // The creature part, or null.
  virtual Creature* AsCreature() { return nullptr; }
};
