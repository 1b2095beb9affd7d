// What the turret creatures' tests share: the local player's vehicle,
// which keeps the hits and signals it gets, a fixture whose player hooks
// answer with it, and that fixture with a renderer to draw the creatures'
// shapes.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "DataBuilder.h"
#include "SampleCreatures.h"
#include "SampleFurniture.h"
#include "game/base/DrawContext.h"
#include "game/objects/ObjectFactory.h"
#include "game/objects/ObjectPlayer.h"
#include "kit/Windows/Graph2D/Renderer.h"
#include "kit/core/Catch.h"
#include "kit/core/ViewState.h"
#include "kit/model/ModelRender.h"
#include "support/Frame.h"
#include "support/TestView.h"
#include "tests/game/creatures/CreatureFixtures.h"
#include "tests/game/objects/ObjectFixture.h"

namespace turrettest {

// Every kind of damage taken whole.
inline constexpr uint8_t kWholeDamage[40] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1,
                                             0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};

// The player's vehicle: side 1, a live target, keeping each hit as given
// (before its scaling over the step) and each signal's code. The player
// hooks give it the form unless it is no player's.
class Vehicle final : public DynamicObject {
 public:
  Vehicle() {
    damageProfile = kWholeDamage;
    side = 1;
    flags |= kFlagCollidable | kFlagLiveTarget;
  }
  void TakeDamage(int16_t amount, const DamageRecord* record, ObjectHandle) override {
    taken.push_back(record ? record->amount : amount);
  }
  int32_t HandleSignal(DynamicObject*, uint32_t, int32_t code, intptr_t) override {
    signals.push_back(code);
    return 0;
  }
  std::vector<int16_t> taken;
  std::vector<int32_t> signals;
  bool isPlayer = true;
  int32_t form = 1;
};

class FakePlayer final : public ObjectPlayer {
 public:
  DynamicObject* GetCurrentObject() override { return vehicle; }
  DynamicObject* PrepareFrame(int32_t) override { return vehicle; }
  int32_t ReadControls(int32_t, DynamicObject*) override { return 0; }
  void DrawOverlay(void*, RenderView*) override {}
  void ShowHintOnce(int32_t, bool) override {}
  bool GiveItem(uint32_t, int32_t) override { return true; }
  bool HasItem(uint32_t) const override { return false; }
  DynamicObject* vehicle = nullptr;
};

inline FakePlayer* Local = nullptr;

// The object fixture with the local player, whose vehicle is player.vehicle.
class TurretTest : public objecttest::ObjectTest {
 protected:
  TurretTest() {
    savedPlayers = Player_Hooks;
    Local = &player;
    Player_Hooks.first = +[]() -> ObjectPlayer* { return Local; };
    Player_Hooks.vehicleOf = +[](ObjectPlayer* p) { return static_cast<FakePlayer*>(p)->vehicle; };
    Player_Hooks.vehicleForm = +[](DynamicObject* o) {
      auto* v = dynamic_cast<Vehicle*>(o);
      return v && v->isPlayer ? v->form : -1;
    };
  }
  ~TurretTest() override {
    Player_Hooks = savedPlayers;
    Local = nullptr;
  }

  FakePlayer player;
  PlayerHooks savedPlayers{};
};

// The turret fixture drawing through the software renderer before a camera
// at the origin looking along +z, over flat ground, with the creatures' and
// the furniture's colours in place: the sample shapes of the creatures are
// drawn through it.
class DrawTest : public creaturetest::SoftwareDrawTest<TurretTest> {
 protected:
  DrawTest() : SoftwareDrawTest({0, 0, 0}) {
    PutFlatMap(0, -100);
    std::vector<std::array<uint16_t, 2>> colours(databuilder::kFurnitureColourEnd, {0x4210, 0});
    databuilder::AddSampleFurnitureColours(colours);
    databuilder::AddSampleCreatureColours(colours);
    for (uint16_t c = 0; c < colours.size(); ++c) {
      const uint16_t v = colours[c][0];
      PutColour(c, uint8_t((v >> 10 & 31) << 3), uint8_t((v >> 5 & 31) << 3), uint8_t((v & 31) << 3));
    }
  }

  template <class T>
  T* Make(uint16_t id, ShortVector at) {
    const int16_t p[3] = {at.x, at.y, at.z};
    GameObject* o =
        ObjectFactory_Create(static_cast<int16_t>(id), nullptr, p, nullptr, -1, kCreateLocal, NoObjectHandle);
    return o ? dynamic_cast<T*>(o) : nullptr;
  }
  static ShortVector Plus(ShortVector p, const FloatVector& axis, int32_t length) {
    return {static_cast<int16_t>(p.x + std::lround(axis.x * float(length))),
            static_cast<int16_t>(p.y + std::lround(axis.y * float(length))),
            static_cast<int16_t>(p.z + std::lround(axis.z * float(length)))};
  }
  // How many pixels are not black.
  size_t Lit() {
    size_t lit = 0;
    for (int y = 0; y < 240; ++y)
      for (int x = 0; x < 320; ++x) lit += frame.At(x, y) != 0;
    return lit;
  }
};

}  // namespace turrettest
