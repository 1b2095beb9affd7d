// The video devices: display drivers, their display modes, the 3D devices
// they offer, CPU surfaces in the mode's 16-bit format with flip chains, and
// clippers. The flags and result codes are those the display layer tests.
//
// Every resolution of kOfferedModes is offered as a 16-bit mode and the
// desktop reports 16 bits: desktops are 32-bit, so a mode is emulated by
// scaling the presented frame. A full-screen primary surface has the mode's
// size; a windowed one is the whole desktop in screen coordinates, of which
// the window shows the part under its client area.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Surface.h"

namespace platform {

inline constexpr Result kUnsupported = 0x80004001u;
inline constexpr Result kInvalidParams = 0x80070057u;
inline constexpr Result kOutOfMemory = 0x8007000Eu;
inline constexpr Result kInvalidMode = 0x88760078u;
inline constexpr Result kInvalidObject = 0x88760082u;
inline constexpr Result kInvalidPixelFormat = 0x88760091u;
inline constexpr Result kInvalidRect = 0x88760096u;
inline constexpr Result kNoExclusiveMode = 0x887600E1u;
inline constexpr Result kWasStillDrawing = 0x8876021Cu;
inline constexpr Result kPrimaryExists = 0x88760234u;
inline constexpr Result kWrongMode = 0x8876024Bu;

// Cooperative levels.
inline constexpr uint32_t kCoopFullScreen = 0x01, kCoopAllowReboot = 0x02, kCoopNormal = 0x08, kCoopExclusive = 0x10;
// Surface description fields present.
inline constexpr uint32_t kSdCaps = 0x1, kSdHeight = 0x2, kSdWidth = 0x4, kSdBackBufferCount = 0x20,
                          kSdPixelFormat = 0x1000;
// Surface capabilities.
inline constexpr uint32_t kCapsBackBuffer = 0x4, kCapsComplex = 0x8, kCapsFlip = 0x10, kCapsFrontBuffer = 0x20,
                          kCapsOffscreenPlain = 0x40, kCapsPrimarySurface = 0x200, kCapsSystemMemory = 0x800,
                          kCapsTexture = 0x1000, kCapsThreeDDevice = 0x2000, kCapsVideoMemory = 0x4000,
                          kCapsZBuffer = 0x20000, kCapsAllocOnLoad = 0x4000000, kCapsLocalVidMem = 0x10000000;
// Pixel-format flags.
inline constexpr uint32_t kPfZBuffer = 0x400;
// Driver capabilities.
inline constexpr uint32_t kDriverCaps3D = 0x1;

struct SurfaceDesc {
  uint32_t flags = 0;
  uint32_t width = 0, height = 0;
  uint32_t backBufferCount = 0;
  uint32_t caps = 0;
  // The pixel format: flags, the z-buffer depth, and (filled by the
  // surface's description) the bit count and channel masks.
  uint32_t pixelFlags = 0;
  uint32_t zBufferDepth = 0;
  uint32_t bitCount = 0;
  PixelMasks masks{0, 0, 0};
  int32_t pitch = 0;
};

struct DisplayMode {
  uint32_t width, height, bitCount;
};

// The resolutions offered as 16-bit modes: every one the game's display list
// can name.
extern const DisplayMode kOfferedModes[];
extern const uint32_t kOfferedModeCount;

// The identity of a driver or a 3D device (the 16 bytes of a GUID).
struct DeviceId {
  uint8_t bytes[16];
  bool operator==(const DeviceId&) const = default;
};

// The 32-bit identity a driver is chosen by: 0 for the primary driver (null
// id), else the id's first four bytes, little-endian.
inline uint32_t DeviceIdentity(const DeviceId* id) {
  if (!id) return 0;
  return id->bytes[0] | (id->bytes[1] << 8) | (id->bytes[2] << 16) | (static_cast<uint32_t>(id->bytes[3]) << 24);
}

// What a 3D device offers (the fields the display layer rates).
struct Direct3DDeviceDesc {
  uint32_t flags = 0;  // which fields are valid
  uint32_t colourModel = 0;
  uint32_t renderBitDepths = 0;
  uint32_t triMiscCaps = 0;
  uint32_t triSourceBlendCaps = 0;
  uint32_t triDestBlendCaps = 0;
  uint32_t triTextureBlendCaps = 0;
  uint32_t triTextureCaps = 0;
};

// Which backend draws for a 3D device: the recording device (every call
// written to the log, nothing drawn) or OpenGL in an offscreen context.
enum class Device3DBackend : uint32_t { Recording, Gl };

struct Direct3DDeviceInfo {
  DeviceId id;
  std::string description, name;
  Direct3DDeviceDesc hardware, software;
  Device3DBackend backend = Device3DBackend::Recording;
  // The texture formats the device enumerates, in order.
  std::vector<PixelFormat> textureFormats{PixelFormat::Argb1555, PixelFormat::Argb4444, PixelFormat::Rgb565};
};

// One display driver as a backend offers it (headless tests script them).
struct VideoDevice {
  DeviceId id{};
  std::string description, name;
  PixelFormat format = PixelFormat::Rgb565;
  std::vector<DisplayMode> modes;
  DisplayMode desktop{0, 0, 16};
  uint32_t caps = 0;
  std::vector<Direct3DDeviceInfo> devices;
  // Local video memory for textures, in bytes: a texture surface past it
  // lands in system memory.
  uint32_t textureMemory = 16u << 20;
};

class Clipper {
 public:
  void SetWindow(uint32_t window) { window_ = window; }
  uint32_t Window() const { return window_; }
  void Release() { delete this; }

