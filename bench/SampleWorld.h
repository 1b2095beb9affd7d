// The sample data set for a benchmark: written into a temporary folder of
// its own, the game's resource types and the preload and handle-table
// modules open on it, and a current World. All of it is undone, folder and
// all, when it goes.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>

#include "DataBuilder.h"
#include "game/base/Settings.h"
#include "game/objects/GameResources.h"
#include "game/objects/Objtable.h"
#include "game/world/World.h"
#include "kit/core/App.h"
#include "kit/core/Preload.h"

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
