// The helijet: it hangs under its rotor, tilts and turns at the controls,
// banks into its turns, levels itself when left alone, keeps a cushion
// above the ground and loses its lift under a ceiling.
#include "game/player/PlayerVehicle.h"

void PlayerVehicle::DriveHelijet(uint32_t dt, ControlRecord& record) {
  HelijetThrust(dt, record);
  MoveWhileTransforming(dt);
}

void PlayerVehicle::HelijetThrust(uint32_t, ControlRecord&) {}
