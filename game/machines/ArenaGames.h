// The arena games as the player reaches them: the ball game
// (game/machines/Ball.h) and the race (game/machines/Race.h), which their
// callers find here.
#pragma once

#include <cstdint>

#include "game/machines/Ball.h"
#include "game/machines/Race.h"
