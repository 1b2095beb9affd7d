/*
 * Opens and closes displays over the headless video drivers and checks the layer's shared state
 * after each step. Most tests script the driver list, open a DDCallsDisplay through the fixture's
 * Open with a Record of size, mode and buffer count, and then compare the open counts, the primary
 * surface and the display list. That state and the application window are global and outlive a
 * single display, so a test that replaces the driver list or injects a fault must undo it, or
 * clear it before the next open that should succeed. Failures come from injected faults, which
 * name a kind of platform call and which of its calls should fail.
 */
#include <gtest/gtest.h>

#include <vector>

#include "DDCallsFixture.h"

namespace {

using platform::FaultKind;
using platform::PixelFormat;
using testsupport::DDCallsTest;
using testsupport::ScriptedDriver;

// Owns one display for a scope. The destructor closes it only while it is linked in the display
// list, so a failed open or an explicit DDCalls_CloseDisplay in the test leaves just the delete.
// This relies on link.next being null before a successful open and again after a close.
struct Owned {
  DDCallsDisplay* display = new DDCallsDisplay;
  ~Owned() {
    if (display->link.next) DDCalls_CloseDisplay(display);
    delete display;
  }
};

TEST_F(DDCallsTest, OpensWindowedAndFullScreenWithTheFormatsShifts) {
  struct Case {
    PixelFormat format;
    uint8_t fullScreen;
    uint8_t buffers;
    // The first triple is expected in the display itself, the second in DDCalls_ModuleShifts. Red
    // and green sit one bit lower in 555 than in 565, so both triples drop by one there, 7 and 2
    // to 6 and 1 for the display, while blue stays the same.
    PixelChannelShifts shifts, module;
    // The index of the buffer being drawn: 1 as soon as there is a back buffer, 0 when the primary
    // is the only one.
    uint8_t current;
  };
  const Case cases[] = {
      {PixelFormat::Rgb565, 0, 2, {7, 2, 4}, {11, 6, 0}, 1}, {PixelFormat::Rgb555, 0, 2, {6, 1, 4}, {10, 5, 0}, 1},
      {PixelFormat::Rgb565, 1, 2, {7, 2, 4}, {11, 6, 0}, 1}, {PixelFormat::Rgb555, 1, 3, {6, 1, 4}, {10, 5, 0}, 1},
      {PixelFormat::Rgb565, 0, 1, {7, 2, 4}, {11, 6, 0}, 0}, {PixelFormat::Rgb565, 1, 1, {7, 2, 4}, {11, 6, 0}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "format " << static_cast<int>(c.format) << " full " << int(c.fullScreen)
                                    << " buffers " << int(c.buffers));
    platform::headless::SetVideoDrivers({ScriptedDriver(0, c.format)});
    Owned o;
    ASSERT_STATUS(Open(o.display, Record(640, 480, c.fullScreen, c.buffers)), 0);
    DDCallsDisplay& d = *o.display;
    EXPECT_EQ(OpenDisplayCount, 1);
    EXPECT_EQ(FullScreenActive, c.fullScreen);
    EXPECT_EQ(d.shifts.red, c.shifts.red);
    EXPECT_EQ(d.shifts.green, c.shifts.green);
    EXPECT_EQ(d.shifts.blue, c.shifts.blue);
    EXPECT_EQ(DDCalls_ModuleShifts.red, c.module.red);
    EXPECT_EQ(DDCalls_ModuleShifts.green, c.module.green);
    EXPECT_EQ(DDCalls_ModuleShifts.blue, c.module.blue);
    EXPECT_EQ(d.currentBuffer, c.current);
    // Buffer 0 is the shared primary and not a surface of the display's own, so the size checks
    // below start at index 1.
    EXPECT_EQ(d.buffers[0].surface, DDCalls_PrimarySurface);
    EXPECT_EQ(d.backBuffer, d.buffers[c.current].surface);
    // Every buffer is its own surface of the mode's size (the windowed
    // primary is the desktop).
    for (int i = 1; i < c.buffers; ++i) {
      ASSERT_NE(d.buffers[i].surface, nullptr) << i;
      EXPECT_NE(d.buffers[i].surface, DDCalls_PrimarySurface);
      EXPECT_EQ(d.buffers[i].surface->Width(), 640u);
      EXPECT_EQ(d.buffers[i].surface->Height(), 480u);
    }
    if (c.buffers == 3) {
      EXPECT_NE(d.buffers[1].surface, d.buffers[2].surface);
    }
    // Only a window needs a clipper, because its primary is the whole desktop and drawing must
    // stay inside the window.
    EXPECT_EQ(DDCalls_PrimaryClipper != nullptr, c.fullScreen == 0);
    // The list is circular with DDCalls_DisplayList as its head: the only open display comes right
    // after the head, and an empty list points back to the head itself.
    EXPECT_EQ(DDCalls_DisplayList.next, &d.link);
    // The renderer's lock reaches the current surface.
    EXPECT_STATUS(Catch_Try([&] { DDCalls_Lock(&d); }), 0);
    EXPECT_NE(d.frameBuffer, nullptr);
    // No unlock comes before this close, so the null frame buffer checked next shows that closing
    // a locked display drops the pointer too.
    DDCalls_CloseDisplay(&d);
    EXPECT_EQ(d.frameBuffer, nullptr);
    EXPECT_EQ(OpenDisplayCount, 0);
    EXPECT_EQ(FullScreenActive, 0u);
    EXPECT_EQ(DDCalls_PrimarySurface, nullptr);
    EXPECT_EQ(DDCalls_DisplayList.next, &DDCalls_DisplayList);
  }
}

// A flip leaves the surface pointers in place and rotates the pixels: buffer 0 takes those of 1, 1
// those of 2, and 2 those of 0. After one flip the front's 0xAAAA is therefore found in buffer 2,
// and after two flips 0x2222 is in front.
TEST_F(DDCallsTest, TheThreeBufferChainFlipsThroughAllItsSurfaces) {
  Owned o;
  ASSERT_STATUS(Open(o.display, Record(320, 240, 1, 3)), 0);
  DDCallsDisplay& d = *o.display;
  // Mark each buffer, flip the chain and see the marks move through the
  // front as the present's order (1, then 2) expects.
  d.buffers[0].surface->ColourFill(nullptr, 0xAAAA);
  d.buffers[1].surface->ColourFill(nullptr, 0x1111);
  d.buffers[2].surface->ColourFill(nullptr, 0x2222);
  ASSERT_EQ(DDCalls_PrimarySurface->Flip(), platform::kOk);
  EXPECT_EQ(d.buffers[0].surface->PixelAt(5, 5), 0x1111);
  EXPECT_EQ(d.buffers[1].surface->PixelAt(5, 5), 0x2222);
  EXPECT_EQ(d.buffers[2].surface->PixelAt(5, 5), 0xAAAA);
  ASSERT_EQ(DDCalls_PrimarySurface->Flip(), platform::kOk);
  EXPECT_EQ(d.buffers[0].surface->PixelAt(5, 5), 0x2222);
}

TEST_F(DDCallsTest, OpenFailuresLeaveNothingOpen) {
  struct Case {
    const char* name;
    uint8_t fullScreen;
    uint16_t width;
    uint8_t direct3D;
    uint32_t parent;
    uint32_t desktopBits;
    FaultKind kind;
    // Counts from 1 among the calls of that kind. With three buffers in a window the primary is
    // the first surface created and the back buffers are the second and third, so 3 hits the
    // second back buffer.
    uint32_t nth;
    StatusCode code;
  };
  // Count is not a real fault here; it marks the rows that fail because of their settings alone.
  const FaultKind none = FaultKind::Count;
  // The driver enumeration row asks for width 641 on purpose. The current driver does not offer
  // that mode, so the open goes on to search the other drivers, and only then is the failing call
  // reached.
  const Case cases[] = {
      {"full screen with a parent window", 1, 640, 0, 77, 16, none, 0, 0xA09},
      {"mode not offered", 1, 641, 0, 0, 16, none, 0, 0xA08},
      {"3D wanted, no device, windowed", 0, 640, 1, 0, 16, none, 0, 0xA08},
      {"3D wanted, no device, full screen", 1, 640, 1, 0, 16, none, 0, 0xA08},
      {"32-bit desktop for a 16-bit window", 0, 640, 0, 0, 32, none, 0, 0xA08},
      {"windowed driver creation", 0, 640, 0, 0, 16, FaultKind::VideoDriverCreate, 1, 0xA00},
      {"cooperative level", 1, 640, 0, 0, 16, FaultKind::VideoCooperativeLevel, 1, 0xA00},
      {"display mode", 1, 640, 0, 0, 16, FaultKind::VideoModeSet, 1, 0xA00},
      {"primary surface", 0, 640, 0, 0, 16, FaultKind::VideoSurfaceCreate, 1, 0xA00},
      {"clipper", 0, 640, 0, 0, 16, FaultKind::VideoClipperCreate, 1, 0xA00},
      {"primary description", 0, 640, 0, 0, 16, FaultKind::SurfaceDescribe, 1, 0xA00},
      {"second back buffer", 0, 640, 0, 0, 16, FaultKind::VideoSurfaceCreate, 3, 0xA00},
      {"attached surfaces", 1, 640, 0, 0, 16, FaultKind::SurfaceEnumAttached, 1, 0xA00},
      {"enumeration of the third buffer", 1, 640, 0, 0, 16, FaultKind::SurfaceEnumAttached, 2, 0xA00},
      {"driver enumeration", 1, 641, 0, 0, 16, FaultKind::VideoDriverEnum, 1, 0xA00},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto driver = platform::headless::DefaultVideoDriver();
    driver.desktop.bitCount = c.desktopBits;
    driver.devices.clear();  // no 3D device
    platform::headless::SetVideoDrivers({driver});
    platform::headless::SetWindowParent(c.parent);
    if (c.kind != none) platform::InjectFault(c.kind, c.nth, 0x88760233);
    Owned o;
    DDCallsOpenRecord r = Record(c.width, 480, c.fullScreen, 3);
    r.direct3D = c.direct3D;
    EXPECT_STATUS(Open(o.display, r), c.code);
    // Cleared before the second open below, which would otherwise run into a fault that the first
    // open never reached.
    platform::ClearFaults();
    platform::headless::SetWindowParent(0);
    EXPECT_EQ(OpenDisplayCount, 0);
    EXPECT_EQ(FullScreenActive, 0u);
    EXPECT_EQ(DDCalls_PrimarySurface, nullptr);
    EXPECT_EQ(DDCalls_PrimaryClipper, nullptr);
    EXPECT_EQ(DDCalls_DisplayList.next, &DDCalls_DisplayList);
    // The layer still opens displays afterwards.
    platform::headless::ResetVideoDrivers();
    Owned next;
    EXPECT_STATUS(Open(next.display, Record(640, 480, c.fullScreen)), 0);
  }
}

TEST_F(DDCallsTest, NoMemoryForTheStatusGivesA06) {
  // The surface failure needs a status to report it, and the second fault denies the memory for
  // that status. The caller then gets the no-memory code in place of the surface's error, and the
  // open must still be undone.
  platform::InjectFault(FaultKind::VideoSurfaceCreate, 1, 0x8876017C);
  platform::InjectFault(FaultKind::MemoryAlloc, 1, platform::kFail);
  Owned o;
  EXPECT_STATUS(Open(o.display, Record(640, 480, 0)), kDDCallsNoMemory);
  EXPECT_EQ(OpenDisplayCount, 0);
}

TEST_F(DDCallsTest, FullScreenWhileADisplayIsOpenIsRefusedFirst) {
  Owned windowed;
  ASSERT_STATUS(Open(windowed.display, Record(640, 480, 0)), 0);
  // A full-screen open changes the window's style, so an unchanged style shows that the refusal
  // came before the window was touched.
  const uint32_t style = platform::GetWindowStyle(platform::AppWindowId());
  // Any display call would fail now: none may be made.
  platform::InjectFault(FaultKind::VideoDriverCreate, 0, platform::kFail);
  platform::InjectFault(FaultKind::VideoCooperativeLevel, 0, platform::kFail);
  Owned full;
  EXPECT_STATUS(Open(full.display, Record(640, 480, 1)), kDDCallsFullScreenTaken);
  platform::ClearFaults();
  EXPECT_EQ(OpenDisplayCount, 1);
  EXPECT_EQ(FullScreenActive, 0u);
  EXPECT_EQ(platform::GetWindowStyle(platform::AppWindowId()), style);
  EXPECT_EQ(windowed.display->buffers[0].surface, DDCalls_PrimarySurface);
}

// The reverse order of the test above gives the same status: full screen excludes other displays
// whichever kind was opened first.
TEST_F(DDCallsTest, AWindowedDisplayWaitsForAFullScreenOne) {
  Owned full;
  ASSERT_STATUS(Open(full.display, Record(640, 480, 1)), 0);
  Owned windowed;
  EXPECT_STATUS(Open(windowed.display, Record(320, 240, 0)), kDDCallsFullScreenTaken);
  EXPECT_EQ(OpenDisplayCount, 1);
  EXPECT_EQ(FullScreenActive, 1u);
}

TEST_F(DDCallsTest, WindowedDisplaysShareThePrimary) {
  Owned first, second;
  ASSERT_STATUS(Open(first.display, Record(640, 480, 0)), 0);
  platform::Surface* primary = DDCalls_PrimarySurface;
  platform::Rect before{};
  platform::GetWindowRect(platform::AppWindowId(), &before);
  // The second open touches neither the driver, the mode nor the window.
  platform::InjectFault(FaultKind::VideoDriverCreate, 0, platform::kFail);
  ASSERT_STATUS(Open(second.display, Record(320, 240, 0)), 0);
  platform::ClearFaults();
  platform::Rect after{};
  platform::GetWindowRect(platform::AppWindowId(), &after);
  // The second display is only 320 wide, so a window fitted to it would have shrunk.
  EXPECT_EQ(after.right - after.left, before.right - before.left);
  EXPECT_EQ(OpenDisplayCount, 2);
  EXPECT_EQ(second.display->buffers[0].surface, primary);
  EXPECT_EQ(DDCalls_DisplayList.next, &first.display->link);
  EXPECT_EQ(DDCalls_DisplayList.next->next, &second.display->link);
  // Closing one of two displays must unlink it and keep the primary, which the other still uses as
  // its buffer 0. The last close releases it.
  DDCalls_CloseDisplay(first.display);
  EXPECT_EQ(DDCalls_PrimarySurface, primary);
  EXPECT_EQ(DDCalls_DisplayList.next, &second.display->link);
  DDCalls_CloseDisplay(second.display);
  EXPECT_EQ(DDCalls_PrimarySurface, nullptr);
}

TEST_F(DDCallsTest, DriverSearch) {
  struct Case {
    const char* name;
    std::vector<platform::VideoDevice> drivers;
    uint8_t fullScreen;
    // The id of the wanted driver, the first argument of ScriptedDriver, or 0xFFFFFFFF for no
    // preference.
    uint32_t choice;
    bool enumerationFails;  // an enumeration would fail the open
    StatusCode code;
    PixelChannelShifts shifts;
    uint8_t primary;
  };
  // Lacks 640x480, so a full-screen open at that size has to find another driver.
  auto only800 = ScriptedDriver(0, PixelFormat::Rgb565);
  only800.modes = {{800, 600, 16}};
  const auto primary = ScriptedDriver(0, PixelFormat::Rgb565);
  const auto second = ScriptedDriver(7, PixelFormat::Rgb555);
  // The two usable drivers differ in pixel format, so the shifts tell which one was opened: 7 and
  // 2 for the primary in 565, 6 and 1 for driver 7 in 555. In the last row even choosing driver 7
  // does not let a window open on it.
  const Case cases[] = {
      {"current driver rates 2: no search", {primary, second}, 1, 0xFFFFFFFF, true, 0, {7, 2, 4}, 1},
      {"chosen driver wins over a better one", {primary, second}, 1, 7, false, 0, {6, 1, 4}, 0},
      {"chosen primary", {primary, second}, 1, 0, false, 0, {7, 2, 4}, 1},
      {"only another driver has the mode", {only800, second}, 1, 0xFFFFFFFF, false, 0, {6, 1, 4}, 0},
      {"a window needs the primary driver", {only800, second}, 0, 7, false, 0xA08, {0, 0, 0}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::headless::SetVideoDrivers(c.drivers);
    // The module's driver is the primary one of this list.
    ASSERT_STATUS(DDCalls_Driver->Create(1, nullptr), 0);
    if (c.enumerationFails) platform::InjectFault(FaultKind::VideoDriverEnum, 0, platform::kFail);
    Owned o;
    DDCallsOpenRecord r = Record(640, 480, c.fullScreen);
    r.deviceChoice = c.choice;
    EXPECT_STATUS(Open(o.display, r), c.code);
    platform::ClearFaults();
    // A refused open has no shifts to compare; the zeros in that row are only fillers.
    if (c.code != 0) continue;
    EXPECT_EQ(o.display->shifts.red, c.shifts.red);
    EXPECT_EQ(o.display->shifts.green, c.shifts.green);
    EXPECT_EQ(DDCalls_Driver->primary, c.primary);
  }
}

TEST_F(DDCallsTest, WindowedPlacementFitsTheClientAreaAndTheWorkArea) {
  using platform::headless::kCaptionHeight;
  using platform::headless::kThickFrame;
  // The outer size that leaves exactly 800x600 inside: a frame on both sides, and the caption once
  // in the height.
  const int32_t w = 800 + 2 * kThickFrame, h = 600 + 2 * kThickFrame + kCaptionHeight;
  struct Case {
    const char* name;
    platform::Rect work;
    int32_t left, top;          // where the window was
    int32_t wantLeft, wantTop;  // where it goes
  };
  // In the third row the window is larger than the 640x480 work area. Aligning its right edge
  // would give a left of 640 - w, which is negative, so the left edge is held at 0, and the top
  // likewise.
  const Case cases[] = {
      {"fits where it is", {0, 0, 1920, 1080}, 100, 50, 100, 50},
      {"moved in from the right and bottom", {0, 0, 1920, 1080}, 1500, 900, 1920 - w, 1080 - h},
      {"too small a work area: left and top win", {0, 0, 640, 480}, 30, 30, 0, 0},
      {"work area not at the origin", {100, 40, 1100, 1040}, 0, 0, 100, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::headless::SetWorkArea(c.work);
    // Starts smaller than needed, so the open has to resize the window as well as place it.
    platform::SetWindowPos(platform::AppWindowId(), c.left, c.top, 328, 267);
    Owned o;
    ASSERT_STATUS(Open(o.display, Record(800, 600, 0)), 0);
    platform::Rect r{};
    ASSERT_EQ(platform::GetWindowRect(platform::AppWindowId(), &r), platform::kOk);
    EXPECT_EQ(r.left, c.wantLeft);
    EXPECT_EQ(r.top, c.wantTop);
    EXPECT_EQ(r.right - r.left, w);
    EXPECT_EQ(r.bottom - r.top, h);
  }
}

TEST_F(DDCallsTest, FullScreenShapeIsUndoneByTheNextWindowedOpen) {
  const uint32_t window = platform::AppWindowId();
  platform::SetWindowPos(window, 200, 100, 328, 267);
  const uint32_t style = platform::GetWindowStyle(window);
  {
    Owned full;
    ASSERT_STATUS(Open(full.display, Record(640, 480, 1)), 0);
    const uint32_t popup = platform::GetWindowStyle(window);
    EXPECT_TRUE(popup & platform::kStylePopup);
    EXPECT_EQ(popup & (platform::kStyleCaption | platform::kStyleSysMenu | platform::kStyleThickFrame), 0u);
  }
  // Closing keeps the full-screen shape; a second full-screen open keeps
  // the rectangle saved first.
  EXPECT_TRUE(platform::GetWindowStyle(window) & platform::kStylePopup);
  {
    Owned full;
    ASSERT_STATUS(Open(full.display, Record(800, 600, 1)), 0);
  }
  Owned windowed;
  ASSERT_STATUS(Open(windowed.display, Record(640, 480, 0)), 0);
  EXPECT_EQ(platform::GetWindowStyle(window), style);
  platform::Rect r{};
  platform::GetWindowRect(window, &r);
  EXPECT_EQ(r.left, 200);
  EXPECT_EQ(r.top, 100);
  // The windowed open that restores the saved rectangle also clears it.
  EXPECT_EQ(DDCalls_SavedWindowRect.left, 0);
  EXPECT_EQ(DDCalls_SavedWindowRect.right, 0);
}

TEST_F(DDCallsTest, ClosingALostDisplayWhileMinimisedRecreatesThePrimaryDriver) {
  for (bool minimised : {true, false}) {
    SCOPED_TRACE(minimised);
    // The minimised pass leaves the driver empty, so each pass starts by creating it again.
    ASSERT_STATUS(DDCalls_Driver->Create(1, nullptr), 0);
    Owned o;
    ASSERT_STATUS(Open(o.display, Record(640, 480, 1)), 0);
    o.display->backBuffer->MarkLost();
    // The restore has to fail, or the check below would recover the lost surface instead of
    // reporting it and minimising the window.
    platform::InjectFault(FaultKind::SurfaceRestore, 1, platform::kFail);
    EXPECT_STATUS(DDCalls_MakeStatus(DDCalls_CheckResult(o.display, platform::kSurfaceLost), "f", 1),
                  kDDCallsSurfaceLost);
    EXPECT_EQ(platform::GetWindowShowState(platform::AppWindowId()), platform::kShowMinimised);
    if (!minimised) platform::SetWindowShowState(platform::AppWindowId(), platform::kShowNormal);
    // A re-creation would fail now and leave the driver empty.
    platform::InjectFault(FaultKind::VideoDriverCreate, 1, platform::kFail);
    DDCalls_CloseDisplay(o.display);
    platform::ClearFaults();
    // The fault fires only if the close creates the driver again. Minimised, it does, and
    // directDraw ends up null; with the window shown, the close leaves the driver alone and the
    // pointer survives.
    EXPECT_EQ(DDCalls_Driver->directDraw == nullptr, minimised);
    platform::SetWindowShowState(platform::AppWindowId(), platform::kShowNormal);
    // Once restored, a full-screen display opens even on the empty driver.
    Owned next;
    EXPECT_STATUS(Open(next.display, Record(640, 480, 1)), 0);
  }
}

TEST_F(DDCallsTest, CloseAllDisplaysClosesAndFreesEveryOpenDisplay) {
  for (int i = 0; i < 3; ++i) {
    // Plain new instead of Owned, because DDCalls_CloseAllDisplays deletes the displays itself and
    // a second owner would free them twice.
    auto* display = new DDCallsDisplay;
    ASSERT_STATUS(Open(display, Record(320, 240, 0, static_cast<uint8_t>(1 + i))), 0);
  }
  EXPECT_EQ(OpenDisplayCount, 3);
  DDCalls_CloseAllDisplays();
  EXPECT_EQ(OpenDisplayCount, 0);
  EXPECT_EQ(DDCalls_DisplayList.next, &DDCalls_DisplayList);
  EXPECT_EQ(DDCalls_DisplayList.previous, &DDCalls_DisplayList);
}

TEST_F(DDCallsTest, ZBufferFailuresOpenWithoutOne) {
  // A driver with a usable 3D device gets as far as the device set-up.
  auto driver = platform::headless::DefaultVideoDriver();
  platform::Direct3DDeviceInfo device;
  device.hardware = {0x1 | 0x400 | 0x800, 0x2, 0x400, 0x10, 0x10, 0x20, 0x80, 0x1};
  driver.devices = {device};
  platform::headless::SetVideoDrivers({driver});
  ASSERT_STATUS(DDCalls_Driver->Create(1, nullptr), 0);
  // Without a found device the open at the end of this test, which asks for 3D, could not succeed.
  ASSERT_EQ(DDCalls_Driver->deviceFound, 1);
  struct Case {
    FaultKind kind;
    uint8_t hasZBuffer;
  };
  for (const Case& c :
       {Case{FaultKind::Count, 1}, Case{FaultKind::VideoSurfaceCreate, 0}, Case{FaultKind::SurfaceAttach, 0}}) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    // Filled in by hand with just a size and one buffer, so that DDCalls_CreateZBuffer runs alone.
    // It is never linked into the display list and needs no close.
    DDCallsDisplay display{};
    display.width = 64;
    display.height = 48;
    display.bufferCount = 1;
    platform::Surface target(64, 48, PixelFormat::Rgb565);
    display.buffers[0].surface = &target;
    if (c.kind != FaultKind::Count) platform::InjectFault(c.kind, 1, platform::kFail);
    DDCalls_CreateZBuffer(&display);
    platform::ClearFaults();
    // The function returns nothing, so a failure shows only here. When attaching fails, the
    // Z-buffer already created must be gone as well: no flag, no pointer and nothing attached to
    // the target.
    EXPECT_EQ(display.hasZBuffer, c.hasZBuffer);
    EXPECT_EQ(display.buffers[0].zBuffer != nullptr, c.hasZBuffer == 1);
    EXPECT_EQ(target.Attached().size(), c.hasZBuffer);
    if (display.buffers[0].zBuffer) {
      // Detached before the delete, so that the target does not keep a pointer to a freed surface.
      target.DeleteAttachedSurface(display.buffers[0].zBuffer);
      delete display.buffers[0].zBuffer;
    }
  }
  // The recording device opens with the display; the close gives it up.
  Owned o;
  DDCallsOpenRecord r = Record(640, 480, 0, 3);
  r.direct3D = 1;
  EXPECT_STATUS(Open(o.display, r), 0);
  // Displays with 3D have a count of their own beside OpenDisplayCount, and the close must lower
  // both.
  EXPECT_EQ(Direct3DDisplayCount, 1);
  EXPECT_EQ(o.display->hasZBuffer, 1);
  DDCalls_CloseDisplay(o.display);
  EXPECT_EQ(Direct3DDisplayCount, 0);
  EXPECT_EQ(OpenDisplayCount, 0);
}

TEST_F(DDCallsTest, ManyOpensAndClosesLeaveNothingBehind) {
  for (int i = 0; i < 40; ++i) {
    Owned o;
    const uint8_t full = i % 2;
    // Fails the second surface creation in every fifth round. At i = 4 that is the back buffer of
    // a two-buffer window; a round that creates only one surface never reaches the fault.
    if (i % 5 == 4) platform::InjectFault(FaultKind::VideoSurfaceCreate, 2, platform::kFail);
    Status status = Open(o.display, Record(640, 480, full, static_cast<uint8_t>(1 + i % 3)));
    platform::ClearFaults();
    // Some rounds succeed and others fail, so the status is released without a check; what counts
    // is that nothing is left open at the end.
    Status_Release(status);
  }
  EXPECT_EQ(OpenDisplayCount, 0);
}

TEST_F(DDCallsTest, ADisplayWithout3DNeverProbesTheDevice) {
  // The probed flag lasts for the whole process, so the test can say something only if no earlier
  // test set it.
  if (platform::Device3DProbed()) GTEST_SKIP() << "an earlier test of this process probed the device";
  // With no device on the driver, the check that it was not probed would prove nothing.
  ASSERT_FALSE(platform::headless::DefaultVideoDriver().devices.empty());
  platform::headless::ResetVideoDrivers();
  ASSERT_STATUS(DDCalls_Driver->Create(1, nullptr), 0);
  Owned o;
  ASSERT_STATUS(Open(o.display, Record(640, 480, 0)), 0);
  DDCalls_CloseDisplay(o.display);
  EXPECT_FALSE(platform::Device3DProbed());
  // The first display that wants the device probes it.
  DDCallsOpenRecord r = Record(640, 480, 0);
  r.direct3D = 1;
  // Only the probe matters here, so the open may succeed or fail. The display closed above is used
  // again.
  Status_Release(Open(o.display, r));
  EXPECT_TRUE(platform::Device3DProbed());
}

}  // namespace
