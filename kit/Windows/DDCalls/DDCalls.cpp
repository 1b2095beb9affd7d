/*
 * Owns the single DirectDraw driver with the 3D device chosen on it, turns failed display calls
 * into statuses, and closes the displays still open at process exit. DDCalls_Init creates the
 * driver, whose Create has each 3D device rated by DDCalls_EnumDeviceCallback, and then hands the
 * application shell its table of display calls; DDCalls_Shutdown takes these down in reverse.
 * DDCalls_CheckResult handles lost surfaces and wrong modes, while DDCalls_MakeStatus wraps a
 * failing result with the place it came from. Open displays hang on a circular list headed by
 * DDCalls_DisplayList.
 */
#include "kit/Windows/DDCalls/DDCalls.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kit/core/App.h"
#include "kit/core/Catch.h"
#include "kit/core/FixMath.h"
#include "kit/core/Memory.h"
#include "platform/WindowShape.h"

constinit uint32_t ModeChangeInProgress = 0;
constinit uint32_t FullScreenActive = 0;
constinit uint8_t DDCallsOptionSystemMemory = 0;
constinit uint8_t DDCallsOptionEmulation = 0;
constinit DDCallsDriver* DDCalls_Driver = nullptr;
// The sentinel points at itself while the list is empty, so a walk ends on reaching it again and
// no link is ever null.
constinit DDCallsDisplayLink DDCalls_DisplayList{&DDCalls_DisplayList, &DDCalls_DisplayList, nullptr};

namespace {

constinit const StaticStatus NoMemoryStatus{kDDCallsNoMemory};

// The 3D device's texture blend, blend and capability bits it is rated on.
constexpr uint32_t kDescColourModel = 0x1, kDescTriCaps = 0x400, kDescRenderBitDepth = 0x800;
constexpr uint32_t kMiscCullNone = 0x10;
constexpr uint32_t kBlendZero = 0x1, kBlendOne = 0x2, kBlendSourceAlpha = 0x10, kBlendInvSourceAlpha = 0x20;
constexpr uint32_t kTextureBlendModulate = 0x8, kTextureBlendModulateAlpha = 0x80;
constexpr uint32_t kColourRgb = 0x2;
constexpr uint32_t kBitDepth16 = 0x400;

bool Acceptable(const platform::Direct3DDeviceDesc& d) {
  const uint32_t needed = kDescColourModel | kDescTriCaps | kDescRenderBitDepth;
  // The flags tell which fields of the description are filled in, so they are tested before those
  // fields are read.
  if ((d.flags & needed) != needed) return false;
  if (!(d.triMiscCaps & kMiscCullNone)) return false;
  if (!(d.triSourceBlendCaps & kBlendSourceAlpha) || !(d.triDestBlendCaps & kBlendInvSourceAlpha)) return false;
  // Either texture blend will do, but a device with plain modulate alone must also offer source
  // one and destination zero blending, as the next test demands.
  if (!(d.triTextureBlendCaps & (kTextureBlendModulate | kTextureBlendModulateAlpha))) return false;
  if (!(d.triTextureBlendCaps & kTextureBlendModulateAlpha) &&
      (!(d.triSourceBlendCaps & kBlendOne) || !(d.triDestBlendCaps & kBlendZero))) {
    return false;
  }
  if (!(d.colourModel & kColourRgb)) return false;
  if (!(d.renderBitDepths & kBitDepth16)) return false;
  return d.triTextureCaps != 0;
}

void AtExitCloseAll() { DDCalls_CloseAllDisplays(); }

}  // namespace

#define DDCALLS_STATUS(result) DDCalls_MakeStatus((result), __FILE__, __LINE__)

