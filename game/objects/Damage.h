// One hit's damage, a blast's description and the two shared damage
// functions: an object's profile applied to a hit, and a blast's damage and
// push at a distance.
#pragma once

#include <cstdint>

#include "kit/core/Math3D.h"

struct DamageRecord {
  int16_t amount;
  uint8_t kind;  // 0..9; 1 impact, 2 fire
  uint8_t spare;
};
static_assert(sizeof(DamageRecord) == 4);

struct BlastRecord {
  DamageRecord damage;
  uint16_t innerRadius;
  uint16_t outerRadius;
  uint16_t push;
};

inline constexpr int kDamageKinds = 10;

// The amount the profile lets through: nothing up to the kind's threshold
// (healing passes whole), then the excess times the factor / 256, times the
// 1.31 scale when it is not 0. Kinds past the profile give 0.
int32_t Damage_ApplyProfile(const DamageRecord& damage, const uint8_t* profile, int32_t scale);

// False at or beyond the outer radius. Otherwise the damage (falling off
// linearly from the inner radius) and, when asked, the push along the
// direction; without a push output, whether any damage is left.
bool Blast_DamageAtDistance(const BlastRecord& blast, const ShortVector& direction, int32_t distance,
                            DamageRecord* damage, ShortVector* push);
