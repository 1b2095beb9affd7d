// The tables of plain 4-byte records: positions, numbers and shades.
#include "kit/core/Catch.h"
#include "kit/core/Memory.h"
#include "kit/resources/ResourceLoaders.h"
#include "kit/resources/ResourceSection.h"

using namespace resourcesection;

PositionResourceType::PositionResourceType()
    : ModuleResourceType(PositionResourceModule_Open, PositionResourceModule_Close) {}
void* PositionResourceType::Load(OverlaySelector selector, int32_t count, File* file) {
  // Record n lies at byte 4 * n of the block, so 10 records need a section of at least 40 bytes; a
  // longer section is accepted and a negative count throws.
  return FixedRecords(*this, selector, count, file, 4);
}

NumberResourceType::NumberResourceType() : ModuleResourceType(NumberResourceModule_Open, NumberResourceModule_Close) {}
void* NumberResourceType::Load(OverlaySelector selector, int32_t count, File* file) {
  return FixedRecords(*this, selector, count, file, 4);
}

// Shades are read by the Number loader.
ShadeResourceType::ShadeResourceType() : ModuleResourceType(ShadeResourceModule_Open, ShadeResourceModule_Close) {}
void* ShadeResourceType::Load(OverlaySelector selector, int32_t count, File* file) {
  return FixedRecords(*this, selector, count, file, 4);
}

// The three modules have the same dependencies but stay separate, because each constructor above
// passes its own pair of open and close functions. Freeing is inherited: the records are plain
// words, so releasing the one block is enough.
DEFINE_MODULE(PositionResourceModule, {Module_NoInit, Noop}, {MemoryModule_Open, MemoryModule_Close},
              {CatchModule_Open, CatchModule_Close})
DEFINE_MODULE(NumberResourceModule, {Module_NoInit, Noop}, {MemoryModule_Open, MemoryModule_Close},
              {CatchModule_Open, CatchModule_Close})
DEFINE_MODULE(ShadeResourceModule, {Module_NoInit, Noop}, {MemoryModule_Open, MemoryModule_Close},
              {CatchModule_Open, CatchModule_Close})
