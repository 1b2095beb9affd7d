// What the ordnance tests share: shell and charge templates built in the
// test, the blasts the world is asked for, the signals a listener hears and
// the hints a player is shown.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "game/objects/ObjectFactory.h"
#include "game/objects/ObjectPlayer.h"
#include "game/objects/WorldServices.h"
#include "game/ordnance/Projectile.h"
#include "tests/game/objects/ObjectFixture.h"

namespace objecttest {

// The arguments of one call to the explode hook, with the record and position held by value so
// that they outlast the call.
struct Blast {
  BlastRecord record;
  ShortVector at;
  uint32_t owner;
  bool send;
};

// Hears every signal: (code, sender).
class Listener final : public DynamicObject {
 public:
  // The sender may be null and is then noted as NoObjectHandle. Keeping the handle instead of the
  // pointer lets a test compare entries after the sender has been deleted.
  int32_t HandleSignal(DynamicObject* sender, uint32_t, int32_t code, intptr_t value) override {
    heard.push_back({code, value, sender ? sender->handle : NoObjectHandle});
    return 0;
  }
  struct Heard {
    int32_t code;
    intptr_t value;
    ObjectHandle from;
    bool operator==(const Heard&) const = default;
  };
  std::vector<Heard> heard;
};

class HintedPlayer final : public ObjectPlayer {
 public:
  DynamicObject* GetCurrentObject() override { return nullptr; }
  DynamicObject* PrepareFrame(int32_t) override { return nullptr; }
  int32_t ReadControls(int32_t, DynamicObject*) override { return 0; }
  void DrawOverlay(void*, RenderView*) override {}
  // Notes each call, repeats included, so a test can see how often a hint was asked for.
  void ShowHintOnce(int32_t hint, bool) override { hints.push_back(hint); }
  bool GiveItem(uint32_t, int32_t) override { return false; }
  bool HasItem(uint32_t) const override { return false; }
  std::vector<int32_t> hints;
  // The test sets this to the handle of the object the player is to be found by; while it is
  // NoObjectHandle, the lookup hook finds nobody.
  ObjectHandle vehicle = NoObjectHandle;
};

// The hooks are plain function pointers, so their lambdas can't capture the fixture and reach its
// state through these static variables instead.
inline std::vector<Blast>& Blasts() {
  static std::vector<Blast> blasts;
  return blasts;
}
inline HintedPlayer*& CurrentHintedPlayer() {
  static HintedPlayer* player = nullptr;
  return player;
}

// PutOrdnance writes these values into each template, so a recorded blast can be checked against
// them.
inline constexpr BlastRecord kTestBlast{{300, 1, 0}, 100, 900, 40};

class OrdnanceTest : public ObjectTest {
 protected:
  OrdnanceTest() {
    savedServices = World_Services;
    savedPlayers = Player_Hooks;
    // The list is static and still holds the blasts of the test before.
    Blasts().clear();
    World_Services.explode = +[](const BlastRecord& b, const ShortVector& at, uint32_t owner, bool send) {
      Blasts().push_back({b, at, owner, send});
    };
    CurrentHintedPlayer() = &player;
    Player_Hooks.findByObject = +[](ObjectHandle h) -> ObjectPlayer* {
      HintedPlayer* p = CurrentHintedPlayer();
      // Both sides could be NoObjectHandle, which would match an object without a handle to a
      // player without a vehicle; the middle check rules that out.
      return p && h != NoObjectHandle && h == p->vehicle ? p : nullptr;
    };
  }
  ~OrdnanceTest() override {
    // Both structures are put back whole, so a test may replace other hooks in them too. The
    // player pointer is cleared because the member it points to dies with the fixture.
    World_Services = savedServices;
    Player_Hooks = savedPlayers;
    CurrentHintedPlayer() = nullptr;
  }

  // A template of the type: the blast, then at 80 the burst count, at 84
  // the flags, at 88 flat and at 92 the range (class data from 68).
  void PutOrdnance(int16_t id, uint32_t type, uint8_t shellFlags = 0, uint8_t bursts = 0, uint32_t flat = 0,
                   uint32_t range = 0, uint16_t graphic = 0xFFFF) {
    databuilder::ObjectTemplateData t;
    t.typeMinusOne = static_cast<uint16_t>(type - 1);
    t.graphic = graphic;
    t.lists = 0x107;
    t.dynamic = databuilder::DynamicTemplate{};
    databuilder::Bytes data(28, 0);
    // Stores the low byte first: 900, or 0x0384, becomes 0x84, 0x03.
    auto put16 = [&](size_t at, uint16_t v) {
      data[at] = uint8_t(v);
      data[at + 1] = uint8_t(v >> 8);
    };
    // Offsets here count from the start of the class data, 68 less than those named above: the
    // burst count at 80 is data[12], and the range at 92 fills data[24] to data[27], the last of
    // the 28 bytes.
    put16(0, uint16_t(kTestBlast.damage.amount));
    data[2] = kTestBlast.damage.kind;
    put16(4, kTestBlast.innerRadius);
    put16(6, kTestBlast.outerRadius);
    put16(8, kTestBlast.push);
    data[12] = bursts;
    data[16] = shellFlags;
    for (int i = 0; i < 4; ++i) {
      data[20 + i] = uint8_t(flat >> (8 * i));
      data[24 + i] = uint8_t(range >> (8 * i));
    }
    t.classData = data;
    PutTemplate(id, t);
  }
  // Gives null both when the factory makes nothing and when the object made is not a T, so a test
  // should check the result before using it.
  template <class T>
  T* Make(int16_t id, ShortVector at = {0, 0, 0}, const void* properties = nullptr) {
    const int16_t p[3] = {at.x, at.y, at.z};
    GameObject* o = ObjectFactory_Create(id, properties, p, nullptr, -1, kCreateLocal, NoObjectHandle);
    return o ? dynamic_cast<T*>(o) : nullptr;
  }
  static bool Updated(const GameObject& o) { return o.flags & kFlagInUpdateList; }
  // Templates 54 to 58, the children ordnance may leave: plain bodies.
  void PutBurstChildren() {
    for (int16_t id = 54; id <= 58; ++id) {
      databuilder::ObjectTemplateData child;
      // Stored less one, as in PutOrdnance: this is type 3.
      child.typeMinusOne = 2;
      child.lists = 0x3;
      child.dynamic = databuilder::DynamicTemplate{};
      PutTemplate(id, child);
    }
  }
  // The children made so far, by their template's id.
  std::vector<uint16_t> Children() {
    std::vector<uint16_t> out;
    // Gives one entry per object, so two children of template 54 appear as 54 twice, in the order
    // of the physical list.
    for (ObjectListNode* n = Objects().physical.First(); n; n = ObjectList_Next(n)) {
      DynamicObject* o = static_cast<GameObject*>(n->owner)->AsDynamic();
      if (o->templateId >= 54 && o->templateId <= 58) out.push_back(o->templateId);
    }
    return out;
  }
  // Every object killed and gone.
  void ClearObjects() {
    for (GameObject* o : Owners(Objects().physical)) o->Kill();
    // Runs once after the loop, when all objects have been killed, to remove them from the world.
    Objects().PurgeDying();
  }

  WorldServices savedServices{};
  PlayerHooks savedPlayers{};
  HintedPlayer player;
};

}  // namespace objecttest
