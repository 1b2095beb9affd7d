#include "game/player/PlayerController.h"

#include <algorithm>
#include <cstdio>

#include "game/base/LevelDraw.h"
#include "game/objects/DynamicObject.h"
#include "game/objects/ObjectManager.h"
#include "game/player/PlayerVehicle.h"
#include "kit/Windows/Display/Display.h"
#include "kit/Windows/Net/Net.h"

constinit PlayerWorldHooks PlayerWorld = {};

bool ControlRecord::IsEmpty() const {
  return !analogue && !axisX && !axisY && !axis3 && !steer && !thrust && !lift && !buttonA && !buttonB &&
         !primarySelect && !secondarySelect && !cycleStep && !vehicleForm && !hold && !doubleTap && !lifting &&
         !flag1 && !flag2 && !flag3 && !menuOpen && !flag4 && !held1 && !held2 && !resetRequest;
}

PlayerController::PlayerController(ObjectManager* objects) {
  playerNode.owner = static_cast<ObjectPlayer*>(this);
  if (objects) objects->players.Append(&playerNode);
}

PlayerController::~PlayerController() { playerNode.Unlink(); }

DynamicObject* PlayerController::GetCurrentObject() {
  if (controlled != NoObjectHandle)
    if (DynamicObject* o = GameObject_FromHandle(controlled)) return o;
  return GameObject_FromHandle(vehicle);
}

DynamicObject* PlayerController::PrepareFrame(int32_t) {
  DynamicObject* object = GetCurrentObject();
  if (object) object->SetFlags(kFlagPlayerDriven);
  return object;
}

int32_t PlayerController::ReadControls(int32_t step, DynamicObject* object) {
  ControlRecord& r = controlRecord;
  // The held time of a control this frame, at most the budget.
  const auto held = [this](int control, int32_t budget) {
    return static_cast<int32_t>(std::min<int64_t>(controls[control].GetHeldTime(), budget));
  };
  if (panels.menuOpen) {
    // The menu has the controls. Braking a vehicle of the first two forms
    // is the vehicle's: no object here lifts against its speed.
    r.steer = r.thrust = r.lift = 0;
    r.menuOpen = 1;
    r.buttonA = r.buttonB = 0;
  } else {
    r.menuOpen = 0;
    const int32_t budget = PlayerWorld.aimView && PlayerWorld.aimView() ? step / 4 : step;
    r.steer = held(kControlLeft, budget) - held(kControlRight, budget);
    r.thrust = held(kControlDown, budget) - held(kControlUp, budget);
    r.lift = held(kControlLiftUp, budget) - held(kControlLiftDown, budget);
    r.analogue = 0;
    // The buttons read as released while the lockout runs.
    if (inputHoldOff > step) {
      inputHoldOff -= step;
      r.buttonA = r.buttonB = 0;
      r.lifting = 0;
    } else {
      inputHoldOff = 0;
      r.buttonA = held(kControlButtonA, budget);
      r.buttonB = held(kControlButtonB, budget);
      r.lifting = r.lift > 0 ? 1 : 0;
    }
    if (!NetSessionActive) r.resetRequest = 0;
  }
  if (object && (object->flags & kFlagInUpdateList)) {
    if (object->lifeState >= 3)
      object->UpdateControlled(static_cast<uint32_t>(step), &controlRecord);
    else
      object->Update(static_cast<uint32_t>(step));
  }
  return panels.Update(step, 0);
}

PlayerController* Player_GetLocal() { return PlayerController_GetFirst(); }

bool Player_HasItem(uint32_t id) {
  const PlayerController* player = Player_GetLocal();
  return player ? player->HasItem(id) : id == 0;
}

DynamicObject* Player_GetLocalVehicle() {
  PlayerController* player = Player_GetLocal();
  return player ? GameObject_FromHandle(player->vehicle) : nullptr;
}

