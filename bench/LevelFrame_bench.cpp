// The running level's frame as the game makes it: level 22 of the sample
// set, as shipped and with 200 objects, on a headless 16-bit display at
// 640 x 480 and 1920 x 1080 (the bench's own data turns the sample's last
// display record, 1280 x 960, into 1920 x 1080): the world's tick, the level
// screen's draw, the present, and the three together; with the draw list's
// commands per frame, the objects drawn in it and a checksum of the last
// frame presented. The view is set up as the game's start sets it, so the
// objects and the backdrop are drawn; the timed presents keep no copy of
// their frames.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "LevelFrame.h"
#include "game/base/DisplayHook.h"
#include "game/base/DisplaySetup.h"
#include "game/base/Settings.h"
#include "game/frontend/GameFlow.h"
#include "game/frontend/Screen.h"
#include "game/objects/GameObject.h"
#include "game/objects/ObjectFactory.h"
#include "game/objects/Objtable.h"
#include "game/player/PlayerController.h"
#include "game/resources/GameResources.h"
#include "game/shell/Game.h"
#include "kit/Windows/Display/Display.h"
#include "kit/Windows/Graph2D/Renderer.h"
#include "kit/core/App.h"
#include "kit/core/Catch.h"
#include "kit/core/Controls.h"
#include "kit/core/Preload.h"
#include "kit/core/Timer.h"
#include "platform/Headless.h"
#include "platform/Screenshot.h"
#include "platform/Surface.h"
#include "platform/Window.h"

namespace {

using levelbench::LevelFrame;

// The objects, the display's size, the commands one whole frame queues and
// a checksum (FNV-1a) of the RGB of the frame it presents.
void Report(benchmark::State& state, LevelFrame& frame) {
  state.counters["objects"] = frame.Count();
  state.counters["kind"] = frame.Kind();
  state.counters["width"] = frame.display->GetWidth();
  state.counters["height"] = frame.display->GetHeight();
  const uint64_t before = frame.display->GetRenderer()->CommandsQueued();
  frame.Tick();
  frame.Draw();
  const uint64_t commands = frame.display->GetRenderer()->CommandsQueued() - before;
  state.counters["drawn"] = frame.Drawn();
  platform::KeepPresentedFrames(true);
  frame.Present();
  platform::KeepPresentedFrames(false);
  state.counters["commands"] = static_cast<double>(commands);
  const std::filesystem::path shot = std::filesystem::path(frame.folder) / "frame.png";
  uint32_t width = 0, height = 0, hash = 2166136261u;
  std::vector<uint8_t> rgb;
  std::string error;
  if (platform::WritePresentedFrame(shot, &error) && platform::ReadPngRgb(shot, &width, &height, &rgb))
    for (uint8_t b : rgb) hash = (hash ^ b) * 16777619u;
  state.counters["checksum"] = hash;
}

void BM_LevelTick(benchmark::State& state) {
  LevelFrame frame(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) frame.Tick();
  Report(state, frame);
}
void BM_LevelDraw(benchmark::State& state) {
  LevelFrame frame(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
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
  LevelFrame frame(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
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
  LevelFrame frame(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
                   state.range(2) == 0 ? 0 : static_cast<int>(state.range(2)));
  if (frame.Kind() != state.range(2)) return state.SkipWithError("this display has no renderer of that kind");
  for (auto _ : state) {
    frame.Tick();
    frame.Draw();
    frame.Present();
  }
  Report(state, frame);
}
// Objects (0: the level's as shipped), then the display (0: 640 x 480, 1:
// 1920 x 1080).
#define LEVEL_FRAME_ARGS ArgsProduct({{0, 200}, {0, 1}})->Unit(benchmark::kMicrosecond)
BENCHMARK(BM_LevelTick)->LEVEL_FRAME_ARGS;
BENCHMARK(BM_LevelDraw)->LEVEL_FRAME_ARGS;
BENCHMARK(BM_LevelPresent)->LEVEL_FRAME_ARGS;
// Objects, display, renderer kind (1: ZOLTARIC_3D=1 offers the GL device
// on llvmpipe, as a game without a GPU gets it).
BENCHMARK(BM_LevelFrame)->ArgsProduct({{0, 200}, {0, 1}, {0, 1}})->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
