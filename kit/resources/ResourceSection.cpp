/*
 * Reads sections of a data file into memory blocks and checks them against their record counts. A
 * section is a u32 byte size followed by its bytes, and the size is held to what the file has left
 * before anything is allocated. A block stays guarded by a cleanup until KeepBlock cancels it.
 * ReusedBlock instead recycles one parked block: Read hands it out, Keep moves it to the lent
 * list, and Free or a failed read parks it again.
 */
#include "kit/resources/ResourceSection.h"

#include <sanitizer/asan_interface.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "kit/core/ByteReader.h"
#include "kit/core/Catch.h"
#include "kit/core/Memory.h"
#include "kit/core/Preload.h"

namespace resourcesection {

void Corrupt(const char* type, const char* format, ...) {
  char detail[200];
  va_list args;
  va_start(args, format);
  std::vsnprintf(detail, sizeof detail, format, args);
  va_end(args);
  char text[256];
  std::snprintf(text, sizeof text, "Data file corrupted: %s: %s", type, detail);
  Status_Throw(Status_MakeText(kDataCorrupt, text));
  __builtin_unreachable();
}

void ReadBytes(File* file, void* buffer, uint32_t count) { Status_Throw(File_Read(buffer, file, count)); }

uint32_t ReadU32(File* file) {
  uint8_t b[4];
  ReadBytes(file, b, 4);
  return ByteReader(b, 4, kDataCorrupt, "data file").U32();
}

// The size returned leaves out the 4-byte count in front: a 40-byte section gives a 44-byte block
// whose records start at byte 4. Four bytes a record is only a minimum, so loaders of longer
// records check further.
uint8_t* ReadCountedBlock(ResourceType& type, int32_t count, File* file, uint32_t* size) {
  uint8_t* block = ReadSizedBlock(file, 4, size);
  CheckRecords(type.GetName(), count, 4, *size);
  StoreU32(block, static_cast<uint32_t>(count));
  return block;
}

uint8_t* FixedRecords(ResourceType& type, OverlaySelector selector, int32_t count, File* file, uint32_t stride) {
  uint32_t size = 0;
  uint8_t* block = ReadSizedBlock(file, 0, &size);
  CheckRecords(type.GetName(), count, stride, size);
  for (int32_t n = 0; n < count; ++n) type.SetRecord(selector, n, block + stride * size_t(n));
  KeepBlock(block);
  return block;
}

namespace {
// The u32 byte size of a section, raised as a short read when the rest of
// the file cannot hold it.
uint32_t ReadSectionSize(File* file) {
  const uint32_t s = ReadU32(file);
  if (s > File_BytesLeft(file)) Status_Throw(Status_MakeText(kFileReadFailed, "unexpected end of file"));
  return s;
}
}  // namespace

uint8_t* ReadSizedBlock(File* file, uint32_t prefix, uint32_t* size) {
  const uint32_t s = ReadSectionSize(file);
  auto* block = static_cast<uint8_t*>(Memory_AllocOrThrow(uint64_t{prefix} + s));
  if (s) ReadBytes(file, block + prefix, s);
  *size = s;
  return block;
}

void CheckRecords(const char* type, int32_t count, uint64_t stride, uint64_t size) {
  // Tested first, because the cast below would turn a negative count into a huge one.
  if (count < 0) Corrupt(type, "negative record count %d", count);
  if (stride * static_cast<uint64_t>(count) > size) {
    Corrupt(type, "%d records of %llu bytes do not fit in %llu bytes", count, static_cast<unsigned long long>(stride),
            static_cast<unsigned long long>(size));
  }
}

void KeepBlock(void* block) {
  if (block) Catch_CancelCleanup(Memory_FreeTracked, block);
}

ReusedBlock::~ReusedBlock() {
  ASAN_UNPOISON_MEMORY_REGION(kept_.block, kept_.capacity);
  std::free(kept_.block);
}

uint8_t* ReusedBlock::Read(File* file, uint32_t* size) {
  const uint32_t s = ReadSectionSize(file);
  *size = s;
  if (s == 0) return nullptr;
  Catch_PushMarker();
  // A kept block of 1000 bytes serves sections of 500 to 1000 bytes; a smaller one gets a new
  // block rather than tying up the large one.
  if (kept_.capacity >= s && kept_.capacity / 2 <= s) {
    reading_ = kept_;
    // Emptied so that the block has one holder; otherwise Park would free the very block it is
    // about to keep.
    kept_ = {};
  } else {
    void* block = nullptr;
    Status_Throw(Memory_Alloc(&block, s));
    reading_ = {static_cast<uint8_t*>(block), s};
  }
  Catch_PushCleanup(GiveBack, this);
  // Only the section's bytes are opened: with 600 bytes in a reused block of 1000, the sanitizer
  // still reports access to the tail.
  ASAN_UNPOISON_MEMORY_REGION(reading_.block, s);
  ReadBytes(file, reading_.block, s);
  return reading_.block;
}

void ReusedBlock::Keep(void* block) {
  if (!block || block != reading_.block) return;
  Catch_CancelCleanup(GiveBack, this);
  lent_.push_back(reading_);
  reading_ = {};
}

void ReusedBlock::Free(void* block) {
  const auto it = std::find_if(lent_.begin(), lent_.end(), [block](const Held& held) { return held.block == block; });
  if (!block || it == lent_.end()) return;
  // Copied out because erase invalidates the iterator.
  const Held held = *it;
  lent_.erase(it);
  Park(held);
}

void ReusedBlock::GiveBack(void* self) {
  auto* owner = static_cast<ReusedBlock*>(self);
  owner->Park(owner->reading_);
  owner->reading_ = {};
}

// The block freed last is the one kept: the next level's section is most
// like it.
void ReusedBlock::Park(Held held) {
  ASAN_UNPOISON_MEMORY_REGION(kept_.block, kept_.capacity);
  std::free(kept_.block);
  kept_ = held;
  ASAN_POISON_MEMORY_REGION(kept_.block, kept_.capacity);
}

}  // namespace resourcesection
