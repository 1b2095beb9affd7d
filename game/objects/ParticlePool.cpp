#include "game/objects/ParticlePool.h"

namespace {
constinit ParticlePool* CurrentPool = nullptr;
}  // namespace

void ParticlePool::MakeCurrent() { CurrentPool = this; }

void ParticlePool::Draw(RenderView&, int32_t set) {
  if (set == 0 || set == 1) ++draws[set];
}

ParticlePool* ParticlePool_Current() { return CurrentPool; }
void ParticlePool_ClearCurrent() { CurrentPool = nullptr; }

DEFINE_MODULE(ParticlePoolModule, {Module_NoInit, Noop})
