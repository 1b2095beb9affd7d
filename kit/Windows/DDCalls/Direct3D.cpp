// The 3D device of the display layer: made by the first 3D display, shared
// by the later ones (each scene points it at the current display's surface)
// and released by the last one's close.
#include "kit/Windows/DDCalls/Direct3D.h"

#include <bit>

#include "kit/core/Catch.h"

// Counts the open 3D displays and builds the device, viewport, texture pages and fixed states when
// the count leaves zero. A failed set-up step is undone through ReleaseDevice and counted back
// off, so the next open starts afresh. Each scene runs from DDCalls_BeginScene, which unlocks and
// retargets first, to DDCalls_EndScene, with DDCalls_InScene telling whether one is open. Opening
// reports failures as a Status, while the scene functions raise them.
constinit int32_t Direct3DDisplayCount = 0;
constinit uint8_t DDCalls_InScene = 0;
constinit platform::Device3D* DDCalls_Device = nullptr;
constinit platform::Viewport3D* DDCalls_Viewport = nullptr;
constinit platform::Material3D* DDCalls_Background = nullptr;
constinit platform::Direct3DDeviceDesc DDCalls_HardwareDesc{}, DDCalls_SoftwareDesc{};
constinit TextureFormatChoice DDCalls_TextureFormat{};
constinit uint32_t DDCalls_SelectedTexture = 0;

namespace {

// The hardware's texture blend capability that turns on alpha keying.
constexpr uint32_t kBlendCapsModulateAlpha = 0x80;
constexpr uint32_t kMostPages = 4;

#define DDCALLS_STATUS(result) DDCalls_MakeStatus((result), __FILE__, __LINE__)

// Call this only with a failed result: if Status_Throw returned, control would reach the
// unreachable marker, which is undefined behaviour.
[[noreturn]] void Raise(platform::Result result, const char* file, int32_t line) {
  Status_Throw(DDCalls_MakeStatus(result, file, line));
  __builtin_unreachable();
}
#define DDCALLS_RAISE(result) Raise((result), __FILE__, __LINE__)

platform::Result SetViewport(platform::Surface* target) {
  platform::SurfaceDesc desc;
  if (platform::Result r = target->Describe(&desc)) return r;
  platform::ViewportData v{};
  v.size = sizeof v;
  v.width = desc.width;
  v.height = desc.height;
  v.scaleX = 256.0f;
  v.scaleY = 256.0f;
  // A 640 x 480 surface gives maxX 1.25 and maxY 0.9375; times the scale of 256 these are 320 and
  // 240 pixels, half of each side.
  v.maxX = static_cast<float>(desc.width) / 512.0f;
  v.maxY = static_cast<float>(desc.height) / 512.0f;
  return DDCalls_Viewport->SetViewport(v);
}

void ReleaseBackground() {
  if (!DDCalls_Background) return;
  DDCalls_Background->Release();
  DDCalls_Background = nullptr;
}

// Undoes a device set-up: the pages, the viewport (removed from the device
// when it was added), the material and the device.
void ReleaseDevice(bool removeViewport) {
  // What was made with the device goes before the device itself. Each pointer is tested and then
  // cleared, so this also serves a set-up that stopped halfway.
  DDCalls_ReleaseTexturePages();
  ReleaseBackground();
  if (DDCalls_Viewport) {
    if (removeViewport && DDCalls_Device) DDCalls_Device->DeleteViewport(DDCalls_Viewport);
    DDCalls_Viewport->Release();
    DDCalls_Viewport = nullptr;
  }
  if (DDCalls_Device) {
    DDCalls_Device->Release();
    DDCalls_Device = nullptr;
  }
  DDCalls_SelectedTexture = 0;
  DDCalls_InScene = 0;
}

platform::Result SetFixedStates(uint8_t bilinear) {
  using namespace platform;
  // The two ways of keying exclude each other: with alpha keying the texture's alpha is blended in
  // and the colour key is off, otherwise the colour key is on and the blend is a plain modulate.
  const bool alpha = DDCalls_AlphaKeyMode();
  const uint32_t filter = bilinear ? kFilterLinear : kFilterNearest;
  // The light flag picks the setter, as light and render states are numbered separately. Float
  // values travel as their bit patterns, so 1.0f is passed as 0x3F800000.
  const struct {
    bool light;
    uint32_t state, value;
  } states[] = {
      {false, rs::AlphaBlendEnable, 1},
      {false, rs::SrcBlend, kBlendSrcAlpha},
      {false, rs::DestBlend, kBlendInvSrcAlpha},
      {false, rs::TextureMapBlend, alpha ? kTextureBlendModulateAlpha : kTextureBlendModulate},
      {false, rs::ColourKeyEnable, alpha ? 0u : 1u},
      {false, rs::TextureMag, filter},
      {false, rs::TextureMin, filter},
      {false, rs::TexturePerspective, 1},
      {false, rs::CullMode, kCullNone},
      {false, rs::FogEnable, 1},
      {false, rs::FogColour, 0xFFFF0000u},
      {true, ls::FogMode, kFogLinear},
      {true, ls::FogStart, std::bit_cast<uint32_t>(1.0f)},
      {true, ls::FogEnd, std::bit_cast<uint32_t>(1000.0f)},
      {false, rs::FogTableMode, kFogNone},
      {false, rs::MipMapLodBias, std::bit_cast<uint32_t>(13.0f)},
  };
  for (const auto& s : states) {
    const Result r =
        s.light ? DDCalls_Device->SetLightState(s.state, s.value) : DDCalls_Device->SetRenderState(s.state, s.value);
    // States already set stay set; DDCalls_OpenDirect3D answers a failure by releasing the whole
    // device.
    if (r != kOk) return r;
  }
  return kOk;
}

// With a z-buffer: the z states (their failures only cut them short) and
// the background material that clears fill the target with.
platform::Result SetUpZBuffer() {
  using namespace platform;
  const uint32_t zStates[][2] = {{rs::ZEnable, 1}, {rs::ZWriteEnable, 1}, {rs::ZFunc, kCompareLessEqual}};
  for (const auto& s : zStates) {
    if (DDCalls_Device->SetRenderState(s[0], s[1]) != kOk) break;
  }
  // Without a material there is nothing to set or to hand the viewport.
  if (const Result r = DDCalls_Driver->directDraw->CreateMaterial(&DDCalls_Background)) return r;
  MaterialData m{};
  m.rampSize = 1;
  DDCalls_Background->SetMaterial(m);
  uint32_t handle = 0;
  DDCalls_Background->GetHandle(DDCalls_Device, &handle);
  return DDCalls_Viewport->SetBackground(handle);
}

}  // namespace

