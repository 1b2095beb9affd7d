// The mission statistics: shots, hits, kills and damage by side kind, as
// the objects count them for the level that runs.
#pragma once

#include <cstdint>

// 17 rows of 5 columns (side kinds 0..4), then the count of destroyed
// side-18 objects. Rows: 0 launched, 1 fired (column = shooter kind); 2..6
// hits, 7..11 kills, 12..16 damage (row + victim kind, column = attacker).
// Kinds outside 0..4 are not counted.
struct MissionStats {
  uint32_t counts[17][5];
  uint32_t side18Destroyed;

  void Reset();
  void CountLaunched(int32_t kind);
  void CountFired(int32_t kind);
  void CountHit(int32_t victimKind, int32_t attackerKind);
  void CountKill(int32_t victimKind, int32_t attackerKind);
  void AddDamage(int32_t amount, int32_t victimKind, int32_t attackerKind);
};
static_assert(sizeof(MissionStats) == 344);
