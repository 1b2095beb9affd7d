// Obstacle avoidance: the probes around and ahead of a ground creature and
// the decision table that bends its steer command.
#include "game/creatures/Creature.h"

bool Creature::ProbeCell(int32_t, int32_t) { return false; }
void Creature::ProbeAhead(bool) {}
bool Creature::SteerAroundObstacles(SteerCommand&, uint32_t) { return false; }
bool GroundCreature::CollideSurface(const LandscapeContact& contact, const uint8_t* furnitureKind,
                                    const ShortVector& cell, const ShortVector& at) {
  return DynamicObject::CollideSurface(contact, furnitureKind, cell, at);
}
