#include "game/landscape/FurnitureStandIn.h"

#include "kit/core/Catch.h"
#include "kit/core/File.h"
#include "kit/core/Memory.h"

DEFINE_MODULE(FurnitureModule, {Module_NoInit, Noop}, {MemoryModule_Open, MemoryModule_Close},
              {FileModule_Open, FileModule_Close}, {CatchModule_Open, CatchModule_Close})

Status Furniture_Open() { return FurnitureModule.Open(); }
void Furniture_Close() { FurnitureModule.Close(); }
