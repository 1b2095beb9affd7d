/*
 * Keeps two four-entry memories for a creature, one of attackers and one of objects it failed to
 * reach. Both pack their used entries at the front, with count marking the end, and fade a little
 * with each Age call. A full memory has to choose what to give up: the attacker list compares
 * anger and fear, the obstacle list compares weights. Handles are resolved to objects only when
 * needed, so an entry can outlast its object until a lookup or a clean-up drops it.
 */
#include "game/creatures/AiMemory.h"

#include <algorithm>
#include <cmath>

#include "game/objects/DynamicObject.h"

namespace {

// How hard an entry holds its place in a full memory: anger first (at least
// 0x10000, its low bits cleared), fear's high bits below it.
uint32_t Strength(uint32_t anger, uint32_t fear) {
  // Fear alone gives at most 0xFFFF, so it ranks below an entry with even 1 of anger, which counts
  // as 0x10000.
  if (anger == 0) return fear >> 16;
  // Anger 0x25000 with fear 0x30000 gives 0x20003: fear decides only between entries whose anger
  // has the same high half.
  return (std::max<uint32_t>(anger, 0x10000) & 0xFFFF0000u) | (fear >> 16);
}

}  // namespace

void AiMemory::Clear() {
  count = 0;
  for (Entry& e : entries) e = Entry{};
}

void AiMemory::Age(uint32_t dt) {
  for (int32_t i = 0; i < count && i < kEntries; ++i) {
    Entry& e = entries[i];
    // The comparison comes before the subtraction because the values are unsigned and would wrap
    // round to huge ones.
    e.anger = e.anger > dt ? e.anger - dt : 1;
    e.fear = e.fear > dt ? e.fear - dt : 1;
  }
}

// An entry whose handle was cleared still takes a place, and competes with its old strength, until
// Compact runs.
bool AiMemory::Remember(ObjectHandle handle, uint32_t anger, uint32_t fear) {
  for (int32_t i = 0; i < count; ++i) {
    Entry& e = entries[i];
    if (e.handle != handle) continue;
    e.anger = std::max(e.anger, anger);
    e.fear = std::max(e.fear, fear);
    return false;
  }
  if (count < kEntries) {
    entries[count++] = {handle, fear, anger};
    return true;
  }
  int32_t weakest = 0;
  uint32_t weakestKey = Strength(entries[0].anger, entries[0].fear);
  for (int32_t i = 1; i < kEntries; ++i) {
    const uint32_t key = Strength(entries[i].anger, entries[i].fear);
    if (key < weakestKey) {
      weakestKey = key;
      weakest = i;
    }
  }
  // A tie keeps the old entry, so equally strong attackers do not push each other out.
  if (Strength(anger, fear) <= weakestKey) return false;
  entries[weakest] = {handle, fear, anger};
  return true;
}

DynamicObject* AiMemory::GetObject(int32_t i) {
  if (i < 0 || i >= kEntries) return nullptr;
  DynamicObject* o = entries[i].handle == NoObjectHandle ? nullptr : GameObject_FromHandle(entries[i].handle);
  if (o && o->lifeState >= 1) return o;
  entries[i].handle = NoObjectHandle;
  return nullptr;
}

void AiMemory::Forget(ObjectHandle handle) {
  for (int32_t i = 0; i < count; ++i)
    if (entries[i].handle == handle) entries[i].handle = NoObjectHandle;
  Compact();
}

void AiMemory::ClearEntry(int32_t i) {
  if (i >= 0 && i < kEntries) entries[i].handle = NoObjectHandle;
}

// With handles A, none, C the count becomes 2 and C moves to the second place. The third place
// still holds a copy of C, so its handle is cleared too.
int32_t AiMemory::Compact() {
  int32_t kept = 0;
  for (int32_t i = 0; i < count && i < kEntries; ++i)
    if (entries[i].handle != NoObjectHandle) entries[kept++] = entries[i];
  for (int32_t i = kept; i < count && i < kEntries; ++i) entries[i].handle = NoObjectHandle;
  count = kept;
  return count;
}

void ObstacleMemory::Remember(ObjectHandle handle, const ShortVector& offset, int32_t w) {
  // The shift is done in 64 bits so that a large w cannot overflow before the cap: 31 gives 63488,
  // 32 is already held at 65535.
  const uint16_t weight = static_cast<uint16_t>(std::min<int64_t>(int64_t(w) << 11, 65535));
  if (count >= kEntries) {
    // Room first from the objects that are gone or no longer fully alive.
    int32_t kept = 0;
    for (int32_t i = 0; i < count; ++i) {
      const DynamicObject* o = GameObject_FromHandle(entries[i].handle);
      if (o && o->lifeState >= 3) entries[kept++] = entries[i];
    }
    for (int32_t i = kept; i < kEntries; ++i) entries[i] = Entry{};
    count = kept;
  }
  // There is no search for the same handle, so one object can hold several entries, each blocking
  // a different side.
  int32_t at = count;
  if (count < kEntries) {
    ++count;
  } else {
    // The lightest below full weight; entry 0 when every one weighs 65535.
    at = 0;
    uint16_t lightest = 65535;
    for (int32_t i = 0; i < kEntries; ++i)
      if (entries[i].weight < lightest) {
        lightest = entries[i].weight;
        at = i;
      }
  }
  FloatVector direction{1, 0, 0};
  const float x = offset.x, y = offset.y, z = offset.z;
  const float length = std::sqrt(x * x + y * y + z * z);
  // A zero length keeps the preset direction and avoids dividing by zero.
  if (length > 0) direction = {x / length, y / length, z / length};
  entries[at] = {handle, direction, weight};
}

bool ObstacleMemory::IsBlocked(ObjectHandle handle, const ShortVector& offset) const {
  // The squares reach 3.2e9: they are summed in 64 bits.
  const int64_t x = offset.x, y = offset.y, z = offset.z;
  // Comparing squares avoids a root. For direction (1, 0, 0) and offset (30, 40, 0), the quarter
  // is 625 and the dot 30, whose square 900 passes.
  const int64_t quarter = (x * x + y * y + z * z) / 4;
  for (int32_t i = 0; i < count; ++i) {
    const Entry& e = entries[i];
    if (e.handle != handle) continue;
    const int64_t dot =
        static_cast<int64_t>(float(x) * e.direction.x + float(y) * e.direction.y + float(z) * e.direction.z);
    // Squaring loses the sign, so the first test is what rejects the opposite side.
    if (dot > 0 && dot * dot > quarter) return true;
  }
  return false;
}

void ObstacleMemory::Age(uint32_t dt) {
  const uint32_t fall = dt >> 11;
  int32_t kept = 0;
  for (int32_t i = 0; i < count; ++i) {
    Entry e = entries[i];
    // Dropping the entry here also keeps the unsigned weight from wrapping below 0. A dt of 16384
    // falls by 8, so weight 8 goes and 20 becomes 12.
    if (e.weight <= fall) continue;
    e.weight = static_cast<uint16_t>(e.weight - fall);
    entries[kept++] = e;
  }
  for (int32_t i = kept; i < count; ++i) entries[i] = Entry{};
  count = kept;
}

void ObstacleMemory::Clear() {
  // Returning early relies on Remember and Age leaving the places past count blank. The current
  // object and its timer are not touched.
  if (count == 0) return;
  for (Entry& e : entries) e = Entry{};
  count = 0;
}
