// The herd creature's own behaviour operations: Run Away, Follow Player and
// the death sequence's Dying.
#include "game/creatures/HerdCreature.h"

void HerdCreature::DyingRun(uint32_t) {}
void HerdCreature::DyingStart(uint8_t) {}
void HerdCreature::RunAwayRun(uint32_t) {}
void HerdCreature::RunAwayStart(uint8_t) {}
int32_t HerdCreature::FollowPlayerDesire(uint32_t) { return 0; }
void HerdCreature::FollowPlayerRun(uint32_t) {}
void HerdCreature::FollowPlayerStart(uint8_t) {}
