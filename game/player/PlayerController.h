// The local player as the game flow and the object manager reach it: the
// object it drives, its eight basic controls and the control record it
// fills from them, its panels and its input hold-off.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "game/base/ControlBindings.h"
#include "game/base/ObjectList.h"
#include "game/objects/ItemSet.h"
#include "game/objects/ObjectPlayer.h"
#include "game/objects/Objtable.h"
#include "game/objects/WeaponBank.h"
#include "game/player/PlayerPanels.h"
#include "kit/core/Controls.h"
#include "kit/core/Math3D.h"
#include "kit/model/ModelRender.h"

class DynamicObject;
class GameObject;
class PlayerVehicle;
class ObjectManager;

// What the driven object reads of the player's input each frame. The
// object clears the one-shot requests it has handled. 68 bytes: the tail
// after the reset request carries nothing.
struct ControlRecord {
  uint8_t analogue;         // the joystick was read as analogue axes
  int32_t axisX;            // -65536..65536
  int32_t axisY;            // -65536..65536
  int32_t axis3;            // unclamped
  int32_t steer;            // held left minus held right (µs this frame)
  int32_t thrust;           // held down minus held up
  int32_t lift;             // held lift up minus lift down
  int32_t buttonA;          // held time
  int32_t buttonB;          // held time
  int32_t primarySelect;    // 0 none, +1 next, -1 previous, k >= 2 weapon k - 2
  int32_t secondarySelect;  // the same for the extra weapons
  int32_t cycleStep;        // +1 or -1
  int32_t vehicleForm;      // -1 or 1..6 requested
  uint8_t hold;             // 2 while held
  uint8_t doubleTap;        // after a double tap of button B
  uint8_t lifting;          // lift > 0 (0 during a control lockout)
  uint8_t flag1, flag2, flag3;
  uint8_t menuOpen;  // the player's menu panel is open
  uint8_t flag4;
  uint8_t held1, held2;
  uint8_t resetRequest;  // cleared at the end of every frame
  uint8_t tail[5];

  // Every field zero (the tail aside).
  bool IsEmpty() const;
};
static_assert(sizeof(ControlRecord) == 68);

// The owner number of the local player's controls and bindings (screens
// number theirs from 0x1000).
inline constexpr uint32_t kPlayerControlOwner = 0;

class PlayerController final : public ObjectPlayer {
 public:
  // Unlisted: a player the flow holds by itself.
  PlayerController() = default;
  // Linked into the manager's player list, which then owns it.
  explicit PlayerController(ObjectManager* objects);
  ~PlayerController() override;
  PlayerController(const PlayerController&) = delete;
  PlayerController& operator=(const PlayerController&) = delete;

  // The controlled object when its handle resolves, else the vehicle.
  DynamicObject* GetCurrentObject() override;
  void SetInputHoldOff(int32_t microseconds) { inputHoldOff = microseconds; }
  // The object to drive this frame (the controlled object when it
  // resolves, else the vehicle), marked as driven by the player; null when
  // there is none.
  DynamicObject* PrepareFrame(int32_t step) override;
  // Fills the control record from the basic controls' held times this frame
  // (with the menu open: no steering, thrust, lift or buttons), drives the
  // object (its controlled update while alive, else its update) and updates
  // the panels; their result (0 when the menu panel closed).
  int32_t ReadControls(int32_t step, DynamicObject* object) override;
  // The player's own overlay over the view: its panels and, in levels with
  // flag 0x800, the count of objects of templates 18 and 19; the view's
  // placement is kept. Counted too.
  void DrawOverlay(void* display, RenderView* view) override;

  // The level start and end, as the level controller calls them: the
  // player's per-level state is reset, it spawns (its vehicle comes with
  // the player's subsystem: the spawns are counted) or takes another object
  // (the camera) under control; its vehicle is remembered for the next
  // level and its tracked position cleared.
  void ResetForLevel() { ++levelResets; }
  void RememberVehicle() { ++vehiclesRemembered; }
  void ClearTrackedPosition() { trackedPosition = 0; }
  // Items: the inventory holds them; amounts are not kept.
  void GiveItem(uint32_t id, int32_t amount) override;
  // Item 0 is always held.
  bool HasItem(uint32_t id) const override { return id == 0 || inventory.Contains(id); }
  // A pickup's item; the player takes every pickup.
  bool GivePickupItem(GameObject* pickup);

