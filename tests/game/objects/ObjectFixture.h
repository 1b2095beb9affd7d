// What the object tests share: a registry of byte tables (every record a
// test puts there is found through the game's lookups), a current World
// with its object manager, the handle table of single play and a map of
// flat ground.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "DataBuilder.h"
#include "ShapeAssembler.h"
#include "game/base/GameClock.h"
#include "game/landscape/DynamicLight.h"
#include "game/landscape/Landscape.h"
#include "game/landscape/Map.h"
#include "game/objects/DynamicObject.h"
#include "game/objects/Objtable.h"
#include "game/resources/GameResources.h"
#include "game/world/World.h"
#include "kit/core/Resource.h"
#include "support/TestSupport.h"
#include "tests/game/objects/ParticleCheck.h"

namespace objecttest {

class BytesTable final : public ResourceType {
 public:
  const char* GetName() const override { return "Test"; }
  void* Load(OverlaySelector, int32_t, File*) override { return nullptr; }
  void Free(void*, int32_t) override {}
  void Put(int32_t n, std::vector<uint8_t> bytes) {
    records_[n] = std::move(bytes);
    if (uint32_t(n) >= slotCount) GrowSlots(n + 1);
    slots[n] = records_[n].data();
  }
  void Remove(int32_t n) {
    if (uint32_t(n) < slotCount) slots[n] = nullptr;
    records_.erase(n);
  }
  std::vector<uint8_t>& Record(int32_t n) { return records_[n]; }

 private:
  std::map<int32_t, std::vector<uint8_t>> records_;
};

class ObjectTest : public testsupport::TempFolderTest {
 protected:
  ObjectTest() {
    registry.count = kResourceTypeCount;
    for (int i = 0; i < kResourceTypeCount; ++i) registry.types[i] = &tables[i];
    ResourceType_SetRegistry(&registry);
    EXPECT_STATUS(ObjtableModule_Open(), 0);
    world = new World;
    world->MakeCurrent();
    // Particles are made while a level runs.
    ParticlePool_GameMode = +[] { return int32_t{4}; };
    LandscapeCellSize = 128, LandscapeCellMask = 127;
    LandscapeHeightShift = 5, LandscapeWaterShift = 8;
    DynamicLight_Clear();
    DynamicLight_Init();
  }
  ~ObjectTest() override {
    ParticlePool_GameMode = nullptr;
    delete world;
    for (const auto& b : kept) GameResources_DropRecordBlock(b->data());
    for (const void* b : keptRecords) GameResources_DropRecordBlock(b);
    ObjtableModule_Close();
    ResourceType_SetRegistry(nullptr);
    LandscapeCellSize = 256, LandscapeCellMask = 255;
  }

  // A shape of one collision sphere of the radius at its origin (its
  // collision radius the same) and no drawing program.
  void PutSphere(int16_t id, uint16_t radius) {
    Table(ResourceTable::Shape).Put(id, databuilder::Shape_Sphere(radius));
  }

  BytesTable& Table(ResourceTable t) { return tables[static_cast<int>(t)]; }
  ObjectManager& Objects() { return world->objects; }

  // Map record 0: every cell at height byte h, the water level at byte w.
  void PutFlatMap(int8_t h, int8_t w) {
    std::vector<uint8_t> map(kLandscapeMapFixedBytes, 0);
    const int32_t water = int32_t(w) * 8192;
    std::memcpy(map.data(), &water, 4);
    for (uint32_t i = 0; i < 512 * 512; ++i) map[kLandscapeMapCells + 2 * i] = uint8_t(h);
    Table(ResourceTable::Map).Put(0, std::move(map));
  }

  // Template 116 as the sample data holds it: weapon 0's jet (type 32, in
  // the draw and update lists, no shape), 60 damage a hit.
  void PutWeaponJet() {
    databuilder::ObjectTemplateData jet;
    jet.typeMinusOne = 32 - 1;
    jet.lists = 3;
    jet.dynamic = databuilder::DynamicTemplate{};
    jet.classData = {60, 0};
    PutTemplate(116, jet);
  }
  // A template as the loader keeps it: its record is its own block.
  void PutTemplate(int16_t id, const databuilder::ObjectTemplateData& t) {
    PutTemplateBytes(id, databuilder::CreatureBlock({t}).block);
  }
  void PutTemplateBytes(int16_t id, std::vector<uint8_t> bytes) {
    BytesTable& creatures = Table(ResourceTable::Creature);
    if (creatures.GetEntry(id)) GameResources_DropRecordBlock(creatures.GetEntry(id));
    creatures.Put(id, std::move(bytes));
    Keep(creatures.Record(id));
  }
  // A level object's property list in its loaded form (pointer words hold
  // block offset + 1), kept as a block of its own; its address is what the
  // factory takes.
  const void* PropertyList(const std::vector<databuilder::LevelProperty>& properties) {
    auto bytes = std::make_unique<std::vector<uint8_t>>();
    auto put32 = [&](size_t at, uint32_t v) {
      for (int i = 0; i < 4; ++i) (*bytes)[at + i] = uint8_t(v >> (8 * i));
    };
    bytes->resize(4 + 4 * properties.size());
    put32(0, uint32_t(properties.size()));
    for (size_t k = 0; k < properties.size(); ++k) {
      while (bytes->size() % 4) bytes->push_back(0);
      put32(4 + 4 * k, uint32_t(bytes->size()) + 1);
      const size_t at = bytes->size();
      bytes->resize(at + 4);
      put32(at, properties[k].key);
      bytes->insert(bytes->end(), properties[k].value.begin(), properties[k].value.end());
    }
    GameResources_KeepRecordBlock(bytes->data(), uint32_t(bytes->size()));
    kept.push_back(std::move(bytes));
    return kept.back()->data();
  }
  // A level record in its loaded form (pointer words hold block offset
  // + 1) in Level slot 0, its block kept.
  void PutLevel(const databuilder::LevelData& level) {
    databuilder::RelocatableBlock r = databuilder::LevelBlock({level});
    for (uint32_t at : r.fixups) {
      uint32_t word;
      std::memcpy(&word, &r.block[at], 4);
      word += 1;
      std::memcpy(&r.block[at], &word, 4);
    }
    BytesTable& levels = Table(ResourceTable::Level);
    if (levels.GetEntry(0)) GameResources_DropRecordBlock(levels.GetEntry(0));
    levels.Put(0, std::move(r.block));
    Keep(levels.Record(0));
  }
  void Keep(std::vector<uint8_t>& bytes) {
    GameResources_KeepRecordBlock(bytes.data(), uint32_t(bytes.size()));
    keptRecords.push_back(bytes.data());
  }

  std::vector<const void*> keptRecords;
  std::vector<std::unique_ptr<std::vector<uint8_t>>> kept;
  ResourceTypeList registry{};
  BytesTable tables[kResourceTypeCount];
  World* world = nullptr;
};

// Every object node of a list, as owners in order.
template <class T = GameObject>
std::vector<T*> Owners(const ObjectList& list) {
  std::vector<T*> out;
  for (ObjectListNode* n = list.First(); n; n = ObjectList_Next(n)) out.push_back(static_cast<T*>(n->owner));
  return out;
}
// The owners of a list that are of the class, in order.
template <class T>
std::vector<T*> OwnersOf(const ObjectList& list) {
  std::vector<T*> out;
  for (ObjectListNode* n = list.First(); n; n = ObjectList_Next(n))
    if (auto* o = dynamic_cast<T*>(static_cast<GameObject*>(n->owner))) out.push_back(o);
  return out;
}

}  // namespace objecttest
