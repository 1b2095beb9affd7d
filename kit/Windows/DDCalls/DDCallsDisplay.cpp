// Opening and closing displays: the driver search, the window's shape, the
// display mode, the primary surface and each display's buffers.
#include <algorithm>

#include "kit/Windows/DDCalls/DDCalls.h"
#include "kit/core/Catch.h"
#include "kit/core/FixMath.h"
#include "platform/Screenshot.h"
#include "platform/WindowShape.h"

// Opens and closes displays that share one primary surface. An open first rejects combinations the
// screen cannot hold, then picks a driver, sets the cooperative level and creates the primary;
// after that the display gets its back buffers, z-buffer and Direct3D and joins the display list.
// OpenDisplayCount counts the displays on the primary: the first open builds the mode, later ones
// reuse it, and the last close gives it up. Releases run from dependent to owner: z-buffer, then
// back buffers, then primary. A failure after the mode is set goes through those releases before
// its status is thrown.
constinit int32_t OpenDisplayCount = 0;
// Shared by the open displays as their buffer 0, so a display must not delete it through its own
// buffers; ReleasePrimary does that once the count reaches zero.
constinit platform::Surface* DDCalls_PrimarySurface = nullptr;
constinit platform::Clipper* DDCalls_PrimaryClipper = nullptr;
constinit platform::SurfaceDesc DDCalls_PrimaryDesc{};
// Right shifts that bring a channel's top five bits down to bit 0, worked out from the primary's
// masks each time the mode is built.
constinit PixelChannelShifts DDCalls_ModuleShifts{0, 0, 0};
// Holds the window's place from before full screen. Left and right both zero mean that nothing is
// saved, which is why restoring the window clears just those two.
constinit platform::Rect DDCalls_SavedWindowRect{0, 0, 0, 0};
constinit uint32_t DDCalls_SavedWindowStyle = 0;
// Counts full-screen flips since the mode was set. Closing looks at its lowest bit to decide
// whether one more flip is due.
constinit uint32_t DDCalls_PresentedFrames = 0;

