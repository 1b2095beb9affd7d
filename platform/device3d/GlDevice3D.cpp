// The OpenGL device: OpenGL 3.3 core in one offscreen EGL context per
// process (surfaceless, or on the first EGL device), drawing into an RGBA8
// texture per target surface. The target's memory stays the picture the
// rest of the system sees: the device reads its newer pixels back before
// any CPU access and uploads the rows the CPU wrote before it draws again.
// Depth is the target's attached z-buffer's own 16-bit depth buffer.
//
// The libraries the GL driver loads stay loaded for the process, even when
// the context is released after a probe: the driver keeps allocations for
// the process's life, and unloaded, its code could no longer be named in a
// leak report (or suppressed as the driver's).
//
// All GL work runs on one thread of its own, which holds the context: a
// thread has one current context, and the SDL window's renderer may hold
// one of its own on the main thread. Drawing, state changes, clears and the
// CPU's rows for the target are recorded on the caller's side, with the
// states and the texture pixels each run of draws needs, and go over in one
// hand-over when the CPU needs the device's pixels (a lock of the target, a
// new target), or every second scene; the caller waits only for that.
//
// The rasterisation follows the 3D device the game was written for: pixel
// centres at integer coordinates, a top-left fill rule (a shift of 1/256
// pixel up and left, the smallest step llvmpipe keeps, turns GL's rule into
// it on axis-aligned edges), depth clamped to 0..1, no dithering.
//
// Every vertex goes to GL at w = 1, already on the screen: a perspective
// texture's coordinates travel multiplied by the vertex's rhw, with the rhw
// beside them, and each pixel divides them back, which is GL's own
// perspective interpolation. A clip-space w of 1/rhw made llvmpipe lose the
// colour of fans that reach past the frame's bottom edge (a vertex on the
// edge lies half a pixel past the last row's centres) when their vertices'
// depths differ, as the ground just before the eye does: they left the
// picture under them unchanged while writing their depth.
#define GL_GLEXT_PROTOTYPES 1
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/glcorearb.h>
#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Device3DBackend.h"

namespace platform {
namespace {

// What a run of draws asks of its fragments. Each set of them has a program
// of its own, in which the features it lacks are constants the compiler
// removes: llvmpipe runs both sides of a branch on a uniform, so one program
// for all would fetch a texel and mix in fog for every fragment.
enum Feature : uint32_t {
  kUsesTextured = 1,
  kUsesPerspective = 2,
  kUsesColourKey = 4,
  kUsesTextureAlpha = 8,
  kUsesModulateAlpha = 16,
  kUsesFog = 32,
  kFeatureSets = 64
};
constexpr const char* kFeatureNames[] = {"textured",     "perspective",   "colourKey",
                                         "textureAlpha", "modulateAlpha", "fog"};

struct Program {
  GLuint id = 0;  // 0: not made yet
  bool failed = false;
  GLint uSize = -1, uPerspective = -1, uFogColour = -1;
};

// The process's context.
struct Context {
  bool tried = false;
  bool ok = false;
  EGLDisplay display = EGL_NO_DISPLAY;
  EGLContext context = EGL_NO_CONTEXT;
  GLuint vertexShader = 0, vao = 0, vbo = 0;
  std::array<Program, kFeatureSets> programs{};
};

Context& TheContext() {
  static auto* context = new Context;
  return *context;
}

constexpr const char* kVertexShader = R"(#version 330 core
layout(location = 0) in vec4 position;
layout(location = 1) in vec4 diffuse;
layout(location = 2) in vec4 specular;
layout(location = 3) in vec2 uv;
uniform vec2 size;
uniform bool perspective;
noperspective out vec4 colour;
noperspective out float fogAmount;
noperspective out vec3 uvWeighted;
noperspective out vec2 uvAffine;
void main() {
  // A vertex with no usable rhw weighs as one at depth 1.
  float weight = perspective && position.w > 0.0 && !isinf(1.0 / position.w) ? position.w : 1.0;
  vec2 at = (position.xy + vec2(0.5 - 1.0 / 256.0)) * 2.0 / size - 1.0;
  float z = clamp(position.z, 0.0, 1.0) * 2.0 - 1.0;
  gl_Position = vec4(at, z, 1.0);
  colour = diffuse;
  fogAmount = specular.a;
  uvWeighted = vec3(uv * weight, weight);
  uvAffine = uv;
}
)";

// Follows the features' constants.
constexpr const char* kFragmentShader = R"(
uniform sampler2D page;
uniform vec3 fogColour;
noperspective in vec4 colour;
noperspective in float fogAmount;
noperspective in vec3 uvWeighted;
noperspective in vec2 uvAffine;
out vec4 result;
void main() {
  vec4 c = colour;
  if (textured) {
    vec4 t = texture(page, perspective ? uvWeighted.xy / uvWeighted.z : uvAffine);
    if (colourKey && t.rgb == vec3(0.0) && (!textureAlpha || t.a == 0.0)) discard;
    c.rgb *= t.rgb;
    c.a = modulateAlpha ? c.a * t.a : (textureAlpha ? t.a : c.a);
  }
  if (fog) c.rgb = mix(fogColour, c.rgb, fogAmount);
  result = c;
}
)";

