// The common layer of the 3D device: states, scene, target, texture handles
// and the log, in front of the backend's operations.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <type_traits>
#include <utility>

#include "Device3DBackend.h"
#include "platform/Fault.h"

namespace platform {
namespace {

// Front layer of the 3D device: it validates calls, keeps the state they set and hands accepted
// work to the backend through the table in `ops_`. Most calls carry one result through a chain:
// the injected fault first, then the arguments and scene state, then the backend's operation if
// the table has one, and last the stored state and the log line. A step runs only while the result
// is still kOk, so the first failure is the one returned. Textures and materials are named by
// numeric handles, kept in process-wide tables that GetHandle fills and Release empties. The log
// is also process-wide and has its own mutex.
struct Log {
  std::mutex mutex;
  std::vector<std::string> lines;
};

Log& TheLog() {
  // Allocated once and never deleted, so a line logged while static objects are being destroyed
  // still finds a live mutex and vector.
  static auto* log = new Log;
  return *log;
}

// Texture handles are never reused, so a stale handle names nothing.
std::map<uint32_t, Texture3D*>& Handles() {
  static auto* handles = new std::map<uint32_t, Texture3D*>;
  return *handles;
}
// Both counters start at 1, which leaves 0 to mean "no handle yet" in the GetHandle methods and
// "no background" in Viewport3D::Clear.
constinit uint32_t NextTextureHandle = 1;
constinit uint32_t NextMaterialHandle = 1;

std::string Hex(uint32_t value) { return LogHex(value); }

// The call's line with its result; the line is only made when the backend
// records.
template <class Line>
Result Logged(const Device3DOps* ops, Line&& call, Result result) {
  if (ops && ops->records) {
    // A lambda is called only here, so its string building costs nothing with a backend that does
    // not record; a plain literal is used as it is.
    if constexpr (std::is_invocable_v<Line>) {
      Device3DLog(ops, call() + " -> " + Hex(result));
    } else {
      Device3DLog(ops, std::string(call) + " -> " + Hex(result));
    }
  }
  return result;
}

// Gives for example "#3 640x480" for the surface with serial 3, and "none" for null, so refused
// calls can be logged too.
std::string SurfaceName(const Surface* surface) {
  if (!surface) return "none";
  return "#" + std::to_string(surface->Serial()) + " " + std::to_string(surface->Width()) + "x" +
         std::to_string(surface->Height());
}

}  // namespace

void Device3DLog(const Device3DOps* ops, const std::string& line) {
  if (!ops || !ops->records) return;
  Log& log = TheLog();
  std::lock_guard guard(log.mutex);
  log.lines.push_back(line);
}

std::vector<std::string> TakeDevice3DLog() {
  Log& log = TheLog();
  std::lock_guard guard(log.mutex);
  // Moves the lines out and leaves an empty vector in one step under the lock, so no line is lost
  // or handed out twice.
  return std::exchange(log.lines, {});
}

void ClearDevice3DLog() { TakeDevice3DLog(); }

std::string LogFloat(float value) {
  // Nine significant digits read back as the same float.
  char text[32];
  // 0.1f comes out as 0.100000001 and 1.0f as 1.
  std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
  return text;
}

std::string LogHex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%x", value);
  return text;
}

const Device3DOps& Device3DOpsOf(Device3DBackend backend) {
  // Every value other than Gl gets the recording table.
  return backend == Device3DBackend::Gl ? GlDevice3DOps() : RecordingDevice3DOps();
}

Direct3DDeviceInfo GlDeviceInfo() {
  Direct3DDeviceInfo d;
  d.id = DeviceId{{0x47, 0x4C, 0x33, 0x44, 1}};
  d.description = "OpenGL 3D device";
  d.name = "OpenGL";
  // Rated usable: RGB colour, 16-bit targets, no culling, the blends and
  // both texture blends (MODULATE and MODULATEALPHA).
  d.hardware = {0x1 | 0x400 | 0x800, 0x2, 0x400, 0x10, 0x2 | 0x10 | 0x1, 0x1 | 0x2 | 0x20, 0x8 | 0x80, 0x1};
  d.backend = Device3DBackend::Gl;
  d.textureFormats = {PixelFormat::Argb1555, PixelFormat::Argb4444, PixelFormat::Rgb565};
  return d;
}

