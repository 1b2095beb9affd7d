// Arbitrary update payloads from arbitrary sender slots into the reader, on
// this machine's objects and on ghosts of two other owners. Nothing may
// crash or read past the payload; no object whose owner is not the sender
// may change, and nothing may be made but under the sender's number.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "DataBuilder.h"
#include "ObjectSnapshot.h"
#include "game/multiplayer/Multiplayer.h"
#include "game/objects/DynamicObject.h"
#include "game/objects/GameResources.h"
#include "game/objects/ItemStation.h"
#include "game/objects/ObjectUpdate.h"
#include "game/world/World.h"
#include "kit/Windows/Net/Net.h"
#include "kit/core/Resource.h"
#include "support/RecordingPeer.h"

namespace {

class Table final : public ResourceType {
 public:
  const char* GetName() const override { return "Fuzz"; }
  void* Load(OverlaySelector, int32_t, File*) override { return nullptr; }
  void Free(void*, int32_t) override {}
};

using fuzzsupport::Snapshot;
using fuzzsupport::Take;

struct Setup {
  Setup() {
    // Records for this machine's objects are logged: into a folder of the
    // run's own, not the user's.
    setenv("XDG_STATE_HOME", "/tmp/zoltaric-fuzz-object-update", 1);
    registry.count = kResourceTypeCount;
    for (int i = 0; i < kResourceTypeCount; ++i) registry.types[i] = &tables[i];
    ResourceType_SetRegistry(&registry);
    ObjtableModule_Open();
    Objtable_Init(17, 256);
    databuilder::ObjectTemplateData t;
    t.typeMinusOne = 2;
    t.lists = 0x107;
    t.dynamic = databuilder::DynamicTemplate{};
    // Template 1 an item station, whose ghosts read its class data.
    databuilder::ObjectTemplateData station = t;
    station.typeMinusOne = kItemStationType - 1;
    databuilder::ByteWriter stationData;
    stationData.U32(0).I16(0).I16(0).I16(-300).U16(0).U32(0);
    station.classData = stationData.Data();
    const databuilder::RelocatableBlock block = databuilder::CreatureBlock({t, station});
    creature = block.block;
    tables[static_cast<int>(ResourceTable::Creature)].GrowSlots(2);
    tables[static_cast<int>(ResourceTable::Creature)].slots[0] = creature.data();
    tables[static_cast<int>(ResourceTable::Creature)].slots[1] = creature.data() + block.entries[1];
    GameResources_KeepRecordBlock(creature.data(), uint32_t(creature.size()));
    NetSessionActive = 1;
  }
  ResourceTypeList registry{};
  Table tables[kResourceTypeCount];
  std::vector<uint8_t> creature;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Setup setup;
  if (size < 1) return 0;
  const uint8_t sender = data[0] % 18;
  auto world = std::make_unique<World>();
  world->MakeCurrent();
  std::vector<DynamicObject*> objects;
  for (uint8_t owner : {1, 2, 3}) {
    for (int i = 0; i < 3; ++i) {
      NetOwnSlot = owner;
      auto* o = new DynamicObject;
      o->templateId = 0;
      if (owner != 1) o->flags |= kFlagGhost;
      objects.push_back(o);
    }
  }
  NetOwnSlot = 1;
  std::map<DynamicObject*, Snapshot> before;
  for (DynamicObject* o : objects) before[o] = Take(*o);
  const uint8_t* p = data + 1;
  int32_t left = static_cast<int32_t>(size - 1);
  const SessionInfo session{sender};
  while (left > 0) {
    const int32_t used = ObjectUpdate_Read(p, left, session);
    if (used <= 0 || used > left) std::abort();
    p += used;
    left -= used;
  }
  for (DynamicObject* o : objects)
    if (Handle_Owner(o->handle) != sender && !(before[o] == Take(*o))) std::abort();
  // Whatever was made came under the sender's number, as a ghost.
  for (ObjectListNode* n = world->objects.physical.First(); n; n = ObjectList_Next(n)) {
    auto* o = static_cast<GameObject*>(n->owner)->AsDynamic();
    if (before.count(o)) continue;
    if (Handle_Owner(o->handle) != sender || sender == 1 || !(o->flags & kFlagGhost)) std::abort();
  }
  world.reset();
  testsupport::SentLog().clear();
  return 0;
}
