// Arbitrary bytes as the level controller's saved block and as the loaded
// level's Level record (kept as the loader keeps it), run through a few
// ticks and the record accessors. Every read stays inside its bytes; a bad
// record ends in a status.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "game/objects/GameResources.h"
#include "game/player/PlayerController.h"
#include "game/world/LevelController.h"
#include "game/world/World.h"
#include "kit/core/Catch.h"
#include "kit/core/Resource.h"

namespace {

class Table final : public ResourceType {
 public:
  const char* GetName() const override { return "Fuzz"; }
  void* Load(OverlaySelector, int32_t, File*) override { return nullptr; }
  void Free(void*, int32_t) override {}
  void Put(int32_t n, void* record) {
    if (uint32_t(n) >= slotCount) GrowSlots(n + 1);
    slots[n] = record;
  }
};

struct Setup {
  Setup() {
    registry.count = kResourceTypeCount;
    for (int i = 0; i < kResourceTypeCount; ++i) registry.types[i] = &tables[i];
    ResourceType_SetRegistry(&registry);
    ObjtableModule_Open();
    world = new World;
    world->MakeCurrent();
    static uint8_t shades[2][4] = {{10, 20, 30, 0}, {200, 100, 50, 0}};
    for (int i = 0; i < 64; ++i) Table_(ResourceTable::Shade).Put(i, shades[i & 1]);
  }
  Table& Table_(ResourceTable t) { return tables[static_cast<int>(t)]; }
  ResourceTypeList registry{};
  Table tables[kResourceTypeCount];
  World* world;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Setup setup;
  LevelController& level = setup.world->level;
  // The saved block: whatever room the input gives.
  uint32_t offset = 0;
  level.Load(data, offset, static_cast<uint32_t>(size));
  // The record: the input's bytes from its second byte on, as its own block;
  // the first byte picks the record's offset inside it.
  if (size < 2) return 0;
  std::vector<uint8_t> block(data + 1, data + size);
  const size_t at = block.empty() ? 0 : (data[0] * 4u) % block.size();
  GameResources_KeepRecordBlock(block.data(), static_cast<uint32_t>(block.size()));
  setup.Table_(ResourceTable::Level).Put(0, block.data() + at);
  level.loadedLevel = data[0] % 40;
  level.countdown = data[0] & 1 ? 6000000 : 0;
  for (int i = 0; i < 4; ++i) Status_Release(Catch_Try([&] { level.Tick(20000 + 250000 * i); }));
  Status_Release(Catch_Try([] {
    int32_t lo, hi;
    Level_GetVariationRange(lo, hi);
    Level_GetMusicTrack();
    Level_GetViewParam();
    Level_HasFlag(0xFFFFFFFFu);
    Level_GetDeathLimit();
    Level_GetTimeLeft();
  }));
  Status_Release(Catch_Try([&] { level.GetStartKind(); }));
  setup.Table_(ResourceTable::Level).Put(0, nullptr);
  GameResources_DropRecordBlock(block.data());
  return 0;
}
