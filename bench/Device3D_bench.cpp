// The OpenGL 3D device on llvmpipe through the display layer: batched and
// state-changing textured fans, fill rate, and frames that switch between
// CPU drawing and the device. Every run ends in a lock, so GL's queued work
// and the read-back count.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "kit/Windows/DDCalls/Direct3D.h"
#include "kit/Windows/Graph2D/Texture.h"
#include "kit/core/Catch.h"
#include "platform/Headless.h"
#include "platform/Window.h"
#include "platform/WindowShape.h"

namespace {

using platform::TLVertex;

// An open 3D display of the size, on the GL device, with a 16 x 16 texture
// resident in the cache.
struct Scene {
  DDCallsDisplay display{};
  std::vector<uint8_t> memory = std::vector<uint8_t>(kTextureRowBytes * 16);
  std::vector<uint8_t> graphic = std::vector<uint8_t>(32 + 512);
  bool ok = false;

  Scene(uint32_t width, uint32_t height) {
    setenv("ZOLTARIC_PLATFORM", "headless", 1);
    platform::VideoDevice driver = platform::headless::DefaultVideoDriver();
    driver.desktop = {3840, 2160, 16};
    platform::headless::SetVideoDrivers({driver});
    platform::headless::SetWorkArea({0, 0, 3840, 2160});
    platform::CreateAppWindow("Frame", 328, 267);
    if (DDCallsModule_Open()) return;
    DDCallsOpenRecord record{};
    record.deviceChoice = 0xFFFFFFFFu;
    record.width = static_cast<uint16_t>(width);
    record.height = static_cast<uint16_t>(height);
    record.colourDepth = 16;
    record.bufferCount = 2;
    record.systemMemory = 1;
    record.direct3D = 1;
    record.window = platform::AppWindowId();
    if (Status s = Catch_Try([&] { DDCalls_OpenDisplay(&display, record); })) {
      Status_Release(s);
      return;
    }
    for (uint32_t y = 0; y < 16; ++y) {
      for (uint32_t x = 0; x < 16; ++x) memory[y * kTextureRowBytes + x] = static_cast<uint8_t>(1 + ((x ^ y) & 3));
    }
    TextureMemory = {memory.data(), static_cast<uint32_t>(memory.size())};
    graphic[1] = 255;
    TextureEntry e{};
    e.palette = 32;
    e.width = e.height = 16;
    std::memcpy(graphic.data() + 4, &e, sizeof e);
    for (uint32_t i = 0; i < 256; ++i) {
      const uint16_t c = static_cast<uint16_t>(i * 0x1863);
      std::memcpy(graphic.data() + 32 + 2 * i, &c, 2);
    }
    ok = true;
  }
  ~Scene() {
    if (display.link.next) DDCalls_CloseDisplay(&display);
    uint32_t handle;
    std::memcpy(&handle, graphic.data() + 4 + 24, 4);
    DDCalls_FreeTexture(handle);
    TextureMemory = {nullptr, 0};
    DDCallsModule_Close();
    platform::DestroyAppWindow();
  }
  const TextureCacheRecord& Texture() {
    Status_Throw(DDCalls_UseTexture(graphic.data(), 0));
    uint32_t handle;
    std::memcpy(&handle, graphic.data() + 4 + 24, 4);
    return *DDCalls_TextureRecord(handle);
  }
};

void Fan(float x, float y, float w, float h, uint32_t colour, const TextureCacheRecord* t) {
  const float u0 = t ? t->uMin : 0, v0 = t ? t->vMin : 0, u1 = t ? t->uMax : 0, v1 = t ? t->vMax : 0;
  const TLVertex fan[4] = {{x, y, 0.5f, 1, colour, 0xFF000000, u0, v0},
                           {x + w, y, 0.5f, 1, colour, 0xFF000000, u1, v0},
                           {x + w, y + h, 0.5f, 1, colour, 0xFF000000, u1, v1},
                           {x, y + h, 0.5f, 1, colour, 0xFF000000, u0, v1}};
  DDCalls_Device->DrawPrimitive(platform::kPrimitiveTriangleFan, platform::kVertexTypeTL, fan, 4, 0x1C);
}

// 16 x 16 textured fans across a 640 x 480 target; with range(0) set, a
// state change between fans ends each batch.
void BM_TexturedFans(benchmark::State& state) {
  Scene scene(640, 480);
  if (!scene.ok) return state.SkipWithError("no 3D display");
  const bool change = state.range(0) != 0;
  constexpr int kFans = 1000;
  for (auto _ : state) {
    Catch_Try([&] {
      DDCalls_BeginScene(&scene.display);
      const TextureCacheRecord& t = scene.Texture();
      for (int i = 0; i < kFans; ++i) {
        if (change) DDCalls_Device->SetRenderState(platform::rs::ZWriteEnable, i & 1);
        Fan(float((i * 37) % 620), float((i * 53) % 460), 16, 16, 0xFFFFFFFF, &t);
      }
      DDCalls_Lock(&scene.display);
    });
  }
  state.counters["fans/s"] = benchmark::Counter(double(kFans) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TexturedFans)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// Target-sized fans, opaque (range(0) 0) and blended.
void BM_FillRate(benchmark::State& state) {
  Scene scene(640, 480);
  if (!scene.ok) return state.SkipWithError("no 3D display");
  constexpr int kFans = 20;
  const uint32_t colour = state.range(0) ? 0x80FF8040u : 0xFFFF8040u;
  for (auto _ : state) {
    Catch_Try([&] {
      DDCalls_BeginScene(&scene.display);
      DDCalls_Device->SetRenderState(platform::rs::ZEnable, 0);
      for (int i = 0; i < kFans; ++i) Fan(0, 0, 640, 480, colour, nullptr);
      DDCalls_Lock(&scene.display);
    });
  }
  state.counters["Mpixels/s"] =
      benchmark::Counter(640.0 * 480.0 * kFans * state.iterations() / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FillRate)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// A frame of N switches: a 16-row band blended by the CPU under a lock of
// its rows, then a fan by the device; the frame ends in a lock. The cost of
// a switch is the frame's time less that of N = 0, over N. The GL work runs
// on the device's own thread: times are wall-clock.
void BM_CpuDeviceSwitches(benchmark::State& state) {
  const uint32_t width = static_cast<uint32_t>(state.range(0)), height = static_cast<uint32_t>(state.range(1));
  const int switches = static_cast<int>(state.range(2));
  Scene scene(width, height);
  if (!scene.ok) return state.SkipWithError("no 3D display");
  for (auto _ : state) {
    Catch_Try([&] {
      DDCallsDisplay* d = &scene.display;
      DDCalls_Clear(d, 0);
      for (int i = 0; i < switches; ++i) {
        const uint32_t top = (static_cast<uint32_t>(i) * 37) % (height - 16);
        DDCalls_Lock(d, top, top + 16);
        for (uint32_t y = top; y < top + 16; ++y) {
          auto* row = reinterpret_cast<uint16_t*>(d->frameBuffer + y * d->pitch);
          for (uint32_t x = 0; x < width; ++x) row[x] = static_cast<uint16_t>((row[x] >> 1) & 0x7BEF);
        }
        DDCalls_BeginScene(d);
        Fan(float(i * 8 % (width - 32)), float(i * 8 % (height - 32)), 32, 32, 0xFFFFFFFF, nullptr);
      }
      DDCalls_Lock(d);
    });
  }
  state.counters["switches"] = switches;
}
BENCHMARK(BM_CpuDeviceSwitches)
    ->ArgsProduct({{640}, {480}, {0, 1, 4, 16}})
    ->ArgsProduct({{1920}, {1080}, {0, 1, 4, 16}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
