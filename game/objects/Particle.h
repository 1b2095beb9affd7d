// The particles as the game spawns them: sprite templates and the sprite
// particle that draws them, the spawners of every effect (bursts, debris,
// sparks, splashes, bubbles, dust, smoke, glows) and of the small damaging
// projectile sprites some weapons fire. A spawner picks a template and a
// class for its kind and builds the particle in a cell of the current pool;
// an unknown kind makes nothing and gives null. When the pool refuses, the
// particle is built in the dummy cell, where it is inert.
#pragma once

#include <cstdint>

#include "game/landscape/Damage.h"
#include "game/objects/ParticlePool.h"

// One frame: Graphic id, light radius (0 none; negative fades over the
// last 1024 of life), the light's colour and the frame's scale (256 = 1).
struct SpriteFrame {
  int16_t graphic;
  int16_t lightRadius;
  uint8_t red, green, blue, unused;
  int16_t scale;
};
static_assert(sizeof(SpriteFrame) == 10);

inline constexpr uint16_t kSpriteAtLeastOnePixel = 0x1;
inline constexpr uint16_t kSpriteMirrorX = 0x2;
inline constexpr uint16_t kSpriteCentred = 0x4;
inline constexpr uint16_t kSpriteGroundMark = 0x8;
inline constexpr uint16_t kSpriteMirrorY = 0x10;

// frames points at the last frame of the animation; frame i (0 = last)
// lies i frames before it. Shown: ((rate x life) >> 14) mod count, so the
// animation ends on the last frame as life runs out.
struct SpriteTemplate {
  const SpriteFrame* frames;
  uint16_t frameCount;
  uint16_t frameRate;
  int16_t depthOffset;
  uint16_t collisionScale;  // radius = (scale x frame scale x size) >> 17
  uint16_t lifetime;
  uint16_t flags;
};

class SpriteParticle : public Particle {
 public:
  SpriteParticle(int32_t category, const ShortVector& position, const ShortVector* velocity, ObjectHandle owner,
                 uint32_t flags, const SpriteTemplate* sprite, uint32_t size, uint32_t shadow = 0);
  void Draw(RenderView& view) override;
  int32_t Collide(const ShortVector& delta) override;

  const SpriteFrame& CurrentFrame() const;
  int32_t CollisionRadius() const;

  const SpriteTemplate* sprite;
  uint32_t size;
  uint32_t shadow;  // 0 none, 256 a ground mark under a bouncing kind
};

// Draws the particle's sprite with its light and, with a shadow size, its
// ground mark; a particle out of sight dies unless persistent.
void SpriteParticle_Draw(RenderView& view, SpriteParticle& particle, const SpriteTemplate* sprite, uint32_t size,
                         uint32_t shadow);
// For checks: sees every command a sprite queues (its quad and its ground
// mark) with its sort key, renderer slot and record.
using SpriteCommandTap = void (*)(int32_t key, int slot, const uint8_t* record);
extern SpriteCommandTap SpriteParticle_Tap;

// Projectile sprites: each sends its spawn to the session first unless
// flag 0x1 (a remote copy) is given.
Particle* Particle_SpawnExpiring(int32_t kind, const ShortVector& position, const ShortVector& velocity,
                                 ObjectHandle owner, uint32_t flags);
Particle* Particle_SpawnDebris(int32_t kind, const ShortVector& position, const ShortVector& velocity,
                               ObjectHandle owner, uint32_t flags);
Particle* Particle_SpawnTrailing(int32_t kind, const ShortVector& position, const ShortVector& velocity,
                                 ObjectHandle owner, uint32_t flags);
Particle* Particle_SpawnMapEffect(int32_t kind, const ShortVector& position, uint32_t flags = 0);

// Visual sprites.
Particle* Particle_SpawnEvent(int32_t kind, const ShortVector& position, uint32_t flags = 0);
Particle* Particle_SpawnBouncing(int32_t kind, const ShortVector& position, const ShortVector& velocity, uint32_t flags,
                                 bool withShadow);
Particle* Particle_SpawnWater(int32_t kind, const ShortVector& position, const ShortVector& velocity,
                              uint32_t flags = 0);
Particle* Particle_SpawnInvisible(const ShortVector& position, const ShortVector& velocity, uint32_t flags = 0);
Particle* Particle_SpawnPlain(int32_t kind, const ShortVector& position, uint32_t flags = 0);
Particle* Particle_SpawnCountdown(int32_t kind, const ShortVector& position, uint32_t flags = 0);
Particle* Particle_SpawnDrift(int32_t surfaceKind, const ShortVector& position, const ShortVector& velocity,
                              uint32_t flags = 0);
// Kinds 0 to 11 jitter (0x800 in flags makes them grow), 12 sinks, 13 rises.
Particle* Particle_Spawn(int32_t kind, const ShortVector& position, const ShortVector& velocity, uint32_t flags = 0);
// Without a velocity the burst stands still.
Particle* Particle_SpawnBurst(int32_t kind, const ShortVector& position, const ShortVector* velocity, uint32_t flags);
Particle* Particle_SpawnHeavy(int32_t kind, const ShortVector& position, const ShortVector& velocity,
                              uint32_t flags = 0);
Particle* Particle_SpawnSpinning(int32_t kind, const ShortVector& position, uint32_t flags = 0);
Particle* Particle_SpawnGlow(int32_t kind, const ShortVector& position, uint32_t flags = 0);

// Composite spawners.
void Particle_SpawnScattered(const ShortVector& position, int32_t kind, int32_t amount);
void Particle_SpawnSplashOrDust(const ShortVector& position, const ShortVector& velocity, const Matrix& source,
                                int32_t amount);
void Particle_SpawnDust(const ShortVector& position, int32_t speed, int32_t contactHeight);
void Particle_SpawnWaterSpray(const ShortVector& position);
void Particle_SpawnSparks(const ShortVector& position, int32_t n);

// A burst's record: count, point, spread (at least 16), the burst kind, the
// two heavy kinds, the speed and the flags. It lives in memory only.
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
void Particle_BurstFromRecord(const ParticleBurstRecord& record);

// The bouncing kind of a surface kind: 0, 1, 2, 3, 3, 4, 5, 6, 7 for 0..8,
// else 0.
int32_t Particle_MapKind(int32_t surfaceKind);

// The particle kinds' module: its initialiser sets the exit point's two
// pulsing colours.
DECLARE_MODULE(ParticleModule);
// (32, 80, 32) and (32, 32, 96) once the module is open.
extern uint8_t ParticleExitColours[2][3];
