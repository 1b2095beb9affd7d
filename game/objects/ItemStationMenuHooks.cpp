/*
 * Holds the shared table of menu hooks, null at the start.
 */
#include "game/objects/ItemStationMenuHooks.h"

constinit ItemStationMenuHooks ItemStationMenu_Hooks{};
