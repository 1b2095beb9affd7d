// What tests read of the particle pool in place of the spawns themselves:
// its particles in spawn order and the kind a jittering sprite was made as.
#pragma once

#include <vector>

#include "game/effects/ParticleKinds.h"

namespace objecttest {

// The particles spawned since the pool's last merge, in spawn order (by
// category), then the established ones in list order.
inline std::vector<Particle*> Particles(ParticlePool& pool) {
  std::vector<Particle*> out;
  for (int k = 0; k < kParticleCategories; ++k) {
    std::vector<Particle*> fresh;
    for (ObjectListNode* n = pool.NewList(k).First(); n; n = ObjectList_Next(n))
      fresh.push_back(static_cast<Particle*>(n->owner));
    out.insert(out.end(), fresh.rbegin(), fresh.rend());
  }
  for (int k = 0; k < kParticleCategories; ++k)
    for (ObjectListNode* n = pool.Established(k).First(); n; n = ObjectList_Next(n))
      out.push_back(static_cast<Particle*>(n->owner));
  return out;
}

// The kind a jittering sprite was spawned as (Particle_Spawn 0 to 11), or -1.
inline int32_t JitterKind(const Particle* p) {
  const auto* sprite = dynamic_cast<const JitterSprite*>(p);
  if (!sprite) return -1;
  for (int32_t k = 0; k < 12; ++k)
    if (sprite->sprite == &particle_templates::kJitter[k]) return k;
  for (int32_t i = 0; i < 4; ++i) {
    if (sprite->sprite == &particle_templates::kPick2[i]) return 2;
    if (sprite->sprite == &particle_templates::kPick3[i]) return 3;
  }
  return -1;
}

}  // namespace objecttest