GLuint Compile(GLenum kind, const char* source) {
  const GLuint shader = glCreateShader(kind);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[1024];
    glGetShaderInfoLog(shader, sizeof log, nullptr, log);
    std::fprintf(stderr, "3D device: shader: %s\n", log);
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

// The program of a set of features, made the first time a run asks for it;
// null when the driver would not build it.
const Program* ProgramOf(Context& c, uint32_t features) {
  Program& p = c.programs[features];
  if (p.id) return &p;
  if (p.failed) return nullptr;
  std::string source = "#version 330 core\n";
  for (uint32_t i = 0; i < std::size(kFeatureNames); ++i)
    source += std::string("const bool ") + kFeatureNames[i] + ((features >> i) & 1 ? " = true;\n" : " = false;\n");
  source += kFragmentShader;
  const GLuint fs = Compile(GL_FRAGMENT_SHADER, source.c_str());
  p.failed = true;
  if (!fs) return nullptr;
  const GLuint id = glCreateProgram();
  glAttachShader(id, c.vertexShader);
  glAttachShader(id, fs);
  glLinkProgram(id);
  glDetachShader(id, fs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(id, GL_LINK_STATUS, &ok);
  if (!ok) {
    glDeleteProgram(id);
    return nullptr;
  }
  p.id = id;
  p.failed = false;
  p.uSize = glGetUniformLocation(id, "size");
  p.uPerspective = glGetUniformLocation(id, "perspective");
  p.uFogColour = glGetUniformLocation(id, "fogColour");
  glUseProgram(id);
  glUniform1i(glGetUniformLocation(id, "page"), 0);
  return &p;
}

bool MakeProgram(Context& c) {
  c.vertexShader = Compile(GL_VERTEX_SHADER, kVertexShader);
  if (!c.vertexShader || !ProgramOf(c, 0)) return false;
  glGenVertexArrays(1, &c.vao);
  glBindVertexArray(c.vao);
  glGenBuffers(1, &c.vbo);
  glBindBuffer(GL_ARRAY_BUFFER, c.vbo);
  const auto at = [](size_t offset) { return reinterpret_cast<const void*>(offset); };
  glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, sizeof(TLVertex), at(offsetof(TLVertex, sx)));
  glVertexAttribPointer(1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(TLVertex), at(offsetof(TLVertex, colour)));
  glVertexAttribPointer(2, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(TLVertex), at(offsetof(TLVertex, specular)));
  glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, sizeof(TLVertex), at(offsetof(TLVertex, tu)));
  for (GLuint i = 0; i < 4; ++i) glEnableVertexAttribArray(i);
  glDisable(GL_DITHER);
  glDisable(GL_CULL_FACE);
  glEnable(GL_DEPTH_CLAMP);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
  return glGetError() == GL_NO_ERROR;
}

EGLDisplay OpenDisplay() {
  const auto getPlatformDisplay =
      reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (getPlatformDisplay) {
    EGLDisplay d = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (d != EGL_NO_DISPLAY && eglInitialize(d, nullptr, nullptr)) return d;
    const auto queryDevices = reinterpret_cast<PFNEGLQUERYDEVICESEXTPROC>(eglGetProcAddress("eglQueryDevicesEXT"));
    EGLDeviceEXT device;
    EGLint count = 0;
    if (queryDevices && queryDevices(1, &device, &count) && count > 0) {
      d = getPlatformDisplay(EGL_PLATFORM_DEVICE_EXT, device, nullptr);
      if (d != EGL_NO_DISPLAY && eglInitialize(d, nullptr, nullptr)) return d;
    }
  }
  return EGL_NO_DISPLAY;
}

// The file names of the shared objects loaded now.
std::set<std::string> LoadedObjects() {
  std::set<std::string> names;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* out) {
        if (info->dlpi_name && info->dlpi_name[0]) static_cast<std::set<std::string>*>(out)->insert(info->dlpi_name);
        return 0;
      },
      &names);
  return names;
}

// Keeps every object loaded since `before` loaded until the process ends.
void KeepLoaded(const std::set<std::string>& before) {
  for (const std::string& name : LoadedObjects()) {
    if (!before.count(name)) dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
  }
}

