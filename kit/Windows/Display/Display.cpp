#include "kit/Windows/Display/Display.h"

#include "kit/core/Catch.h"
#include "platform/Fault.h"
#include "platform/Window.h"

constinit int32_t Display_DeviceChoice = -1;
constinit int32_t DisplayOpenCount = 0;

namespace {
constinit const StaticStatus NoDriverStatus{kDisplayNoDriver};
constinit const StaticStatus NoTitleStatus{kDisplayNoTitle};
}  // namespace

Display::Display(const DisplaySettings& s) : settings(s) {}

Display::~Display() { Close(); }

void Display::Open() {
  if (device) return;
  if (platform::Result code = platform::CheckFault(platform::FaultKind::DisplayOpen)) {
    Status_Throw(Status_Make(code));
  }
  // No 3D-hardware device exists yet: such a mode finds no usable driver.
  if (settings.rendererKind == 1) Status_Throw(&NoDriverStatus);
  const uint32_t width = settings.width & 0xFFFF;
  const uint32_t height = settings.height & 0xFFFF;
  if (width == 0 || height == 0) Status_Throw(Status_Make(kDDCallsFailed));
  backBuffer_ = std::make_unique<platform::Surface>(width, height, platform::PixelFormat::Rgb565);
  device = new DDCallsDisplay{};
  DDCalls_InitDisplay(device, backBuffer_.get());
  openedDevice = Display_DeviceChoice;
  if (DisplayOpenCount++ == 0) DDCalls_RestoreSurfaceClients(backBuffer_->Masks());
  FullScreenActive = settings.fullScreen ? 1 : 0;
  RendererParams params{};
  params.display = device;
  params.colourDepth = settings.colourDepth;
  params.kind = settings.rendererKind;
  params.bilinearFiltering = settings.bilinear;
  renderer = Graph2D_CreateRenderer(params);
}

void Display::Close() {
  if (!device) return;
  if (DisplayOpenCount == 1) DDCalls_ReleaseSurfaceClients();
  Graph2D_DeleteRenderer(renderer);
  renderer = nullptr;
  DDCalls_Unlock(device);
  delete device;
  device = nullptr;
  backBuffer_.reset();
  --DisplayOpenCount;
  if (DisplayOpenCount == 0) FullScreenActive = 0;
}

// The headless back buffer is never lost as a mode is.
void Display::CheckRestore() {}

void Display::Unlock() {
  if (device) DDCalls_Unlock(device);
}

void Display::Present() {
  if (device) DDCalls_Unlock(device);
}

void Display::PresentAndClear(uint32_t colour) {
  if (!device) return;
  Status s = Catch_Try([&] {
    DDCalls_Lock(device);
    auto* row = device->frameBuffer;
    for (uint32_t y = 0; y < device->height; ++y, row += device->pitch) {
      auto* pixel = reinterpret_cast<uint16_t*>(row);
      for (uint32_t x = 0; x < device->width; ++x) pixel[x] = static_cast<uint16_t>(colour);
    }
    DDCalls_Unlock(device);
  });
  if (!s) return;
  if (s->Code() == kDDCallsSurfaceLost) {
    Status_Release(s);
    return;
  }
  Status_Throw(s);
}

void Display::SetTitle(const char* text) {
  if (platform::SetAppWindowTitle(text) != platform::kOk) Status_Throw(&NoTitleStatus);
}

DEFINE_MODULE(DisplayModule, {Module_NoInit, Noop}, {CatchModule_Open, CatchModule_Close},
              {Graph2DModule_Open, Graph2DModule_Close}, {DDCallsModule_Open, DDCallsModule_Close})
