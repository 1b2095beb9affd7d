/*
 * Loads a block of 28-byte records in two passes: the first checks every data offset, the second
 * rewrites the offsets in place and registers the records, so a damaged section raises with
 * nothing registered.
 */
#include "kit/core/ByteReader.h"
#include "kit/core/Catch.h"
#include "kit/core/Memory.h"
#include "kit/resources/ResourceLoaders.h"
#include "kit/resources/ResourceSection.h"

using namespace resourcesection;

TableResourceType::TableResourceType() : ModuleResourceType(TableResourceModule_Open, TableResourceModule_Close) {}

// The three block offsets of a record become distances from the record, so
// the record alone reaches its data.
void* TableResourceType::Load(OverlaySelector selector, int32_t count, File* file) {
  uint32_t size = 0;
  uint8_t* block = ReadSizedBlock(file, 0, &size);
  CheckRecords("Table", count, 28, size);
  for (int32_t n = 0; n < count; ++n) {
    const ByteReader record(block + 28 * size_t(n), 28, kDataCorrupt, "Table");
    for (int w = 16; w <= 24; w += 4) {
      const uint32_t offset = record.U32At(w);
      // An offset equal to size passes, as the end of the block.
      if (offset > size) Corrupt("Table", "record %d addresses %u, outside a block of %u bytes", n, offset, size);
    }
  }
  for (int32_t n = 0; n < count; ++n) {
    uint8_t* record = block + 28 * size_t(n);
    const ByteReader fields(record, 28, kDataCorrupt, "Table");
    // Each word is read before its own store. Record 2 lies at 56, so an offset of 200 becomes a
    // distance of 144.
    for (int w = 16; w <= 24; w += 4) StoreU32(record + w, RecordOffset_Make(record, block + fields.U32At(w)));
    SetRecord(selector, n, record);
  }
  // Until here a raise frees the block through its clean-up.
  KeepBlock(block);
  return block;
}

DEFINE_MODULE(TableResourceModule, {Module_NoInit, Noop}, {MemoryModule_Open, MemoryModule_Close},
              {CatchModule_Open, CatchModule_Close})
