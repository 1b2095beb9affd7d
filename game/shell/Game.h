// The game's side of the application shell: the entry, the game's root
// module and the per-frame step with its handling of caught statuses, which
// reach the user through the error boxes (game/base/ErrorBox.h).
#pragma once

#include <cstdint>

#include "kit/core/Module.h"
#include "kit/core/Status.h"

class GameFlow;

// The process entry: argv is joined with blanks into the command line.
int Game_Main(int argc, char** argv);

Status GameRoot_Open();
void GameRoot_Close();
Status Game_Step();
void Game_ReportStatus(Status status);
void Game_SuspendAll();
void Game_ResumeAll();
void Game_QuitKeyHandler(uint32_t context, int32_t pressed, uint64_t eventTime);

// Game_Step calls since the root module opened. ZOLTARIC_FRAMES counts the
// frames presented (platform::PresentedFrames), not these.
extern uint64_t GameFrameCount;

// Sets the main view as the game starts it: the resource tables it draws
// from, the camera at its start, the fog band and the flow's projection.
void Game_InitRenderView(GameFlow* flow);

DECLARE_MODULE(GameRootModule);
