// The running level's frame as the game makes it: level 22 of the sample
// set, as shipped and with 200 objects, on a headless 16-bit display at
// 640 x 480 (the sample's display records stop at 800 x 600): the world's
// tick, the level screen's draw, the present, and the three together.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include <unistd.h>

#include "DataBuilder.h"
#include "game/Common/DisplayHook.h"
#include "game/Common/Game.h"
#include "game/Common/GameFlow.h"
#include "game/Common/GameResources.h"
#include "game/Common/ObjectFactory.h"
#include "game/Common/Objtable.h"
#include "game/Common/PlayerController.h"
#include "game/Common/Screen.h"
#include "game/Common/Settings.h"
#include "kit/Windows/Display/Display.h"
#include "kit/Windows/Graph2D/Renderer.h"
#include "kit/core/App.h"
#include "kit/core/Catch.h"
#include "kit/core/Controls.h"
#include "kit/core/Preload.h"
#include "kit/core/Timer.h"
#include "platform/Surface.h"
#include "platform/Window.h"

namespace {

struct LevelFrame {
  std::string folder;
  DisplayHook* hook = nullptr;
  GameFlow* flow = nullptr;
  Display* display = nullptr;
  Screen* screen = nullptr;

  explicit LevelFrame(int objects) {
    folder = (std::filesystem::temp_directory_path() / ("zoltaric-bench-frame-" + std::to_string(getpid()))).string();
    databuilder::WriteSampleSet(folder);
    Settings_ResetForTest();
    Settings_Word(kSettingRenderer) = 0;
    Settings_Word(kSettingResolution) = 0;
    TimerModule_Open();
    ControlsModule_Open();
    GameResources_Install();
    AppDataDirectory = folder.c_str();
    PreloadModule_Open();
    ObjtableModule_Open();
    platform::CreateAppWindow("Frame", 640, 480);
    DisplayModule_Open();
    hook = new DisplayHook(Game_SetupDisplay());
    CurrentDisplayHook = hook;
    display = hook->GetDisplay();
    flow = new GameFlow(8000, 125000);
    CurrentGameFlow = flow;
    new PlayerController(&flow->world.objects);
    Catch_Try([&] {
      flow->RequestMode(kModeLevelStart);
      flow->ApplyModeChange();
      flow->RequestMode(kModeLevel);
      flow->ApplyModeChange();
    });
    for (int i = 0; Count() < objects; ++i) {
      const int16_t at[3] = {static_cast<int16_t>(-2000 + 200 * (i % 20)), 300,
                             static_cast<int16_t>(-1000 + 200 * (i / 20))};
      if (!ObjectFactory_Create(static_cast<int16_t>(2 + i % 5), nullptr, at, nullptr, -1, kCreateLocal,
                                NoObjectHandle))
        break;
    }
    TaskListNode* n = flow->gameScreens.head.next;
    screen = static_cast<Screen*>(n->owner);
  }
  ~LevelFrame() {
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
  int Count() const {
    int n = 0;
    for (ObjectListNode* o = flow->world.objects.physical.First(); o; o = ObjectList_Next(o)) ++n;
    return n;
  }
  void Tick() {
    Catch_Try([&] { flow->world.Tick(20000, 20000); });
  }
  void Draw() {
    Catch_Try([&] { screen->Draw(display); });
  }
  void Present() {
    Catch_Try([&] { screen->Present(display); });
  }
};

void Report(benchmark::State& state, LevelFrame& frame) { state.counters["objects"] = frame.Count(); }

void BM_LevelTick(benchmark::State& state) {
  LevelFrame frame(static_cast<int>(state.range(0)));
  for (auto _ : state) frame.Tick();
  Report(state, frame);
}
void BM_LevelDraw(benchmark::State& state) {
  LevelFrame frame(static_cast<int>(state.range(0)));
  frame.Tick();
  for (auto _ : state) {
    frame.Draw();
    state.PauseTiming();
    frame.Present();
    state.ResumeTiming();
  }
  Report(state, frame);
}
void BM_LevelPresent(benchmark::State& state) {
  LevelFrame frame(static_cast<int>(state.range(0)));
  frame.Tick();
  for (auto _ : state) {
    state.PauseTiming();
    frame.Draw();
    state.ResumeTiming();
    frame.Present();
  }
  Report(state, frame);
}
void BM_LevelFrame(benchmark::State& state) {
  LevelFrame frame(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    frame.Tick();
    frame.Draw();
    frame.Present();
  }
  Report(state, frame);
}
// 0: the level's objects as shipped.
BENCHMARK(BM_LevelTick)->Arg(0)->Arg(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LevelDraw)->Arg(0)->Arg(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LevelPresent)->Arg(0)->Arg(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LevelFrame)->Arg(0)->Arg(200)->Unit(benchmark::kMicrosecond);

}  // namespace
