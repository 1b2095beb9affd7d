// The game's side of the application shell: the entry, the game's root
// module, the per-frame step with its handling of caught statuses, and the
// error boxes through which every failure reaches the user.
#pragma once

#include <cstdint>

#include "kit/core/Module.h"
#include "kit/core/Status.h"
#include "kit/model/ModelRender.h"

class GameFlow;
class DisplayHook;

// The process entry: argv is joined with blanks into the command line.
int Game_Main(int argc, char** argv);

Status GameRoot_Open();
void GameRoot_Close();
Status Game_Step();
void Game_ReportStatus(Status status);
void Game_ErrorBox(const char* text, Status status);
void Game_Report(const char* format, ...);
GameFlow* Game_GetFlow();
DisplayHook* Game_GetDisplayHook();
void Game_SuspendAll();
void Game_ResumeAll();
void Game_RequestQuit();
void Game_QuitKeyHandler(uint32_t context, int32_t pressed, uint64_t eventTime);

// Game_Step calls since the root module opened. ZOLTARIC_FRAMES counts the
// frames presented (platform::PresentedFrames), not these.
extern uint64_t GameFrameCount;

// The game's main view record, which the pages hand to world and model
// drawing.
extern RenderView GameRenderView;

extern GameFlow* CurrentGameFlow;
extern DisplayHook* CurrentDisplayHook;

DECLARE_MODULE(GameRootModule);
