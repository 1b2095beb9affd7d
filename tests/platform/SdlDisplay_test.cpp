// Displays on the SDL backend: a windowed and a full-screen display open,
// show a frame and close. Runs when a display is available (CI gives it
// Xvfb) and says it skipped otherwise.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "kit/Windows/DDCalls/Direct3D.h"
#include "kit/core/Catch.h"
#include "platform/Platform.h"
#include "platform/Screenshot.h"
#include "platform/Window.h"
#include "platform/WindowShape.h"

namespace {

class SdlDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* display = std::getenv("DISPLAY");
    if (!display || !display[0]) GTEST_SKIP() << "no display (DISPLAY unset): the SDL display runs are skipped";
    if (platform::ActiveBackend() != platform::Backend::Sdl) GTEST_SKIP() << "SDL cannot open the display";
    ASSERT_EQ(platform::CreateAppWindow("Frame", 328, 267), platform::kOk);
    ASSERT_EQ(DDCallsModule_Open(), nullptr);
    opened_ = true;
  }
  void TearDown() override {
    if (!opened_) return;
    DDCallsModule_Close();
    platform::DestroyAppWindow();
  }

  static DDCallsOpenRecord Record(uint8_t fullScreen) {
    DDCallsOpenRecord r{};
    r.deviceChoice = 0xFFFFFFFFu;
    r.width = 640;
    r.height = 480;
    r.colourDepth = 16;
    r.bufferCount = 2;
    r.fullScreen = fullScreen;
    r.systemMemory = 1;
    r.window = platform::AppWindowId();
    return r;
  }

  void DrainMessages() {
    platform::WindowMessage m;
    while (platform::PeekWindowMessage(m)) {
    }
  }

  bool opened_ = false;
};

TEST_F(SdlDisplay, WindowedDisplayOpensShowsAFrameAndCloses) {
  DDCallsDisplay display{};
  ASSERT_EQ(Catch_Try([&] { DDCalls_OpenDisplay(&display, Record(0)); }), nullptr);
  EXPECT_EQ(display.shifts.red, 7);
  EXPECT_EQ(display.shifts.green, 2);
  EXPECT_EQ(display.shifts.blue, 4);
  platform::Rect r{};
  ASSERT_EQ(platform::GetWindowRect(display.window, &r), platform::kOk);
  EXPECT_GE(r.right - r.left, 640);
  EXPECT_GE(r.bottom - r.top, 480);
  ASSERT_EQ(display.backBuffer->ColourFill(nullptr, 0xF800), platform::kOk);
  // The back buffer goes to the window's part of the desktop-sized primary.
  int32_t x = std::max(r.left, 0), y = std::max(r.top, 0);
  const platform::Rect client{x, y, x + 640, y + 480};
  EXPECT_EQ(DDCalls_PrimarySurface->Blit(&client, display.backBuffer, nullptr, nullptr), platform::kOk);
  DrainMessages();
  DDCalls_CloseDisplay(&display);
  EXPECT_EQ(OpenDisplayCount, 0);
}

TEST_F(SdlDisplay, FullScreenDisplayOpensFlipsAndCloses) {
  DDCallsDisplay display{};
  ASSERT_EQ(Catch_Try([&] { DDCalls_OpenDisplay(&display, Record(1)); }), nullptr);
  EXPECT_EQ(FullScreenActive, 1u);
  ASSERT_NE(display.buffers[1].surface, nullptr);
  ASSERT_EQ(display.backBuffer->ColourFill(nullptr, 0x07E0), platform::kOk);
  EXPECT_EQ(DDCalls_PrimarySurface->Flip(), platform::kOk);
  EXPECT_EQ(DDCalls_PrimarySurface->PixelAt(10, 10), 0x07E0);
  DrainMessages();
  DDCalls_CloseDisplay(&display);
  EXPECT_EQ(FullScreenActive, 0u);
  // The next windowed display gives the window its frame back.
  DDCallsDisplay windowed{};
  ASSERT_EQ(Catch_Try([&] { DDCalls_OpenDisplay(&windowed, Record(0)); }), nullptr);
  EXPECT_TRUE(platform::GetWindowStyle(windowed.window) & platform::kStyleCaption);
  DDCalls_CloseDisplay(&windowed);
}

