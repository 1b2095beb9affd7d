// The software renderer beside OpenGL on Mesa's CPU rasteriser (llvmpipe),
// in one run. Each workload is drawn through the renderer once with a
// capturing slot table; exactly the primitives it drew are replayed through
// OpenGL (EGL surfaceless, an RGB565 target, glFinish per frame) in two
// child processes: llvmpipe on one thread, and llvmpipe on every thread.
// Rounds alternate ours and the four OpenGL sides (each thread count in our
// order and batched by state); the table shows minimum frame times and the
// ratios of the minima (lower is ours faster), with the spread of the
// per-round ratios.
//
// Both sides do the same work: nearest texels, no depth buffer (ours has
// none), a shader of each primitive's own features, and the same fragments.
// The replay is moved by half a pixel so that OpenGL's pixel centres cover
// the pixels our scan converter covers; every row counts the fragments of
// both sides (ours through counting span rows, OpenGL's through
// GL_SAMPLES_PASSED, both outside the timed frames) and the run fails when
// they differ by more than 1 %. The batched side draws every run of one
// state with one call in state order: the same fragments in another order.
//
// Our side is one thread. The one-thread sides run on one core, chosen here
// (`--cpu=N`, default the last one the process may use): this process pins
// itself there and so does the one-thread child before llvmpipe starts its
// threads; the all-threads child keeps every processor.
#define GL_GLEXT_PROTOTYPES 1
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>
#include <dirent.h>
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
#include "kit/Windows/Graph2D/SpanTable.h"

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
// Counting: span rows that add the pixels each span writes, then run the
// real row. A keyed span writes the pixels whose texel is not 0: the opaque
// keyed row of the same shade (whose pixels do not depend on what lies
// below) draws it twice into a scratch row over two different colours, and
// a pixel is written where either pass changed it.

uint64_t Fragments = 0;
uint16_t CountScratch[4096];

constexpr int EffectiveShade(int index) {
  const int block = index / 12, requested = index % 4;
  return requested == kShadeFog && block >= kBlockAdditive ? kShadeGouraud : requested;
}

template <int Half, int Index>
void CountingSpan(Renderer& r, uint8_t* row, EdgeStepper* left, EdgeStepper* right) {
  const SpanRow* real = Half ? SpanTable16Bit : SpanTablePalettised;
  const uint32_t xl = uint32_t(left->w[0]) >> 16, xr = uint32_t(right->w[0]) >> 16;
  if (xr > xl) {
    if constexpr ((Index / 4) % 3 == kTextureKeyed) {
      const SpanRow& probe = real[SpanRowIndex(kBlockOpaque, kTextureKeyed, EffectiveShade(Index))];
      const uint16_t dither = r.ditherWord;
      const uint16_t marks[2] = {0x0001, 0xFFFE};
      std::vector<bool> written(xr - xl, false);
      for (uint16_t mark : marks) {
        std::fill(CountScratch, CountScratch + xr, mark);
        EdgeStepper l = *left, rt = *right;
        probe.Span(r, reinterpret_cast<uint8_t*>(CountScratch), &l, &rt);
        for (uint32_t x = xl; x < xr; ++x)
          if (CountScratch[x] != mark) written[x - xl] = true;
        r.ditherWord = dither;
      }
      Fragments += uint64_t(std::count(written.begin(), written.end(), true));
    } else {
      Fragments += xr - xl;
    }
  }
  real[Index].Span(r, row, left, right);
}

template <int Half, int... Indexes>
std::array<SpanRow, kSpanRowsPerHalf> CountingHalf(std::integer_sequence<int, Indexes...>) {
  const SpanRow* real = Half ? SpanTable16Bit : SpanTablePalettised;
  std::array<SpanRow, kSpanRowsPerHalf> rows{};
  ((rows[Indexes] = real[Indexes], rows[Indexes].Span = CountingSpan<Half, Indexes>, rows[Indexes].Rows = nullptr),
   ...);
  return rows;
}

// ---------------------------------------------------------------------------
// Workloads: what ours draws per frame, on a scene of its size.

