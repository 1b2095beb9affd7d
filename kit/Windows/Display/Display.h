// The display object: one open screen, made from a display-mode record, with
// the renderer that draws into it. Until the display driver is in, it opens
// a 16-bit back buffer of the mode's size; a mode that wants the 3D-hardware
// renderer does not open (0xA08, no usable driver), as on a machine without
// 3D hardware.
#pragma once

#include <cstdint>
#include <memory>

#include "kit/Windows/DDCalls/DDCalls.h"
#include "kit/Windows/Graph2D/Renderer.h"
#include "kit/core/Module.h"
#include "platform/Surface.h"

// The 20-byte record of the Display resource type.
struct DisplaySettings {
  uint32_t width;
  uint32_t height;
  uint32_t window;  // the platform's window id
  uint8_t colourDepth;    // byte 12
  uint8_t rendererKind;   // 13: 0 software, 1 3D hardware
  uint8_t bilinear;       // 14
  uint8_t bufferCount;    // 15
  uint8_t fullScreen;     // 16
  uint8_t unused17;
  uint8_t systemMemory;   // 18: back buffers in system memory
  uint8_t unused19;
};
static_assert(sizeof(DisplaySettings) == 20);

inline constexpr StatusCode kDisplayNoDriver = 0xA08;
inline constexpr StatusCode kDisplayNoTitle = 0x70A;
inline constexpr StatusCode kDisplayRestored = 0x711;

// The device the display opens: -1 for the default, else a device identifier.
extern int32_t Display_DeviceChoice;
// How many displays are open now.
extern int32_t DisplayOpenCount;

class Display {
 public:
  explicit Display(const DisplaySettings& settings);
  ~Display();
  Display(const Display&) = delete;
  Display& operator=(const Display&) = delete;

  // Opening an open display does nothing. Raises the display statuses (fault
  // kind DisplayOpen: the injected code is the status raised); a renderer
  // that cannot be made leaves the device open and the renderer null.
  void Open();
  // Closing a closed display does nothing.
  void Close();
  void CheckRestore();
  void Unlock();
  void Present();
  // Surface loss while presenting is ignored.
  void PresentAndClear(uint32_t colour);
  void SetTitle(const char* text);
  uint32_t GetWidth() const { return settings.width; }
  uint32_t GetHeight() const { return settings.height; }
  Renderer* GetRenderer() const { return renderer; }
  bool IsOpen() const { return device != nullptr; }

  DisplaySettings settings;
  Renderer* renderer = nullptr;
  DDCallsDisplay* device = nullptr;
  // The device the display was opened on.
  int32_t openedDevice = -1;

 private:
  std::unique_ptr<platform::Surface> backBuffer_;
};

DECLARE_MODULE(DisplayModule);
