// The software renderer's 2-D operations at 640 x 480.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "GraphicRecordWriter.h"
#include "kit/Windows/Graph2D/Renderer.h"
#include "kit/core/Catch.h"

namespace {

// Builds the frame that each benchmark here draws into: a 5-6-5 surface, a display over it and a
// renderer on that display. Each benchmark makes its own before its timed loop, so none of this
// setup is measured.
struct Scene {
  platform::Surface surface{640, 480, platform::PixelFormat::Rgb565};
  DDCallsDisplay display{};
  Renderer* renderer = nullptr;
  std::vector<uint8_t> textures = std::vector<uint8_t>(2048 * 64 + 512, 1);
  // The record, then its palette of 256 colours.
  std::vector<uint8_t> graphic;

  explicit Scene(uint16_t textureFlags = 0) {
    DDCalls_InitDisplay(&display, &surface);
    Catch_Try([&] { renderer = Graph2D_CreateRenderer({&display, 16, 0, 0}); });
    // Locked once and left so, which keeps the cost of locking out of the timings.
    Catch_Try([&] { DDCalls_Lock(&display); });
    // A global view into this scene's own vector: sprites may be drawn only while the scene lives,
    // and a second scene would redirect it.
    TextureMemory = {textures.data(), uint32_t(textures.size())};
    const TextureEntry entry{0, 0, textureFlags, 0, 0, 32, 64, 64, 0, 0};
    const std::vector<uint8_t> palette(512, 1);
    graphic = databuilder::GraphicRecordWriter().Entry(entry).Tail(palette.data(), palette.size()).Bytes();
  }
  ~Scene() { Graph2D_DeleteRenderer(renderer); }
};

void BM_FillSpan(benchmark::State& state) {
  Scene s;
  for (auto _ : state)
    for (int y = 0; y < 480; ++y) s.renderer->FillSpan(0, y, 640, 0x1234);
  // One iteration is a whole frame, 640 * 480 = 307200 pixels, so the item rate reads as pixels
  // per second.
  state.SetItemsProcessed(state.iterations() * 640 * 480);
}
BENCHMARK(BM_FillSpan);

void BM_ClearRows(benchmark::State& state) {
  Scene s;
  for (auto _ : state) Catch_Try([&] { s.renderer->ClearRows({0, 0, 0x1234, 0, 480}); });
  state.SetItemsProcessed(state.iterations() * 640 * 480);
}
BENCHMARK(BM_ClearRows);

void BM_BlendRows(benchmark::State& state) {
  Scene s;
  for (auto _ : state) s.renderer->BlendRows({0, 0, 0x1234, 0, 480});
  state.SetItemsProcessed(state.iterations() * 640 * 480);
}
BENCHMARK(BM_BlendRows);

void BM_DrawLine(benchmark::State& state) {
  Scene s;
  int i = 0;
  for (auto _ : state) {
    // The end points vary by line: i = 20 gives x = 100, y = 100, a line from (100, 0) to (539,
    // 100). The pairs repeat after 1920 lines.
    const int16_t x = int16_t(i * 37 % 640), y = int16_t(i * 53 % 480);
    Catch_Try([&] { s.renderer->DrawLine({{{x, 0, 0}, {int16_t(639 - x), y, 0}}, 0, 0xFFFF, 0, {0, 0}}); });
    ++i;
  }
}
BENCHMARK(BM_DrawLine);

void BM_DrawLineFog(benchmark::State& state) {
  Scene s;
  int i = 0;
  for (auto _ : state) {
    // The same end points as in BM_DrawLine, so the two times compare directly.
    const int16_t x = int16_t(i * 37 % 640), y = int16_t(i * 53 % 480);
    Catch_Try([&] { s.renderer->DrawLineFog({{{x, 0, 0}, {int16_t(639 - x), y, 0}}, 0, 0xF800, 0x001F, {0, 255}}); });
    ++i;
  }
}
BENCHMARK(BM_DrawLineFog);

void BM_DrawSprite(benchmark::State& state) {
  // The benchmark's argument becomes the texture flags in the graphic's entry.
  Scene s(uint16_t(state.range(0)));
  for (auto _ : state) Catch_Try([&] { s.renderer->DrawSprite({100, 100, 0, 0, s.graphic.data()}); });
  state.SetItemsProcessed(state.iterations() * 64 * 64);
}
BENCHMARK(BM_DrawSprite)->Arg(0)->Arg(kTextureColourKey)->Arg(kTextureColourKey | kTextureTranslucent);

}  // namespace
