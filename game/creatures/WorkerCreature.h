// The worker creature as the world's debug command reads it: a creature
// carrying an item that a player vehicle can collect. Its work comes with
// the creatures.
#pragma once

#include "game/objects/DynamicObject.h"

class WorkerCreature : public DynamicObject {
 public:
  WorkerCreature* AsWorkerCreature() override { return this; }
};
