// The registrations through which the lower rooms reach the world that
// runs: the level's machines, the scenes, the session, the world's services,
// the player and the menus.
#include "game/effects/Effects.h"
#include "game/machines/Machines.h"
#include "game/multiplayer/CaptureObjects.h"
#include "game/navigation/PathNode.h"
#include "game/ordnance/Ordnance.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "game/base/Menu.h"
#include "game/base/Settings.h"
#include "game/creatures/HerdCreature.h"
#include "game/machines/LevelHooks.h"
#include "game/machines/ScriptedSequence.h"
#include "game/multiplayer/MpSession.h"
#include "game/navigation/ObjectAiTarget.h"
#include "game/objects/AiTarget.h"
#include "game/objects/ObjectFactory.h"
#include "game/objects/WorldServices.h"
#include "game/player/PlayerController.h"
#include "game/player/PlayerVehicle.h"
#include "game/player/RadarMap.h"
#include "game/world/Camera.h"
#include "game/world/DemoMode.h"
#include "game/world/World.h"

namespace {

// The current world is looked up at each call and not stored, so the hooks follow a change of
// world and give null when there is none.
LevelController* LoadedLevel() { return CurrentWorld ? &CurrentWorld->level : nullptr; }

// What the level's machines ask of the level that runs.
void RegisterLevelHooks() {
  // The entries are matched to the table's fields by position alone. Two with the same signature
  // could be swapped and still compile, so a new entry must go exactly where its field is
  // declared.
  Level_Hooks = {
      +[]() {
        LevelController* l = LoadedLevel();
        return l ? l->levelMilliseconds : 0u;
      },
      +[](int32_t count, int32_t caption) {
        if (LevelController* l = LoadedLevel()) {
          // Both values are cut to 16 bits.
          l->objectiveCount = static_cast<int16_t>(count);
          l->objectiveCaption = static_cast<int16_t>(caption);
        }
      },
      +[]() {
        if (LevelController* l = LoadedLevel()) l->side18Cleared = 1;
      },
      +[](ShortVector& out) {
        // Zeroed first, so the caller gets a defined position even with no world or no level
        // record.
        out = {0, 0, 0};
        if (LevelController* l = LoadedLevel(); l && Level_HasRecord()) l->GetStartPosition(out);
      },
      +[](const ShortVector& at, int32_t startKind) {
        LevelController* l = LoadedLevel();
        if (!l) return;
        // A start kind of 0 leaves an earlier override in place; it does not clear it.
        if (startKind) l->startKindOverride = static_cast<int8_t>(startKind);
        l->storedStartPosition = at;
        l->startPositionStored = 1;
      },
      +[]() {
        LevelController* l = LoadedLevel();
        return l ? l->loadedLevel : 0u;
      },
      +[]() -> uint32_t* {
        LevelController* l = LoadedLevel();
        // Points into the controller's own flags, so the caller's writes take effect directly. The
        // row is chosen by the level loaded now, so the pointer must be fetched again after a
        // level change.
        return l ? &l->levelFlags[LevelController::Row(l->loadedLevel)] : nullptr;
      },
      +[](int32_t index) {
        if (LevelController* l = LoadedLevel()) l->ClearDestroyed(index, false);
      },
      +[]() {
        LevelController* l = LoadedLevel();
        // Without a world all four pointers are null, and the caller has to test them before use.
        if (!l) return LevelCountdown{nullptr, nullptr, nullptr, nullptr};
        // These are the controller's live fields, not copies: writing through them changes the
        // running countdown and clock.
        return LevelCountdown{&l->countdown, &l->countdownEffects, &l->countdownSecondStage, &l->clockRunning};
      },
      +[]() {
        Camera* camera = CurrentWorld ? CurrentWorld->objects.GetCamera() : nullptr;
        if (camera) camera->snapFlag = 1;
      },
      +[](ObjectPlayer* player, const char* text) {
        // The text goes only to a PlayerController. A null player or one of another kind fails the
        // cast and the text is dropped.
        if (auto* p = dynamic_cast<PlayerController*>(player)) p->ShowText(text, false);
      },
      +[]() { return DemoMode != 0; },
  };
}

// Null in two cases: there is no world, or its object manager has no camera.
Camera* SceneCamera() { return CurrentWorld ? CurrentWorld->objects.GetCamera() : nullptr; }

// The scenes' camera and flags.
void RegisterSceneHooks() {
  // Filled by position like the level's table, so the order of the entries must follow the fields.
  Scene_Hooks = {
      +[]() { return SceneCamera() != nullptr; },
      +[](AiTarget* target) {
        // The caller gives up the target either way. The camera takes it, or with no camera it is
        // deleted here, as otherwise nobody would free it.
        if (Camera* camera = SceneCamera())
          camera->SetFollowTarget(target);
        else
          AiTarget_Delete(target);
      },
      +[](AiTarget* target) {
        // The same handover of ownership as for the follow target.
        if (Camera* camera = SceneCamera())
          camera->SetLookAtTarget(target);
        else
          AiTarget_Delete(target);
      },
      +[](int32_t track, int32_t cut) {
        Camera* camera = SceneCamera();
        if (!camera) return;
        // A negative value leaves its flag alone, 0 clears it and a positive one sets it. So track
        // 1 with cut -1 turns tracking on and leaves the snap flag as it was.
        if (track >= 0) camera->trackFlag = uint8_t(track != 0);
        if (cut >= 0) camera->snapFlag = uint8_t(cut != 0);
      },
      +[](uint32_t index) {
        if (Camera* camera = SceneCamera()) camera->SetPresetIndex(index);
      },
      +[]() -> AiTarget* {
        Camera* camera = SceneCamera();
        // The caller gets its own copy, because the camera keeps the original and may replace it
        // at the next change of target.
        return camera && camera->followTarget ? camera->followTarget->Clone() : nullptr;
      },
      +[]() { LevelWorkersActive = 0; },
      +[]() {
        // The bit is added to the others in the setting and is set even without a world; the latch
        // needs one.
        Settings_Word(kSettingCheats) |= 0x40;
        if (CurrentWorld) CurrentWorld->unlockLatch = 1;
      },
  };
}

}  // namespace

