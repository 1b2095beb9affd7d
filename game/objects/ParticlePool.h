// The world's particle pool as the world drives it: made current with the
// world, merged, stepped and drawn each frame, cleared at the end of a game.
// The particles themselves come with the particle system; the pool counts
// what it is asked to do.
#pragma once

#include <cstdint>

#include "game/landscape/Damage.h"
#include "game/objects/Objtable.h"
#include "kit/core/Math3D.h"
#include "kit/core/Module.h"

class DynamicObject;
struct RenderView;

// A particle as the world's collision test and the weapons call it: its
// position, the handle of the object that made it, its hit handler (slot
// 6), which answers whether the particle is used up, and how far it
// reaches: the damage it deals and the blast it sets off, when it has them
// (the projectile sprites do).
class Particle {
 public:
  virtual ~Particle() = default;
  virtual bool OnHitObject(DynamicObject* object, int32_t radius) = 0;
  // The two records' first words into a and b (0 when it has none).
  void GetReach(DamageRecord& a, DamageRecord& b) const {
    a = damage;
    b = blast;
  }

  ShortVector position{0, 0, 0};
  ObjectHandle owner = NoObjectHandle;
  DamageRecord damage{0, 0, 0};
  DamageRecord blast{0, 0, 0};
};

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

// The pool's module: no initialiser or shut-down of its own.
DECLARE_MODULE(ParticlePoolModule);