struct Workload {
  std::string name;
  uint16_t width, height;
  std::function<void()> draw;  // one frame through the renderer
  std::function<uint32_t()> checksum;
  std::vector<Captured> captured;
  uint64_t fragments = 0;  // pixels ours writes per frame, clears aside
  Scene* scene = nullptr;  // whose texture memory its records name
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

// The legs of a right triangle of about `area` pixels: a triangle of legs n
// covers n (n + 1) / 2 pixels.
int Leg(int area) {
  int n = 1;
  while ((n + 1) * (n + 2) / 2 <= area || std::abs((n + 1) * (n + 2) / 2 - area) < std::abs(n * (n + 1) / 2 - area))
    ++n;
  return n;
}

// Textured gouraud triangles of about `area` pixels scattered over the
// screen, through the draw list.
void DrawTriangles(Scene& s, int count, int area) {
  Renderer& r = *s.renderer;
  s.Activate();
  r.Reset();
  r.ClearRows({0, 0, 0x3186, 0, int16_t(s.surface.Height())});
  const int leg = Leg(area);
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

// Palettised texels at column `at` of a scene's texture memory, a 256 x 256
// texture half of whose texels are 0 (keyed out) in 8 x 8 squares.
void KeyedTexels(Scene& s, uint32_t at) {
  for (uint32_t y = 0; y < 256; ++y)
    for (uint32_t x = 0; x < 256; ++x) s.memory[y * 2048 + at + x] = ((x / 8 + y / 8) & 1) ? 0 : s.memory[y * 2048 + x];
}

// ---------------------------------------------------------------------------
// The OpenGL replay.

struct Vertex {
  float x, y, u, v;
  float light[4];
  float fog[4];
};

enum class Blend { Opaque, Translucent, Additive, Subtractive };

// A shader's features.
enum Feature : int { kTextured = 1, kLit = 2, kFogged = 4, kKeyed = 8, kFeatureSets = 16 };

struct Batch {
  GLuint texture;
  Blend blend;
  int features;
  GLint first;
  GLsizei count;
};

struct Replay {
  GLuint buffer = 0, array = 0;
  uint16_t width = 0, height = 0;
  float clear[3] = {0, 0, 0};
  std::vector<Batch> inOrder, batched;
};

void Channels565(uint32_t c, float out[3]) {
  out[0] = float((c >> 11) & 31) / 31.0f;
  out[1] = float((c >> 5) & 63) / 63.0f;
  out[2] = float(c & 31) / 31.0f;
}

const char* kVertexShader = R"(
layout(location = 0) in vec2 position;
layout(location = 1) in vec2 coordinates;
layout(location = 2) in vec4 light;
layout(location = 3) in vec4 fog;
uniform vec2 screen;
#ifdef TEXTURED
out vec2 uv;
#endif
#ifdef LIT
out vec3 lit;
#endif
#ifdef FOGGED
out vec4 fogged;
#endif
void main() {
  gl_Position = vec4(position.x * 2.0 / screen.x - 1.0, 1.0 - position.y * 2.0 / screen.y, 0.0, 1.0);
#ifdef TEXTURED
  uv = coordinates;
#endif
#ifdef LIT
  lit = light.rgb;
#endif
#ifdef FOGGED
  fogged = fog;
#endif
}
)";
const char* kFragmentShader = R"(
#ifdef TEXTURED
in vec2 uv;
uniform sampler2D image;
#endif
#ifdef LIT
in vec3 lit;
#endif
#ifdef FOGGED
in vec4 fogged;
#endif
out vec4 colour;
void main() {
#ifdef TEXTURED
  vec4 t = texture(image, uv);
#ifdef KEYED
  if (t.a < 0.5) discard;
#endif
  vec3 c = t.rgb;
#ifdef LIT
  c *= lit;
#endif
#else
  vec3 c = lit;
#endif
#ifdef FOGGED
  c = mix(c, fogged.rgb, fogged.a);
#endif
  colour = vec4(c, 1.0);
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

GLuint Program(int features) {
  std::string defines = "#version 330 core\n";
  if (features & kTextured) defines += "#define TEXTURED\n";
  // Untextured primitives take their colour from the vertices.
  if ((features & kLit) || !(features & kTextured)) defines += "#define LIT\n";
  if (features & kFogged) defines += "#define FOGGED\n";
  if (features & kKeyed) defines += "#define KEYED\n";
  const GLuint p = glCreateProgram();
  glAttachShader(p, Compile(GL_VERTEX_SHADER, defines + kVertexShader));
  glAttachShader(p, Compile(GL_FRAGMENT_SHADER, defines + kFragmentShader));
  glLinkProgram(p);
  return p;
}

// The threads of this process.
std::vector<pid_t> Threads() {
  std::vector<pid_t> out;
  if (DIR* d = opendir("/proc/self/task")) {
    while (const dirent* e = readdir(d))
      if (e->d_name[0] != '.') out.push_back(pid_t(std::atoi(e->d_name)));
    closedir(d);
  }
  return out;
}

// Puts every thread of this process on `cpu`: some of Mesa's threads set
// their own affinity to every processor when they start, so inheriting the
// process's is not enough.
void PinThreads(int cpu) {
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  for (pid_t t : Threads()) sched_setaffinity(t, sizeof set, &set);
}

// The one-thread side's threads: how many, and how many run only on `cpu`.
std::string ThreadsOn(int cpu) {
  int threads = 0, pinned = 0;
  for (pid_t t : Threads()) {
    ++threads;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(t, sizeof set, &set) == 0 && CPU_COUNT(&set) == 1 && CPU_ISSET(cpu, &set)) ++pinned;
  }
  return std::to_string(threads) + " threads, " + std::to_string(pinned) + " of them only on cpu " +
         std::to_string(cpu);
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
    for (int f = 0; f < kFeatureSets; ++f) programs_[f] = Program(f);
    std::vector<uint8_t> white(4, 255);
    white_ = MakeTexture(1, 1, white);
    glGenQueries(1, &query_);
    return true;
  }
  const std::string& Name() const { return renderer_; }

