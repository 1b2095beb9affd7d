// A local player for the object tests that notes what the objects ask of
// it: the hints shown, the items given, the capture zones' notices; it
// holds one item of the test's choice, drives the vehicle the test gives
// it, and fills the player hooks (the local player, its vehicle, the player
// of an object) with the one player RecordingPlayer_Current names.
#pragma once

#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "game/objects/DynamicObject.h"
#include "game/objects/ObjectPlayer.h"

namespace testsupport {

class RecordingPlayer final : public ObjectPlayer {
 public:
  DynamicObject* GetCurrentObject() override { return vehicle; }
  DynamicObject* PrepareFrame(int32_t) override { return nullptr; }
  int32_t ReadControls(int32_t, DynamicObject*) override { return 0; }
  void DrawOverlay(void*, RenderView*) override {}
  void ShowHintOnce(int32_t hint, bool) override { hints.push_back(hint); }
  bool GiveItem(uint32_t id, int32_t) override {
    given.push_back(id);
    return true;
  }
  bool HasItem(uint32_t id) const override { return held != 0 && id == held; }
  void NotifyCaptureZone(int32_t state, int32_t a, int32_t b) override { notices.emplace_back(state, a, b); }
  void ShowText(const char* text, bool hint) override { texts.emplace_back(text, hint); }

  DynamicObject* vehicle = nullptr;
  uint32_t held = 0;
  std::vector<int32_t> hints;
  std::vector<uint32_t> given;
  std::vector<std::tuple<int32_t, int32_t, int32_t>> notices;
  std::vector<std::pair<std::string, bool>> texts;  // shown, and whether as a hint
};

// The local player (null: none).
inline RecordingPlayer*& RecordingPlayer_Current() {
  static RecordingPlayer* player = nullptr;
  return player;
}

inline void RecordingPlayer_FillHooks() {
  Player_Hooks.first = +[]() -> ObjectPlayer* { return RecordingPlayer_Current(); };
  Player_Hooks.vehicleOf = +[](ObjectPlayer* p) { return static_cast<RecordingPlayer*>(p)->vehicle; };
  Player_Hooks.findByObject = +[](ObjectHandle h) -> ObjectPlayer* {
    RecordingPlayer* p = RecordingPlayer_Current();
    return p && p->vehicle && h != NoObjectHandle && p->vehicle->handle == h ? p : nullptr;
  };
}

}  // namespace testsupport
