#include "game/creatures/HoverCreature.h"
