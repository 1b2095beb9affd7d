/*
 * Passes the process arguments to Game_Main and returns its result.
 */
#include "game/Common/Game.h"

int main(int argc, char** argv) { return Game_Main(argc, argv); }
