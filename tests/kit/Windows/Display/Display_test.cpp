// The display object over the headless display layer.
#include "kit/Windows/Display/Display.h"
#include "kit/Windows/Graph2D/D3DRenderer.h"

#include <gtest/gtest.h>

#include <vector>

#include "../DDCalls/DDCallsFixture.h"
#include "platform/Headless.h"

namespace {

using platform::FaultKind;

class DisplayTest : public testsupport::DDCallsTest {
 protected:
  void SetUp() override {
    DDCallsTest::SetUp();
    ASSERT_STATUS(DisplayModule_Open(), 0);
  }
  // The reverse of the set-up: the display module closes while the headless layer of the base
  // fixture is still there.
  void TearDown() override {
    DisplayModule_Close();
    DDCallsTest::TearDown();
  }

  // The defaults ask for the software renderer at 16 bits. Fields not named here stay zero through
  // the empty initialiser, so a test changes just what it is about.
  static DisplaySettings Settings(uint8_t kind = 0, uint8_t depth = 16) {
    DisplaySettings s{};
    s.width = 64;
    s.height = 48;
    s.window = platform::AppWindowId();
    s.colourDepth = depth;
    s.rendererKind = kind;
    s.bufferCount = 2;
    s.systemMemory = 1;
    return s;
  }
  // A display method reports failure by raising a status; Catch_Try turns that into a return
  // value, null when nothing was raised, which the status checks can compare.
  static Status Run(const std::function<void()>& block) {
    return Catch_Try([&] { block(); });
  }
  // The client area of a 64 by 48 window on the primary.
  static uint16_t Shown() { return DDCalls_PrimarySurface->PixelAt(4, 22); }
};

TEST_F(DisplayTest, OpenOnAnOpenDisplayMakesNoCall) {
  Display display(Settings());
  ASSERT_STATUS(Run([&] { display.Open(); }), 0);
  DDCallsDisplay* device = display.device;
  Renderer* renderer = display.GetRenderer();
  ASSERT_NE(renderer, nullptr);
  for (const FaultKind k : {FaultKind::VideoDriverCreate, FaultKind::VideoDriverEnum, FaultKind::VideoSurfaceCreate,
                            FaultKind::MemoryAlloc}) {
    // Drivers, surfaces and memory are all made to fail, so a second Open that tried to build
    // anything would raise. Status 0 and the unchanged pointers below show that it returns early.
    platform::InjectFault(k, 0, platform::kFail);
  }
  EXPECT_STATUS(Run([&] { display.Open(); }), 0);
  platform::ClearFaults();
  EXPECT_EQ(display.device, device);
  EXPECT_EQ(display.GetRenderer(), renderer);
  EXPECT_EQ(OpenDisplayCount, 1);
  EXPECT_EQ(display.GetWidth(), 64u);
  EXPECT_EQ(display.GetHeight(), 48u);
  display.Close();
  EXPECT_EQ(display.GetRenderer(), nullptr);
  EXPECT_EQ(display.device, nullptr);
  EXPECT_EQ(OpenDisplayCount, 0);
}

// Open makes the device first and the renderer after it. When the renderer fails, the device stays
// in place with a null renderer, and Close must cope with that half-open state. In the last row
// the device itself fails, so there is nothing to keep.
TEST_F(DisplayTest, RendererFailuresLeaveTheDeviceForCloseToRelease) {
  struct Case {
    const char* name;
    uint8_t kind;
    uint8_t depth;
    bool outOfMemory;
    StatusCode expected;
    bool deviceOpen;
    bool device3D = true;
  };
  const Case cases[] = {
      {"software renderer, 8 bits", 0, 8, false, kRendererBadKind, true},
      {"unknown kind", 2, 16, false, kRendererBadKind, true},
      {"out of memory", 0, 16, true, 0x100, true},
      {"3D hardware without a device", 1, 16, false, kDDCallsNoDriver, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A desktop of the display's depth, so that the device opens.
    platform::VideoDevice driver = platform::headless::DefaultVideoDriver();
    driver.desktop.bitCount = c.depth;
    if (!c.device3D) driver.devices.clear();
    platform::headless::SetVideoDrivers({driver});
    Display display(Settings(c.kind, c.depth));
    // The first allocation counted here belongs to a step after the device's opening, as this row
    // still expects a device.
    if (c.outOfMemory) platform::InjectFault(FaultKind::MemoryAlloc, 1, platform::kFail);
    EXPECT_STATUS(Run([&] { display.Open(); }), c.expected);
    platform::ClearFaults();
    EXPECT_EQ(display.GetRenderer(), nullptr);
    EXPECT_EQ(display.device != nullptr, c.deviceOpen);
    EXPECT_EQ(Direct3DDisplayCount, c.deviceOpen && c.kind == 1 ? 1 : 0);
    display.Close();
    EXPECT_EQ(display.device, nullptr);
    EXPECT_EQ(Direct3DDisplayCount, 0);
    EXPECT_EQ(OpenDisplayCount, 0);
  }
}

TEST_F(DisplayTest, Kind1OpensTheThreeDRendererOnTheDevice) {
  Display display(Settings(1, 16));
  ASSERT_STATUS(Run([&] { display.Open(); }), 0);
  ASSERT_NE(display.GetRenderer(), nullptr);
  // Renderers share one class and differ by their table, so the table's address tells which kind
  // was made.
  EXPECT_EQ(display.GetRenderer()->Table(), &D3DRendererTable);
  EXPECT_EQ(Direct3DDisplayCount, 1);
  display.Close();
  EXPECT_EQ(Direct3DDisplayCount, 0);
}

TEST_F(DisplayTest, PresentShowsTheFrame) {
  Display display(Settings());
  ASSERT_STATUS(Run([&] { display.Open(); }), 0);
  ASSERT_EQ(display.device->backBuffer->ColourFill(nullptr, 0xF800), platform::kOk);
  EXPECT_STATUS(Run([&] { display.Present(); }), 0);
  EXPECT_EQ(Shown(), 0xF800);
  // Presenting copies the frame to the primary: the back buffer still holds the red afterwards.
  EXPECT_EQ(display.device->backBuffer->PixelAt(0, 0), 0xF800);
  display.Close();
}

TEST_F(DisplayTest, PresentAndClearSwallowsOnlyALostSurface) {
  struct Case {
    const char* name;
    platform::Result blit;
    platform::Result restore;
    StatusCode expected;
    uint16_t shown;
    uint16_t cleared;
  };
  // The frame is 0x07E0 and the clear colour 0x001F. The plain row shows the first and leaves the
  // second in the back buffer. In both failing rows nothing reaches the screen and the clear is
  // skipped, so the back buffer keeps 0x07E0; they differ in that the lasting loss gives status 0
  // while the other failure is raised.
  const Case cases[] = {
      {"plain", platform::kOk, platform::kOk, 0, 0x07E0, 0x001F},
      {"lost for good", platform::kSurfaceLost, platform::kSurfaceLost, 0, 0, 0x07E0},
      {"other failure", platform::kInvalidRect, platform::kOk, kDDCallsFailed, 0, 0x07E0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Display display(Settings());
    ASSERT_STATUS(Run([&] { display.Open(); }), 0);
    ASSERT_EQ(display.device->backBuffer->ColourFill(nullptr, 0x07E0), platform::kOk);
    // A row's kOk is zero and injects nothing.
    if (c.blit) platform::InjectFault(FaultKind::SurfaceBlit, 0, c.blit);
    if (c.restore) platform::InjectFault(FaultKind::SurfaceRestore, 0, c.restore);
    EXPECT_STATUS(Run([&] { display.PresentAndClear(0x001F); }), c.expected);
    platform::ClearFaults();
    EXPECT_EQ(Shown(), c.shown);
    EXPECT_EQ(display.device->backBuffer->PixelAt(10, 10), c.cleared);
    display.Close();
    // A loss that cannot be restored minimises the window, which would spoil the next row.
    platform::SetWindowShowState(platform::AppWindowId(), platform::kShowNormal);
  }
}

TEST_F(DisplayTest, SetTitleNamesTheWindowOrItsParent) {
  Display display(Settings());
  EXPECT_STATUS(Run([&] { display.SetTitle("Zoltaric"); }), 0);
  EXPECT_EQ(platform::AppWindowTitle(), "Zoltaric");

  platform::headless::SetWindowParent(77);
  EXPECT_STATUS(Run([&] { display.SetTitle("Parent"); }), 0);
  // With a parent set, the parent alone takes the new text; the window's own title is still the
  // one from the first call.
  EXPECT_EQ(platform::headless::WindowTextOf(77), "Parent");
  EXPECT_EQ(platform::AppWindowTitle(), "Zoltaric");
  platform::headless::SetWindowParent(0);

  DisplaySettings none = Settings();
  none.window = 0;
  // Neither display is opened: a title needs a window, not a device. Window 0 and an id that names
  // no window give the same status.
  EXPECT_STATUS(Run([&] { Display(none).SetTitle("x"); }), kDisplayNoTitle);
  DisplaySettings gone = Settings();
  gone.window = platform::AppWindowId() + 1000;
  EXPECT_STATUS(Run([&] { Display(gone).SetTitle("x"); }), kDisplayNoTitle);
}

TEST_F(DisplayTest, CheckRestoreWaitsWhileMinimisedThenReopens) {
  Display display(Settings());
  ASSERT_STATUS(Run([&] { display.Open(); }), 0);
  EXPECT_STATUS(Run([&] { display.CheckRestore(); }), 0);

  // A loss that restore cannot mend, met by a lock.
  display.device->backBuffer->MarkLost();
  platform::InjectFault(FaultKind::SurfaceRestore, 0, platform::kSurfaceLost);
  // The lock is where the loss is noticed: it marks the device as lost and leaves the window
  // minimised, the two things CheckRestore looks at.
  EXPECT_STATUS(Run([&] { DDCalls_Lock(display.device); }), kDDCallsSurfaceLost);
  platform::ClearFaults();
  ASSERT_EQ(display.device->lost, 1);
  ASSERT_EQ(platform::GetWindowShowState(display.settings.window), platform::kShowMinimised);
  DDCallsDisplay* lost = display.device;
  EXPECT_STATUS(Run([&] { display.CheckRestore(); }), 0);
  // While the window is minimised CheckRestore keeps the lost device and raises nothing, so it can
  // be called again and again until the user comes back.
  EXPECT_EQ(display.device, lost);

  platform::SetWindowShowState(display.settings.window, platform::kShowNormal);
  // kDisplayRestored is raised although the reopening went well: it tells the caller that device
  // and renderer are new. The next call, on a healthy display, gives 0 again.
  EXPECT_STATUS(Run([&] { display.CheckRestore(); }), kDisplayRestored);
  ASSERT_NE(display.device, nullptr);
  EXPECT_EQ(display.device->lost, 0);
  EXPECT_NE(display.GetRenderer(), nullptr);
  EXPECT_STATUS(Run([&] { DDCalls_Lock(display.device); }), 0);
  EXPECT_STATUS(Run([&] { display.CheckRestore(); }), 0);
  display.Close();
}

TEST_F(DisplayTest, CheckRestoreOnADisplayLeftClosedAsksForANewSetUp) {
  Display display(Settings());
  ASSERT_STATUS(Run([&] { display.Open(); }), 0);
  // The flag is set by hand and the window is not minimised, so CheckRestore reopens at once. The
  // injected surface failure then leaves the display closed, and a later call raises
  // kDDCallsNoDriver instead of trying again by itself.
  display.device->lost = 1;
  platform::InjectFault(FaultKind::VideoSurfaceCreate, 1, platform::kOutOfMemory);
  EXPECT_STATUS(Run([&] { display.CheckRestore(); }), kDDCallsFailed);
  platform::ClearFaults();
  EXPECT_EQ(display.device, nullptr);
  EXPECT_STATUS(Run([&] { display.CheckRestore(); }), kDDCallsNoDriver);
}

// A resource's 5-5-5 colours, converted by the display layer.
struct Colours {
  // Both callbacks convert these values in place, so they must alternate: two Restore calls in a
  // row would treat native colours as 5-5-5.
  std::vector<uint16_t> pixels;
  static void Restore(void* a) {
    auto* c = static_cast<Colours*>(a);
    DDCalls_ConvertFrom555(c->pixels.data(), static_cast<uint32_t>(c->pixels.size()));
  }
  static void Release(void* a) {
    auto* c = static_cast<Colours*>(a);
    DDCalls_ConvertTo555(c->pixels.data(), static_cast<uint32_t>(c->pixels.size()));
  }
};

TEST_F(DisplayTest, SurfaceClientsKeepTheirColoursAcrossAReopen) {
  Display display(Settings());
  ASSERT_STATUS(Run([&] { display.Open(); }), 0);
  Colours colours{{0x7FFF, 0x0421}};
  ASSERT_STATUS(DDCalls_AddSurfaceClient(Colours::Restore, Colours::Release, &colours), 0);
  // 0x7FFF is 31 in each channel; green widens to six bits as 62, giving 0xF800 + 0x07C0 + 0x001F
  // = 0xFFDF. 0x0421 is 1 in each channel and becomes 0x0800 + 0x0040 + 0x0001 = 0x0841.
  const std::vector<uint16_t> native{0xFFDF, 0x0841};
  // Adding a client while a display is open calls its Restore straight away.
  EXPECT_EQ(colours.pixels, native);
  display.device->lost = 1;
  EXPECT_STATUS(Run([&] { display.CheckRestore(); }), kDisplayRestored);
  EXPECT_EQ(colours.pixels, native);
  // The client's argument points to a local variable, so it is taken off the list before that goes
  // out of scope.
  DDCalls_RemoveSurfaceClient(Colours::Restore, Colours::Release, &colours);
  display.Close();
}

}  // namespace
