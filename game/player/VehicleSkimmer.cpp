// The skimmer: it flies low over land and water and lays a wake trail.
#include "game/player/PlayerVehicle.h"

void PlayerVehicle::DriveSkimmer(uint32_t dt, ControlRecord&) { MoveWhileTransforming(dt); }

void PlayerVehicle::SkimmerThrust(uint32_t, int32_t, int32_t, int32_t) {}

void PlayerVehicle::UpdateGhostTrail(uint32_t) {}
