/*
 * Keeps one pointer array per kind of record and fills it from the record numbers of overlay
 * files. SetRecord finds a type's ranges through its tableIndex, so the registry must list the
 * type before its records are stored. GrowSlots must have made room first, because storing never
 * enlarges the array.
 */
#include "kit/core/Resource.h"

#include <cstring>

#include "kit/core/Catch.h"
#include "kit/core/Memory.h"
#include "kit/core/Preload.h"

const ResourceTypeList* ResourceTypeRegistry = nullptr;

void ResourceType_SetRegistry(const ResourceTypeList* registry) {
  ResourceTypeRegistry = registry;
  if (!registry) return;
  for (uint32_t i = 0; i < registry->count && i < kResourceTypeCount; ++i) {
    if (registry->types[i]) registry->types[i]->tableIndex = static_cast<int32_t>(i);
  }
}

int32_t OverlayRanges::SlotOf(int32_t n) const {
  if (ranges.empty()) return -1;
  const uint32_t count = static_cast<uint32_t>(ranges.size());
  // Binary search in halving steps, from the largest power of two below the count. With first
  // numbers 0, 5 and 20 and n = 7, step 2 stays at range 0 because 20 > 7, step 1 moves to range
  // 1, and the result is that range's slotBase + 7.
  uint32_t step = 1;
  if (count > 2) {
    step = 2;
    while (step * 2 < count) step *= 2;
  }
  uint32_t i = 0;
  for (; step >= 1; step /= 2) {
    if (i + step < count && ranges[i + step].first <= n) i += step;
  }
  return ranges[i].slotBase + n;
}

// Covers a type constructed after the registry was installed; ResourceType_SetRegistry gives the
// index to types that already exist.
ResourceType::ResourceType() {
  if (!ResourceTypeRegistry) return;
  for (uint32_t i = 0; i < ResourceTypeRegistry->count && i < kResourceTypeCount; ++i) {
    if (ResourceTypeRegistry->types[i] == this) tableIndex = static_cast<int32_t>(i);
  }
}

ResourceType::~ResourceType() { Memory_Free(slots); }

void* ResourceType::FetchMissing(int32_t) { return nullptr; }

void ResourceType::Preload(File*) {}

void ResourceType::SetRecord(OverlaySelector selector, int32_t record, void* pointer) {
  const OverlayRanges* ranges = Preload_FindRanges(selector, tableIndex);
  if (!ranges || record < 0 || record >= ranges->recordCount) return;
  const int32_t slot = ranges->SlotOf(record);
  if (slot < 0 || static_cast<uint32_t>(slot) >= slotCount) return;
  slots[slot] = pointer;
}

void ResourceType::GrowSlots(uint32_t count) {
  if (count <= slotCount) return;
  void* grown = nullptr;
  // A failed allocation raises before slots or slotCount change, so the old array stays in use.
  Status_Throw(Memory_Alloc(&grown, sizeof(void*) * count));
  void** array = static_cast<void**>(grown);
  // Slots only grow: the old ones are copied as a block, the new ones filled.
  if (slotCount) std::memcpy(array, slots, sizeof(void*) * slotCount);
  std::memset(array + slotCount, 0, sizeof(void*) * (count - slotCount));
  Memory_Free(slots);
  slots = array;
  slotCount = count;
}

void ResourceType::FreeBlock(void* block, int32_t) { Memory_FreeTracked(block); }

ResourceType* Resource_Table(ResourceTable table) {
  const ResourceTypeList* registry = ResourceTypeRegistry;
  const auto index = static_cast<uint32_t>(table);
  if (!registry || registry->count <= index) return nullptr;
  return registry->types[index];
}

const void* Resource_Entry(ResourceTable table, int32_t record) {
  ResourceType* type = Resource_Table(table);
  return type ? type->GetEntry(record) : nullptr;
}