// Opens the display, makes the context current and its programs.
bool MakeContext(Context& c) {
  c.display = OpenDisplay();
  if (c.display == EGL_NO_DISPLAY || !eglBindAPI(EGL_OPENGL_API)) return false;
  const EGLint configAttributes[] = {EGL_SURFACE_TYPE, 0, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
  EGLConfig config = nullptr;
  EGLint configs = 0;
  eglChooseConfig(c.display, configAttributes, &config, 1, &configs);
  const EGLint contextAttributes[] = {
      EGL_CONTEXT_MAJOR_VERSION,           3,       EGL_CONTEXT_MINOR_VERSION, 3, EGL_CONTEXT_OPENGL_PROFILE_MASK,
      EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
  c.context = eglCreateContext(c.display, configs ? config : EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, contextAttributes);
  if (c.context == EGL_NO_CONTEXT) return false;
  if (!eglMakeCurrent(c.display, EGL_NO_SURFACE, EGL_NO_SURFACE, c.context)) return false;
  return MakeProgram(c);
}

// Makes the context once; false when this machine has none.
bool EnsureContext() {
  Context& c = TheContext();
  if (c.tried) return c.ok;
  c.tried = true;
  const std::set<std::string> before = LoadedObjects();
  c.ok = MakeContext(c);
  KeepLoaded(before);
  return c.ok;
}

// The thread that owns the context.
class GlThread {
 public:
  GlThread() {
    std::thread([this] { Loop(); }).detach();
  }
  void Run(const std::function<void()>& work) {
    if (inside_) return work();
    std::lock_guard caller(callers_);
    std::unique_lock lock(mutex_);
    task_ = &work;
    done_ = false;
    wake_.notify_all();
    wake_.wait(lock, [this] { return done_; });
  }

 private:
  void Loop() {
    inside_ = true;
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return task_ != nullptr; });
      const std::function<void()>* work = task_;
      lock.unlock();
      (*work)();
      lock.lock();
      task_ = nullptr;
      done_ = true;
      wake_.notify_all();
    }
  }

  std::mutex callers_, mutex_;
  std::condition_variable wake_;
  const std::function<void()>* task_ = nullptr;
  bool done_ = false;
  static thread_local bool inside_;
};
thread_local bool GlThread::inside_ = false;

void OnGl(const std::function<void()>& work) {
  static auto* thread = new GlThread;
  thread->Run(work);
}

// What the device keeps of a surface it draws into.
struct Target {
  GLuint texture = 0, framebuffer = 0;
  uint32_t width = 0, height = 0;
  bool deviceNewer = false;                // the device holds pixels the memory lacks
  uint32_t dirtyTop = 0, dirtyBottom = 0;  // rows the CPU wrote since the last upload
  GLuint depth = 0;                        // the depth buffer attached now
};

struct TextureState {
  GLuint texture = 0;
  uint32_t version = UINT32_MAX;  // the version whose pixels were recorded for it
  int64_t filters = -1;           // the texture object's filters as GL was told them
};

// The GL states a run of draws sets, each as GL was last told it.
enum Applied : int {
  kProgram,
  kSize,
  kPerspective,
  kBlend,
  kDepthTest,
  kDepthMask,
  kColourMask,
  kFogColour,
  kTexture,
  kAppliedCount
};

// A texture page's pixels as a run of draws found them: taken when the run
// is recorded, so a page the game loads again later in the frame does not
// change what was drawn before.
struct PagePixels {
  GLsizei width = 0, height = 0;
  GLint rowLength = 0;
  GLenum format = GL_RGBA, type = GL_UNSIGNED_BYTE;
  bool alpha = false;
  std::vector<uint8_t> bytes;
};

// One recorded step of the device's work.
struct Command {
  enum Kind { kDraw, kClear, kRows } kind = kDraw;
  // kDraw: vertices first .. first + count - 1 of the recording, under the
  // render states of `states`, with the page's pixels when they are new.
  uint32_t first = 0, count = 0, states = 0;
  Texture3D* texture = nullptr;
  std::shared_ptr<const PagePixels> pixels;
  // kClear: the flags and colour.
  uint32_t flags = 0, colour = 0;
  // kRows: rows top .. bottom - 1 the CPU wrote, as the surface held them.
  uint32_t top = 0, bottom = 0;
  std::vector<uint8_t> rows;
};

struct GlDevice final : SurfaceOwner {
  Device3D* device = nullptr;
  std::map<Surface*, Target> targets;
  std::map<Surface*, GLuint> depths;  // z-buffer surface -> its depth buffer
  Surface* current = nullptr;
  // The recording, which the GL thread runs at the next hand-over.
  std::vector<TLVertex> vertices;
  std::vector<std::array<uint32_t, rs::Count>> states;
  std::vector<Command> commands;
  bool statesChanged = true;       // the next draw starts a run of its own
  uint32_t scenes = 0;             // scenes ended since the last hand-over
  std::vector<uint32_t> readBack;  // the target's pixels as GL reads them
  std::array<int64_t, kAppliedCount> applied;
  void Forgotten() { applied.fill(-1); }  // GL's states were set elsewhere

  void Fetch(Surface& surface) override;
  void Written(Surface& surface, uint32_t top, uint32_t bottom) override;
  void Discard(Surface& surface) override;
  void Released(Surface& surface) override;
  void Forget(Surface& surface);

