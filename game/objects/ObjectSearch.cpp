/*
 * Walks the physical list of the current object manager to find objects and to signal them. The
 * searches clear their result first, drop objects by flags and distance, and only then ask the
 * caller's scorer, keeping the highest score above 0. The unblocked search gathers its candidates
 * before judging them, because whether one is hidden depends on the others. The signals share one
 * walk that sums the answers. The hit-test lists belong to their callers, while the bit allocator
 * keeps its state here for the whole program.
 */
#include "game/objects/ObjectSearch.h"

#include <cmath>

#include "game/objects/DynamicObject.h"
#include "game/objects/ObjectManager.h"
#include "game/objects/WeaponBank.h"

namespace {

constinit uint32_t LastBitGiven = 1;
constinit uint32_t TakenBits = 0;

// Null when no manager is current; the walks then visit nothing, so searches find nothing and
// signals sum to 0.
ObjectList* Physical() {
  ObjectManager* m = ObjectManager_Current();
  return m ? &m->physical : nullptr;
}

DynamicObject* Dynamic(ObjectListNode* node) { return static_cast<GameObject*>(node->owner)->AsDynamic(); }

// The cast back to 16 bits wraps the difference, so distances run the short way round the
// coordinate range: 32767 and -32768 are -1 apart, not 65535.
int32_t Diff(int16_t a, int16_t b) { return static_cast<int16_t>(a - b); }

// Walks the physical list, taking the next node again after each callback.
template <class F>
void ForEachPhysical(F f) {
  ObjectList* list = Physical();
  if (!list) return;
  for (ObjectListNode* node = list->First(); node;) {
    // Read before the callback runs, so the callback may take its own object out of the list
    // without breaking the walk.
    ObjectListNode* next = ObjectList_Next(node);
    f(Dynamic(node));
    node = next;
  }
}

template <class Search>
void RunSearch(Search& s, ObjectScorer& scorer, uint32_t excluded) {
  s.best = nullptr;
  s.bestScore = 0;
  s.bestSquaredDistance = 0;
  ForEachPhysical([&](DynamicObject* o) {
    if (o == s.origin || (o->flags & s.requiredFlags) != s.requiredFlags || (o->flags & excluded)) return;
    // Height is left out, so the radius is horizontal. Without an origin the distance is 0 and any
    // radius above 0 lets the object through.
    const int64_t dx = s.origin ? Diff(o->position.x, s.origin->position.x) : 0;
    const int64_t dz = s.origin ? Diff(o->position.z, s.origin->position.z) : 0;
    const uint64_t q = static_cast<uint64_t>(dx * dx + dz * dz);
    if (q >= s.squaredRadius) return;
    const uint32_t score = scorer.Score(o, static_cast<uint32_t>(q));
    // Strictly greater: a score of 0 can never win, and of equal scores the earlier object in the
    // list stays.
    if (score > s.bestScore) {
      s.best = o;
      s.bestScore = score;
      s.bestSquaredDistance = static_cast<uint32_t>(q);
    }
  });
}

}  // namespace

// One object under consideration in an unblocked search, allocated for the length of a Run and
// linked into one of its two lists. The offset is measured from the muzzle, not from the origin's
// position.
struct SearchCandidate {
  ObjectListNode node;
  DynamicObject* object;
  int16_t offset[3];
  uint64_t squaredDistance;
  uint32_t score;
};

void ObjectSearch::Run(ObjectScorer& scorer) { RunSearch(*this, scorer, 0); }
// Run is not virtual, so calling it through a plain ObjectSearch would ignore excludedFlags.
void ObjectSearchExcluding::Run(ObjectScorer& scorer) { RunSearch(*this, scorer, excludedFlags); }