bool No3DRequested() {
  const char* value = std::getenv("ZOLTARIC_NO_3D");
  // Only the first character counts: "1" and "10" both ask for it, while an unset, empty or "0"
  // value does not.
  return value && value[0] == '1';
}

bool IsCpuRasteriser(const std::string& renderer) {
  std::string name;
  // The cast to unsigned char matters: std::tolower is undefined for the negative values a plain
  // char may hold.
  for (const char c : renderer) name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  static constexpr const char* kCpu[] = {"llvmpipe",    "softpipe", "swrast",      "software rasterizer",
                                         "swiftshader", "lavapipe", "basic render"};
  for (const char* cpu : kCpu) {
    // A substring match, since a renderer string usually carries more than the name, such as a
    // version after "llvmpipe".
    if (name.find(cpu) != std::string::npos) return true;
  }
  return false;
}

bool GlDriverIsHardware() {
  // The probe runs on the first call only and its answer is kept for the process, so a later
  // change of the environment does not alter it.
  static const bool hardware = [] {
    const std::string renderer = ProbeGlRenderer();
    // An empty name means no context could be made, which counts as no hardware.
    const bool gpu = !renderer.empty() && !IsCpuRasteriser(renderer);
    // A CPU rasteriser's context keeps its threads: it goes unless the
    // device is wanted on it anyway.
    if (!gpu && !Forced3D()) ReleaseGlContext();
    return gpu;
  }();
  return hardware;
}

bool Forced3D() {
  const char* value = std::getenv("ZOLTARIC_3D");
  return value && value[0] == '1';
}

bool GlDeviceOffered() {
  if (No3DRequested()) return false;
  // The refusal above wins when both variables are set. Forcing is tested before the driver, so a
  // forced device is offered without probing here.
  return Forced3D() || GlDriverIsHardware();
}

// Returns null for 0, for a handle never given out and for a released texture; the GL backend then
// draws the run untextured.
Texture3D* TextureOfHandle(uint32_t handle) {
  const auto it = Handles().find(handle);
  return it == Handles().end() ? nullptr : it->second;
}

// The device.

Result Device3D::GetCaps(Direct3DDeviceDesc* hardware, Direct3DDeviceDesc* software) {
  Result r = CheckFault(FaultKind::Device3DCaps);
  if (r == kOk) {
    *hardware = hardwareDesc;
    *software = softwareDesc;
  }
  return Logged(ops_, "GetCaps", r);
}

Result Device3D::AddViewport(Viewport3D* viewport) {
  Result r = CheckFault(FaultKind::Device3DViewport);
  if (r == kOk && !viewport) r = kInvalidParams;
  // The back pointer is the whole link, as no list is kept here; DeleteViewport and
  // SetCurrentViewport test it to tell whether a viewport belongs to this device.
  if (r == kOk) viewport->device = this;
  return Logged(ops_, "AddViewport", r);
}

Result Device3D::DeleteViewport(Viewport3D* viewport) {
  Result r = kOk;
  if (!viewport || viewport->device != this) r = kInvalidParams;
  if (r == kOk) {
    viewport->device = nullptr;
    // Otherwise the device would go on naming a viewport that is no longer attached to it.
    if (currentViewport == viewport) currentViewport = nullptr;
  }
  return Logged(ops_, "DeleteViewport", r);
}

Result Device3D::SetCurrentViewport(Viewport3D* viewport) {
  Result r = CheckFault(FaultKind::Device3DViewport);
  if (r == kOk && (!viewport || viewport->device != this)) r = kInvalidParams;
  if (r == kOk) currentViewport = viewport;
  return Logged(ops_, "SetCurrentViewport", r);
}

Result Device3D::EnumTextureFormats(TextureFormatCallback callback, void* context) {
  const Result r = CheckFault(FaultKind::Device3DTextureFormats);
  // Logged before the loop, so this line precedes anything the callback itself logs.
  Logged(ops_, "EnumTextureFormats", r);
  if (r != kOk) return r;
  for (const PixelFormat format : textureFormats) {
    SurfaceDesc desc;
    desc.flags = kSdPixelFormat;
    DescribePixelFormat(format, &desc);
    // A callback returning false ends the enumeration early, and the call still succeeds.
    if (!callback(desc, context)) break;
  }
  return kOk;
}

