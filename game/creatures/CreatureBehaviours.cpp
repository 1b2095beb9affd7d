// The creature operations the behaviours start and run.
#include "game/creatures/Creature.h"

void Creature::DeadStart(uint8_t) {}
void Creature::EscortStart(uint8_t) {}
void FlyingCreature::EscortStart(uint8_t) {}
void Creature::TrailStart(uint8_t) {}
void Creature::TrailRun(uint32_t) {}
int32_t Creature::AttackDesire(uint32_t) { return 0; }
void Creature::AttackRun(uint32_t) {}
void Creature::AttackStart(uint8_t) {}
int32_t Creature::TrailDesire(uint32_t) { return 0; }
void Creature::WanderStart(uint8_t) {}
void Creature::WanderRun(uint32_t) {}
void Creature::GoingHomeStart(uint8_t) {}
int32_t Creature::HomeDesire() { return 0; }
void Creature::HerdingStart(uint8_t) {}
void Creature::HerdingRun(uint32_t) {}
void Creature::StayStillStart(uint8_t) {}
void Creature::StayStillRun(uint32_t) {}
void Creature::EscortRun(uint32_t) {}
int32_t Creature::EscortDesire() { return 0; }
