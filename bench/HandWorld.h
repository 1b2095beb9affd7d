// A current World over record tables the benchmark fills by hand: every
// resource type a hand table, the handle table of two owners (2000 objects
// fit), and the template blocks it was given kept as the loader keeps them.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "DataBuilder.h"
#include "game/objects/GameResources.h"
#include "game/objects/Objtable.h"
#include "game/world/World.h"
#include "kit/core/Resource.h"
#include "support/HandTable.h"

namespace benchsupport {

struct HandWorld {
  HandWorld() {
    registry.count = kResourceTypeCount;
    for (int i = 0; i < kResourceTypeCount; ++i) registry.types[i] = &tables[i];
    ResourceType_SetRegistry(&registry);
    ObjtableModule_Open();
    Objtable_Init(3, 1024);
    world = std::make_unique<World>();
    world->MakeCurrent();
  }
  ~HandWorld() {
    world.reset();
    for (const void* b : kept) GameResources_DropRecordBlock(b);
    ObjtableModule_Close();
    ResourceType_SetRegistry(nullptr);
  }
  HandWorld(const HandWorld&) = delete;
  HandWorld& operator=(const HandWorld&) = delete;

  testsupport::RecordTable& Table(ResourceTable t) { return tables[static_cast<int>(t)]; }
  // Creature record id of the template, its record its own block.
  void PutTemplate(int16_t id, const databuilder::ObjectTemplateData& t) {
    testsupport::RecordTable& creatures = Table(ResourceTable::Creature);
    creatures.Put(id, databuilder::CreatureBlock({t}).block);
    GameResources_KeepRecordBlock(creatures.records[id].data(), uint32_t(creatures.records[id].size()));
    kept.push_back(creatures.records[id].data());
  }

  ResourceTypeList registry{};
  testsupport::RecordTable tables[kResourceTypeCount];
  std::unique_ptr<World> world;
  std::vector<const void*> kept;
};

}  // namespace benchsupport
