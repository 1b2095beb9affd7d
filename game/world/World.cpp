#include "game/world/World.h"
#include "game/multiplayer/CaptureObjects.h"

#include "game/navigation/ObjectAiTarget.h"
#include "game/objects/AiTarget.h"
#include "kit/core/ByteReader.h"
#include "kit/core/Preload.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "game/base/DrawContext.h"
#include "game/base/GameClock.h"
#include "game/base/InputBindings.h"
#include "game/base/Menu.h"
#include "game/base/Settings.h"
#include "game/creatures/HerdCreature.h"
#include "game/creatures/WorkerCreature.h"
#include "game/effects/Effects.h"
#include "game/effects/JetEmitter.h"
#include "game/effects/Lights.h"
#include "game/effects/SmallObjects.h"
#include "game/landscape/Furniture.h"
#include "game/landscape/Landscape.h"
#include "game/landscape/LandscapeCollide.h"
#include "game/landscape/LandscapeLevel.h"
#include "game/landscape/Map.h"
#include "game/machines/Ball.h"
#include "game/machines/ClaimableSite.h"
#include "game/machines/DemoWanderer.h"
#include "game/machines/HunterFlyer.h"
#include "game/machines/ItemStation.h"
#include "game/machines/LevelExit.h"
#include "game/machines/LevelHooks.h"
#include "game/machines/LevelMachines.h"
#include "game/machines/Machines.h"
#include "game/machines/Pickup.h"
#include "game/machines/ScriptedSequence.h"
#include "game/machines/Spawners.h"
#include "game/machines/TerrainDeformer.h"
#include "game/machines/Triggers.h"
#include "game/multiplayer/MpScore.h"
#include "game/multiplayer/MpSession.h"
#include "game/multiplayer/Multiplayer.h"
#include "game/navigation/PathNode.h"
#include "game/objects/DynamicObject.h"
#include "game/objects/ObjectFactory.h"
#include "game/objects/ObjectSearch.h"
#include "game/objects/Particle.h"
#include "game/objects/WorldServices.h"
#include "game/ordnance/AttachedObject.h"
#include "game/ordnance/Ordnance.h"
#include "game/ordnance/PhysicsObject.h"
#include "game/player/PlayerController.h"
#include "game/player/PlayerVehicle.h"
#include "game/player/PlayerVehicleModule.h"
#include "game/player/RadarMap.h"
#include "game/sound/SoundEffect.h"
#include "game/world/Camera.h"
#include "game/world/DemoMode.h"
#include "game/world/GameMode.h"
#include "game/world/LandscapeServices.h"
#include "kit/Windows/CdMusic/CdMusic.h"
#include "kit/Windows/Graph2D/Polygon.h"
#include "kit/Windows/Graph2D/Renderer.h"
#include "kit/Windows/Graph2D/Texture.h"
#include "kit/Windows/Graph2D/TextureKey.h"
#include "kit/Windows/Input/InputDevices.h"
#include "kit/Windows/Net/Net.h"
#include "kit/Windows/Sound/Sound.h"
#include "kit/core/Catch.h"
#include "kit/core/FixMath.h"
#include "kit/core/Resource.h"
#include "kit/core/ViewState.h"
#include "kit/model/ModelRender.h"
#include "platform/UserDirs.h"

// The world needs the game clock, the mouse, the input bindings, the CD
// music, the object factory and the modules of the kinds it makes open, the
// mouse before the bindings so that the default set sees it. Its shut-down
// destroys the device listeners while their devices still exist.
DEFINE_MODULE(WorldModule, {Module_NoInit, InputBindings_DestroyListeners},
              {GameClockModule_Open, GameClockModule_Close}, {MouseModule_Open, MouseModule_Close},
              {InputBindingsModule_Open, InputBindingsModule_Close}, {CdMusicModule_Open, CdMusicModule_Close},
              {ObjectFactoryModule_Open, ObjectFactoryModule_Close},
              {PlayerVehicleModule_Open, PlayerVehicleModule_Close},
              {SmallObjectsModule_Open, SmallObjectsModule_Close},
              {CountdownTriggerModule_Open, CountdownTriggerModule_Close},
              {ProximityActivatorModule_Open, ProximityActivatorModule_Close},
              {TimedSpawnerModule_Open, TimedSpawnerModule_Close}, {GlowingBodyModule_Open, GlowingBodyModule_Close},
              {PhysicsObjectModule_Open, PhysicsObjectModule_Close}, {WaveSpawnerModule_Open, WaveSpawnerModule_Close},
              {RoutePatrollerModule_Open, RoutePatrollerModule_Close},
              {AttachedObjectModule_Open, AttachedObjectModule_Close}, {JetEmitterModule_Open, JetEmitterModule_Close},
              {ItemStationModule_Open, ItemStationModule_Close},
              {TerrainDeformerModule_Open, TerrainDeformerModule_Close},
              {ClaimableSiteModule_Open, ClaimableSiteModule_Close}, {BallModule_Open, BallModule_Close},
              {MarkerModule_Open, MarkerModule_Close}, {MultiplayerModule_Open, MultiplayerModule_Close})