  ObjectListNode playerNode;
  PlayerPanels panels{this};
  // The player's "Zoom" control, pressed by the options menu too.
  uint8_t zoom = 0;
  // The player's supply levels (0..100).
  int32_t supplies[7] = {};
  ObjectHandle vehicle = NoObjectHandle;
  ObjectHandle controlled = NoObjectHandle;
  int32_t inputHoldOff = 0;
  ItemSet inventory;
  // Shows a hint once outside network sessions (silent: only marks it);
  // until the panels show texts, the hints shown are noted.
  void ShowHintOnce(int32_t hint, bool silent) override;
  uint8_t hintsSeen[16] = {};
  bool HasSeenHint(int32_t hint) const { return hint >= 0 && hint < 128 && (hintsSeen[hint >> 3] & (1 << (hint & 7))); }
  std::vector<int32_t> hintsShown;
  uint32_t overlaysDrawn = 0;
  uint32_t levelResets = 0;
  uint32_t pickupsTaken = 0;
  uint32_t spawns = 0;
  int32_t lastSpawnKind = 0;
  uint32_t vehiclesRemembered = 0;
  uint8_t trackedPosition = 0;
  // The items given, in order (id, amount).
  std::vector<std::pair<uint32_t, int32_t>> given;
  // The record the driven object's controlled update reads.
  ControlRecord controlRecord{};
  bool ControlRecordIsEmpty() const { return controlRecord.IsEmpty(); }
  void ClearControlRecord() { controlRecord = {}; }
  // Left, right, down, up, lift up, lift down, button A, button B.
  ControlRef controls[kPlayerBasicControls] = {{&PlayerBasicControlDescriptors[kControlLeft], kPlayerControlOwner},
                                               {&PlayerBasicControlDescriptors[kControlRight], kPlayerControlOwner},
                                               {&PlayerBasicControlDescriptors[kControlDown], kPlayerControlOwner},
                                               {&PlayerBasicControlDescriptors[kControlUp], kPlayerControlOwner},
                                               {&PlayerBasicControlDescriptors[kControlLiftUp], kPlayerControlOwner},
                                               {&PlayerBasicControlDescriptors[kControlLiftDown], kPlayerControlOwner},
                                               {&PlayerBasicControlDescriptors[kControlButtonA], kPlayerControlOwner},
                                               {&PlayerBasicControlDescriptors[kControlButtonB], kPlayerControlOwner}};

  // The object the player drives in place of the vehicle (none: the
  // vehicle again).
  void TakeControlOf(ObjectHandle handle) { controlled = handle; }
  void SetVehicle(ObjectHandle handle) { vehicle = handle; }
  // A new vehicle for the player (kind 1 at a level's start, 0 on a
  // respawn). There is no player vehicle yet: this stand-in counts the
  // calls and keeps the kind; at a level's start outside sessions it puts
  // the attract wanderer 512 above the start point, facing the start
  // heading, has the camera follow it and takes the camera under control.
  void Spawn(int32_t kind);
  uint8_t spawnedOnce = 0;
};

// What the player asks of the world it plays in, filled by the world when
// one is made (World_RegisterPlayerHooks); unfilled, the controls are read
// whole, no level flag is set and a spawn places nothing.
struct PlayerWorldHooks {
  // The camera shows the vehicle's aim view: the controls are read at a
  // quarter of the step.
  bool (*aimView)();
  // The loaded level's record has the flag bits.
  bool (*levelHasFlag)(uint32_t bits);
  // The stand-in vehicle's start: outside sessions, with a current world
  // and its camera, the attract wanderer 512 above the level's start point,
  // facing the start heading, followed by the camera, which the player then
  // takes under control.
  void (*placeStartWanderer)(PlayerController& player);
};
extern PlayerWorldHooks PlayerWorld;

// The Text record of a hint (0 past the table).
int32_t Hint_GetTextId(int32_t hint);

// The first player of the current world's list (the local player), or null.
PlayerController* PlayerController_GetFirst();
// The player whose controlled object (when it has one), else vehicle, has
// the handle; null for the none handle.
PlayerController* Player_FindByObject(ObjectHandle handle);

// Fills the object system's player hooks (game/objects/ObjectPlayer.h)
// with the current world's players; each world does so when it is made.
void Player_RegisterHooks();

// The local player (the first of the current world's list), or null.
PlayerController* Player_GetLocal();
// Whether the local player holds the item; without one only item 0 is held.
bool Player_HasItem(uint32_t id);
// The local player's vehicle when it drives one, or null.
DynamicObject* Player_GetLocalVehicle();
