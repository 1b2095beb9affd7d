// The buggy and the truck on four wheels: throttle, gears and steering from
// the control record, the suspension against the ground, slip, jumps and
// dashes, dust, the skid sound and the wheel force feedback.
#include "game/player/PlayerController.h"
#include "game/player/PlayerVehicle.h"

void PlayerVehicle::DriveWheeled(uint32_t, ControlRecord&) {}

int32_t PlayerVehicle::AnalogThrottle(const ControlRecord&) { return 0; }

void PlayerVehicle::UpdateSteering(int32_t, ControlRecord&, int32_t) {}

void PlayerVehicle::AnalogSteering(int32_t, const ControlRecord&) {}

void PlayerVehicle::EaseWheelSteer(uint32_t) {}

int32_t PlayerVehicle::SampleGround(FloatVector& normal, int32_t) {
  normal = {0, 1, 0};
  return 0;
}

int32_t PlayerVehicle::GroundContact(::GroundContact& result, const GroundTable&, int32_t, FloatVector&) {
  result = {0, 0, 0};
  return 0;
}

int32_t PlayerVehicle::ApplySlip(int32_t, int32_t, const SlipTable&, bool) { return 0; }
