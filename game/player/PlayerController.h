// The local player: its input controls and the control record it fills
// from them each frame, its own vehicle and the object it drives instead
// (a taken-over object or the camera), its inventory, counters and
// ammunition across deaths and levels, the spawns of its vehicle, its
// panels and its saved block. Its actions, items and hints are in
// PlayerActions and PlayerController.cpp.
#pragma once

#include <cstdint>

#include "game/base/ControlBindings.h"
#include "game/base/GameStatePart.h"
#include "game/base/ObjectList.h"
#include "game/objects/ControlRecord.h"
#include "game/objects/ItemSet.h"
#include "game/objects/ObjectPlayer.h"
#include "game/objects/Objtable.h"
#include "game/player/PlayerPanels.h"
#include "kit/core/Controls.h"
#include "kit/core/Math3D.h"
#include "kit/core/Module.h"
#include "kit/model/ModelRender.h"

class DynamicObject;
class GameObject;
class PlayerVehicle;
class ObjectManager;
class Display;
class RadarMap;
class Renderer;

// The owner number of the local player's controls and bindings (screens
// number theirs from 0x1000).
inline constexpr uint32_t kPlayerControlOwner = 0;
// The saved block: 150 bytes, then the panels' said-once set.
inline constexpr uint32_t kPlayerStateBytes = 150;
inline constexpr int32_t kPlayerWeaponSlots = 16;
// Counters 2 to 4 (the station's resources) run from 0 to this.
inline constexpr int32_t kPlayerCounterMax = 30;
// The menu keys: select, then the four directions.
inline constexpr uint32_t kMenuKeySelect = 1, kMenuKeyUp = 2, kMenuKeyDown = 4, kMenuKeyLeft = 8, kMenuKeyRight = 16;
// A menu that closes, a menu key and the options menu keep the buttons
// released this long (µs).
inline constexpr int32_t kPlayerControlLockout = 500000;

class PlayerController final : public ObjectPlayer, public GameStatePart {
 public:
  // Unlisted: a player the flow holds by itself.
  PlayerController() : PlayerController(nullptr) {}
  // Linked into the manager's player list, which then owns it.
  explicit PlayerController(ObjectManager* objects);
  ~PlayerController() override;
  PlayerController(const PlayerController&) = delete;
  PlayerController& operator=(const PlayerController&) = delete;

  // The controlled object when its handle resolves, else the vehicle, else
  // null.
  DynamicObject* GetCurrentObject() override;
  // The control lockout (µs): while it runs the buttons read as released.
  void SetInputHoldOff(int32_t microseconds) { inputHoldOff = microseconds; }
  // The object to drive this frame, marked as driven by the player; null
  // when there is none. A pending form request is dropped while the
  // vehicle cannot take it; while the camera follows the controlled object
  // a dead vehicle hands control to the camera and a living one takes it
  // back.
  DynamicObject* PrepareFrame(int32_t step) override;
  // Fills the control record from the controls (menu navigation while the
  // menu is open), runs the session's resets, drives the object (its
  // controlled update while alive, else its update), regenerates the
  // charge and updates the panels; their result (0 when the menu panel
  // closed).
  int32_t ReadControls(int32_t step, DynamicObject* object) override;
  // The player's own overlay over the view: its panels, the count of
  // templates 18 and 19 in levels with flag 0x800 and, in sessions, the
  // message lines and the race and ball notices. The view's placement is
  // kept.
  void DrawOverlay(void* display, RenderView* view) override;

  // A new vehicle from Creature 0 at the checkpoint, the level's start or
  // (in sessions) the best spawn point, with the remembered form, weapons,
  // carried objects and the first items. A respawn past the level's death
  // limit restarts the level through its countdown instead: false.
  bool Spawn(bool levelStart);
  // The object the player drives in place of the vehicle (none: the
  // vehicle). Another object must accept the pilot; the camera follows it.
  bool TakeControlOf(ObjectHandle handle);
  // Marks the new vehicle as driven by the player (and the old one no
  // longer) and keeps its handle.
  void SetVehicle(ObjectHandle handle);
  // Keeps the vehicle's form, weapons, shots left and carried objects for
  // the next spawn.
  void RememberVehicle(DynamicObject* vehicle);
  void RememberVehicle() { RememberVehicle(GetCurrentObject()); }
  // A checkpoint passed: at most once per 50 ticks the current object's
  // place, heading and form are the respawn point.
  void UpdateTrackedPosition();
  void ClearTrackedPosition();
  void ResetForLevel();
  // Outside network sessions.
  void CountDeath();
  void StartGateTimer() { gateTimer = 1000000; }
  void UpdateRecoveryTimer(bool onCourse);
  // Shots left of weapon n of the current object's bank (0 without one).
  int32_t GetLoadoutEntry(int32_t n) override;
  void SetMenuObject(ObjectHandle handle) override { menuObject = handle; }

