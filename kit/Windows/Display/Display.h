// The display object: one open screen made from a display mode record, the
// display layer's device for it and the renderer that draws into it, with
// the few calls the game makes every frame.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kit/Windows/DDCalls/DDCalls.h"
#include "kit/Windows/Graph2D/Renderer.h"
#include "kit/core/Module.h"

// The record of the Display resource, 20 bytes as stored.
struct DisplaySettings {
  uint32_t width;
  uint32_t height;
  uint32_t window;  // the application's main window
  uint8_t colourDepth;
  uint8_t rendererKind;  // 0 software, 1 3D hardware
  uint8_t bilinear;
  uint8_t bufferCount;  // 1 draws into the visible surface, 2 or 3 buffers
  uint8_t fullScreen;
  uint8_t unused17;
  uint8_t systemMemory;  // back buffers in system memory
  uint8_t unused19;
};
static_assert(sizeof(DisplaySettings) == 20 && offsetof(DisplaySettings, colourDepth) == 12 &&
              offsetof(DisplaySettings, systemMemory) == 18);

inline constexpr StatusCode kDisplayNoTitle = 0x70A;
inline constexpr StatusCode kDisplayRestored = 0x711;

// The driver the display opens on: -1 for the default one, else the
// identity of an enumerated driver. Passed unchanged to every open.
extern int32_t Display_DeviceChoice;

class Display {
 public:
  // Copies the settings; opens nothing.
  explicit Display(const DisplaySettings& settings);
  // Closes the display if it is open.
  ~Display() { Close(); }
  Display(const Display&) = delete;
  Display& operator=(const Display&) = delete;

  // Opens the device and the renderer unless open; raises the display
  // layer's statuses, 0x802 for a renderer that cannot draw this display,
  // 0x100 when memory runs out. When the renderer fails the device stays
  // open: the caller closes the display.
  void Open();
  // Deletes the renderer (null is fine) and closes and frees the device.
  void Close();
  // After a lost display mode: waits while the main window is minimised,
  // then reopens and raises 0x711 (the frame is dropped). A display that a
  // failed reopen left closed raises 0xA08, so the game sets it up again.
  void CheckRestore();
  void Unlock();
  // Presents, then clears the z-buffer.
  void Present();
  // Presents, then clears to the native colour; a lost surface (0xA04) ends
  // the call quietly, other statuses are raised again.
  void PresentAndClear(uint32_t colour);
  // The caption of the window, or of its parent; raises 0x70A when there is
  // no window or the caption cannot be set.
  void SetTitle(const char* text);

  uint32_t GetWidth() const { return settings.width; }
  uint32_t GetHeight() const { return settings.height; }
  Renderer* GetRenderer() const { return renderer; }
  bool IsOpen() const { return device != nullptr; }

  DisplaySettings settings;
  Renderer* renderer = nullptr;
  // Null while closed: the display is open exactly when it is set.
  DDCallsDisplay* device = nullptr;
  // The device choice the display was last opened with.
  int32_t openedDevice = -1;
};

DECLARE_MODULE(DisplayModule);
