// The local player as the race and the strikes reach it, for their tests and
// the race's fuzz target: its vehicle, the recovery timer as the player
// controller keeps it (stopped on course, started off it), the items it was
// given and what the race asked of it; the player hooks filled with the one
// player RacePlayer_Current names; and a vehicle whose aim the test sets.
#pragma once

#include <utility>
#include <vector>

#include "game/objects/DynamicObject.h"
#include "game/objects/MobileObject.h"
#include "game/objects/ObjectPlayer.h"

namespace testsupport {

class RacePlayer final : public ObjectPlayer {
 public:
  DynamicObject* GetCurrentObject() override { return vehicle; }
  DynamicObject* PrepareFrame(int32_t) override { return nullptr; }
  int32_t ReadControls(int32_t, DynamicObject*) override { return 0; }
  void DrawOverlay(void*, RenderView*) override {}
  void ShowHintOnce(int32_t, bool) override {}
  bool GiveItem(uint32_t id, int32_t amount) override {
    given.push_back({id, amount});
    return accepts;
  }
  bool HasItem(uint32_t) const override { return false; }
  DynamicObject* vehicle = nullptr;
  std::vector<std::pair<uint32_t, int32_t>> given;  // (item, amount)
  bool accepts = false;                             // what GiveItem answers
  uint32_t recoveryTimer = 0;
  int gateTimers = 0;
  int trackedPositions = 0;
};

// The local player (null: none).
inline RacePlayer*& RacePlayer_Current() {
  static RacePlayer* player = nullptr;
  return player;
}

// The player hooks the race calls, answered by the current player.
inline void RacePlayer_FillHooks() {
  Player_Hooks.first = +[]() -> ObjectPlayer* { return RacePlayer_Current(); };
  Player_Hooks.findByObject = +[](ObjectHandle h) -> ObjectPlayer* {
    RacePlayer* p = RacePlayer_Current();
    return p && p->vehicle && h != NoObjectHandle && h == p->vehicle->handle ? p : nullptr;
  };
  Player_Hooks.vehicleOf = +[](ObjectPlayer* p) { return static_cast<RacePlayer*>(p)->vehicle; };
  Player_Hooks.updateRecoveryTimer = +[](ObjectPlayer* p, bool onCourse) {
    uint32_t& t = static_cast<RacePlayer*>(p)->recoveryTimer;
    t = onCourse ? 0 : (t == 0 ? 1 : t);
  };
  Player_Hooks.recoveryTimer = +[](ObjectPlayer* p) { return &static_cast<RacePlayer*>(p)->recoveryTimer; };
  Player_Hooks.startGateTimer = +[](ObjectPlayer* p) { ++static_cast<RacePlayer*>(p)->gateTimers; };
  Player_Hooks.updateTrackedPosition = +[](ObjectPlayer* p) { ++static_cast<RacePlayer*>(p)->trackedPositions; };
}

// A vehicle aiming at the target the test gives it (null: none).
class AimingVehicle final : public MobileObject {
 public:
  AiTarget* GetAiTarget() override { return aim; }
  AiTarget* aim = nullptr;
};

}  // namespace testsupport
