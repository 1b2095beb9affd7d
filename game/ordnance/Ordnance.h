// The ordnance room: projectiles, shells, charges, dispensers and loose bodies.
#pragma once

// Puts the room's kinds into the factory's table (ObjectTypeTable).
void Ordnance_RegisterTypes();
