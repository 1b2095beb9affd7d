// The front end's frame on the sample set: the 10,000 stars, the nine models,
// the frame images and the main menu, drawn by the software renderer into a
// headless 16-bit frame at 640 x 480, 1280 x 960 and 1920 x 1080, the camera
// arrived. The checksum names the last frame's pixels, so a change that
// alters them shows.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "DataBuilder.h"
#include "SampleSet.h"
#include "game/base/DisplayHook.h"
#include "game/base/DrawContext.h"
#include "game/base/Settings.h"
#include "game/frontend/FrontEnd.h"
#include "game/frontend/GameFlow.h"
#include "game/frontend/Screen.h"
#include "game/resources/GameResources.h"
#include "kit/Windows/Display/Display.h"
#include "kit/core/App.h"
#include "kit/core/Catch.h"
#include "kit/core/Controls.h"
#include "kit/core/Preload.h"
#include "kit/core/Resource.h"
#include "kit/core/Timer.h"

namespace {

struct FrontEndFrame {
  std::string folder;
  platform::Surface surface;
  DDCallsDisplay device{};
  Display display;
  DisplayHook* hook = nullptr;
  GameFlow* flow = nullptr;
  Screen* page = nullptr;

  FrontEndFrame(uint32_t width, uint32_t height)
      : surface(width, height, platform::PixelFormat::Rgb555),
        display(DisplaySettings{width, height, 0, 16, 0, 0, 2, 0, 0, 0, 0}) {
    folder =
        (std::filesystem::temp_directory_path() / ("zoltaric-bench-frontend-" + std::to_string(getpid()))).string();
    setenv("ZOLTARIC_PLATFORM", "headless", 1);
    databuilder::WriteSampleSet(folder);
    Settings_ResetForTest();
    App_Reset();
    TimerModule_Open();
    ControlsModule_Open();
    GameResources_Install();
    AppDataDirectory = folder.c_str();
    PreloadModule_Open();
    Catch_Try([] { Preload_LoadOverlay(0); });
    InsetViewTemplate_Complete();
    LayoutWidth = LayoutHeight = static_cast<int32_t>(width / 2);
    DDCalls_InitDisplay(&device, &surface);
    Catch_Try([&] { display.renderer = Graph2D_CreateRenderer({&device, 16, 0, 0}); });
    Catch_Try([&] { display.renderer->SetBufferSize(kGameDrawListBytes); });
    display.device = &device;
    FrontEndShown = 0;
    hook = new DisplayHook(nullptr);
    flow = new GameFlow(8000, 125000);
    flow->currentMode = kModeFrontEnd;
    Catch_Try([&] { page = FrontEndScreen_Create(flow, hook); });
    // Fly in, then let the main menu come in.
    FrontEndState s{};
    for (int i = 0; i < 3000 && FrontEnd_GetState(page, &s) && !s.arrived; ++i) page->Update(20000, 20000);
    for (int i = 0; i < 100; ++i) page->Update(20000, 20000);
  }
  ~FrontEndFrame() {
    delete page;
    delete flow;
    delete hook;
    Graph2D_DeleteRenderer(display.renderer);
    display.renderer = nullptr;
    display.device = nullptr;
    PreloadModule_Close();
    AppDataDirectory = "";
    ControlsModule_Close();
    TimerModule_Close();
    std::filesystem::remove_all(folder);
  }
  // FNV-1a over the frame's pixels.
  uint32_t Checksum() const {
    uint32_t h = 2166136261u;
    const auto* bytes = static_cast<const uint8_t*>(surface.Bytes());
    for (size_t i = 0; i < surface.SizeBytes(); ++i) h = (h ^ bytes[i]) * 16777619u;
    return h;
  }
};

void BM_FrontEndFrame(benchmark::State& state) {
  FrontEndFrame f(static_cast<uint32_t>(state.range(0)), static_cast<uint32_t>(state.range(1)));
  // Each frame starts cleared to the page's background, as its present leaves it.
  uint32_t background = 0;
  if (const void* record = Resource_Entry(ResourceTable::Colour, 32)) std::memcpy(&background, record, 2);
  for (auto _ : state) {
    Catch_Try([&] {
      DDCalls_Clear(&f.device, background);
      f.page->Draw(&f.display);
    });
    benchmark::ClobberMemory();
  }
  const uint32_t sum = f.Checksum();
  state.counters["checksum"] = static_cast<double>(sum);
  state.counters["menu"] = FrontEndShown;
  // Once a size: the benchmark runs this body more than once.
  static std::set<uint32_t> printed;
  if (printed.insert(f.surface.Width()).second)
    std::printf("frame %ux%u checksum %08x\n", f.surface.Width(), f.surface.Height(), sum);
}
BENCHMARK(BM_FrontEndFrame)->Args({640, 480})->Args({1280, 960})->Args({1920, 1080})->Unit(benchmark::kMillisecond);

}  // namespace