Result Device3D::SetRenderState(uint32_t state, uint32_t value) {
  Result r = CheckFault(FaultKind::Device3DRenderState);
  // Must come before the backend call and the store, which both index the state array with this
  // number.
  if (r == kOk && state >= rs::Count) r = kInvalidParams;
  // The backend runs while `renderStates` still holds the old value: the GL one compares the two
  // to decide whether a new run of draws must start. Storing first would hide every change from
  // it.
  if (r == kOk && ops_->SetRenderState) r = ops_->SetRenderState(*this, state, value);
  if (r == kOk) renderStates[state] = value;
  return Logged(
      ops_, [&] { return "SetRenderState " + std::to_string(state) + " " + Hex(value); }, r);
}

Result Device3D::SetLightState(uint32_t state, uint32_t value) {
  Result r = CheckFault(FaultKind::Device3DLightState);
  if (r == kOk && state >= ls::Count) r = kInvalidParams;
  if (r == kOk && ops_->SetLightState) r = ops_->SetLightState(*this, state, value);
  // A refused value leaves the earlier one in place.
  if (r == kOk) lightStates[state] = value;
  return Logged(
      ops_, [&] { return "SetLightState " + std::to_string(state) + " " + Hex(value); }, r);
}

Result Device3D::BeginScene() {
  Result r = CheckFault(FaultKind::Device3DScene);
  if (r == kOk && inScene) r = kSceneInScene;
  if (r == kOk && target && target->IsLost()) r = kSurfaceLost;
  if (r == kOk) inScene = true;
  return Logged(ops_, "BeginScene", r);
}

Result Device3D::EndScene() {
  Result r = inScene ? kOk : kSceneNotInScene;
  if (r == kOk && ops_->EndScene) r = ops_->EndScene(*this);
  // Cleared even when the backend fails, so the next BeginScene is not refused as nested.
  inScene = false;
  return Logged(ops_, "EndScene", r);
}

Result Device3D::DrawPrimitive(uint32_t type, uint32_t vertexType, const TLVertex* vertices, uint32_t count,
                               uint32_t flags) {
  Result r = CheckFault(FaultKind::Device3DDraw);
  if (r == kOk && !inScene) r = kSceneNotInScene;
  if (r == kOk && (type != kPrimitiveTriangleFan || vertexType != kVertexTypeTL || !vertices)) r = kInvalidParams;
  if (r == kOk && target && target->IsLost()) r = kSurfaceLost;
  // Fewer than three vertices make no triangle: the call succeeds without reaching the backend. A
  // fan of 4 becomes 2 triangles there.
  if (r == kOk && count >= 3 && ops_->Draw) r = ops_->Draw(*this, vertices, count);
  if (ops_->records) {
    Logged(
        ops_,
        [&] {
          return "DrawPrimitive " + std::to_string(type) + " " + std::to_string(vertexType) + " " +
                 std::to_string(count) + " " + Hex(flags);
        },
        r);
    // Refused draws are logged with their vertices too, hence the null test inside the loop
    // condition.
    for (uint32_t i = 0; vertices && i < count; ++i) {
      const TLVertex& v = vertices[i];
      Device3DLog(ops_, "  " + LogFloat(v.sx) + " " + LogFloat(v.sy) + " " + LogFloat(v.sz) + " " + LogFloat(v.rhw) +
                            " " + Hex(v.colour) + " " + Hex(v.specular) + " " + LogFloat(v.tu) + " " + LogFloat(v.tv));
    }
  }
  return r;
}

Result Device3D::SetRenderTarget(Surface* surface) {
  Result r = CheckFault(FaultKind::Device3DTarget);
  if (r == kOk && !surface) r = kInvalidParams;
  if (r == kOk && ops_->SetRenderTarget) r = ops_->SetRenderTarget(*this, surface);
  // Changes only once the backend has accepted the surface, so after a failure the previous target
  // stays.
  if (r == kOk) target = surface;
  return Logged(
      ops_, [&] { return "SetRenderTarget " + SurfaceName(surface); }, r);
}

Result Device3D::GetRenderTarget(Surface** out) {
  const Result r = CheckFault(FaultKind::Device3DTarget);
  *out = r == kOk ? target : nullptr;
  return Logged(
      ops_, [&] { return "GetRenderTarget " + SurfaceName(*out); }, r);
}

