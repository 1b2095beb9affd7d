/*
 * Issues and resolves object handles from one slot table per owner. Free slots form a list
 * threaded through the entries: Objtable_Alloc takes from its head and Objtable_Free appends at
 * its tail, so a freed slot waits behind the other free ones. Objtable_PlaceAt instead cuts out
 * the slot named by a given handle. A slot's sequence survives the free, which tells an old handle
 * from its successor. Objtable_Find keeps a one-entry cache, so code that changes what a handle
 * resolves to must update or clear it.
 */
#include "game/objects/Objtable.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "game/shell/Game.h"
#include "kit/Windows/Net/Net.h"
#include "kit/core/Memory.h"

namespace {

ObjtableOwner* Owners = nullptr;
int32_t OwnerCount = 0;
int32_t SlotsAsked = 0;
int32_t OwnersAsked = 0;
// The last lookup. A null object beside a real handle is a remembered miss: the slot still carries
// that handle but its object is gone.
ObjectHandle CachedHandle = NoObjectHandle;
DynamicObject* CachedObject = nullptr;

// A consistency failure: reported through the debug report with where it
// happened, then the box, then the game is asked to quit.
__attribute__((format(printf, 2, 3))) void Fatal(int line, const char* format, ...) {
  char message[256];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(message, sizeof message, format, arguments);
  va_end(arguments);
  Game_Report("FATAL ERROR: File %s Line %d\n", "Objtable.cpp", line);
  Game_Report("%s", message);
  Game_ErrorBox("Fatal Error: See debug output or debug.log", nullptr);
  Game_RequestQuit();
}

void ClearCache() {
  CachedHandle = NoObjectHandle;
  CachedObject = nullptr;
}

ObjtableOwner* ValidOwner(ObjectHandle h) {
  const uint32_t owner = Handle_Owner(h);
  if (owner < 1 || owner >= static_cast<uint32_t>(OwnerCount)) return nullptr;
  return &Owners[owner];
}

// The entry of a valid handle (owner and slot in range), or null.
ObjtableEntry* ValidEntry(ObjectHandle h) {
  ObjtableOwner* t = ValidOwner(h);
  const int32_t slot = static_cast<int32_t>(Handle_Slot(h));
  // Slot 0 is never handed out because index 0 marks the end of the free list.
  if (!t || slot < 1 || slot >= t->capacity) return nullptr;
  return &t->entries[slot];
}

// Chains each slot to the one below: with 256 slots the list runs from 255 down to 1 and ends at
// 0. Callers must set freeHead to slots - 1 and freeTail to 1 to match.
void BuildFresh(ObjtableEntry* entries, int32_t slots, int32_t owner) {
  for (int32_t i = 0; i < slots; ++i) {
    entries[i].sequence = 0;
    entries[i].code = static_cast<uint16_t>(((owner & 31) << 11) | i);
    entries[i].object = nullptr;
    entries[i].next = i - 1;
  }
}

Status AllocEntries(ObjtableEntry** out, int32_t slots) {
  void* block = nullptr;
  if (Status s = Memory_Alloc(&block, sizeof(ObjtableEntry) * static_cast<size_t>(slots))) return s;
  *out = static_cast<ObjtableEntry*>(block);
  return nullptr;
}

Status ObjtableModule_Init() {
  ClearCache();
  return Objtable_Init(2, 256);
}

}  // namespace

Status Objtable_Init(int32_t owners, int32_t slots) {
  if (owners < 2) {
    Fatal(__LINE__, "Minimum table size is 2: requested %d", owners);
    return nullptr;
  }
  if (slots < 8) {
    Fatal(__LINE__, "Minimum object number is 8: requested %d", slots);
    return nullptr;
  }
  if (Owners && owners == OwnersAsked && slots == SlotsAsked) return nullptr;
  Objtable_FreeTables();
  void* block = nullptr;
  if (Status s = Memory_Alloc(&block, sizeof(ObjtableOwner) * static_cast<size_t>(owners))) return s;
  Owners = static_cast<ObjtableOwner*>(block);
  // The zeroed entries pointers let Objtable_FreeTables run over owners not yet built when an
  // allocation below fails.
  std::memset(Owners, 0, sizeof(ObjtableOwner) * static_cast<size_t>(owners));
  OwnerCount = owners;
  for (int32_t o = 1; o < owners; ++o) {
    if (Status s = Objtable_InitOwner(&Owners[o], slots, o)) {
      Objtable_FreeTables();
      return s;
    }
  }
  OwnersAsked = owners;
  SlotsAsked = slots;
  return nullptr;
}

void Objtable_FreeTables() {
  for (int32_t o = 0; o < OwnerCount; ++o) Memory_Free(Owners[o].entries);
  Memory_Free(Owners);
  Owners = nullptr;
  OwnerCount = 0;
  OwnersAsked = SlotsAsked = 0;
  ClearCache();
}

