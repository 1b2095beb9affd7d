// The level's own pages as the game makes them, each frame the page's
// update, draw and present, on a headless 16-bit display at 640 x 480 and
// 1920 x 1080 (the bench's own data turns the sample's last display record
// into 1920 x 1080), on the sample set: level 19's intro with all five
// insets open and the camera's feed on, the results of level 18 with all
// three pages open, the credits after level 19 with their rows scrolling,
// and the map page over level 22's overview. Reported in microseconds per
// frame (one core, the software renderer), with the page's kind.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "LevelFrame.h"
#include "game/base/DrawContext.h"
#include "game/frontend/GameFlow.h"
#include "game/frontend/LevelIntroScreen.h"
#include "game/frontend/LevelResultsScreen.h"
#include "game/frontend/Screen.h"
#include "kit/Windows/Display/Display.h"
#include "kit/core/Catch.h"

namespace {

constexpr int32_t kStep = 20000;

// The page of the mode over the level: mode 3 is the level's intro; the
// others follow the level started, mode 8 as the level is left for next.
struct PageFrame : GameSession {
  Screen* page = nullptr;

  PageFrame(int resolution, uint32_t level, int32_t mode, uint32_t next = 0)
      : GameSession(levelbench::WriteBenchSet(BenchFolder("level-screens")), levelbench::kResolutions[resolution][0],
                    levelbench::kResolutions[resolution][1], levelbench::kResolutions[resolution][2],
                    levelbench::BenchDriver()) {
    // The view record the pages' models are drawn through takes its tables
    // from here; the game's shell completes it as its modules open, the
    // session does not, and without them no model of a page draws.
    InsetViewTemplate_Complete();
    Catch_Try([&] {
      flow->world.level.requestedLevel = level;
      flow->RequestMode(kModeLevelStart);
      flow->ApplyModeChange();
      if (mode == kModeLevelStart) return;
      flow->changePending = 0;
      flow->RequestMode(kModeLevel);
      flow->ApplyModeChange();
      flow->world.Tick(kStep, kStep);
      if (mode == kModeResults) flow->world.level.requestedLevel = next;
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
    // A page's request to leave is not carried out: the bench stays on it.
    flow->changePending = 0;
  }
  void Run(benchmark::State& state) {
    for (auto _ : state) Frame();
    state.counters["width"] = display->GetWidth();
    state.counters["height"] = display->GetHeight();
    state.counters["kind"] = page->GetKind();
  }
};

void BM_IntroAllInsets(benchmark::State& state) {
  PageFrame f(static_cast<int>(state.range(0)), 19, kModeLevelStart);
  auto* intro = dynamic_cast<LevelIntroScreen*>(f.page);
  if (!intro) {
    state.SkipWithError("no intro page");
    return;
  }
  // Into the script until its model is chosen, then every inset held open
  // and the feed on.
  for (int i = 0; i < 3000 && !intro->model.bytes; ++i) f.Frame();
  auto open = [&] {
    for (InsetView& inset : intro->insets) {
      inset.state = inset.targetState = 2;
      inset.timer = 0;
    }
    intro->feedOff = 0;
  };
  for (auto _ : state) {
    open();
    f.Frame();
  }
  state.counters["model"] = intro->model.bytes != nullptr;
  state.counters["width"] = f.display->GetWidth();
  state.counters["kind"] = f.page->GetKind();
}
BENCHMARK(BM_IntroAllInsets)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_ResultsPages(benchmark::State& state) {
  PageFrame f(static_cast<int>(state.range(0)), 18, kModeResults, 19);
  // Six seconds: the three pages open.
  for (int i = 0; i < 300; ++i) f.Frame();
  f.Run(state);
}
BENCHMARK(BM_ResultsPages)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_Credits(benchmark::State& state) {
  PageFrame f(static_cast<int>(state.range(0)), 19, kModeResults, 1);
  // Twenty seconds: a screen and more of rows scrolled in.
  for (int i = 0; i < 1000; ++i) f.Frame();
  f.Run(state);
}
BENCHMARK(BM_Credits)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_MapPage(benchmark::State& state) {
  PageFrame f(static_cast<int>(state.range(0)), 22, kModeMap);
  // A second of frames first: the legend past its start.
  for (int i = 0; i < 50; ++i) f.Frame();
  f.Run(state);
}
BENCHMARK(BM_MapPage)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
