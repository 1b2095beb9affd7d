// An open display layer over the headless window and a scripted driver list.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "kit/Windows/DDCalls/DDCalls.h"
#include "kit/core/Catch.h"
#include "platform/Fault.h"
#include "platform/Headless.h"
#include "platform/Window.h"
#include "platform/WindowShape.h"
#include "support/TestSupport.h"

namespace testsupport {

inline platform::VideoDevice ScriptedDriver(uint8_t id, platform::PixelFormat format) {
  platform::VideoDevice d = platform::headless::DefaultVideoDriver();
  d.id.bytes[0] = id;
  d.format = format;
  d.description = "driver " + std::to_string(id);
  return d;
}

// A driver offering one hardware 3D device drawn by the given backend: the
// capabilities the display layer's rating accepts, with or without
// MODULATEALPHA in its texture blends.
inline platform::VideoDevice Device3DDriver(bool modulateAlpha = true,
                                            platform::Device3DBackend backend = platform::Device3DBackend::Recording) {
  platform::VideoDevice d = platform::headless::DefaultVideoDriver();
  platform::Direct3DDeviceInfo device;
  device.id.bytes[0] = 0x3D;
  device.description = "3D device";
  device.name = "device";
  device.hardware = {
      0x1 | 0x400 | 0x800, 0x2, 0x400, 0x10, 0x2 | 0x10, 0x1 | 0x20, modulateAlpha ? 0x8u | 0x80u : 0x8u, 0x1};
  device.backend = backend;
  d.devices = {device};
  d.caps = platform::kDriverCaps3D;
  return d;
}

class DDCallsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ClearFaults();
    platform::headless::ResetVideoDrivers();
    platform::headless::SetWindowParent(0);
    platform::headless::SetWorkArea({0, 0, 1920, 1080});
    ASSERT_EQ(platform::CreateAppWindow("Frame", 328, 267), platform::kOk);
    DDCalls_SavedWindowRect = {0, 0, 0, 0};
    ASSERT_STATUS(DDCallsModule_Open(), 0);
  }
  void TearDown() override {
    DDCalls_CloseAllDisplays();
    DDCallsModule_Close();
    platform::ClearFaults();
    platform::headless::ResetVideoDrivers();
    platform::headless::SetWindowParent(0);
    platform::DestroyAppWindow();
    EXPECT_EQ(OpenDisplayCount, 0);
    EXPECT_EQ(FullScreenActive, 0u);
    EXPECT_EQ(DDCalls_PrimarySurface, nullptr);
  }

  static DDCallsOpenRecord Record(uint16_t width, uint16_t height, uint8_t fullScreen, uint8_t buffers = 2) {
    DDCallsOpenRecord r{};
    r.deviceChoice = 0xFFFFFFFFu;
    r.width = width;
    r.height = height;
    r.colourDepth = 16;
    r.bufferCount = buffers;
    r.fullScreen = fullScreen;
    r.systemMemory = 1;
    r.window = platform::AppWindowId();
    return r;
  }

  // Opens a display the layer's way: raised statuses are returned.
  Status Open(DDCallsDisplay* display, const DDCallsOpenRecord& record) {
    return Catch_Try([&] { DDCalls_OpenDisplay(display, record); });
  }
};

}  // namespace testsupport