Status DDCallsDriver::Create(uint8_t primaryFlag, const platform::DeviceId* id) {
  Release();
  // Set after Release, which still needs the old value to decide whether the old driver's
  // cooperative level is put back.
  primary = primaryFlag;
  platform::Result r = platform::CreateVideoDriver(id, &directDraw);
  if (r != platform::kOk) {
    // Left null so that a later Release finds nothing to free.
    directDraw = nullptr;
    return DDCALLS_STATUS(r);
  }
  if ((r = directDraw->QueryDirect3D()) != platform::kOk) {
    Status status = DDCALLS_STATUS(r);
    Release();
    return status;
  }
  direct3D = 1;
  caps = 0;
  if ((r = directDraw->GetCaps(&caps)) != platform::kOk) {
    Status status = DDCALLS_STATUS(r);
    Release();
    return status;
  }
  // Reset because the callback compares each device with what was found so far. Finding no
  // acceptable device is no error here: Create succeeds and deviceFound stays 0.
  deviceFound = 0;
  if ((r = directDraw->EnumDevices(DDCalls_EnumDeviceCallback, this)) != platform::kOk) {
    Status status = DDCALLS_STATUS(r);
    Release();
    return status;
  }
  return nullptr;
}

void DDCallsDriver::Release() {
  if (!directDraw) return;
  // Only a driver that is not the primary one has its cooperative level set back to normal before
  // it is released.
  if (!primary) directDraw->SetCooperativeLevel(0, platform::kCoopNormal);
  direct3D = 0;
  directDraw->Release();
  directDraw = nullptr;
}

bool DDCalls_EnumDeviceCallback(const platform::Direct3DDeviceInfo& device, void* context) {
  auto* driver = static_cast<DDCallsDriver*>(context);
  // A device counts as hardware when its hardware description has any flags, and it is then rated
  // on that description alone; otherwise the software one is rated.
  const bool hardware = device.hardware.flags != 0;
  if (!Acceptable(hardware ? device.hardware : device.software)) return true;
  // The first hardware device wins; a software one only until then.
  if (!driver->deviceFound || (!driver->deviceHardware && hardware)) {
    // Offered software A, hardware B and hardware C in turn, this stores A, replaces it with B and
    // passes over C.
    driver->deviceFound = 1;
    driver->deviceId = device.id;
    driver->deviceHardware = hardware;
  }
  return true;
}

// A lost surface gets its own status code, so it can be told from other failures without reading
// the result. The file name is copied, cut to 255 characters, and a null one becomes empty.
DDCallsStatus::DDCallsStatus(uint32_t result, const char* file, int32_t line)
    : HeapStatus(result == platform::kSurfaceLost ? kDDCallsSurfaceLost : kDDCallsFailed),
      result_(result),
      line_(line) {
  std::snprintf(file_, sizeof file_, "%s", file ? file : "");
}

void DDCallsStatus::Describe(char* buffer, size_t size) const {
  if (size == 0) return;
  std::snprintf(buffer, size, "Direct Draw Error: %s (0x%x) from %s line %d\n", DDCalls_ErrorName(result_), result_,
                file_, line_);
}

Status DDCalls_MakeStatus(uint32_t result, const char* file, int32_t line) {
  if (!(result & 0x80000000u)) return nullptr;
  void* p = nullptr;
  // The allocator's own status is released, since the static one is returned in its place.
  if (Status failed = Memory_Alloc(&p, sizeof(DDCallsStatus)); failed || !p) {
    Status_Release(failed);
    return &NoMemoryStatus;
  }
  return new (p) DDCallsStatus(result, file, line);
}

