// A level load as the new game makes it: from the name page's request for
// the level (its Enter, once the page has left) to the level's first frame
// presented, on a headless 16-bit 640 x 480 display with the sample set:
// the level's read with its loading page's frames, the level screen made,
// and its first update, draw and present. Beside it one frame of the name
// page, the work its designed leaving second repeats 50 times at the game's
// 20 ms step: the two add up to the work a player waits on.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "DataBuilder.h"
#include "game/base/Settings.h"
#include "game/frontend/Screen.h"
#include "game/objects/GameResources.h"
#include "game/objects/Objtable.h"
#include "game/player/PlayerController.h"
#include "game/shell/DisplaySetup.h"
#include "game/shell/Game.h"
#include "game/shell/GameFlow.h"
#include "kit/Windows/Display/Display.h"
#include "kit/core/App.h"
#include "kit/core/Catch.h"
#include "kit/core/Controls.h"
#include "kit/core/Preload.h"
#include "kit/core/Timer.h"
#include "platform/Headless.h"
#include "platform/Window.h"

namespace {

struct Game {
  std::string folder;
  DisplayHook* hook = nullptr;
  GameFlow* flow = nullptr;
  Display* display = nullptr;

  Game() {
    folder = (std::filesystem::temp_directory_path() / ("zoltaric-bench-load-" + std::to_string(getpid()))).string();
    databuilder::WriteSampleSet(folder);
    Settings_ResetForTest();
    Settings_Word(kSettingRenderer) = 0;
    Settings_Word(kSettingResolution) = 1;
    platform::headless::SetVideoDrivers({platform::headless::DefaultVideoDriver()});
    TimerModule_Open();
    ControlsModule_Open();
    GameResources_Install();
    AppDataDirectory = folder.c_str();
    PreloadModule_Open();
    ObjtableModule_Open();
    platform::CreateAppWindow("Load", 640, 480);
    DisplayModule_Open();
    hook = new DisplayHook(Game_SetupDisplay());
    CurrentDisplayHook = hook;
    display = hook->GetDisplay();
    flow = new GameFlow(8000, 125000);
    CurrentGameFlow = flow;
    new PlayerController(&flow->world.objects);
  }
  ~Game() {
    while (flow->gameScreens.head.next != &flow->gameScreens.tail)
      delete static_cast<Screen*>(flow->gameScreens.head.next->owner);
    CurrentGameFlow = nullptr;
    delete flow;
    hook->CloseDisplay();
    delete hook;
    CurrentDisplayHook = nullptr;
    DisplayModule_Close();
    platform::DestroyAppWindow();
    ObjtableModule_Close();
    PreloadModule_Close();
    ControlsModule_Close();
    TimerModule_Close();
    AppDataDirectory = "";
    std::filesystem::remove_all(folder);
  }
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
