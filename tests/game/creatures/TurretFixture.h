// What the turret creatures' tests share: the local player's vehicle,
// which keeps the hits and signals it gets, and a fixture whose player
// hooks answer with it.
#pragma once

#include <cstdint>
#include <vector>

#include "game/objects/ObjectPlayer.h"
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

}  // namespace turrettest
