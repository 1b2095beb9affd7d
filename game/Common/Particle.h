// The particle spawners as objects call them. The pool and its kinds come
// with the particle system; until then a spawn is recorded, so that what
// objects emit can be seen.
#pragma once

#include <cstdint>
#include <vector>

#include "kit/core/Math3D.h"

struct ParticleSpawnRecord {
  int32_t kind;
  ShortVector position;
  ShortVector velocity;
};

// Every spawn since the last clear, in order.
std::vector<ParticleSpawnRecord>& Particle_SpawnLog();

void Particle_Spawn(int32_t kind, const ShortVector& position, const ShortVector& velocity);
// n sparks at the point: noted as kind -1 with the count in velocity.x.
void Particle_SpawnSparks(const ShortVector& position, int32_t n);