namespace {

constinit const StaticStatus FullScreenTakenStatus{kDDCallsFullScreenTaken};
constinit const StaticStatus NoDriverStatus{kDDCallsNoDriver};
constinit const StaticStatus ParentWindowStatus{kDDCallsParentWindow};

#define DDCALLS_STATUS(result) DDCalls_MakeStatus((result), __FILE__, __LINE__)

// Only the top bit marks a failure here, so a nonzero result without that bit passes as success.
// The tests that compare with kOk, or take a bare nonzero result, are stricter.
void ThrowIfFailed(platform::Result result, const char* file, int32_t line) {
  if (result & 0x80000000u) Status_Throw(DDCalls_MakeStatus(result, file, line));
}
#define DDCALLS_CHECK(call) ThrowIfFailed((call), __FILE__, __LINE__)

// Means that no particular device was asked for; the search then goes by rating alone.
constexpr uint32_t kNoChoice = 0xFFFFFFFFu;

// State carried through the driver enumeration. The search owns the driver in it: a better
// candidate replaces it after it has been released, and SetMode takes the final one back.
struct DriverSearch {
  int32_t best;
  uint8_t primaryFlag;
  uint32_t deviceChoice;
  DDCallsDriver driver;
  DDCallsDisplay* display;
};

// Returning true asks for the next driver and false ends the search. A driver that cannot be
// created or rated is skipped, with its status released, so that one bad driver does not spoil the
// search.
bool DriverEnumCallback(const platform::DeviceId* id, const char*, const char*, void* context) {
  auto* search = static_cast<DriverSearch*>(context);
  DDCallsDriver candidate{};
  Status status = candidate.Create(search->primaryFlag, id);
  // The flag is 1 for the first driver enumerated and 0 for the rest, and it is cleared even if
  // that first creation failed.
  search->primaryFlag = 0;
  if (status) {
    Status_Release(status);
    return true;
  }
  int32_t rating = 0;
  if (Status failed = DDCalls_RateDriver(&rating, &candidate, search->display)) {
    Status_Release(failed);
    candidate.Release();
    return true;
  }
  // The requested device wins whatever its rating, and ends the search. If it rates 0, best
  // becomes 0 as well and SetMode reports that there is no driver.
  const bool chosen = search->deviceChoice != kNoChoice && platform::DeviceIdentity(id) == search->deviceChoice;
  if (rating > search->best || chosen) {
    // The previous holder is released before the copy, and the candidate is not released on this
    // path because its handles now belong to the search.
    search->driver.Release();
    search->driver = candidate;
    search->best = rating;
    if (chosen) return false;
    // No rating exceeds 2, so without a requested device there is nothing better to look for. With
    // one, the search goes on until that device turns up.
    if (rating == 2 && search->deviceChoice == kNoChoice) {
      search->best = 2;
      return false;
    }
    return true;
  }
  candidate.Release();
  return true;
}

struct ModeMatch {
  const DDCallsDisplay* display;
  bool found;
};

// Width, height and depth must all match exactly; the first match stops the enumeration.
bool ModeMatchCallback(const platform::DisplayMode& mode, void* context) {
  auto* match = static_cast<ModeMatch*>(context);
  const DDCallsDisplay& d = *match->display;
  if (mode.width == d.width && mode.height == d.height && mode.bitCount == d.colourDepth) {
    match->found = true;
    return false;
  }
  return true;
}

struct AttachedContext {
  DDCallsDisplay* display;
  int index;
};

// Writes each reported surface to the same slot, so if several are attached the last one reported
// stays. The index is set by the caller, once for each level of the chain.
bool AttachedSurfaceCallback(platform::Surface* surface, void* context) {
  auto* c = static_cast<AttachedContext*>(context);
  c->display->buffers[c->index].surface = surface;
  return true;
}

// The buffer that carries the display's z-buffer.
int ZBufferIndex(const DDCallsDisplay* display) { return display->bufferCount == 1 ? 0 : 1; }

// With three buffers both back buffers share the one z-buffer, so every
// frame is depth-tested.
void ReleaseZBuffer(DDCallsDisplay* display) {
  DDCallsBuffer& b = display->buffers[ZBufferIndex(display)];
  if (!b.zBuffer) return;
  // The z-buffer is detached from each surface that carries it before it is deleted. The shared
  // pointer in buffer 2 is cleared without a second delete, since both buffers name one object.
  if (b.surface) b.surface->DeleteAttachedSurface(b.zBuffer);
  DDCallsBuffer& other = display->buffers[2];
  if (display->bufferCount == 3 && other.zBuffer == b.zBuffer) {
    if (other.surface) other.surface->DeleteAttachedSurface(other.zBuffer);
    other.zBuffer = nullptr;
  }
  delete b.zBuffer;
  b.zBuffer = nullptr;
}

// For windowed displays, whose back buffers are separate surfaces. A full-screen chain goes with
// its primary and must not be passed here.
void ReleaseBackBuffers(DDCallsDisplay* display) {
  for (int i = 2; i >= 1; --i) {
    delete display->buffers[i].surface;
    display->buffers[i].surface = nullptr;
  }
}

int32_t TopBit(uint32_t mask) { return static_cast<int32_t>(FixMath_Log2(mask)); }

// Gives up the primary surface and its clipper.
void ReleasePrimary() {
  if (DDCalls_PrimaryClipper) {
    // The clipper is taken off the primary before it is released, so the surface is not left
    // clipping through a released object.
    if (DDCalls_PrimarySurface) DDCalls_PrimarySurface->SetClipper(nullptr);
    DDCalls_PrimaryClipper->Release();
    DDCalls_PrimaryClipper = nullptr;
  }
  delete DDCalls_PrimarySurface;
  DDCalls_PrimarySurface = nullptr;
}

void ShapeWindowForFullScreen(uint32_t window) {
  // Saves the place and style only when none are held. A second full-screen open without a
  // windowed one in between therefore keeps the original place instead of recording the
  // full-screen shape.
  if (DDCalls_SavedWindowRect.left == 0 && DDCalls_SavedWindowRect.right == 0) {
    platform::GetWindowRect(window, &DDCalls_SavedWindowRect);
    DDCalls_SavedWindowStyle = platform::GetWindowStyle(window);
    const uint32_t framed = platform::kStyleCaption | platform::kStyleSysMenu | platform::kStyleThickFrame;
    platform::SetWindowStyle(window, (DDCalls_SavedWindowStyle & ~framed) | platform::kStylePopup);
  }
}

// Gives the client area the mode's size, keeping the window's left and top,
// then moves it into the work area; its left and top edges win.
void ShapeWindowForMode(const DDCallsDisplay* display) {
  const uint32_t window = display->window;
  platform::Rect place{};
  uint32_t style = 0;
  // Coming back from full screen, the saved style and place are put back and marked as used.
  // Otherwise the window's present place is the starting point.
  if (DDCalls_SavedWindowRect.left != 0 || DDCalls_SavedWindowRect.right != 0) {
    style = DDCalls_SavedWindowStyle;
    platform::SetWindowStyle(window, style);
    place = DDCalls_SavedWindowRect;
    DDCalls_SavedWindowRect.left = DDCalls_SavedWindowRect.right = 0;
  } else {
    platform::GetWindowRect(window, &place);
    style = platform::GetWindowStyle(window);
  }
  // The wanted client size is grown by the frame that this style adds, so the client area, not the
  // outer window, ends up at the mode's size.
  const platform::Rect grown = platform::AdjustWindowRect({0, 0, display->width, display->height}, style, false,
                                                          platform::GetWindowExStyle(window));
  const int32_t width = grown.right - grown.left, height = grown.bottom - grown.top;
  int32_t left = place.left, top = place.top;
  const platform::Rect work = platform::WorkArea();
  // With a work area from 0 to 1024, a window 648 wide at left 600 would end at 1248, so it moves
  // left by 224 to 376. One 1100 wide would move to -76, and the later test brings it back to 0.
  if (left + width > work.right) left -= left + width - work.right;
  if (top + height > work.bottom) top -= top + height - work.bottom;
  if (left < work.left) left = work.left;
  if (top < work.top) top = work.top;
  platform::SetWindowPos(window, left, top, width, height);
}

}  // namespace

