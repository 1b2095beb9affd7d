// The objects that make other objects while a level runs: the barrage
// (projectiles thrown out of itself or falling from the sky in its active
// periods), the player-area spawner (bodies kept alive in the water around
// the player's vehicle) and the wave spawner (waves of copies of level
// objects released through a door).
#pragma once

#include <cstdint>
#include <vector>

#include "game/objects/GameObject.h"
#include "game/objects/MobileObject.h"
#include "kit/core/Module.h"

// The barrage's and pickup spawner's module, and the wave spawner's.
DECLARE_MODULE(TimedSpawnerModule);
DECLARE_MODULE(WaveSpawnerModule);

inline constexpr uint32_t kTimedSpawnerType = 43, kWaveSpawnerType = 60, kPlayerAreaSpawnerType = 81;
// The barrage's projectile and the player-area spawner's body.
inline constexpr int16_t kBarrageProjectileTemplate = 24, kPlayerAreaBodyTemplate = 134;

class TimedSpawner : public GraphicObject {
 public:
  // Keys below 3 the graphic object's; 3 the active and 4 the pause time
  // (u16 seconds), 5 the radius (u16), 6 thrown (u8), 7 the spare flag
  // (u32); others refused.
  bool SetProperty(uint32_t key, ByteReader& value) override;
  void Update(uint32_t dt) override;
  // A client's barrage with a graphic goes: the host's projectiles arrive.
  void OnNetStart() override;
  // Makes one projectile at a random point.
  void Fire();

  uint32_t activeTime = 0;
  uint32_t pauseTime = 0;
  int32_t radius = 0;
  uint8_t thrown = 0;
  uint8_t spare = 0;
  uint32_t periodTimer = 0;
  uint32_t sinceLast = 0;
  uint8_t active = 0;
};

class PlayerAreaSpawner : public GameObject {
 public:
  // Keys 0 and 1 the game object's, 2 the count, 3 the threshold (u32);
  // others refused.
  bool SetProperty(uint32_t key, ByteReader& value) override;
  void OnCreated() override;
  void Update(uint32_t dt) override;

  uint32_t spawnTimer = 0;
  uint32_t count = 5;
  uint32_t threshold = 1000;
  uint32_t speed = 20000;
  uint32_t sinceJump = 0;
  std::vector<ObjectHandle> members;
};

// A wave as the level data gives it, checked when read.
struct SpawnWave {
  uint32_t link = 0;  // 1 + level index of the copied record; 0 none
  int16_t minimum = 0;
  int16_t maximum = 1;  // at least 1
  int16_t total = 0;    // 0 no limit
  int16_t firstDelay = 0;
  int16_t shortest = 0;
  int16_t longest = 0;
  uint16_t flags = 0;
  // Run state.
  uint8_t done = 0;
  uint8_t active = 0;
  uint32_t delayTimer = 0;
  std::vector<ObjectHandle> members;
  int32_t released = 0;
  int32_t readiness = 0;
};
inline constexpr uint16_t kWaveCounted = 1, kWaveFirstIsLevelObject = 2, kWaveKeepsPlace = 4;

class WaveSpawner : public MobileObject {
 public:
  // Below 19 the mobile object's; 19 the wave list (a level-data pointer
  // word), read and checked here: a list or waves past the block refuse
  // the object; others refused.
  bool SetProperty(uint32_t key, ByteReader& value) override;
  // Kind 9 the spawn point (read once), 7 a model point with a rising
  // particle now and then; others the ground under the object.
  IntVector& GetPoint(IntVector& out, const ModelContext& context, uint16_t kind, const uint16_t* operands) override;
  // 6 waiting, 7 the door, others 0.
  int16_t GetAttribute(uint32_t channel) override;
  void Update(uint32_t dt) override;
  void OnActivate() override;
  // 7 switches on, 8 off.
  int32_t HandleSignal(DynamicObject* sender, uint32_t squaredDistance, int32_t code, intptr_t value) override;
  // Taken only as the damage mode allows.
  void TakeDamage(int16_t amount, const DamageRecord* record, ObjectHandle attacker) override;

  // The release of one object of the wave.
  void Release(SpawnWave& wave);

  bool hasList = false;
  int16_t damageMode = 0;
  int16_t listPause = 0;
  std::vector<SpawnWave> waves;
  uint8_t spawnPointKnown = 0;
  uint8_t allDone = 0;
  uint8_t countedDone = 0;
  uint16_t countedAlive = 1;
  uint32_t nextDelay = 1000;
  uint32_t pause = 0;
  ShortVector spawnPoint{0, 0, 0};
  uint16_t door = 0;
  uint16_t waiting = 0;
  int32_t switchCounter = 0;
  uint8_t switchSeen = 0;
  uint32_t pointCalls = 0;
};
