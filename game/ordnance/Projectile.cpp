/*
 * Carries a projectile from its template to its blast. Running out of life, dying and, while
 * armed, touching something all lead to life state 0, while Remove holds the blast, the burst and
 * the final Kill. Subclasses steer this through armed, life and burstTemplate.
 */
#include "game/ordnance/Projectile.h"

#include "game/objects/Particle.h"
#include "game/objects/WorldServices.h"

Projectile::Projectile(uint16_t lifeMs) : life(lifeMs) {
  // An owned projectile goes out in every network tick.
  updateInterval = 1;
}

void Projectile::LoadTemplate(const PlaceParams& params, ByteReader& data) {
  Place(params);
  ReadTemplate(data);
  const uint32_t first = data.U32(), second = data.U32();
  // The first word packs the amount in its low 16 bits and two bytes above: 0x02030064 gives 100,
  // 3 and 2.
  blast.damage = {static_cast<int16_t>(first & 0xFFFF), static_cast<uint8_t>(first >> 16),
                  static_cast<uint8_t>(first >> 24)};
  blast.innerRadius = static_cast<uint16_t>(second);
  blast.outerRadius = static_cast<uint16_t>(second >> 16);
  blast.push = data.U16();
}

int16_t Projectile::GetAttribute(uint32_t channel) { return channel == 1 ? armed : 0; }

void Projectile::Update(uint32_t dt) {
  // Time steps are in microseconds and the shift divides by 1024, so 16667 counts as 16
  // milliseconds. The subtraction stops at 0, because an unsigned life would otherwise wrap to a
  // large value.
  const uint32_t step = dt >> 10;
  life = static_cast<uint16_t>(life > step ? life - step : 0);
  age = static_cast<uint16_t>(age + step);
  if (life == 0) SetLifeState(nullptr, handle, 0);
}

int32_t Projectile::HandleSignal(DynamicObject*, uint32_t, int32_t code, intptr_t) {
  if (code != 5 && code != 9) return 0;
  // Only the life is cleared here, so the end itself waits for an Update that reaches the life
  // step.
  life = 0;
  return 1;
}

bool Projectile::OnContact(DynamicObject* other) { return age < 500 && other && other->handle == parent; }

void Projectile::OnCollide(DynamicObject*, const ShortVector&, const ShortVector&) {
  if (armed) SetLifeState(nullptr, handle, 0);
}

bool Projectile::CollideSurface(const LandscapeContact&, const uint8_t*, const ShortVector&, const ShortVector&) {
  if (armed) SetLifeState(nullptr, handle, 0);
  return false;
}

void Projectile::Die(ObjectHandle) { SetLifeState(nullptr, handle, 0); }

void Projectile::Remove(ObjectHandle, const DamageRecord*) {
  if (!(flags & kFlagGhost)) World_Services.explode(blast, position, parent, true);
  Particle_SpawnBurst(2, position, nullptr, 0);
  Kill();
}

void Projectile::SpawnDetonation() {
  // The template is read at each call, so a subclass can change burstTemplate between calls to
  // leave different children.
  if (!(flags & kFlagGhost)) SpawnChild(nullptr, burstTemplate, nullptr);
  Particle_BurstFromRecord({16, position, 20, 1, 1, 1, 8, 0});
}