  void Prepare(const Workload& w) {
    Replay rp;
    rp.width = w.width;
    rp.height = w.height;
    std::vector<Vertex> vertices;
    for (const Captured& c : w.captured) {
      if (c.slot == kSlotClearRows) {
        RowsRecord rows;
        std::memcpy(&rows, c.bytes, sizeof rows);
        Channels565(rows.colour, rp.clear);
        continue;
      }
      AddPrimitive(rp, vertices, c);
    }
    glGenVertexArrays(1, &rp.array);
    glBindVertexArray(rp.array);
    glGenBuffers(1, &rp.buffer);
    glBindBuffer(GL_ARRAY_BUFFER, rp.buffer);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, x)));
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, u)));
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, light)));
    glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, fog)));
    for (GLuint a = 0; a < 4; ++a) glEnableVertexAttribArray(a);
    vertexCount_ = vertices.size();
    vertices_ = std::move(vertices);
    rp.inOrder = Merged(rp.inOrder);
    rp.batched = Batched(rp.inOrder);  // uploads the buffer
    vertices_.clear();
    replays_.push_back(std::move(rp));
    Target(w.width, w.height);
  }

  // Runs replay `index` `frames` times, in our order or batched by state;
  // the shortest frame in seconds.
  double Run(size_t index, int frames, bool batched) {
    Replay& rp = Bind(index);
    const std::vector<Batch>& batches = batched ? rp.batched : rp.inOrder;
    double best = 1e9;
    for (int f = 0; f < frames; ++f) {
      const auto start = std::chrono::steady_clock::now();
      Frame(rp, batches);
      glFinish();
      best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
  }
  // The fragments one frame of replay `index` writes.
  uint64_t Count(size_t index, bool batched) {
    Replay& rp = Bind(index);
    glBeginQuery(GL_SAMPLES_PASSED, query_);
    Frame(rp, batched ? rp.batched : rp.inOrder);
    glEndQuery(GL_SAMPLES_PASSED);
    GLuint64 samples = 0;
    glGetQueryObjectui64v(query_, GL_QUERY_RESULT, &samples);
    return samples;
  }
  size_t Draws(size_t index, bool batched) const {
    return batched ? replays_[index].batched.size() : replays_[index].inOrder.size();
  }

 private:
  Replay& Bind(size_t index) {
    Replay& rp = replays_[index];
    glBindFramebuffer(GL_FRAMEBUFFER, Target(rp.width, rp.height));
    glViewport(0, 0, rp.width, rp.height);
    glBindVertexArray(rp.array);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    for (GLuint p : programs_) {
      glUseProgram(p);
      glUniform2f(glGetUniformLocation(p, "screen"), float(rp.width), float(rp.height));
      glUniform1i(glGetUniformLocation(p, "image"), 0);
    }
    glBlendColor(0, 0, 0, 0.5f);
    glFinish();
    return rp;
  }
  void Frame(const Replay& rp, const std::vector<Batch>& batches) {
    glClearColor(rp.clear[0], rp.clear[1], rp.clear[2], 1);
    glClear(GL_COLOR_BUFFER_BIT);
    int program = -1;
    GLuint texture = 0;
    int blend = -1;
    for (const Batch& b : batches) {
      if (program != b.features) glUseProgram(programs_[program = b.features]);
      if (texture != b.texture) glBindTexture(GL_TEXTURE_2D, texture = b.texture);
      if (blend != int(b.blend)) SetBlend(b.blend), blend = int(b.blend);
      glDrawArrays(GL_TRIANGLES, b.first, b.count);
    }
  }
  static bool Same(const Batch& a, const Batch& b) {
    return a.texture == b.texture && a.blend == b.blend && a.features == b.features;
  }
  // Neighbouring primitives of one state share a call.
  static std::vector<Batch> Merged(const std::vector<Batch>& in) {
    std::vector<Batch> merged;
    for (const Batch& b : in) {
      if (!merged.empty() && Same(merged.back(), b) && merged.back().first + merged.back().count == b.first) {
        merged.back().count += b.count;
      } else {
        merged.push_back(b);
      }
    }
    return merged;
  }
  // Every run of one state in state order, its vertices copied together so
  // that each state is one call.
  std::vector<Batch> Batched(const std::vector<Batch>& in) {
    std::vector<Batch> sorted = in;
    auto key = [](const Batch& b) { return std::make_tuple(int(b.blend), b.features, b.texture); };
    std::stable_sort(sorted.begin(), sorted.end(), [&](const Batch& a, const Batch& b) { return key(a) < key(b); });
    std::vector<Vertex> vertices;
    std::vector<Batch> out;
    GLint at = GLint(vertexCount_);
    for (const Batch& b : sorted) {
      vertices.insert(vertices.end(), vertices_.begin() + b.first, vertices_.begin() + b.first + b.count);
      Batch c = b;
      c.first = at;
      at += b.count;
      if (!out.empty() && Same(out.back(), c)) {
        out.back().count += c.count;
      } else {
        out.push_back(c);
      }
    }
    // The batched copy follows the in-order vertices in the same buffer.
    std::vector<Vertex> all(vertices_.begin(), vertices_.end());
    all.insert(all.end(), vertices.begin(), vertices.end());
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(all.size() * sizeof(Vertex)), all.data(), GL_STATIC_DRAW);
    return out;
  }
  static void SetBlend(Blend b) {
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
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    return t;
  }

  // The entry's texels as RGBA (the palettised ones at full light), alpha
  // zero where the colour key drops a texel.
  GLuint TextureOf(const GraphicRecord& g, uint8_t index) {
    const TextureEntry t = g.Entry(index);
    const auto key = std::make_tuple(g.bytes, index, t.texels);
    if (auto it = cache_.find(key); it != cache_.end()) return it->second;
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

  void AddPrimitive(Replay& rp, std::vector<Vertex>& vertices, const Captured& c) {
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
    int features = kLit;
    float base[3] = {1, 1, 1};
    float su = 1, sv = 1;
    const int mode = Primitive_LightMode(kind);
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
      features = kTextured | (mode ? kLit : 0) | ((t.flags & kTextureColourKey) ? kKeyed : 0);
      su = 1.0f / 65536.0f;
      sv = 1.0f / 65536.0f;
    } else {
      Channels565(read32(l.colour) & 0xFFFF, base);
    }
    float fog[3] = {0, 0, 0};
    if (Primitive_HasFog(kind)) {
      Channels565(read32(l.fogColour) & 0xFFFF, fog);
      features |= kFogged;
    }
    Vertex v[4];
    for (int k = 0; k < n; ++k) {
      int16_t x, y;
      std::memcpy(&x, c.bytes + 8 * k, 2);
      std::memcpy(&y, c.bytes + 8 * k + 2, 2);
      Vertex& o = v[k];
      // Ours fills row y from the sides' x at the row's top, pixels
      // floor(left) to floor(right) - 1; OpenGL fills the pixels whose
      // centres lie inside. Moved by (-1/2, +1/2), OpenGL's centres meet
      // the same pixels; 1/64 more to the right and 1/256 up keep centres
      // off the edges with integer ends (the larger step to the right holds
      // for sides up to four columns a row).
      o.x = float(x) - 0.5f + 1.0f / 64;
      o.y = float(y) + 0.5f - 1.0f / 256;
      if (Primitive_HasCoordinates(kind)) {
        o.u = float(read32(l.textureCoordinates + 8 * k)) * su;
        o.v = float(read32(l.textureCoordinates + 8 * k + 4)) * sv;
      } else {
        o.u = (k == 1 || k == 2) ? 1.0f : 0.0f;
        o.v = (k >= 2) ? 1.0f : 0.0f;
      }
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
    rp.inOrder.push_back({texture, blend, features, first, GLsizei(vertices.size()) - first});
  }

  GLuint Target(uint16_t width, uint16_t height) {
    const uint32_t key = uint32_t(width) << 16 | height;
    if (auto it = targets_.find(key); it != targets_.end()) return it->second;
    GLuint fb, colour;
    glGenFramebuffers(1, &fb);
    glBindFramebuffer(GL_FRAMEBUFFER, fb);
    glGenRenderbuffers(1, &colour);
    glBindRenderbuffer(GL_RENDERBUFFER, colour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGB565, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
      std::fprintf(stderr, "framebuffer incomplete\n");
      std::exit(2);
    }
    return targets_[key] = fb;
  }

  EGLDisplay display_ = EGL_NO_DISPLAY;
  EGLContext context_ = EGL_NO_CONTEXT;
  std::string renderer_;
  GLuint programs_[kFeatureSets] = {};
  GLuint white_ = 0, query_ = 0;
  std::map<std::tuple<const uint8_t*, uint8_t, uint32_t>, GLuint> cache_;
  std::map<uint32_t, GLuint> targets_;
  std::vector<Replay> replays_;
  // The workload being prepared: its in-order vertices.
  std::vector<Vertex> vertices_;
  size_t vertexCount_ = 0;
};

