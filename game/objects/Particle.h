// The particle spawners as objects call them. The pool and its kinds come
// with the particle system; until then a spawn is recorded, so that what
// objects emit can be seen.
#pragma once

#include <cstdint>
#include <vector>

#include "game/objects/Objtable.h"
#include "kit/core/Math3D.h"

struct ParticleSpawnRecord {
  int32_t kind;
  ShortVector position;
  ShortVector velocity;
  uint32_t flags = 0;
};

// Every spawn since the last clear, in order.
std::vector<ParticleSpawnRecord>& Particle_SpawnLog();

void Particle_Spawn(int32_t kind, const ShortVector& position, const ShortVector& velocity, uint32_t flags = 0);
// n sparks at the point: noted as kind -1 with the count in velocity.x.
void Particle_SpawnSparks(const ShortVector& position, int32_t n);

// A burst's record: count, point, spread (at least 16), the burst kind, the
// two heavy kinds, the speed and the flags.
struct ParticleBurstRecord {
  uint16_t count;
  ShortVector point;
  uint16_t spread;
  uint32_t burstKind;
  uint32_t heavyKindA;
  uint32_t heavyKindB;
  int32_t speed;
  uint32_t flags;
};

// The spawners the world and the level call, noted in order: which one
// (B burst, S scattered, P plain), the kind, the point and the amount.
struct ParticleCall {
  char spawner;
  int32_t kind;
  ShortVector position;
  int32_t amount;
};
std::vector<ParticleCall>& Particle_CallLog();
void Particle_BurstFromRecord(const ParticleBurstRecord& record);
void Particle_SpawnScattered(const ShortVector& position, int32_t kind, int32_t amount);
void Particle_SpawnPlain(int32_t kind, const ShortVector& position);
// Noted as M (a map event sprite, kind 10 or 13), U (a burst of kind 0..5,
// its flags as the amount) and G (a glow on the ground, kind 0 or 1).
void Particle_SpawnMapEffect(int32_t kind, const ShortVector& position);
void Particle_SpawnBurst(int32_t kind, const ShortVector& position, const ShortVector* velocity, uint32_t flags);
void Particle_SpawnGlow(int32_t kind, const ShortVector& position);
// The bouncing kind of a surface kind: 0, 1, 2, 3, 3, 4, 5, 6, 7 for 0..8,
// else 0.
int32_t Particle_MapKind(int32_t surfaceKind);

class Particle;

// The projectile spawners: (kind, position, velocity, owner, flags) -> the
// particle, or null. Until the particle kinds come they make none: each
// call is noted in Particle_CallLog as E (expiring), D (debris) or T
// (trailing), its flags as the amount.
Particle* Particle_SpawnExpiring(int32_t kind, const ShortVector& position, const ShortVector& velocity,
                                 ObjectHandle owner, uint32_t flags);
Particle* Particle_SpawnDebris(int32_t kind, const ShortVector& position, const ShortVector& velocity,
                               ObjectHandle owner, uint32_t flags);
Particle* Particle_SpawnTrailing(int32_t kind, const ShortVector& position, const ShortVector& velocity,
                                 ObjectHandle owner, uint32_t flags);
