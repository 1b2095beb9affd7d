// What the resource loaders share: the sized block of a section, the stores
// of the words a loader rewrites, and the corrupt-data status. Loaders read
// words with ByteReader (0x1103 on overrun). Every length, count and offset
// a loader reads is checked before anything is registered, so that a
// damaged section ends in 0x1103, never in a read or write outside its
// block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "kit/core/ByteReader.h"
#include "kit/core/File.h"
#include "kit/core/Preload.h"
#include "kit/core/Resource.h"
#include "kit/core/Status.h"

namespace resourcesection {

inline void StoreU16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void StoreU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Raises 0x1103 "Data file corrupted: TYPE: detail".
[[noreturn]] __attribute__((format(printf, 2, 3))) void Corrupt(const char* type, const char* format, ...);

void ReadBytes(File* file, void* buffer, uint32_t count);
uint32_t ReadU32(File* file);

// Reads the u32 byte size S of a section and allocates prefix + S bytes with
// a free clean-up registered, then reads the S bytes at block + prefix. A
// size that the rest of the file cannot hold is a short read, raised before
// anything is allocated. Null only when prefix + S is 0.
uint8_t* ReadSizedBlock(File* file, uint32_t prefix, uint32_t* size);

// The block of a section that a loader reads level after level: the block
// freed last is kept and the next section that fits it is read into it, so
// a large section (a 527 KB map) costs no fresh mapping and its page faults
// at each load. A kept block holds at most twice the section read into it.
// Under AddressSanitizer the kept block and the bytes past the section are
// poisoned, so a read through a freed record or past the section is still
// reported as it is for a block of its own.
class ReusedBlock {
 public:
  ReusedBlock() = default;
  ReusedBlock(const ReusedBlock&) = delete;
  ReusedBlock& operator=(const ReusedBlock&) = delete;
  // Frees the kept block; blocks still handed out stay as they are.
  ~ReusedBlock();
  // As ReadSizedBlock(file, 0, size), into the kept block when it fits. A
  // raise before Keep gives the block back.
  uint8_t* Read(File* file, uint32_t* size);
  // Hands the block Read returned over to the loader (null ignored).
  void Keep(void* block);
  // Takes back a block that Read returned and Keep handed over, to be read
  // into next (what the type's Free calls; null ignored).
  void Free(void* block);

 private:
  struct Held {
    uint8_t* block = nullptr;
    size_t capacity = 0;
  };
  static void GiveBack(void* self);
  void Park(Held held);
  Held kept_;
  Held reading_;
  std::vector<Held> lent_;
};

// Raises 0x1103 unless count records of stride bytes fit in size bytes.
void CheckRecords(const char* type, int32_t count, uint64_t stride, uint64_t size);

// Hands the block over: its clean-up is cancelled (null ignored).
void KeepBlock(void* block);

// The block of a section whose records are converted with the display's
// colours: its u32 size S, S bytes after a u32 that holds count, and at
// least count records of 4 bytes; guarded as ReadSizedBlock's.
uint8_t* ReadCountedBlock(ResourceType& type, int32_t count, File* file, uint32_t* size);

// The loader of a section of count records of stride bytes back to back
// (after its u32 size): record n is registered at block + stride * n.
uint8_t* FixedRecords(ResourceType& type, OverlaySelector selector, int32_t count, File* file, uint32_t stride);

}  // namespace resourcesection
