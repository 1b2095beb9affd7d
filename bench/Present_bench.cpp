// One frame of the display path on the headless backend: the software
// clear, the lock the renderer takes, and the windowed present (unlock and
// blit into the window's part of the desktop).
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "kit/Windows/DDCalls/DDCalls.h"
#include "kit/core/Catch.h"
#include "platform/Headless.h"
#include "platform/Window.h"
#include "platform/WindowShape.h"
#include "support/D3DDisplay.h"

namespace {

void BM_ClearLockPresent(benchmark::State& state) {
  testsupport::OpenHeadlessDesktopWindow();
  if (DDCallsModule_Open()) {
    state.SkipWithError("display layer did not open");
    return;
  }
  DDCallsOpenRecord record{};
  record.deviceChoice = 0xFFFFFFFFu;
  record.width = static_cast<uint16_t>(state.range(0));
  record.height = static_cast<uint16_t>(state.range(1));
  record.colourDepth = 16;
  record.bufferCount = 2;
  record.systemMemory = 1;
  record.window = platform::AppWindowId();
  DDCallsDisplay display{};
  if (Status s = Catch_Try([&] { DDCalls_OpenDisplay(&display, record); })) {
    Status_Release(s);
    state.SkipWithError("display did not open");
    return;
  }
  uint16_t colour = 0;
  for (auto _ : state) {
    Catch_Try([&] {
      DDCalls_Clear(&display, colour++);
      DDCalls_Lock(&display);
      display.frameBuffer[0] = 1;
      DDCalls_Present(&display);
    });
    benchmark::ClobberMemory();
  }
  DDCalls_CloseDisplay(&display);
  DDCallsModule_Close();
  platform::DestroyAppWindow();
}
BENCHMARK(BM_ClearLockPresent)->Args({640, 480})->Args({1920, 1080})->Unit(benchmark::kMicrosecond);

}  // namespace
