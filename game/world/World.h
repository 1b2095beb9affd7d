// The one game world: it owns the object manager, the particle pool and the
// level controller, runs the frame tick while a level runs, prepares and
// draws the views of the play screens, starts and ends games and levels on
// the game flow's mode changes, plays the CD music, runs the screen flash
// and the attract mode, and answers the network games' arena table.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "game/base/GameClock.h"
#include "game/landscape/Damage.h"
#include "game/objects/ObjectManager.h"
#include "game/objects/ParticlePool.h"
#include "game/world/LevelController.h"
#include "kit/core/Module.h"

class Camera;
class WorldOwner;
class Particle;
class GameObject;
class AiTarget;
class DynamicObject;
class Renderer;
struct CdMusic;
struct RenderView;

// 1,000,000 / the average frame step.
extern uint32_t FramesPerSecond;

// Graphic ids of the flash frames by flash step; 0 ends the sequence.
inline constexpr int32_t FlashGraphics[10] = {0, 554, 555, 555, 555, 556, 557, 558, 559, 0};
inline constexpr uint32_t AttractLevels[11] = {18, 2, 8, 6, 23, 17, 3, 9, 15, 4, 14};

class World {
 public:
  explicit World(WorldOwner* owner = nullptr);
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  void MakeCurrent();
  static void ClearCurrent();

  // The game flow's entry actions.
  void EndGame();
  void StartMenuMusic();
  void StartSavedGame();
  void StartNewGame();
  void BeginLevel();
  void EndLevel();
  // Nothing in a network session (non-zero); else the level controller's
  // completion, and the results are requested when it succeeds.
  int32_t CompleteLevel(uint32_t nextLevel, int32_t entryPoint, GameObject* exiting);

  void Tick(int32_t step, int32_t elapsed);
  void SetupView(struct RenderView& view);
  // The renderer is the one the play page's display holds.
  void RenderView(struct RenderView& view, Renderer* renderer);

  void SetMusicTrack(int32_t n);
  void PlayMusic();
  void ResumeMusic();
  void PauseMusic();
  void StartLevelMusic();
  void UpdateMusic();
  void DestroyMusic();
  void DropFailedMusic(Status failure);

  // The flash starts when point is null or lies within radius of the point
  // radius units ahead of the camera: shade 0 the long white flash, any
  // other the short one in that Shade.
  void FlashNear(const ShortVector* point, int32_t radius, int16_t shade);
  uint32_t NextAttractLevel();

  // The debug menu's command: every object's items to the local player
  // (with giveAll also the dynamic objects' own), side-18 objects destroyed,
  // workers collected and pickups taken.
  void CollectEverything(bool giveAll);
  // A blast at the position: the furniture and the objects take it; when it
  // hit remote copies and send is set, the explosion goes to the session.
  void Explode(const BlastRecord& blast, const ShortVector& position, uint32_t ownerId, bool send);
  // Particle-object collision along the particle's step: the particle's
  // hit handler's answer for the first object it meets, else false.
  bool CollideParticle(Particle* particle, const ShortVector& step, int32_t minimumRadius);

  // The session's part of the tick: the options word and level, the
  // multiplayer tick, received messages and the recharge.
  void SessionStep(int32_t step);
  // The flash's quad over the whole view, at depth 64, in the flash colour.
  void DrawFlash(struct RenderView& view);
  // Places a new wanderer at Position record 0 and has the camera follow it.
  void PlaceAttractWanderer(Camera& camera);

  // The entry actions called, by name, for the flow's tests: the latest
  // kCallsKept of them, so a long run (the music's update runs every paused
  // tick) does not grow it.
  static constexpr size_t kCallsKept = 64;
  std::vector<std::string> calls;
  void NoteCall(const char* name);

  // Made first and so gone last: the level controller, the particle pool
  // and the object manager are destroyed while the world is still current,
  // and the world is no longer current once it is gone.
  struct Current {
    World* world;
    ~Current();
  } current{this};

  int32_t rechargeTimer = 2000000;
  uint32_t attractIndex = 0;
  ObjectManager objects{this};
  ParticlePool particles;
  WorldOwner* owner;
  LevelController level;
  uint32_t elapsedMilliseconds = 0;
  uint32_t frameStepSum = 1000000;
  uint32_t frameSteps[8] = {125000, 125000, 125000, 125000, 125000, 125000, 125000, 125000};
  uint32_t averageFrameStep = 125000;
  uint32_t ringPosition = 0;
  uint32_t remainingBonus = 0;
  uint32_t flashStep = 0;
  uint8_t flashColour[4] = {0, 0, 0, 0};
  int16_t viewRangeAdjustment = 0;
  uint8_t gameRunning = 0;
  // While vision is active pages clear to black and the light is green.
  uint8_t visionActive = 0;
  // Set, the level view draws no backdrop model.
  uint8_t noBackdrop = 0;
  uint8_t visionWanted = 0;
  // While vision is active dynamic lights are scaled by this tint, one byte
  // per channel.
  uint8_t alternateTint[3] = {0, 127, 0};
  uint8_t cameraViewFlag = 0;
  uint8_t unlockLatch = 0;
  int32_t smoothedFogEnd = 0;
  int32_t smoothedFogOffset = 0;
  CdMusic* music = nullptr;
  uint32_t attractTimer = 0;
  uint8_t attractStarted = 0;
  ObjectHandle attractWandererHandle = NoObjectHandle;
  GameObject* attractWanderer = nullptr;
};

extern World* CurrentWorld;

DECLARE_MODULE(WorldModule);

// Fills the object system's world services (game/objects/WorldServices.h)
// with the current world's; each world does so when it is made.
void World_RegisterHooks();
// Fills the player's world hooks (PlayerWorld); every world made does.
void World_RegisterPlayerHooks();
// Fills the menus' level and attract-mode answers (Menu_Hooks); every
// world made does.
void World_RegisterMenuHooks();

// The local options word the session information carries.
uint32_t World_PackOptions();

// A hit of the damage on the target.
void World_ApplyHit(const DamageRecord& damage, AiTarget& target, ObjectHandle attacker);

inline constexpr uint32_t kNetMsgExplosion = 19;

// The arena table of the network games: row i mod 11.
const char* Arena_GetName(uint32_t i);
uint32_t Arena_GetLevel(uint32_t i);
uint32_t Arena_GetVehicleClass(uint32_t i);
uint32_t Arena_GetScoreParam(uint32_t i);
uint32_t Arena_GetGameKind(uint32_t i);
