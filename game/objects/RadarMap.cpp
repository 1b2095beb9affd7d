#include "game/objects/RadarMap.h"
