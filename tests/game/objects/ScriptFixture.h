// What the scripted scenes' tests share: a World with its camera (template
// 1) and the actors' template 142, flat ground, a local player with a
// vehicle whose take-overs are recorded, the level completions recorded,
// routes of path nodes as a level lays them, and a level object's key-16
// record as a level-data block of its own.
#pragma once

#include <array>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "game/base/Settings.h"
#include "game/creatures/HerdCreature.h"
#include "game/machines/ScriptedSequence.h"
#include "game/machines/TrailStrike.h"
#include "game/navigation/PathNode.h"
#include "game/objects/MobileObject.h"
#include "game/objects/ObjectPlayer.h"
#include "game/objects/WorldServices.h"
#include "game/world/Camera.h"
#include "support/RacePlayer.h"
#include "tests/game/objects/BodyFixture.h"
#include "tests/game/objects/PathNodeFixture.h"

namespace objecttest {

class ScriptTest : public BodyTest {
 protected:
  ScriptTest() {
    savedWorld = World_Services;
    savedPlayers = Player_Hooks;
    savedTakeControl = Player_TakeControlOf;
    Completions().clear();
    TakeOvers().clear();
    World_Services.completeLevel = +[](uint32_t next, int32_t entry, GameObject*) {
      Completions().push_back({next, entry});
      return int32_t{0};
    };
    Player_TakeControlOf = +[](ObjectPlayer*, ObjectHandle h) {
      TakeOvers().push_back(h);
      return true;
    };
    testsupport::RacePlayer_FillHooks();
    testsupport::RacePlayer_Current() = &player;
    SharedStageValue = 0;
    Settings_Word(kSettingCheats) = 0;
    PutFlatMap(0, -10);
    PutSphere(142, 40);
    databuilder::ObjectTemplateData camera;
    camera.typeMinusOne = 16 - 1;
    camera.lists = 0;
    camera.dynamic = databuilder::DynamicTemplate{};
    PutTemplate(1, camera);
    PutActorTemplate();
  }
  ~ScriptTest() override {
    while (PathGroup* g = PathGroup_First()) delete g;
    while (void* n = List_First(PathNodes())) delete static_cast<PathNode*>(n);
    World_Services = savedWorld;
    Player_Hooks = savedPlayers;
    Player_TakeControlOf = savedTakeControl;
    testsupport::RacePlayer_Current() = nullptr;
    SharedStageValue = 0;
    Settings_Word(kSettingCheats) = 0;
  }

  // Template 142 as the sample data holds it: type 90 in no list.
  void PutActorTemplate() {
    databuilder::ObjectTemplateData actor;
    actor.typeMinusOne = kScriptActorType - 1;
    actor.graphic = 142;
    actor.lists = 0;
    actor.dynamic = databuilder::DynamicTemplate{};
    PutTemplate(kScriptActorTemplate, actor);
  }
  // The actors' template there again, or taken away.
  void HaveActorTemplate(bool there) {
    if (there)
      PutActorTemplate();
    else
      Table(ResourceTable::Creature).Remove(kScriptActorTemplate);
  }

  static std::vector<std::pair<uint32_t, int32_t>>& Completions() {
    static std::vector<std::pair<uint32_t, int32_t>> made;
    return made;
  }
  static std::vector<ObjectHandle>& TakeOvers() {
    static std::vector<ObjectHandle> made;
    return made;
  }

  // A scene object's template: the type, updated, not drawn.
  void PutSceneTemplate(int16_t id, int32_t type) {
    databuilder::ObjectTemplateData t;
    t.typeMinusOne = uint16_t(type - 1);
    t.graphic = kNoGraphic;
    t.lists = 0x2;
    t.dynamic = databuilder::DynamicTemplate{};
    PutTemplate(id, t);
  }