// Rates a driver for this display: 0 cannot be used, 1 will do, 2 is as good as it gets. An
// unsuitable driver is not an error and returns null with rating 0; a status comes back only when
// a query fails, and the rating is then not written.
Status DDCalls_RateDriver(int32_t* rating, DDCallsDriver* driver, DDCallsDisplay* display) {
  // A driver whose re-creation failed holds nothing to open a display on.
  if (!driver->directDraw || (display->direct3D && !driver->deviceFound)) {
    *rating = 0;
    return nullptr;
  }
  // The 3D device is tried only when a display wants it: a machine without
  // one rates the driver unusable for 3D.
  if (display->direct3D && driver->directDraw->ProbeDevice(driver->deviceId) != platform::kOk) {
    *rating = 0;
    return nullptr;
  }
  if (display->fullScreen) {
    ModeMatch match{display, false};
    // Finding the mode stops the enumeration early, so the outcome is read from match.found and
    // not from the result, which only tells whether the query worked.
    if (platform::Result r = driver->directDraw->EnumDisplayModes(ModeMatchCallback, &match)) {
      return DDCALLS_STATUS(r);
    }
    if (!match.found) {
      *rating = 0;
      return nullptr;
    }
  } else {
    // A windowed display cannot change the desktop's mode, so it needs the primary driver and a
    // desktop already at its colour depth: a 16-bit display on a 32-bit desktop rates 0.
    if (!driver->primary) {
      *rating = 0;
      return nullptr;
    }
    platform::DisplayMode mode{};
    if (platform::Result r = driver->directDraw->GetDisplayMode(&mode)) return DDCALLS_STATUS(r);
    if (mode.bitCount != display->colourDepth) {
      *rating = 0;
      return nullptr;
    }
  }
  // For 3D, a device without hardware rates 1, and so does the primary in full screen, which
  // leaves room for another hardware driver to win with 2. A hardware primary in a window rates 2.
  // Without 3D the primary rates 2 and others 1.
  if (display->direct3D) {
    *rating = !driver->deviceHardware ? 1 : (display->fullScreen && driver->primary) ? 1 : 2;
  } else {
    *rating = driver->primary ? 2 : 1;
  }
  return nullptr;
}

