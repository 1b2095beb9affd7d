#include "game/creatures/Drives.h"