  Target& TargetOf(Surface* surface);
  bool Pending() const { return !commands.empty(); }
  void Flush();
  void Drop();
  void Upload(Surface* surface, const Command& rows);
  void ReadBack(Surface* surface, Target& t);
  void Bind(Surface* surface);
  // False when the run's program could not be made: it draws nothing.
  bool ApplyStates(const uint32_t* s, const Command& draw);
};

std::map<Texture3D*, TextureState>& Textures() {
  static auto* textures = new std::map<Texture3D*, TextureState>;
  return *textures;
}

GlDevice& Of(Device3D& d) { return *static_cast<GlDevice*>(d.state()); }

std::vector<GlDevice*>& Live() {
  static auto* live = new std::vector<GlDevice*>;
  return *live;
}

Target& GlDevice::TargetOf(Surface* surface) {
  auto [it, made] = targets.try_emplace(surface);
  Target& t = it->second;
  if (made) {
    t.width = surface->Width();
    t.height = surface->Height();
    glGenTextures(1, &t.texture);
    glBindTexture(GL_TEXTURE_2D, t.texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(t.width), static_cast<GLsizei>(t.height), 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffers(1, &t.framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, t.framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.texture, 0);
    // The memory is the picture until the device draws.
    t.dirtyTop = 0;
    t.dirtyBottom = t.height;
    surface->SetOwner(this);
  }
  return t;
}

// Runs the recording on the GL thread: all its vertices go up in one buffer,
// then each command in order.
void GlDevice::Flush() {
  if (commands.empty()) return;
  if (!current) return Drop();
  Context& c = TheContext();
  Target& t = targets[current];
  Forgotten();
  glBindBuffer(GL_ARRAY_BUFFER, c.vbo);
  if (!vertices.empty())
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(TLVertex)), vertices.data(),
                 GL_STREAM_DRAW);
  for (const Command& command : commands) {
    switch (command.kind) {
      case Command::kDraw:
        if (!ApplyStates(states[command.states].data(), command)) break;
        glDrawArrays(GL_TRIANGLES, static_cast<GLint>(command.first), static_cast<GLsizei>(command.count));
        t.deviceNewer = true;
        break;
      case Command::kRows:
        Upload(current, command);
        Forgotten();
        break;
      case Command::kClear: {
        GLbitfield mask = 0;
        if (command.flags & kClearTarget) {
          const uint32_t colour = command.colour;
          glClearColor(static_cast<float>((colour >> 16) & 255) / 255.0f,
                       static_cast<float>((colour >> 8) & 255) / 255.0f, static_cast<float>(colour & 255) / 255.0f,
                       static_cast<float>(colour >> 24) / 255.0f);
          glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
          mask |= GL_COLOR_BUFFER_BIT;
          t.deviceNewer = true;
        }
        if ((command.flags & kClearZBuffer) && t.depth) {
          glDepthMask(GL_TRUE);
          glClearDepth(1.0);
          mask |= GL_DEPTH_BUFFER_BIT;
        }
        glBindFramebuffer(GL_FRAMEBUFFER, t.framebuffer);
        if (mask) glClear(mask);
        Forgotten();
        break;
      }
    }
  }
  commands.clear();
  vertices.clear();
  states.clear();
}

// Forgets the recording; the pages whose pixels it carried go up again with
// their next run.
void GlDevice::Drop() {
  for (const Command& command : commands)
    if (command.pixels) Textures()[command.texture].version = UINT32_MAX;
  commands.clear();
  vertices.clear();
  states.clear();
}

// Rows the CPU wrote go up as the surface's 16-bit pixels; GL widens each
// field by its own rule, and the read-back's truncation undoes it exactly.
void GlDevice::Upload(Surface* surface, const Command& rows) {
  const Target& t = targets[surface];
  glBindTexture(GL_TEXTURE_2D, t.texture);
  const bool rgb555 = surface->Format() == PixelFormat::Rgb555;
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, static_cast<GLint>(rows.top), static_cast<GLsizei>(t.width),
                  static_cast<GLsizei>(rows.bottom - rows.top), rgb555 ? GL_BGRA : GL_RGB,
                  rgb555 ? GL_UNSIGNED_SHORT_1_5_5_5_REV : GL_UNSIGNED_SHORT_5_6_5, rows.rows.data());
}

