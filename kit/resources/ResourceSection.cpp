#include "kit/resources/ResourceSection.h"

#include <cstdarg>
#include <cstdio>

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

uint8_t* ReadSizedBlock(File* file, uint32_t prefix, uint32_t* size) {
  const uint32_t s = ReadU32(file);
  if (s > File_BytesLeft(file)) Status_Throw(Status_MakeText(kFileReadFailed, "unexpected end of file"));
  auto* block = static_cast<uint8_t*>(Memory_AllocOrThrow(uint64_t{prefix} + s));
  if (s) ReadBytes(file, block + prefix, s);
  *size = s;
  return block;
}

void CheckRecords(const char* type, int32_t count, uint64_t stride, uint64_t size) {
  if (count < 0) Corrupt(type, "negative record count %d", count);
  if (stride * static_cast<uint64_t>(count) > size) {
    Corrupt(type, "%d records of %llu bytes do not fit in %llu bytes", count, static_cast<unsigned long long>(stride),
            static_cast<unsigned long long>(size));
  }
}

void KeepBlock(void* block) {
  if (block) Catch_CancelCleanup(Memory_FreeTracked, block);
}

}  // namespace resourcesection
