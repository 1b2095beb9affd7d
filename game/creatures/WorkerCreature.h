// The worker creature as the world's debug command reads it: a creature
// carrying an item that a player vehicle can collect. Its work comes with
// the creatures.
#pragma once

#include "game/objects/DynamicObject.h"
#include "kit/core/Math3D.h"

class Creature;

class WorkerCreature : public DynamicObject {
 public:
  WorkerCreature* AsWorkerCreature() override { return this; }
};

// Where a creature runs to from its stronger flee slot: fleeSeen's target
// when both slots hold one and its desire is greater, else whichever holds
// one (its target is refreshed first). Farther than 256 from the threat, the
// creature's position plus the present separation stretched by 0 to 100 per
// cent (held within half the world, past which the point would wrap round to
// the threat's side); nearer, a short diagonal step of 128 to 8319 each way,
// its direction by the parity of the distance. The point's height is the
// creature's own. False, the point untouched, when neither slot holds a
// target.
bool Creature_FleePoint(Creature& creature, ShortVector& point);