void PlayerController::GiveItem(uint32_t id, int32_t amount) {
  inventory.Add(id);
  given.emplace_back(id, amount);
}

bool PlayerController::GivePickupItem(GameObject* pickup) {
  if (!pickup) return false;
  ++pickupsTaken;
  return true;
}

void PlayerController::DrawOverlay(void* displayArgument, RenderView* view) {
  ++overlaysDrawn;
  auto* display = static_cast<Display*>(displayArgument);
  const Placement placement = view ? view->camera : Placement{};
  panels.Draw(display, view);
  if (display && PlayerWorld.levelHasFlag && PlayerWorld.levelHasFlag(0x800)) {
    int32_t count = 0;
    if (ObjectManager* m = ObjectManager_Current()) {
      for (ObjectListNode* n = m->physical.First(); n; n = ObjectList_Next(n)) {
        const auto* o = static_cast<const GameObject*>(n->owner);
        if (o && (o->templateId == 18 || o->templateId == 19)) ++count;
      }
    }
    char line[160];
    std::snprintf(line, sizeof line, "%s:%d", LevelText(274), static_cast<int>(count));
    if (Renderer* renderer = display->GetRenderer()) {
      const auto w = static_cast<int32_t>(display->GetWidth()), h = static_cast<int32_t>(display->GetHeight());
      LevelDrawText(*renderer, line, w / 10, h / 10, LevelShadeLight(0), false);
    }
  }
  if (view) view->camera = placement;
}

void PlayerController::Spawn(int32_t kind) {
  ++spawns;
  lastSpawnKind = kind;
  if (kind != 1 || NetSessionActive) return;
  if (PlayerWorld.placeStartWanderer) PlayerWorld.placeStartWanderer(*this);
}

PlayerController* PlayerController_GetFirst() {
  ObjectManager* m = ObjectManager_Current();
  ObjectListNode* first = m ? m->players.First() : nullptr;
  return first ? static_cast<PlayerController*>(first->owner) : nullptr;
}

void Player_RegisterHooks() {
  Player_Hooks = {
      +[](ObjectHandle handle) -> ObjectPlayer* { return Player_FindByObject(handle); },
      +[]() -> ObjectPlayer* { return PlayerController_GetFirst(); },
      +[](DynamicObject* object, ObjectHandle& hitter, uint32_t& tick) {
        PlayerVehicle* v = object->AsPlayerVehicle();
        if (!v) return false;
        hitter = v->lastHitter;
        tick = v->lastHitTick;
        return true;
      },
  };
}

PlayerController* Player_FindByObject(ObjectHandle handle) {
  ObjectManager* m = ObjectManager_Current();
  if (handle == NoObjectHandle || !m) return nullptr;
  for (ObjectListNode* n = m->players.First(); n; n = ObjectList_Next(n)) {
    auto* p = static_cast<PlayerController*>(n->owner);
    if ((p->controlled != NoObjectHandle ? p->controlled : p->vehicle) == handle) return p;
  }
  return nullptr;
}

void PlayerController::ShowHintOnce(int32_t hint, bool silent) {
  if (NetSessionActive || hint < 0 || hint >= 128) return;
  if (hintsSeen[hint >> 3] & (1 << (hint & 7))) return;
  hintsSeen[hint >> 3] |= static_cast<uint8_t>(1 << (hint & 7));
  if (!silent) hintsShown.push_back(hint);
}

int32_t Hint_GetTextId(int32_t hint) {
  static constexpr uint16_t kAfter42[22] = {736, 737, 738, 735, 739, 741, 740, 745, 744, 742, 743,
                                            746, 747, 748, 749, 750, 751, 752, 753, 754, 755, 756};
  if (hint < 0 || hint > 73) return 0;
  if (hint <= 42) return 692 + hint;
  if (hint <= 64) return kAfter42[hint - 43];
  if (hint == 65) return 368;
  if (hint == 66) return 757;
  if (hint <= 72) return 865 + (hint - 67);
  return 0;
}
