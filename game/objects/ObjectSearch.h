// Services that walk the World's physical list: best-object searches,
// signals to the objects around a point, level objects by their level link,
// the candidate lists of hit tests, and a shared allocator of 32 mask bits.
#pragma once

#include <cstdint>

#include "game/base/ObjectList.h"
#include "game/objects/Objtable.h"
#include "kit/core/Math3D.h"

class DynamicObject;
class GameObject;

class ObjectScorer {
 public:
  // 0 rejects the object.
  virtual uint32_t Score(DynamicObject* object, uint32_t squaredDistance) = 0;
  virtual uint32_t Unused() { return 0; }

 protected:
  ~ObjectScorer() = default;
};

// The best-scoring object within a horizontal radius whose flags hold every
// bit of the required mask.
struct ObjectSearch {
  DynamicObject* origin = nullptr;
  DynamicObject* best = nullptr;
  uint32_t bestScore = 0;
  uint32_t bestSquaredDistance = 0;
  uint32_t requiredFlags = 0;
  uint32_t squaredRadius = 0;
  void Run(ObjectScorer& scorer);
};

struct ObjectSearchExcluding : ObjectSearch {
  uint32_t excludedFlags = 0;
  void Run(ObjectScorer& scorer);
};

struct SearchCandidate;

// The best-scoring live target within a 3-D radius of the origin's muzzle
// that no other candidate closer to it stands in front of.
struct UnblockedObjectSearch {
  DynamicObject* origin = nullptr;
  DynamicObject* best = nullptr;
  uint32_t bestScore = 0;
  uint32_t bestSquaredDistance = 0;
  ObjectList unscored;
  ObjectList scored;
  uint64_t squaredRadius = 0;
  void Run(ObjectScorer& scorer);
  bool IsBlocked(const SearchCandidate& candidate) const;
};

// The sum of the HandleSignal answers of the physical objects within the
// radius of the point (0: every object, at squared distance 0); the sender
// too.
int32_t Signal_Broadcast(DynamicObject* sender, int32_t radius, int32_t code, intptr_t value, const ShortVector& point);

// The physical object whose level index is link - 1; null for a link of 0
// or less or when none matches.
DynamicObject* Level_FindObject(int32_t link);
ObjectHandle Level_FindHandle(int32_t link);

void ObjectCandidates_Add(ObjectList& list, DynamicObject* object);
DynamicObject* ObjectCandidates_FindHit(ObjectList& list, const ShortVector& point, int32_t radius);
void ObjectCandidates_Clear(ObjectList& list);

// The next free bit of 32, also set in the caller's mask; 0 when all are
// taken.
uint32_t BitAllocator_Take(uint32_t* mask);
void BitAllocator_Release(uint32_t* mask, uint32_t bit);
// Back to the start of a run: no bit taken, the last given 1.
void BitAllocator_Reset();