// A display that wants the 3D device opens on the SDL driver's GL device,
// windowed and full screen, and a fan the device drew is in the frame shown.
TEST_F(SdlDisplay, ThreeDDisplayShowsTheDevicesFan) {
  for (uint8_t fullScreen : {0, 1}) {
    SCOPED_TRACE(fullScreen ? "full screen" : "windowed");
    DDCallsOpenRecord record = Record(fullScreen);
    record.direct3D = 1;
    DDCallsDisplay display{};
    ASSERT_EQ(Catch_Try([&] { DDCalls_OpenDisplay(&display, record); }), nullptr);
    ASSERT_EQ(Direct3DDisplayCount, 1);
    ASSERT_EQ(Catch_Try([&] {
                DDCalls_Clear(&display, 0);
                DDCalls_BeginScene(&display);
              }),
              nullptr);
    const uint32_t red = 0xFFFF0000;
    const platform::TLVertex fan[4] = {{100, 100, 0.5f, 1, red, 0xFF000000, 0, 0},
                                       {200, 100, 0.5f, 1, red, 0xFF000000, 0, 0},
                                       {200, 200, 0.5f, 1, red, 0xFF000000, 0, 0},
                                       {100, 200, 0.5f, 1, red, 0xFF000000, 0, 0}};
    ASSERT_EQ(DDCalls_Device->DrawPrimitive(platform::kPrimitiveTriangleFan, platform::kVertexTypeTL, fan, 4, 0x1C),
              platform::kOk);
    ASSERT_EQ(Catch_Try([&] { DDCalls_Present(&display); }), nullptr);
    DrainMessages();
    // The primary shows the frame: full screen at its own place, windowed
    // in the window's client area of the desktop.
    int32_t x = 0, y = 0;
    if (!fullScreen) {
      ASSERT_EQ(platform::ClientToScreen(display.window, &x, &y), platform::kOk);
    }
    EXPECT_EQ(DDCalls_PrimarySurface->PixelAt(x + 150, y + 150), 0xF800u);
    EXPECT_EQ(DDCalls_PrimarySurface->PixelAt(x + 50, y + 50), 0u);
    DDCalls_CloseDisplay(&display);
    EXPECT_EQ(Direct3DDisplayCount, 0);
  }
}

// What the X server shows of a presented frame equals the game's own PNG
// of it: the window is at 1:1, both widen 5-6-5 to 8-8-8 by repeating the
// top bits. Needs ImageMagick's `import` for the server's picture.
TEST_F(SdlDisplay, ScreenOfTheXServerShowsThePresentedFramePixelForPixel) {
  if (std::system("command -v import >/dev/null 2>&1") != 0) GTEST_SKIP() << "ImageMagick's import is not installed";
  const std::string dir = testing::TempDir();
  const std::string ours = dir + "zoltaric-presented.png", theirs = dir + "zoltaric-xscreen.png";
  setenv("ZOLTARIC_SCREENSHOT", ours.c_str(), 1);
  DDCallsDisplay display{};
  ASSERT_EQ(Catch_Try([&] { DDCalls_OpenDisplay(&display, Record(0)); }), nullptr);
  ASSERT_EQ(Catch_Try([&] { DDCalls_Lock(&display); }), nullptr);
  // Every channel value of 5-6-5 appears somewhere.
  for (uint32_t y = 0; y < 480; ++y) {
    auto* row = reinterpret_cast<uint16_t*>(display.frameBuffer + y * display.pitch);
    for (uint32_t x = 0; x < 640; ++x) row[x] = static_cast<uint16_t>((x * 37u + y * 1031u) ^ (y << 11));
  }
  // The server needs a moment to map the window; the frame is shown again.
  for (int i = 0; i < 20; ++i) {
    ASSERT_EQ(Catch_Try([&] { DDCalls_Present(&display); }), nullptr);
    DrainMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  ASSERT_EQ(std::system(("import -window root " + theirs + " 2>/dev/null").c_str()), 0);
  ASSERT_TRUE(platform::WriteRequestedScreenshot());
  int32_t left = 0, top = 0;
  ASSERT_EQ(platform::ClientToScreen(display.window, &left, &top), platform::kOk);
  DDCalls_CloseDisplay(&display);
  unsetenv("ZOLTARIC_SCREENSHOT");

  uint32_t w = 0, h = 0, sw = 0, sh = 0;
  std::vector<uint8_t> frame, screen;
  ASSERT_TRUE(platform::ReadPngRgb(ours, &w, &h, &frame));
  ASSERT_TRUE(platform::ReadPngRgb(theirs, &sw, &sh, &screen));
  ASSERT_EQ(w, 640u);
  ASSERT_EQ(h, 480u);
  ASSERT_GE(sw, left + w);
  ASSERT_GE(sh, top + h);
  uint32_t differing = 0;
  std::string first;
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      const uint8_t* a = &frame[(size_t(y) * w + x) * 3];
      const uint8_t* b = &screen[(size_t(y + top) * sw + x + left) * 3];
      if (a[0] == b[0] && a[1] == b[1] && a[2] == b[2]) continue;
      if (differing++ == 0) first = std::to_string(x) + "," + std::to_string(y);
    }
  }
  if (differing) {
    std::fprintf(stderr, "kept %s and %s\n", ours.c_str(), theirs.c_str());
  } else {
    std::remove(ours.c_str());
    std::remove(theirs.c_str());
  }
  EXPECT_EQ(differing, 0u) << "first at " << first << " (window client at " << left << "," << top << ")";
}

}  // namespace

// SDL, X and D-Bus keep allocations to the end of the process; the headless
// tests check the display layer's own for leaks.
extern "C" int __lsan_is_turned_off() { return 1; }

int main(int argc, char** argv) {
  setenv("ZOLTARIC_PLATFORM", "sdl", 1);
  // The 3D display is drawn on whatever GL driver there is, llvmpipe too.
  setenv("ZOLTARIC_3D", "1", 1);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
