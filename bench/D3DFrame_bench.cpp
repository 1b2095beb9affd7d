// The shared frame scene (fogged textured landscape quads, model triangles,
// translucent and additive particles, a text HUD) through the software
// renderer (kind 0) and the 3D-hardware renderer on the GL device (kind 1,
// llvmpipe), side by side at 640x480 and 1920x1080. A kind-1 frame ends
// with its present, so GL's work and the read-back count; times are
// wall-clock, as the device works on a thread of its own.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "bench/FrameScene.h"
#include "kit/Windows/DDCalls/Direct3D.h"
#include "kit/Windows/Graph2D/D3DRenderer.h"
#include "platform/Headless.h"
#include "platform/Window.h"
#include "platform/WindowShape.h"
#include "support/D3DDisplay.h"

namespace {

using benchscene::FrameScene;

void BM_Frame(benchmark::State& state) {
  const uint16_t width = uint16_t(state.range(0)), height = uint16_t(state.range(1));
  const bool hardware = state.range(2) != 0;
  testsupport::OpenHeadlessDesktopWindow();
  if (DDCallsModule_Open()) return state.SkipWithError("display layer did not open");
  DDCallsDisplay display{};
  {
    FrameScene f(width, height);
    if (hardware) {
      if (Status s = testsupport::OpenD3DDisplay(display, width, height)) {
        Status_Release(s);
        return state.SkipWithError("no 3D display");
      }
      // The scene's renderer becomes kind 1 over the 3D display.
      Graph2D_DeleteRenderer(f.scene.renderer);
      f.scene.renderer = nullptr;
      Catch_Try([&] {
        f.scene.renderer = Graph2D_CreateRenderer({&display, 16, 1, 0});
        f.scene.renderer->SetBufferSize(DrawList_ScaledBytes(819200));
      });
    }
    uint64_t triangles = 0, quads = 0;
    for (auto _ : state) {
      f.Draw();
      if (hardware) Catch_Try([&] { DDCalls_Present(&display); });
      triangles += 300;
      quads += 32 * 24 + 200;
      benchmark::ClobberMemory();
    }
    state.counters["triangles/s"] = benchmark::Counter(double(triangles), benchmark::Counter::kIsRate);
    state.counters["quads/s"] = benchmark::Counter(double(quads), benchmark::Counter::kIsRate);
    if (hardware) {
      Graph2D_DeleteRenderer(f.scene.renderer);
      f.scene.renderer = nullptr;
      DDCalls_CloseDisplay(&display);
    }
  }
  DDCallsModule_Close();
  platform::DestroyAppWindow();
}
BENCHMARK(BM_Frame)
    ->ArgNames({"w", "h", "kind"})
    ->ArgsProduct({{640}, {480}, {0, 1}})
    ->ArgsProduct({{1920}, {1080}, {0, 1}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// A menu frame: N times a 16-row band blended by the CPU (slot 8) and a
// line of text (its glyphs through the device), ending with the present;
// the cost of a CPU/3D switch is the frame's time less N = 0's, over N.
void BM_MenuSwitches(benchmark::State& state) {
  const int switches = static_cast<int>(state.range(0));
  setenv("ZOLTARIC_PLATFORM", "headless", 1);
  setenv("ZOLTARIC_3D", "1", 1);
  platform::VideoDevice driver = platform::headless::DefaultVideoDriver();
  driver.desktop = {3840, 2160, 16};
  platform::headless::SetVideoDrivers({driver});
  platform::CreateAppWindow("Frame", 328, 267);
  if (DDCallsModule_Open()) return state.SkipWithError("display layer did not open");
  {
    FrameScene f(640, 480);  // the HUD's font and glyph
    DDCallsDisplay display{};
    if (Status s = testsupport::OpenD3DDisplay(display, 640, 480)) {
      Status_Release(s);
      return state.SkipWithError("no 3D display");
    }
    Renderer* r = nullptr;
    Catch_Try([&] { r = Graph2D_CreateRenderer({&display, 16, 1, 0}); });
    f.scene.Activate();
    benchscene::HudGlyph = f.glyph.data();
    static const std::vector<uint8_t> font = benchscene::HudFont();
    for (auto _ : state) {
      Catch_Try([&] {
        DDCalls_Clear(&display, 0x2104);
        for (int i = 0; i < switches; ++i) {
          r->BlendRows({0, int16_t(20 + i * 24), 0x4208, 0, 16});
          TextRecord t{};
          t.text = "NEW GAME  OPTIONS  QUIT";
          t.x = 40;
          t.y = int16_t(24 + i * 24);
          t.font = Font{font.data()};
          t.colour = {220, 220, 120, 0};
          t.glyphGraphic = benchscene::HudGlyphGraphic;
          Font_DrawText(*r, &t);
        }
        DDCalls_Present(&display);
      });
    }
    state.counters["switches"] = switches;
    Graph2D_DeleteRenderer(r);
    DDCalls_CloseDisplay(&display);
  }
  DDCallsModule_Close();
  platform::DestroyAppWindow();
}
BENCHMARK(BM_MenuSwitches)->Arg(0)->Arg(1)->Arg(4)->Arg(16)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