 private:
  uint32_t window_ = 0;
};

struct VideoDeviceState;
class Device3D;
class Viewport3D;
class Material3D;
class Palette3D;
class Texture3D;
struct PaletteEntry;
struct Device3DOps;

// One open display driver. Surfaces it makes keep its device state alive.
class VideoDriver {
 public:
  explicit VideoDriver(uint32_t deviceIndex);
  ~VideoDriver();
  VideoDriver(const VideoDriver&) = delete;
  VideoDriver& operator=(const VideoDriver&) = delete;
  // Gives up the exclusive level (the desktop mode comes back) and frees
  // the driver.
  void Release();

  Result QueryDirect3D();
  Result GetCaps(uint32_t* caps);
  // The callback gets each 3D device; returning false stops.
  using DeviceCallback = bool (*)(const Direct3DDeviceInfo& device, void* context);
  Result EnumDevices(DeviceCallback callback, void* context);

  Result SetCooperativeLevel(uint32_t window, uint32_t flags);
  using ModeCallback = bool (*)(const DisplayMode& mode, void* context);
  Result EnumDisplayModes(ModeCallback callback, void* context);
  // The current mode: the set one while exclusive, else the desktop's.
  Result GetDisplayMode(DisplayMode* mode);
  // kInvalidMode for a mode the driver does not offer.
  Result SetDisplayMode(uint32_t width, uint32_t height, uint32_t bitCount);

  // A primary surface (one per driver device at a time; kPrimaryExists
  // otherwise): with kCapsFlip | kCapsComplex and a back-buffer count it
  // comes with its whole flip chain, each buffer attached to the one before
  // it, and needs the exclusive level. Off-screen surfaces and z-buffers
  // need their width and height. The caller deletes what it gets (deleting
  // a primary frees its chain).
  Result CreateSurface(const SurfaceDesc& desc, Surface** out);
  Result CreateClipper(Clipper** out);
  // Shows the desktop's own surface, as before a switch to another program.
  Result FlipToGdiSurface();

  // The 3D device of the id drawing into the target; its backend also
  // serves the viewports, materials and palettes made after it.
  Result CreateDevice(const DeviceId& id, Surface* target, Device3D** out);
  Result CreateViewport(Viewport3D** out);
  Result CreateMaterial(Material3D** out);
  Result CreatePalette(uint32_t caps, const PaletteEntry* entries, Palette3D** out);
  // The texture face of a texture surface (released by the caller before
  // the surface).
  Result QueryTexture(Surface* surface, Texture3D** out);
  // Whether the 3D device of the id can be made on this machine (the GL
  // device makes the process's context the first time it is asked).
  Result ProbeDevice(const DeviceId& id);
  // Texture memory: the total and what is free.
  Result GetAvailableVidMem(uint32_t caps, uint32_t* total, uint32_t* free);

  uint32_t DeviceIndex() const { return device_; }

 private:
  uint32_t device_;
  bool exclusive_ = false;
  const Device3DOps* ops3D_ = nullptr;
};

// The GL device the SDL and default headless drivers list where
// GlDeviceOffered says so.
Direct3DDeviceInfo GlDeviceInfo();
// ZOLTARIC_NO_3D=1: no 3D device, as on a machine without 3D hardware.
bool No3DRequested();
// ZOLTARIC_3D=1: the GL device is offered on any GL driver, a CPU
// rasteriser's too (tests, CI and benchmarks on machines without a GPU).
bool Forced3D();
// Whether the GL driver draws on a GPU, from its GL_RENDERER: a CPU
// rasteriser (llvmpipe, softpipe, ...) is no 3D hardware. Asked once per
// process (it makes the GL context, and lets it go again on a CPU
// rasteriser unless ZOLTARIC_3D=1).
bool GlDriverIsHardware();
bool IsCpuRasteriser(const std::string& renderer);
// The drivers offer the GL device as 3D hardware: never with
// ZOLTARIC_NO_3D=1, always with ZOLTARIC_3D=1, else where the GL driver is
// hardware.
bool GlDeviceOffered();
// Whether this process has tried to make the GL device's context.
bool Device3DProbed();

// DirectDraw-style enumeration: the primary driver first, with a null id.
using DriverCallback = bool (*)(const DeviceId* id, const char* description, const char* name, void* context);
Result EnumerateVideoDrivers(DriverCallback callback, void* context);
// Null id: the primary driver. An unknown id gives kInvalidParams.
Result CreateVideoDriver(const DeviceId* id, VideoDriver** out);

}  // namespace platform
