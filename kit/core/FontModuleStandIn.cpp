/*
 * Defines a module that does no work of its own and only ties together its three dependencies.
 */
#include "kit/core/FontModuleStandIn.h"

#include "kit/Windows/Graph2D/Renderer.h"
#include "kit/core/Catch.h"
#include "kit/core/Memory.h"

DEFINE_MODULE(FontModule, {Module_NoInit, Noop}, {Graph2DModule_Open, Graph2DModule_Close},
              {MemoryModule_Open, MemoryModule_Close}, {CatchModule_Open, CatchModule_Close})
