#include "game/frontend/ScoreOverlay.h"
