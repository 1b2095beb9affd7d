// What the game-message fuzz targets share: templates for plain dynamic
// objects, a world with three objects each of this machine (slot 1) and of
// two other owners (their ghosts), and the check that a message from one
// sender changed no object of a third machine, killed none of them, and
// made nothing but under the sender's own number.
#pragma once

#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

#include "DataBuilder.h"
#include "ObjectSnapshot.h"
#include "game/objects/DynamicObject.h"
#include "game/objects/ObjectManager.h"
#include "game/resources/GameResources.h"
#include "game/world/World.h"
#include "kit/Windows/Net/Net.h"
#include "kit/core/Resource.h"

namespace fuzzsupport {

class GameObjectsTable final : public ResourceType {
 public:
  const char* GetName() const override { return "Fuzz"; }
  void* Load(OverlaySelector, int32_t, File*) override { return nullptr; }
  void Free(void*, int32_t) override {}
};

// The templates by creature record (0 first), each a plain dynamic object
// unless given.
struct GameObjectsSetup {
  explicit GameObjectsSetup(std::vector<databuilder::ObjectTemplateData> templates = {PlainTemplate()}) {
    registry.count = kResourceTypeCount;
    for (int i = 0; i < kResourceTypeCount; ++i) registry.types[i] = &tables[i];
    ResourceType_SetRegistry(&registry);
    ObjtableModule_Open();
    Objtable_Init(17, 256);
    const databuilder::RelocatableBlock block = databuilder::CreatureBlock(templates);
    creature = block.block;
    GameObjectsTable& creatures = tables[static_cast<int>(ResourceTable::Creature)];
    creatures.GrowSlots(int32_t(templates.size()));
    for (size_t i = 0; i < templates.size(); ++i) creatures.slots[i] = creature.data() + block.entries[i];
    GameResources_KeepRecordBlock(creature.data(), uint32_t(creature.size()));
    NetSessionActive = 1;
  }
  static databuilder::ObjectTemplateData PlainTemplate() {
    databuilder::ObjectTemplateData t;
    t.typeMinusOne = 2;
    t.lists = 0x107;
    t.dynamic = databuilder::DynamicTemplate{};
    return t;
  }
  ResourceTypeList registry{};
  GameObjectsTable tables[kResourceTypeCount];
  std::vector<uint8_t> creature;
};

// A world with the objects of slots 1, 2 and 3, and what they were.
struct GameObjectsWorld {
  GameObjectsWorld() : world(std::make_unique<World>()) {
    world->MakeCurrent();
    for (uint8_t owner : {1, 2, 3}) {
      for (int i = 0; i < 3; ++i) {
        NetOwnSlot = owner;
        auto* o = new DynamicObject;
        o->templateId = 0;
        o->damageProfile = DefaultDamageProfile;
        if (owner != 1) o->flags |= kFlagGhost;
        objects.push_back(o);
      }
    }
    NetOwnSlot = 1;
    for (DynamicObject* o : objects) before[o] = Take(*o);
  }
  bool Dying(const DynamicObject* o) const {
    for (ObjectListNode* n = world->objects.dying.First(); n; n = ObjectList_Next(n))
      if (n->owner == o) return true;
    return false;
  }
  // Aborts unless every object of a machine other than the sender's and
  // this one's stayed as it was, and whatever was made is a ghost of the
  // sender's. `mayHarmOwn`: the messages may damage this machine's objects
  // in the sender's name; `mayPush`: a blast may move anyone's (every
  // machine shows an explosion, the owners' next updates set them right).
  void Check(uint8_t sender, bool mayHarmOwn, bool mayPush) const {
    auto still = [mayPush](Snapshot s) {
      if (mayPush) s.position = s.velocity = {0, 0, 0}, s.spin = {0, 0, 0};
      return s;
    };
    for (DynamicObject* o : objects) {
      const uint32_t owner = Handle_Owner(o->handle);
      if (owner == sender && sender != 1) continue;
      if (owner == 1 && mayHarmOwn) continue;
      if (!(still(before.at(o)) == still(Take(*o))) || Dying(o)) std::abort();
    }
    for (ObjectListNode* n = world->objects.physical.First(); n; n = ObjectList_Next(n)) {
      auto* o = static_cast<GameObject*>(n->owner)->AsDynamic();
      if (!o || before.count(o)) continue;
      if (Handle_Owner(o->handle) != sender || sender == 1 || !(o->flags & kFlagGhost)) std::abort();
    }
  }
  // Frames of 20 ms after the messages: what they left must run.
  void Frames(int count) {
    for (int i = 0; i < count; ++i) world->objects.Update(20000);
  }
  std::unique_ptr<World> world;
  std::vector<DynamicObject*> objects;
  std::map<DynamicObject*, Snapshot> before;
};

}  // namespace fuzzsupport