// Works in three passes: collect the candidates, test the scored ones for a clear line, free them
// all. Both lists are empty again at the end.
void UnblockedObjectSearch::Run(ObjectScorer& scorer) {
  ShortVector from = origin ? origin->position : ShortVector{0, 0, 0};
  if (origin)
    if (WeaponBank* bank = origin->GetWeaponBank()) from = bank->GetMuzzlePosition(1, origin);
  best = nullptr;
  bestScore = 0;
  bestSquaredDistance = 0;
  ForEachPhysical([&](DynamicObject* o) {
    if (o == origin) return;
    if ((o->flags & (kFlagCollidable | kFlagLiveTarget)) != (kFlagCollidable | kFlagLiveTarget) ||
        (o->flags & kFlagUnderControl))
      return;
    const int16_t d[3] = {static_cast<int16_t>(o->position.x - from.x), static_cast<int16_t>(o->position.y - from.y),
                          static_cast<int16_t>(o->position.z - from.z)};
    const uint64_t q = static_cast<uint64_t>(int64_t(d[0]) * d[0] + int64_t(d[1]) * d[1] + int64_t(d[2]) * d[2]);
    if (q >= squaredRadius) return;
    // At most 3 * 32768 * 32768 = 3221225472, so the squared distance fits 32 bits.
    const uint32_t s = scorer.Score(o, static_cast<uint32_t>(q));
    auto* c = new SearchCandidate{{}, o, {d[0], d[1], d[2]}, q, s};
    // The lists hand back nodes only; owner is the way from a node to its candidate. Objects
    // scored 0 are kept too, since they can still stand in the way.
    c->node.owner = c;
    (s ? scored : unscored).Append(&c->node);
  });
  while (ObjectListNode* node = scored.First()) {
    auto* j = static_cast<SearchCandidate*>(node->owner);
    node->Unlink();
    // The score is compared first, so the walk over both lists is made only for a candidate that
    // would become the best.
    if (j->score > bestScore && !IsBlocked(*j)) {
      best = j->object;
      bestScore = j->score;
      bestSquaredDistance = static_cast<uint32_t>(j->squaredDistance);
    }
    // Tested candidates move over instead of being freed, because they may block the ones still to
    // be tested.
    unscored.Append(node);
  }
  while (ObjectListNode* node = unscored.First()) {
    node->Unlink();
    delete static_cast<SearchCandidate*>(node->owner);
  }
}

// Takes the line from the muzzle to the candidate and looks for a closer object near it.
// Candidates at equal distance do not block each other.
bool UnblockedObjectSearch::IsBlocked(const SearchCandidate& j) const {
  FloatVector u;
  u.SetNormalised(j.offset[0], j.offset[1], j.offset[2]);
  for (const ObjectList* list : {&unscored, &scored}) {
    for (ObjectListNode* node = list->First(); node; node = ObjectList_Next(node)) {
      const auto* k = static_cast<const SearchCandidate*>(node->owner);
      if (k->squaredDistance >= j.squaredDistance) continue;
      const float kx = k->offset[0], ky = k->offset[1], kz = k->offset[2];
      // Distance along the line; 0 or less means the object is beside or behind the muzzle.
      const int32_t p = static_cast<int32_t>(kx * u.x + ky * u.y + kz * u.z);
      if (p <= 0) continue;
      // The cross product with a unit vector has the length of the object's offset from the line.
      // It blocks when the square is below half its squared scale: for scale 100 the limit is
      // 5000, so 70 units off (4900) blocks and 71 (5041) does not.
      const int64_t ex = static_cast<int32_t>(ky * u.z - kz * u.y);
      const int64_t ey = static_cast<int32_t>(kz * u.x - kx * u.z);
      const int64_t ez = static_cast<int32_t>(kx * u.y - ky * u.x);
      const int64_t s = k->object->scale;
      if (ex * ex + ey * ey + ez * ez < (s >> 1) * s) return true;
    }
  }
  return false;
}

namespace {

// Signals every physical object the filter accepts within the radius of the
// point (all of them when the radius is 0), each told its squared distance;
// the sum of their answers wraps like the 32-bit sum it is.
template <typename Accept>
int32_t SignalWithin(DynamicObject* sender, int32_t radius, int32_t code, intptr_t value, const ShortVector& point,
                     Accept accept) {
  int32_t sum = 0;
  const int64_t r2 = int64_t(radius) * radius;
  ForEachPhysical([&](DynamicObject* o) {
    if (!accept(o)) return;
    uint64_t q = 0;
    if (radius != 0) {
      const int64_t dx = Diff(o->position.x, point.x), dy = Diff(o->position.y, point.y),
                    dz = Diff(o->position.z, point.z);
      const int64_t d2 = dx * dx + dy * dy + dz * dz;
      // An object exactly on the radius is still signalled, whereas the searches above leave it
      // out.
      if (d2 > r2) return;
      q = static_cast<uint64_t>(d2);
    }
    sum = static_cast<int32_t>(static_cast<uint32_t>(sum) +
                               static_cast<uint32_t>(o->HandleSignal(sender, static_cast<uint32_t>(q), code, value)));
  });
  return sum;
}

}  // namespace

