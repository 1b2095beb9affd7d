// The video front end: drivers over the devices of the backend in use.
#include "platform/Video.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "common/BackendOps.h"
#include "common/VideoBackend.h"
#include "device3d/Device3DBackend.h"
#include "platform/Device3D.h"
#include "platform/Fault.h"
#include "platform/Run.h"

namespace platform {

const DisplayMode kOfferedModes[] = {{320, 240, 16},   {400, 300, 16},  {512, 384, 16},  {640, 480, 16},
                                     {800, 600, 16},   {1024, 768, 16}, {1152, 864, 16}, {1280, 960, 16},
                                     {1280, 1024, 16}, {1600, 1200, 16}};
const uint32_t kOfferedModeCount = sizeof kOfferedModes / sizeof kOfferedModes[0];

// What one device holds across the drivers opened on it.
struct VideoDeviceState {
  // Set while a primary surface lives; the surface's release hook clears it, not the driver's end.
  bool primary = false;
  bool exclusive = false;
  // Only while this is set does mode mean anything; otherwise GetDisplayMode reports the
  // desktop's.
  bool modeSet = false;
  DisplayMode mode{0, 0, 0};
  uint64_t textureBytes = 0;  // video memory held by texture surfaces
};

const VideoOps& VideoBackend() {
  // Chosen on the first call and kept for the rest of the process.
  static const VideoOps& ops = ChosenOps(headless::kVideoOps, sdl::kVideoOps);
  return ops;
}

namespace {

const std::vector<VideoDevice>& Devices() { return VideoBackend().VideoDevices(); }

// One state per device index; the states outlive the drivers, as the
// surfaces made on a device may.
std::vector<std::shared_ptr<VideoDeviceState>>& States() {
  static auto* states = new std::vector<std::shared_ptr<VideoDeviceState>>;
  return *states;
}

// Fills the list up to the asked index and hands out a share of the state, so a surface's release
// hook can still reach it after the driver is gone.
std::shared_ptr<VideoDeviceState> StateOf(uint32_t device) {
  auto& states = States();
  while (states.size() <= device) states.push_back(std::make_shared<VideoDeviceState>());
  return states[device];
}

const VideoDevice* DeviceAt(uint32_t device) {
  const auto& devices = Devices();
  return device < devices.size() ? &devices[device] : nullptr;
}

// The format a surface description asks for; the display's without one.
PixelFormat FormatOf(const SurfaceDesc& desc, PixelFormat display) {
  // A Z-buffer is given the display's format too; CreateSurface checks its depth separately.
  if (!(desc.flags & kSdPixelFormat) || (desc.caps & kCapsZBuffer)) return display;
  if (desc.pixelFlags & kPfPaletteIndexed8) return PixelFormat::Pal8;
  if (desc.bitCount != 16) return display;
  // Alpha is tested before red because 1555 has the same red mask as 555, 0x7C00, and would
  // otherwise be taken for the format without alpha.
  if (desc.masks.alpha == 0x8000) return PixelFormat::Argb1555;
  if (desc.masks.alpha == 0xF000) return PixelFormat::Argb4444;
  if (desc.masks.red == 0x7C00) return PixelFormat::Rgb555;
  if (desc.masks.red == 0xF800) return PixelFormat::Rgb565;
  return display;
}

}  // namespace

Result EnumerateVideoDrivers(DriverCallback callback, void* context) {
  if (const Result fault = CheckFault(FaultKind::VideoDriverEnum)) return fault;
  const auto& devices = Devices();
  for (size_t i = 0; i < devices.size(); ++i) {
    const VideoDevice& d = devices[i];
    // The first device is announced with a null id, which CreateVideoDriver turns back into index
    // 0. A callback that returns false ends the listing, which still counts as success.
    if (!callback(i == 0 ? nullptr : &d.id, d.description.c_str(), d.name.c_str(), context)) break;
  }
  return kOk;
}

Result CreateVideoDriver(const DeviceId* id, VideoDriver** out) {
  *out = nullptr;
  if (const Result fault = CheckFault(FaultKind::VideoDriverCreate)) return fault;
  const auto& devices = Devices();
  if (devices.empty()) return kUnsupported;
  // A null id keeps this index, the first device.
  uint32_t index = 0;
  if (id) {
    while (index < devices.size() && !(devices[index].id == *id)) ++index;
    if (index == devices.size()) return kInvalidParams;
  }
  *out = new VideoDriver(index);
  return kOk;
}

VideoDriver::VideoDriver(uint32_t deviceIndex) : device_(deviceIndex) {}

VideoDriver::~VideoDriver() {
  // A driver that does not hold exclusive mode itself leaves the shared state alone, so its end
  // does not pull another driver on the same device out of full screen.
  if (!exclusive_) return;
  // The exclusive owner going gives the desktop its mode back.
  const auto state = StateOf(device_);
  state->exclusive = false;
  state->modeSet = false;
  VideoBackend().LeaveFullScreen();
}

// The driver has to come from new, as CreateVideoDriver makes it, and must not be touched after
// this call.
void VideoDriver::Release() { delete this; }

Result VideoDriver::QueryDirect3D() { return CheckFault(FaultKind::VideoDirect3DQuery); }

Result VideoDriver::GetCaps(uint32_t* caps) {
  if (const Result fault = CheckFault(FaultKind::VideoCaps)) return fault;
  const VideoDevice* d = DeviceAt(device_);
  if (!d) return kInvalidObject;
  *caps = d->caps;
  return kOk;
}

Result VideoDriver::EnumDevices(DeviceCallback callback, void* context) {
  if (const Result fault = CheckFault(FaultKind::VideoDeviceEnum)) return fault;
  const VideoDevice* d = DeviceAt(device_);
  if (!d) return kInvalidObject;
  for (const Direct3DDeviceInfo& device : d->devices) {
    if (!callback(device, context)) break;
  }
  return kOk;
}

Result VideoDriver::SetCooperativeLevel(uint32_t, uint32_t flags) {
  if (const Result fault = CheckFault(FaultKind::VideoCooperativeLevel)) return fault;
  const auto state = StateOf(device_);
  const bool wantExclusive = (flags & kCoopExclusive) != 0;
  // Exclusive mode is refused without the full-screen flag, before anything is changed.
  if (wantExclusive && !(flags & kCoopFullScreen)) return kInvalidParams;
  if (wantExclusive) {
    // Only records the ownership; the backend goes full screen when SetDisplayMode is called while
    // this is set.
    exclusive_ = true;
    state->exclusive = true;
  } else if (exclusive_) {
    // Giving up exclusive mode also forgets the set mode, so the desktop's is reported again. A
    // call without the exclusive flag on a driver that never held it changes nothing.
    exclusive_ = false;
    state->exclusive = false;
    state->modeSet = false;
    VideoBackend().LeaveFullScreen();
  }
  return kOk;
}

Result VideoDriver::EnumDisplayModes(ModeCallback callback, void* context) {
  if (const Result fault = CheckFault(FaultKind::VideoModeEnum)) return fault;
  const VideoDevice* d = DeviceAt(device_);
  if (!d) return kInvalidObject;
  for (const DisplayMode& mode : d->modes) {
    if (!callback(mode, context)) break;
  }
  return kOk;
}

Result VideoDriver::GetDisplayMode(DisplayMode* mode) {
  if (const Result fault = CheckFault(FaultKind::VideoModeGet)) return fault;
  const VideoDevice* d = DeviceAt(device_);
  if (!d) return kInvalidObject;
  const auto state = StateOf(device_);
  *mode = state->modeSet ? state->mode : d->desktop;
  return kOk;
}

Result VideoDriver::SetDisplayMode(uint32_t width, uint32_t height, uint32_t bitCount) {
  if (const Result fault = CheckFault(FaultKind::VideoModeSet)) return fault;
  const VideoDevice* d = DeviceAt(device_);
  if (!d) return kInvalidObject;
  bool offered = false;
  // Width, height and depth must all match one listed mode; there is no nearest fit.
  for (const DisplayMode& m : d->modes) offered |= m.width == width && m.height == height && m.bitCount == bitCount;
  if (!offered) return kInvalidMode;
  const auto state = StateOf(device_);
  state->mode = {width, height, bitCount};
  state->modeSet = true;
  // Without exclusive mode the choice is remembered and reported, but the backend is not switched.
  // Taking exclusive mode later does not switch it either, so the mode has to be set again then.
  if (exclusive_) VideoBackend().EnterFullScreen(state->mode);
  return kOk;
}

Result VideoDriver::CreateSurface(const SurfaceDesc& desc, Surface** out) {
  *out = nullptr;
  if (const Result fault = CheckFault(FaultKind::VideoSurfaceCreate)) return fault;
  const VideoDevice* d = DeviceAt(device_);
  if (!d) return kInvalidObject;
  if (!(desc.flags & kSdCaps)) return kInvalidParams;
  const auto state = StateOf(device_);
  if (desc.caps & kCapsPrimarySurface) {
    // The flag belongs to the device, so a primary made through another driver on it counts as
    // well.
    if (state->primary) return kPrimaryExists;
    const bool chain = (desc.caps & kCapsFlip) != 0;
    const uint32_t backBuffers = (desc.flags & kSdBackBufferCount) ? desc.backBufferCount : 0;
    // A flip chain needs the complex flag and at least one back buffer; without the flip flag the
    // count is ignored.
    if (chain && (!(desc.caps & kCapsComplex) || backBuffers == 0)) return kInvalidParams;
    if (chain && !exclusive_) return kNoExclusiveMode;
    // The primary is the mode's size while exclusive, else the whole
    // desktop's, of which the window shows its part.
    const DisplayMode size = (state->modeSet && exclusive_) ? state->mode : d->desktop;
    if (size.width == 0 || size.height == 0) return kInvalidMode;
    auto primary = std::make_unique<Surface>(size.width, size.height, d->format);
    primary->SetCaps(desc.caps | (chain ? kCapsFrontBuffer : 0));
    std::vector<std::unique_ptr<Surface>> buffers;
    Surface* previous = primary.get();
    // Each buffer is attached to the one before it: with a count of 2, the primary leads to buffer
    // 0 and buffer 0 to buffer 1. Only buffer 0 is marked as the back buffer. The links are plain
    // pointers; the owning ones gather in buffers and go to the primary through AdoptChain.
    for (uint32_t i = 0; i < backBuffers && chain; ++i) {
      auto buffer = std::make_unique<Surface>(size.width, size.height, d->format);
      buffer->SetCaps((desc.caps & ~kCapsPrimarySurface) | (i == 0 ? kCapsBackBuffer : 0));
      previous->AddAttachedSurface(buffer.get());
      previous = buffer.get();
      buffers.push_back(std::move(buffer));
    }
    primary->AdoptChain(std::move(buffers));
    const VideoOps& backend = VideoBackend();
    // Tried before the state is marked, so on refusal the surfaces are freed and another primary
    // can still be made.
    if (!backend.AttachPrimary(*primary)) return kUnsupported;
    // HookPresenter wraps the presenter found at the time of the call, so one set while attaching
    // has to be in place already. Frames are then counted before being passed on to it.
    HookPresenter(*primary);
    state->primary = true;
    // The hook holds its own share of the state, as the primary may outlive this driver. Clearing
    // the mark allows the next primary.
    primary->SetReleaseHook([state, &backend] {
      state->primary = false;
      backend.DetachPrimary();
    });
    *out = primary.release();
    return kOk;
  }
  // Both size flags are required, as the width and height fields count only when flagged.
  if ((desc.flags & (kSdWidth | kSdHeight)) != (kSdWidth | kSdHeight) || desc.width == 0 || desc.height == 0) {
    return kInvalidParams;
  }
  if (desc.caps & kCapsZBuffer) {
    // Only 16-bit depth is accepted, and the description has to flag its pixel format as a
    // Z-buffer's.
    if (!(desc.flags & kSdPixelFormat) || !(desc.pixelFlags & kPfZBuffer) || desc.zBufferDepth != 16) {
      return kInvalidPixelFormat;
    }
  }
  // The surface keeps its device state as long as it lives. A texture in
  // video memory counts against the texture memory; past it, the surface
  // lands in system memory, as its caps say.
  auto surface = std::make_unique<Surface>(desc.width, desc.height, FormatOf(desc, d->format));
  uint32_t caps = desc.caps;
  uint64_t bytes = 0;
  if ((caps & kCapsTexture) && (caps & kCapsVideoMemory)) {
    bytes = surface->SizeBytes();
    // Filling the memory exactly is allowed: with 4 MiB in total and 3.5 MiB held, a 0.5 MiB
    // texture stays in video memory, while a 1 MiB one moves to system memory and counts as 0
    // bytes.
    if (state->textureBytes + bytes > d->textureMemory) {
      caps = (caps & ~kCapsVideoMemory) | kCapsSystemMemory;
      bytes = 0;
    }
    state->textureBytes += bytes;
  }
  surface->SetCaps(caps);
  // The counted amount is captured, 0 for a surface that went to system memory, so its release
  // gives back just what was added.
  surface->SetReleaseHook([state, bytes] { state->textureBytes -= bytes; });
  *out = surface.release();
  return kOk;
}

Result VideoDriver::CreateClipper(Clipper** out) {
  *out = nullptr;
  if (const Result fault = CheckFault(FaultKind::VideoClipperCreate)) return fault;
  *out = new Clipper;
  return kOk;
}

namespace {
std::atomic<uint32_t> FlipToGdiCount{0};
}  // namespace

// The window keeps its picture over the desktop in both backends, so only
// the call itself is seen (tests count it).
Result VideoDriver::FlipToGdiSurface() {
  ++FlipToGdiCount;
  return kOk;
}

uint32_t FlipToGdiCalls() { return FlipToGdiCount.load(); }

Result VideoDriver::CreateDevice(const DeviceId& id, Surface* target, Device3D** out) {
  *out = nullptr;
  const VideoDevice* d = DeviceAt(device_);
  if (!d) return kInvalidObject;
  const Direct3DDeviceInfo* info = nullptr;
  for (const Direct3DDeviceInfo& device : d->devices) {
    if (device.id == id) info = &device;
  }
  // An id that matches no device has no backend of its own, so the failed call is logged through
  // the recording one.
  const Device3DOps* ops = info ? &Device3DOpsOf(info->backend) : &RecordingDevice3DOps();
  // From here failures gather in r instead of returning at once, so the log line below records
  // them too.
  Result r = CheckFault(FaultKind::Device3DCreate);
  if (r == kOk && (!info || !target)) r = kInvalidParams;
  Device3D* device = nullptr;
  if (r == kOk) {
    device = new Device3D(ops, nullptr);
    device->hardwareDesc = info->hardware;
    device->softwareDesc = info->software;
    device->textureFormats = info->textureFormats;
    device->target = target;
    // The descriptions, formats and target are filled in before this, so the backend's Create
    // finds them on the device. A null state means it failed, and failure starts as kFail in case
    // Create sets no reason.
    if (ops->Create) {
      Result failure = kFail;
      device->SetState(ops->Create(*device, target, &failure));
      if (!device->state()) {
        delete device;
        device = nullptr;
        r = failure;
      }
    }
  }
  Device3DLog(ops, "CreateDevice " + std::to_string(target ? target->Serial() : 0) + " -> " + LogHex(r));
  if (r != kOk) return r;
  // Set only on success. Viewports, materials, palettes and textures made afterwards use these
  // ops, so a device has to be created before them.
  ops3D_ = ops;
  *out = device;
  return kOk;
}

Result VideoDriver::CreateViewport(Viewport3D** out) {
  *out = nullptr;
  // While ops3D_ is null the call fails as kInvalidObject, and the fault is not asked for.
  Result r = ops3D_ ? CheckFault(FaultKind::Device3DViewport) : kInvalidObject;
  if (r == kOk) *out = new Viewport3D(ops3D_);
  Device3DLog(ops3D_, "CreateViewport -> " + LogHex(r));
  return r;
}

Result VideoDriver::CreateMaterial(Material3D** out) {
  *out = nullptr;
  Result r = ops3D_ ? CheckFault(FaultKind::Device3DMaterial) : kInvalidObject;
  if (r == kOk) *out = new Material3D(ops3D_);
  Device3DLog(ops3D_, "CreateMaterial -> " + LogHex(r));
  return r;
}

Result VideoDriver::CreatePalette(uint32_t caps, const PaletteEntry* entries, Palette3D** out) {
  *out = nullptr;
  Result r = ops3D_ ? CheckFault(FaultKind::Device3DPalette) : kInvalidObject;
  // Palettes without the 8-bit flag are refused.
  if (r == kOk && !(caps & kPaletteCaps8Bit)) r = kInvalidParams;
  if (r == kOk) *out = new Palette3D(ops3D_, entries);
  Device3DLog(ops3D_, "CreatePalette -> " + LogHex(r));
  return r;
}

Result VideoDriver::QueryTexture(Surface* surface, Texture3D** out) {
  *out = nullptr;
  Result r = ops3D_ ? CheckFault(FaultKind::Device3DTexture) : kInvalidObject;
  // The texture flag has to be among the surface's caps from its creation; a plain surface cannot
  // be turned into a texture here.
  if (r == kOk && (!surface || !(surface->Caps() & kCapsTexture))) r = kInvalidParams;
  if (r == kOk) *out = new Texture3D(ops3D_, surface);
  return r;
}

namespace {
std::atomic<bool> ProbedGl{false};
}  // namespace

// Says that a probe was begun, not that it succeeded.
bool Device3DProbed() { return ProbedGl.load(); }

Result VideoDriver::ProbeDevice(const DeviceId& id) {
  const VideoDevice* d = DeviceAt(device_);
  if (!d) return kInvalidObject;
  for (const Direct3DDeviceInfo& device : d->devices) {
    if (!(device.id == id)) continue;
    // Other backends need no probe and count as available once their id is found.
    if (device.backend != Device3DBackend::Gl) return kOk;
    // The probe runs at most once per process and its answer is kept, so later calls for a GL
    // device repeat the first result.
    static const bool available = [] {
      ProbedGl = true;
      return ProbeGlDevice3D();
    }();
    return available ? kOk : kUnsupported;
  }
  return kInvalidParams;
}

Result VideoDriver::GetAvailableVidMem(uint32_t, uint32_t* total, uint32_t* free) {
  *total = *free = 0;
  Result r = CheckFault(FaultKind::VideoMemory);
  const VideoDevice* d = DeviceAt(device_);
  if (r == kOk && !d) r = kInvalidObject;
  if (r == kOk) {
    // Usage is compared with the total before subtracting, so the unsigned difference cannot wrap.
    // On failure both results stay 0, and the call is logged all the same.
    const uint64_t used = StateOf(device_)->textureBytes;
    *total = d->textureMemory;
    *free = used >= d->textureMemory ? 0 : static_cast<uint32_t>(d->textureMemory - used);
  }
  Device3DLog(ops3D_, "GetAvailableVidMem " + std::to_string(*free) + " -> " + LogHex(r));
  return r;
}

}  // namespace platform