void Device3D::Release() {
  Logged(ops_, "Release device", kOk);
  // Has to precede the delete: the GL backend reaches its own state through the device, and
  // flushes and reads back its pictures here.
  if (ops_->Destroy) ops_->Destroy(*this);
  delete this;
}

// The viewport.

Result Viewport3D::SetViewport(const ViewportData& d) {
  Result r = CheckFault(FaultKind::Device3DViewport);
  // The caller must fill in `size` before the call; a structure of another size is refused and the
  // old data stays.
  if (r == kOk && d.size != sizeof(ViewportData)) r = kInvalidParams;
  if (r == kOk) data = d;
  return Logged(
      ops_,
      [&] {
        return "SetViewport " + std::to_string(d.size) + " " + std::to_string(d.x) + " " + std::to_string(d.y) + " " +
               std::to_string(d.width) + " " + std::to_string(d.height) + " " + LogFloat(d.scaleX) + " " +
               LogFloat(d.scaleY) + " " + LogFloat(d.maxX) + " " + LogFloat(d.maxY) + " " + LogFloat(d.minZ) + " " +
               LogFloat(d.maxZ);
      },
      r);
}

Result Viewport3D::SetBackground(uint32_t materialHandle) {
  Result r = CheckFault(FaultKind::Device3DMaterial);
  // The handle is not looked up here but at each Clear, so a material changed later still affects
  // the next clear.
  if (r == kOk) background = materialHandle;
  return Logged(
      ops_, [&] { return "SetBackground " + std::to_string(materialHandle); }, r);
}

namespace {
std::map<uint32_t, Material3D*>& Materials() {
  static auto* materials = new std::map<uint32_t, Material3D*>;
  return *materials;
}

uint8_t Channel(float value) {
  const float v = value < 0.0f ? 0.0f : value > 1.0f ? 1.0f : value;
  // Adding 0.5 rounds to nearest: 0.5 gives 127.5 + 0.5 = 128, and 1.0 gives 255.5, cut to 255.
  return static_cast<uint8_t>(v * 255.0f + 0.5f);
}
}  // namespace

Result Viewport3D::Clear(uint32_t flags) {
  Result r = CheckFault(FaultKind::Device3DClear);
  if (r == kOk && !device) r = kInvalidObject;
  // The target takes the background material's diffuse colour.
  uint32_t colour = 0;
  // Looked up even when the call has already failed, because the log line prints the colour. Red
  // 1, green 0.5, blue 0 and alpha 0 give 0xff8000; a handle that names no material leaves 0.
  if (const auto it = Materials().find(background); it != Materials().end()) {
    const ColourValue& c = it->second->data.diffuse;
    colour =
        (uint32_t{Channel(c.a)} << 24) | (uint32_t{Channel(c.r)} << 16) | (uint32_t{Channel(c.g)} << 8) | Channel(c.b);
  }
  // Only clearing the target needs a background; a depth-only clear goes through without one.
  if (r == kOk && (flags & kClearTarget) && !background) r = kInvalidParams;
  if (r == kOk && device->target && device->target->IsLost()) r = kSurfaceLost;
  if (r == kOk && ops_->Clear) r = ops_->Clear(*device, flags, colour);
  return Logged(
      ops_, [&] { return "Clear " + std::to_string(flags) + " " + Hex(colour); }, r);
}

void Viewport3D::Release() {
  Logged(ops_, "Release viewport", kOk);
  delete this;
}

// The material.

Result Material3D::SetMaterial(const MaterialData& d) {
  Result r = CheckFault(FaultKind::Device3DMaterial);
  if (r == kOk) data = d;
  const auto colour = [](const ColourValue& c) {
    return LogFloat(c.r) + " " + LogFloat(c.g) + " " + LogFloat(c.b) + " " + LogFloat(c.a);
  };
  return Logged(
      ops_,
      [&] {
        return "SetMaterial " + colour(d.diffuse) + " / " + colour(d.ambient) + " / " + colour(d.specular) + " / " +
               colour(d.emissive) + " / " + LogFloat(d.power) + " " + std::to_string(d.texture) + " " +
               std::to_string(d.rampSize);
      },
      r);
}

