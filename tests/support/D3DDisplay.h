// The 3D display the renderer tests, fuzz targets and benchmarks open: 16-bit,
// double-buffered, its back buffers in system memory, in the app's window,
// with the 3D-hardware renderer wanted from the default driver.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "kit/Windows/DDCalls/DDCalls.h"
#include "kit/Windows/Graph2D/Texture.h"
#include "kit/core/Catch.h"
#include "platform/Headless.h"
#include "platform/Window.h"
#include "platform/WindowShape.h"

namespace testsupport {

// The headless platform with one video driver on a 3840 x 2160 16-bit desktop,
// all of it the work area, offering the 3D device on any GL driver, and the
// app's 328 x 267 window on it.
inline void OpenHeadlessDesktopWindow() {
  setenv("ZOLTARIC_PLATFORM", "headless", 1);
  setenv("ZOLTARIC_3D", "1", 1);
  platform::VideoDevice driver = platform::headless::DefaultVideoDriver();
  driver.desktop = {3840, 2160, 16};
  platform::headless::SetVideoDrivers({driver});
  platform::headless::SetWorkArea({0, 0, 3840, 2160});
  platform::CreateAppWindow("Frame", 328, 267);
}

inline DDCallsOpenRecord D3DOpenRecord(uint16_t width, uint16_t height) {
  DDCallsOpenRecord record{};
  record.deviceChoice = 0xFFFFFFFFu;
  record.width = width;
  record.height = height;
  record.colourDepth = 16;
  record.bufferCount = 2;
  record.systemMemory = 1;
  record.direct3D = 1;
  record.window = platform::AppWindowId();
  return record;
}

// Opens that display of the size; the open's status (the caller owns it).
inline Status OpenD3DDisplay(DDCallsDisplay& display, uint16_t width, uint16_t height) {
  const DDCallsOpenRecord record = D3DOpenRecord(width, height);
  return Catch_Try([&] { DDCalls_OpenDisplay(&display, record); });
}

// A 16 x 16 8-bit texture of four colours in a checked pattern: one Graphic
// entry with its 256-colour palette. Fill makes it the texture memory; Free
// drops its cached copy and the texture memory.
struct CheckerTexture {
  std::vector<uint8_t> memory = std::vector<uint8_t>(kTextureRowBytes * 16);
  std::vector<uint8_t> graphic = std::vector<uint8_t>(32 + 512);

  void Fill() {
    for (uint32_t y = 0; y < 16; ++y) {
      for (uint32_t x = 0; x < 16; ++x) memory[y * kTextureRowBytes + x] = static_cast<uint8_t>(1 + ((x ^ y) & 3));
    }
    TextureMemory = {memory.data(), static_cast<uint32_t>(memory.size())};
    graphic[1] = 255;
    TextureEntry e{};
    e.palette = 32;
    e.width = e.height = 16;
    std::memcpy(graphic.data() + 4, &e, sizeof e);
    for (uint32_t i = 0; i < 256; ++i) {
      const uint16_t c = static_cast<uint16_t>(i * 0x1863);
      std::memcpy(graphic.data() + 32 + 2 * i, &c, 2);
    }
  }
  // The cache handle its entry holds once used (0 before).
  uint32_t Handle() const {
    uint32_t handle;
    std::memcpy(&handle, graphic.data() + 4 + 24, 4);
    return handle;
  }
  void Free() {
    DDCalls_FreeTexture(Handle());
    TextureMemory = {nullptr, 0};
  }
};

}  // namespace testsupport
