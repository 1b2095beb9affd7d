// The level's machines room: stations, exits, pickups, spawners, scripts, races, zones, triggers.
#pragma once

// Puts the room's kinds into the factory's table (ObjectTypeTable).
void Machines_RegisterTypes();