// ---------------------------------------------------------------------------
// The two llvmpipe sides run in child processes, each with its own thread
// count and affinity; the parent asks them for timings and fragment counts
// between its own runs.

struct Request {
  int32_t workload;  // -1 ends the child
  int32_t frames;    // 0: count the fragments of one frame
  int32_t batched;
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
// default, every processor) on the processors of `cpus`; `pinned` (or -1)
// names the one core it is meant to stay on, reported with its threads.
Child StartChild(const std::vector<Workload>& workloads, int threads, const cpu_set_t& cpus, int pinned) {
  int down[2], up[2];
  if (pipe(down) != 0 || pipe(up) != 0) std::exit(2);
  Child c;
  c.pid = fork();
  if (c.pid == 0) {
    close(down[1]);
    close(up[0]);
    // Before llvmpipe starts its threads, which inherit it.
    sched_setaffinity(0, sizeof cpus, &cpus);
    if (threads > 0)
      setenv("LP_NUM_THREADS", std::to_string(threads).c_str(), 1);
    else
      unsetenv("LP_NUM_THREADS");
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    setenv("GALLIUM_DRIVER", "llvmpipe", 1);
    GlSide gl;
    char name[256] = {};
    if (!gl.Open()) {
      WriteAll(up[1], name, sizeof name);
      _exit(1);
    }
    for (const Workload& w : workloads) {
      w.scene->Activate();
      gl.Prepare(w);
    }
    // One frame so that llvmpipe's threads exist when they are listed.
    if (!workloads.empty()) gl.Count(0, false);
    if (pinned >= 0) PinThreads(pinned);
    std::snprintf(name, sizeof name, "%s; %s", gl.Name().c_str(),
                  pinned >= 0 ? ThreadsOn(pinned).c_str() : "every processor");
    WriteAll(up[1], name, sizeof name);
    Request r;
    while (ReadAll(down[0], &r, sizeof r) && r.workload >= 0) {
      double answer[2];
      if (r.frames > 0) {
        answer[0] = gl.Run(size_t(r.workload), r.frames, r.batched);
        answer[1] = 0;
      } else {
        answer[0] = double(gl.Count(size_t(r.workload), r.batched));
        answer[1] = double(gl.Draws(size_t(r.workload), r.batched));
      }
      WriteAll(up[1], answer, sizeof answer);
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

// A frame time, or (frames 0) a fragment count and the calls it took.
std::pair<double, double> Ask(const Child& c, const Request& r) {
  double answer[2] = {NAN, NAN};
  if (!WriteAll(c.toChild, &r, sizeof r) || !ReadAll(c.fromChild, answer, sizeof answer)) return {NAN, NAN};
  return {answer[0], answer[1]};
}

void Stop(Child& c) {
  if (c.pid <= 0) return;
  const Request end{-1, 0, 0};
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
  int rounds = 5, frames = 10, cpu = -1;
  const char* only = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--ours=", 7) == 0) only = argv[i] + 7;
    if (std::strncmp(argv[i], "--rounds=", 9) == 0) rounds = std::max(1, std::atoi(argv[i] + 9));
    if (std::strncmp(argv[i], "--frames=", 9) == 0) frames = std::max(1, std::atoi(argv[i] + 9));
    if (std::strncmp(argv[i], "--cpu=", 6) == 0) cpu = std::atoi(argv[i] + 6);
  }
  // The processors this process may use; the one-thread sides take one.
  cpu_set_t every;
  CPU_ZERO(&every);
  sched_getaffinity(0, sizeof every, &every);
  if (cpu < 0 || !CPU_ISSET(cpu, &every))
    for (int k = 0; k < CPU_SETSIZE; ++k)
      if (CPU_ISSET(k, &every)) cpu = k;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(cpu, &one);

  // Scenes and workloads.
  FrameScene frame640(640, 480), frame1080(1920, 1080);
  Scene fill640(640, 480), fill1080(1920, 1080), small(640, 480);
  for (Scene* s : {&fill640, &fill1080, &small}) Catch_Try([&] { s->renderer->SetBufferSize(8u << 20); });
  constexpr uint32_t kKeyedTexels = 1024;  // beside the scenes' 8-bit and 16-bit texels
  KeyedTexels(fill640, kKeyedTexels);
  KeyedTexels(fill1080, kKeyedTexels);
  struct Layers {
    std::vector<uint8_t> opaque, translucent, additive, keyed;
  } layers;
  fill640.Texture(layers.opaque, 0, 0, 256);
  fill640.Texture(layers.translucent, kTextureTranslucent, 0, 256);
  fill640.Texture(layers.additive, kTextureAdditive, 0, 256);
  fill640.Texture(layers.keyed, kTextureColourKey, kKeyedTexels, 256);
  constexpr int kLayers = 8;

  std::vector<Workload> workloads;
  auto add = [&](std::string name, Scene& s, std::function<void()> draw) {
    workloads.push_back({std::move(name),
                         uint16_t(s.surface.Width()),
                         uint16_t(s.surface.Height()),
                         std::move(draw),
                         [&s] { return s.Checksum(); },
                         {},
                         0,
                         &s});
  };
  add("frame 640x480", frame640.scene, [&] { frame640.Draw(); });
  add("frame 1920x1080", frame1080.scene, [&] { frame1080.Draw(); });
  const std::pair<const char*, std::vector<uint8_t>*> fills[] = {{"opaque", &layers.opaque},
                                                                 {"translucent", &layers.translucent},
                                                                 {"additive", &layers.additive},
                                                                 {"keyed", &layers.keyed}};
  for (const auto& [name, layer] : fills) {
    // A lambda captures a variable, not a structured binding.
    std::vector<uint8_t>* graphic = layer;
    add(std::string(name) + " layers 640", fill640, [&fill640, graphic] { DrawLayers(fill640, *graphic, kLayers); });
    add(std::string(name) + " layers 1080", fill1080,
        [&fill1080, graphic] { DrawLayers(fill1080, *graphic, kLayers); });
  }
  // Named by the pixels each draws (the nearest right triangle to 16 and 256).
  auto pixels = [](int area) { return std::to_string(Leg(area) * (Leg(area) + 1) / 2); };
  add("20000 triangles of " + pixels(16) + " px", small, [&] { DrawTriangles(small, 20000, 16); });
  add("4000 triangles of " + pixels(256) + " px", small, [&] { DrawTriangles(small, 4000, 256); });

  // Each workload once with the capturing slots and the counting rows, then
  // once as measured, for its checksum.
  static const std::array<SpanRow, kSpanRowsPerHalf> countingPalettised =
      CountingHalf<0>(std::make_integer_sequence<int, kSpanRowsPerHalf>{});
  static const std::array<SpanRow, kSpanRowsPerHalf> countingWide =
      CountingHalf<1>(std::make_integer_sequence<int, kSpanRowsPerHalf>{});
  std::vector<uint32_t> checksums;
  for (Workload& w : workloads) {
    std::vector<Captured> captured;
    Capture = &captured;
    // Every scene captures; only the one drawing adds records.
    Scene* scenes[] = {&frame640.scene, &frame1080.scene, &fill640, &fill1080, &small};
    for (Scene* s : scenes) s->renderer->SetTable(&CapturingTable);
    const SpanHalves real = SpanTablesInUse;
    SpanTablesInUse = {countingPalettised.data(), countingWide.data()};
    Fragments = 0;
    w.draw();
    w.fragments = Fragments;
    SpanTablesInUse = real;
    for (Scene* s : scenes) s->renderer->SetTable(&SoftwareRendererTable);
    w.captured = std::move(captured);
    Capture = nullptr;
    w.draw();
    checksums.push_back(w.checksum());
  }

  // --ours=TEXT: only our side of the workloads whose name holds TEXT, on
  // the chosen core, with no OpenGL child (to profile ours alone).
  if (only) {
    sched_setaffinity(0, sizeof one, &one);
    for (Workload& w : workloads)
      if (w.name.find(only) != std::string::npos) {
        double best = 1e9;
        for (int k = 0; k < rounds; ++k) best = std::min(best, OursMin(w, frames));
        std::printf("%-26s %8.3f ms  %08x\n", w.name.c_str(), best * 1e3, w.checksum());
      }
    return 0;
  }
  Child lp1 = StartChild(workloads, 1, one, cpu);
  Child lpN = StartChild(workloads, 0, every, -1);
  if (lp1.pid <= 0 || lpN.pid <= 0) {
    std::printf("bench_vs_gl: no OpenGL context on llvmpipe (EGL surfaceless); skipped\n");
    Stop(lp1);
    Stop(lpN);
    return 0;
  }
  // Our side runs on the one-thread sides' core.
  sched_setaffinity(0, sizeof one, &one);
  std::printf("ours: the software renderer, one thread on cpu %d%s\n", cpu,
              Span_PixelRuns() == kSpanPixelsAvx512 ? ", eight-pixel runs (AVX2), unlit palettised rows 32 (AVX-512)"
              : Span_WidePixels()                   ? ", eight-pixel runs (AVX2)"
                                                    : ", one-pixel loops");
  std::printf("lp1: llvmpipe, LP_NUM_THREADS=1: %s\n", lp1.name.c_str());
  std::printf("lpN: llvmpipe, its default threads: %s (%d processors)\n", lpN.name.c_str(), CPU_COUNT(&every));
  std::printf("rounds %d x %d frames, minimum frame times, load before: %s\n\n", rounds, frames, Load().c_str());

  // The fragment counts, before any timing: every OpenGL side against ours.
  struct Counts {
    double inOrder, batched, allInOrder, allBatched, draws, batchedDraws;
  };
  std::vector<Counts> counts(workloads.size());
  bool countsAgree = true;
  for (size_t i = 0; i < workloads.size(); ++i) {
    Counts& c = counts[i];
    const int32_t n = int32_t(i);
    std::tie(c.inOrder, c.draws) = Ask(lp1, {n, 0, 0});
    std::tie(c.batched, c.batchedDraws) = Ask(lp1, {n, 0, 1});
    c.allInOrder = Ask(lpN, {n, 0, 0}).first;
    c.allBatched = Ask(lpN, {n, 0, 1}).first;
    const double ours = double(workloads[i].fragments);
    for (double gl : {c.inOrder, c.batched, c.allInOrder, c.allBatched})
      if (!(std::abs(gl - ours) <= 0.01 * ours)) countsAgree = false;
  }

  struct Row {
    Series ours, one, oneBatched, all, allBatched;
  };
  std::vector<Row> results(workloads.size());
  for (int round = 0; round < rounds; ++round) {
    for (size_t i = 0; i < workloads.size(); ++i) {
      Workload& w = workloads[i];
      const int32_t n = int32_t(i), f = int32_t(frames);
      results[i].ours.times.push_back(OursMin(w, frames));
      results[i].one.times.push_back(Ask(lp1, {n, f, 0}).first);
      results[i].oneBatched.times.push_back(Ask(lp1, {n, f, 1}).first);
      results[i].all.times.push_back(Ask(lpN, {n, f, 0}).first);
      results[i].allBatched.times.push_back(Ask(lpN, {n, f, 1}).first);
    }
  }
  Stop(lp1);
  Stop(lpN);

  auto ratio = [](const Series& a, const Series& b) {
    const RatioStats s = Ratio(a, b);
    char text[40];
    std::snprintf(text, sizeof text, "%.3f [%.2f-%.2f]", s.ratio, s.low, s.high);
    return std::string(text);
  };
  std::printf("%-26s %8s %8s %8s %8s %8s  %-18s %-18s %-18s %-18s\n", "work", "ours ms", "lp1 ms", "lp1b ms", "lpN ms",
              "lpNb ms", "ours/lp1", "ours/lp1b", "ours/lpN", "ours/lpNb");
  for (size_t i = 0; i < workloads.size(); ++i) {
    const Row& r = results[i];
    std::printf("%-26s %8.3f %8.3f %8.3f %8.3f %8.3f  %-18s %-18s %-18s %-18s\n", workloads[i].name.c_str(),
                r.ours.Min() * 1e3, r.one.Min() * 1e3, r.oneBatched.Min() * 1e3, r.all.Min() * 1e3,
                r.allBatched.Min() * 1e3, ratio(r.ours, r.one).c_str(), ratio(r.ours, r.oneBatched).c_str(),
                ratio(r.ours, r.all).c_str(), ratio(r.ours, r.allBatched).c_str());
  }
  std::printf("\nfragments per frame (ours; OpenGL in order, batched, all threads in order, batched) and calls\n");
  for (size_t i = 0; i < workloads.size(); ++i) {
    const Counts& c = counts[i];
    const double ours = double(workloads[i].fragments);
    double worst = 0;
    for (double gl : {c.inOrder, c.batched, c.allInOrder, c.allBatched})
      worst = std::max(worst, ours > 0 ? std::abs(gl - ours) / ours : (gl > 0 ? 1.0 : 0.0));
    std::printf("%-26s %10.0f; %10.0f %10.0f %10.0f %10.0f  %+6.2f %%%s  calls %.0f / %.0f\n",
                workloads[i].name.c_str(), ours, c.inOrder, c.batched, c.allInOrder, c.allBatched, 100 * worst,
                worst > 0.01 ? "  FAILS" : "", c.draws, c.batchedDraws);
  }
  std::printf(
      "\nlp1: llvmpipe one thread on ours' core, our order; lp1b: the same, batched by state; lpN and lpNb: "
      "llvmpipe's default threads, every processor; nearest texels, no depth buffer, the same fragments\n");
  std::printf("checksums:");
  for (size_t i = 0; i < workloads.size(); ++i) std::printf(" %s %08x;", workloads[i].name.c_str(), checksums[i]);
  std::printf("\nload after: %s\n", Load().c_str());
  if (!countsAgree) {
    std::printf("bench_vs_gl: fragment counts differ by more than 1 %% on a row\n");
    return 1;
  }
  return 0;
}
