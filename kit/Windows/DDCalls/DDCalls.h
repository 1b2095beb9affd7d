// The display layer: the one display driver with the 3D device chosen on it,
// the statuses of failed display calls, the lost-surface check, the open
// displays with their surfaces, the window's shape for them, and the
// display as the software renderer sees it (the mode's size, the locked
// back buffer and the pixel format's channel shift counts).
#pragma once

#include <cstdint>

#include "kit/core/Module.h"
#include "kit/core/Status.h"
#include "platform/Surface.h"
#include "platform/Video.h"

// Shift counts that move a byte channel (AND 0xF8) to its place in a 16-bit
// pixel: c << (red + 1), c << (green + 1), c >> (blue - 1).
struct PixelChannelShifts {
  int32_t red;
  int32_t green;
  int32_t blue;
};

// What a display is opened with (built by the display object).
struct DDCallsOpenRecord {
  uint32_t deviceChoice;  // -1: the default driver
  uint16_t width;
  uint16_t height;
  uint8_t colourDepth;
  uint8_t bufferCount;  // 1 to 3
  uint8_t fullScreen;
  uint8_t systemMemory;  // back buffers in system memory
  uint8_t direct3D;      // the 3D-hardware renderer is wanted
  uint8_t bilinear;
  uint8_t hasZBuffer;  // set by the open
  uint32_t window;     // the platform's window id
};

struct DDCallsDisplay;

struct DDCallsDisplayLink {
  DDCallsDisplayLink* next;
  DDCallsDisplayLink* previous;
  DDCallsDisplay* owner;  // null in the list's sentinel
};

struct DDCallsBuffer {
  platform::Surface* surface;
  platform::Surface* zBuffer;
};

struct DDCallsDisplay {
  uint16_t width;
  uint16_t height;
  // Row 0 of the locked back buffer and its pitch in bytes; null while the
  // back buffer is not locked.
  uint8_t* frameBuffer;
  int32_t pitch;
  PixelChannelShifts shifts;
  // The surface drawn into: the surface of the current buffer index.
  platform::Surface* backBuffer;

  // The rest of the open record.
  uint32_t deviceChoice;
  uint8_t colourDepth;
  uint8_t bufferCount;
  uint8_t fullScreen;
  uint8_t systemMemory;
  uint8_t direct3D;
  uint8_t bilinear;
  uint8_t hasZBuffer;
  uint32_t window;
  // 0 when the buffer count is 1 (drawing goes to the primary), else 1 to
  // buffer count - 1.
  uint8_t currentBuffer;
  // Buffer 0 holds the primary surface.
  DDCallsBuffer buffers[3];
  uint8_t lost;
  DDCallsDisplayLink link;
};

// The one display driver of the module.
struct DDCallsDriver {
  uint8_t primary;  // 1 for the primary display driver
  platform::VideoDriver* directDraw;
  uint32_t caps;     // the driver's capability bits
  uint8_t direct3D;  // the 3D interface was obtained
  platform::DeviceId deviceId;
  uint8_t deviceFound;
  uint8_t deviceHardware;

  // Releases what the driver holds, then opens the driver of the id (null:
  // the primary driver) and chooses its 3D device. A failure leaves the
  // driver empty and is returned.
  Status Create(uint8_t primaryFlag, const platform::DeviceId* id);
  void Release();
};

// The status of a failed display call: the call's result, where it was made.
class DDCallsStatus final : public HeapStatus {
 public:
  DDCallsStatus(uint32_t result, const char* file, int32_t line);
  void Describe(char* buffer, size_t size) const override;
  uint32_t ResultCode() const { return result_; }
  const char* File() const { return file_; }
  int32_t Line() const { return line_; }

 private:
  uint32_t result_;
  char file_[256];
  int32_t line_;
};

