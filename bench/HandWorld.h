// A current World over hand-filled record tables for a benchmark: every
// resource type a table the benchmark may fill, the handle table open. All
// of it is undone when it goes (the world's objects with it).
#pragma once

#include <memory>

#include "game/objects/Objtable.h"
#include "game/world/World.h"
#include "kit/core/Resource.h"
#include "support/HandTable.h"

struct BenchHandWorld {
  BenchHandWorld() {
    registry.count = kResourceTypeCount;
    for (int i = 0; i < kResourceTypeCount; ++i) registry.types[i] = &tables[i];
    ResourceType_SetRegistry(&registry);
    ObjtableModule_Open();
    world = std::make_unique<World>();
    world->MakeCurrent();
  }
  ~BenchHandWorld() {
    world.reset();
    ObjtableModule_Close();
    ResourceType_SetRegistry(nullptr);
  }
  BenchHandWorld(const BenchHandWorld&) = delete;
  BenchHandWorld& operator=(const BenchHandWorld&) = delete;

  testsupport::RecordTable& Table(ResourceTable t) { return tables[static_cast<int>(t)]; }

  ResourceTypeList registry{};
  testsupport::RecordTable tables[kResourceTypeCount];
  std::unique_ptr<World> world;
};