  // Items 0..191: id 0 is always held.
  bool HasItem(uint32_t id) const override;
  void SetItemBit(uint32_t id);
  // Gives the item with its amount to the current vehicle's player: what
  // the item does to the inventory, weapons and vehicle, its upgrades and
  // (when newly held, outside sessions) its message. False when refused or
  // without a vehicle.
  bool GiveItem(uint32_t id, int32_t amount) override;
  bool GivePickupItem(GameObject* pickup);
  // A network game's first items by "Game type" and "Class".
  void GiveStartingInventory();
  // The held items' fields of the vehicle's statistics block, then the
  // ammunition capped into the vehicle's bank.
  void ApplyUpgrades(uint8_t* statistics, DynamicObject* vehicle);
  // Subtracts all four costs when each counter covers its own.
  bool TrySpend(int32_t cost1, int32_t cost2, int32_t cost3, int32_t cost4);

  // Hints 0..95: outside sessions, once; silent only marks it.
  void ShowHintOnce(int32_t hint, bool silent) override;
  bool HasSeenHint(int32_t hint) const override;

  // The capture games' notices as messages.
  void NotifyCaptureItem(DynamicObject* item, int32_t state, DynamicObject* carrier) override;
  void NotifyCaptureZone(int32_t state, int32_t playerA, int32_t playerB) override;

  // The saved block (150 bytes, then the panels' set): with room above
  // 150; else nothing is written, offset becomes 150 and the result is
  // false. Reading needs 150 bytes and changes nothing with fewer.
  bool WriteState(uint8_t* buffer, uint32_t& offset, uint32_t room) override { return Save(buffer, offset, room); }
  bool ReadState(const uint8_t* buffer, uint32_t& offset, uint32_t room) override { return Load(buffer, offset, room); }
  bool Save(uint8_t* buffer, uint32_t& offset, uint32_t room);
  bool Load(const uint8_t* buffer, uint32_t& offset, uint32_t room);

  // The menu keys: pressing applies the new ones at once and repeats them
  // after 250 ms, then every 100 ms (select never repeats).
  void PressMenuKeys(uint32_t bits);
  void ReleaseMenuKeys(uint32_t bits) { heldMenuKeys &= ~bits; }
  void ApplyMenuKeys();
  // Button B's double tap (event time in µs).
  void OnButtonB(int32_t pressed, uint64_t eventTime);

  bool ControlRecordIsEmpty() const { return controlRecord.IsEmpty(); }
  void ClearControlRecord() { controlRecord = {}; }

  // What the player's panels are asked, in one place.
  bool MenuIsOpen() const { return panels.menuOpen != 0; }
  void ShowText(const char* text, bool hint) override { panels.ShowText(text, hint); }
  ItemSet* KnownItems() override { return &panels.saidOnce; }
  void TogglePauseMenu() { panels.TogglePauseMenu(0); }
  void PopMenu() { panels.PopMenu(); }
  void HandleMenuInput(int32_t action) { panels.HandleInput(action, reinterpret_cast<uintptr_t>(&panels)); }
  void NotifyFull() { panels.NotifyFull(); }
  ItemSet& SaidOnce() { return panels.saidOnce; }

