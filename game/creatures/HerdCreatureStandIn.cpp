/*
 * Defines the creatures' module with no start-up work, naming memory, catch frames and model
 * renderer as its companions.
 */
#include "game/creatures/HerdCreatureStandIn.h"

#include "kit/core/Catch.h"
#include "kit/core/Memory.h"
#include "kit/model/ModelRender.h"

DEFINE_MODULE(HerdCreatureModule, {Module_NoInit, Noop}, {MemoryModule_Open, MemoryModule_Close},
              {CatchModule_Open, CatchModule_Close}, {ModelRenderModule_Open, ModelRenderModule_Close})
