// What the object tests share: a registry of byte tables (every record a
// test puts there is found through the game's lookups), a current World
// with its object manager, the handle table of single play and a map of
// flat ground.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "game/Common/DynamicObject.h"
#include "game/Common/GameClock.h"
#include "game/Common/Objtable.h"
#include "game/Common/World.h"
#include "game/landscape/DynamicLight.h"
#include "game/landscape/Landscape.h"
#include "game/landscape/Map.h"
#include "kit/core/Resource.h"
#include "support/TestSupport.h"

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
    LandscapeCellSize = 128, LandscapeCellMask = 127;
    LandscapeHeightShift = 5, LandscapeWaterShift = 8;
    DynamicLight_Clear();
    DynamicLight_Init();
  }
  ~ObjectTest() override {
    delete world;
    ObjtableModule_Close();
    ResourceType_SetRegistry(nullptr);
    LandscapeCellSize = 256, LandscapeCellMask = 255;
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

}  // namespace objecttest