World* CurrentWorld = nullptr;

namespace {

LevelController* LoadedLevel() { return CurrentWorld ? &CurrentWorld->level : nullptr; }

// What the level's machines ask of the level that runs.
void RegisterLevelHooks() {
  Level_Hooks = {
      +[]() {
        LevelController* l = LoadedLevel();
        return l ? l->levelMilliseconds : 0u;
      },
      +[](int32_t count, int32_t caption) {
        if (LevelController* l = LoadedLevel()) {
          l->objectiveCount = static_cast<int16_t>(count);
          l->objectiveCaption = static_cast<int16_t>(caption);
        }
      },
      +[]() {
        if (LevelController* l = LoadedLevel()) l->side18Cleared = 1;
      },
      +[](ShortVector& out) {
        out = {0, 0, 0};
        if (LevelController* l = LoadedLevel(); l && Level_HasRecord()) l->GetStartPosition(out);
      },
      +[](const ShortVector& at, int32_t startKind) {
        LevelController* l = LoadedLevel();
        if (!l) return;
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
        return l ? &l->levelFlags[LevelController::Row(l->loadedLevel)] : nullptr;
      },
      +[](int32_t index) {
        if (LevelController* l = LoadedLevel()) l->ClearDestroyed(index, false);
      },
      +[]() {
        LevelController* l = LoadedLevel();
        if (!l) return LevelCountdown{nullptr, nullptr, nullptr, nullptr};
        return LevelCountdown{&l->countdown, &l->countdownEffects, &l->countdownSecondStage, &l->clockRunning};
      },
      +[]() {
        Camera* camera = CurrentWorld ? CurrentWorld->objects.GetCamera() : nullptr;
        if (camera) camera->snapFlag = 1;
      },
      +[](ObjectPlayer* player, const char* text) {
        if (auto* p = dynamic_cast<PlayerController*>(player)) p->ShowText(text, false);
      },
      +[]() { return DemoMode != 0; },
  };
}

Camera* SceneCamera() { return CurrentWorld ? CurrentWorld->objects.GetCamera() : nullptr; }

// The scenes' camera and flags.
void RegisterSceneHooks() {
  Scene_Hooks = {
      +[]() { return SceneCamera() != nullptr; },
      +[](AiTarget* target) {
        if (Camera* camera = SceneCamera())
          camera->SetFollowTarget(target);
        else
          AiTarget_Delete(target);
      },
      +[](AiTarget* target) {
        if (Camera* camera = SceneCamera())
          camera->SetLookAtTarget(target);
        else
          AiTarget_Delete(target);
      },
      +[](int32_t track, int32_t cut) {
        Camera* camera = SceneCamera();
        if (!camera) return;
        if (track >= 0) camera->trackFlag = uint8_t(track != 0);
        if (cut >= 0) camera->snapFlag = uint8_t(cut != 0);
      },
      +[](uint32_t index) {
        if (Camera* camera = SceneCamera()) camera->SetPresetIndex(index);
      },
      +[]() -> AiTarget* {
        Camera* camera = SceneCamera();
        return camera && camera->followTarget ? camera->followTarget->Clone() : nullptr;
      },
      +[]() { LevelWorkersActive = 0; },
      +[]() {
        Settings_Word(kSettingCheats) |= 0x40;
        if (CurrentWorld) CurrentWorld->unlockLatch = 1;
      },
  };
}

}  // namespace

