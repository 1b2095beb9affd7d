/*
 * Turns hits and blasts into final amounts by integer arithmetic, without touching any object or
 * shared state.
 */
#include "game/objects/Damage.h"

int32_t Damage_ApplyProfile(const DamageRecord& damage, const uint8_t* profile, int32_t scale) {
  // Kinds from peers can lie past the ten pairs.
  if (damage.kind >= kDamageKinds || !profile) return 0;
  const uint8_t* pair = profile + 4 * damage.kind;
  const int32_t threshold = pair[0] | pair[1] << 8;
  const uint32_t factor = pair[2] | pair[3] << 8;
  const int32_t a = damage.amount;
  if (a <= threshold) return a < 0 ? a : 0;
  // With threshold 100 and factor 128, an amount of 300 gives 200 * 128 / 256 = 100.
  int64_t result = (uint64_t(uint32_t(a - threshold)) * factor) >> 8;
  if (scale) result = (result * scale) >> 31;
  return static_cast<int32_t>(result);
}

bool Blast_DamageAtDistance(const BlastRecord& blast, const ShortVector& direction, int32_t distance,
                            DamageRecord* damage, ShortVector* push) {
  if (distance >= blast.outerRadius) return false;
  DamageRecord d = blast.damage;
  int64_t strength = blast.push;
  if (distance > blast.innerRadius) {
    // The falloff is a 1.31 fraction: radii 100 and 200 at distance 150 give one half, so 40
    // damage becomes 20.
    const int64_t s = ((int64_t(blast.outerRadius - distance) << 15) / (blast.outerRadius - blast.innerRadius)) << 16;
    d.amount = static_cast<int16_t>((int64_t(d.amount) * s) >> 31);
    strength = (strength * s) >> 31;
  }
  if (damage) *damage = d;
  if (!push) return d.amount != 0;
  // Distance 0 divides by 1 instead.
  const int64_t r = distance ? distance : 1;
  *push = {static_cast<int16_t>(direction.x * strength / r), static_cast<int16_t>(direction.y * strength / r),
           static_cast<int16_t>(direction.z * strength / r)};
  return true;
}
