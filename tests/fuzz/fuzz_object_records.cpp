// Arbitrary Creature and Level blocks, kept as the loader keeps them, made
// into objects by the factory: templates of any type and length and level
// property lists with any pointers, keys and values. Every read stays in
// its block; refused objects leave nothing behind.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <vector>

#include "game/objects/DynamicObject.h"
#include "game/objects/ObjectFactory.h"
#include "game/resources/GameResources.h"
#include "game/world/World.h"
#include "kit/core/Resource.h"

namespace {

class Table final : public ResourceType {
 public:
  const char* GetName() const override { return "Fuzz"; }
  void* Load(OverlaySelector, int32_t, File*) override { return nullptr; }
  void Free(void*, int32_t) override {}
};

struct Setup {
  Setup() {
    registry.count = kResourceTypeCount;
    for (int i = 0; i < kResourceTypeCount; ++i) registry.types[i] = &tables[i];
    ResourceType_SetRegistry(&registry);
    ObjtableModule_Open();
    world = new World;
    world->MakeCurrent();
    tables[static_cast<int>(ResourceTable::Creature)].GrowSlots(4);
  }
  ResourceTypeList registry{};
  Table tables[kResourceTypeCount];
  World* world;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Setup setup;
  if (size < 8) return 0;
  // Header: creature block length, four record offsets, the level list's
  // offset, the template asked for and the creation mode.
  const size_t creatureBytes = (data[0] | data[1] << 8) % (size - 8 + 1);
  const uint8_t* rest = data + 8;
  std::vector<uint8_t> creatures(rest, rest + creatureBytes);
  std::vector<uint8_t> level(rest + creatureBytes, data + size);
  Table& table = setup.tables[static_cast<int>(ResourceTable::Creature)];
  for (int n = 0; n < 4; ++n)
    table.slots[n] = creatures.empty() ? nullptr : creatures.data() + (data[2 + n] * 4u) % creatures.size();
  GameResources_KeepRecordBlock(creatures.data(), uint32_t(creatures.size()));
  GameResources_KeepRecordBlock(level.data(), uint32_t(level.size()));
  const void* list = level.empty() ? nullptr : level.data() + (data[6] * 4u) % level.size();
  const int16_t at[3] = {100, 200, 300};
  const int16_t angles[3] = {1, 2, 3};
  for (int16_t id = 0; id < 4; ++id) {
    GameObject* o = ObjectFactory_Create(id, list, at, angles, id, data[7] & 1, NoObjectHandle);
    if (o && !(o->flags & kFlagCreated)) std::abort();
  }
  // Every refused object is gone; the made ones are deleted with the level.
  setup.world->objects.DeleteAll();
  if (!setup.world->objects.physical.Empty() || !setup.world->objects.parked.Empty()) std::abort();
  for (int n = 0; n < 4; ++n) table.slots[n] = nullptr;
  GameResources_DropRecordBlock(creatures.data());
  GameResources_DropRecordBlock(level.data());
  return 0;
}