void World_RegisterHooks() {
  RegisterLevelHooks();
  RegisterSceneHooks();
  MpSession_Hooks = {
      +[] { return CurrentWorld != nullptr; },
      +[]() -> int32_t {
        if (!CurrentWorld || !CurrentWorld->level.levelRunning) return -1;
        return static_cast<int32_t>(CurrentWorld->level.loadedLevel);
      },
  };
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
        camera->snapFlag = 1;
        if (player) {
          DynamicObject* current = player->GetCurrentObject();
          camera->SetFollowTarget(new ObjectAiTarget(current ? current->handle : NoObjectHandle));
        } else {
          camera->StartAutoTarget();
        }
      },
      +[]() {
        if (CurrentWorld && CurrentWorld->level.radarMap) CurrentWorld->level.radarMap->disturbance = 0x1FFF;
      },
      +[](const DamageRecord& damage, AiTarget& target, ObjectHandle attacker) {
        World_ApplyHit(damage, target, attacker);
      },
      +[](Particle* particle, const ShortVector& step, int32_t minimumRadius) {
        return CurrentWorld && CurrentWorld->CollideParticle(particle, step, minimumRadius);
      },
      +[](const ShortVector& point) { return CurrentWorld ? Camera_DistanceSquaredFromView(point) : UINT32_MAX; },
      +[](int32_t& minimum, int32_t& maximum) {
        minimum = maximum = 0;
        if (Level_HasRecord()) Level_GetVariationRange(minimum, maximum);
      },
      +[](ObjectHandle handle) {
        Camera* camera = CurrentWorld ? CurrentWorld->objects.GetCamera() : nullptr;
        if (!camera) return;
        camera->SetFollowTarget(new ObjectAiTarget(handle));
        camera->SetViewMode(2);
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
        camera->SetFollowTarget(new ObjectAiTarget(target));
        camera->state = kCameraOffset;
        camera->offset = offset;
      },
      +[](ObjectHandle vehicle) {
        Camera* camera = CurrentWorld ? CurrentWorld->objects.GetCamera() : nullptr;
        if (!camera) return;
        camera->SetFollowTarget(new ObjectAiTarget(vehicle));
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
constinit uint32_t FramesPerSecond = 0;
constinit uint8_t DemoMode = 0;

namespace {

// The levels there are: the campaign's, then the arenas to 33.
constexpr int16_t kLastArenaLevel = 33;

// A setting's low nibble replicated into the four nibbles of a 16-bit level.
uint32_t Replicate(uint32_t v) { return v | v << 4 | v << 8 | v << 12; }

// Moves value toward target by 64 when it is further than that.
int32_t Follow(int32_t value, int32_t target) {
  if (target > value + 64) return value + 64;
  if (target < value - 64) return value - 64;
  return value;
}

}  // namespace

// ---------------------------------------------------------------------------
// Life

namespace {

LevelController* CurrentLevel() { return CurrentWorld ? &CurrentWorld->level : nullptr; }

}  // namespace

void World_RegisterPlayerHooks() {
  PlayerWorld.aimView = [] { return CurrentWorld && CurrentWorld->cameraViewFlag; };
  PlayerWorld.levelHasFlag = Level_HasFlag;
  PlayerWorld.startKind = [] {
    LevelController* l = CurrentLevel();
    return l && Level_HasRecord() ? l->GetStartKind() : 0;
  };
  PlayerWorld.startPosition = [](ShortVector& out) {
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
    if (snap) camera->snapFlag = 1;
  };
  PlayerWorld.arenaVehicleClass = Arena_GetVehicleClass;
  PlayerWorld.requestVision = [](bool on) {
    if (CurrentWorld) CurrentWorld->visionWanted = on ? 1 : 0;
  };
  PlayerWorld.zoom = []() -> int16_t* { return CurrentWorld ? &CurrentWorld->viewRangeAdjustment : nullptr; };
  PlayerWorld.cameraViewMode = [] {
    Camera* camera = CurrentWorld ? CurrentWorld->objects.GetCamera() : nullptr;
    return camera ? static_cast<int32_t>(camera->state) : -1;
  };
  PlayerWorld.radarDisturbance = []() -> uint32_t* {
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
  Menu_Hooks.attractMode = [] { return DemoMode != 0; };
}

World::World(WorldOwner* owner) : owner(owner) {
  // The objects of any world reach it and send through the session.
  World_RegisterHooks();
  Player_RegisterHooks();
  Multiplayer_RegisterHooks();
  MpScore_RegisterHooks();
  // The ground's furniture and renderer reach the rooms above through these.
  World_RegisterLandscapeHooks();
  SlowdownFactor = 0;
  GameClock_Reset();
  World_RegisterPlayerHooks();
  World_RegisterMenuHooks();
}

World::~World() {
  MakeCurrent();
  if (attractWanderer && GameObject_FromHandle(attractWandererHandle)) attractWanderer->Kill();
  DestroyMusic();
}

World::Current::~Current() {
  // The parts went while the world was current; nothing reads it after.
  if (CurrentWorld == world) CurrentWorld = nullptr;
  if (ParticlePool_Current() == &world->particles) ParticlePool_ClearCurrent();
}

void World::MakeCurrent() {
  CurrentWorld = this;
  particles.MakeCurrent();
}

void World::ClearCurrent() {
  ParticlePool_ClearCurrent();
  CurrentWorld = nullptr;
}

// ---------------------------------------------------------------------------
// The game flow's entry actions

void World::NoteCall(const char* name) {
  if (calls.size() >= kCallsKept) calls.erase(calls.begin(), calls.begin() + ptrdiff_t(calls.size() - kCallsKept + 1));
  calls.emplace_back(name);
}

void World::EndGame() {
  NoteCall("EndGame");
  level.StopLevel();
  DestroyMusic();
  gameRunning = 0;
  particles.Clear();
  while (ObjectListNode* first = objects.players.First()) delete static_cast<PlayerController*>(first->owner);
  if (NetSessionActive) Net_CloseSession();
}

void World::StartMenuMusic() {
  NoteCall("StartMenuMusic");
  SetMusicTrack(7);
}

void World::StartSavedGame() {
  NoteCall("StartSavedGame");
  gameRunning = 1;
  new PlayerController(&objects);
  level.SelectLevel(level.requestedLevel, false);
  if (owner) owner->RestoreSavedGame();
}

void World::StartNewGame() {
  NoteCall("StartNewGame");
  gameRunning = 1;
  new PlayerController(&objects);
  attractStarted = 0;
  uint32_t first = 22;
  if (DemoMode) {
    first = NextAttractLevel();
  } else if (NetSessionActive && NetIsHost) {
    first = Arena_GetLevel(static_cast<uint32_t>(Settings_Word(kSettingArena)));
  } else if (NetSessionActive) {
    // The host's word, from the network: a level outside the levels and
    // arenas there are is not taken.
    const int16_t announced = MpHostLevel;
    if (announced >= 0 && announced <= kLastArenaLevel) first = static_cast<uint32_t>(announced);
  }
  level.SelectLevel(first, true);
}

void World::BeginLevel() {
  NoteCall("BeginLevel");
  DestroyMusic();
  level.StartLevel();
  level.GetFogRange(smoothedFogEnd, smoothedFogOffset);
  SetMusicTrack(1);
  // The first level of a new game starts silent.
  if (level.requestedLevel != 22) PlayMusic();
}

void World::EndLevel() {
  NoteCall("EndLevel");
  remainingBonus = 0;
  level.StopLevel();
}

int32_t World::CompleteLevel(uint32_t nextLevel, int32_t entryPoint, GameObject* exiting) {
  if (NetSessionActive) return 1;
  SoundEffect_DestroyOneShots();
  if (!level.CompleteLevel(exiting, nextLevel, entryPoint)) return 0;
  if (owner) owner->RequestMode(kModeResults);
  return 1;
}

uint32_t World::NextAttractLevel() {
  attractIndex = attractIndex >= 10 ? 0 : attractIndex + 1;
  return AttractLevels[attractIndex];
}

// ---------------------------------------------------------------------------
// Music

void World::DestroyMusic() {
  if (music) CdMusic_Destroy(music);
  music = nullptr;
}

void World::SetMusicTrack(int32_t n) {
  DestroyMusic();
  const CdTrackRequest request{1, static_cast<uint32_t>(n + 1)};
  CdMusic* made = nullptr;
  if (Status s = CdMusic_Create(&made, request)) {
    Status_Release(s);
    made = nullptr;
  }
  music = made;
}

void World::ResumeMusic() {
  NoteCall("ResumeMusic");
  PlayMusic();
}

void World::PlayMusic() {
  if (!music) return;
  const uint32_t v = static_cast<uint32_t>(Settings_Word(kSettingMusic));
  if (v) {
    Status_Release(CdMusic_SetVolume(Replicate(v)));
    if (Status s = CdMusic_Play(music)) DropFailedMusic(s);
  } else {
    Status_Release(CdMusic_Pause(music));
  }
}

void World::PauseMusic() {
  if (music) Status_Release(CdMusic_Pause(music));
}

void World::StartLevelMusic() {
  NoteCall("StartLevelMusic");
  DestroyMusic();
  SetMusicTrack(Level_GetMusicTrack() + 1);
  PlayMusic();
}

void World::UpdateMusic() {
  NoteCall("UpdateMusic");
  if (!music || !Settings_Word(kSettingMusic) || !CdMusic_HasTrackEnded()) return;
  CdMusic_ClearTrackEnded();
  if (Status s = CdMusic_Play(music)) DropFailedMusic(s);
}

// A track that cannot play is not tried again until the next track is
// set; the player's Music setting stays as it is, since the fault is the
// track's (a damaged file, a missing one), not the player's wish.
void World::DropFailedMusic(Status failure) {
  char text[200];
  Status_Describe(text, sizeof text, failure);
  std::fprintf(stderr, "zoltaric: %s\n", text);
  platform::AppendDebugLog(text);
  Status_Release(failure);
  DestroyMusic();
}

// ---------------------------------------------------------------------------
// The frame tick

void World::Tick(int32_t step, int32_t elapsed) {
  visionActive = visionWanted;
  if (unlockLatch) Settings_Word(kSettingCheats) |= 0x40;

  if (elapsed > step) {
    // A clamped frame refills the ring with its real length.
    for (uint32_t& s : frameSteps) s = static_cast<uint32_t>(elapsed);
    frameStepSum = 8 * static_cast<uint32_t>(elapsed);
    averageFrameStep = static_cast<uint32_t>(elapsed);
    SlowdownFactor = 0;
  } else {
    uint32_t& slot = frameSteps[ringPosition & 7];
    frameStepSum -= slot;
    slot = static_cast<uint32_t>(step);
    frameStepSum += slot;
    averageFrameStep = frameStepSum >> 3;
    SlowdownFactor =
        averageFrameStep < 34464 ? 65536 : 100000 - static_cast<int32_t>(std::min(averageFrameStep, 100000u));
  }
  elapsedMilliseconds += static_cast<uint32_t>(step / 1000);
  ++ringPosition;
  FramesPerSecond = averageFrameStep ? 1000000u / averageFrameStep : 0;

  GameClock_Advance(static_cast<uint32_t>(step));
  Profile_Begin(25, 0);
  level.Tick(step);
  Profile_End(25, 0);
  Profile_Begin(22, 0);
  FurnitureAction_UpdateAll(step);
  Profile_End(22, 0);
  objects.Update(static_cast<uint32_t>(step));
  // The update ended with the landscape pass; the objects touch each other here.
  Profile_Begin(24, 0);
  objects.CollidePass(static_cast<uint32_t>(step));
  Profile_End(24, 0);
  Profile_Begin(20, 0);
  particles.MergeNew();
  particles.Update(step);
  Profile_End(20, 0);
  Camera* camera = objects.GetCamera();
  if (camera) {
    Profile_Begin(17, 0);
    camera->PlaceView(step);
    Profile_End(17, 0);
  }
  if (objects.players.Empty() && owner) owner->RequestMode(kModeFrontEnd);

  if (NetSessionActive) SessionStep(step);

  if (DemoMode && camera) {
    if (!attractStarted) {
      attractTimer = 0;
      attractStarted = 1;
    }
    if (!GameObject_FromHandle(attractWandererHandle)) PlaceAttractWanderer(*camera);
    attractTimer += static_cast<uint32_t>(step);
    if (attractTimer > 30000000) {
      attractTimer = 0;
      CompleteLevel(NextAttractLevel(), 1, nullptr);
      attractStarted = 0;
      if (owner) owner->RequestMode(kModeResults);
    }
  }

  Profile_Begin(18, 0);
  UpdateMusic();
  Status_Throw(Sound_SetMasterVolume(Replicate(static_cast<uint32_t>(Settings_Word(kSettingSoundFX)))));
  Profile_End(18, 0);
}

// ---------------------------------------------------------------------------
// Views

uint32_t World_PackOptions() {
  auto bit = [](int word) { return static_cast<uint32_t>(Settings_Word(word)) & 1; };
  auto five = [](int word) { return static_cast<uint32_t>(Settings_Word(word)) & 31; };
  uint32_t w = Player_GetLocalVehicle() ? five(kSettingTeam) : 31;
  w |= five(kSettingCatchup) << 5;
  w |= five(kSettingArena) << 10;
  w |= (static_cast<uint32_t>(Settings_Word(kSettingGameType)) & 255) << 16;
  if (MpOptionFlag || BallLookFlag) w |= 1u << 23;
  w |= (static_cast<uint32_t>(Settings_Word(kSettingDetailLevel)) & 3) << 24;
  w |= bit(kSettingRespawn) << 26 | bit(kSettingFriendlyFire) << 27 | bit(kSettingRecharge) << 28 |
       bit(kSettingShowNames) << 29 | bit(kSettingLandscapeDamage) << 30;
  return w;
}

void World::SessionStep(int32_t step) {
  constexpr int32_t kGameChannel = 1;
  const auto levelNow = static_cast<int16_t>(level.loadedLevel);
  const uint32_t word = World_PackOptions();
  if (word != MpLocalHeader.options) NetSlotsChanged = 1;
  if (NetSlotsChanged || levelNow != MpLocalHeader.level) {
    NetSlotsChanged = 0;
    // The next packet carries the new header.
    Net_FlushPacket(kGameChannel);
    MpSession_UpdateLocalInfo(word, levelNow);
    Net_ClosePacket(kGameChannel);
  }
  if (MpPlayers_AnnounceLocal()) objects.PurgeDying();
  MpGame_Tick(step);
  Net_DispatchReceived();
  if ((NetBecameHost || NetSessionLost) && owner) owner->RequestMode(kModeFrontEnd);
  if (!NetSessionActive || !Settings_Word(kSettingRecharge)) return;
  if (rechargeTimer > step) {
    rechargeTimer -= step;
    return;
  }
  rechargeTimer += 4000000;
  if (PlayerController* player = Player_GetLocal()) {
    if (Settings_Word(kSettingGameType) != 3) player->GiveItem(26, 1);
    if (player->HasItem(163)) player->GiveItem(29, 1);
    if (player->HasItem(160)) player->GiveItem(28, 1);
  }
}

void World::PlaceAttractWanderer(Camera& camera) {
  const auto* point = static_cast<const uint8_t*>(Resource_Entry(ResourceTable::Position, 0));
  if (!point) return;
  DynamicObject* wanderer = DemoWanderer_Create();
  // A wanderer that cannot be made is neither placed nor followed; the next
  // tick tries again.
  if (!wanderer) return;
  attractWanderer = wanderer;
  attractWandererHandle = wanderer->handle;
  ByteReader where(point, 4, kDataCorrupt, "Position");
  const int16_t x = where.I16(), z = where.I16();
  int32_t ground = 0;
  if (const uint8_t* map = Landscape_CurrentMap()) {
    const int32_t cell = static_cast<int8_t>(LandscapeMap_Cell(map, x, z) & 0xFF) * (1 << LandscapeHeightShift);
    ground = std::max<int32_t>(cell, LandscapeMap_WaterLevel(map));
  }
  wanderer->position = {x, static_cast<int16_t>(ground + 512), z};
  camera.SetFollowTarget(new ObjectAiTarget(wanderer->handle));
  camera.trackFlag = 0;
  camera.SetPresetIndex(0);
}

void World::SetupView(struct RenderView& view) {
  if (view.projection) Landscape_SetupView(*view.projection);
  int32_t fogEnd = 0, fogOffset = 0;
  level.GetFogRange(fogEnd, fogOffset);
  fogOffset += static_cast<int16_t>((static_cast<int32_t>(viewRangeAdjustment) * 4000) >> 15);
  fogOffset = std::min(fogOffset, fogEnd - 800);
  smoothedFogEnd = Follow(smoothedFogEnd, fogEnd);
  smoothedFogOffset = Follow(smoothedFogOffset, fogOffset);
  view.fogStart = (smoothedFogEnd - smoothedFogOffset) / 4;
  view.fogEnd = smoothedFogEnd;
  if (const void* colour = Resource_Entry(ResourceTable::Colour, visionActive ? 32 : 116)) {
    const auto* c = static_cast<const uint8_t*>(colour);
    view.fogColour = static_cast<uint32_t>(c[0] | (c[1] << 8));
  }
  if (DynamicObject* o = GameObject_FromHandle(objects.camera))
    if (Camera* camera = o->AsCamera()) camera->PublishView(view);
  RenderView_Publish(view);
}

void World::RenderView(struct RenderView& view, Renderer* renderer) {
  if (renderer) {
    if (Settings_Word(kSettingZBuffering))
      renderer->SetZMode(1, 1);
    else
      renderer->SetZMode(0, 0);
  }
  Profile_Begin(17, 1);
  DynamicLight_Clear();
  if (visionActive)
    if (PlayerController* player = Player_GetLocal())
      if (DynamicObject* current = player->GetCurrentObject())
        DynamicLight_Add(current->position.x, current->position.z, 3096, 127u << 8);  // green
  const FloatVector& forward = view.camera.matrix.row[2];
  DynamicLight_SetOrigin(static_cast<int16_t>(view.camera.position.x + static_cast<int32_t>(3840.0f * forward.x)),
                         static_cast<int16_t>(view.camera.position.z + static_cast<int32_t>(3840.0f * forward.z)));
  Profile_End(17, 1);
  particles.Draw(view, 0);
  objects.DrawPrePass();
  objects.Draw(view);
  particles.Draw(view, 1);
  particles.MergeNew();
  if (view.projection) Landscape_SetupView(*view.projection);
  if (flashStep) {
    DrawFlash(view);
    ++flashStep;
    if (flashStep >= 10 || FlashGraphics[flashStep] == 0) flashStep = 0;
  }
  Status_Release(SoundEffect_UpdateAll(view));
  SoundEffect_DestroyOneShots();
  Landscape_Draw(renderer, view, GameClock.ticks);
}

void World::DrawFlash(struct RenderView& view) {
  DrawList* list = view.drawList;
  const int32_t id = flashStep < 10 ? FlashGraphics[flashStep] : 0;
  const uint8_t* graphic = Game_GetGraphic(static_cast<int16_t>(id));
  // Without the frame's graphic, or a list to draw into, nothing is drawn.
  if (!list || !graphic) return;
  int32_t key = 0;
  if (list->IsZBufferEnabled()) {
    const GraphicRecord record{graphic};
    const uint8_t index = record.TextureIndex(0);
    if (index == kNoTexture || (record.Entry(index).flags & 0x39))
      key = static_cast<int32_t>(0xC0000000u);
    else
      key = Texture_SortKey(Texture_StableId(id, index));
  }
  const auto w = static_cast<int16_t>(view.clipWidth), h = static_cast<int16_t>(view.clipHeight);
  PrimitiveRecordWriter quad(kPrimTexLit, 4);
  quad.Vertex(0, 0, 0, 64).Vertex(1, w, 0, 64).Vertex(2, w, h, 64).Vertex(3, 0, h, 64);
  quad.Graphic(graphic).Light(0, flashColour[0], flashColour[1], flashColour[2], flashColour[3]);
  void* payload =
      list->Add(key, Renderer::SlotOperation(kSlotFirstQuad + kPrimTexLit), 0, 0, 0, (quad.Size() + 15) / 16);
  std::memcpy(payload, quad.Record(), (quad.Size() + 15) / 16 * 16);
}

void World::FlashNear(const ShortVector* point, int32_t radius, int16_t shade) {
  if (point) {
    // The sphere lies radius units ahead of the camera.
    const Placement& camera = CurrentViewState.camera;
    const FloatVector& forward = camera.matrix.row[2];
    const int64_t cx = camera.position.x + static_cast<int32_t>(radius * forward.x);
    const int64_t cy = camera.position.y + static_cast<int32_t>(radius * forward.y);
    const int64_t cz = camera.position.z + static_cast<int32_t>(radius * forward.z);
    const int64_t dx = point->x - cx, dy = point->y - cy, dz = point->z - cz;
    if (dx * dx + dy * dy + dz * dz > int64_t(radius) * radius) return;
  }
  const int16_t id = shade == 0 ? 14 : shade;
  flashStep = shade == 0 ? 1 : 4;
  if (const void* record = Resource_Entry(ResourceTable::Shade, id)) std::memcpy(flashColour, record, 4);
}

// ---------------------------------------------------------------------------
// Hits, blasts and the debug command

namespace {
uint32_t Rand() { return static_cast<uint32_t>(FixMath_Random()); }
}  // namespace

void World_ApplyHit(const DamageRecord& damage, AiTarget& target, ObjectHandle attacker) {
  World* world = CurrentWorld;
  if (world) world->level.stats->CountFired(0);
  if (target.kind == kAiTargetObject) {
    if (DynamicObject* object = target.GetObject()) {
      Particle_Spawn(2, target.position, {0, 0, 0});
      object->ApplyDamage(damage, attacker);
      DynamicObject* by = GameObject_FromHandle(attacker);
      if (world) world->level.stats->CountHit(object->GetSideKind(), by ? by->GetSideKind() : 2);
    }
  } else if (target.kind == kAiTargetPosition) {  // a point on furniture
    Particle_Spawn(2, target.position, {0, 0, 0});
    Landscape_HitFurniture(target.position.x, target.position.z, damage);
  } else {
    int32_t surface = 0;
    if (const uint8_t* map = Landscape_CurrentMap())
      surface = LandscapeLevel.surfaceTable[(LandscapeMap_Cell(map, target.position.x, target.position.z) >> 8) & 3];
    Particle_SpawnScattered(target.position, Particle_MapKind(surface), 256);
    if ((Rand() & 3) == 0) Particle_Spawn(2, target.position, {0, 0, 0});
  }
}

void World::CollectEverything(bool giveAll) {
  PlayerController* player = Player_GetLocal();
  if (!player) return;
  ItemSet& said = player->panels.saidOnce;
  DynamicObject* current = player->GetCurrentObject();
  for (ObjectListNode* n = objects.currentDraw->First(); n;) {
    ObjectListNode* next = ObjectList_Next(n);
    auto* object = static_cast<GameObject*>(n->owner);
    n = next;
    if (DynamicObject* d = object->AsDynamic()) {
      if (giveAll && d->itemId) {
        said.Add(d->itemId);
        player->GiveItem(d->itemId, 4);
      }
      if ((d->templateId == 18 || d->templateId == 19) && d->itemId) said.Add(d->itemId);
      if (ItemStation* station = d->AsItemStation()) {
        said.AddAll(station->offered);
        for (uint32_t i = 0; i < 175; ++i)
          if (i && station->offered.Contains(i)) player->GiveItem(i, 4);
      } else if (d->side == 18 && d->templateId != 15) {
        d->Destroy();
        continue;
      } else if (d->AsWorkerCreature()) {
        if (d->itemId) {
          said.Add(d->itemId);
          player->GiveItem(d->itemId, 4);
        }
        if (current)
          if (PlayerVehicle* vehicle = current->AsPlayerVehicle()) vehicle->CollectObject(d);
      }
    } else if (object->templateId == 9 && player->GivePickupItem(object)) {
      level.MarkPickupTaken(Pickup_NumberOf(object));
      Particle_SpawnPlain(3, object->position);
      object->Kill();
    }
  }
}

void World::Explode(const BlastRecord& blast, const ShortVector& position, uint32_t ownerId, bool send) {
  Landscape_BlastFurniture(blast, position);
  const int32_t ghosts = objects.ApplyBlast(blast, position, ownerId);
  if (ghosts > 0 && send) {
    const NetExplosionArgs explosion{ownerId, &position, &blast};
    Net_SendMessage(kGameChannel, kNetMsgExplosion, reinterpret_cast<uintptr_t>(&explosion));
  }
}

bool World::CollideParticle(Particle* particle, const ShortVector& step, int32_t minimumRadius) {
  const int32_t length = FixMath_Sqrt(step.x * step.x + step.y * step.y + step.z * step.z);
  int32_t half[3] = {step.x / 2, step.y / 2, step.z / 2};
  int32_t centre[3] = {particle->position.x - half[0], particle->position.y - half[1], particle->position.z - half[2]};
  int32_t radius = std::max(length / 2, minimumRadius);
  ObjectList candidates;
  for (ObjectListNode* n = objects.physical.First(); n; n = ObjectList_Next(n)) {
    auto* o = static_cast<DynamicObject*>(n->owner);
    if (!(o->flags & kFlagCollidable) || o->scale == 0 || o->handle == particle->owner) continue;
    const int64_t reach = int64_t(radius) + o->scale;
    const int64_t d[3] = {int64_t(o->position.x) - centre[0], int64_t(o->position.y) - centre[1],
                          int64_t(o->position.z) - centre[2]};
    if (std::abs(d[0]) > reach || std::abs(d[1]) > reach || std::abs(d[2]) > reach) continue;
    if (d[0] * d[0] + d[1] * d[1] + d[2] * d[2] > reach * reach) continue;
    ObjectCandidates_Add(candidates, o);
  }
  auto at = [&] {
    return ShortVector{static_cast<int16_t>(centre[0]), static_cast<int16_t>(centre[1]),
                       static_cast<int16_t>(centre[2])};
  };
  bool result = false;
  if (!candidates.Empty()) {
    DynamicObject* hit = ObjectCandidates_FindHit(candidates, at(), radius);
    while (hit) {
      if (radius <= minimumRadius) {
        result = particle->OnHitObject(hit, minimumRadius);
        break;
      }
      radius = std::max(radius / 2, minimumRadius);
      for (int k = 0; k < 3; ++k) {
        half[k] /= 2;
        centre[k] -= half[k];
      }
      hit = ObjectCandidates_FindHit(candidates, at(), radius);
      if (!hit) {
        for (int k = 0; k < 3; ++k) centre[k] += 2 * half[k];
        hit = ObjectCandidates_FindHit(candidates, at(), radius);
      }
    }
  }
  ObjectCandidates_Clear(candidates);
  return result;
}

// ---------------------------------------------------------------------------
// Arenas

namespace {
struct ArenaRow {
  const char* name;
  uint32_t level, vehicleClass, scoreParam, gameKind;
};
constexpr ArenaRow ArenaTable[11] = {
    {nullptr, 25, 3, 2, 4}, {"Ruvovezer", 25, 1, 2, 4}, {nullptr, 33, 3, 2, 0},      {"Aerial Banner", 33, 5, 2, 0},
    {nullptr, 32, 5, 2, 0}, {nullptr, 27, 1, 8, 2},     {nullptr, 31, 1, 8, 2},      {nullptr, 26, 5, 4, 0},
    {nullptr, 28, 5, 8, 3}, {nullptr, 29, 5, 8, 3},     {"Buggy Race", 28, 1, 8, 3},
};
const ArenaRow& Row(uint32_t i) { return ArenaTable[i % 11]; }
}  // namespace

const char* Arena_GetName(uint32_t i) {
  const ArenaRow& row = Row(i);
  if (row.name) return row.name;
  return static_cast<const char*>(Resource_Entry(ResourceTable::Text, static_cast<int32_t>(row.level + 224)));
}
uint32_t Arena_GetLevel(uint32_t i) { return Row(i).level; }
uint32_t Arena_GetVehicleClass(uint32_t i) { return Row(i).vehicleClass; }
uint32_t Arena_GetScoreParam(uint32_t i) { return Row(i).scoreParam; }
uint32_t Arena_GetGameKind(uint32_t i) { return Row(i).gameKind; }
