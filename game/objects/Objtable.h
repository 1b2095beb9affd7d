// Object handles: every physical world object is known by a 32-bit handle,
// sequence in bits 0-15 (never 0), slot in bits 16-25, the player bit 26 and
// the owner (a machine's player slot) in bits 27-31. One table per owner
// issues and resolves them, so a stale handle never reaches a deleted
// object. The multiplayer layer walks the owner tables' entries directly:
// the layouts below are shared with it.
#pragma once

#include <cstdint>

#include "kit/core/Module.h"
#include "kit/core/Status.h"

class DynamicObject;

using ObjectHandle = uint32_t;
inline constexpr ObjectHandle NoObjectHandle = 0;
inline constexpr uint32_t kHandlePlayerBit = 1u << 26;
inline constexpr int32_t kObjtableMaxSlots = 1024;

struct ObjtableEntry {
  uint16_t sequence;  // bumped at each issue, 65535 wraps to 1
  uint16_t code;      // owner << 11 | player bit 0x400 | slot
  DynamicObject* object;
  int32_t next;  // next free slot while on the free list; 0 ends it
};

struct ObjtableOwner {
  int32_t lastSessionSequence;
  int32_t freeHead;
  int32_t freeTail;
  int32_t capacity;
  ObjtableEntry* entries;
};

inline ObjectHandle Objtable_Compose(const ObjtableEntry& e) {
  return (static_cast<uint32_t>(e.code) << 16) | e.sequence;
}
inline uint32_t Handle_Owner(ObjectHandle h) { return h >> 27; }
inline uint32_t Handle_Slot(ObjectHandle h) { return (h >> 16) & 0x3FF; }

Status Objtable_Init(int32_t owners, int32_t slots);
void Objtable_FreeTables();
Status Objtable_InitOwner(ObjtableOwner* table, int32_t slots, int32_t owner);
Status Objtable_Grow(int32_t owner, int32_t wanted);
ObjectHandle Objtable_Alloc(int32_t owner, DynamicObject* object);
void Objtable_PlaceAt(DynamicObject* object, ObjectHandle handle);
DynamicObject* Objtable_Find(ObjectHandle handle);
void Objtable_Free(ObjectHandle handle);
ObjtableOwner* Objtable_GetOwnerTable(int32_t owner);
bool Objtable_CanPlaceAt(ObjectHandle handle);
DynamicObject* Objtable_GetAtSlot(ObjectHandle handle);
bool Objtable_ClearSequence(ObjectHandle handle);
void Objtable_MarkPlayer(ObjectHandle* handle);
// The number of owner tables (0 while the module is closed).
int32_t Objtable_OwnerCount();

// Opening it builds the table of single play: 2 owners of 256 slots.
DECLARE_MODULE(ObjtableModule);
