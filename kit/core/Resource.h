// The resource-type registry and the record store: one table object per kind
// of record, mapping record numbers to records in memory. The overlay
// machinery fills and empties the tables; everybody else only looks records
// up and gets null for a record that is not resident.
#pragma once

#include <cstdint>
#include <vector>

#include "kit/core/File.h"

inline constexpr int kResourceTypeCount = 16;

// Names one overlay file: overlay id * 4 + variant (0 base, 1 display,
// 2 language, 3 display and language).
using OverlaySelector = int32_t;

struct OverlayRange {
  uint16_t first;    // first record number of the file placed by this range
  int16_t slotBase;  // record n goes to slot slotBase + n
};

// Where the records of one type in one overlay file go. Range lists are
// checked when the preload file is read: first numbers ascend, a type with
// records has a range, and every slot produced lies inside the table.
struct OverlayRanges {
  uint16_t recordCount = 0;  // records of this type in the file; 0 = no section
  uint16_t rangeCount = 0;
  std::vector<OverlayRange> ranges;

  // The slot of record n: the slot base of the last range whose first
  // number is at most n, plus n (range 0 also places numbers below its first).
  int32_t SlotOf(int32_t n) const;
};

class ResourceType {
 public:
  ResourceType();
  virtual ~ResourceType();
  ResourceType(const ResourceType&) = delete;
  ResourceType& operator=(const ResourceType&) = delete;

  // Asked for a valid number whose slot is empty; null here, and every type
  // keeps that, so a record that is not resident is absent.
  virtual void* FetchMissing(int32_t record);
  virtual const char* GetName() const = 0;
  // Reads this type's section of an open overlay file, registers records 0
  // to count - 1 with SetRecord and returns what Free later receives (which
  // may be null). Failures are raised.
  virtual void* Load(OverlaySelector selector, int32_t count, File* file) = 0;
  // Releases what Load returned; the records are cleared from their slots
  // first.
  virtual void Free(void* block, int32_t count) = 0;
  // Reads this type's section of the preload file; nothing here.
  virtual void Preload(File* file);

  // Only the low 16 bits of the number count, taken as signed: negative, or
  // at or beyond the slot count, gives null.
  void* GetEntry(int32_t record) {
    const int16_t n = static_cast<int16_t>(static_cast<uint32_t>(record) & 0xFFFF);
    if (n < 0 || static_cast<uint32_t>(n) >= slotCount) return nullptr;
    if (void* entry = slots[n]) return entry;
    return FetchMissing(n);
  }

  // Stores the record (or clears the slot, with null) in the slot that the
  // overlay's range list gives the record number. A selector without a leaf,
  // a number beyond the file's records or a slot outside the table changes
  // nothing.
  void SetRecord(OverlaySelector selector, int32_t record, void* pointer);

  // Grows the slot array to count entries, keeping the old ones; new entries
  // are null. Arrays never shrink. Raises out of memory.
  void GrowSlots(uint32_t count);

  // Frees a block that Load returned, cancelling its clean-up when one is
  // still registered: the Free of the types whose records need nothing else.
  void FreeBlock(void* block, int32_t count);

  void** slots = nullptr;
  uint32_t slotCount = 0;
  int32_t tableIndex = 0;  // position in the registry; 0 when not listed
};

struct ResourceTypeList {
  uint32_t count;
  ResourceType* types[kResourceTypeCount];
};

// The registry in use: the 16 table objects in the order in which the
// preload file and every overlay file store their sections. Null until one
// is installed.
extern const ResourceTypeList* ResourceTypeRegistry;

// The tables of the registry, in the order the files store their sections.
// Code that reads a record names its table here rather than by number.
enum class ResourceTable : uint32_t {
  Text = 0,
  Position = 1,
  Number = 2,
  Graphic = 3,
  Font = 4,
  Display = 5,
  Shade = 6,
  Colour = 7,
  Shape = 8,
  SoundFX = 9,
  Table = 10,
  Furniture = 11,
  Map = 12,
  Creature = 13,
  Level = 14,
  Surface = 15,
};

// The table object of the registry in use, or null when no registry is
// installed or it does not list that table.
ResourceType* Resource_Table(ResourceTable table);

// A record of a table of the registry in use: null when there is no such
// table or record (what `ResourceType::GetEntry` gives for an unloaded one).
const void* Resource_Entry(ResourceTable table, int32_t record);

// Installs a registry and gives each listed type its table index.
void ResourceType_SetRegistry(const ResourceTypeList* registry);
