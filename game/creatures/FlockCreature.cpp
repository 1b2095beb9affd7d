#include "game/creatures/FlockCreature.h"
