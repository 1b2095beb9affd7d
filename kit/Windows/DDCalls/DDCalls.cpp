#include "kit/Windows/DDCalls/DDCalls.h"

#include <cstdio>

#include "kit/core/Catch.h"
#include "kit/core/FixMath.h"
#include "kit/core/Memory.h"

constinit uint32_t DDCallsModeChanging = 0;
constinit uint32_t DDCallsFullScreenActive = 0;
constinit uint8_t DDCallsOptionSystemMemory = 0;
constinit uint8_t DDCallsOptionEmulation = 0;

Status DDCalls_SetOptions(uint8_t systemMemory, uint8_t emulation) {
  DDCallsOptionSystemMemory = systemMemory || emulation;
  DDCallsOptionEmulation = emulation;
  return nullptr;
}

// There is no desktop surface to flip to while no full-screen display exists.
void DDCalls_FlipToGdi() {}

PixelChannelShifts DDCalls_ChannelShifts(const platform::PixelMasks& masks) {
  // The index of a mask's highest bit is its floor(log2).
  const auto top = [](uint32_t mask) { return static_cast<int32_t>(FixMath_Log2(mask)); };
  return {top(masks.red) - 8, top(masks.green) - 8, 8 - top(masks.blue)};
}

void DDCalls_InitDisplay(DDCallsDisplay* display, platform::Surface* backBuffer) {
  display->width = static_cast<uint16_t>(backBuffer->Width());
  display->height = static_cast<uint16_t>(backBuffer->Height());
  display->frameBuffer = nullptr;
  display->pitch = 0;
  display->shifts = DDCalls_ChannelShifts(backBuffer->Masks());
  display->backBuffer = backBuffer;
}

namespace {

[[noreturn]] void ThrowResult(platform::Result result) {
  char text[64];
  std::snprintf(text, sizeof text, "Lock 0x%08x", result);
  Status_Throw(Status_MakeText(result == platform::kSurfaceLost ? kDDCallsSurfaceLost : kDDCallsFailed, text));
  __builtin_unreachable();
}

}  // namespace

void DDCalls_Lock(DDCallsDisplay* display) {
  if (display->frameBuffer) return;
  platform::Surface* surface = display->backBuffer;
  if (!surface) ThrowResult(platform::kFail);
  uint8_t* pixels = nullptr;
  int32_t pitch = 0;
  platform::Result result = surface->Lock(&pixels, &pitch);
  if (result == platform::kSurfaceLost) {
    const platform::Result restored = surface->Restore();
    result = restored == platform::kOk ? surface->Lock(&pixels, &pitch) : platform::kSurfaceLost;
  }
  if (result != platform::kOk) ThrowResult(result);
  display->frameBuffer = pixels;
  display->pitch = pitch;
}

void DDCalls_Unlock(DDCallsDisplay* display) {
  if (!display->frameBuffer) return;
  if (display->backBuffer) display->backBuffer->Unlock();
  display->frameBuffer = nullptr;
}

DEFINE_MODULE(DDCallsModule, {Module_NoInit, Noop}, {MemoryModule_Open, MemoryModule_Close},
              {CatchModule_Open, CatchModule_Close});
