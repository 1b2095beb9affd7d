#include "game/creatures/BlastCreature.h"