// Replaces the hook tables whole, so a further call for a new world leaves no old entries behind.
// Nearly all entries find the world when they are called, and each has its own answer for when
// there is none.
void World_RegisterHooks() {
  RegisterLevelHooks();
  RegisterSceneHooks();
  MpSession_Hooks = {
      +[] { return CurrentWorld != nullptr; },
      +[]() -> int32_t {
        // Level numbers are given only while a level runs. A level that is loaded but not running
        // gives -1, the same as no world.
        if (!CurrentWorld || !CurrentWorld->level.levelRunning) return -1;
        return static_cast<int32_t>(CurrentWorld->level.loadedLevel);
      },
  };
  // Another table filled by position. The fallbacks are chosen to be neutral for the caller: null,
  // 0, false, or the largest distance.
  World_Services = {
      +[](const BlastRecord& blast, const ShortVector& position, uint32_t ownerId, bool send) {
        if (CurrentWorld) CurrentWorld->Explode(blast, position, ownerId, send);
      },
      +[](const ShortVector* point, int32_t radius, int16_t shade) {
        if (CurrentWorld) CurrentWorld->FlashNear(point, radius, shade);
      },
      +[](uint32_t nextLevel, int32_t entryPoint, GameObject* exiting) {
        return CurrentWorld ? CurrentWorld->CompleteLevel(nextLevel, entryPoint, exiting) : 0;
      },
      +[](bool giveAll) {
        if (CurrentWorld) CurrentWorld->CollectEverything(giveAll);
      },
      +[]() { return CurrentWorld ? &CurrentWorld->objects : nullptr; },
      +[]() { return CurrentWorld ? CurrentWorld->level.NextRegistryIndex() : 0u; },
      +[](int32_t index) { return CurrentWorld && CurrentWorld->level.IsDestroyed(index); },
      +[](int32_t index, bool force) {
        if (CurrentWorld) CurrentWorld->level.MarkDestroyed(index, force);
      },
      +[](int32_t index, ObjectHandle handle) {
        return CurrentWorld ? CurrentWorld->level.CreateLevelObject(index, handle) : nullptr;
      },
      +[]() { return CurrentWorld ? CurrentWorld->level.GetDamageScale() : uint16_t{256}; },
      +[]() { return CurrentWorld ? CurrentWorld->level.stats : nullptr; },
      +[](World* world, uint8_t on) { world->level.tearingDown = on; },
      +[](Camera* camera, ObjectPlayer* player) {
        // The camera is used unchecked here, so unlike the player it must not be null.
        camera->snapFlag = 1;
        if (player) {
          DynamicObject* current = player->GetCurrentObject();
          // A player with no current object still gets a follow target, one holding
          // NoObjectHandle. The automatic target is for the case of no player at all.
          camera->SetFollowTarget(new ObjectAiTarget(current ? current->handle : NoObjectHandle));
        } else {
          camera->StartAutoTarget();
        }
      },
      +[]() {
        // The radar map is tested apart from the world, since a level can be without one. The
        // value replaces what was there and does not add to it.
        if (CurrentWorld && CurrentWorld->level.radarMap) CurrentWorld->level.radarMap->disturbance = 0x1FFF;
      },
      +[](const DamageRecord& damage, AiTarget& target, ObjectHandle attacker) {
        // No test for a world is needed, as World_ApplyHit copes without one.
        World_ApplyHit(damage, target, attacker);
      },
      +[](Particle* particle, const ShortVector& step, int32_t minimumRadius) {
        return CurrentWorld && CurrentWorld->CollideParticle(particle, step, minimumRadius);
      },
      +[](const ShortVector& point) { return CurrentWorld ? Camera_DistanceSquaredFromView(point) : UINT32_MAX; },
      +[](int32_t& minimum, int32_t& maximum) {
        // Both ends are set to 0 first, so a level without a record gives an empty range.
        minimum = maximum = 0;
        if (Level_HasRecord()) Level_GetVariationRange(minimum, maximum);
      },
      +[](ObjectHandle handle) {
        Camera* camera = CurrentWorld ? CurrentWorld->objects.GetCamera() : nullptr;
        if (!camera) return;
        camera->SetFollowTarget(new ObjectAiTarget(handle));
        camera->SetViewMode(2);
        // Written after SetViewMode, so that the first-person state stands whatever that call
        // leaves in it.
        camera->state = kCameraFirstPerson;
        camera->snapFlag = 1;
      },
      +[](int32_t index) { return CurrentWorld && CurrentWorld->level.IsPickupTaken(index); },
      +[](int32_t index) {
        if (CurrentWorld) CurrentWorld->level.MarkPickupTaken(index);
      },
      +[](int32_t index) {
        if (CurrentWorld) CurrentWorld->level.ClearPickupTaken(index);
      },
      +[]() {
        if (CurrentWorld) ++CurrentWorld->remainingBonus;
      },
      +[](int32_t index) { return CurrentWorld ? CurrentWorld->level.CopyLevelObject(index) : nullptr; },
      +[](ObjectHandle target, const ShortVector& offset) {
        Camera* camera = CurrentWorld ? CurrentWorld->objects.GetCamera() : nullptr;
        if (!camera) return;
        // This entry does not touch the snap flag, unlike the first-person one above.
        camera->SetFollowTarget(new ObjectAiTarget(target));
        camera->state = kCameraOffset;
        camera->offset = offset;
      },
      +[](ObjectHandle vehicle) {
        Camera* camera = CurrentWorld ? CurrentWorld->objects.GetCamera() : nullptr;
        if (!camera) return;
        camera->SetFollowTarget(new ObjectAiTarget(vehicle));
        // The view mode comes from the player's setting, of which only the low byte is used.
        camera->SetViewMode(uint8_t(Settings_Word(kSettingFirstPerson)));
      },
  };
  // The camera is the world's kind of object; the others their rooms'.
  ObjectTypeTable[16 - 1] = +[]() -> GameObject* { return new Camera; };
  PathNode_RegisterType();
  Effects_RegisterTypes();
  Ordnance_RegisterTypes();
  Machines_RegisterTypes();
  PlayerVehicle_RegisterType();
  HerdCreature_RegisterTypes();
  CaptureObjects_RegisterTypes();
}

