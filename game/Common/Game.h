// The game's entry.
#pragma once

// Runs the game; returns the process exit code.
int Game_Main(int argc, char** argv);