const char* DDCalls_ErrorName(uint32_t result) {
  struct Entry {
    uint32_t result;
    const char* text;
  };
  // In the 0x8876 codes the low half is the error's decimal number: 0x01C2 is 450, the lost
  // surface.
  static constexpr Entry kNames[] = {
      {0x80004001, "Unsupported"},
      {0x80004005, "Generic Error"},
      {0x8007000E, "Out of Memory"},
      {0x80070057, "Invalid Parameters"},
      {0x88760037, "Exception"},
      {0x8876005F, "Incompatible Primary"},
      {0x88760064, "Invalid Caps"},
      {0x88760078, "Invalid Mode"},
      {0x88760082, "Invalid Object"},
      {0x88760091, "Invalid Pixel Format"},
      {0x88760096, "Invalid Rect"},
      {0x887600A0, "Locked Surfaces"},
      {0x887600B4, "No Alpha Hardware"},
      {0x887600D4, "No Cooperative Level Set"},
      {0x887600E1, "No Exclusive Mode"},
      {0x887600E6, "No Flipping Hardware"},
      {0x88760154, "No Z Buffer Hardware"},
      {0x8876017C, "Out of Video Memory"},
      {0x887601AE, "Surface was busy"},
      {0x887601C2, "Surface Lost"},
      {0x8876021C, "Was Still Drawing"},
      {0x88760231, "Invalid GUID"},
      {0x88760232, "DD ALready Created"},
      {0x88760233, "No Directdraw Hardware"},
      {0x88760234, "Primary Surface Already Exists"},
      {0x88760235, "No Emulation"},
      {0x8876023F, "No Blitter Hardware"},
      {0x88760248, "Unlocking unlocked surface"},
      {0x887602BC, "D3DERR_BADMAJORVERSION"},          // 700
      {0x887602BD, "D3DERR_BADMINORVERSION"},          // 701
      {0x887602C6, "D3DERR_EXECUTE_CREATE_FAILED"},    // 710
      {0x887602C7, "D3DERR_EXECUTE_DESTROY_FAILED"},   // 711
      {0x887602C8, "D3DERR_EXECUTE_LOCK_FAILED"},      // 712
      {0x887602C9, "D3DERR_EXECUTE_UNLOCK_FAILED"},    // 713
      {0x887602CA, "D3DERR_EXECUTE_LOCKED"},           // 714
      {0x887602CB, "D3DERR_EXECUTE_NOT_LOCKED"},       // 715
      {0x887602CC, "D3DERR_EXECUTE_FAILED"},           // 716
      {0x887602CD, "D3DERR_EXECUTE_CLIPPED_FAILED"},   // 717
      {0x887602D0, "D3DERR_TEXTURE_NO_SUPPORT"},       // 720
      {0x887602D1, "D3DERR_TEXTURE_CREATE_FAILED"},    // 721
      {0x887602D2, "D3DERR_TEXTURE_DESTROY_FAILED"},   // 722
      {0x887602D3, "D3DERR_TEXTURE_LOCK_FAILED"},      // 723
      {0x887602D4, "D3DERR_TEXTURE_UNLOCK_FAILED"},    // 724
      {0x887602D5, "D3DERR_TEXTURE_LOAD_FAILED"},      // 725
      {0x887602D7, "D3DERR_TEXTURELOCKED"},            // 727
      {0x887602D8, "D3DERR_TEXTURE_NOT_LOCKED"},       // 728
      {0x887602DA, "D3DERR_MATRIX_CREATE_FAILED"},     // 730
      {0x887602DB, "D3DERR_MATRIX_DESTROY_FAILED"},    // 731
      {0x887602DC, "D3DERR_MATRIX_SETDATA_FAILED"},    // 732
      {0x887602DE, "D3DERR_SETVIEWPORTDATA_FAILED"},   // 734
      {0x887602E4, "D3DERR_MATERIAL_CREATE_FAILED"},   // 740
      {0x887602E5, "D3DERR_MATERIAL_DESTROY_FAILED"},  // 741
      {0x887602E6, "D3DERR_MATERIAL_SETDATA_FAILED"},  // 742
      {0x887602EE, "D3DERR_LIGHT_SET_FAILED"},         // 750
  };
  for (const Entry& e : kNames) {
    if (e.result == result) return e.text;
  }
  return "DirectDraw failure";
}

uint32_t DDCalls_CheckResult(DDCallsDisplay* display, uint32_t result) {
  const auto markLost = [display] {
    display->lost = 1;
    platform::SetWindowShowState(platform::AppWindowId(), platform::kShowMinimised);
  };
  if (result == platform::kSurfaceLost) {
    // Only the current buffer's surface is restored. Restoring brings back its memory but not its
    // picture, so what was drawn there has to be drawn again.
    platform::Surface* current = display->buffers[display->currentBuffer].surface;
    if (current && current->Restore() == platform::kOk) return platform::kWasStillDrawing;
    markLost();
    return platform::kSurfaceLost;
  }
  // No restore is tried for a wrong mode, and the result is passed on unchanged, as any other is.
  if (result == platform::kWrongMode) markLost();
  return result;
}

