// The software renderer beside OpenGL on Mesa's CPU rasteriser (llvmpipe),
// in one run. Each workload is drawn through the renderer once with a
// capturing slot table; exactly the primitives it drew are replayed through
// OpenGL (EGL surfaceless, an RGB565 target, glFinish per frame) in two
// child processes: llvmpipe on one thread pinned to one core, and llvmpipe
// on every thread. Rounds alternate ours, one thread and all threads; the
// table shows minimum frame times and the ratios of the minima (lower is
// ours faster), with the spread of the per-round ratios.
//
// Our side is one thread. The replay keeps every primitive's vertices in
// one static buffer and draws runs of equal state with one call, which is
// OpenGL's best case; the software side builds its frame from the records
// every time.
#define GL_GLEXT_PROTOTYPES 1
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/FrameScene.h"
#include "kit/Windows/Graph2D/RendererSlots.h"

namespace {

using benchscene::FrameScene;
using benchscene::Queue;
using benchscene::Scene;

// ---------------------------------------------------------------------------
// Capture: the records of every polygon slot and clear the renderer ran.

struct Captured {
  int slot;
  uint8_t bytes[kPrimitiveMaxBytes];
};
std::vector<Captured>* Capture = nullptr;

template <int Slot>
void CaptureSlot(Renderer& r, void* arguments) {
  Captured c{Slot, {}};
  std::memcpy(c.bytes, arguments, Slot == kSlotClearRows ? sizeof(RowsRecord) : kPrimitiveMaxBytes);
  Capture->push_back(c);
  SoftwareRendererTable.slots[Slot](r, arguments);
}

template <int... Slots>
RendererTable CaptureTable(std::integer_sequence<int, Slots...>) {
  RendererTable t = SoftwareRendererTable;
  ((t.slots[kSlotClearRows + Slots] = CaptureSlot<kSlotClearRows + Slots>), ...);
  return t;
}
const RendererTable CapturingTable = CaptureTable(std::make_integer_sequence<int, 1 + 2 * kPrimitiveKinds>{});

// ---------------------------------------------------------------------------
// Workloads: what ours draws per frame, on a scene of its size.

struct Workload {
  std::string name;
  uint16_t width, height;
  std::function<void()> draw;  // one frame through the renderer
  std::function<uint32_t()> checksum;
  std::vector<Captured> captured;
  double pixels;  // pixels covered per frame, for the fill rate
};

// Full-screen layers of one texture, drawn at once.
void DrawLayers(Scene& s, const std::vector<uint8_t>& graphic, int layers) {
  Renderer& r = *s.renderer;
  s.Activate();
  r.ClearRows({0, 0, 0x3186, 0, int16_t(s.surface.Height())});
  const int16_t w = int16_t(s.surface.Width()), h = int16_t(s.surface.Height());
  for (int k = 0; k < layers; ++k) {
    PrimitiveRecordWriter q(kPrimTex, 4);
    q.Vertex(0, 0, 0).Vertex(1, w, 0).Vertex(2, w, h).Vertex(3, 0, h).Graphic(graphic.data());
    Catch_Try([&] { q.Draw(r); });
  }
}

// Textured gouraud triangles of about `area` pixels scattered over the
// screen, through the draw list.
void DrawTriangles(Scene& s, int count, int area) {
  Renderer& r = *s.renderer;
  s.Activate();
  r.Reset();
  r.ClearRows({0, 0, 0x3186, 0, int16_t(s.surface.Height())});
  const int leg = int(std::lround(std::sqrt(2.0 * area)));
  uint32_t seed = 99;
  for (int k = 0; k < count; ++k) {
    seed = seed * 1103515245 + 12345;
    const int16_t x = int16_t((seed >> 8) % uint32_t(s.surface.Width() - leg));
    seed = seed * 1103515245 + 12345;
    const int16_t y = int16_t((seed >> 8) % uint32_t(s.surface.Height() - leg));
    PrimitiveRecordWriter w(kPrimTexUVGouraud, 3);
    w.Vertex(0, x, y).Vertex(1, int16_t(x + leg), y).Vertex(2, x, int16_t(y + leg));
    w.Graphic(k % 2 ? s.wide.data() : s.palettised.data());
    for (int c = 0; c < 3; ++c) w.Light(c, uint8_t(100 + 30 * c), 128, uint8_t(160 - 20 * c));
    w.Coordinates(0, uint32_t(k * 37) & 0xFFFF, 0).Coordinates(1, 30000, 9000).Coordinates(2, 8000, 40000);
    Queue(r, int32_t(seed >> 12), w, kSlotFirstTriangle + kPrimTexUVGouraud);
  }
  Catch_Try([&] { r.Flush(); });
}

// ---------------------------------------------------------------------------
// The OpenGL replay.

struct Vertex {
  float x, y, z, u, v;
  float light[4];
  float fog[4];
};

enum class Blend { Opaque, Translucent, Additive, Subtractive };

struct Batch {
  GLuint texture;
  Blend blend;
  bool keyed;
  GLint first;
  GLsizei count;
  uint32_t order;
};

struct Replay {
  GLuint buffer = 0, array = 0;
  uint16_t width = 0, height = 0;
  float clear[3] = {0, 0, 0};
  std::vector<Batch> inOrder;
};

void Channels565(uint32_t c, float out[3]) {
  out[0] = float((c >> 11) & 31) / 31.0f;
  out[1] = float((c >> 5) & 63) / 63.0f;
  out[2] = float(c & 31) / 31.0f;
}

const char* kVertexShader = R"(#version 330 core
layout(location = 0) in vec3 position;
layout(location = 1) in vec2 coordinates;
layout(location = 2) in vec4 light;
layout(location = 3) in vec4 fog;
uniform vec2 screen;
out vec2 uv;
out vec4 lit;
out vec4 fogged;
void main() {
  gl_Position = vec4(position.x * 2.0 / screen.x - 1.0, 1.0 - position.y * 2.0 / screen.y, position.z, 1.0);
  uv = coordinates;
  lit = light;
  fogged = fog;
}
)";
const char* kFragmentShader = R"(
in vec2 uv;
in vec4 lit;
in vec4 fogged;
uniform sampler2D image;
out vec4 colour;
void main() {
  vec4 t = texture(image, uv);
#ifdef KEYED
  if (t.a < 0.5) discard;
#endif
  colour = vec4(mix(t.rgb * lit.rgb, fogged.rgb, fogged.a), 1.0);
}
)";

