// The vehicle's five forms: which form a request gives, the transformation
// between forms, each form's set-up and parameter blocks, the movement
// while transforming and the engine sound.
#include "game/player/PlayerController.h"
#include "game/player/PlayerVehicle.h"

void PlayerVehicle::TakeFormRequest(ControlRecord& record, PlayerController*) {
  if (record.vehicleForm >= 1 && record.vehicleForm <= 5) form = record.vehicleForm;
  record.vehicleForm = 0;
}

void PlayerVehicle::Transform(uint32_t, ControlRecord&) {}

void PlayerVehicle::SetupWheeled(int32_t) {}

void PlayerVehicle::SetupHovercraft(int32_t) {}

void PlayerVehicle::SetupHelijet(bool) {}

void PlayerVehicle::SetupSkimmer(bool) {}

void PlayerVehicle::UpdateEngineSound() {}