// The answer rests on the caps that DDCalls_OpenDirect3D stored last. ReleaseDevice leaves them in
// place, so it does not change when the device goes.
bool DDCalls_AlphaKeyMode() { return (DDCalls_HardwareDesc.triTextureBlendCaps & kBlendCapsModulateAlpha) != 0; }

bool DDCalls_TextureFormatCallback(const platform::SurfaceDesc& format, void* context) {
  auto* choice = static_cast<TextureFormatChoice*>(context);
  // Below 1 MiB of free texture memory an 8-bit palettised format is taken outright, even over an
  // earlier 16-bit choice, and returning false ends the enumeration.
  if (choice->freeMemory < 0x100000 && (format.pixelFlags & platform::kPfPaletteIndexed8)) {
    choice->format = format;
    return false;
  }
  if (format.bitCount != 16) return true;
  const uint32_t kinds = format.pixelFlags & (platform::kPfAlphaPixels | platform::kPfAlpha | platform::kPfRgb);
  const uint32_t wanted = DDCalls_AlphaKeyMode() ? (platform::kPfAlphaPixels | platform::kPfRgb) : platform::kPfRgb;
  // The match is exact: a format with alpha is passed over when alpha keying is off, and one
  // without it when keying is on.
  if (kinds != wanted) return true;
  // The alpha mask with its top bit at bit 31: 1-5-5-5 wins over 4-4-4-4.
  const auto topAligned = [](uint32_t mask) { return mask ? mask << std::countl_zero(mask) : 0u; };
  // Alpha mask 0x8000 aligns to 0x80000000 and 0xF000 to 0xF0000000, so the smaller value has
  // fewer alpha bits. On a tie the format listed first stays.
  if (choice->format.bitCount == 0 || topAligned(format.masks.alpha) < topAligned(choice->format.masks.alpha)) {
    choice->format = format;
  }
  return true;
}

