/*
 * Adds up shots, hits, kills and damage in one table, dropping any count whose kind is out of
 * range.
 */
#include "game/objects/MissionStats.h"

#include <cstring>

void MissionStats::Reset() { std::memset(this, 0, sizeof(*this)); }

namespace {
bool Kind(int32_t k) { return k >= 0 && k < 5; }
}  // namespace

void MissionStats::CountLaunched(int32_t kind) {
  if (Kind(kind)) ++counts[0][kind];
}
void MissionStats::CountFired(int32_t kind) {
  if (Kind(kind)) ++counts[1][kind];
}
void MissionStats::CountHit(int32_t victim, int32_t attacker) {
  // Victim 1 hit by attacker 3 counts in row 3, column 3.
  if (Kind(victim) && Kind(attacker)) ++counts[2 + victim][attacker];
}
void MissionStats::CountKill(int32_t victim, int32_t attacker) {
  if (Kind(victim) && Kind(attacker)) ++counts[7 + victim][attacker];
}
void MissionStats::AddDamage(int32_t amount, int32_t victim, int32_t attacker) {
  // A negative amount lowers the total, since unsigned addition wraps.
  if (Kind(victim) && Kind(attacker)) counts[12 + victim][attacker] += static_cast<uint32_t>(amount);
}
