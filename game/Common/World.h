// The world: the single object that owns the object manager and the level
// controller and runs the frame tick. The game flow reaches it through the
// entry points below. This stand-in does only what the flow relies on (the
// game clock, the play-time word, the black-background flag) and notes each
// call.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/Common/GameStatePart.h"
#include "game/Common/ObjectManager.h"

class GameObject;

// The mission's statistics as far as damage counts them.
struct MissionStats {
  void AddDamage(int32_t amount, int32_t victimKind, int32_t attackerKind);
  void CountKill(int32_t victimKind, int32_t attackerKind);
  int64_t damage[5][5] = {};  // [victim side kind][attacker side kind]
  uint32_t kills[5][5] = {};
  uint32_t destroyedSide18 = 0;
};

inline constexpr int32_t kCampaignLevels = 25;
inline constexpr uint32_t kLevelStateSize = 910;

// The level controller as far as the flow and the saved game use it: the
// play-time word and the campaign's saved block (the requested level, the
// play time, per level the pickups taken, the level objects destroyed and
// the flag words, and the entry point).
struct LevelController : GameStatePart {
  bool WriteState(uint8_t* buffer, uint32_t& position, uint32_t room) override;
  bool ReadState(const uint8_t* buffer, uint32_t& position, uint32_t room) override;

  uint32_t requestedLevel = 1;
  uint32_t playTime = 0;  // seconds of level time
  uint8_t pickupsTaken[kCampaignLevels][16] = {};
  uint8_t objectsDestroyed[kCampaignLevels][16] = {};
  uint32_t levelFlags[kCampaignLevels] = {};
  uint16_t entryPoint = 0;
  // Set while the level's objects are deleted wholesale, so that objects
  // can tell teardown from play.
  uint8_t tearingDown = 0;
  // The next registry index handed to a level object, and the loaded
  // level's set of destroyed registry indices (0..127).
  uint32_t registryCounter = 0;
  uint32_t destroyed[4] = {0, 0, 0, 0};

  // The level's damage scale (256 = as dealt).
  int32_t damageScale = 256;
  MissionStats stats;

  int32_t GetDamageScale() const { return damageScale; }
  // Makes object index of Level record 0 as the level start does, under the
  // handle when one is given (a ghost of the host's object); null when it
  // cannot be made.
  GameObject* CreateLevelObject(int32_t index, uint32_t handle);
  bool IsDestroyed(int32_t index) const;
  // Ignored while tearing down unless forced; indices outside 0..127 too.
  void MarkDestroyed(int32_t index, bool force);
  void ClearDestroyed(int32_t index, bool force);
  // Set while a level is loaded: menus show their in-level items.
  uint8_t levelRunning = 0;
};

// The world tick's detail factor (16.16; 65536 = full detail), set from the
// average frame time.
extern int32_t SlowdownFactor;

class World {
 public:
  World();
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  void MakeCurrent();
  static void ClearCurrent();

  void EndGame();
  void StartMenuMusic();
  void StartSavedGame();
  void BeginLevel();
  void StartLevelMusic();
  void ResumeMusic();
  void EndLevel();
  void StartNewGame();
  void Tick(int32_t step, int32_t elapsed);
  void UpdateMusic();
  void PauseMusic();
  void PlayMusic();

  ObjectManager objects{this};
  LevelController level;
  // Set from starting a game to stopping it: pages that serve both show
  // their in-level form.
  uint8_t gameRunning = 0;
  // Set while pages must clear to black whatever their colour.
  uint8_t blackBackground = 0;
  // Set while the camera uses the player vehicle's aim view.
  uint8_t cameraViewFlag = 0;
  // The entry points called, by name, for tests.
  std::vector<std::string> calls;
};

extern World* CurrentWorld;
