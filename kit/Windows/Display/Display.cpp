/*
 * Opens, presents, restores and closes one display, pairing a DDCalls display with the Graph2D
 * renderer made for it. Open builds both from the settings and Close takes them down in reverse; a
 * null device means closed. Failures leave as thrown statuses. While the module is open, the task
 * loop's hook presents whichever display it is handed.
 */
#include "kit/Windows/Display/Display.h"

#include <new>

#include "kit/core/Catch.h"
#include "kit/core/Memory.h"
#include "kit/core/TaskLoop.h"
#include "platform/Fault.h"
#include "platform/WindowShape.h"

// Read at each Open, so a change takes effect at the next one; -1 is passed on as 0xFFFFFFFF.
constinit int32_t Display_DeviceChoice = -1;

namespace {

constinit const StaticStatus NoTitleStatus{kDisplayNoTitle};
constinit const StaticStatus NoDriverStatus{kDDCallsNoDriver};

// The screens present through the display their hook is bound to.
void PresentHookedDisplay(void* argument) {
  if (argument) static_cast<Display*>(argument)->Present();
}

Status DisplayModule_Init() {
  TaskLoop_PresentHook = PresentHookedDisplay;
  return nullptr;
}

void DisplayModule_Shutdown() {
  // Cleared only if it is still ours, so a hook set by others stays.
  if (TaskLoop_PresentHook == PresentHookedDisplay) TaskLoop_PresentHook = nullptr;
}

}  // namespace

Display::Display(const DisplaySettings& s) : settings(s) {}

void Display::Open() {
  if (device) return;
  // Tests make whole displays fail here; the injected code is the status.
  if (platform::Result code = platform::CheckFault(platform::FaultKind::DisplayOpen)) {
    Status_Throw(Status_Make(code));
  }
  DDCallsOpenRecord record{};
  record.deviceChoice = static_cast<uint32_t>(Display_DeviceChoice);
  openedDevice = Display_DeviceChoice;
  record.width = static_cast<uint16_t>(settings.width);
  record.height = static_cast<uint16_t>(settings.height);
  record.colourDepth = settings.colourDepth;
  record.bufferCount = settings.bufferCount;
  record.fullScreen = settings.fullScreen;
  record.systemMemory = settings.systemMemory;
  record.direct3D = settings.rendererKind == 1 ? 1 : 0;
  record.bilinear = settings.bilinear;
  record.hasZBuffer = 0;
  record.window = settings.window;

  // The display list frees what it holds with delete at exit.
  auto* opened = new (std::nothrow) DDCallsDisplay{};
  if (!opened) Status_Throw(&OutOfMemoryStatus);
  // Caught so that the half-opened display can be deleted before the status is thrown on.
  if (Status status = Catch_Try([&] { DDCalls_OpenDisplay(opened, record); })) {
    delete opened;
    Status_Throw(status);
  }
  device = opened;

  const RendererParams params{device, settings.colourDepth, settings.rendererKind, settings.bilinear};
  Renderer* made = Graph2D_CreateRenderer(params);
  if (!made) Status_Throw(&OutOfMemoryStatus);
  renderer = made;
}

void Display::Close() {
  if (!device) return;
  // The renderer was made with the device pointer, so it must go first.
  Graph2D_DeleteRenderer(renderer);
  renderer = nullptr;
  DDCalls_CloseDisplay(device);
  delete device;
  device = nullptr;
}

void Display::CheckRestore() {
  if (!device) Status_Throw(&NoDriverStatus);
  if (!device->lost) return;
  // While the window is minimised the display stays lost, and a later call tries again.
  if (platform::GetWindowShowState(platform::AppWindowId()) == platform::kShowMinimised) return;
  Close();
  Open();
  // Success throws too: kDisplayRestored tells the caller that device and renderer are new and old
  // pointers to them are dead.
  Status_Throw(Status_Make(kDisplayRestored));
}

void Display::Unlock() {
  if (device) DDCalls_Unlock(device);
}

void Display::Present() {
  if (!device) return;
  DDCalls_Present(device);
  DDCalls_ClearZBuffer(device);
}

void Display::PresentAndClear(uint32_t colour) {
  if (!device) return;
  Status status = Catch_Try([&] {
    DDCalls_Present(device);
    DDCalls_Clear(device, colour);
  });
  if (!status) return;
  // A lost surface is dropped quietly here, as CheckRestore deals with lost displays; every other
  // failure is thrown on.
  if (status->Code() == kDDCallsSurfaceLost) {
    Status_Release(status);
    return;
  }
  Status_Throw(status);
}

void Display::SetTitle(const char* text) {
  if (settings.window == 0) Status_Throw(&NoTitleStatus);
  // A child window shows no title of its own, so its parent gets the text.
  const uint32_t parent = platform::WindowParent(settings.window);
  if (platform::SetWindowText(parent ? parent : settings.window, text) != platform::kOk) Status_Throw(&NoTitleStatus);
}

DEFINE_MODULE(DisplayModule, {DisplayModule_Init, DisplayModule_Shutdown}, {MemoryModule_Open, MemoryModule_Close},
              {Graph2DModule_Open, Graph2DModule_Close}, {DDCallsModule_Open, DDCallsModule_Close})
