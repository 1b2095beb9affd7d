#include "game/frontend/LevelIntroScreen.h"
