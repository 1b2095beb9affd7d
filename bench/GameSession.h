// The whole game without its shell, for the benchmarks: the modules a game
// opens, a data folder written by the bench, a display of one of its display
// records on the headless driver given, and the game flow with the local
// player. The folder is removed at the end.
#pragma once

#include <filesystem>
#include <string>

#include <unistd.h>

#include "game/base/DisplayHook.h"
#include "game/base/DisplaySetup.h"
#include "game/base/Settings.h"
#include "game/frontend/GameFlow.h"
#include "game/frontend/Screen.h"
#include "game/objects/Objtable.h"
#include "game/player/PlayerController.h"
#include "game/resources/GameResources.h"
#include "game/shell/Game.h"
#include "kit/Windows/Display/Display.h"
#include "kit/core/App.h"
#include "kit/core/Controls.h"
#include "kit/core/Preload.h"
#include "kit/core/Timer.h"
#include "platform/Headless.h"
#include "platform/Screenshot.h"
#include "platform/Surface.h"
#include "platform/Window.h"

// A folder of the temporary directory named for the bench and the process.
inline std::string BenchFolder(const std::string& name) {
  return (std::filesystem::temp_directory_path() / ("zoltaric-bench-" + name + "-" + std::to_string(getpid())))
      .string();
}

struct GameSession {
  std::string folder;
  DisplayHook* hook = nullptr;
  GameFlow* flow = nullptr;
  Display* display = nullptr;

  // folder holds the data already; resolution is the display record asked
  // for, width and height the window's; kind 0 is the software renderer, 1
  // the 3D-hardware renderer on the GL device (llvmpipe here).
  GameSession(std::string dataFolder, int resolution, int width, int height, const platform::VideoDevice& driver,
              int kind = 0)
      : folder(std::move(dataFolder)) {
    Settings_ResetForTest();
    Settings_Word(kSettingRenderer) = static_cast<uint32_t>(kind);
    Settings_Word(kSettingResolution) = resolution;
    platform::headless::SetVideoDrivers({driver});
    TimerModule_Open();
    ControlsModule_Open();
    GameResources_Install();
    AppDataDirectory = folder.c_str();
    PreloadModule_Open();
    ObjtableModule_Open();
    platform::CreateAppWindow("Bench", width, height);
    DisplayModule_Open();
    hook = new DisplayHook(Game_SetupDisplay());
    CurrentDisplayHook = hook;
    display = hook->GetDisplay();
    flow = new GameFlow(8000, 125000);
    CurrentGameFlow = flow;
    Game_InitRenderView(flow);
    new PlayerController(&flow->world.objects);
  }
  ~GameSession() {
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
  GameSession(const GameSession&) = delete;
  GameSession& operator=(const GameSession&) = delete;
};