void DDCalls_CloseAllDisplays() {
  // Takes the first display each time instead of walking on, because the link lies inside the
  // display being deleted. This relies on DDCalls_CloseDisplay unlinking it; otherwise the loop
  // would meet freed memory. Displays on the list must come from new.
  while (DDCalls_DisplayList.next != &DDCalls_DisplayList) {
    DDCallsDisplay* display = DDCalls_DisplayList.next->owner;
    DDCalls_CloseDisplay(display);
    delete display;
  }
}

Status DDCalls_SetOptions(uint8_t systemMemory, uint8_t emulation) {
  // Emulation implies system memory, so the options 0 and 1 set both flags.
  DDCallsOptionSystemMemory = systemMemory || emulation;
  DDCallsOptionEmulation = emulation;
  return nullptr;
}

PixelChannelShifts DDCalls_ChannelShifts(const platform::PixelMasks& masks) {
  // The index of a mask's highest bit is its floor(log2).
  const auto top = [](uint32_t mask) { return static_cast<int32_t>(FixMath_Log2(mask)); };
  // For 5-6-5 the top bits are 15, 10 and 4, giving 7, 2 and 4; red 0xF8 is then shifted left by 7
  // + 1 to 0xF800, and blue right by 4 - 1 to 0x1F.
  return {top(masks.red) - 8, top(masks.green) - 8, 8 - top(masks.blue)};
}

// Every field is reset first, the list link too, so this must not be used on a display already on
// the list. The surface is stored without taking a reference.
void DDCalls_InitDisplay(DDCallsDisplay* display, platform::Surface* backBuffer) {
  *display = DDCallsDisplay{};
  display->width = static_cast<uint16_t>(backBuffer->Width());
  display->height = static_cast<uint16_t>(backBuffer->Height());
  display->frameBuffer = nullptr;
  display->pitch = 0;
  display->shifts = DDCalls_ChannelShifts(backBuffer->Masks());
  display->backBuffer = backBuffer;
  display->bufferCount = 1;
  display->buffers[0].surface = backBuffer;
}

namespace {

// The two lambdas read the flags when called, so the shell sees their present values.
constexpr AppDisplayCalls kAppDisplayCalls{
    DDCalls_SetOptions,
    DDCalls_FlipToGdi,
    [] { return FullScreenActive != 0; },
    [] { return ModeChangeInProgress != 0; },
};

}  // namespace

Status DDCalls_Init() {
  static bool exitHandlerSet = false;
  // An exit handler cannot be withdrawn, so it is registered once even if the module is opened
  // again.
  if (!exitHandlerSet) {
    exitHandlerSet = true;
    std::atexit(AtExitCloseAll);
  }
  DDCalls_Driver = new DDCallsDriver{};
  // After a failure the pointer is null again, which DDCalls_Shutdown takes as nothing to do.
  if (Status status = DDCalls_Driver->Create(1, nullptr)) {
    delete DDCalls_Driver;
    DDCalls_Driver = nullptr;
    return status;
  }
  // The shell's options as they stand; its root module hands them again
  // once it has read the command line.
  DDCalls_SetOptions(AppOptionSystemMemory, AppOptionEmulation);
  // Handed over last, once the driver exists and the options are set.
  App_SetDisplayCalls(&kAppDisplayCalls);
  return nullptr;
}

void DDCalls_Shutdown() {
  // Withdrawn before the driver goes, so the shell cannot call into a layer without one.
  App_SetDisplayCalls(nullptr);
  if (!DDCalls_Driver) return;
  DDCalls_Driver->Release();
  delete DDCalls_Driver;
  DDCalls_Driver = nullptr;
}

DEFINE_MODULE(DDCallsModule, {DDCalls_Init, DDCalls_Shutdown}, {MemoryModule_Open, MemoryModule_Close},
              {CatchModule_Open, CatchModule_Close});