// Builds the shared mode for the first display: driver, cooperative level, primary, clipper, then
// channel shifts. It throws on failure, with the count taken back so that the next open starts
// afresh.
void DDCalls_SetMode(DDCallsDisplay* display, uint32_t deviceChoice) {
  // With a display already open, the existing mode is shared and nothing about the driver or the
  // primary is looked at again.
  if (OpenDisplayCount++ > 0) return;
  const auto fail = [](Status status) {
    --OpenDisplayCount;
    FullScreenActive = 0;
    Status_Throw(status);
  };
  // The module is not open: there is no driver to open a display on.
  if (!DDCalls_Driver) fail(&NoDriverStatus);
  const auto check = [&fail](platform::Result r, int32_t line) {
    if (r & 0x80000000u) fail(DDCalls_MakeStatus(r, __FILE__, line));
  };
  if (!display->fullScreen) {
    // A windowed display starts from a freshly created default driver, with a null device id,
    // before that driver is rated.
    if (Status status = DDCalls_Driver->Create(1, nullptr)) fail(status);
  }
  int32_t rating = 0;
  // A rating that fails counts as 0, which sends the open into the driver search instead of ending
  // it.
  if (Status status = DDCalls_RateDriver(&rating, DDCalls_Driver, display)) {
    Status_Release(status);
    rating = 0;
  }
  // The current driver is kept only if it rates 2 and no device was requested.
  if (rating < 2 || deviceChoice != kNoChoice) {
    // Ownership of the current driver moves into the search and the global is emptied, so the
    // handles have one owner while candidates replace each other. The result is moved back before
    // the enumeration's own result is checked, so a failure there does not lose the driver.
    DriverSearch search{rating, 1, deviceChoice, *DDCalls_Driver, display};
    *DDCalls_Driver = DDCallsDriver{};
    const platform::Result r = platform::EnumerateVideoDrivers(DriverEnumCallback, &search);
    *DDCalls_Driver = search.driver;
    check(r, __LINE__);
    if (search.best == 0) fail(&NoDriverStatus);
  }
  platform::VideoDriver* dd = DDCalls_Driver->directDraw;
  platform::SurfaceDesc desc;
  desc.flags = platform::kSdCaps;
  desc.caps = platform::kCapsPrimarySurface;
  if (display->fullScreen) {
    FullScreenActive = 1;
    ShapeWindowForFullScreen(display->window);
    // The flag covers just the call that changes the mode, and is cleared before the result is
    // checked, so a throw cannot leave it set. The same pattern is used for each such call below.
    ModeChangeInProgress = 1;
    platform::Result r = dd->SetCooperativeLevel(
        display->window, platform::kCoopExclusive | platform::kCoopFullScreen | platform::kCoopAllowReboot);
    ModeChangeInProgress = 0;
    check(r, __LINE__);
    ModeChangeInProgress = 1;
    r = dd->SetDisplayMode(display->width, display->height, display->colourDepth);
    ModeChangeInProgress = 0;
    check(r, __LINE__);
    desc.caps |= platform::kCapsThreeDDevice;
    if (display->bufferCount > 1) {
      desc.flags |= platform::kSdBackBufferCount;
      // The primary is itself one of the buffers, so three buffers ask for two back buffers.
      desc.backBufferCount = display->bufferCount - 1u;
      desc.caps |= platform::kCapsComplex | platform::kCapsFlip;
      if (!display->direct3D) desc.caps |= platform::kCapsSystemMemory;
    }
    DDCalls_PresentedFrames = 0;
  } else {
    ModeChangeInProgress = 1;
    const platform::Result r = dd->SetCooperativeLevel(display->window, platform::kCoopNormal);
    ModeChangeInProgress = 0;
    check(r, __LINE__);
    ShapeWindowForMode(display);
    // With a single buffer the primary is also the drawing target, so it needs the 3D capability
    // that the back buffers otherwise carry.
    if (display->bufferCount == 1) desc.caps |= platform::kCapsThreeDDevice;
  }
  // From here on a primary may exist, so failures must release it and its clipper before the count
  // is taken back.
  const auto failWithPrimary = [&fail](Status status) {
    ReleasePrimary();
    fail(status);
  };
  platform::Result r = dd->CreateSurface(desc, &DDCalls_PrimarySurface);
  if (r) failWithPrimary(DDCALLS_STATUS(r));
  // A windowed primary covers the whole desktop, so blits to it go through a clipper. Its window
  // is set at each present, because several displays may share it.
  if (!display->fullScreen) {
    if ((r = dd->CreateClipper(&DDCalls_PrimaryClipper)) != platform::kOk) failWithPrimary(DDCALLS_STATUS(r));
    DDCalls_PrimarySurface->SetClipper(DDCalls_PrimaryClipper);
  }
  if ((r = DDCalls_PrimarySurface->Describe(&DDCalls_PrimaryDesc)) != platform::kOk) {
    failWithPrimary(DDCALLS_STATUS(r));
  }
  // With a red mask of 0xF800 the top bit is 15 and the shift 11; green at 0x07E0 gives 10 and 6,
  // blue at 0x001F gives 4 and 0. Six-bit green thus loses its lowest bit.
  DDCalls_ModuleShifts = {TopBit(DDCalls_PrimaryDesc.masks.red) - 4, TopBit(DDCalls_PrimaryDesc.masks.green) - 4,
                          TopBit(DDCalls_PrimaryDesc.masks.blue) - 4};
  // Runs last, because it takes the pixel masks that were read from the new primary just above.
  DDCalls_RestoreSurfaceClients(DDCalls_PrimaryDesc.masks);
}