// ---------------------------------------------------------------------------
// The player's and the menus' hooks

namespace {

LevelController* CurrentLevel() { return CurrentWorld ? &CurrentWorld->level : nullptr; }

}  // namespace

// These fields are assigned by name, so their order is free and any field not named here keeps its
// value. The entries for level flags and arena vehicle class are plain functions and do not look
// for a world.
void World_RegisterPlayerHooks() {
  PlayerWorld.aimView = [] { return CurrentWorld && CurrentWorld->cameraViewFlag; };
  PlayerWorld.levelHasFlag = Level_HasFlag;
  PlayerWorld.startKind = [] {
    LevelController* l = CurrentLevel();
    // A start kind needs both a world and a level record; if either is missing the answer is 0.
    return l && Level_HasRecord() ? l->GetStartKind() : 0;
  };
  PlayerWorld.startPosition = [](ShortVector& out) {
    // Without a world the position is left untouched, so the caller must set it beforehand. The
    // level's hook for the same position zeroes it instead.
    if (LevelController* l = CurrentLevel()) l->GetStartPosition(out);
  };
  PlayerWorld.startHeading = [](ShortVector& out) {
    if (LevelController* l = CurrentLevel()) l->GetStartHeading(out);
  };
  PlayerWorld.deathLimit = [] {
    LevelController* l = CurrentLevel();
    return l && Level_HasRecord() ? Level_GetDeathLimit() : 0;
  };
  PlayerWorld.restartLevel = [] {
    if (LevelController* l = CurrentLevel()) {
      // Nothing restarts within this call. It only sets the countdown to 1 and turns its effects
      // on, the same fields the level's countdown hook hands out.
      l->countdown = 1;
      l->countdownEffects = 1;
    }
  };
  PlayerWorld.loadedLevel = [] {
    LevelController* l = CurrentLevel();
    return l ? l->loadedLevel : 0u;
  };
  PlayerWorld.cameraFollow = [](ObjectHandle target, bool snap) {
    ObjectManager* m = CurrentWorld ? &CurrentWorld->objects : nullptr;
    Camera* camera = m ? m->GetCamera() : nullptr;
    if (!camera) return;
    camera->SetFollowTarget(new ObjectAiTarget(target));
    // With snap false the flag is left alone, so a snap already asked for is not cancelled.
    if (snap) camera->snapFlag = 1;
  };
  PlayerWorld.arenaVehicleClass = Arena_GetVehicleClass;
  PlayerWorld.requestVision = [](bool on) {
    // Only the wish is recorded; visionActive, which says whether vision is on, is not changed
    // here.
    if (CurrentWorld) CurrentWorld->visionWanted = on ? 1 : 0;
  };
  // The caller can read and change the world's own field through this pointer, which is good only
  // as long as that world exists.
  PlayerWorld.zoom = []() -> int16_t* { return CurrentWorld ? &CurrentWorld->viewRangeAdjustment : nullptr; };
  PlayerWorld.cameraViewMode = [] {
    Camera* camera = CurrentWorld ? CurrentWorld->objects.GetCamera() : nullptr;
    // With no camera the answer is -1, otherwise the camera's state as a number.
    return camera ? static_cast<int32_t>(camera->state) : -1;
  };
  PlayerWorld.radarDisturbance = []() -> uint32_t* {
    // Null when the world or its radar map is missing, so callers must test it before writing.
    return CurrentWorld && CurrentWorld->level.radarMap ? &CurrentWorld->level.radarMap->disturbance : nullptr;
  };
  PlayerWorld.cameraPreset = [](uint32_t index) {
    if (Camera* camera = CurrentWorld ? CurrentWorld->objects.GetCamera() : nullptr) camera->SetPresetIndex(index);
  };
  PlayerWorld.radarMap = []() -> RadarMap* { return CurrentWorld ? CurrentWorld->level.radarMap : nullptr; };
  PlayerWorld.playTime = [] { return CurrentWorld ? CurrentWorld->level.playTime : 0u; };
}

void World_RegisterMenuHooks() {
  Menu_Hooks.levelRunning = [] { return CurrentWorld && CurrentWorld->level.levelRunning; };
  // Read from a global, so it answers even when there is no world, where levelRunning is false.
  Menu_Hooks.attractMode = [] { return DemoMode != 0; };
}