// A read-back row narrowed to the surface's words, each pixel one
// little-endian word of red, green, blue and alpha bytes; plain loops over
// unaliased rows, which the compiler runs many pixels a step (a 1080p frame
// every present).
void NarrowRow565(const uint32_t* __restrict from, uint16_t* __restrict to, uint32_t width) {
  for (uint32_t x = 0; x < width; ++x) {
    const uint32_t v = from[x];
    to[x] = static_cast<uint16_t>(((v >> 3) & 31) << 11 | ((v >> 10) & 63) << 5 | ((v >> 19) & 31));
  }
}
// 5-5-5's unused top bit rides in alpha, which the device never draws.
void NarrowRow555(const uint32_t* __restrict from, uint16_t* __restrict to, uint32_t width) {
  for (uint32_t x = 0; x < width; ++x) {
    const uint32_t v = from[x];
    to[x] = static_cast<uint16_t>((v >> 31) << 15 | ((v >> 3) & 31) << 10 | ((v >> 11) & 31) << 5 | ((v >> 19) & 31));
  }
}

void GlDevice::ReadBack(Surface* surface, Target& t) {
  if (surface == current) Flush();
  if (!t.deviceNewer) return;
  t.deviceNewer = false;
  readBack.resize(static_cast<size_t>(t.width) * t.height);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, t.framebuffer);
  glReadPixels(0, 0, static_cast<GLsizei>(t.width), static_cast<GLsizei>(t.height), GL_RGBA, GL_UNSIGNED_BYTE,
               readBack.data());
  const bool rgb555 = surface->Format() == PixelFormat::Rgb555;
  for (uint32_t y = 0; y < t.height; ++y) {
    const uint32_t* from = readBack.data() + static_cast<size_t>(y) * t.width;
    uint16_t* to = reinterpret_cast<uint16_t*>(surface->RawBytes() + static_cast<size_t>(y) * surface->Pitch());
    if (rgb555) {
      NarrowRow555(from, to, t.width);
    } else {
      NarrowRow565(from, to, t.width);
    }
  }
}

void GlDevice::Fetch(Surface& surface) {
  const auto it = targets.find(&surface);
  if (it == targets.end()) return;
  if (!it->second.deviceNewer && !(&surface == current && Pending())) return;
  OnGl([&] { ReadBack(&surface, it->second); });
  scenes = 0;
}

void GlDevice::Written(Surface& surface, uint32_t top, uint32_t bottom) {
  const auto it = targets.find(&surface);
  if (it == targets.end() || bottom <= top) return;
  Target& t = it->second;
  if (t.dirtyBottom <= t.dirtyTop) {
    t.dirtyTop = top;
    t.dirtyBottom = bottom;
  } else {
    t.dirtyTop = std::min(t.dirtyTop, top);
    t.dirtyBottom = std::max(t.dirtyBottom, bottom);
  }
}

void GlDevice::Discard(Surface& surface) {
  const auto it = targets.find(&surface);
  if (it == targets.end()) return;
  if (&surface == current && Pending()) OnGl([&] { Flush(); });
  scenes = 0;
  it->second.deviceNewer = false;
}

void GlDevice::Released(Surface& surface) {
  OnGl([&] { Forget(surface); });
}

void GlDevice::Forget(Surface& surface) {
  if (const auto it = targets.find(&surface); it != targets.end()) {
    if (&surface == current) {
      Drop();
      current = nullptr;
    }
    glDeleteFramebuffers(1, &it->second.framebuffer);
    glDeleteTextures(1, &it->second.texture);
    targets.erase(it);
  }
  if (const auto it = depths.find(&surface); it != depths.end()) {
    glDeleteRenderbuffers(1, &it->second);
    for (auto& [s, t] : targets) {
      if (t.depth == it->second) t.depth = 0;
    }
    depths.erase(it);
  }
}

// Points GL at a target, with the depth buffer of its attached z-buffer.
void GlDevice::Bind(Surface* surface) {
  current = surface;
  Target& t = TargetOf(surface);
  Surface* zBuffer = nullptr;
  for (Surface* attached : surface->Attached()) {
    if (attached->Caps() & kCapsZBuffer) zBuffer = attached;
  }
  GLuint depth = 0;
  if (zBuffer) {
    auto [it, made] = depths.try_emplace(zBuffer, 0);
    if (made) {
      glGenRenderbuffers(1, &it->second);
      glBindRenderbuffer(GL_RENDERBUFFER, it->second);
      glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, static_cast<GLsizei>(zBuffer->Width()),
                            static_cast<GLsizei>(zBuffer->Height()));
      zBuffer->SetOwner(this);
      // A new depth buffer starts cleared, as a z-buffer surface's zeros
      // would not: the device clears before it draws.
      glBindFramebuffer(GL_FRAMEBUFFER, t.framebuffer);
      glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, it->second);
      glDepthMask(GL_TRUE);
      glClearDepth(1.0);
      glClear(GL_DEPTH_BUFFER_BIT);
    }
    depth = it->second;
  }
  glBindFramebuffer(GL_FRAMEBUFFER, t.framebuffer);
  if (t.depth != depth) {
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    t.depth = depth;
  }
  glViewport(0, 0, static_cast<GLsizei>(t.width), static_cast<GLsizei>(t.height));
}

