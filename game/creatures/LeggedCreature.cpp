#include "game/creatures/LeggedCreature.h"
