// The level controller: what the game keeps about levels beyond one level
// (which level is requested and loaded, the entry point, each campaign
// level's completion flags, taken pickups and destroyed objects), the
// adaptive view distance and the level's light colour. It loads a level from
// its Level record, makes its objects, runs the per-frame mission step and
// tears the level down; its part of a saved game is a fixed 910-byte block.
// The mission statistics count shots, hits, kills and damage by side kind.
#pragma once

#include <cstdint>

#include "game/base/GameStatePart.h"
#include "game/objects/MissionStats.h"
#include "game/objects/Objtable.h"
#include "kit/core/File.h"
#include "kit/core/Math3D.h"
#include "kit/core/Status.h"

class GameObject;
class RadarMap;

inline constexpr StatusCode kLevelRecordMissing = 0x8300;
inline constexpr int kCampaignLevels = 25;
// Levels past the campaign's (the arenas) share one extra row of flags and
// sets, cleared with the others and not saved.
inline constexpr int kLevelRows = kCampaignLevels + 1;
// The levels there are: the campaign's, then the arenas to 33.
inline constexpr int16_t kLastArenaLevel = 33;
inline constexpr uint32_t kLevelStateBytes = 910;

// The screen a level start shows while it reads the level's overlays,
// filled by the pages (LoadingScreen_RegisterHooks) when the game flow is
// made; unfilled, a level loads with nothing shown.
struct LevelLoadingHooks {
  // Before the reading.
  void (*begin)();
  // The file reader's progress callback while the overlays are read.
  FileProgressFunction progress;
  // In the attract mode, after the reading: its picture's fades run out.
  void (*attractFades)();
};
extern LevelLoadingHooks LevelLoading;

// The global level light colour (R, G, B and a fourth byte kept as it is).
extern uint8_t LevelShade[4];
// Set by the level start; a scripted sequence clears it.
extern uint8_t LevelWorkersActive;

class LevelController final : public GameStatePart {
 public:
  LevelController();
  ~LevelController();
  LevelController(const LevelController&) = delete;
  LevelController& operator=(const LevelController&) = delete;

  // Requests the level from entry point 0 and clears every level's flags,
  // pickup and destroyed sets; full also clears the play time.
  void SelectLevel(uint32_t level, bool full);
  void StartLevel();
  void StopLevel();
  void Tick(int32_t step);
  // The level exit: false (the object killed) when no player controls the
  // given object; else the loaded level is completed and the next one
  // requested.
  bool CompleteLevel(GameObject* exiting, uint32_t nextLevel, int32_t entryPoint);
  // Object entry index of the loaded level, as the level start makes it
  // (mode 0 for the none handle, else a ghost under the handle); null past
  // the entries or without a record.
  GameObject* CreateLevelObject(int32_t index, ObjectHandle handle);
  // A local copy of object entry index that is no level object (level
  // index -1); null past the entries or without a record.
  GameObject* CopyLevelObject(int32_t index);
  void GetStartPosition(ShortVector& out) const;
  void GetStartHeading(ShortVector& out) const;
  int32_t GetStartKind() const;
  void GetFogRange(int32_t& end, int32_t& offset) const {
    end = fogEnd;
    offset = fogOffset;
  }
  uint16_t GetDamageScale() const { return damageScale; }
  uint32_t NextRegistryIndex() { return registryCounter++; }

  // Pickups (id 0..127; -1 and others ignored) and destroyed level objects
  // (registry index 0..127) of the loaded level.
  bool IsPickupTaken(int32_t id) const;
  void MarkPickupTaken(int32_t id);
  void ClearPickupTaken(int32_t id);
  // The loaded level's set; its size in bytes (16).
  int32_t GetPickupSet(const uint32_t** out) const;
  // A received set: more than 16 bytes is refused with an error box and cut.
  void ImportPickupSet(const void* words, int32_t bytes);
  bool IsDestroyed(int32_t index) const;
  // Ignored while tearing down unless forced.
  void MarkDestroyed(int32_t index, bool force);
  void ClearDestroyed(int32_t index, bool force);

  bool Save(uint8_t* buffer, uint32_t& offset, uint32_t room);
  bool Load(const uint8_t* buffer, uint32_t& offset, uint32_t room);
  bool WriteState(uint8_t* buffer, uint32_t& offset, uint32_t room) override { return Save(buffer, offset, room); }
  bool ReadState(const uint8_t* buffer, uint32_t& offset, uint32_t room) override { return Load(buffer, offset, room); }

  // The row of the per-level tables that a level uses.
  static int Row(uint32_t level) { return level < kCampaignLevels ? static_cast<int>(level) : kCampaignLevels; }

  RadarMap* radarMap = nullptr;
  uint8_t tearingDown = 0;
  MissionStats* stats = nullptr;
  uint16_t damageScale = 256;
  uint8_t levelRunning = 0;
  uint8_t clockRunning = 1;
  int8_t startKindOverride = 0;
  uint8_t timedOut = 0;
  uint8_t countdownEffects = 1;
  uint8_t countdownSecondStage = 0;
  int32_t fogEnd = 10240;
  int32_t fogOffset = 1024;
  int32_t countdown = 0;
  // Set by the level's objects: the countdown is not shown; the objective
  // count shown with its caption's Text id (0: none).
  uint8_t countdownHidden = 0;
  int16_t objectiveCount = 0;
  int16_t objectiveCaption = 0;
  // An exit that waits for the side-18 objects found none left.
  uint8_t side18Cleared = 0;
  int32_t levelClock = 0;
  uint32_t requestedLevel = 1;
  uint32_t playTime = 0;
  uint32_t levelMilliseconds = 0;
  uint32_t levelFlags[kLevelRows] = {};
  // The results of the level just left: it was failed (the last saved
  // state comes back) and it set a record. Nothing sets them yet.
  uint8_t failed = 0;
  uint8_t record = 0;
  uint32_t loadedLevel = 1;
  uint16_t entryPoint = 0;
  uint8_t startPositionStored = 0;
  ShortVector storedStartPosition{0, 0, 0};
  uint32_t pickupSets[kLevelRows][4] = {};
  uint32_t destroyedSets[kLevelRows][4] = {};
  uint32_t registryCounter = 0;
};

// Accessors of the loaded level's record; each throws 0x8300 without one,
// except the time left, which is then 0.
// Milliseconds left of the time limit (0 without a limit).
uint32_t Level_GetTimeLeft();
void Level_GetVariationRange(int32_t& minimum, int32_t& maximum);
int32_t Level_GetMusicTrack();
int32_t Level_GetViewParam();
bool Level_HasFlag(uint32_t bits);
int32_t Level_GetDeathLimit();
// A Level record is loaded.
bool Level_HasRecord();
// The data holds the level: one of the levels there are, with its overlay
// (10 + level) in the preload. Before any preload is read every level
// counts as held: there is nothing to judge by.
bool Level_IsInData(uint32_t level);
void Level_ResetClock();
