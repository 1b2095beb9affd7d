// Sample level 22's landscape drawn by the software renderer into a
// headless 16-bit frame, at 640 x 480 and 1920 x 1080, with fine and coarse
// cells: the time of Landscape_Draw, of the flush and of both, the commands
// and cells queued per frame, and a checksum of the frame's pixels.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "DataBuilder.h"
#include "bench/SampleWorld.h"
#include "game/base/DrawContext.h"
#include "game/base/Settings.h"
#include "game/landscape/DynamicLight.h"
#include "game/landscape/Landscape.h"
#include "game/landscape/LandscapeRender.h"
#include "game/objects/Objtable.h"
#include "game/resources/GameResources.h"
#include "game/world/Level.h"
#include "game/world/World.h"
#include "kit/Windows/Graph2D/Renderer.h"
#include "kit/core/App.h"
#include "kit/core/Catch.h"
#include "kit/core/Preload.h"
#include "kit/core/Resource.h"
#include "kit/model/ModelRender.h"

namespace {

uint64_t Commands = 0, Cells = 0;
void Count(int32_t, int slot, const uint8_t*) {
  ++Commands;
  // Quads are cells; the cut triangles of one cell come in ones and twos.
  if (slot >= kSlotFirstQuad) ++Cells;
}

void BM_LandscapeDraw(benchmark::State& state) {
  const auto width = static_cast<uint32_t>(state.range(0)), height = static_cast<uint32_t>(state.range(1));
  const bool fine = state.range(2) != 0;
  BenchSampleWorld sample("landscape-draw");
  LandscapeRender_Open();
  Catch_Try([] { Preload_LoadOverlay(48); });
  Catch_Try([] { Preload_LoadOverlay(32); });
  Level_Start();
  Landscape_SetDetail(fine ? 1 : 0);
  Game_SetCurrentShade(Resource_Entry(ResourceTable::Shade, 50));
  Settings_Word(kSettingDynamicLighting) = 1;

  BenchFrame frame(width, height);
  Renderer* renderer = frame.renderer;

  // Along the river valley, the default fog end.
  ProjectionOps projection = DefaultProjectionOps;
  Landscape_SetupView(projection);
  const float yaw = 5 * float(M_PI) / 180, pitch = 7 * float(M_PI) / 180;
  Matrix m;
  m.SetFromAxes({std::sin(yaw) * std::cos(pitch), -std::sin(pitch), std::cos(yaw) * std::cos(pitch)}, {0, 1, 0}, 0);
  RenderView view{};
  view.drawList = renderer;
  view.camera = {{-17600, 1100, -7000}, m};
  view.projection = &projection;
  view.fogStart = 2560;
  view.fogEnd = 10240;
  SetBenchViewState(view, width, height);
  DynamicLight_Clear();
  DynamicLight_SetOrigin(-17600, -7000 + 3840);
  DynamicLight_Add(-17600, -7000 + 2000, 1500, 0x00203040u);

  LandscapeRender_Tap = Count;
  double drawSeconds = 0, flushSeconds = 0;
  using Clock = std::chrono::steady_clock;
  for (auto _ : state) {
    Commands = Cells = 0;
    renderer->Reset();
    const auto t0 = Clock::now();
    Catch_Try([&] { Landscape_Draw(renderer, view, 100); });
    const auto t1 = Clock::now();
    Catch_Try([&] { renderer->Flush(); });
    const auto t2 = Clock::now();
    drawSeconds += std::chrono::duration<double>(t1 - t0).count();
    flushSeconds += std::chrono::duration<double>(t2 - t1).count();
  }
  LandscapeRender_Tap = nullptr;
  const double n = double(state.iterations());
  state.counters["draw_ms"] = 1000 * drawSeconds / n;
  state.counters["flush_ms"] = 1000 * flushSeconds / n;
  state.counters["frame_ms"] = 1000 * (drawSeconds + flushSeconds) / n;
  state.counters["commands"] = double(Commands);
  state.counters["cells"] = double(Cells);
  state.counters["checksum"] = double(frame.Checksum());

  Level_Stop();
  LandscapeRender_Close();
}
BENCHMARK(BM_LandscapeDraw)
    ->ArgNames({"width", "height", "fine"})
    ->Args({640, 480, 1})
    ->Args({640, 480, 0})
    ->Args({1920, 1080, 1})
    ->Args({1920, 1080, 0})
    ->Unit(benchmark::kMillisecond);

}  // namespace