Status Objtable_InitOwner(ObjtableOwner* table, int32_t slots, int32_t owner) {
  ObjtableEntry* entries = nullptr;
  if (Status s = AllocEntries(&entries, slots)) return s;
  BuildFresh(entries, slots, owner);
  // Objects in the old entries are not carried over; with the sequences back at 0 their handles
  // stop resolving.
  Memory_Free(table->entries);
  table->entries = entries;
  table->lastSessionSequence = 1;
  table->capacity = slots;
  table->freeHead = slots - 1;
  table->freeTail = 1;
  ClearCache();
  return nullptr;
}

// Doubles the table until it holds the wanted slots, up to 1024: 256 slots asked for 257 become
// 512. At the limit it returns null without growing, so callers test the capacity or freeHead
// again afterwards.
Status Objtable_Grow(int32_t owner, int32_t wanted) {
  if (owner < 1 || owner >= OwnerCount) {
    Fatal(__LINE__, "Owner num %d and num tables %d at %s:%d\n", owner, OwnerCount, "Objtable.cpp", __LINE__);
    return nullptr;
  }
  ObjtableOwner& t = Owners[owner];
  int32_t size = t.capacity;
  while (wanted > size) size *= 2;
  if (size > kObjtableMaxSlots) size = kObjtableMaxSlots;
  if (size <= t.capacity) return nullptr;
  ObjtableEntry* fresh = nullptr;
  if (Status s = AllocEntries(&fresh, size)) return s;
  ObjtableEntry* old = t.entries;
  const int32_t oldCapacity = t.capacity;
  BuildFresh(fresh, size, owner);
  // Objtable_PlaceAt looks each handle up first; a cached object would make it report the slot as
  // in use.
  ClearCache();
  t.entries = fresh;
  t.capacity = size;
  t.freeHead = size - 1;
  t.freeTail = 1;
  for (int32_t i = 0; i < oldCapacity; ++i) {
    if (old[i].object) {
      Objtable_PlaceAt(old[i].object, Objtable_Compose(old[i]));
    } else {
      // Free slots keep their sequence, so the next handle issued there still differs from the
      // stale ones.
      fresh[i].sequence = old[i].sequence;
      fresh[i].code = old[i].code;
    }
  }
  Memory_Free(old);
  return nullptr;
}

ObjectHandle Objtable_Alloc(int32_t ownerArgument, DynamicObject* object) {
  const int32_t owner = ownerArgument & 0xFF;
  if (owner == 0 || owner >= OwnerCount) {
    Fatal(__LINE__, "Owner num %d and num tables %d\n", owner, OwnerCount);
    return NoObjectHandle;
  }
  ObjtableOwner* t = &Owners[owner];
  if (t->freeHead < 1 || t->freeHead >= t->capacity) {
    if (Status s = Objtable_Grow(owner, t->capacity + 1)) Status_Release(s);
  }
  if (t->freeHead < 1 || t->freeHead >= t->capacity) {
    Fatal(__LINE__, "Unable to find a free slot for an object");
    return NoObjectHandle;
  }
  const int32_t slot = t->freeHead;
  ObjtableEntry& e = t->entries[slot];
  t->freeHead = e.next;
  e.object = object;
  // Skipping 0 on the wrap keeps the sequence nonzero. The first issue for owner 1 from a fresh
  // table of 256 slots gives slot 255, code 0x8FF and handle 0x08FF0001.
  e.sequence = static_cast<uint16_t>(e.sequence == 0xFFFF ? 1 : e.sequence + 1);
  e.code = static_cast<uint16_t>(((owner & 31) << 11) | (e.code & 0x400) | slot);
  // A cleared or wrapped sequence can issue a handle again that the cache
  // still remembers as gone.
  const ObjectHandle handle = Objtable_Compose(e);
  if (CachedHandle == handle) ClearCache();
  return handle;
}

