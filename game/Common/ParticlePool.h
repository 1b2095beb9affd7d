// The world's particle pool as the world drives it: made current with the
// world, merged, stepped and drawn each frame, cleared at the end of a game.
// The particles themselves come with the particle system; the pool counts
// what it is asked to do.
#pragma once

#include <cstdint>

struct RenderView;

class ParticlePool {
 public:
  void MakeCurrent();
  void Clear() { ++clears; }
  void MergeNew() { ++merges; }
  void Update(int32_t step) {
    ++updates;
    lastStep = step;
  }
  void Draw(RenderView& view, int32_t set);

  uint32_t clears = 0;
  uint32_t merges = 0;
  uint32_t updates = 0;
  int32_t lastStep = 0;
  uint32_t draws[2] = {0, 0};
};

// The current pool, or null.
ParticlePool* ParticlePool_Current();
void ParticlePool_ClearCurrent();
