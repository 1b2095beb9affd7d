/*
 * Defines the one shared game clock, which starts at zero.
 */
#include "game/Common/GameClock.h"

GameClockState GameClock = {0, 0};