// Puts the object in the exact slot, sequence and player bit the handle names: 0x08050007 is owner
// 1, slot 5, sequence 7.
void Objtable_PlaceAt(DynamicObject* object, ObjectHandle handle) {
  const int32_t owner = static_cast<int32_t>(Handle_Owner(handle));
  if (owner < 1 || owner >= OwnerCount) {
    Fatal(__LINE__, "Owner num %d and num tables %d", owner, OwnerCount);
    return;
  }
  ObjtableOwner* t = &Owners[owner];
  const int32_t slot = static_cast<int32_t>(Handle_Slot(handle));
  if (slot >= t->capacity) {
    if (Status s = Objtable_Grow(owner, slot + 1)) Status_Release(s);
  }
  if (slot == 0 || slot >= t->capacity) {
    Fatal(__LINE__, "slot %d table %d max slot %d", slot, owner, t->capacity);
    return;
  }
  ObjtableEntry& e = t->entries[slot];
  if (Objtable_Find(handle) || e.object) {
    Fatal(__LINE__, "slot %d for owner %d already in use", slot, owner);
    return;
  }
  // Unlinked so that Objtable_Alloc cannot issue the slot too; one that is not the head needs a
  // walk to its predecessor.
  if (t->freeHead == slot) {
    t->freeHead = e.next;
    if (t->freeTail == slot) t->freeTail = 0;
  } else {
    // The walk is bounded by the slot count, so a damaged list cannot hold it.
    int32_t before = t->freeHead;
    for (int32_t steps = 0;
         steps < t->capacity && before >= 1 && before < t->capacity && t->entries[before].next != slot; ++steps)
      before = t->entries[before].next;
    if (before >= 1 && before < t->capacity && t->entries[before].next == slot) {
      t->entries[before].next = e.next;
      if (t->freeTail == slot) t->freeTail = before;
    }
  }
  e.object = object;
  e.sequence = static_cast<uint16_t>(handle & 0xFFFF);
  e.code = static_cast<uint16_t>(handle >> 16);
  // Also replaces the miss that Objtable_Find may have cached just above.
  CachedHandle = handle;
  CachedObject = object;
}

DynamicObject* Objtable_Find(ObjectHandle handle) {
  if (handle == CachedHandle) return CachedObject;
  ObjtableEntry* e = ValidEntry(handle);
  // Whole handles are compared, so a wrong sequence or player bit fails too. A freed slot still
  // matches its last handle and gives null.
  if (!e || Objtable_Compose(*e) != handle) return nullptr;
  CachedHandle = handle;
  CachedObject = e->object;
  return e->object;
}

void Objtable_Free(ObjectHandle handle) {
  if (CachedHandle == handle) ClearCache();
  ObjtableEntry* e = ValidEntry(handle);
  // Without the object test a second free of the same handle would put the slot on the list twice.
  if (!e || Objtable_Compose(*e) != handle || !e->object) return;
  ObjtableOwner& t = Owners[Handle_Owner(handle)];
  const int32_t slot = static_cast<int32_t>(Handle_Slot(handle));
  e->object = nullptr;
  e->next = 0;
  // Once the list has run empty the tail may still name a slot in use, even
  // this one: linking through it would then make the slot its own successor
  // and issue it twice. An empty list starts again at this slot.
  if (t.freeHead == 0)
    t.freeHead = slot;
  else
    t.entries[t.freeTail].next = slot;
  t.freeTail = slot;
}

ObjtableOwner* Objtable_GetOwnerTable(int32_t owner) {
  const int32_t o = owner & 0xFF;
  return o < OwnerCount ? &Owners[o] : nullptr;
}

// May grow the table as a side effect. Refuses a handle whose sequence equals the slot's last one,
// since it was already used there; Objtable_ClearSequence lifts this.
bool Objtable_CanPlaceAt(ObjectHandle handle) {
  ObjtableOwner* t = ValidOwner(handle);
  if (!t) return false;
  const int32_t slot = static_cast<int32_t>(Handle_Slot(handle));
  if (slot >= t->capacity) {
    if (Status s = Objtable_Grow(static_cast<int32_t>(Handle_Owner(handle)), slot + 1)) Status_Release(s);
  }
  if (slot < 1 || slot >= t->capacity || t->entries[slot].object) return false;
  return t->entries[slot].sequence != (handle & 0xFFFF);
}

// Ignores sequence and player bit: gives whoever is in the slot now, even for a stale handle.
DynamicObject* Objtable_GetAtSlot(ObjectHandle handle) {
  ObjtableEntry* e = ValidEntry(handle);
  return e ? e->object : nullptr;
}

// Works on free slots only. Afterwards Objtable_CanPlaceAt accepts the handle again and
// Objtable_Alloc restarts the slot at sequence 1.
bool Objtable_ClearSequence(ObjectHandle handle) {
  ObjtableEntry* e = ValidEntry(handle);
  if (!e || e->object || e->sequence != (handle & 0xFFFF)) return false;
  e->sequence = 0;
  return true;
}

// Sets the bit in the caller's handle and the entry together; other copies without the bit no
// longer resolve. A stale handle is left alone.
void Objtable_MarkPlayer(ObjectHandle* handle) {
  ObjtableEntry* e = ValidEntry(*handle);
  if (e && Objtable_Compose(*e) == *handle) {
    *handle |= kHandlePlayerBit;
    e->sequence = static_cast<uint16_t>(*handle & 0xFFFF);
    e->code = static_cast<uint16_t>(*handle >> 16);
  }
  // The cache could still answer for the handle without the bit.
  ClearCache();
}

int32_t Objtable_OwnerCount() { return OwnerCount; }

DEFINE_MODULE(ObjtableModule, {ObjtableModule_Init, Objtable_FreeTables}, {MemoryModule_Open, MemoryModule_Close},
              {DirectPlayModule_Open, DirectPlayModule_Close})
