/*
 * Starts the game with hooks that do nothing and answer false, so callers need no null check.
 */
#include "game/objects/CreatureHooks.h"

constexpr CreatureHooks Creature_NoHooks{
    +[](Creature*, ObjectHandle, int32_t, int32_t) { return false; },
    +[](Creature*, ObjectHandle) {},
    +[](Creature*, DynamicObject*) {},
    +[](const Creature*) { return false; },
};

constinit CreatureHooks Creature_Hooks = Creature_NoHooks;
