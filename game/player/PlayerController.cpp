/*
 * Keeps the local player between the input devices and the object it drives. Each frame
 * PrepareFrame settles which object that is (its own vehicle, a taken-over object or the camera),
 * and ReadControls then fills the control record, runs a session's requests and updates the object
 * with that record. Spawn builds a vehicle from what RememberVehicle, a checkpoint or Load left
 * behind, and SetVehicle must have run before items are given to it. Save and Load share one fixed
 * byte layout. The rest of the game comes in through hook tables, and the world's answers come
 * back through PlayerWorld, whose entries may be null.
 */
#include "game/player/PlayerController.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "game/base/GameClock.h"
#include "game/base/LevelDraw.h"
#include "game/base/Settings.h"
#include "game/machines/ArenaGames.h"
#include "game/machines/Race.h"
#include "game/multiplayer/CaptureObjects.h"
#include "game/multiplayer/MpSession.h"
#include "game/multiplayer/MpText.h"
#include "game/objects/DynamicObject.h"
#include "game/objects/ObjectFactory.h"
#include "game/objects/ObjectManager.h"
#include "game/objects/SessionScores.h"
#include "game/objects/Side.h"
#include "game/objects/WeaponBank.h"
#include "game/objects/WorldServices.h"
#include "game/player/ItemStationMenu.h"
#include "game/player/PlayerActions.h"
#include "game/player/PlayerVehicle.h"
#include "kit/Windows/Display/Display.h"
#include "kit/Windows/Input/InputDevices.h"
#include "kit/Windows/Net/Net.h"
#include "kit/core/FixMath.h"

// Starts with null pointers, so a call through this table tests its entry first and falls back to
// a default, such as 0 for the death limit.
constinit PlayerWorldHooks PlayerWorld = {};

