// A current World over record tables the benchmark fills by hand: every
// resource type a hand table, the handle table of two owners (2000 objects
// fit), and the template blocks it was given kept as the loader keeps them.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "DataBuilder.h"
#include "game/landscape/Landscape.h"
#include "game/landscape/Map.h"
#include "game/objects/Objtable.h"
#include "game/resources/GameResources.h"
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

  // Map record 0: rolling ground (height bytes -10 to 9), a lake below,
  // fine cells.
  void PutRollingMap() {
    std::vector<uint8_t> map(kLandscapeMapFixedBytes, 0);
    const int32_t water = -4 * 8192;
    std::memcpy(map.data(), &water, 4);
    for (uint32_t i = 0; i < 512; ++i)
      for (uint32_t j = 0; j < 512; ++j)
        map[kLandscapeMapCells + 2 * ((i << 9) + j)] =
            static_cast<uint8_t>(static_cast<int8_t>((i * 7 + j * 3) % 20 - 10));
    Table(ResourceTable::Map).Put(0, std::move(map));
    LandscapeCellSize = 128, LandscapeCellMask = 127, LandscapeHeightShift = 5, LandscapeWaterShift = 8;
  }

  ResourceTypeList registry{};
  testsupport::RecordTable tables[kResourceTypeCount];
  std::unique_ptr<World> world;
  std::vector<const void*> kept;
};

}  // namespace benchsupport