  // The record the driven object reads.
  ControlRecord controlRecord{};
  // Double tap of button B: the last tap time (units of 1,024 µs) and the
  // state (0 idle, 1 one press, 2 the second press inside the window).
  int32_t lastTapTime = -1000;
  uint32_t tapState = 0;
  uint32_t heldMenuKeys = 0;
  int32_t menuRepeatTimer = 0;  // ms
  uint8_t cameraFollowsControlled = 1;
  // Joystick axes X, Y and the third.
  RepeatControlRef axes[3] = {{&PlayerAxisDescriptors[0], kPlayerControlOwner},
                              {&PlayerAxisDescriptors[1], kPlayerControlOwner},
                              {&PlayerAxisDescriptors[2], kPlayerControlOwner}};
  // Left, right, down, up, lift up, lift down, button A, button B.
  ControlRef controls[kPlayerBasicControls] = {{&PlayerBasicControlDescriptors[kControlLeft], kPlayerControlOwner},
                                               {&PlayerBasicControlDescriptors[kControlRight], kPlayerControlOwner},
                                               {&PlayerBasicControlDescriptors[kControlDown], kPlayerControlOwner},
                                               {&PlayerBasicControlDescriptors[kControlUp], kPlayerControlOwner},
                                               {&PlayerBasicControlDescriptors[kControlLiftUp], kPlayerControlOwner},
                                               {&PlayerBasicControlDescriptors[kControlLiftDown], kPlayerControlOwner},
                                               {&PlayerBasicControlDescriptors[kControlButtonA], kPlayerControlOwner},
                                               {&PlayerBasicControlDescriptors[kControlButtonB], kPlayerControlOwner}};
  PlayerPanels panels{this};
  ObjectListNode playerNode;
  ObjectHandle vehicle = NoObjectHandle;
  ObjectHandle controlled = NoObjectHandle;
  ObjectHandle menuObject = NoObjectHandle;
  // The respawn point a checkpoint leaves.
  ShortVector checkpointPosition{0, 0, 0};
  PackedAngles checkpointAngles = 0;
  int8_t checkpointForm = 0;
  uint8_t checkpointValid = 0;
  uint8_t spawnedOnce = 0;
  uint32_t checkpointTick = 0;
  int32_t inputHoldOff = 0;  // the control lockout (µs)
  int32_t regenerationTimer = 0;
  uint8_t selectLatch = 0;
  uint32_t itemBits[6] = {};
  int32_t counter1 = 0;
  uint16_t deaths = 0;
  uint16_t resultWord = 0;
  // Counters 2, 3 and 4 (0..30).
  int32_t counters[3] = {};
  int32_t charge = 0;
  uint32_t seenHints[3] = {};
  uint32_t rememberedForm = 1;
  uint32_t rememberedPrimary = 0;
  uint32_t rememberedSecondary = 8;
  // Shots left per weapon slot: -1 unlimited, 0 none.
  int32_t ammunition[kPlayerWeaponSlots] = {};
  // Template ids of the carried objects (0: none).
  uint16_t carried[3] = {};
  uint32_t recoveryTimer = 0;
  int32_t gateTimer = 0;  // µs

 private:
  // A session's frame: the host's resets, the race's and the ball game's
  // requests, the gate timer.
  void RunSessionControls(int32_t step);
  // A session's race or ball-game notice, centred.
  void DrawSessionNotice(Renderer& renderer, int32_t width, int32_t height);
};

// What the player asks of the world it plays in, filled by the world when
// one is made (World_RegisterPlayerHooks); unfilled, the controls are read
// whole, no level flag is set, the start is the origin and a spawn has no
// camera to follow it.
struct PlayerWorldHooks {
  // The camera shows the vehicle's aim view: the controls are read at a
  // quarter of the step.
  bool (*aimView)();
  // The loaded level's record has the flag bits.
  bool (*levelHasFlag)(uint32_t bits);
  // The level's start: its vehicle form (0 none), point and heading.
  int32_t (*startKind)();
  void (*startPosition)(ShortVector& out);
  void (*startHeading)(ShortVector& out);
  // The level's death limit (0 none).
  int32_t (*deathLimit)();
  // Restarts the level through its countdown (1 µs, its effects on).
  void (*restartLevel)();
  uint32_t (*loadedLevel)();
  // The camera follows the object (snapping to it when asked).
  void (*cameraFollow)(ObjectHandle target, bool snap);
  // The vehicle form of the arena's row of the network games' table.
  uint32_t (*arenaVehicleClass)(uint32_t arena);
  // The World's alternate-view request (taken over at its next tick).
  void (*requestVision)(bool on);
  // The world's zoom of the status view (0 the normal view, 0x7FFF the
  // strongest), null without a world.
  int16_t* (*zoom)();
  // The camera's view mode (2 the driver's own view), -1 without a camera.
  int32_t (*cameraViewMode)();
  // The camera takes its near (0) or far (1) preset.
  void (*cameraPreset)(uint32_t index);
  // The level's radar disturbance (0 none; from 0x4000 the blips are lost),
  // null without a level's radar.
  uint32_t* (*radarDisturbance)();
  // The level's radar (null without one) and the play clock's whole
  // seconds, for the head-up display.
  RadarMap* (*radarMap)();
  uint32_t (*playTime)();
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
// with the current world's players and the controls' actions with the
// local player's; each world does so when it is made.
void Player_RegisterHooks();

// The local player (the first of the current world's list), or null.
PlayerController* Player_GetLocal();
// Whether the local player holds the item; without one only item 0 is held.
bool Player_HasItem(uint32_t id);
// The local player's vehicle when it drives one, or null.
DynamicObject* Player_GetLocalVehicle();
// The local player's controlled object, or null.
DynamicObject* Player_GetLocalControlled();

// The player's module: the controls' actions go to the local player while
// it is open; it opens the keyboard, the mouse and the joysticks it reads.
DECLARE_MODULE(PlayerControllerModule);
