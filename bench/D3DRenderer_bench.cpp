// The 3D-hardware renderer: the clipper alone, and the 18 triangle kinds
// drawn on the GL device (llvmpipe) at three sizes, inside the clip
// rectangle and across it. Each run of triangles ends with a read-back (a
// lock), so GL's queued work counts; times are wall-clock, as the device
// works on a thread of its own.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "kit/Windows/DDCalls/Direct3D.h"
#include "kit/Windows/Graph2D/D3DRenderer.h"
#include "kit/Windows/Graph2D/Polygon.h"
#include "kit/core/Catch.h"
#include "platform/Headless.h"
#include "platform/Window.h"
#include "platform/WindowShape.h"

namespace {

using platform::TLVertex;

// Two things are timed here: D3DRenderer::ClipPolygon alone on a bare surface, and whole draws
// through the renderer and device. For the draws, this type opens a headless 640 x 480 display,
// attaches a renderer and prepares a 16 x 16 texture. RunKinds builds its primitive records from
// that before timing starts, then replays the same records in every iteration. The constructor can
// stop early, so ok must be checked before anything is drawn, and the destructor copes with a
// display or renderer that was never made.
struct Scene {
  DDCallsDisplay display{};
  Renderer* renderer = nullptr;
  std::vector<uint8_t> memory = std::vector<uint8_t>(kTextureRowBytes * 16);
  std::vector<uint8_t> graphic = std::vector<uint8_t>(32 + 512);
  bool ok = false;

