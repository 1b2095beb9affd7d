#include "game/creatures/LimbRig.h"