GLuint Compile(GLenum kind, const std::string& text) {
  const GLuint s = glCreateShader(kind);
  const char* p = text.c_str();
  glShaderSource(s, 1, &p, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[1024];
    glGetShaderInfoLog(s, sizeof log, nullptr, log);
    std::fprintf(stderr, "shader: %s\n", log);
    std::exit(2);
  }
  return s;
}

GLuint Program(bool keyed) {
  const GLuint p = glCreateProgram();
  glAttachShader(p, Compile(GL_VERTEX_SHADER, kVertexShader));
  glAttachShader(p, Compile(GL_FRAGMENT_SHADER,
                            std::string("#version 330 core\n") + (keyed ? "#define KEYED\n" : "") + kFragmentShader));
  glLinkProgram(p);
  return p;
}

class GlSide {
 public:
  bool Open() {
    const bool ok = TryOpen();
    if (!ok) std::fprintf(stderr, "bench_vs_gl: OpenGL set-up failed (EGL error 0x%x)\n", unsigned(eglGetError()));
    return ok;
  }
  bool TryOpen() {
    auto getDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getDisplay) return false;
    display_ = getDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display_ == EGL_NO_DISPLAY || !eglInitialize(display_, nullptr, nullptr)) return false;
    if (!eglBindAPI(EGL_OPENGL_API)) return false;
    const EGLint configAttributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                       EGL_NONE};
    EGLConfig config;
    EGLint count = 0;
    if (!eglChooseConfig(display_, configAttributes, &config, 1, &count) || count == 0) return false;
    const EGLint contextAttributes[] = {
        EGL_CONTEXT_MAJOR_VERSION,           3,       EGL_CONTEXT_MINOR_VERSION, 3, EGL_CONTEXT_OPENGL_PROFILE_MASK,
        EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    context_ = eglCreateContext(display_, config, EGL_NO_CONTEXT, contextAttributes);
    if (context_ == EGL_NO_CONTEXT || !eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_)) return false;
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    renderer_ = renderer ? renderer : "?";
    programs_[0] = Program(false);
    programs_[1] = Program(true);
    std::vector<uint8_t> white(4, 255);
    white_ = MakeTexture(1, 1, white);
    return true;
  }
  const std::string& Name() const { return renderer_; }

  void Prepare(const Workload& w) {
    Replay rp;
    rp.width = w.width;
    rp.height = w.height;
    std::vector<Vertex> vertices;
    uint32_t order = 0;
    const size_t total = w.captured.size();
    for (const Captured& c : w.captured) {
      if (c.slot == kSlotClearRows) {
        RowsRecord rows;
        std::memcpy(&rows, c.bytes, sizeof rows);
        Channels565(rows.colour, rp.clear);
        continue;
      }
      // Later primitives nearer, so the depth test passes as the order draws.
      const float z = 0.999f - 1.9f * float(order) / float(total + 1);
      AddPrimitive(rp, vertices, c, z, order++);
    }
    glGenVertexArrays(1, &rp.array);
    glBindVertexArray(rp.array);
    glGenBuffers(1, &rp.buffer);
    glBindBuffer(GL_ARRAY_BUFFER, rp.buffer);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(Vertex)), vertices.data(), GL_STATIC_DRAW);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, x)));
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, u)));
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, light)));
    glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, fog)));
    for (GLuint a = 0; a < 4; ++a) glEnableVertexAttribArray(a);
    // Neighbouring primitives of one state share a call.
    std::vector<Batch> merged;
    for (const Batch& b : rp.inOrder) {
      if (!merged.empty() && Same(merged.back(), b) && merged.back().first + merged.back().count == b.first) {
        merged.back().count += b.count;
      } else {
        merged.push_back(b);
      }
    }
    rp.inOrder = std::move(merged);
    replays_.push_back(std::move(rp));
    Target(w.width, w.height);
  }

  // Runs replay `index` `frames` times; the shortest frame in seconds.
  // Sorting: 0 the renderer's order, 1 opaque sorted by state, 2 all.
  double Run(size_t index, int frames, bool bilinear, bool depth, int sorting) {
    Replay& rp = replays_[index];
    const std::vector<Batch> batches = Sorted(rp.inOrder, sorting);
    glBindFramebuffer(GL_FRAMEBUFFER, Target(rp.width, rp.height));
    glViewport(0, 0, rp.width, rp.height);
    glBindVertexArray(rp.array);
    for (GLuint t : textures_) {
      glBindTexture(GL_TEXTURE_2D, t);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, bilinear ? GL_LINEAR : GL_NEAREST);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, bilinear ? GL_LINEAR : GL_NEAREST);
    }
    for (GLuint p : programs_) {
      glUseProgram(p);
      glUniform2f(glGetUniformLocation(p, "screen"), float(rp.width), float(rp.height));
      glUniform1i(glGetUniformLocation(p, "image"), 0);
    }
    glBlendColor(0, 0, 0, 0.5f);
    glFinish();
    double best = 1e9;
    for (int f = 0; f < frames; ++f) {
      const auto start = std::chrono::steady_clock::now();
      glClearColor(rp.clear[0], rp.clear[1], rp.clear[2], 1);
      glClearDepth(1.0);
      if (depth) {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LESS);
      } else {
        glDisable(GL_DEPTH_TEST);
      }
      glClear(GL_COLOR_BUFFER_BIT | (depth ? GL_DEPTH_BUFFER_BIT : 0));
      int program = -1;
      GLuint texture = 0;
      int blend = -1;
      for (const Batch& b : batches) {
        if (program != int(b.keyed)) glUseProgram(programs_[program = int(b.keyed)]);
        if (texture != b.texture) glBindTexture(GL_TEXTURE_2D, texture = b.texture);
        if (blend != int(b.blend)) SetBlend(b.blend, depth), blend = int(b.blend);
        glDrawArrays(GL_TRIANGLES, b.first, b.count);
      }
      glFinish();
      best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
  }

 private:
  static bool Same(const Batch& a, const Batch& b) {
    return a.texture == b.texture && a.blend == b.blend && a.keyed == b.keyed;
  }
  static std::vector<Batch> Sorted(const std::vector<Batch>& in, int sorting) {
    std::vector<Batch> out = in;
    if (sorting == 0) return out;
    auto key = [](const Batch& b) { return std::make_tuple(int(b.blend), b.keyed, b.texture); };
    if (sorting == 1) {
      // Opaque first by state, then the blended in their order.
      std::stable_partition(out.begin(), out.end(), [](const Batch& b) { return b.blend == Blend::Opaque; });
      auto end = std::find_if(out.begin(), out.end(), [](const Batch& b) { return b.blend != Blend::Opaque; });
      std::stable_sort(out.begin(), end, [&](const Batch& a, const Batch& b) { return key(a) < key(b); });
    } else {
      std::stable_sort(out.begin(), out.end(), [&](const Batch& a, const Batch& b) { return key(a) < key(b); });
    }
    std::vector<Batch> merged;
    for (const Batch& b : out) {
      if (!merged.empty() && Same(merged.back(), b)) {
        // Sorted runs of one state are drawn as separate ranges of a call
        // each; merging them needs them adjacent in the buffer.
        if (merged.back().first + merged.back().count == b.first) {
          merged.back().count += b.count;
          continue;
        }
      }
      merged.push_back(b);
    }
    return merged;
  }
  static void SetBlend(Blend b, bool depth) {
    glDepthMask(b == Blend::Opaque || !depth ? GL_TRUE : GL_FALSE);
    switch (b) {
      case Blend::Opaque:
        glDisable(GL_BLEND);
        break;
      case Blend::Translucent:
        glEnable(GL_BLEND);
        glBlendEquation(GL_FUNC_ADD);
        glBlendFunc(GL_CONSTANT_ALPHA, GL_ONE_MINUS_CONSTANT_ALPHA);
        break;
      case Blend::Additive:
        glEnable(GL_BLEND);
        glBlendEquation(GL_FUNC_ADD);
        glBlendFunc(GL_ONE, GL_ONE);
        break;
      case Blend::Subtractive:
        glEnable(GL_BLEND);
        glBlendEquation(GL_FUNC_REVERSE_SUBTRACT);
        glBlendFunc(GL_ONE, GL_ONE);
        break;
    }
  }

  GLuint MakeTexture(int w, int h, const std::vector<uint8_t>& rgba) {
    GLuint t;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    textures_.push_back(t);
    return t;
  }

  // The entry's texels as RGBA (the palettised ones at full light), alpha
  // zero where the colour key drops a texel.
  GLuint TextureOf(const GraphicRecord& g, uint8_t index) {
    const auto key = std::make_pair(g.bytes, index);
    if (auto it = cache_.find(key); it != cache_.end()) return it->second;
    const TextureEntry t = g.Entry(index);
    std::vector<uint8_t> rgba(size_t(t.width) * t.height * 4);
    SpanTexture st{};
    if (!SpanTexture_Resolve(&st, g, t)) return cache_[key] = white_;
    const bool wide = t.flags & kTexture16Bit;
    for (uint32_t y = 0; y < t.height; ++y)
      for (uint32_t x = 0; x < t.width; ++x) {
        uint32_t texel, colour;
        if (wide) {
          uint16_t w16;
          std::memcpy(&w16, st.texels + y * kTextureRowBytes + 2 * x, 2);
          texel = colour = w16;
        } else {
          texel = st.texels[y * kTextureRowBytes + x];
          colour = st.palette[std::min(texel * 32 + 31, st.lastEntry)];
        }
        float c[3];
        Channels565(colour, c);
        uint8_t* out = &rgba[(size_t(y) * t.width + x) * 4];
        for (int k = 0; k < 3; ++k) out[k] = uint8_t(c[k] * 255);
        out[3] = (t.flags & kTextureColourKey) && texel == 0 ? 0 : 255;
      }
    return cache_[key] = MakeTexture(t.width, t.height, rgba);
  }

  void AddPrimitive(Replay& rp, std::vector<Vertex>& vertices, const Captured& c, float z, uint32_t order) {
    const bool quad = c.slot >= kSlotFirstQuad;
    const int kind = c.slot - (quad ? kSlotFirstQuad : kSlotFirstTriangle);
    const int n = quad ? 4 : 3;
    const PrimitiveLayout l = Primitive_Layout(kind, n);
    auto read32 = [&](uint32_t at) {
      uint32_t v;
      std::memcpy(&v, c.bytes + at, 4);
      return v;
    };
    uint32_t flags = read32(l.flags);
    GLuint texture = white_;
    Blend blend = (flags & kPrimitiveTranslucent) ? Blend::Translucent : Blend::Opaque;
    bool keyed = false;
    float base[3] = {1, 1, 1};
    float su = 1, sv = 1;
    if (Primitive_Textured(kind)) {
      const uint8_t* graphic;
      std::memcpy(&graphic, c.bytes + l.colour, sizeof graphic);
      if (!graphic) return;
      const GraphicRecord g{graphic};
      const uint8_t index = g.TextureIndex(flags & 1);
      if (index == kNoTexture) return;
      const TextureEntry t = g.Entry(index);
      texture = TextureOf(g, index);
      blend = (t.flags & kTextureAdditive)      ? Blend::Additive
              : (t.flags & kTextureSubtractive) ? Blend::Subtractive
              : (t.flags & kTextureTranslucent) ? Blend::Translucent
                                                : Blend::Opaque;
      keyed = t.flags & kTextureColourKey;
      su = 1.0f / 65536.0f;
      sv = 1.0f / 65536.0f;
    } else {
      Channels565(read32(l.colour) & 0xFFFF, base);
    }
    float fog[3] = {0, 0, 0};
    if (Primitive_HasFog(kind)) Channels565(read32(l.fogColour) & 0xFFFF, fog);
    Vertex v[4];
    for (int k = 0; k < n; ++k) {
      int16_t x, y;
      std::memcpy(&x, c.bytes + 8 * k, 2);
      std::memcpy(&y, c.bytes + 8 * k + 2, 2);
      Vertex& o = v[k];
      o.x = x;
      o.y = y;
      o.z = z;
      if (Primitive_HasCoordinates(kind)) {
        o.u = float(read32(l.textureCoordinates + 8 * k)) * su;
        o.v = float(read32(l.textureCoordinates + 8 * k + 4)) * sv;
      } else {
        o.u = (k == 1 || k == 2) ? 1.0f : 0.0f;
        o.v = (k >= 2) ? 1.0f : 0.0f;
      }
      const int mode = Primitive_LightMode(kind);
      for (int ch = 0; ch < 3; ++ch) {
        const float light = mode == 0 ? 1.0f : float(c.bytes[l.lights + (mode == 1 ? 0 : 4 * k) + ch]) / 128.0f;
        o.light[ch] = base[ch] * light;
      }
      o.light[3] = 1;
      for (int ch = 0; ch < 3; ++ch) o.fog[ch] = fog[ch];
      o.fog[3] = Primitive_HasFog(kind) ? float(c.bytes[l.fogAmounts + k]) / 255.0f : 0.0f;
    }
    const GLint first = GLint(vertices.size());
    const int corners[2][3] = {{0, 1, 2}, {0, 2, 3}};
    for (int tri = 0; tri < (quad ? 2 : 1); ++tri)
      for (int k : corners[tri]) vertices.push_back(v[k]);
    rp.inOrder.push_back({texture, blend, keyed, first, GLsizei(vertices.size()) - first, order});
  }

  GLuint Target(uint16_t width, uint16_t height) {
    const uint32_t key = uint32_t(width) << 16 | height;
    if (auto it = targets_.find(key); it != targets_.end()) return it->second;
    GLuint fb, colour, depth;
    glGenFramebuffers(1, &fb);
    glBindFramebuffer(GL_FRAMEBUFFER, fb);
    glGenRenderbuffers(1, &colour);
    glBindRenderbuffer(GL_RENDERBUFFER, colour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGB565, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    glGenRenderbuffers(1, &depth);
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
      std::fprintf(stderr, "framebuffer incomplete\n");
      std::exit(2);
    }
    return targets_[key] = fb;
  }

  EGLDisplay display_ = EGL_NO_DISPLAY;
  EGLContext context_ = EGL_NO_CONTEXT;
  std::string renderer_;
  GLuint programs_[2] = {0, 0};
  GLuint white_ = 0;
  std::vector<GLuint> textures_;
  std::map<std::pair<const uint8_t*, uint8_t>, GLuint> cache_;
  std::map<uint32_t, GLuint> targets_;
  std::vector<Replay> replays_;
};

