// Displays on the SDL backend: a windowed and a full-screen display open,
// show a frame and close. Runs when a display is available (CI gives it
// Xvfb) and says it skipped otherwise.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "kit/Windows/DDCalls/DDCalls.h"
#include "kit/core/Catch.h"
#include "platform/Platform.h"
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

}  // namespace

// SDL, X and D-Bus keep allocations to the end of the process; the headless
// tests check the display layer's own for leaks.
extern "C" int __lsan_is_turned_off() { return 1; }

int main(int argc, char** argv) {
  setenv("ZOLTARIC_PLATFORM", "sdl", 1);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
