// The level's own pages as the game makes them, each frame the page's
// update, draw and present, on a headless 16-bit display at 640 x 480 and
// 1920 x 1080 (the bench's own data turns the sample's last display record
// into 1920 x 1080), on the sample set: the map page over the level's
// overview. Reported in microseconds per frame, with the page's kind.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "LevelFrame.h"
#include "game/frontend/GameFlow.h"
#include "game/frontend/Screen.h"
#include "kit/Windows/Display/Display.h"
#include "kit/Windows/Graph2D/Renderer.h"
#include "kit/core/Catch.h"

namespace {

constexpr int32_t kStep = 20000;

// The sample's first level started, then the page of the mode.
struct PageFrame : GameSession {
  Screen* page = nullptr;

  PageFrame(int resolution, int32_t mode)
      : GameSession(levelbench::WriteBenchSet(BenchFolder("level-screens")), levelbench::kResolutions[resolution][0],
                    levelbench::kResolutions[resolution][1], levelbench::kResolutions[resolution][2],
                    levelbench::BenchDriver()) {
    Catch_Try([&] {
      flow->RequestMode(kModeLevelStart);
      flow->ApplyModeChange();
      flow->RequestMode(kModeLevel);
      flow->ApplyModeChange();
      flow->world.Tick(kStep, kStep);
      flow->RequestMode(mode);
      flow->ApplyModeChange();
    });
    page = static_cast<Screen*>(flow->gameScreens.head.next->owner);
  }
  void Frame() {
    Catch_Try([&] {
      page->Update(kStep, kStep);
      page->Draw(display);
      page->Present(display);
    });
  }
};

void Report(benchmark::State& state, PageFrame& f) {
  state.counters["width"] = f.display->GetWidth();
  state.counters["height"] = f.display->GetHeight();
  state.counters["kind"] = f.page->GetKind();
}

void BM_MapPage(benchmark::State& state) {
  PageFrame f(static_cast<int>(state.range(0)), kModeMap);
  // A second of frames first: the legend past its start.
  for (int i = 0; i < 50; ++i) f.Frame();
  for (auto _ : state) f.Frame();
  Report(state, f);
}
BENCHMARK(BM_MapPage)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
