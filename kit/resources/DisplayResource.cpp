/*
 * Reads a section of 20-byte records into one block, writes the window id into each record and
 * registers it; KeepBlock comes last, so a throw before that point still finds the block guarded.
 */
#include "kit/core/Catch.h"
#include "kit/core/Memory.h"
#include "kit/resources/ResourceLoaders.h"
#include "kit/resources/ResourceSection.h"
#include "platform/WindowShape.h"

using namespace resourcesection;

DisplayResourceType::DisplayResourceType()
    : ModuleResourceType(DisplayResourceModule_Open, DisplayResourceModule_Close) {}

// Each display-mode record names the main window by the platform's window
// id (0 while there is none).
void* DisplayResourceType::Load(OverlaySelector selector, int32_t count, File* file) {
  uint32_t size = 0;
  uint8_t* block = ReadSizedBlock(file, 0, &size);
  // Must come before the loop, which writes inside each record: 3 records need a section of at
  // least 60 bytes.
  CheckRecords("Display", count, 20, size);
  const uint32_t window = platform::AppWindowId();
  for (int32_t n = 0; n < count; ++n) {
    uint8_t* record = block + 20 * size_t(n);
    StoreU32(record + 8, window);
    SetRecord(selector, n, record);
  }
  KeepBlock(block);
  return block;
}

DEFINE_MODULE(DisplayResourceModule, {Module_NoInit, Noop}, {MemoryModule_Open, MemoryModule_Close},
              {CatchModule_Open, CatchModule_Close})