int32_t Signal_Broadcast(DynamicObject* sender, int32_t radius, int32_t code, intptr_t value,
                         const ShortVector& point) {
  return SignalWithin(sender, radius, code, value, point, [](DynamicObject*) { return true; });
}

int32_t GameObject::Broadcast(int32_t radius, int32_t code, intptr_t value) {
  return Signal_Broadcast(AsDynamic(), radius, code, value, position);
}

int32_t GameObject::SignalSide(int32_t radius, int32_t code, intptr_t value, int32_t side) {
  return SignalWithin(AsDynamic(), radius, code, value, position, [side](DynamicObject* o) { return o->side == side; });
}

int32_t GameObject::SignalHandle(uint32_t target, int32_t radius, int32_t code, intptr_t value) {
  DynamicObject* object = GameObject_FromHandle(target);
  return object ? SignalObject(object, radius, code, value) : 0;
}

// Returns 0 for an object out of reach, which a caller cannot tell from an answer of 0.
int32_t GameObject::SignalObject(DynamicObject* object, int32_t radius, int32_t code, intptr_t value) {
  uint64_t q = 0;
  if (radius != 0) {
    const int64_t dx = Diff(object->position.x, position.x), dy = Diff(object->position.y, position.y),
                  dz = Diff(object->position.z, position.z);
    const int64_t d2 = dx * dx + dy * dy + dz * dz;
    if (d2 > int64_t(radius) * radius) return 0;
    q = static_cast<uint64_t>(d2);
  }
  return object->HandleSignal(AsDynamic(), static_cast<uint32_t>(q), code, value);
}

DynamicObject* Level_FindObject(int32_t link) {
  // Link 0 would otherwise look for level index -1, and negative indices belong to objects that
  // are not from the level.
  if (link <= 0) return nullptr;
  DynamicObject* found = nullptr;
  ForEachPhysical([&](DynamicObject* o) {
    // The walk cannot stop early, so the test on found keeps the first match.
    if (!found && o->levelIndex == link - 1) found = o;
  });
  return found;
}

ObjectHandle Level_FindHandle(int32_t link) {
  DynamicObject* o = Level_FindObject(link);
  return o ? o->handle : NoObjectHandle;
}

namespace {
struct HitCandidate {
  ObjectListNode node;
  DynamicObject* object;
};
}  // namespace

// The node is allocated here and stays until ObjectCandidates_Clear; the object itself is only
// pointed to.
void ObjectCandidates_Add(ObjectList& list, DynamicObject* object) {
  auto* c = new HitCandidate{{}, object};
  c->node.owner = c;
  list.Append(&c->node);
}

// Returns the first hit in the order of adding, not the nearest.
DynamicObject* ObjectCandidates_FindHit(ObjectList& list, const ShortVector& point, int32_t radius) {
  for (ObjectListNode* node = list.First(); node; node = ObjectList_Next(node)) {
    DynamicObject* o = static_cast<HitCandidate*>(node->owner)->object;
    if (o->TouchesSphere(radius, point)) return o;
  }
  return nullptr;
}

void ObjectCandidates_Clear(ObjectList& list) {
  while (ObjectListNode* node = list.First()) {
    node->Unlink();
    delete static_cast<HitCandidate*>(node->owner);
  }
}

// Starts after the last bit given, so a bit just released is not handed out again until the search
// comes round to it. After a reset the first bit given is 2, and 1 comes last. The 32 steps end on
// the starting bit, so each is tried once.
uint32_t BitAllocator_Take(uint32_t* mask) {
  for (int i = 0; i < 32; ++i) {
    LastBitGiven <<= 1;
    if (LastBitGiven == 0) LastBitGiven = 1;
    if (!(TakenBits & LastBitGiven)) {
      TakenBits |= LastBitGiven;
      *mask |= LastBitGiven;
      return LastBitGiven;
    }
  }
  return 0;
}

// Releasing 0, the answer of a failed take, changes nothing.
void BitAllocator_Release(uint32_t* mask, uint32_t bit) {
  TakenBits &= ~bit;
  *mask &= ~bit;
}

// Bits still set in callers' masks are not cleared.
void BitAllocator_Reset() {
  LastBitGiven = 1;
  TakenBits = 0;
}
