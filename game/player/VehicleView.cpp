// What the vehicle offers the camera and the view: the chase view's
// targets, the status view that orbits the vehicle, the view placement,
// and the lights it adds to the ground.
#include <cstdint>

#include "game/objects/AiTarget.h"
#include "game/player/PlayerController.h"
#include "game/player/PlayerVehicle.h"

namespace {

int16_t Wrap16(int64_t v) { return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint64_t>(v))); }

// The point distance along the direction's horizontal part from p, at p's
// height.
ShortVector Along(const ShortVector& p, int32_t distance, const FloatVector& direction) {
  return {Wrap16(p.x + static_cast<int64_t>(float(distance) * direction.x)), p.y,
          Wrap16(p.z + static_cast<int64_t>(float(distance) * direction.z))};
}

}  // namespace

void PlayerVehicle::UpdateStatusView(uint32_t, ControlRecord&) {}

void PlayerVehicle::ComputeCameraTarget(ShortVector& eyeGoal, ShortVector& lookGoal) {
  const FloatVector h = Transform_HorizontalForward(matrix);
  const FloatVector& f = matrix.row[2];
  const int32_t forwardSpeed = static_cast<int32_t>(velocity.x * f.x + velocity.y * f.y + velocity.z * f.z);
  const int32_t behind = std::max((towedObject != NoObjectHandle ? -1000 : -400) - forwardSpeed / 5, -1000);
  eyeGoal = Along(position, behind, h);

  FloatVector look = h;
  // A turning buggy or truck: the camera looks a quarter of its yaw spin
  // ahead into the turn.
  if ((form == 1 || form == 2) && spin.y / 4 != 0) {
    Matrix turned = matrix;
    turned.RotateY(spin.y / 4);
    look = Transform_HorizontalForward(turned);
  }
  // A locked object draws the look point towards it, whatever the heading.
  if (AiTarget* lock = GetAiTarget(); lock && lock->kind == kAiTargetObject) {
    lock->Refresh();
    const ShortVector& p = lock->GetPosition();
    look.SetNormalised(Wrap16(int32_t(p.x) - position.x), Wrap16(int32_t(p.y) - position.y),
                       Wrap16(int32_t(p.z) - position.z));
  }
  lookGoal = Along(position, 400, look);
}

void PlayerVehicle::GetViewPlacement(ShortVector& point, Matrix& out) const {
  point = {position.x, static_cast<int16_t>(position.y + 50), position.z};
  out = matrix;
}

void PlayerVehicle::SetHeadlights(bool on) { headlightsOn = on ? 1 : 0; }
