#include "kit/Windows/DDCalls/DDCalls.h"
#include "kit/core/ByteReader.h"
#include "kit/core/Catch.h"
#include "kit/core/Memory.h"
#include "kit/resources/ResourceLoaders.h"
#include "kit/resources/ResourceSection.h"

using namespace resourcesection;

namespace {

// The block is a u32 count followed by count pairs of 16-bit colours.
void RestoreColours(void* block) {
  auto* b = static_cast<uint8_t*>(block);
  DDCalls_ConvertFrom555(b + 4, static_cast<int32_t>(ByteReader(b, 4, kDataCorrupt, "Colour").U32() * 2));
}

void ReleaseColours(void* block) {
  auto* b = static_cast<uint8_t*>(block);
  DDCalls_ConvertTo555(b + 4, static_cast<int32_t>(ByteReader(b, 4, kDataCorrupt, "Colour").U32() * 2));
}

}  // namespace

ColourResourceType::ColourResourceType() : ModuleResourceType(ColourResourceModule_Open, ColourResourceModule_Close) {}

// The block stays guarded until the display layer has taken it, and records
// are registered only then, so a failed registration leaves nothing behind.
void* ColourResourceType::Load(OverlaySelector selector, int32_t count, File* file) {
  uint32_t size = 0;
  uint8_t* block = ReadCountedBlock(*this, count, file, &size);
  Status_Throw(DDCalls_AddSurfaceClient(RestoreColours, ReleaseColours, block));
  for (int32_t n = 0; n < count; ++n) SetRecord(selector, n, block + 4 + 4 * size_t(n));
  KeepBlock(block);
  return block;
}

void ColourResourceType::Free(void* block, int32_t) {
  DDCalls_RemoveSurfaceClient(RestoreColours, ReleaseColours, block);
  Memory_FreeTracked(block);
}

DEFINE_MODULE(ColourResourceModule, {Module_NoInit, Noop}, {MemoryModule_Open, MemoryModule_Close},
              {DDCallsModule_Open, DDCallsModule_Close}, {CatchModule_Open, CatchModule_Close})