GLenum BlendOf(uint32_t blend) {
  switch (blend) {
    case kBlendZero:
      return GL_ZERO;
    case kBlendOne:
      return GL_ONE;
    case kBlendSrcColour:
      return GL_SRC_COLOR;
    case kBlendInvSrcColour:
      return GL_ONE_MINUS_SRC_COLOR;
    case kBlendSrcAlpha:
      return GL_SRC_ALPHA;
    case kBlendInvSrcAlpha:
      return GL_ONE_MINUS_SRC_ALPHA;
    case 7:
      return GL_DST_ALPHA;
    case 8:
      return GL_ONE_MINUS_DST_ALPHA;
    case 9:
      return GL_DST_COLOR;
    case 10:
      return GL_ONE_MINUS_DST_COLOR;
    case 11:
      return GL_SRC_ALPHA_SATURATE;
    default:
      return GL_ONE;
  }
}

GLenum CompareOf(uint32_t compare) {
  static constexpr GLenum kCompare[] = {GL_ALWAYS,  GL_NEVER,    GL_LESS,   GL_EQUAL, GL_LEQUAL,
                                        GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
  return compare < 9 ? kCompare[compare] : GL_LEQUAL;
}

// Sets GL's state for a run of draws, calling GL only for what differs from
// the run before (`applied` holds what GL was last told in this hand-over).
bool GlDevice::ApplyStates(const uint32_t* s, const Command& draw) {
  Context& c = TheContext();
  const Target& t = targets[current];
  const auto set = [this](Applied slot, int64_t value, auto&& apply) {
    if (applied[slot] == value) return;
    applied[slot] = value;
    apply();
  };
  Texture3D* texture = draw.texture;
  uint32_t features = s[rs::FogEnable] ? uint32_t{kUsesFog} : 0;
  if (texture) {
    const PixelFormat format = texture->surface()->Format();
    features |= kUsesTextured;
    if (s[rs::TexturePerspective]) features |= kUsesPerspective;
    if (s[rs::ColourKeyEnable]) features |= kUsesColourKey;
    if (format == PixelFormat::Argb1555 || format == PixelFormat::Argb4444) features |= kUsesTextureAlpha;
    if (s[rs::TextureMapBlend] == kTextureBlendModulateAlpha) features |= kUsesModulateAlpha;
  }
  const Program* program = ProgramOf(c, features);
  if (!program) return false;
  set(kProgram, program->id, [&] {
    glUseProgram(program->id);
    glBindVertexArray(c.vao);
    // The uniforms are the program's own.
    applied[kSize] = applied[kPerspective] = applied[kFogColour] = -1;
  });
  set(kSize, int64_t(t.width) << 32 | t.height,
      [&] { glUniform2f(program->uSize, static_cast<float>(t.width), static_cast<float>(t.height)); });
  set(kPerspective, s[rs::TexturePerspective] != 0,
      [&] { glUniform1i(program->uPerspective, s[rs::TexturePerspective] != 0); });
  set(kBlend, s[rs::AlphaBlendEnable] ? int64_t(BlendOf(s[rs::SrcBlend])) << 32 | BlendOf(s[rs::DestBlend]) : 0, [&] {
    if (s[rs::AlphaBlendEnable]) {
      glEnable(GL_BLEND);
      glBlendFunc(BlendOf(s[rs::SrcBlend]), BlendOf(s[rs::DestBlend]));
    } else {
      glDisable(GL_BLEND);
    }
  });
  const bool depthTest = s[rs::ZEnable] && t.depth;
  set(kDepthTest, depthTest ? 1 + int64_t(CompareOf(s[rs::ZFunc])) : 0, [&] {
    if (depthTest) {
      glEnable(GL_DEPTH_TEST);
      glDepthFunc(CompareOf(s[rs::ZFunc]));
    } else {
      glDisable(GL_DEPTH_TEST);
    }
  });
  set(kDepthMask, s[rs::ZWriteEnable] != 0, [&] { glDepthMask(s[rs::ZWriteEnable] ? GL_TRUE : GL_FALSE); });
  // A 5-6-5 target has no bit the alpha channel keeps, so draws write it
  // whole, which spares llvmpipe reading every pixel back to keep it; on a
  // 5-5-5 target it holds the pixel's top bit.
  const bool alphaKept = current->Format() == PixelFormat::Rgb555;
  set(kColourMask, alphaKept, [&] { glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, alphaKept ? GL_FALSE : GL_TRUE); });
  const uint32_t fogColour = s[rs::FogColour];
  set(kFogColour, fogColour & 0xFFFFFF, [&] {
    glUniform3f(program->uFogColour, static_cast<float>((fogColour >> 16) & 255) / 255.0f,
                static_cast<float>((fogColour >> 8) & 255) / 255.0f, static_cast<float>(fogColour & 255) / 255.0f);
  });
  if (texture) {
    TextureState& ts = Textures()[texture];
    if (!ts.texture) {
      glGenTextures(1, &ts.texture);
      ts.filters = -1;
    }
    set(kTexture, ts.texture, [&] {
      glActiveTexture(GL_TEXTURE0);
      glBindTexture(GL_TEXTURE_2D, ts.texture);
    });
    if (const PagePixels* p = draw.pixels.get()) {
      glPixelStorei(GL_UNPACK_ROW_LENGTH, p->rowLength);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, p->width, p->height, 0, p->format, p->type, p->bytes.data());
      glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
      // The device's default wrap repeats the page.
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    }
    // The filters belong to the texture object.
    const GLint mag = s[rs::TextureMag] == kFilterLinear ? GL_LINEAR : GL_NEAREST;
    const GLint min = s[rs::TextureMin] == kFilterLinear ? GL_LINEAR : GL_NEAREST;
    if (ts.filters != (int64_t(mag) << 32 | min)) {
      ts.filters = int64_t(mag) << 32 | min;
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mag);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min);
    }
  }
  return true;
}

