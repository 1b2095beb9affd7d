// The object system's module: what every world object class's module and
// many screens depend on. It has no work of its own; opening it opens the
// services objects use: memory, the model renderer, the ground, the game
// clock, the fixed-point maths, the handle table, the sides, the world's
// sound effects, the light grid and the map cells.
#pragma once

#include "kit/core/Module.h"

DECLARE_MODULE(ObjectSystemModule);
