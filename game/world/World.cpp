// The world: its module, its life, the game flow's entry actions, the
// music, the frame tick and the arenas.
#include "game/world/World.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "game/base/GameClock.h"
#include "game/base/InputBindings.h"
#include "game/base/Settings.h"
#include "game/effects/JetEmitter.h"
#include "game/effects/Lights.h"
#include "game/effects/SmallObjects.h"
#include "game/landscape/Furniture.h"
#include "game/machines/Ball.h"
#include "game/machines/ClaimableSite.h"
#include "game/machines/HunterFlyer.h"
#include "game/machines/ItemStation.h"
#include "game/machines/LevelExit.h"
#include "game/machines/LevelMachines.h"
#include "game/machines/Spawners.h"
#include "game/machines/TerrainDeformer.h"
#include "game/machines/Triggers.h"
#include "game/multiplayer/MpScore.h"
#include "game/multiplayer/MpSession.h"
#include "game/multiplayer/Multiplayer.h"
#include "game/objects/DynamicObject.h"
#include "game/objects/ObjectFactory.h"
#include "game/ordnance/AttachedObject.h"
#include "game/ordnance/PhysicsObject.h"
#include "game/player/PlayerController.h"
#include "game/player/PlayerVehicleModule.h"
#include "game/sound/SoundEffect.h"
#include "game/world/Camera.h"
#include "game/world/DemoMode.h"
#include "game/world/GameMode.h"
#include "game/world/LandscapeServices.h"
#include "kit/Windows/CdMusic/CdMusic.h"
#include "kit/Windows/Input/InputDevices.h"
#include "kit/Windows/Net/Net.h"
#include "kit/Windows/Sound/Sound.h"
#include "kit/core/Catch.h"
#include "kit/core/Resource.h"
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
constinit uint32_t FramesPerSecond = 0;
constinit uint8_t DemoMode = 0;

namespace {

// A setting's low nibble replicated into the four nibbles of a 16-bit level.
uint32_t Replicate(uint32_t v) { return v | v << 4 | v << 8 | v << 12; }

}  // namespace

// ---------------------------------------------------------------------------
// Life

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