// A page's pixels as GL takes them: the 16-bit formats as they lie, the
// palettised ones turned into their palette's colours.
std::shared_ptr<const PagePixels> PagePixelsOf(Texture3D& texture) {
  const Surface* page = texture.surface();
  auto p = std::make_shared<PagePixels>();
  p->width = static_cast<GLsizei>(page->Width());
  p->height = static_cast<GLsizei>(page->Height());
  const uint8_t* raw = const_cast<Surface*>(page)->RawBytes();
  if (page->Format() == PixelFormat::Pal8) {
    p->bytes.resize(static_cast<size_t>(p->width) * p->height * 4);
    const Palette3D* palette = page->GetPalette();
    for (GLsizei y = 0; y < p->height; ++y) {
      for (GLsizei x = 0; x < p->width; ++x) {
        const uint8_t index = raw[static_cast<size_t>(y) * page->Pitch() + x];
        const PaletteEntry e = palette ? palette->entries[index] : PaletteEntry{0, 0, 0, 0};
        uint8_t* to = &p->bytes[(static_cast<size_t>(y) * p->width + x) * 4];
        to[0] = e.red;
        to[1] = e.green;
        to[2] = e.blue;
        to[3] = 255;
      }
    }
    return p;
  }
  p->rowLength = static_cast<GLint>(page->Pitch() / BytesPerPixel(page->Format()));
  p->bytes.assign(raw, raw + static_cast<size_t>(page->Pitch()) * page->Height());
  switch (page->Format()) {
    case PixelFormat::Argb1555:
    case PixelFormat::Rgb555:
      p->format = GL_BGRA;
      p->type = GL_UNSIGNED_SHORT_1_5_5_5_REV;
      break;
    case PixelFormat::Argb4444:
      p->format = GL_BGRA;
      p->type = GL_UNSIGNED_SHORT_4_4_4_4_REV;
      break;
    default:
      p->format = GL_RGB;
      p->type = GL_UNSIGNED_SHORT_5_6_5;
      break;
  }
  return p;
}

// The operations.

void* Create(Device3D& device, Surface* target, Result* failure) {
  GlDevice* made = nullptr;
  OnGl([&] {
    if (!EnsureContext()) return;
    made = new GlDevice;
    made->device = &device;
    made->Bind(target);
  });
  if (!made) {
    *failure = kUnsupported;
    return nullptr;
  }
  Live().push_back(made);
  return made;
}

void Destroy(Device3D& device) {
  GlDevice* gl = &Of(device);
  OnGl([&] {
    gl->Flush();
    // The surfaces keep the last pictures; the device lets go of them.
    for (auto& [surface, t] : gl->targets) {
      gl->ReadBack(surface, t);
      surface->SetOwner(nullptr);
      glDeleteFramebuffers(1, &t.framebuffer);
      glDeleteTextures(1, &t.texture);
    }
    for (auto& [surface, depth] : gl->depths) {
      surface->SetOwner(nullptr);
      glDeleteRenderbuffers(1, &depth);
    }
  });
  Live().erase(std::remove(Live().begin(), Live().end(), gl), Live().end());
  delete gl;
}

void FlushRecording(GlDevice& gl) {
  if (gl.Pending()) OnGl([&] { gl.Flush(); });
  gl.scenes = 0;
}

Result SetRenderState(Device3D& device, uint32_t state, uint32_t value) {
  // Changing nothing keeps the run of draws.
  if (device.renderStates[state] != value || state == rs::FlushBatch) Of(device).statesChanged = true;
  return kOk;
}

Result SetLightState(Device3D&, uint32_t, uint32_t) { return kOk; }

// A frame's work goes over when the present locks the target; a recording
// that nobody reads goes over every second scene.
Result EndScene(Device3D& device) {
  GlDevice& gl = Of(device);
  if (++gl.scenes >= 2) FlushRecording(gl);
  return kOk;
}

