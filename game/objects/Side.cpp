/*
 * Keeps one object per side number in a global table and answers how a side regards an object.
 * Construction registers a side and destruction unregisters it, so the table follows the lifetimes
 * of its objects. Sides_Create fills the table through Make, and Sides_Destroy empties it, also
 * after a partial failure.
 */
#include "game/objects/Side.h"

#include <new>

#include "game/objects/DynamicObject.h"
#include "kit/Windows/Net/Net.h"
#include "kit/core/Memory.h"

constinit Side* SideTable[kSideCount] = {};

Side::Side(int32_t id) : id(id) {
  if (Side* s = Side_Get(id); !s && id >= 0 && id < kSideCount) SideTable[id] = this;
}

Side::~Side() {
  if (Side_Get(id) == this) SideTable[id] = nullptr;
}

void Side::SetWanted(ObjectHandle handle, bool set) {
  if (handle == NoObjectHandle) return;
  if (set)
    wanted = handle;
  else if (wanted == handle)
    wanted = NoObjectHandle;
}

uint32_t HostileSide::GetAttitude(DynamicObject* object) {
  const int32_t s = object->side;
  if (s == 18 || s == 0) return 0;
  if (s == 1) return object->AsWorkerCreature() && !object->GetWeaponBank() ? 0 : 1;
  return 2;
}

uint32_t TeamSide::GetAttitude(DynamicObject* object) {
  const int32_t s = object->side;
  if (s == 18) return 2;
  if (!NetSessionActive) return 0;
  if (s == 0 || s == 1) return 0;
  return s == id ? 0 : 2;
}

Side* Side_Get(int32_t side) { return side >= 0 && side < kSideCount ? SideTable[side] : nullptr; }

namespace {

template <class T>
Status Make(int32_t id) {
  void* memory = nullptr;
  if (Status s = Memory_Alloc(&memory, sizeof(T))) return s;
  T* side = new (memory) T(id);
  // The duplicate's destructor leaves the entry alone, because the entry does not point to it.
  if (Side_Get(id) != side) {  // the number is taken: the first side stays
    side->~T();
    Status_Release(Memory_Free(side));
  }
  return nullptr;
}

Status MakeAll() {
  if (Status s = Make<PassiveSide>(0)) return s;
  if (Status s = Make<FriendlySide>(1)) return s;
  if (Status s = Make<HostileSide>(18)) return s;
  for (int32_t id = 2; id <= 17; ++id)
    if (Status s = Make<TeamSide>(id)) return s;
  return nullptr;
}

}  // namespace

// A side that cannot be made fails the whole table: the sides made so far
// go again.
Status Sides_Create() {
  Status s = MakeAll();
  if (s) Sides_Destroy();
  return s;
}

void Sides_Destroy() {
  for (Side*& entry : SideTable) {
    // The destructor clears the entry itself, so the pointer is copied first for Memory_Free.
    // Placement new put the side in memory from Memory_Alloc, so destroying it and freeing its
    // memory are separate steps, in this order.
    if (Side* s = entry) {
      s->~Side();
      Status_Release(Memory_Free(s));
    }
    entry = nullptr;
  }
}

DEFINE_MODULE(SidesModule, {Sides_Create, Sides_Destroy})
