// A level load as the new game makes it: from the name page's request for
// the level (its Enter, once the page has left) to the level's first frame
// presented, on a headless 16-bit 640 x 480 display with the sample set:
// the level's read with its loading page's frames, the level screen made,
// and its first update, draw and present. Beside it one frame of the name
// page, the work its designed leaving second repeats 50 times at the game's
// 20 ms step: the two add up to the work a player waits on.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "DataBuilder.h"
#include "GameSession.h"
#include "SampleSet.h"
#include "kit/core/Catch.h"

namespace {

std::string WriteSample(const std::string& folder) {
  databuilder::WriteSampleSet(folder);
  return folder;
}

struct Game : GameSession {
  Game() : GameSession(WriteSample(BenchFolder("load")), 1, 640, 480, platform::headless::DefaultVideoDriver()) {}
  void Enter(int32_t mode) {
    Catch_Try([&] {
      flow->RequestMode(mode);
      flow->ApplyModeChange();
    });
  }
  Screen* Newest() const { return static_cast<Screen*>(flow->gameScreens.head.next->owner); }
  // One frame of the newest page at the game's 20 ms step.
  void Frame() {
    Screen* s = Newest();
    Catch_Try([&] {
      s->Update(20000, 20000);
      s->Draw(display);
      s->Present(display);
    });
  }
};

void BM_LevelLoad(benchmark::State& state) {
  Game game;
  game.Enter(kModeFrontEnd);
  for (auto _ : state) {
    // The name page's request, then the intro's at its first update.
    game.Enter(kModeLevelStart);
    game.Enter(kModeLevel);
    game.Frame();
    state.PauseTiming();
    state.counters["level"] = static_cast<double>(game.flow->world.level.loadedLevel);
    game.Enter(kModeFrontEnd);
    state.ResumeTiming();
  }
}
// Each repetition a fresh game, so the level is read from its files.
BENCHMARK(BM_LevelLoad)->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond);

void BM_NameLeavingFrame(benchmark::State& state) {
  Game game;
  game.Enter(kModeFrontEnd);
  game.Enter(kModeNameEntry);
  for (auto _ : state) game.Frame();
}
BENCHMARK(BM_NameLeavingFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