// Statuses of the display layer.
inline constexpr StatusCode kDDCallsFailed = 0xA00;
inline constexpr StatusCode kDDCallsSurfaceLost = 0xA04;
inline constexpr StatusCode kDDCallsNoMemory = 0xA06;
inline constexpr StatusCode kDDCallsFullScreenTaken = 0xA07;
inline constexpr StatusCode kDDCallsNoDriver = 0xA08;
inline constexpr StatusCode kDDCallsParentWindow = 0xA09;

// Set while the display layer changes the cooperative level or the mode
// (the window procedure then swallows size messages), and while a
// full-screen display is open (the cursor is hidden while the window has
// the focus).
extern uint32_t ModeChangeInProgress;
extern uint32_t FullScreenActive;
// The command-line options; emulation forces system-memory surfaces.
extern uint8_t DDCallsOptionSystemMemory;
extern uint8_t DDCallsOptionEmulation;

// Module state.
extern DDCallsDriver* DDCalls_Driver;
extern DDCallsDisplayLink DDCalls_DisplayList;
extern int32_t OpenDisplayCount;
extern platform::Surface* DDCalls_PrimarySurface;
extern platform::Clipper* DDCalls_PrimaryClipper;
extern platform::SurfaceDesc DDCalls_PrimaryDesc;
// The right shifts that bring each channel's top five bits to bits 0-4.
extern PixelChannelShifts DDCalls_ModuleShifts;
// Kept while the window has its full-screen shape (left = right = 0: none).
extern platform::Rect DDCalls_SavedWindowRect;
extern uint32_t DDCalls_SavedWindowStyle;
extern uint32_t DDCalls_PresentedFrames;
extern int32_t Direct3DDisplayCount;

Status DDCalls_Init();
void DDCalls_Shutdown();

Status DDCalls_SetOptions(uint8_t systemMemory, uint8_t emulation);
// Makes the desktop visible; called when the window loses the focus.
void DDCalls_FlipToGdi();

// Null for a result with bit 31 clear; the static 0xA06 status when there is
// no memory for the status.
Status DDCalls_MakeStatus(uint32_t result, const char* file, int32_t line);
const char* DDCalls_ErrorName(uint32_t result);
// The lost-surface check for a failed surface call: a lost surface that
// restores gives kWasStillDrawing (repeat the call); one that does not, or
// a wrong mode, marks the display lost and minimises the main window.
uint32_t DDCalls_CheckResult(DDCallsDisplay* display, uint32_t result);
// Closes and frees (delete) every open display; runs at process exit.
void DDCalls_CloseAllDisplays();
// Rates one 3D device of the driver's enumeration; always continues.
bool DDCalls_EnumDeviceCallback(const platform::Direct3DDeviceInfo& device, void* driver);

// Opens the display with the record: raises 0xA09, 0xA07, 0xA08 or the
// failed call's status; what the open made is released first.
void DDCalls_OpenDisplay(DDCallsDisplay* display, const DDCallsOpenRecord& record);
// Closes the display; the owner frees it.
void DDCalls_CloseDisplay(DDCallsDisplay* display);
void DDCalls_SetMode(DDCallsDisplay* display, uint32_t deviceChoice);
void DDCalls_CloseMode(DDCallsDisplay* display);
// 0 unusable, 1 usable, 2 preferred.
Status DDCalls_RateDriver(int32_t* rating, DDCallsDriver* driver, DDCallsDisplay* display);
void DDCalls_CreateZBuffer(DDCallsDisplay* display);

// Creates or shares the 3D device for a display (returns a status), and
// gives it up at a 3D display's close.
Status DDCalls_OpenDirect3D(platform::Surface* target, uint8_t bilinear, uint8_t hasZBuffer);
void DDCalls_CloseDirect3D();

PixelChannelShifts DDCalls_ChannelShifts(const platform::PixelMasks& masks);

// Sets up a display over a back buffer: size, channel shifts, unlocked.
void DDCalls_InitDisplay(DDCallsDisplay* display, platform::Surface* backBuffer);

