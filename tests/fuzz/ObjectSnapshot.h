// What an update record may change of an object, taken before and after
// the records are read, so that a fuzz target can tell that an object whose
// owner did not send them stayed as it was.
#pragma once

#include <cstdint>
#include <cstring>

#include "game/objects/DynamicObject.h"

namespace fuzzsupport {

struct Snapshot {
  ShortVector position, velocity;
  IntVector spin;
  uint32_t flags, sequence;
  uint16_t hitPoints, maxHitPoints, graphic;
  int32_t side, lifeState;
  ObjectHandle parent, controller;
  bool operator==(const Snapshot& o) const { return std::memcmp(this, &o, sizeof *this) == 0; }
};

inline Snapshot Take(const DynamicObject& o) {
  Snapshot s;
  std::memset(&s, 0, sizeof s);
  s.position = o.position;
  s.velocity = o.velocity;
  s.spin = o.spin;
  s.flags = o.flags;
  s.sequence = o.updateSequence;
  s.hitPoints = o.hitPoints;
  s.maxHitPoints = o.maxHitPoints;
  s.graphic = o.graphicId;
  s.side = o.side;
  s.lifeState = o.lifeState;
  s.parent = o.parent;
  s.controller = o.controller;
  return s;
}

}  // namespace fuzzsupport