Result Material3D::GetHandle(Device3D* device, uint32_t* out) {
  Result r = CheckFault(FaultKind::Device3DMaterial);
  if (r == kOk && !device) r = kInvalidParams;
  // The handle is made on the first successful call and returned unchanged afterwards, whichever
  // device asks.
  if (r == kOk && handle == 0) {
    handle = NextMaterialHandle++;
    Materials()[handle] = this;
  }
  *out = r == kOk ? handle : 0;
  return Logged(
      ops_, [&] { return "GetHandle material " + std::to_string(*out); }, r);
}

void Material3D::Release() {
  Logged(ops_, "Release material", kOk);
  // Removed before the delete so the table never points at freed memory; a viewport still holding
  // this handle as background then clears to colour 0.
  if (handle) Materials().erase(handle);
  delete this;
}

// The palette.

Palette3D::Palette3D(const Device3DOps* ops, const PaletteEntry* from) : ops_(ops) {
  for (int i = 0; i < 256; ++i) entries[i] = from ? from[i] : PaletteEntry{0, 0, 0, 0};
}

Result Palette3D::SetEntries(uint32_t first, uint32_t count, const PaletteEntry* from) {
  Result r = CheckFault(FaultKind::Device3DPalette);
  // Testing `first` beforehand keeps 256 - first from wrapping, and the subtraction avoids the
  // overflow first + count could have. From 250, a count of 6 passes and 7 is refused.
  if (r == kOk && (first > 256 || count > 256 - first || !from)) r = kInvalidParams;
  if (r == kOk) {
    // Textures are not told of the new colours here; Texture3D::PaletteChanged raises the version
    // that makes the GL backend convert their pixels again.
    for (uint32_t i = 0; i < count; ++i) entries[first + i] = from[i];
  }
  return Logged(
      ops_, [&] { return "SetEntries " + std::to_string(first) + " " + std::to_string(count); }, r);
}

void Palette3D::Release() {
  Logged(ops_, "Release palette", kOk);
  delete this;
}

// The texture.

Result Texture3D::GetHandle(Device3D* device, uint32_t* out) {
  Result r = CheckFault(FaultKind::Device3DTexture);
  if (r == kOk && !device) r = kInvalidParams;
  if (r == kOk && handle == 0) {
    handle = NextTextureHandle++;
    Handles()[handle] = this;
  }
  *out = r == kOk ? handle : 0;
  return Logged(
      ops_, [&] { return "GetHandle texture " + SurfaceName(surface_) + " " + std::to_string(*out); }, r);
}

Result Texture3D::Load(Texture3D* source) {
  Result r = CheckFault(FaultKind::Device3DTexture);
  Surface* from = source ? source->surface_ : nullptr;
  // Equal format, width and height are what let the copy below use one size for both surfaces.
  if (r == kOk && (!from || from->Format() != surface_->Format() || from->Width() != surface_->Width() ||
                   from->Height() != surface_->Height())) {
    r = kInvalidParams;
  }
  if (r == kOk && (from->IsLocked() || surface_->IsLocked())) r = kSurfaceBusy;
  if (r == kOk) {
    std::memcpy(surface_->RawBytes(), from->RawBytes(), surface_->SizeBytes());
    // A source without a palette leaves the destination's own in place.
    if (from->GetPalette()) surface_->SetPalette(from->GetPalette());
    // The GL backend copies a page's pixels again only when this number differs from the one it
    // recorded. TextureChanged just makes it start a new run, where that comparison happens, so
    // both steps are needed.
    ++version;
    if (ops_->TextureChanged) ops_->TextureChanged(*this);
  }
  return Logged(
      ops_, [&] { return "Load " + SurfaceName(surface_) + " from " + SurfaceName(from); }, r);
}

Result Texture3D::PaletteChanged(uint32_t first, uint32_t count) {
  Result r = CheckFault(FaultKind::Device3DPalette);
  if (r == kOk) {
    // The range serves only the log line: the version covers the whole page.
    ++version;
    if (ops_->TextureChanged) ops_->TextureChanged(*this);
  }
  return Logged(
      ops_,
      [&] {
        return "PaletteChanged " + SurfaceName(surface_) + " " + std::to_string(first) + " " + std::to_string(count);
      },
      r);
}

void Texture3D::Release() {
  if (handle) Handles().erase(handle);
  // Must run before the delete: the GL backend first draws the runs recorded with this texture,
  // and those still read its surface.
  if (ops_->TextureReleased) ops_->TextureReleased(*this);
  delete this;
}

}  // namespace platform