// Locks the current surface unless it is locked already (then it makes no
// call), storing row 0 and the pitch; ends an open 3D scene first. A lost
// surface that restores is locked once more; one that does not raises
// 0xA04, any other failure 0xA00.
void DDCalls_Lock(DDCallsDisplay* display);
// The same for a writer of rows [top, bottom) only: a 3D device then takes
// back only the rows written.
void DDCalls_Lock(DDCallsDisplay* display, uint32_t top, uint32_t bottom);
// Unlocks the current surface if it is locked; the address becomes null.
void DDCalls_Unlock(DDCallsDisplay* display);
// Shows the frame drawn: nothing with one buffer; a flip in full screen; a
// blit into the window's client area otherwise (nothing while the window
// is minimised). Full-screen flips count DDCalls_PresentedFrames.
void DDCalls_Present(DDCallsDisplay* display);
// Fills the current surface with a native colour (3D displays clear their
// viewport and z-buffer instead).
void DDCalls_Clear(DDCallsDisplay* display, uint32_t colour);
void DDCalls_ClearZBuffer(DDCallsDisplay* display);

// Surface calls that meet a surface still being drawn try again this many
// times before the failure is raised.
inline constexpr int kDDCallsRetryLimit = 1000;

// The off-screen surface of one graphic image, for the 3D renderer's
// sprites, named by a 32-bit handle (the run-time word of a texture entry;
// 0 = none). The surface is null until first use and again after the last
// display closed.
struct ImageSurfaceRecord {
  ImageSurfaceRecord* next;
  ImageSurfaceRecord* previous;
  platform::Surface* surface;
};
// The image flags: 16-bit pixels, else 8-bit indices (colour-keyed: index
// 0 is transparent).
inline constexpr uint32_t kImageColourKeyed = 0x1, kImagePixels16 = 0x2;
// Source rows of an image are this many bytes apart.
inline constexpr int32_t kImageRowBytes = 2048;
extern ImageSurfaceRecord DDCalls_ImageSurfaces;  // the list's sentinel

// Makes the record (its handle stored in *field) and its surface from the
// pixels, unless it has one; returns the failure. A surface left half made
// by a failure is released, so the next call builds it again.
Status DDCalls_CacheImageSurface(uint32_t* field, const uint8_t* pixels, const uint16_t* palette, uint32_t width,
                                 uint32_t height, uint32_t flags);
// The record of a handle, or null.
ImageSurfaceRecord* DDCalls_ImageSurface(uint32_t handle);
// Unlinks the record, releases its surface and frees it (0 ignored).
void DDCalls_FreeImageSurface(uint32_t handle);
// Releases every cached image's surface; the records stay.
void DDCalls_ReleaseImageSurfaces();
// Copies part of an image onto the current surface at (x, y).
void DDCalls_BltFast(DDCallsDisplay* display, int32_t x, int32_t y, uint32_t image, const platform::Rect& source,
                     uint8_t colourKeyed);

// The 3D device's scene: open between its begin and its end; a lock, a
// present and a close end it.
extern uint8_t DDCalls_InScene;
void DDCalls_EndScene();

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

// After the first display opens, its pixel layout (given by its masks)
// becomes the clients' and restore runs for each; before the last display
// closes, release runs for each and they go back to 5-5-5.
void DDCalls_RestoreSurfaceClients(const platform::PixelMasks& masks);
void DDCalls_ReleaseSurfaceClients();
bool DDCalls_DisplayIsOpen();

// Convert count 16-bit colours in place between 5-5-5 (red bits 10-14, green
// 5-9, blue 0-4) and the open display's layout; a count below 1, or no open
// display, leaves them as they are. The colours need no alignment.
void DDCalls_ConvertFrom555(void* pixels, int32_t count);
void DDCalls_ConvertTo555(void* pixels, int32_t count);

// The second run-time word of a texture entry names a texture-cache record
// by 32-bit handle (0 = none); the free unlinks, evicts and frees it.
void DDCalls_FreeTexture(uint32_t texture);
// How many of each are live, for checks.
uint32_t DDCalls_ImageSurfaceCount();
uint32_t DDCalls_TextureCount();

DECLARE_MODULE(DDCallsModule);
