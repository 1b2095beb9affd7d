// A creature's two small memories. AiMemory holds up to four objects that
// attacked the creature or its kin, each with an anger and a fear that fade
// by the time step on every think (0x7800000 fades to the floor in about
// 126 s; an aged value never falls below 1). ObstacleMemory, which armed herd
// creatures own, holds up to four objects the creature could not reach, each
// with the direction it failed from, so that it stops choosing that object
// from that side for a while (a weight of 65535 lasts about 134 s).
#pragma once

#include <cstdint>

#include "game/objects/Objtable.h"
#include "kit/core/Math3D.h"

class DynamicObject;

class AiMemory {
 public:
  static constexpr int32_t kEntries = 4;
  struct Entry {
    ObjectHandle handle = NoObjectHandle;  // none: a free place
    uint32_t fear = 0;
    uint32_t anger = 0;
  };

  // Count 0, every entry free with no anger or fear.
  void Clear();
  // Every counted entry's anger and fear fall by dt; one not above dt
  // (0 included) becomes 1.
  void Age(uint32_t dt);
  // Adds the attacker, or keeps the larger anger and fear of one already
  // there (false). A full memory replaces its weakest entry when the new one
  // is stronger (the strength key: anger at least 0x10000 with its low 16
  // bits cleared, or'd with fear >> 16; fear >> 16 alone for no anger).
  // True when an entry was added or replaced.
  bool Remember(ObjectHandle handle, uint32_t anger, uint32_t fear);
  // Entry i's object when it still exists with a life state of at least 1;
  // otherwise the entry's handle is cleared (it stays until Compact) and
  // the result is null.
  DynamicObject* GetObject(int32_t i);
  // Clears the matching entry and compacts.
  void Forget(ObjectHandle handle);
  // Clears entry i's handle (i below 4).
  void ClearEntry(int32_t i);
  // Moves the entries with a handle down over the free ones, in order;
  // answers the new count.
  int32_t Compact();

  int32_t count = 0;
  Entry entries[kEntries];
};

class ObstacleMemory {
 public:
  static constexpr int32_t kEntries = 4;
  struct Entry {
    ObjectHandle handle = NoObjectHandle;
    // Unit vector from the object towards the creature when it failed.
    FloatVector direction{0, 0, 0};
    uint16_t weight = 0;
  };

  // Remembers the object as blocked from the offset (creature - object),
  // weight min(w << 11, 65535). A full memory first drops the entries whose
  // object is gone or below life state 3; with no room the lightest entry
  // (below 65535, the first on equal weights, entry 0 when all weigh 65535)
  // is overwritten. A zero offset remembers (1, 0, 0).
  void Remember(ObjectHandle handle, const ShortVector& offset, int32_t w);
  // True when an entry of the object has a direction within 60 degrees of
  // the offset: dot > 0 and dot x dot > |offset|^2 / 4 (in 64 bits).
  bool IsBlocked(ObjectHandle handle, const ShortVector& offset) const;
  // Every weight falls by dt >> 11; those that reach 0 are removed.
  void Age(uint32_t dt);
  // Every entry free and weightless, count 0 (when it was non-zero).
  void Clear();

  // The object the creature attacks now, and the microseconds it has spent
  // within its awareness range of it since it was last hit or chosen.
  ObjectHandle currentObject = NoObjectHandle;
  int32_t timeNearTarget = 0;
  int32_t count = 0;
  Entry entries[kEntries];
};
