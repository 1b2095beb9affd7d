/*
 * Defines three modules whose open and close steps do nothing.
 */
#include "game/objects/ObjectClassStandIns.h"

DEFINE_MODULE(ProximityActivatorModule, {Module_NoInit, Noop})
DEFINE_MODULE(TerrainDeformerModule, {Module_NoInit, Noop})
DEFINE_MODULE(ClaimableSiteModule, {Module_NoInit, Noop})
