// What the trigger, barrier, deformer and site tests share: a local player
// that records its hints and items (its own item set counting what is
// announced), its vehicle and the object it controls instead, and makers of
// level objects from templates of a given class.
#pragma once

#include <utility>
#include <vector>

#include "game/objects/ItemSet.h"
#include "game/objects/ObjectFactory.h"
#include "game/objects/ObjectPlayer.h"
#include "kit/core/FixMath.h"
#include "tests/game/objects/ObjectFixture.h"

namespace objecttest {

class TriggerPlayer final : public ObjectPlayer {
 public:
  DynamicObject* GetCurrentObject() override { return controlled ? controlled : vehicle; }
  DynamicObject* PrepareFrame(int32_t) override { return GetCurrentObject(); }
  int32_t ReadControls(int32_t, DynamicObject*) override { return 0; }
  void DrawOverlay(void*, RenderView*) override {}
  void ShowHintOnce(int32_t hint, bool silent) override { hints.push_back({hint, silent}); }
  bool HasSeenHint(int32_t hint) const override {
    for (const auto& h : hints)
      if (h.first == hint) return true;
    return false;
  }
  bool GiveItem(uint32_t id, int32_t amount) override {
    given.push_back({id, amount});
    return true;
  }
  bool HasItem(uint32_t id) const override { return items.Contains(id); }
  ItemSet* KnownItems() override { return &items; }

  DynamicObject* vehicle = nullptr;
  DynamicObject* controlled = nullptr;
  std::vector<std::pair<int32_t, bool>> hints;
  std::vector<std::pair<uint32_t, int32_t>> given;
  ItemSet items;
};

// Records the signals it receives and answers with `answer`.
class Listener final : public DynamicObject {
 public:
  int32_t HandleSignal(DynamicObject*, uint32_t, int32_t code, intptr_t value) override {
    signals.push_back({code, value});
    return answer;
  }
  std::vector<std::pair<int32_t, intptr_t>> signals;
  int32_t answer = 0;
};

class TriggerTest : public ObjectTest {
 protected:
  static constexpr int16_t kTemplate = 180;

  TriggerTest() {
    RandomSeed = 1234;
    PutFlatMap(4, -4);  // ground 128, water -1024 >> 8
    PutSphere(1, 100);
    saved = Player_Hooks;
    Current = &player;
    Player_Hooks.first = +[]() -> ObjectPlayer* { return Current; };
    Player_Hooks.vehicleOf = +[](ObjectPlayer* p) { return static_cast<TriggerPlayer*>(p)->vehicle; };
    Player_Hooks.findByObject = +[](ObjectHandle h) -> ObjectPlayer* {
      if (!Current || h == NoObjectHandle) return nullptr;
      DynamicObject* o = Current->GetCurrentObject();
      return o && o->handle == h ? Current : nullptr;
    };
  }
  ~TriggerTest() override {
    Player_Hooks = saved;
    Current = nullptr;
  }

  // A template of the type: a dynamic block when asked, the class data after
  // it (or after the list word).
  static databuilder::ObjectTemplateData Template(uint32_t type, bool dynamic, databuilder::Bytes classData = {},
                                                  uint32_t lists = 0x107) {
    databuilder::ObjectTemplateData t;
    t.typeMinusOne = static_cast<uint16_t>(type - 1);
    t.graphic = 1;
    t.lists = lists;
    if (dynamic) t.dynamic = databuilder::DynamicTemplate{};
    t.classData = std::move(classData);
    return t;
  }
  // The object of the template made at the place with the properties; null
  // when refused or of another class.
  template <class T>
  T* Make(const databuilder::ObjectTemplateData& t, const std::vector<databuilder::LevelProperty>& properties = {},
          ShortVector at = {0, 128, 0}) {
    PutTemplate(kTemplate, t);
    return MakeFrom<T>(kTemplate, properties.empty() ? nullptr : PropertyList(properties), at);
  }
  template <class T>
  T* MakeFrom(int16_t id, const void* properties, ShortVector at) {
    const int16_t p[3] = {at.x, at.y, at.z};
    GameObject* o = ObjectFactory_Create(id, properties, p, nullptr, -1, kCreateLocal, NoObjectHandle);
    return dynamic_cast<T*>(o);
  }
  // A plain body at the place, collidable and alive.
  static TimedDynamicObject* Body(ShortVector at) {
    auto* o = new TimedDynamicObject;
    o->position = at;
    return o;
  }
  DynamicObject* Vehicle(ShortVector at) {
    DynamicObject* v = Body(at);
    player.vehicle = v;
    return v;
  }
  // Whether the object is gone: killed objects wait in the dying list.
  bool Killed(GameObject* o) {
    for (ObjectListNode* n = Objects().dying.First(); n; n = ObjectList_Next(n))
      if (n->owner == o) return true;
    return false;
  }

  inline static TriggerPlayer* Current = nullptr;
  TriggerPlayer player;
  PlayerHooks saved{};
};

inline databuilder::LevelProperty PropertyU8(uint32_t key, uint8_t v) { return {key, {v}}; }
inline databuilder::LevelProperty PropertyKeyU16(uint32_t key, uint16_t v) {
  return {key, databuilder::PropertyU16(v)};
}
inline databuilder::LevelProperty PropertyKeyU32(uint32_t key, uint32_t v) {
  return {key, databuilder::PropertyI32(static_cast<int32_t>(v))};
}

}  // namespace objecttest
