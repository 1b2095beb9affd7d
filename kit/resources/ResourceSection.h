// What the resource loaders share: the sized block of a section, the stores
// of the words a loader rewrites, and the corrupt-data status. Loaders read
// words with ByteReader (0x1103 on overrun). Every length, count and offset
// a loader reads is checked before anything is registered, so that a
// damaged section ends in 0x1103, never in a read or write outside its
// block.
#pragma once

#include <cstdint>
#include <cstring>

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
