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

#include "DataBuilder.h"
#include "GameSession.h"
#include "SampleMenus.h"
#include "game/base/DisplayHook.h"
#include "game/base/DisplaySetup.h"
#include "game/base/Settings.h"
#include "game/frontend/GameFlow.h"
#include "game/frontend/Screen.h"
#include "game/objects/GameObject.h"
#include "game/objects/GameResources.h"
#include "game/objects/ObjectFactory.h"
#include "game/objects/Objtable.h"
#include "game/player/PlayerController.h"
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

// The display records the bench asks for: 1 the sample's 640 x 480, 4 its
// 1280 x 960 made 1920 x 1080 (with half its width in the display variant).
constexpr int kResolutions[2][3] = {{1, 640, 480}, {4, 1920, 1080}};

std::string WriteBenchSet(const std::string& folder) {
  namespace db = databuilder;
  db::WriteSampleSet(folder);
  db::SampleSet set = db::MakeSampleSet();
  std::vector<db::DisplaySettings> modes = db::SampleDisplayModes();
  const db::Bytes sample = db::DisplaySection(modes);
  modes[4].width = 1920;
  modes[4].height = 1080;
  for (db::SampleFile& file : set.files) {
    if (file.id != 0) continue;
    if (file.variant == db::kBase) {
      for (db::Bytes& section : file.sections)
        if (section == sample) section = db::DisplaySection(modes);
    } else if (file.variant == db::kDisplayVariant && file.displayVariant == 4) {
      file.sections = {db::WordSection({960, 960})};
    } else {
      continue;
    }
    db::WriteOverlayFile(db::OverlayFilePath(folder, file.id, file.variant, file.displayVariant, file.languageVariant),
                         file.sections);
  }
  return folder;
}

// The bench's driver: the headless one, offering 1920 x 1080 too, on a
// desktop it fits into.
platform::VideoDevice BenchDriver() {
  platform::VideoDevice driver = platform::headless::DefaultVideoDriver();
  driver.modes.push_back({1920, 1080, 16});
  driver.desktop = {2560, 1440, 16};
  return driver;
}

struct LevelFrame : GameSession {
  Screen* screen = nullptr;

  // Kind 0 is the software renderer, 1 the 3D-hardware renderer on the GL
  // device (llvmpipe here).
  LevelFrame(int objects, int resolution, int kind = 0)
      : GameSession(WriteBenchSet(BenchFolder("frame")), kResolutions[resolution][0], kResolutions[resolution][1],
                    kResolutions[resolution][2], BenchDriver(), kind) {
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
  int Count() const {
    int n = 0;
    for (ObjectListNode* o = flow->world.objects.physical.First(); o; o = ObjectList_Next(o)) ++n;
    return n;
  }
  int Kind() const { return display->GetRenderer()->Table() == &SoftwareRendererTable ? 0 : 1; }
  // The objects the last draw found in view and drew.
  int Drawn() const {
    int n = 0;
    for (ObjectListNode* o = flow->world.objects.physical.First(); o; o = ObjectList_Next(o))
      if (static_cast<GameObject*>(o->owner)->flags & kFlagVisible) ++n;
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
