#include "game/objects/Particle.h"

std::vector<ParticleSpawnRecord>& Particle_SpawnLog() {
  static std::vector<ParticleSpawnRecord> log;
  return log;
}

void Particle_Spawn(int32_t kind, const ShortVector& position, const ShortVector& velocity, uint32_t flags) {
  // The record is bounded: a long run keeps its newest spawns.
  auto& log = Particle_SpawnLog();
  if (log.size() >= 4096) log.erase(log.begin(), log.begin() + 2048);
  log.push_back({kind, position, velocity, flags});
}

void Particle_SpawnSparks(const ShortVector& position, int32_t n) {
  Particle_Spawn(-1, position, {static_cast<int16_t>(n), 0, 0});
}
std::vector<ParticleCall>& Particle_CallLog() {
  static std::vector<ParticleCall> log;
  return log;
}

namespace {
void Note(const ParticleCall& call) {
  auto& log = Particle_CallLog();
  if (log.size() >= 4096) log.erase(log.begin(), log.begin() + 2048);
  log.push_back(call);
}
}  // namespace

void Particle_BurstFromRecord(const ParticleBurstRecord& r) {
  Note({'B', static_cast<int32_t>(r.burstKind), r.point, r.count});
}

void Particle_SpawnScattered(const ShortVector& position, int32_t kind, int32_t amount) {
  Note({'S', kind, position, amount});
}

void Particle_SpawnPlain(int32_t kind, const ShortVector& position) { Note({'P', kind, position, 0}); }

void Particle_SpawnMapEffect(int32_t kind, const ShortVector& position) { Note({'M', kind, position, 0}); }

void Particle_SpawnBurst(int32_t kind, const ShortVector& position, const ShortVector*, uint32_t flags) {
  Note({'U', kind, position, static_cast<int32_t>(flags)});
}

void Particle_SpawnGlow(int32_t kind, const ShortVector& position) { Note({'G', kind, position, 0}); }

int32_t Particle_MapKind(int32_t surfaceKind) {
  static constexpr int32_t kKinds[9] = {0, 1, 2, 3, 3, 4, 5, 6, 7};
  return surfaceKind >= 0 && surfaceKind < 9 ? kKinds[surfaceKind] : 0;
}

Particle* Particle_SpawnExpiring(int32_t kind, const ShortVector& position, const ShortVector&, ObjectHandle,
                                 uint32_t flags) {
  Note({'E', kind, position, static_cast<int32_t>(flags)});
  return nullptr;
}

Particle* Particle_SpawnDebris(int32_t kind, const ShortVector& position, const ShortVector&, ObjectHandle,
                               uint32_t flags) {
  Note({'D', kind, position, static_cast<int32_t>(flags)});
  return nullptr;
}

Particle* Particle_SpawnTrailing(int32_t kind, const ShortVector& position, const ShortVector&, ObjectHandle,
                                 uint32_t flags) {
  Note({'T', kind, position, static_cast<int32_t>(flags)});
  return nullptr;
}