Status DDCalls_OpenDirect3D(platform::Surface* target, uint8_t bilinear, uint8_t hasZBuffer) {
  // Later displays only add to the count; their target, filter and z-buffer arguments are not used
  // here.
  if (Direct3DDisplayCount++ > 0) return nullptr;
  platform::VideoDriver* driver = DDCalls_Driver ? DDCalls_Driver->directDraw : nullptr;
  // The viewport may be taken off the device only once AddViewport has succeeded, so earlier
  // failures pass false.
  const auto fail = [](platform::Result r, int32_t line, bool removeViewport) {
    Status status = DDCalls_MakeStatus(r, __FILE__, line);
    ReleaseDevice(removeViewport);
    --Direct3DDisplayCount;
    return status;
  };
  if (!driver) return fail(platform::kInvalidObject, __LINE__, false);
  platform::Result r = driver->CreateDevice(DDCalls_Driver->deviceId, target, &DDCalls_Device);
  if (r != platform::kOk) {
    // Clearing the pointer keeps ReleaseDevice from releasing whatever a failed creation left in
    // it.
    DDCalls_Device = nullptr;
    return fail(r, __LINE__, false);
  }
  DDCalls_SelectedTexture = 0;
  DDCalls_HardwareDesc = {};
  DDCalls_SoftwareDesc = {};
  // The caps have to be in before the formats are enumerated and the fixed states set, since both
  // depend on DDCalls_AlphaKeyMode.
  if ((r = DDCalls_Device->GetCaps(&DDCalls_HardwareDesc, &DDCalls_SoftwareDesc))) return fail(r, __LINE__, false);
  if ((r = driver->CreateViewport(&DDCalls_Viewport))) return fail(r, __LINE__, false);
  if ((r = DDCalls_Device->AddViewport(DDCalls_Viewport))) return fail(r, __LINE__, false);
  if ((r = SetViewport(target))) return fail(r, __LINE__, true);
  if ((r = DDCalls_Device->SetCurrentViewport(DDCalls_Viewport))) return fail(r, __LINE__, true);
  uint32_t total = 0;
  if ((r = driver->GetAvailableVidMem(platform::kCapsTexture | platform::kCapsVideoMemory | platform::kCapsLocalVidMem,
                                      &total, &DDCalls_TextureFormat.freeMemory))) {
    return fail(r, __LINE__, true);
  }
  // A bit count of zero lets the first suitable format win; a format left from an earlier device
  // would compete with the new ones.
  DDCalls_TextureFormat.format = {};
  if ((r = DDCalls_Device->EnumTextureFormats(DDCalls_TextureFormatCallback, &DDCalls_TextureFormat))) {
    return fail(r, __LINE__, true);
  }
  // Stops at four pages or at the first that cannot be made; having fewer is not a failure here.
  while (DDCalls_TexturePages.size() < kMostPages && DDCalls_CreateTexturePage()) {
  }
  for (TexturePage* page : DDCalls_TexturePages) {
    if ((r = page->videoTexture->GetHandle(DDCalls_Device, &page->handle))) return fail(r, __LINE__, true);
  }
  if ((r = SetFixedStates(bilinear))) return fail(r, __LINE__, true);
  if (hasZBuffer && (r = SetUpZBuffer())) return fail(r, __LINE__, true);
  return nullptr;
}

void DDCalls_CloseDirect3D() {
  // With two displays open, the first close takes the count to 1 and keeps the device, and the
  // second releases it. A close without an open does nothing.
  if (Direct3DDisplayCount <= 0 || --Direct3DDisplayCount > 0) return;
  ReleaseDevice(true);
}

void DDCalls_EndScene() {
  if (DDCalls_Device && DDCalls_InScene) DDCalls_Device->EndScene();
  DDCalls_InScene = 0;
}

void DDCalls_Retarget(DDCallsDisplay* display) {
  if (!DDCalls_Device) DDCALLS_RAISE(platform::kInvalidObject);
  platform::Surface* current = nullptr;
  platform::Result r = DDCalls_Device->GetRenderTarget(&current);
  if (r != platform::kOk) DDCALLS_RAISE(r);
  // When the surface is already the target, the viewport, texture handles and selected texture all
  // stay as they are.
  if (current == display->backBuffer) return;
  if ((r = DDCalls_Device->SetRenderTarget(display->backBuffer))) DDCALLS_RAISE(r);
  if ((r = SetViewport(display->backBuffer))) DDCALLS_RAISE(r);
  Status_Throw(DDCalls_RefreshTextureHandles());
  if ((r = DDCalls_Device->SetRenderState(platform::rs::TextureHandle, 0))) DDCALLS_RAISE(r);
  // Cleared together with the device's own texture state, so that the remembered handle matches
  // what the device has.
  DDCalls_SelectedTexture = 0;
}

void DDCalls_BeginScene(DDCallsDisplay* display) {
  DDCalls_Unlock(display);
  // An open scene keeps its target, so DDCalls_EndScene must come before a switch to another
  // display.
  if (DDCalls_InScene) return;
  DDCalls_Retarget(display);
  platform::Result r = DDCalls_CheckResult(display, DDCalls_Device->BeginScene());
  // A device that reports a scene already open counts as begun. One still drawing gets a single
  // second try, whose failure is raised.
  if (r == platform::kSceneInScene) r = platform::kOk;
  if (r == platform::kWasStillDrawing) r = DDCalls_Device->BeginScene();
  if (r != platform::kOk) DDCALLS_RAISE(r);
  DDCalls_InScene = 1;
}