void DDCalls_CloseMode(DDCallsDisplay*) {
  // While other displays remain, the shared surfaces stay. The last close releases the surfaces
  // that depend on the mode first and the primary after them.
  if (--OpenDisplayCount > 0) return;
  FullScreenActive = 0;
  DDCalls_ReleaseSurfaceClients();
  DDCalls_ReleaseImageSurfaces();
  ReleasePrimary();
}

// Needs currentBuffer and that buffer's surface to be set already. Failure is not thrown:
// hasZBuffer stays 0 and clears then take the plain colour fill.
void DDCalls_CreateZBuffer(DDCallsDisplay* display) {
  display->hasZBuffer = 0;
  platform::SurfaceDesc desc;
  desc.flags = platform::kSdCaps | platform::kSdHeight | platform::kSdWidth | platform::kSdPixelFormat;
  desc.width = display->width;
  desc.height = display->height;
  desc.caps = platform::kCapsZBuffer | platform::kCapsVideoMemory;
  desc.pixelFlags = platform::kPfZBuffer;
  desc.zBufferDepth = 16;
  DDCallsBuffer& b = display->buffers[display->currentBuffer];
  if (DDCalls_Driver->directDraw->CreateSurface(desc, &b.zBuffer) != platform::kOk) {
    b.zBuffer = nullptr;
    return;
  }
  // If attaching fails, the new z-buffer is deleted and its pointer cleared, so ReleaseZBuffer
  // later finds nothing to free.
  if (b.surface->AddAttachedSurface(b.zBuffer) != platform::kOk) {
    b.surface->DeleteAttachedSurface(b.zBuffer);
    delete b.zBuffer;
    b.zBuffer = nullptr;
    return;
  }
  DDCallsBuffer& other = display->buffers[2];
  // Buffer 2 records the shared z-buffer only if attaching worked, so the release detaches it only
  // from surfaces that carry it.
  if (display->bufferCount == 3 && display->currentBuffer == 1 && other.surface &&
      other.surface->AddAttachedSurface(b.zBuffer) == platform::kOk) {
    other.zBuffer = b.zBuffer;
  }
  display->hasZBuffer = 1;
}

