// The effects room: the particle kinds, jets, trails, lights and small bodies.
#pragma once

// Puts the room's kinds into the factory's table (ObjectTypeTable).
void Effects_RegisterTypes();
