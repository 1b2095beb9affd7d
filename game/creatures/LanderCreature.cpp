#include "game/creatures/LanderCreature.h"