void DDCalls_OpenDisplay(DDCallsDisplay* display, const DDCallsOpenRecord& record) {
  *display = DDCallsDisplay{};
  display->deviceChoice = record.deviceChoice;
  display->width = record.width;
  display->height = record.height;
  display->colourDepth = record.colourDepth;
  // The count is held between 1 and 3, the number of buffer slots: 0 becomes 1 and 5 becomes 3.
  display->bufferCount = static_cast<uint8_t>(std::clamp<int>(record.bufferCount, 1, 3));
  display->fullScreen = record.fullScreen;
  display->systemMemory = record.systemMemory;
  display->direct3D = record.direct3D;
  display->bilinear = record.bilinear;
  display->window = record.window;
  display->link.owner = display;

  // These refusals come before SetMode, so throwing here leaves the open count and the running
  // mode as they were.
  if (display->fullScreen && platform::WindowParent(display->window) != 0) Status_Throw(&ParentWindowStatus);
  if (display->fullScreen && DDCalls_PrimarySurface) Status_Throw(&FullScreenTakenStatus);
  // The full-screen display owns the screen: a windowed one would share its
  // primary surface without a clipper, so it waits until that one closes.
  if (FullScreenActive && DDCalls_PrimarySurface) Status_Throw(&FullScreenTakenStatus);

  DDCalls_SetMode(display, display->deviceChoice);
  display->buffers[0].surface = DDCalls_PrimarySurface;

  // Once SetMode has succeeded this display holds a count, so failures are caught here and cleaned
  // up before they are thrown again.
  Status status = Catch_Try([display] {
    if (display->bufferCount > 1) {
      if (display->fullScreen) {
        AttachedContext context{display, 1};
        DDCALLS_CHECK(DDCalls_PrimarySurface->EnumAttachedSurfaces(AttachedSurfaceCallback, &context));
        // Only buffer 1 is attached to the primary; the third buffer of
        // the chain is attached to buffer 1.
        if (display->bufferCount > 2 && display->buffers[1].surface) {
          AttachedContext next{display, 2};
          DDCALLS_CHECK(display->buffers[1].surface->EnumAttachedSurfaces(AttachedSurfaceCallback, &next));
        }
        // A chain shorter than asked for becomes an error now, instead of a null back buffer met
        // while drawing.
        for (int i = 1; i < display->bufferCount; ++i) {
          if (!display->buffers[i].surface) DDCALLS_CHECK(platform::kInvalidObject);
        }
      } else {
        platform::SurfaceDesc desc;
        desc.flags = platform::kSdCaps | platform::kSdHeight | platform::kSdWidth;
        desc.width = display->width;
        desc.height = display->height;
        desc.caps = platform::kCapsOffscreenPlain | platform::kCapsThreeDDevice;
        // System memory is used when the option or the display asks for it, unless the display
        // draws in 3D on a driver with 3D capabilities.
        const bool deviceMemory = display->direct3D && (DDCalls_Driver->caps & platform::kDriverCaps3D);
        if ((DDCallsOptionSystemMemory || display->systemMemory) && !deviceMemory) {
          desc.caps |= platform::kCapsSystemMemory;
        }
        for (int i = 1; i < display->bufferCount; ++i) {
          // If a later buffer fails, those already created stay in their slots and the cleanup
          // below deletes them.
          DDCALLS_CHECK(DDCalls_Driver->directDraw->CreateSurface(desc, &display->buffers[i].surface));
        }
      }
      display->currentBuffer = 1;
    } else {
      display->currentBuffer = 0;
    }
    display->backBuffer = display->buffers[display->currentBuffer].surface;
    // With shifts of 11, 6 and 0 these become 7, 2 and 4. Blue is subtracted the other way round,
    // so its sign is opposite to that of red and green.
    display->shifts = {DDCalls_ModuleShifts.red - 4, DDCalls_ModuleShifts.green - 4, 4 - DDCalls_ModuleShifts.blue};
    if (display->direct3D) {
      // The z-buffer comes before Direct3D, because opening the device takes the back buffer and
      // whether a z-buffer exists.
      DDCalls_CreateZBuffer(display);
      Status_Throw(DDCalls_OpenDirect3D(display->backBuffer, display->bilinear, display->hasZBuffer));
    } else {
      display->hasZBuffer = 0;
    }
  });
  if (status) {
    // The z-buffer goes first, since detaching it needs the surfaces. The display is not in the
    // list yet, so there is nothing to unlink.
    ReleaseZBuffer(display);
    if (!display->fullScreen) ReleaseBackBuffers(display);
    DDCalls_CloseMode(display);
    *display = DDCallsDisplay{};
    Status_Throw(status);
  }
  // Joins at the tail, just before the list head. This is done last, so walking the list does not
  // meet a half-opened display.
  DDCallsDisplayLink& list = DDCalls_DisplayList;
  display->link.next = &list;
  display->link.previous = list.previous;
  list.previous->next = &display->link;
  list.previous = &display->link;
}

