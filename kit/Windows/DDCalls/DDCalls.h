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

// Surface clients: holders of 16-bit colour data that must follow the open
// display's pixel layout. While a display is open their data are in its
// layout; otherwise in 5-5-5.
using SurfaceClientFunction = void (*)(void* argument);
// Records the client; when a display is open, calls restore (argument) at
// once. From then on release runs before a display closes and restore after
// one opens. Fails only with out of memory.
Status DDCalls_AddSurfaceClient(SurfaceClientFunction restore, SurfaceClientFunction release, void* argument);
// Forgets the client with exactly these three values, calling neither
// function; an unknown triple is ignored.
void DDCalls_RemoveSurfaceClient(SurfaceClientFunction restore, SurfaceClientFunction release, void* argument);

// A display's pixel layout becomes the clients' (restore runs for each), and
// before it closes they go back to 5-5-5 (release runs for each).
void DDCalls_DisplayOpened(const DDCallsDisplay* display);
void DDCalls_DisplayClosing(const DDCallsDisplay* display);
bool DDCalls_DisplayIsOpen();

// Convert count 16-bit colours in place between 5-5-5 (red bits 10-14, green
// 5-9, blue 0-4) and the open display's layout; a count below 1, or no open
// display, leaves them as they are. The colours need no alignment.
void DDCalls_ConvertFrom555(void* pixels, int32_t count);
void DDCalls_ConvertTo555(void* pixels, int32_t count);

// The run-time words of a texture entry name records of the display layer by
// 32-bit handle (0 = none): an image surface and a texture-cache record.
Status DDCalls_CreateImageSurface(uint32_t* out, uint32_t width, uint32_t height);
void DDCalls_FreeImageSurface(uint32_t imageSurface);
Status DDCalls_CreateTexture(uint32_t* out);
void DDCalls_FreeTexture(uint32_t texture);
// How many of each are live, for checks.
uint32_t DDCalls_ImageSurfaceCount();
uint32_t DDCalls_TextureCount();

DECLARE_MODULE(DDCallsModule);
