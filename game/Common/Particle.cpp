#include "game/Common/Particle.h"

std::vector<ParticleSpawnRecord>& Particle_SpawnLog() {
  static std::vector<ParticleSpawnRecord> log;
  return log;
}

void Particle_Spawn(int32_t kind, const ShortVector& position, const ShortVector& velocity) {
  // The record is bounded: a long run keeps its newest spawns.
  auto& log = Particle_SpawnLog();
  if (log.size() >= 4096) log.erase(log.begin(), log.begin() + 2048);
  log.push_back({kind, position, velocity});
}

void Particle_SpawnSparks(const ShortVector& position, int32_t n) {
  Particle_Spawn(-1, position, {static_cast<int16_t>(n), 0, 0});
}
