// The tables of plain 4-byte records: positions, numbers and shades.
#include "kit/core/Catch.h"
#include "kit/core/Memory.h"
#include "kit/resources/ResourceLoaders.h"
#include "kit/resources/ResourceSection.h"

using namespace resourcesection;

namespace {

void* LoadWords(ResourceType& type, OverlaySelector selector, int32_t count, File* file) {
  uint32_t size = 0;
  uint8_t* block = ReadSizedBlock(file, 0, &size);
  CheckRecords(type.GetName(), count, 4, size);
  for (int32_t n = 0; n < count; ++n) type.SetRecord(selector, n, block + 4 * size_t(n));
  KeepBlock(block);
  return block;
}

}  // namespace

PositionResourceType::PositionResourceType()
    : ModuleResourceType(PositionResourceModule_Open, PositionResourceModule_Close) {}
void* PositionResourceType::Load(OverlaySelector selector, int32_t count, File* file) {
  return LoadWords(*this, selector, count, file);
}
void PositionResourceType::Free(void* block, int32_t count) { FreeBlock(block, count); }

NumberResourceType::NumberResourceType() : ModuleResourceType(NumberResourceModule_Open, NumberResourceModule_Close) {}
void* NumberResourceType::Load(OverlaySelector selector, int32_t count, File* file) {
  return LoadWords(*this, selector, count, file);
}
void NumberResourceType::Free(void* block, int32_t count) { FreeBlock(block, count); }

// Shades are read by the Number loader.
ShadeResourceType::ShadeResourceType() : ModuleResourceType(ShadeResourceModule_Open, ShadeResourceModule_Close) {}
void* ShadeResourceType::Load(OverlaySelector selector, int32_t count, File* file) {
  return LoadWords(*this, selector, count, file);
}
void ShadeResourceType::Free(void* block, int32_t count) { FreeBlock(block, count); }

DEFINE_MODULE(PositionResourceModule, {Module_NoInit, Noop}, {MemoryModule_Open, MemoryModule_Close},
              {CatchModule_Open, CatchModule_Close})
DEFINE_MODULE(NumberResourceModule, {Module_NoInit, Noop}, {MemoryModule_Open, MemoryModule_Close},
              {CatchModule_Open, CatchModule_Close})
DEFINE_MODULE(ShadeResourceModule, {Module_NoInit, Noop}, {MemoryModule_Open, MemoryModule_Close},
              {CatchModule_Open, CatchModule_Close})
