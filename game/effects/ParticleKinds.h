// The particle classes the spawners build, and the sprite templates they
// draw. Every class fits a pool cell.
#pragma once

#include <cstdint>

#include "game/effects/ParticleGraphics.h"
#include "game/objects/Particle.h"

// The four damaging classes: a damage pair, a blast or none, and the kind.
class ProjectileSprite : public SpriteParticle {
 public:
  // Velocity comes as a pointer, unlike the reference HeavyBouncer takes, so the type allows a
  // caller to pass null. The kind arrives signed and is kept unsigned, so compare the stored field
  // with unsigned values. The four derived classes inherit this constructor and add no fields, so
  // whatever it sets is their whole starting state beyond the base particle.
  ProjectileSprite(const ShortVector& position, const ShortVector* velocity, ObjectHandle owner, uint32_t flags,
                   const SpriteTemplate* sprite, uint32_t size, int32_t kind);
  int32_t Collide(const ShortVector& delta) override;
  bool OnHitFurniture(const FurnitureHit& hit, int32_t radius) override;
  bool OnHitObject(DynamicObject* object, int32_t radius) override;
  // Returns nothing directly: the answer goes through the two references, so the caller must
  // supply both records.
  void GetReach(DamageRecord& a, DamageRecord& b) const override;

  // None of these three fields has a default value, so the constructor must set them before a
  // collision or a reach query reads them.
  const DamageRecord* damage;
  // Null stands for no blast, so test it before reading through it.
  const BlastRecord* blast;
  uint32_t kind;
};

class ExpiringSprite final : public ProjectileSprite {
 public:
  using ProjectileSprite::ProjectileSprite;
  int32_t Update(int32_t dt) override;
  bool OnSurface(int32_t surfaceKind, int32_t height, const ShortVector& delta, int32_t radius) override;
  void OnExpire() override;
};

// Adds a destructor to the shared projectile behaviour. It overrides a virtual one, so it also
// runs when the particle is destroyed through a base pointer.
class DebrisSprite final : public ProjectileSprite {
 public:
  using ProjectileSprite::ProjectileSprite;
  ~DebrisSprite() override;
  int32_t Update(int32_t dt) override;
  void Draw(RenderView& view) override;
  bool OnSurface(int32_t surfaceKind, int32_t height, const ShortVector& delta, int32_t radius) override;
};

class TrailingSprite final : public ProjectileSprite {
 public:
  using ProjectileSprite::ProjectileSprite;
  int32_t Update(int32_t dt) override;
  void Draw(RenderView& view) override;
  bool OnSurface(int32_t surfaceKind, int32_t height, const ShortVector& delta, int32_t radius) override;
};

// Works through Update alone: it draws nothing, and its Collide returns 0 without calling the
// projectile version.
class MapEventSprite final : public ProjectileSprite {
 public:
  using ProjectileSprite::ProjectileSprite;
  int32_t Update(int32_t dt) override;
  void Draw(RenderView&) override {}
  int32_t Collide(const ShortVector&) override { return 0; }
};

class EventSprite final : public SpriteParticle {
 public:
  using SpriteParticle::SpriteParticle;
};

class PlainSprite final : public SpriteParticle {
 public:
  using SpriteParticle::SpriteParticle;
};

class CountdownSprite final : public SpriteParticle {
 public:
  using SpriteParticle::SpriteParticle;
  int32_t Update(int32_t dt) override;
  // The inherited constructors take no count, but this default still applies, so each new sprite
  // starts at 1. A spawner that wants another value must assign it after construction. Being
  // unsigned, it wraps from 0 to 4294967295 if decremented.
  uint32_t counter = 1;
};

class BouncingSprite final : public SpriteParticle {
 public:
  using SpriteParticle::SpriteParticle;
  int32_t Update(int32_t dt) override;
  int32_t Collide(const ShortVector& delta) override;
  bool OnSurface(int32_t surfaceKind, int32_t height, const ShortVector& delta, int32_t radius) override;
  bool OnHitFurniture(const FurnitureHit&, int32_t) override { return true; }
};

// Overrides the same methods as BouncingSprite plus an empty Draw. Neither class derives from the
// other, so a change to one does not reach the other.
class InvisibleBouncer final : public SpriteParticle {
 public:
  using SpriteParticle::SpriteParticle;
  int32_t Update(int32_t dt) override;
  void Draw(RenderView&) override {}
  int32_t Collide(const ShortVector& delta) override;
  bool OnSurface(int32_t surfaceKind, int32_t height, const ShortVector& delta, int32_t radius) override;
  bool OnHitFurniture(const FurnitureHit&, int32_t) override { return true; }
};

class WaterSprite final : public SpriteParticle {
 public:
  using SpriteParticle::SpriteParticle;
  int32_t Update(int32_t dt) override;
};

class DriftSprite final : public SpriteParticle {
 public:
  using SpriteParticle::SpriteParticle;
  int32_t Update(int32_t dt) override;
};

class JitterSprite final : public SpriteParticle {
 public:
  using SpriteParticle::SpriteParticle;
  int32_t Update(int32_t dt) override;
};

class SinkingSprite final : public SpriteParticle {
 public:
  using SpriteParticle::SpriteParticle;
  int32_t Update(int32_t dt) override;
};

class RisingSprite final : public SpriteParticle {
 public:
  using SpriteParticle::SpriteParticle;
  int32_t Update(int32_t dt) override;
};

class BurstSprite final : public SpriteParticle {
 public:
  using SpriteParticle::SpriteParticle;
  int32_t Update(int32_t dt) override;
};

class HeavyBouncer final : public SpriteParticle {
 public:
  // Declared in full instead of inherited, because the trail settings must be passed in. The
  // distance budget is not a parameter.
  HeavyBouncer(const ShortVector& position, const ShortVector& velocity, uint32_t flags, const SpriteTemplate* sprite,
               uint32_t size, uint32_t trailKind, uint16_t trailInterval);
  int32_t Update(int32_t dt) override;
  int32_t Collide(const ShortVector& delta) override;
  bool OnSurface(int32_t surfaceKind, int32_t height, const ShortVector& delta, int32_t radius) override;
  bool OnHitFurniture(const FurnitureHit&, int32_t) override { return true; }

  uint32_t trailKind;
  // Signed, so it can drop below zero. Compared with the unsigned interval, both widen to int, so
  // -5 still counts as less than 3.
  int16_t distanceBudget;
  uint16_t trailInterval;
};

class SpinningSprite final : public SpriteParticle {
 public:
  using SpriteParticle::SpriteParticle;
  int32_t Update(int32_t dt) override;
};

// Only drawing differs; updating and collision come from SpriteParticle.
class GlowSprite final : public SpriteParticle {
 public:
  using SpriteParticle::SpriteParticle;
  void Draw(RenderView& view) override;
};

// The templates, by spawner and kind, for the checks that need them.
namespace particle_templates {
// Without extern, a const array here would be private to each source file. Valid indexes run from
// 0 to 11, and nothing checks them.
extern const SpriteTemplate kJitter[12];
// Kinds 2 and 3 pick one of four.
extern const SpriteTemplate kPick2[4];
extern const SpriteTemplate kPick3[4];
extern const SpriteTemplate kBouncing[8];
extern const SpriteTemplate kGlow[2];
// A single template, not an array, so pass its address where a constructor wants a sprite pointer.
extern const SpriteTemplate kSpark;
}  // namespace particle_templates
