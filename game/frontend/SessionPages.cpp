#include "game/frontend/SessionPages.h"
