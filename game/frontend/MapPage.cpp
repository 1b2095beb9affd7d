#include "game/frontend/MapPage.h"
