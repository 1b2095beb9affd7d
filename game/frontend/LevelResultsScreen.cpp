#include "game/frontend/LevelResultsScreen.h"