void DDCalls_CloseDisplay(DDCallsDisplay* display) {
  // A non-null next marks a linked display; clearing both links keeps a repeated close from
  // unlinking twice.
  if (display->link.next) {
    display->link.previous->next = display->link.next;
    display->link.next->previous = display->link.previous;
    display->link.next = display->link.previous = nullptr;
  }
  // The screenshot holds the last frame the game presented. A full-screen
  // display that showed an odd number of frames then flips once more, so
  // the mode's first buffer is the visible one again; that flip shows the
  // frame before and is not a frame of the game. A failure there must not
  // stop the close.
  platform::WriteRequestedScreenshot();
  if (display->fullScreen && (DDCalls_PresentedFrames & 1u) && display->buffers[0].surface) {
    Status_Release(Catch_Try([display] { DDCalls_Present(display); }));
  }
  // Lock and scene are ended before the surfaces and the device they use are released. The flip
  // above does this too, but it runs only in some closes.
  DDCalls_Unlock(display);
  if (DDCalls_InScene) DDCalls_EndScene();
  if (display->direct3D) DDCalls_CloseDirect3D();
  ReleaseZBuffer(display);
  if (!display->fullScreen) ReleaseBackBuffers(display);
  DDCalls_CloseMode(display);
  // The primary took the full-screen chain with it.
  for (DDCallsBuffer& b : display->buffers) b.surface = nullptr;
  display->backBuffer = nullptr;
  // When a lost display closes while the application is minimised, the driver is created anew. A
  // failure is dropped, and DDCalls_RateDriver checks for a driver left without its object.
  if (display->lost && platform::GetWindowShowState(platform::AppWindowId()) == platform::kShowMinimised &&
      DDCalls_Driver) {
    Status_Release(DDCalls_Driver->Create(1, nullptr));
  }
}
