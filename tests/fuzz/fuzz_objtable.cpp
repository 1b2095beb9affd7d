// Handle-table operations chosen by the input, as a peer's handles would
// drive them, checked after each step: no free list holds a cycle or a slot
// in use, every slot not in use is on its free list, and every issued or
// placed handle still finds its object. The designed fatal cases (an owner
// outside the table, a full owner, placing where CanPlaceAt refuses) are
// avoided.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <vector>

#include "game/objects/Objtable.h"

namespace {

DynamicObject* Fake(uint32_t n) { return reinterpret_cast<DynamicObject*>(uintptr_t(0x1000) + 16u * n); }

struct Input {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  bool More() const { return at < size; }
  uint8_t U8() { return at < size ? data[at++] : 0; }
  uint32_t U32() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(U8()) << (8 * i);
    return v;
  }
};

void Check(int32_t owners, const std::map<ObjectHandle, DynamicObject*>& live) {
  for (int32_t o = 1; o < owners; ++o) {
    const ObjtableOwner* t = Objtable_GetOwnerTable(o);
    if (!t || t->capacity < 8 || t->capacity > 1024) std::abort();
    std::vector<bool> seen(size_t(t->capacity), false);
    int32_t free = 0;
    for (int32_t s = t->freeHead; s != 0; s = t->entries[s].next) {
      if (s < 1 || s >= t->capacity || seen[size_t(s)] || t->entries[s].object) std::abort();
      seen[size_t(s)] = true;
      ++free;
    }
    int32_t used = 0;
    for (int32_t s = 1; s < t->capacity; ++s) {
      const ObjtableEntry& e = t->entries[s];
      if (e.object) {
        ++used;
        if ((e.code & 0x3FF) != s || (e.code >> 11) != o || e.sequence == 0) std::abort();
      } else if (!seen[size_t(s)]) {
        std::abort();  // a free slot lost from the list
      }
    }
    if (used + free != t->capacity - 1) std::abort();
  }
  for (const auto& [h, object] : live)
    if (Objtable_Find(h) != object) std::abort();
}

int32_t InUse(int32_t owner) {
  const ObjtableOwner* t = Objtable_GetOwnerTable(owner);
  int32_t n = 0;
  for (int32_t s = 1; s < t->capacity; ++s) n += t->entries[s].object != nullptr;
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in{data, size};
  Objtable_FreeTables();
  const int32_t owners = 2 + in.U8() % 16;
  const int32_t slots = 8 << (in.U8() % 6);
  if (Objtable_Init(owners, slots)) std::abort();
  std::map<ObjectHandle, DynamicObject*> live;
  std::vector<ObjectHandle> known;
  uint32_t next = 1;
  auto pick = [&](uint32_t word) -> ObjectHandle {
    return known.empty() || (word & 1) ? word : known[(word >> 1) % known.size()];
  };
  while (in.More()) {
    const uint8_t op = in.U8() % 9;
    const uint32_t word = in.U32();
    switch (op) {
      case 0: {
        const int32_t owner = 1 + int32_t(word % uint32_t(owners - 1));
        if (InUse(owner) >= 1023) break;
        const ObjectHandle h = Objtable_Alloc(owner, Fake(next));
        if (h == NoObjectHandle || live.count(h)) std::abort();
        live[h] = Fake(next++);
        known.push_back(h);
        break;
      }
      case 1: {
        const ObjectHandle h = pick(word);
        Objtable_Free(h);
        live.erase(h);
        break;
      }
      case 2: {
        const ObjectHandle h = pick(word);
        DynamicObject* found = Objtable_Find(h);
        if (live.count(h) ? found != live[h] : found != nullptr) std::abort();
        break;
      }
      case 3: {
        const ObjectHandle h = pick(word);
        if (Objtable_CanPlaceAt(h)) {
          if (live.count(h)) std::abort();
          Objtable_PlaceAt(Fake(next), h);
          live[h] = Fake(next++);
          known.push_back(h);
        }
        break;
      }
      case 4:
        Objtable_ClearSequence(pick(word));
        break;
      case 5: {
        ObjectHandle h = pick(word);
        const bool wasLive = live.count(h) != 0;
        DynamicObject* object = wasLive ? live[h] : nullptr;
        const ObjectHandle before = h;
        Objtable_MarkPlayer(&h);
        // A freed handle that still matches its entry is marked too; the
        // slot's next issue then carries the bit.
        if (wasLive) {
          live.erase(before);
          live[h] = object;
        }
        if (h != before) known.push_back(h);
        break;
      }
      case 6:
        Objtable_GetAtSlot(pick(word));
        break;
      case 7: {
        const int32_t owner = 1 + int32_t(word % uint32_t(owners - 1));
        if (Objtable_Grow(owner, int32_t((word >> 8) % 1100))) std::abort();
        break;
      }
      default:
        Objtable_GetOwnerTable(int32_t(word));
        break;
    }
    Check(owners, live);
  }
  Objtable_FreeTables();
  return 0;
}