namespace {

// The host's reset in a session holds off the next one (µs).
constinit int32_t ResetLockout = 0;

// The host's reset starts the session's score table afresh.
void ClearSessionScores() { std::fill(std::begin(MpScores), std::end(MpScores), MpScoreEntry{}); }

// The low 16 bits, 0 to 65535; Spawn draws a new one for each spawn point it scores.
uint32_t Random16() { return static_cast<uint32_t>(FixMath_Random()) & 0xFFFF; }

// Bytes go out one at a time, lowest first, so the saved block depends neither on the machine's
// byte order nor on alignment: 0x1234 is stored as 34 12. The block needs this, as its hint words
// start at offset 138, which is no multiple of 4.
void Put16(uint8_t* at, uint32_t v) {
  at[0] = static_cast<uint8_t>(v);
  at[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* at, uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint16_t Get16(const uint8_t* at) { return static_cast<uint16_t>(at[0] | at[1] << 8); }
// Each byte is widened to unsigned before its shift; a top byte of 0x80 or more shifted as a plain
// int would reach the sign bit.
uint32_t Get32(const uint8_t* at) {
  return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 | static_cast<uint32_t>(at[2]) << 16 |
         static_cast<uint32_t>(at[3]) << 24;
}

void CameraFollow(ObjectHandle target, bool snap) {
  if (PlayerWorld.cameraFollow) PlayerWorld.cameraFollow(target, snap);
}

// The player's vehicle side outside sessions, and in a session by game type.
int32_t SessionSide() {
  // In game types 2 and 3 each player is a side of its own, by network slot: slot 0 is side 1,
  // slot 1 is side 2. Otherwise the team setting decides, team 0 being side 2. Spawn asks only in
  // a session and uses side 2 outside one.
  const int32_t gameType = Settings_Word(kSettingGameType);
  if (gameType == 2 || gameType == 3) return NetOwnSlot + 1;
  return Settings_Word(kSettingTeam) + 2;
}

}  // namespace

namespace {

Status PlayerControllerModule_Init() {
  PlayerActions_Register();
  ItemStationMenu_Register();
  return nullptr;
}
// Emptying the table leaves the controls no action to call once the module is closed.
void PlayerControllerModule_Shutdown() { PlayerAction_Hooks = {}; }

}  // namespace

DEFINE_MODULE(PlayerControllerModule, {PlayerControllerModule_Init, PlayerControllerModule_Shutdown},
              {KeyboardModule_Open, KeyboardModule_Close}, {MouseModule_Open, MouseModule_Close},
              {JoystickModule_Open, JoystickModule_Close})

bool ControlRecord::IsEmpty() const {
  // Lists the fields one by one, so a field added to the record must be added here as well, or a
  // record with only that field set counts as empty.
  return !analogue && !axisX && !axisY && !axis3 && !steer && !thrust && !lift && !buttonA && !buttonB &&
         !primarySelect && !secondarySelect && !cycleStep && !vehicleForm && !hold && !doubleTap && !lifting &&
         !flag1 && !flag2 && !flag3 && !menuOpen && !flag4 && !held1 && !held2 && !resetRequest;
}

PlayerController::PlayerController(ObjectManager* objects) {
  // The node holds an ObjectPlayer pointer, and readers of the list cast back to ObjectPlayer
  // first and to PlayerController second. The class has two bases, so storing or reading the
  // pointer as another type could give a wrong address.
  playerNode.owner = static_cast<ObjectPlayer*>(this);
  if (objects) objects->players.Append(&playerNode);
}

// Runs for an unlisted player too, whose node was never appended.
PlayerController::~PlayerController() { playerNode.Unlink(); }

// ---------------------------------------------------------------------------
// Lookups

DynamicObject* PlayerController::GetCurrentObject() {
  // A controlled handle whose object is gone falls through to the vehicle instead of leaving the
  // player with nothing to drive.
  if (controlled != NoObjectHandle)
    if (DynamicObject* o = GameObject_FromHandle(controlled)) return o;
  return GameObject_FromHandle(vehicle);
}

PlayerController* PlayerController_GetFirst() {
  ObjectManager* m = ObjectManager_Current();
  ObjectListNode* first = m ? m->players.First() : nullptr;
  return first ? static_cast<PlayerController*>(static_cast<ObjectPlayer*>(first->owner)) : nullptr;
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

DynamicObject* Player_GetLocalControlled() {
  PlayerController* player = Player_GetLocal();
  return player ? GameObject_FromHandle(player->controlled) : nullptr;
}

PlayerController* Player_FindByObject(ObjectHandle handle) {
  ObjectManager* m = ObjectManager_Current();
  if (handle == NoObjectHandle || !m) return nullptr;
  for (ObjectListNode* n = m->players.First(); n; n = ObjectList_Next(n)) {
    auto* p = static_cast<PlayerController*>(static_cast<ObjectPlayer*>(n->owner));
    // Handles are compared without being resolved. While the player drives another object, its own
    // vehicle's handle therefore finds no player.
    if ((p->controlled != NoObjectHandle ? p->controlled : p->vehicle) == handle) return p;
  }
  return nullptr;
}

void Player_RegisterHooks() {
  // The entries are matched to the table's fields by position alone, so their order has to follow
  // the declaration in ObjectPlayer.h. The plus sign turns each lambda into a plain function
  // pointer, which is why none of them may capture anything.
  Player_Hooks = {
      +[](ObjectHandle handle) -> ObjectPlayer* { return Player_FindByObject(handle); },
      +[]() -> ObjectPlayer* { return PlayerController_GetFirst(); },
      +[](DynamicObject* object, ObjectHandle& hitter, uint32_t& tick) {
        PlayerVehicle* v = object->AsPlayerVehicle();
        if (!v) return false;
        hitter = v->lastAttacker;
        tick = v->lastAttackTick;
        return true;
      },
      +[](DynamicObject* vehicle, DynamicObject* object) {
        PlayerVehicle* v = vehicle ? vehicle->AsPlayerVehicle() : nullptr;
        return v && v->CollectObject(object);
      },
      +[](ObjectPlayer* player) { return GameObject_FromHandle(static_cast<PlayerController*>(player)->vehicle); },
      +[](ObjectPlayer* player, bool onCourse) {
        static_cast<PlayerController*>(player)->UpdateRecoveryTimer(onCourse);
      },
      +[](ObjectPlayer* player) { return &static_cast<PlayerController*>(player)->recoveryTimer; },
      +[](ObjectPlayer* player) { static_cast<PlayerController*>(player)->StartGateTimer(); },
      +[](ObjectPlayer* player) { static_cast<PlayerController*>(player)->UpdateTrackedPosition(); },
      +[](DynamicObject* object) {
        PlayerVehicle* v = object ? object->AsPlayerVehicle() : nullptr;
        // -1 stands for an object that is null or no player vehicle.
        return v ? static_cast<int32_t>(v->form) : -1;
      },
      +[](DynamicObject* vehicle, DynamicObject* item) {
        PlayerVehicle* v = vehicle ? vehicle->AsPlayerVehicle() : nullptr;
        return v && v->TryCarryItem(item);
      },
      +[](DynamicObject* vehicle) {
        PlayerVehicle* v = vehicle ? vehicle->AsPlayerVehicle() : nullptr;
        return v ? v->carriedItem : NoObjectHandle;
      },
      +[](DynamicObject* vehicle, DynamicObject* item) {
        PlayerVehicle* v = vehicle ? vehicle->AsPlayerVehicle() : nullptr;
        // Cleared only when this very item is the one carried, so a late call about another item
        // does not drop the current one.
        if (v && item && v->carriedItem == item->handle) v->carriedItem = NoObjectHandle;
      },
  };
  PlayerActions_Register();
  BallGame_Hooks = {
      +[](const char* line) {
        PlayerController* local = PlayerController_GetFirst();
        if (local) local->ShowText(line, false);
        // Tells the ball game whether there was a player to show the line to.
        return local != nullptr;
      },
      +[](uint32_t slot) -> const char* { return slot < 17 ? MpPlayerName[slot] : nullptr; },
  };
  Player_TakeControlOf = +[](ObjectPlayer* player, ObjectHandle handle) {
    return player && static_cast<PlayerController*>(player)->TakeControlOf(handle);
  };
}

// ---------------------------------------------------------------------------
// The frame

DynamicObject* PlayerController::PrepareFrame(int32_t) {
  // Runs before ReadControls in a frame: it may change which object is driven and use up a form
  // request that the vehicle would otherwise read.
  ControlRecord& r = controlRecord;
  DynamicObject* own = GameObject_FromHandle(vehicle);
  DynamicObject* driven = controlled != NoObjectHandle ? GameObject_FromHandle(controlled) : nullptr;
  if (r.vehicleForm && own && !(own->flags & kFlagInUpdateList)) r.vehicleForm = 0;
  // Without a controlled object there is nothing to hand back: a pending
  // form request stays for the vehicle.
  if (cameraFollowsControlled && controlled != NoObjectHandle) {
    // Life state 3 is a living vehicle, below it a dying one. TakeControlOf does not point the
    // view at anything when it is given the camera, so the view is set on the wreck explicitly. On
    // later frames the camera is already the controlled object and TakeControlOf returns at once.
    if (driven && own && own->lifeState < 3) {
      if (ObjectManager* m = ObjectManager_Current()) TakeControlOf(m->camera);
      CameraFollow(own->handle, false);
    } else if ((!driven || r.vehicleForm) && own && own->lifeState == 3) {
      // The living vehicle takes over again when the driven object has gone or the player asks for
      // a form. That request serves only as the signal to come back and is cleared, so the vehicle
      // does not change form as well.
      TakeControlOf(NoObjectHandle);
      CameraFollow(own->handle, false);
      r.vehicleForm = 0;
    }
  }
  DynamicObject* object = GetCurrentObject();
  if (object) object->SetFlags(kFlagPlayerDriven);
  return object;
}

int32_t PlayerController::ReadControls(int32_t step, DynamicObject* object) {
  ControlRecord& r = controlRecord;
  // The held time of a control this frame, at most the budget.
  const auto held = [this](int control, int32_t budget) {
    // Compared as 64-bit numbers, so a long hold is cut to the budget before it is narrowed.
    return static_cast<int32_t>(std::min<int64_t>(controls[control].GetHeldTime(), budget));
  };
  if (MenuIsOpen()) {
    // Button A selects in the menu, once per press.
    const int32_t a = held(kControlButtonA, step);
    // The latch stays set until a frame in which the button was not held at all, so holding it
    // selects once.
    if (a != 0 && !selectLatch) {
      PressMenuKeys(kMenuKeySelect);
      selectLatch = 1;
    } else if (a == 0) {
      ReleaseMenuKeys(kMenuKeySelect);
      selectLatch = 0;
    }
  }
  const int32_t ms = step / 1000;
  if (menuRepeatTimer > ms) {
    menuRepeatTimer -= ms;
  } else {
    // The overshoot carries into the next period: with 5 ms left and a 20 ms frame the timer
    // becomes 5 - 20 + 100 = 85, which keeps the average at 100 ms. With no key held it rests at
    // 0.
    menuRepeatTimer = heldMenuKeys ? menuRepeatTimer - ms + 100 : 0;
    ApplyMenuKeys();
  }
  // Asked again rather than remembered from above, because the menu keys applied in between may
  // have closed the menu.
  if (MenuIsOpen()) {
    r.steer = r.thrust = 0;
    r.menuOpen = 1;
    // A vehicle of the first two forms brakes against its forward speed.
    r.lift = 0;
    if (object)
      if (PlayerVehicle* v = object->AsPlayerVehicle(); v && (v->form == 1 || v->form == 2)) {
        const FloatVector& f = v->matrix.row[2];
        // The dot product of the velocity and the forward row is the forward speed, and the factor
        // turns it into an opposing lift: 50 units forward give -5000, 50 backward give +5000.
        // Without it the vehicle would coast on while the menu holds the other controls at 0.
        r.lift = static_cast<int32_t>(
            -100.0f * (float(v->velocity.x) * f.x + float(v->velocity.y) * f.y + float(v->velocity.z) * f.z));
      }
    r.buttonA = r.buttonB = 0;
  } else {
    r.menuOpen = 0;
    // The budget caps the held times, so in the aim view a key held for a whole 20,000 µs frame
    // counts as 5,000 and turns the vehicle more finely.
    const int32_t budget = PlayerWorld.aimView && PlayerWorld.aimView() ? step / 4 : step;
    // Opposite keys cancel: left and right both held for the whole frame give 0. Left, down and
    // lift up are the positive directions.
    r.steer = held(kControlLeft, budget) - held(kControlRight, budget);
    r.thrust = held(kControlDown, budget) - held(kControlUp, budget);
    r.lift = held(kControlLiftUp, budget) - held(kControlLiftDown, budget);
    r.analogue = 0;
    const int32_t joystick = Settings_Word(kSettingJoyStickEnabled);
    // Mode 2 treats the stick as keys. Past 32768 either way it replaces the keyboard's value with
    // a full step, so x = 40000 gives steer = -step, the same sign as the right key. Inside that
    // range the keyboard's value stands.
    if (joystick == 2) {
      const int32_t x = axes[0].GetValue(), y = axes[1].GetValue();
      if (y > 32768 || y < -32768) r.thrust = y > 0 ? -step : step;
      if (x > 32768 || x < -32768) r.steer = x > 0 ? -step : step;
    } else if (joystick != 0) {
      // In the other joystick modes the axes go to the driven object beside the keyboard's values,
      // which stay in the record.
      r.analogue = 1;
      r.axisX = std::clamp(axes[0].GetValue(), -65536, 65536);
      r.axisY = std::clamp(axes[1].GetValue(), -65536, 65536);
      r.axis3 = axes[2].GetValue();
    }
    // The buttons read as released while the lockout runs.
    if (inputHoldOff > step) {
      inputHoldOff -= step;
      r.buttonA = r.buttonB = 0;
      r.lifting = 0;
    } else {
      // The frame in which the lockout runs out already reads the buttons again.
      inputHoldOff = 0;
      r.buttonA = held(kControlButtonA, budget);
      r.buttonB = held(kControlButtonB, budget);
      r.lifting = r.lift > 0 ? 1 : 0;
    }
    // Reached only with the menu closed. While it is open, the reset lockout and the gate timer do
    // not count down and a reset request stays in the record.
    if (NetSessionActive)
      RunSessionControls(step);
    else
      r.resetRequest = 0;
  }
  // Comes after the record is filled, so the object acts on this frame's input. An object outside
  // the update list is not driven, and a dying one gets its plain update without the record.
  if (object && (object->flags & kFlagInUpdateList)) {
    if (object->lifeState >= 3)
      object->UpdateControlled(static_cast<uint32_t>(step), &controlRecord);
    else
      object->Update(static_cast<uint32_t>(step));
  }
  // Item 3 adds one charge each 8 s, or each 5 s in a session of game type 4, up to 3. The timer
  // runs on at full charge, so the first charge after a use can come sooner than a whole period.
  if (HasItem(3)) {
    regenerationTimer += step;
    const int32_t period = NetSessionActive && Settings_Word(kSettingGameType) == 4 ? 5000000 : 8000000;
    if (regenerationTimer > period) {
      regenerationTimer = 0;
      charge = std::min(charge + 1, 3);
    }
  }
  return panels.Update(step, 0);
}

void PlayerController::RunSessionControls(int32_t step) {
  ControlRecord& r = controlRecord;
  // A request made while the lockout runs is dropped, not delayed, and that includes the frame in
  // which it reaches 0.
  if (ResetLockout > 0) {
    ResetLockout = std::max(ResetLockout - step, 0);
    r.resetRequest = 0;
  }
  const int32_t gameType = Settings_Word(kSettingGameType);
  RaceManager* race = RaceManager_Get();
  // In this game type the form control asks the race for a reset. The request is taken out of the
  // record here, before the vehicle reads it later in the same frame.
  if (gameType == 3 && r.vehicleForm) {
    r.vehicleForm = 0;
    if (race) race->resetRequest = 1;
  } else if (gameType == 4) {
    // Weapon selection is disabled in this game type by clearing the requests before the vehicle
    // sees them. The third flag toggles the ball view on the host and is merely used up on the
    // other machines.
    r.primarySelect = r.secondarySelect = 0;
    r.flag4 = 0;
    if (r.flag3) {
      r.flag3 = 0;
      if (NetIsHost) BallLookFlag ^= 1;
    }
  }
  if (NetIsHost && r.resetRequest) {
    if (gameType == 3) {
      if (race) {
        race->ClearRecordFlags();
        race->TickStartState();
      }
      ResetLockout = kPlayerControlLockout;
    } else if (gameType == 4) {
      // The host's reset works in two presses. Unless both bytes are already 128, it resets the
      // ball and the scores and sets both to 128, the waiting state for which DrawSessionNotice
      // shows its prompt. The next press finds 128 and 128 and starts the game at 0 to 0.
      if (TeamScoreBytes[0] == 128 && TeamScoreBytes[1] == 128) {
        TeamScoreBytes[0] = TeamScoreBytes[1] = 0;
      } else {
        if (Ball* ball = Ball_Get()) {
          ball->SetState(1, NoObjectHandle);
          ball->SetState(4, NoObjectHandle);
        }
        ClearSessionScores();
        TeamScoreBytes[0] = TeamScoreBytes[1] = 128;
      }
      ResetLockout = kPlayerControlLockout;
    } else {
      ClearSessionScores();
      for (Side* side : SideTable)
        if (side) std::fill(std::begin(side->counters), std::end(side->counters), uint16_t{0});
      // Capture items away from their base go back to their level places.
      if (ObjectManager* m = ObjectManager_Current()) {
        for (ObjectListNode* n = m->physical.First(); n;) {
          auto* o = static_cast<DynamicObject*>(n->owner);
          // The next node is fetched before the item is killed, since the kill may take the
          // current node out of the list. The level index is read early for the same reason: it is
          // needed after the item has gone.
          n = ObjectList_Next(n);
          CaptureItem* item = o ? o->AsCaptureItem() : nullptr;
          if (!item || !item->awayFromHome) continue;
          const int32_t index = item->levelIndex;
          item->Kill();
          if (World_Services.createLevelObject) World_Services.createLevelObject(index, NoObjectHandle);
        }
      }
    }
  }
  gateTimer = std::max(gateTimer - step, 0);
  // Cleared on every machine, host or not, so one press is one request.
  r.resetRequest = 0;
}

// ---------------------------------------------------------------------------
// Control and the vehicle

bool PlayerController::TakeControlOf(ObjectHandle handle) {
  // Giving up control, or asking for the object already controlled, needs no consent and leaves
  // the camera alone; PrepareFrame and Spawn point it themselves.
  if (handle == controlled || handle == NoObjectHandle) {
    controlled = handle;
    return true;
  }
  DynamicObject* object = GameObject_FromHandle(handle);
  // The object is handed the address of this player's record. A refusal returns before anything
  // changes, so the old object stays controlled.
  if (!object || !object->AcceptPilot(&controlRecord)) return false;
  controlled = handle;
  if (!object->AsCamera()) CameraFollow(handle, false);
  return true;
}

void PlayerController::SetVehicle(ObjectHandle handle) {
  // The old mark is removed before the new one is set. If both handles name the same vehicle it
  // therefore ends up marked; the other order would leave it unmarked.
  if (DynamicObject* old = GameObject_FromHandle(vehicle)) old->WriteFlags(old->flags & ~kFlagPlayerDriven);
  if (DynamicObject* now = GameObject_FromHandle(handle)) now->WriteFlags(now->flags | kFlagPlayerDriven);
  vehicle = handle;
}

void PlayerController::UpdateTrackedPosition() {
  const uint32_t now = GameClock.ticks;
  // A tick of 0 means no checkpoint yet and passes at once. The unsigned difference holds across a
  // wrap of the clock: from 0xFFFFFFF0 to 0x10 it is 32, still too soon.
  if (checkpointTick && now - checkpointTick < 50) return;
  DynamicObject* current = GetCurrentObject();
  if (!current) return;
  checkpointPosition = current->position;
  checkpointAngles = current->matrix.GetPackedAngles();
  PlayerVehicle* v = current->AsPlayerVehicle();
  checkpointForm = static_cast<int8_t>(v ? v->form : 0);
  checkpointTick = now;
  checkpointValid = 1;
}

void PlayerController::ClearTrackedPosition() {
  // The stored place stays but is no longer used, and the zero tick lets the next checkpoint count
  // at once.
  checkpointValid = 0;
  checkpointTick = 0;
}

void PlayerController::ResetForLevel() {
  deaths = 0;
  cameraFollowsControlled = 1;
}

void PlayerController::CountDeath() {
  if (!NetSessionActive) ++deaths;
}

void PlayerController::UpdateRecoveryTimer(bool onCourse) {
  // Off the course the timer is only started, from 0 to 1. A value already running is left alone,
  // so repeated calls do not restart it.
  if (onCourse)
    recoveryTimer = 0;
  else if (recoveryTimer == 0)
    recoveryTimer = 1;
}

bool PlayerController::Spawn(bool levelStart) {
  ControlRecord& r = controlRecord;
  if (!levelStart) {
    // Checked before anything is touched, so a refused respawn leaves the old vehicle and the
    // record as they were. With a limit of 3 the third counted death restarts the level; a spawn
    // at level start skips the test.
    const int32_t limit = PlayerWorld.deathLimit ? PlayerWorld.deathLimit() : 0;
    if (limit != 0 && deaths >= limit) {
      if (PlayerWorld.restartLevel) PlayerWorld.restartLevel();
      return false;
    }
  }
  // Control is dropped first because GetCurrentObject prefers the controlled object, which would
  // otherwise still stand in for the new vehicle below.
  TakeControlOf(NoObjectHandle);
  // The old vehicle goes without being this player's any more: its end is
  // no death and asks for no spawn.
  if (DynamicObject* old = GameObject_FromHandle(vehicle); old && old->lifeState == 3) {
    SetVehicle(NoObjectHandle);
    old->Destroy();
  }
  heldMenuKeys = 0;
  if (HasItem(3)) charge = 3;
  const int32_t startKind = PlayerWorld.startKind ? PlayerWorld.startKind() : 0;
  // The level's own form wins over the remembered one, and a checkpoint's form, set further down,
  // wins over both.
  r.vehicleForm = startKind ? startKind : static_cast<int32_t>(rememberedForm);
  // A select request is the weapon's index in the bank plus 2, since 0 means no request: index 0
  // becomes 2, index 8 becomes 10.
  r.primarySelect = static_cast<int32_t>(rememberedPrimary) + 2;
  r.secondarySelect = static_cast<int32_t>(rememberedSecondary) + 2;

  ShortVector place{0, 0, 0};
  ShortVector heading{0, 0, 0};
  if (checkpointValid) {
    // The heading stays 0 here because the checkpoint's angles are packed; they go straight into
    // the matrix once the vehicle exists.
    place = checkpointPosition;
    r.vehicleForm = checkpointForm;
  } else {
    if (PlayerWorld.startPosition) PlayerWorld.startPosition(place);
    if (PlayerWorld.startHeading) PlayerWorld.startHeading(heading);
  }
  const SpawnPoint* chosen = nullptr;
  if (NetSessionActive) {
    const int32_t side = Settings_Word(kSettingTeam) + 2;
    // The lowest score wins, and the first of equals is kept. Only points of the player's team and
    // of side 1 are considered, and each score takes in a fresh random number.
    uint32_t best = 0xFFFFFFFFu;
    for (ObjectListNode* n = SpawnPointList.First(); n; n = ObjectList_Next(n)) {
      const auto* point = static_cast<const SpawnPoint*>(n->owner);
      if (int32_t(point->side) != side && point->side != 1) continue;
      const uint32_t score = SpawnPoint_Score(*point, Random16());
      if (score < best) {
        best = score;
        chosen = point;
      }
    }
    if (chosen) {
      place = {static_cast<int16_t>(chosen->position.x + chosen->pointA.x),
               static_cast<int16_t>(chosen->position.y + chosen->pointA.y),
               static_cast<int16_t>(chosen->position.z + chosen->pointA.z)};
    } else if (ObjectManager* m = ObjectManager_Current(); spawnedOnce && m) {
      // With no spawn point to use, a respawn happens where the camera is; the first spawn keeps
      // the place found above.
      if (DynamicObject* camera = GameObject_FromHandle(m->camera)) {
        place = camera->position;
        // The shift and the narrowing keep just the low ten bits of the packed angles, scaled to
        // 16 bits: 0x100 becomes 0x4000.
        heading = {static_cast<int16_t>(camera->matrix.GetPackedAngles() << 6), 0, 0};
      }
    }
  }
  spawnedOnce = 1;
  const int16_t at[3] = {place.x, place.y, place.z};
  const int16_t angles[3] = {heading.x, heading.y, heading.z};
  GameObject* made = ObjectFactory_Create(0, nullptr, at, angles, -1, 1, NoObjectHandle);
  if (DynamicObject* d = made ? made->AsDynamic() : nullptr) {
    if (checkpointValid) d->matrix.SetPackedAngles(checkpointAngles);
    SetVehicle(d->handle);
    if (chosen) {
      // Set after the checkpoint's angles, so a chosen spawn point decides the heading.
      d->matrix = chosen->matrix;
      d->matrix.RotateY(0x4000);
    }
    d->side = NetSessionActive ? SessionSide() : 2;
    d->dirtyMask |= 0x2;
    // The push is given in the vehicle's own axes, so it has to follow the matrix.
    if (NetSessionActive && Settings_Word(kSettingGameType) == 4) d->AddLocalVelocity({0, 200, 500});
    if (PlayerVehicle* v = d->AsPlayerVehicle()) {
      v->ApplyUpgrades();
      bool hadTwo = false;
      // The carried objects were kept as template ids only, so each is made anew and then
      // collected like a found one. An empty place is 0, and a child that could not be made is
      // skipped.
      for (uint16_t id : carried) {
        if (!id) continue;
        hadTwo = hadTwo || id == 2;
        DynamicObject* child = nullptr;
        v->SpawnChild(&child, id, nullptr);
        if (child) v->CollectObject(child);
      }
      // In level 19 the vehicle is given an object of template 2, unless one was among those
      // carried over.
      if (!hadTwo && PlayerWorld.loadedLevel && PlayerWorld.loadedLevel() == 19) {
        DynamicObject* child = nullptr;
        v->SpawnChild(&child, 2, nullptr);
        if (child) v->CollectObject(child);
      }
    }
    CameraFollow(d->handle, true);
  }
  GiveItem(1, 0);
  GiveItem(4, 5000);
  if (Settings_Word(kSettingCheats) & 0x40) {
    GiveItem(51, 0);
    SaidOnce().Add(51);
  }
  if (NetSessionActive)
    GiveStartingInventory();
  else
    GiveItem(50, 0);
  // True says only that no level restart was asked for; it does not promise that the factory made
  // a vehicle.
  return true;
}

void PlayerController::RememberVehicle(DynamicObject* object) {
  PlayerVehicle* v = object ? object->AsPlayerVehicle() : nullptr;
  // Any other object, such as the camera, leaves the earlier memory untouched.
  if (!v) return;
  rememberedForm = v->form;
  if (WeaponBank* bank = v->GetWeaponBank()) {
    rememberedPrimary = static_cast<uint32_t>(bank->currentPrimary);
    rememberedSecondary = static_cast<uint32_t>(bank->currentExtra);
    // Bounded by both the player's slots and the bank's size; slots beyond a smaller bank keep
    // their earlier rounds.
    for (int32_t i = 0; i < kPlayerWeaponSlots && i < bank->WeaponCount(); ++i)
      ammunition[i] = static_cast<int32_t>(bank->fireStates[i].shotsLeft);
  }
  for (int k = 0; k < 3; ++k) {
    DynamicObject* member = v->heldObjects.GetMember(k);
    carried[k] = member ? member->templateId : 0;
  }
}

int32_t PlayerController::GetLoadoutEntry(int32_t n) {
  DynamicObject* current = GetCurrentObject();
  // Asks the bank of whatever is driven now, so a taken-over object shows its own rounds, and -1
  // for an unlimited weapon passes through.
  WeaponBank* bank = current ? current->GetWeaponBank() : nullptr;
  if (!bank || n < 0 || n >= bank->WeaponCount()) return 0;
  return static_cast<int32_t>(bank->fireStates[n].shotsLeft);
}

// ---------------------------------------------------------------------------
// The saved block

bool PlayerController::Save(uint8_t* buffer, uint32_t& offset, uint32_t room) {
  if (room <= kPlayerStateBytes) {
    offset = kPlayerStateBytes;
    return false;
  }
  uint8_t* b = buffer + offset;
  // Fixed offsets shared with Load: items 0, counter 1 24, deaths 28, result 30, counters 32,
  // charge 44, form and weapons 48 to 59, rounds 60, options 124, carried 132, hints 138 to 149.
  // Moving or resizing a field changes what existing saves mean, so both methods and
  // kPlayerStateBytes must change together.
  for (int i = 0; i < 6; ++i) Put32(b + 4 * i, itemBits[i]);
  Put32(b + 24, static_cast<uint32_t>(counter1));
  Put16(b + 28, deaths);
  Put16(b + 30, resultWord);
  for (int i = 0; i < 3; ++i) Put32(b + 32 + 4 * i, static_cast<uint32_t>(counters[i]));
  Put32(b + 44, static_cast<uint32_t>(charge));
  Put32(b + 48, rememberedForm);
  Put32(b + 52, rememberedPrimary);
  Put32(b + 56, rememberedSecondary);
  for (int i = 0; i < kPlayerWeaponSlots; ++i) Put32(b + 60 + 4 * i, static_cast<uint32_t>(ammunition[i]));
  for (int i = 0; i < 8; ++i) b[124 + i] = static_cast<uint8_t>(options[i]);
  for (int i = 0; i < 3; ++i) Put16(b + 132 + 2 * i, carried[i]);
  for (int i = 0; i < 3; ++i) Put32(b + 138 + 4 * i, seenHints[i]);
  offset += kPlayerStateBytes;
  SaidOnce().WriteState(buffer, offset, room - kPlayerStateBytes);
  return true;
}

bool PlayerController::Load(const uint8_t* buffer, uint32_t& offset, uint32_t room) {
  if (room < kPlayerStateBytes) return false;
  const uint8_t* b = buffer + offset;
  for (int i = 0; i < 6; ++i) itemBits[i] = Get32(b + 4 * i);
  counter1 = static_cast<int32_t>(Get32(b + 24));
  deaths = Get16(b + 28);
  resultWord = Get16(b + 30);
  // A save comes from a file anyone can write: the counters keep to the
  // 0..30 the game gives them, and a remembered weapon the bank does not
  // hold is the first of its kind. The charge, counter 1 and the rounds
  // are kept as stored: the sums they go into saturate.
  for (int i = 0; i < 3; ++i)
    counters[i] = std::clamp(static_cast<int32_t>(Get32(b + 32 + 4 * i)), 0, kPlayerCounterMax);
  charge = static_cast<int32_t>(Get32(b + 44));
  rememberedForm = Get32(b + 48);
  rememberedPrimary = Get32(b + 52);
  if (rememberedPrimary >= uint32_t{kVehiclePrimaryWeapons}) rememberedPrimary = 0;
  rememberedSecondary = Get32(b + 56);
  // The unsigned subtraction tests both ends at once: an index below the first secondary weapon
  // wraps to a huge number and fails like one past the last.
  if (rememberedSecondary - uint32_t{kVehiclePrimaryWeapons} >= uint32_t{kVehicleWeapons - kVehiclePrimaryWeapons})
    rememberedSecondary = kVehiclePrimaryWeapons;
  for (int i = 0; i < kPlayerWeaponSlots; ++i) ammunition[i] = static_cast<int32_t>(Get32(b + 60 + 4 * i));
  for (int i = 0; i < 8; ++i) options[i] = static_cast<int8_t>(b[124 + i]);
  for (int i = 0; i < 3; ++i) carried[i] = Get16(b + 132 + 2 * i);
  for (int i = 0; i < 3; ++i) seenHints[i] = Get32(b + 138 + 4 * i);
  offset += kPlayerStateBytes;
  // The set reads on from the advanced offset with the room left, which is 0 when the block had
  // exactly 150 bytes.
  SaidOnce().ReadState(buffer, offset, room - kPlayerStateBytes);
  return true;
}

// ---------------------------------------------------------------------------
// The overlay

void PlayerController::DrawOverlay(void* displayArgument, RenderView* view) {
  auto* display = static_cast<Display*>(displayArgument);
  // Copied before the panels draw and put back at the end, so a change they make to the view's
  // camera does not outlive the overlay.
  const Placement placement = view ? view->camera : Placement{};
  panels.Draw(display, view);
  Renderer* renderer = display ? display->GetRenderer() : nullptr;
  if (renderer) {
    const auto w = static_cast<int32_t>(display->GetWidth()), h = static_cast<int32_t>(display->GetHeight());
    if (PlayerWorld.levelHasFlag && PlayerWorld.levelHasFlag(0x800)) {
      int32_t count = 0;
      if (ObjectManager* m = ObjectManager_Current()) {
        // Counted afresh from the physical list at each draw, so the number needs no upkeep when
        // such an object comes or goes.
        for (ObjectListNode* n = m->physical.First(); n; n = ObjectList_Next(n)) {
          const auto* o = static_cast<const GameObject*>(n->owner);
          if (o && (o->templateId == 18 || o->templateId == 19)) ++count;
        }
      }
      char line[160];
      std::snprintf(line, sizeof line, "%s:%d", LevelText(274), static_cast<int>(count));
      LevelDrawText(*renderer, line, w / 10, h / 10, LevelShadeLight(0), false);
    }
    if (NetSessionActive) {
      MpMessageLines_Draw(*renderer);
      DrawSessionNotice(*renderer, w, h);
    }
  }
  if (view) view->camera = placement;
}

void PlayerController::DrawSessionNotice(Renderer& renderer, int32_t w, int32_t h) {
  const uint32_t ticks = GameClock.ticks;
  // Centred across the display.
  const auto notice = [&](const char* text, int32_t y) {
    if (!text) return;
    LevelDrawText(renderer, text, w / 2 - LevelTextWidth(text) / 2, y, LevelShadeLight(0), false);
  };
  // True for 16 of every 64 ticks; the notices use it to swap to a second text or to blink.
  const bool quarterOn = (ticks >> 4 & 3) == 0;
  if (RaceManager* race = RaceManager_Get()) {
    const uint32_t state = race->startState;
    if (state == 0) {
      if (gateTimer > 0) notice(LevelText(quarterOn ? 132 : 131), h * 30 / 128);
      if (recoveryTimer > 0) notice(LevelText(quarterOn ? 136 : 135), h * 40 / 128);
    } else if (state == 65535) {
      if (!quarterOn) notice(NetIsHost ? LevelResetPrompt() : LevelText(133), h / 2);
    } else if ((ticks >> 2 & 3) != 0) {
      // Two copies of the text stand at a distance from the centre proportional to the state. With
      // a height of 480, state 11718 gives 240, the top and bottom edges, and 5859 gives 120; as
      // the state nears 0 the lines meet in the middle.
      const int32_t d = static_cast<int32_t>(static_cast<int64_t>(state) * (h / 2) / 11718);
      const char* text = LevelText(134);
      notice(text, h / 2);
      notice(text, h / 2 - d);
      notice(text, h / 2 + d);
    }
    return;
  }
  if (Settings_Word(kSettingGameType) != 4) return;
  // The top bit of a team's byte marks a game that is not running. If neither has it there is no
  // notice; if both do, the host sees only the reset prompt.
  const bool first = TeamScoreBytes[0] & 0x80, second = TeamScoreBytes[1] & 0x80;
  if (!first && !second) return;
  if (!NetIsHost) {
    notice(LevelText(133), h / 2);
  } else if (first != second && (ticks / 50) % 2 == 1) {
    // With just one team marked, the host sees that team's line and the reset prompt in turn, 50
    // ticks each.
    char line[160];
    Overlay_FormatOne(line, sizeof line, LevelText(130), LevelText(first ? 58 : 59));
    notice(line, h / 2);
  } else {
    notice(LevelResetPrompt(), h / 2);
  }
}
