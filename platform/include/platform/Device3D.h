// The 3D-hardware device: transformed-and-lit triangle fans drawn into a
// display surface with render states, textures, a z-buffer and scenes, as
// the display layer and the 3D renderer call them. The render-state,
// light-state, blend, primitive and clear numbers are those the calling
// code passes and tests.
//
// A device is made by a video driver for one of the 3D devices it lists;
// the device's backend (the recording device or the OpenGL device) serves
// every object made on it: the viewport, the background material, texture
// handles and palette changes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Surface.h"
#include "platform/Video.h"

namespace platform {

// A transformed-and-lit vertex: screen position, depth 0..1, the reciprocal
// of the homogeneous w, the diffuse colour (ARGB), the specular colour
// (its alpha is the fog amount: 255 no fog) and texture coordinates.
struct TLVertex {
  float sx, sy, sz, rhw;
  uint32_t colour, specular;
  float tu, tv;
};
static_assert(sizeof(TLVertex) == 32);

// Device results the display layer branches on.
inline constexpr Result kSceneInScene = 0x887602F8u;
inline constexpr Result kSceneNotInScene = 0x887602F9u;

// Render states.
namespace rs {
inline constexpr uint32_t TextureHandle = 1, TexturePerspective = 4, ZEnable = 7, ZWriteEnable = 14, TextureMag = 17,
                          TextureMin = 18, SrcBlend = 19, DestBlend = 20, TextureMapBlend = 21, CullMode = 22,
                          ZFunc = 23, AlphaBlendEnable = 27, FogEnable = 28, FogColour = 34, FogTableMode = 35,
                          ColourKeyEnable = 41, MipMapLodBias = 46, FlushBatch = 50, Count = 64;
}  // namespace rs
// Light states.
namespace ls {
inline constexpr uint32_t FogMode = 4, FogStart = 5, FogEnd = 6, Count = 8;
}  // namespace ls
// State values.
inline constexpr uint32_t kBlendZero = 1, kBlendOne = 2, kBlendSrcColour = 3, kBlendInvSrcColour = 4,
                          kBlendSrcAlpha = 5, kBlendInvSrcAlpha = 6;
inline constexpr uint32_t kTextureBlendModulate = 2, kTextureBlendModulateAlpha = 4;
inline constexpr uint32_t kFilterNearest = 1, kFilterLinear = 2;
inline constexpr uint32_t kCullNone = 1;
inline constexpr uint32_t kCompareLess = 2, kCompareLessEqual = 4;
inline constexpr uint32_t kFogNone = 0, kFogLinear = 3;
// Primitive types and draw flags.
inline constexpr uint32_t kPrimitiveTriangleFan = 6;
inline constexpr uint32_t kVertexTypeTL = 3;
// Viewport clears.
inline constexpr uint32_t kClearTarget = 1, kClearZBuffer = 2;
// Palette capabilities.
inline constexpr uint32_t kPaletteCaps8Bit = 0x4;
// Pixel-format flags of texture formats.
inline constexpr uint32_t kPfAlphaPixels = 0x1, kPfAlpha = 0x2, kPfPaletteIndexed8 = 0x20, kPfRgb = 0x40;

// The pixel-format description of a surface format (flags, bit count, masks).
void DescribePixelFormat(PixelFormat format, SurfaceDesc* desc);

class Device3D;
struct Device3DOps;

// A viewport: its rectangle and scale as the device maps it, and the
// background material its clears fill the target with.
struct ViewportData {
  uint32_t size;
  uint32_t x, y, width, height;
  float scaleX, scaleY, maxX, maxY, minZ, maxZ;
};
static_assert(sizeof(ViewportData) == 44);

class Viewport3D {
 public:
  explicit Viewport3D(const Device3DOps* ops) : ops_(ops) {}
  Result SetViewport(const ViewportData& data);
  // The background material by handle (from Material3D::GetHandle).
  Result SetBackground(uint32_t materialHandle);
  // Clears the whole target to the background's diffuse colour and/or the
  // z-buffer to 1.0, by the flags.
  Result Clear(uint32_t flags);
  void Release();

