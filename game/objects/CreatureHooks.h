// The creature as the object room reaches it: a collision's damage tells
// the attacking creature, and a call for help alerts the creatures of the
// victim's side and asks some to guard it. The creature room fills these
// when its module opens (CreatureBaseModule); until then a creature found
// through AsCreature is told nothing.
#pragma once

#include <cstdint>

#include "game/objects/Objtable.h"

class Creature;
class DynamicObject;

struct CreatureHooks {
  // Wakes the creature and remembers the attacker with the anger and fear;
  // true when that was new.
  bool (*alert)(Creature* creature, ObjectHandle attacker, int32_t anger, int32_t fear);
  // Asks the creature to guard the object.
  void (*requestEscort)(Creature* creature, ObjectHandle object);
  // The creature's attack damaged the object.
  void (*onDamagedTarget)(Creature* creature, DynamicObject* object);
  // Whether the creature's attack has started on an object.
  bool (*engaged)(const Creature* creature);
};

extern CreatureHooks Creature_Hooks;
// The hooks of a world without creatures: nothing remembered or done.
extern const CreatureHooks Creature_NoHooks;
