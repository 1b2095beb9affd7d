// The least of the display layer that the application shell calls, until the
// display layer itself exists: the command-line options, the flip to the
// desktop on focus loss and the two flags the window procedure reads.
#pragma once

#include <cstdint>

#include "kit/core/Module.h"

extern uint32_t DDCallsModeChanging;
extern uint32_t DDCallsFullScreenActive;
extern uint8_t DDCallsOptionSystemMemory;
extern uint8_t DDCallsOptionEmulation;

Status DDCalls_SetOptions(uint8_t systemMemory, uint8_t emulation);
void DDCalls_FlipToGdi();

DECLARE_MODULE(DDCallsModule);
