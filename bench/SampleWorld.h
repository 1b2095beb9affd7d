// The sample data set for a benchmark: written into a temporary folder of
// its own, the game's resource types and the preload and handle-table
// modules open on it, and a current World. All of it is undone, folder and
// all, when it goes.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include <filesystem>
#include <string>

#include "DataBuilder.h"
#include "SampleSet.h"
#include "game/base/Settings.h"
#include "game/objects/Objtable.h"
#include "game/resources/GameResources.h"
#include "game/world/Level.h"
#include "game/world/World.h"
#include "kit/Windows/Graph2D/Renderer.h"
#include "kit/core/App.h"
#include "kit/core/Catch.h"
#include "kit/core/Preload.h"
#include "kit/core/ViewState.h"
#include "kit/model/ModelRender.h"

struct BenchSampleWorld {
  std::string folder;
  World* world = nullptr;

  explicit BenchSampleWorld(const std::string& name)
      : folder((std::filesystem::temp_directory_path() / ("zoltaric-bench-" + name + "-" + std::to_string(getpid())))
                   .string()) {
    databuilder::WriteSampleSet(folder);
    Settings_ResetForTest();
    GameResources_Install();
    AppDataDirectory = folder.c_str();
    PreloadModule_Open();
    ObjtableModule_Open();
    world = new World;
    world->MakeCurrent();
  }
  ~BenchSampleWorld() {
    delete world;
    ObjtableModule_Close();
    PreloadModule_Close();
    AppDataDirectory = "";
    std::filesystem::remove_all(folder);
  }
  BenchSampleWorld(const BenchSampleWorld&) = delete;
  BenchSampleWorld& operator=(const BenchSampleWorld&) = delete;
};

// Level 22 of the sample set started on its own world: its hills, river,
// lake and furniture at its own (coarse) cell size, without its objects.
struct BenchSampleLevel {
  BenchSampleWorld sample;
  explicit BenchSampleLevel(const std::string& name) : sample(name) {
    Catch_Try([] { Preload_LoadOverlay(32); });
    Level_Start();
  }
};

// A headless 16-bit frame of the size, locked, and a software renderer with
// the game's draw list drawing into it. The sample data is 5-5-5 when no
// display converts it.
struct BenchFrame {
  platform::Surface surface;
  DDCallsDisplay display{};
  Renderer* renderer = nullptr;

  BenchFrame(uint32_t width, uint32_t height) : surface{width, height, platform::PixelFormat::Rgb555} {
    DDCalls_InitDisplay(&display, &surface);
    Catch_Try([&] { renderer = Graph2D_CreateRenderer({&display, 16, 0, 0}); });
    renderer->SetBufferSize(kGameDrawListBytes);
    Catch_Try([&] { DDCalls_Lock(&display); });
  }
  ~BenchFrame() { Graph2D_DeleteRenderer(renderer); }
  BenchFrame(const BenchFrame&) = delete;
  BenchFrame& operator=(const BenchFrame&) = delete;
  // A checksum of the frame's pixels.
  uint32_t Checksum() const {
    uint32_t sum = 0;
    for (uint32_t y = 0; y < surface.Height(); ++y)
      for (uint32_t x = 0; x < surface.Width(); ++x) sum = sum * 31 + surface.PixelAt(x, y);
    return sum;
  }
};

// The view state the landscape and the object passes read, set from the
// benchmark's view for a frame of width x height: square pixels, projection
// scale half the width, and the view's fog range.
inline void SetBenchViewState(const RenderView& view, uint32_t width, uint32_t height) {
  ViewState& v = CurrentViewState;
  v.camera = view.camera;
  v.wrapShift = 16;
  v.projectionScaleX = v.projectionScaleY = static_cast<int32_t>(width / 2);
  v.clipWidth = static_cast<int32_t>(width), v.clipHeight = static_cast<int32_t>(height);
  v.centreX = static_cast<int32_t>(width / 2), v.centreY = static_cast<int32_t>(height / 2);
  View_SetFogRange(view.fogStart, view.fogEnd);
}

// Standard error set aside while it lives: in a scene of more objects than
// the handle table holds (1,023) the table reports each one past it (and
// each it cannot give a handle later), which would bury the benchmark's own
// output.
struct BenchQuietErrors {
  int kept = -1;
  explicit BenchQuietErrors(bool quiet) {
    if (!quiet) return;
    std::fflush(stderr);
    kept = dup(2);
    const int none = open("/dev/null", O_WRONLY);
    if (none >= 0) {
      dup2(none, 2);
      close(none);
    }
  }
  ~BenchQuietErrors() {
    if (kept < 0) return;
    std::fflush(stderr);
    dup2(kept, 2);
    close(kept);
  }
  BenchQuietErrors(const BenchQuietErrors&) = delete;
  BenchQuietErrors& operator=(const BenchQuietErrors&) = delete;
};
