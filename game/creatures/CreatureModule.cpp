// The creatures' module: the factory's makers of the families this room
// holds, and the object room's creature hooks while it is open.
#include "game/creatures/Creature.h"

#include <algorithm>

#include "game/base/GameClock.h"
#include "game/creatures/BlastCreature.h"
#include "game/creatures/Catchers.h"
#include "game/creatures/FlockCreature.h"
#include "game/creatures/HoverCreature.h"
#include "game/creatures/LanderCreature.h"
#include "game/creatures/TurretCreature.h"
#include "game/creatures/WorkerCreature.h"
#include "game/objects/CreatureHooks.h"
#include "game/objects/ObjectFactory.h"
#include "kit/core/TaskLoop.h"

// Type numbers start at 1 and the table at 0, hence the - 1 in every index. The entries must be in
// place before the factory is asked for one of these types.
void CreatureBase_RegisterTypes() {
  ObjectTypeTable[kBlastCreatureType - 1] = &BlastCreature_Create;
  ObjectTypeTable[kWorkerCreatureType - 1] = &WorkerCreature_Create;
  ObjectTypeTable[kPostedWorkerCreatureType - 1] = &PostedWorkerCreature_Create;
  ObjectTypeTable[kLanderCreatureType - 1] = &LanderCreature_Create;
  ObjectTypeTable[kFlockCreatureType - 1] = &FlockCreature_Create;
  ObjectTypeTable[kHoverCreatureType - 1] = &HoverCreature_Create;
  ObjectTypeTable[kGlowHoverCreatureType - 1] = &GlowHoverCreature_Create;
  ObjectTypeTable[kBobHoverCreatureType - 1] = &BobHoverCreature_Create;
  Catchers_RegisterTypes();
  ObjectTypeTable[kTurretCreatureType - 1] = &TurretCreature_Create;
}

// ---------------------------------------------------------------------------
// The module: the object room's creature hooks reach the creatures while it
// is open.

namespace {

// The entries are matched to the fields of CreatureHooks by position, so their order must follow
// that struct. The unary plus turns each captureless lambda into a plain function pointer. None of
// them tests the creature for null; the caller must have one.
constexpr CreatureHooks kCreatureHooks{
    +[](Creature* c, ObjectHandle attacker, int32_t anger, int32_t fear) { return c->Alert(attacker, anger, fear); },
    +[](Creature* c, ObjectHandle object) { c->RequestEscort(object); },
    +[](Creature* c, DynamicObject* object) { c->OnDamagedTarget(object); },
    +[](const Creature* c) { return c->engaged != 0; },
};

Status CreatureBase_Open() {
  // The whole table is copied over the current one, so all hooks change together. Nothing here can
  // fail, and the null status reports that.
  Creature_Hooks = kCreatureHooks;
  return nullptr;
}

// Puts back the table used when no creatures are present, so that no hook leads into them after
// closing.
void CreatureBase_Close() { Creature_Hooks = Creature_NoHooks; }

}  // namespace

DEFINE_MODULE(CreatureBaseModule, {CreatureBase_Open, CreatureBase_Close}, {TaskLoopModule_Open, TaskLoopModule_Close},
              {GameClockModule_Open, GameClockModule_Close})
