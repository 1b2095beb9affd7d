/*
 * Stores the two options for the shell and always reports success; the flip does nothing, and both
 * window flags start at 0 and are not changed here.
 */
#include "kit/core/DisplayLayerStandIn.h"

constinit uint32_t DDCallsModeChanging = 0;
constinit uint32_t DDCallsFullScreenActive = 0;
constinit uint8_t DDCallsOptionSystemMemory = 0;
constinit uint8_t DDCallsOptionEmulation = 0;

Status DDCalls_SetOptions(uint8_t systemMemory, uint8_t emulation) {
  // Emulation forces system-memory surfaces.
  DDCallsOptionSystemMemory = systemMemory || emulation;
  DDCallsOptionEmulation = emulation;
  return nullptr;
}

void DDCalls_FlipToGdi() {}

DEFINE_MODULE(DDCallsModule, {Module_NoInit, Noop})
