/*
 * Splits one block into count NUL-terminated strings by scanning it in order, and registers their
 * addresses only after the last one is found, so a damaged block raises with nothing registered.
 */
#include <cstring>
#include <vector>

#include "kit/core/Catch.h"
#include "kit/core/Memory.h"
#include "kit/resources/ResourceLoaders.h"
#include "kit/resources/ResourceSection.h"

using namespace resourcesection;

TextResourceType::TextResourceType() : ModuleResourceType(TextResourceModule_Open, TextResourceModule_Close) {}

// Record n starts right after the NUL of record n - 1; every string must end
// inside the block.
void* TextResourceType::Load(OverlaySelector selector, int32_t count, File* file) {
  uint32_t size = 0;
  uint8_t* block = ReadSizedBlock(file, 0, &size);
  CheckRecords("Text", count, 0, size);
  std::vector<void*> records(static_cast<size_t>(count));
  uint32_t at = 0;
  for (int32_t n = 0; n < count; ++n) {
    // With at equal to size nothing is left to scan, and the string still expected is reported as
    // corrupt.
    const void* end = at < size ? std::memchr(block + at, 0, size - at) : nullptr;
    if (!end) Corrupt("Text", "string %d does not end inside the %u bytes", n, size);
    records[n] = block + at;
    // For the 5 bytes "ab", NUL, "c", NUL the records start at 0 and 3, and at ends as 5.
    at = static_cast<uint32_t>(static_cast<const uint8_t*>(end) - block) + 1;
  }
  for (int32_t n = 0; n < count; ++n) SetRecord(selector, n, records[n]);
  KeepBlock(block);
  return block;
}

DEFINE_MODULE(TextResourceModule, {Module_NoInit, Noop}, {MemoryModule_Open, MemoryModule_Close},
              {CatchModule_Open, CatchModule_Close})