// ---------------------------------------------------------------------------
// The two llvmpipe sides run in child processes, each with its own thread
// count and affinity; the parent asks them for timings between its own.

struct Request {
  int32_t workload;  // -1 ends the child
  int32_t frames;
  int32_t bilinear, depth, sorting;
};

struct Child {
  pid_t pid = -1;
  int toChild = -1, fromChild = -1;
  std::string name;
};

bool ReadAll(int fd, void* data, size_t bytes) {
  auto* p = static_cast<uint8_t*>(data);
  while (bytes) {
    const ssize_t n = read(fd, p, bytes);
    if (n <= 0) return false;
    p += n;
    bytes -= size_t(n);
  }
  return true;
}
bool WriteAll(int fd, const void* data, size_t bytes) {
  auto* p = static_cast<const uint8_t*>(data);
  while (bytes) {
    const ssize_t n = write(fd, p, bytes);
    if (n <= 0) return false;
    p += n;
    bytes -= size_t(n);
  }
  return true;
}

// Starts a replay child with LP_NUM_THREADS `threads` (0: llvmpipe's
// default, every processor), pinned to `cpu` when it is not -1.
Child StartChild(const std::vector<Workload>& workloads, int threads, int cpu) {
  int down[2], up[2];
  if (pipe(down) != 0 || pipe(up) != 0) std::exit(2);
  Child c;
  c.pid = fork();
  if (c.pid == 0) {
    close(down[1]);
    close(up[0]);
    if (cpu >= 0) {
      cpu_set_t set;
      CPU_ZERO(&set);
      CPU_SET(cpu, &set);
      sched_setaffinity(0, sizeof set, &set);
    }
    if (threads > 0) setenv("LP_NUM_THREADS", std::to_string(threads).c_str(), 1);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    setenv("GALLIUM_DRIVER", "llvmpipe", 1);
    GlSide gl;
    char name[256] = {};
    if (!gl.Open()) {
      WriteAll(up[1], name, sizeof name);
      _exit(1);
    }
    std::snprintf(name, sizeof name, "%s", gl.Name().c_str());
    for (const Workload& w : workloads) gl.Prepare(w);
    WriteAll(up[1], name, sizeof name);
    Request r;
    while (ReadAll(down[0], &r, sizeof r) && r.workload >= 0) {
      const double t = gl.Run(size_t(r.workload), r.frames, r.bilinear, r.depth, r.sorting);
      WriteAll(up[1], &t, sizeof t);
    }
    _exit(0);
  }
  close(down[0]);
  close(up[1]);
  c.toChild = down[1];
  c.fromChild = up[0];
  char name[256];
  if (!ReadAll(c.fromChild, name, sizeof name) || !name[0]) {
    c.pid = -1;
    return c;
  }
  c.name = name;
  return c;
}

