// The error boxes through which every failure reaches the user, the report
// of a fault the game cannot go on from, and the request to quit that
// follows one. Every room may raise them; the shell's step hands them the
// statuses it catches.
#pragma once

#include "kit/core/Status.h"

void Game_ErrorBox(const char* text, Status status);
void Game_Report(const char* format, ...);
void Game_RequestQuit();