Result Draw(Device3D& device, const TLVertex* vertices, uint32_t count) {
  GlDevice& gl = Of(device);
  if (!gl.current) return kInvalidObject;
  Target& t = gl.targets[gl.current];
  if (t.dirtyBottom > t.dirtyTop) {
    // The CPU's rows, as they are now, go up before what follows draws.
    Command rows;
    rows.kind = Command::kRows;
    rows.top = t.dirtyTop;
    rows.bottom = t.dirtyBottom;
    const uint32_t rowBytes = t.width * 2;
    rows.rows.resize(static_cast<size_t>(rows.bottom - rows.top) * rowBytes);
    for (uint32_t y = rows.top; y < rows.bottom; ++y)
      std::memcpy(rows.rows.data() + static_cast<size_t>(y - rows.top) * rowBytes,
                  gl.current->RawBytes() + static_cast<size_t>(y) * gl.current->Pitch(), rowBytes);
    gl.commands.push_back(std::move(rows));
    t.dirtyTop = t.dirtyBottom = 0;
    gl.statesChanged = true;
  }
  if (count < 3) return kOk;
  if (gl.statesChanged || gl.commands.empty() || gl.commands.back().kind != Command::kDraw) {
    Command draw;
    draw.first = static_cast<uint32_t>(gl.vertices.size());
    draw.states = static_cast<uint32_t>(gl.states.size());
    gl.states.emplace_back();
    std::copy(device.renderStates, device.renderStates + rs::Count, gl.states.back().begin());
    draw.texture = TextureOfHandle(device.renderStates[rs::TextureHandle]);
    if (draw.texture) {
      // The page's pixels travel with the first run that uses a new version.
      TextureState& ts = Textures()[draw.texture];
      if (ts.version != draw.texture->version) {
        ts.version = draw.texture->version;
        draw.pixels = PagePixelsOf(*draw.texture);
      }
    }
    gl.commands.push_back(std::move(draw));
    gl.statesChanged = false;
  }
  for (uint32_t i = 1; i + 1 < count; ++i) {
    gl.vertices.push_back(vertices[0]);
    gl.vertices.push_back(vertices[i]);
    gl.vertices.push_back(vertices[i + 1]);
  }
  gl.commands.back().count += 3 * (count - 2);
  return kOk;
}

Result SetTarget(Device3D& device, Surface* target) {
  GlDevice& gl = Of(device);
  OnGl([&] {
    gl.Flush();
    // The old target gets the device's pixels back: the CPU works on it next.
    if (gl.current && gl.current != target) gl.ReadBack(gl.current, gl.targets[gl.current]);
    gl.Bind(target);
  });
  gl.scenes = 0;
  gl.statesChanged = true;
  return kOk;
}

Result Clear(Device3D& device, uint32_t flags, uint32_t colour) {
  GlDevice& gl = Of(device);
  if (!gl.current) return kInvalidObject;
  // The whole target is cleared: the CPU's rows need not go up.
  if (flags & kClearTarget) {
    Target& t = gl.targets[gl.current];
    t.dirtyTop = t.dirtyBottom = 0;
  }
  Command clear;
  clear.kind = Command::kClear;
  clear.flags = flags;
  clear.colour = colour;
  gl.commands.push_back(std::move(clear));
  gl.statesChanged = true;
  return kOk;
}

// A page's new pixels go up with the next run that uses it.
void TextureChanged(Texture3D&) {
  for (GlDevice* gl : Live()) gl->statesChanged = true;
}

void TextureReleased(Texture3D& texture) {
  const auto it = Textures().find(&texture);
  if (it == Textures().end()) return;
  // Runs recorded with it draw first.
  for (GlDevice* gl : Live()) FlushRecording(*gl);
  OnGl([&] {
    if (EnsureContext()) glDeleteTextures(1, &it->second.texture);
  });
  Textures().erase(it);
}

}  // namespace

const Device3DOps& GlDevice3DOps() {
  static constexpr Device3DOps kOps{false, Create,    Destroy, SetRenderState, SetLightState,  EndScene,
                                    Draw,  SetTarget, Clear,   TextureChanged, TextureReleased};
  return kOps;
}

bool ProbeGlDevice3D() {
  bool ok = false;
  OnGl([&] { ok = EnsureContext(); });
  return ok;
}

std::string ProbeGlRenderer() {
  std::string renderer;
  OnGl([&] {
    if (!EnsureContext()) return;
    if (const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER))) renderer = name;
  });
  return renderer;
}

void ReleaseGlContext() {
  OnGl([] {
    Context& c = TheContext();
    // Only a context nothing draws with yet goes: devices hold its objects.
    if (!Live().empty() || !Textures().empty()) return;
    if (c.display != EGL_NO_DISPLAY) {
      eglMakeCurrent(c.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
      if (c.context != EGL_NO_CONTEXT) eglDestroyContext(c.display, c.context);
      eglTerminate(c.display);
    }
    c = Context{};
  });
}

}  // namespace platform
