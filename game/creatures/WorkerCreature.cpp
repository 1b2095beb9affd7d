#include "game/creatures/WorkerCreature.h"