double Ask(const Child& c, const Request& r) {
  double t = 0;
  if (!WriteAll(c.toChild, &r, sizeof r) || !ReadAll(c.fromChild, &t, sizeof t)) return NAN;
  return t;
}

void Stop(Child& c) {
  if (c.pid <= 0) return;
  const Request end{-1, 0, 0, 0, 0};
  WriteAll(c.toChild, &end, sizeof end);
  waitpid(c.pid, nullptr, 0);
  close(c.toChild);
  close(c.fromChild);
}

double OursMin(Workload& w, int frames) {
  double best = 1e9;
  for (int f = 0; f < frames; ++f) {
    const auto start = std::chrono::steady_clock::now();
    w.draw();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

struct Series {
  std::vector<double> times;
  double Min() const { return *std::min_element(times.begin(), times.end()); }
};

struct RatioStats {
  double ratio, low, high;
};
// The ratio of the minima, and the smallest and largest per-round ratio.
RatioStats Ratio(const Series& ours, const Series& theirs) {
  RatioStats s{ours.Min() / theirs.Min(), 1e9, 0};
  for (size_t k = 0; k < ours.times.size(); ++k) {
    const double r = ours.times[k] / theirs.times[k];
    s.low = std::min(s.low, r);
    s.high = std::max(s.high, r);
  }
  return s;
}

std::string Load() {
  double l[3] = {0, 0, 0};
  if (getloadavg(l, 3) < 0) return "?";
  char text[64];
  std::snprintf(text, sizeof text, "%.2f %.2f %.2f", l[0], l[1], l[2]);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 5, frames = 10;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--rounds=", 9) == 0) rounds = std::max(1, std::atoi(argv[i] + 9));
    if (std::strncmp(argv[i], "--frames=", 9) == 0) frames = std::max(1, std::atoi(argv[i] + 9));
  }

  // Scenes and workloads.
  FrameScene frame640(640, 480), frame1080(1920, 1080);
  Scene fill640(640, 480), fill1080(1920, 1080), small(640, 480);
  for (Scene* s : {&fill640, &fill1080, &small}) Catch_Try([&] { s->renderer->SetBufferSize(8u << 20); });
  struct Layers {
    std::vector<uint8_t> opaque, translucent, additive, keyed;
  } layers;
  fill640.Texture(layers.opaque, 0, 0, 256);
  fill640.Texture(layers.translucent, kTextureTranslucent, 0, 256);
  fill640.Texture(layers.additive, kTextureAdditive, 0, 256);
  fill640.Texture(layers.keyed, kTextureColourKey, 0, 256);
  constexpr int kLayers = 8;

  std::vector<Workload> workloads;
  auto add = [&](std::string name, Scene& s, std::function<void()> draw, double pixels) {
    workloads.push_back({std::move(name),
                         uint16_t(s.surface.Width()),
                         uint16_t(s.surface.Height()),
                         std::move(draw),
                         [&s] { return s.Checksum(); },
                         {},
                         pixels});
  };
  add(
      "frame 640x480", frame640.scene, [&] { frame640.Draw(); }, 640.0 * 480);
  add(
      "frame 1920x1080", frame1080.scene, [&] { frame1080.Draw(); }, 1920.0 * 1080);
  const std::pair<const char*, std::vector<uint8_t>*> fills[] = {{"opaque", &layers.opaque},
                                                                 {"translucent", &layers.translucent},
                                                                 {"additive", &layers.additive},
                                                                 {"keyed", &layers.keyed}};
  for (auto [name, graphic] : fills) {
    add(
        std::string(name) + " layers 640", fill640, [&fill640, graphic] { DrawLayers(fill640, *graphic, kLayers); },
        640.0 * 480 * kLayers);
    add(
        std::string(name) + " layers 1080", fill1080, [&fill1080, graphic] { DrawLayers(fill1080, *graphic, kLayers); },
        1920.0 * 1080 * kLayers);
  }
  add(
      "20000 triangles of 16 px", small, [&] { DrawTriangles(small, 20000, 16); }, 20000.0 * 16);
  add(
      "4000 triangles of 256 px", small, [&] { DrawTriangles(small, 4000, 256); }, 4000.0 * 256);

  std::vector<uint32_t> checksums;
  for (Workload& w : workloads) {
    std::vector<Captured> captured;
    Capture = &captured;
    // Every scene captures; only the one drawing adds records.
    Scene* scenes[] = {&frame640.scene, &frame1080.scene, &fill640, &fill1080, &small};
    for (Scene* s : scenes) s->renderer->SetTable(&CapturingTable);
    w.draw();
    for (Scene* s : scenes) s->renderer->SetTable(&SoftwareRendererTable);
    w.captured = std::move(captured);
    Capture = nullptr;
    w.draw();
    checksums.push_back(w.checksum());
  }

  const int processors = int(sysconf(_SC_NPROCESSORS_ONLN));
  Child one = StartChild(workloads, 1, processors - 1);
  Child all = StartChild(workloads, 0, -1);
  if (one.pid <= 0 || all.pid <= 0) {
    std::printf("bench_vs_gl: no OpenGL context on llvmpipe (EGL surfaceless); skipped\n");
    Stop(one);
    Stop(all);
    return 0;
  }
  std::printf("ours: the software renderer, one thread%s\n",
              Span_WidePixels() ? ", eight-pixel runs (AVX2)" : ", one-pixel loops");
  std::printf("llvmpipe: %s; one thread: LP_NUM_THREADS=1 pinned to cpu %d; all: %d processors\n", one.name.c_str(),
              processors - 1, processors);
  std::printf("rounds %d x %d frames, minimum frame times, load before: %s\n\n", rounds, frames, Load().c_str());

  // Per workload: ours, one thread (nearest, no z, our order), all threads
  // (bilinear and z, opaque sorted by state), all threads (bilinear and z,
  // everything sorted by state).
  struct Row {
    Series ours, one, allOpaque, allSorted;
  };
  std::vector<Row> results(workloads.size());
  for (int round = 0; round < rounds; ++round) {
    for (size_t i = 0; i < workloads.size(); ++i) {
      Workload& w = workloads[i];
      const int32_t n = int32_t(frames);
      results[i].ours.times.push_back(OursMin(w, frames));
      results[i].one.times.push_back(Ask(one, {int32_t(i), n, 0, 0, 0}));
      results[i].allOpaque.times.push_back(Ask(all, {int32_t(i), n, 1, 1, 1}));
      results[i].allSorted.times.push_back(Ask(all, {int32_t(i), n, 1, 1, 2}));
    }
  }
  Stop(one);
  Stop(all);

  std::printf("%-28s %9s %9s %9s %9s   %-20s %-20s %-20s %s\n", "work", "ours ms", "lp1 ms", "lpN ms", "lpN* ms",
              "ours/lp1 [spread]", "ours/lpN [spread]", "ours/lpN* [spread]", "ours Mpx/s");
  for (size_t i = 0; i < workloads.size(); ++i) {
    const Row& r = results[i];
    const RatioStats a = Ratio(r.ours, r.one), b = Ratio(r.ours, r.allOpaque), c = Ratio(r.ours, r.allSorted);
    char ra[32], rb[32], rc[32];
    std::snprintf(ra, sizeof ra, "%.3f [%.2f-%.2f]", a.ratio, a.low, a.high);
    std::snprintf(rb, sizeof rb, "%.3f [%.2f-%.2f]", b.ratio, b.low, b.high);
    std::snprintf(rc, sizeof rc, "%.3f [%.2f-%.2f]", c.ratio, c.low, c.high);
    std::printf("%-28s %9.3f %9.3f %9.3f %9.3f   %-20s %-20s %-20s %.0f\n", workloads[i].name.c_str(),
                r.ours.Min() * 1e3, r.one.Min() * 1e3, r.allOpaque.Min() * 1e3, r.allSorted.Min() * 1e3, ra, rb, rc,
                workloads[i].pixels / r.ours.Min() / 1e6);
  }
  std::printf(
      "\nlp1: llvmpipe one thread, nearest, no z, our order; lpN: all threads, bilinear and z, opaque sorted "
      "by state; lpN*: all threads, bilinear and z, everything sorted by state\n");
  std::printf("checksums:");
  for (size_t i = 0; i < workloads.size(); ++i) std::printf(" %s %08x;", workloads[i].name.c_str(), checksums[i]);
  std::printf("\nload after: %s\n", Load().c_str());
  return 0;
}
