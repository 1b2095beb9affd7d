// The hovercraft: it floats on its cushion over water and land, keeps its
// nose level, steers at a fixed rate and sprays all the time; in the ball
// game it has a boost.
#include "game/player/PlayerVehicle.h"

void PlayerVehicle::DriveHovercraft(uint32_t dt, ControlRecord&) { MoveWhileTransforming(dt); }
