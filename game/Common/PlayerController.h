// The local player as the game flow and the object manager reach it: the
// object it drives, its panels and its input hold-off, and the weapon bank
// of armed objects. The player's controls come with the player controller
// itself; until then these hold what the flow and the passes set and read.
#pragma once

#include <cstdint>
#include <vector>

#include "game/Common/ItemSet.h"
#include "game/Common/ObjectList.h"
#include "game/Common/Objtable.h"
#include "kit/core/Math3D.h"
#include "kit/model/ModelRender.h"

class DynamicObject;
class ObjectManager;

// The weapons of an armed object, as far as the passes and searches ask
// them: one mount whose position the drawn model sets, and the count of the
// times the pending shots were let go.
class WeaponBank {
 public:
  // Stops the bank's looping firing sound.
  void StopSound() { ++soundStops; }
  // The current weapon's next mount: without use mounts, or while the mount
  // holds no position, the owner's position.
  ShortVector GetMuzzlePosition(int32_t useMounts, const DynamicObject* owner) const;
  // Launches the pending shots.
  void ProcessShots(DynamicObject* owner);

  uint32_t soundStops = 0;
  ShortVector mountPosition{0, 0, 0};
  bool mountValid = false;
  uint32_t shotsProcessed = 0;
};

class PlayerPanels {
 public:
  // Returns the value of the player's control read.
  int32_t Update(int32_t step, int32_t paused);
  uint32_t updates = 0;
};

class PlayerController {
 public:
  // Unlisted: a player the flow holds by itself.
  PlayerController() = default;
  // Linked into the manager's player list, which then owns it.
  explicit PlayerController(ObjectManager* objects);
  ~PlayerController();
  PlayerController(const PlayerController&) = delete;
  PlayerController& operator=(const PlayerController&) = delete;

  // The controlled object when its handle resolves, else the vehicle.
  DynamicObject* GetCurrentObject();
  void SetInputHoldOff(int32_t microseconds) { inputHoldOff = microseconds; }
  // The object to drive this frame, marked as driven by the player; null
  // when there is none.
  DynamicObject* PrepareFrame(int32_t step);
  // Drives the object: its controlled update while alive, else its update.
  int32_t ReadControls(int32_t step, DynamicObject* object);
  // The player's own overlay over the view; counted until the head-up
  // display is in.
  void DrawOverlay(void* display, RenderView* view);

  ObjectListNode playerNode;
  PlayerPanels panels;
  ObjectHandle vehicle = NoObjectHandle;
  ObjectHandle controlled = NoObjectHandle;
  int32_t inputHoldOff = 0;
  ItemSet inventory;
  // The signed upgrade bytes damage reads, by upgrade 0..5.
  int8_t upgrades[6] = {};
  // Shows a hint once outside network sessions (silent: only marks it);
  // until the panels show texts, the hints shown are noted.
  void ShowHintOnce(int32_t hint, bool silent);
  uint8_t hintsSeen[16] = {};
  std::vector<int32_t> hintsShown;
  uint32_t overlaysDrawn = 0;
  // The record the driven object's controlled update reads; every byte of
  // it stands for an input field.
  uint8_t controlRecord[64] = {};
  bool ControlRecordIsEmpty() const;
  void ClearControlRecord();

  // The object the player drives in place of the vehicle (none: the
  // vehicle again).
  void TakeControlOf(ObjectHandle handle) { controlled = handle; }
  void SetVehicle(ObjectHandle handle) { vehicle = handle; }
  // A new vehicle for the player: this stand-in counts the calls and marks
  // the player as spawned once; the vehicle itself is the caller's.
  void Spawn(bool first);
  uint8_t spawnedOnce = 0;
  uint32_t spawns = 0;
};

// The first player of the current world's list (the local player), or null.
PlayerController* PlayerController_GetFirst();
// The player whose controlled object (when it has one), else vehicle, has
// the handle; null for the none handle.
PlayerController* Player_FindByObject(ObjectHandle handle);

// The local player, or null while there is none.
PlayerController* Player_GetLocal();
void Player_SetLocal(PlayerController* player);
