// The display layer as the software renderer sees it: the mode's size, the
// locked back buffer and the pixel format's channel shift counts.
#pragma once

#include <cstdint>

#include "kit/core/Module.h"
#include "kit/core/Status.h"
#include "platform/Surface.h"

// Shift counts that move a byte channel (AND 0xF8) to its place in a 16-bit
// pixel: c << (red + 1), c << (green + 1), c >> (blue - 1).
struct PixelChannelShifts {
  int32_t red;
  int32_t green;
  int32_t blue;
};

struct DDCallsDisplay {
  uint16_t width;
  uint16_t height;
  // Row 0 of the locked back buffer and its pitch in bytes; null while the
  // back buffer is not locked.
  uint8_t* frameBuffer;
  int32_t pitch;
  PixelChannelShifts shifts;
  platform::Surface* backBuffer;
};

// Statuses of the display layer.
inline constexpr StatusCode kDDCallsFailed = 0xA00;
inline constexpr StatusCode kDDCallsSurfaceLost = 0xA04;

// Set while the display layer changes the display mode (the window procedure
// then swallows size messages), and while a full-screen display is open (the
// cursor is hidden while the window has the focus).
extern uint32_t DDCallsModeChanging;
extern uint32_t DDCallsFullScreenActive;
// The command-line options; emulation forces system-memory surfaces.
extern uint8_t DDCallsOptionSystemMemory;
extern uint8_t DDCallsOptionEmulation;

Status DDCalls_SetOptions(uint8_t systemMemory, uint8_t emulation);
// Makes the desktop visible; called when the window loses the focus.
void DDCalls_FlipToGdi();

PixelChannelShifts DDCalls_ChannelShifts(const platform::PixelMasks& masks);

// Sets up a display over a back buffer: size, channel shifts, unlocked.
void DDCalls_InitDisplay(DDCallsDisplay* display, platform::Surface* backBuffer);

// Locks the back buffer unless it is locked already, storing row 0 and the
// pitch. A lost surface is restored and the lock tried once more. Raises
// 0xA04 for a surface that stays lost, 0xA00 for any other failure.
void DDCalls_Lock(DDCallsDisplay* display);
// Unlocks the back buffer if it is locked; the address becomes null.
void DDCalls_Unlock(DDCallsDisplay* display);

DECLARE_MODULE(DDCallsModule);