  Scene() {
    setenv("ZOLTARIC_PLATFORM", "headless", 1);
    platform::VideoDevice driver = platform::headless::DefaultVideoDriver();
    driver.desktop = {3840, 2160, 16};
    platform::headless::SetVideoDrivers({driver});
    platform::headless::SetWorkArea({0, 0, 3840, 2160});
    platform::CreateAppWindow("Frame", 328, 267);
    if (DDCallsModule_Open()) return;
    DDCallsOpenRecord record{};
    record.deviceChoice = 0xFFFFFFFFu;
    record.width = 640;
    record.height = 480;
    record.colourDepth = 16;
    record.bufferCount = 2;
    record.systemMemory = 1;
    record.direct3D = 1;
    record.window = platform::AppWindowId();
    // Catch_Try turns a throw into a Status that has to be released here; ok stays false.
    if (Status s = Catch_Try([&] { DDCalls_OpenDisplay(&display, record); })) {
      Status_Release(s);
      return;
    }
    renderer = new Renderer(RendererParams{&display, 16, 1, 0});
    renderer->SetTable(&D3DRendererTable);
    for (uint32_t y = 0; y < 16; ++y) {
      // Indices run from 1 to 4, never 0: x = 5, y = 3 gives 5 ^ 3 = 6, 6 & 3 = 2, so 3.
      for (uint32_t x = 0; x < 16; ++x) memory[y * kTextureRowBytes + x] = static_cast<uint8_t>(1 + ((x ^ y) & 3));
    }
    // A global now points into this object's buffer, so the destructor has to clear it.
    TextureMemory = {memory.data(), static_cast<uint32_t>(memory.size())};
    graphic[1] = 255;
    TextureEntry e{};
    // The block is laid out by hand: the texture entry at byte 4, then the palette at byte 32, 256
    // colours of two bytes, which fills the 544 bytes allocated.
    e.palette = 32;
    e.width = e.height = 16;
    std::memcpy(graphic.data() + 4, &e, sizeof e);
    for (uint32_t i = 0; i < 256; ++i) {
      // The product is cut to 16 bits, so from i = 11 the colours wrap: 11 * 6243 = 68673 becomes
      // 3137.
      const uint16_t c = static_cast<uint16_t>(i * 0x1863);
      std::memcpy(graphic.data() + 32 + 2 * i, &c, 2);
    }
    ok = true;
  }
  ~Scene() {
    delete renderer;
    // The link is set only for an open display, so a failed opening is not closed. The renderer,
    // which holds the display's address, has gone before it.
    if (display.link.next) DDCalls_CloseDisplay(&display);
    uint32_t handle;
    // Using the texture leaves its cache handle in the entry, at bytes 28 to 31 of the block, just
    // before the palette. It reads as zero if nothing textured was drawn.
    std::memcpy(&handle, graphic.data() + 4 + 24, 4);
    DDCalls_FreeTexture(handle);
    TextureMemory = {nullptr, 0};
    DDCallsModule_Close();
    platform::DestroyAppWindow();
  }
};

// Vertices differ only in position; depth, colours and texture coordinates are the same for all.
TLVertex V(float x, float y) { return {x, y, 0.5f, 1.0f / 64, 0xFF808080, 0xFF000000, 0.5f, 0.5f}; }

// Fans inside the clip rectangle, across one edge, across all four.
void BM_Clipper(benchmark::State& state) {
  DDCallsDisplay display{};
  platform::Surface surface(640, 480, platform::PixelFormat::Rgb565);
  // The display is set up over a plain surface in memory, so no window or 3D device takes part.
  DDCalls_InitDisplay(&display, &surface);
  Renderer r(RendererParams{&display, 16, 1, 0});
  const int which = static_cast<int>(state.range(0));
  const TLVertex fans[3][3] = {{V(10, 10), V(600, 20), V(300, 470)},
                               {V(-100, 10), V(600, 20), V(300, 470)},
                               {V(-100, -100), V(800, 240), V(300, 700)}};
  // Clipping can add corners, so the array has room for the most a polygon may end with, not just
  // the three passed in.
  TLVertex v[D3DRenderer::kMostVertices];
  int32_t kept = 0;
  for (auto _ : state) {
    // The clipper is handed a writable array, so each iteration starts from a fresh copy;
    // otherwise it could be given its own earlier result.
    std::memcpy(v, fans[which], sizeof fans[which]);
    kept += D3DRenderer::ClipPolygon(r, v, 3, 0);
    benchmark::DoNotOptimize(v);
  }
  benchmark::DoNotOptimize(kept);
  state.counters["fans/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Clipper)->Arg(0)->Arg(1)->Arg(2);

// 100 triangles (or quads) of one kind, of a side of range(1) pixels,
// inside (range(2) 0) or reaching past the left edge.
template <int Vertices>
void RunKinds(benchmark::State& state) {
  Scene scene;
  if (!scene.ok) return state.SkipWithError("no 3D display");
  const int kind = static_cast<int>(state.range(0));
  const int side = static_cast<int>(state.range(1));
  const bool clipped = state.range(2) != 0;
  constexpr int kTriangles = 100;
  std::vector<PrimitiveRecordWriter> records;
  for (int i = 0; i < kTriangles; ++i) {
    PrimitiveRecordWriter w(kind, Vertices);
    // Clipped shapes start half a side left of the edge: side 64 gives x from -32 to 32. Otherwise
    // the remainder keeps them inside: side 320 and i = 9 give x = 333 % 320 = 13 and a right edge
    // of 333. y stays inside in both cases. The side must be under 480, or the divisor is no
    // longer positive.
    const int16_t x = int16_t(clipped ? -side / 2 : (i * 37) % (640 - side)), y = int16_t((i * 53) % (480 - side));
    w.Vertex(0, x, y, 100).Vertex(1, int16_t(x + side), y, 120);
    if (Vertices == 4) {
      w.Vertex(2, int16_t(x + side), int16_t(y + side), 130).Vertex(3, x, int16_t(y + side), 140);
    } else {
      // The triangle covers half the square the quad fills, so at one side length the two rates
      // stand for different pixel counts.
      w.Vertex(2, x, int16_t(y + side), 140);
    }
    if (Primitive_Textured(kind)) {
      w.Graphic(scene.graphic.data());
    } else {
      w.Colour(0x7BEF);
    }
    const int lights = Primitive_LightMode(kind);
    for (int k = 0; k < Vertices; ++k) {
      // Mode 2 gives each vertex its own light; any other nonzero mode writes the single light 0
      // again with the same values.
      if (lights) w.Light(lights == 2 ? k : 0, 128, 100, 160);
      // The amounts are 0, 80, 160 and 240, so even the fourth vertex fits in a byte.
      if (Primitive_HasFog(kind)) w.FogAmount(k, uint8_t(k * 80));
      if (Primitive_HasCoordinates(kind)) w.Coordinates(k, uint32_t(k == 1 ? 65536 : 0), uint32_t(k == 2 ? 65536 : 0));
    }
    if (Primitive_HasFog(kind)) w.FogColour(0x8410);
    records.push_back(w);
  }
  for (auto _ : state) {
    Catch_Try([&] {
      for (auto& w : records) w.Draw(*scene.renderer);
      DDCalls_Lock(&scene.display);
    });
  }
  state.counters[Vertices == 3 ? "triangles/s" : "quads/s"] =
      benchmark::Counter(double(kTriangles) * state.iterations(), benchmark::Counter::kIsRate);
}
void BM_TriangleKinds(benchmark::State& state) { RunKinds<3>(state); }
void BM_QuadKinds(benchmark::State& state) { RunKinds<4>(state); }
// Every combination of kind, side and clipping is a run of its own, and each call builds and tears
// down a whole Scene outside the timed loop.
BENCHMARK(BM_QuadKinds)
    ->ArgsProduct({benchmark::CreateDenseRange(0, kPrimitiveKinds - 1, 1), {8, 64, 320}, {0, 1}})
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TriangleKinds)
    ->ArgsProduct({benchmark::CreateDenseRange(0, kPrimitiveKinds - 1, 1), {8, 64, 320}, {0, 1}})
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