  // A plain mobile object in the lists.
  MobileObject* MakePlain(ShortVector at) {
    BodyDescription d;
    d.type = 7;
    d.x = at.x, d.y = at.y, d.z = at.z;
    auto* o = Make<MobileObject>(d);
    EXPECT_NE(o, nullptr);
    return o;
  }
  // The local player's vehicle.
  DynamicObject* MakeVehicle(ShortVector at, uint16_t hitPoints = 1000, uint16_t maxHitPoints = 5000) {
    MobileObject* v = MakePlain(at);
    v->hitPoints = hitPoints;
    v->maxHitPoints = maxHitPoints;
    player.vehicle = v;
    return v;
  }
  // A herd creature of the side at level index index.
  Creature* MakeCreature(int16_t index, ShortVector at, int32_t side = 1) {
    PutSphere(41, 100);
    databuilder::ObjectTemplateData t = databuilder::BodyTemplate(kHerdCreatureType, 41, 0x127, 500, 100, 2, 0, 256);
    t.mobile = databuilder::MobileTemplate{};
    t.herd = databuilder::HerdTemplate{};
    PutTemplate(41, t);
    const int16_t p[3] = {at.x, at.y, at.z};
    GameObject* made = ObjectFactory_Create(41, nullptr, p, nullptr, index, kCreateLocal, NoObjectHandle);
    auto* herd = made ? dynamic_cast<HerdCreature*>(made) : nullptr;
    EXPECT_NE(herd, nullptr);
    if (herd) herd->side = side;
    return herd;
  }
  // A level object of the side at level index index (its link index + 1).
  MobileObject* MakeLevelObject(int16_t index, ShortVector at, int32_t side = 1) {
    MobileObject* o = MakePlain(at);
    o->levelIndex = index;
    o->side = side;
    return o;
  }

  // A route of nodes of level indices first, first + 1, ... through the
  // points (ids first + 1, ...), closed when asked; grouped with every route
  // placed before it.
  static void Route(int16_t first, const std::vector<ShortVector>& points, bool closed = false) {
    for (size_t i = 0; i < points.size(); ++i) {
      const int16_t id = int16_t(first + i);
      PathNode* n = PlacePathNode(id, i == 0 ? id : int16_t(id - 1), points[i]);
      if (i == 0 && closed) {
        EXPECT_TRUE(n->TakeProperty(4, 0));
      }
    }
  }

  // A level object's property list holding key `key` as a level-data block:
  // the words of the block, those at the indices in `pointers` holding a
  // byte offset into the block that becomes a pointer word. The block is
  // kept unchanged in `blockCopy` for the test to compare.
  const void* DataProperty(uint32_t key, std::vector<uint32_t> words, const std::vector<size_t>& pointers = {}) {
    constexpr uint32_t kData = 16;
    auto bytes = std::make_unique<std::vector<uint8_t>>(kData + 4 * words.size());
    for (size_t i : pointers) words[i] += kData + 1;
    const uint32_t head[4] = {1, 8 + 1, key, kData + 1};
    std::memcpy(bytes->data(), head, sizeof head);
    std::memcpy(bytes->data() + kData, words.data(), 4 * words.size());
    GameResources_KeepRecordBlock(bytes->data(), uint32_t(bytes->size()));
    blockCopy = *bytes;
    kept.push_back(std::move(bytes));
    liveBlock = kept.back().get();
    return kept.back()->data();
  }

  Camera* TheCamera() { return Objects().FindCamera(); }
  // The handle of what the camera follows / looks at (none without one).
  ObjectHandle Followed() {
    Camera* c = TheCamera();
    return c && c->followTarget ? c->followTarget->handle : NoObjectHandle;
  }
  ObjectHandle LookedAt() {
    Camera* c = TheCamera();
    return c && c->lookAtTarget ? c->lookAtTarget->handle : NoObjectHandle;
  }
  static std::array<int16_t, 3> Xyz(const ShortVector& v) { return {v.x, v.y, v.z}; }
  static bool InUpdateList(const GameObject* o) { return o->flags & kFlagInUpdateList; }
  static bool InDrawList(const GameObject* o) { return o->flags & kFlagInDrawList; }
  // Whether the object is dying (killed, not yet deleted).
  bool Dying(GameObject* o) {
    for (ObjectListNode* n = Objects().dying.First(); n; n = ObjectList_Next(n))
      if (n->owner == o) return true;
    return false;
  }

  testsupport::RacePlayer player;
  WorldServices savedWorld;
  PlayerHooks savedPlayers;
  bool (*savedTakeControl)(ObjectPlayer*, ObjectHandle) = nullptr;
  std::vector<uint8_t> blockCopy;
  const std::vector<uint8_t>* liveBlock = nullptr;
};

}  // namespace objecttest
