// The object classes' modules that the factory opens, in its order. Each
// class's subsystem replaces its own; until then they open nothing.
#pragma once

#include "kit/core/Module.h"

DECLARE_MODULE(ProximityActivatorModule);
DECLARE_MODULE(TerrainDeformerModule);
DECLARE_MODULE(ClaimableSiteModule);
