/*
 * Passes the process arguments to Game_Main and returns its exit code.
 */
#include "game/shell/Game.h"

int main(int argc, char** argv) { return Game_Main(argc, argv); }