  Device3D* device = nullptr;
  ViewportData data{};
  uint32_t background = 0;

 private:
  const Device3DOps* ops_;
};

// A colour of a material: red, green, blue, alpha from 0.0 to 1.0.
struct ColourValue {
  float r, g, b, a;
};

struct MaterialData {
  ColourValue diffuse, ambient, specular, emissive;
  float power;
  uint32_t texture;
  uint32_t rampSize;
};

class Material3D {
 public:
  explicit Material3D(const Device3DOps* ops) : ops_(ops) {}
  Result SetMaterial(const MaterialData& data);
  Result GetHandle(Device3D* device, uint32_t* handle);
  void Release();

  MaterialData data{};
  uint32_t handle = 0;

 private:
  const Device3DOps* ops_;
};

// The 256 colours of a palettised surface: red, green, blue, flags.
struct PaletteEntry {
  uint8_t red, green, blue, flags;
};

class Palette3D {
 public:
  Palette3D(const Device3DOps* ops, const PaletteEntry* entries);
  Result SetEntries(uint32_t first, uint32_t count, const PaletteEntry* entries);
  void Release();

  PaletteEntry entries[256];

 private:
  const Device3DOps* ops_;
};

// The texture face of a texture surface: its handle on a device, a load from
// another texture's surface (the system-memory copy), palette changes.
class Texture3D {
 public:
  Texture3D(const Device3DOps* ops, Surface* surface) : surface_(surface), ops_(ops) {}
  Result GetHandle(Device3D* device, uint32_t* handle);
  // Copies the source's pixels and palette into this texture's surface.
  Result Load(Texture3D* source);
  Result PaletteChanged(uint32_t first, uint32_t count);
  void Release();
  Surface* surface() const { return surface_; }
  // Counts loads, so a backend sees that the pixels changed.
  uint32_t version = 0;
  uint32_t handle = 0;

 private:
  Surface* surface_;
  const Device3DOps* ops_;
};

// The texture of a texture handle, or null (for the backends).
Texture3D* TextureOfHandle(uint32_t handle);

class Device3D {
 public:
  Device3D(const Device3DOps* ops, void* state) : ops_(ops), state_(state) {}
  Result GetCaps(Direct3DDeviceDesc* hardware, Direct3DDeviceDesc* software);
  Result AddViewport(Viewport3D* viewport);
  Result DeleteViewport(Viewport3D* viewport);
  Result SetCurrentViewport(Viewport3D* viewport);
  // The callback gets the description of each texture format; false stops.
  using TextureFormatCallback = bool (*)(const SurfaceDesc& format, void* context);
  Result EnumTextureFormats(TextureFormatCallback callback, void* context);
  Result SetRenderState(uint32_t state, uint32_t value);
  Result SetLightState(uint32_t state, uint32_t value);
  Result BeginScene();
  Result EndScene();
  Result DrawPrimitive(uint32_t type, uint32_t vertexType, const TLVertex* vertices, uint32_t count, uint32_t flags);
  Result SetRenderTarget(Surface* target);
  Result GetRenderTarget(Surface** target);
  // Frees the device (its backend state goes with it).
  void Release();

  const Device3DOps* ops() const { return ops_; }
  void* state() const { return state_; }
  void SetState(void* state) { state_ = state; }
  Viewport3D* currentViewport = nullptr;
  Surface* target = nullptr;
  bool inScene = false;
  uint32_t renderStates[rs::Count] = {};
  uint32_t lightStates[ls::Count] = {};
  // What the device was listed with.
  Direct3DDeviceDesc hardwareDesc{}, softwareDesc{};
  std::vector<PixelFormat> textureFormats;

 private:
  const Device3DOps* ops_;
  void* state_;
};

// The recording device's log: one line per call of the 3D family made on a
// recording device or an object of it, with its result; a draw's vertices
// follow it, one line each. Floats are printed so that equal text means
// equal values.
std::vector<std::string> TakeDevice3DLog();
void ClearDevice3DLog();

}  // namespace platform
