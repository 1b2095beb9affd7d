// What the vehicle offers the camera and the view: the chase view's
// targets, the status view that orbits the buggy or truck with its zoom,
// the view placement, and the lights it adds to the ground.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "game/landscape/DynamicLight.h"
#include "game/landscape/Landscape.h"
#include "game/objects/AiTarget.h"
#include "game/objects/ObjectManager.h"
#include "game/ordnance/SettlingObject.h"
#include "game/player/PlayerController.h"
#include "game/player/PlayerVehicle.h"
#include "kit/core/FixMath.h"

namespace {

// The point distance along the direction's horizontal part from p, at p's
// height.
ShortVector Along(const ShortVector& p, int32_t distance, const FloatVector& direction) {
  return {Wrap16(p.x + static_cast<int64_t>(float(distance) * direction.x)), p.y,
          Wrap16(p.z + static_cast<int64_t>(float(distance) * direction.z))};
}

// Three signed bytes as DynamicLight_Add takes them, red lowest.
uint32_t LightColour(int32_t red, int32_t green, int32_t blue) {
  const auto byte = [](int32_t c) { return static_cast<uint32_t>(static_cast<uint8_t>(std::clamp(c, -128, 127))); };
  return byte(red) | byte(green) << 8 | byte(blue) << 16;
}

// Moves the rate towards 0 by rate x r3 >> 15, at least (r3 x 8192) >> 15.
int32_t Settle(int32_t rate, int32_t r3) {
  const int64_t step = std::max<int64_t>(std::abs(int64_t(rate)) * r3 >> 15, (int64_t(r3) * 8192) >> 15);
  if (rate > 0) return static_cast<int32_t>(std::max<int64_t>(rate - step, 0));
  return static_cast<int32_t>(std::min<int64_t>(rate + step, 0));
}

// An axis input turns the rate by change, twice as hard against the way it
// turns, within the limit; without input the rate settles.
int16_t OrbitRate(int32_t rate, int32_t input, int32_t change, int32_t limit, int32_t r3) {
  if (input == 0) return static_cast<int16_t>(Settle(rate, r3));
  if (rate != 0 && (change < 0) != (rate < 0)) change *= 2;
  return static_cast<int16_t>(std::clamp(rate + change, -limit, limit));
}

// The stick's turn beyond its dead zone of 0x3000, with its sign.
int32_t StickTurn(int32_t deflection, int32_t r5) {
  const int64_t a = std::abs(int64_t(deflection));
  if (a <= 0x3000) return 0;
  const auto turn = static_cast<int32_t>(((a - 0x3000) / 3) * r5 >> 15);
  return deflection < 0 ? -turn : turn;
}

float Dot(const FloatVector& a, const FloatVector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The headlights' light where the beam from just ahead of the vehicle,
// stepping 15 times forward and a quarter down, meets the ground: brighter
// the nearer, saturating within 250 of the beam's start.
void DrawHeadlight(const PlayerVehicle& v, const void* map);

}  // namespace

void PlayerVehicle::UpdateStatusView(uint32_t dt, ControlRecord& record) {
  const auto r3 = static_cast<int32_t>(dt >> 3), r5 = static_cast<int32_t>(dt >> 5);
  int16_t* zoom = PlayerWorld.zoom ? PlayerWorld.zoom() : nullptr;
  // Any action of driving or of the status button opens or closes the view
  // afresh, from the vehicle's axes as they are now; the action itself
  // still takes effect (a shot is still fired).
  if (record.lift || record.lifting || record.buttonA || record.buttonB || record.cycleStep || record.vehicleForm ||
      record.flag1 || record.flag2 || record.flag3 || (record.hold & 1) || record.menuOpen || record.flag4) {
    statusYawRate = statusPitchRate = statusYaw = statusPitch = 0;
    statusForward = matrix.row[2];
    statusUp = matrix.row[1];
    statusViewOpen = statusViewOpen ? 0 : 1;
    if (statusViewOpen && zoom) *zoom = 0x3FFF;
  }
  if (!statusViewOpen) return;
  // The primary-select modifier zooms: up nearer, down farther, a primary
  // step all the way in and an ordnance step all the way out.
  if (record.held1 && zoom) {
    if (record.thrust < 0)
      *zoom = static_cast<int16_t>(std::min(*zoom + 0x1000, 0x7FFF));
    else if (record.thrust > 0)
      *zoom = static_cast<int16_t>(std::max(*zoom - 0x1000, 0));
    if (record.primarySelect)
      *zoom = 0x7FFF;
    else if (record.secondarySelect)
      *zoom = 0;
  }
  // The orbit centres on where the vehicle stands; the saved axes follow
  // when the vehicle turns more than about 10 degrees from them.
  const int32_t dx = Wrap16(int32_t(position.x) - statusViewPoint.x),
                dy = Wrap16(int32_t(position.y) - statusViewPoint.y),
                dz = Wrap16(int32_t(position.z) - statusViewPoint.z);
  if (dx * dx + dy * dy + dz * dz > 24) statusViewPoint = position;
  if (Dot(matrix.row[2], statusForward) < 0.984375f) statusForward = matrix.row[2];
  if (Dot(matrix.row[1], statusUp) < 0.984375f) statusUp = matrix.row[1];
  statusYawRate = OrbitRate(statusYawRate, record.steer, -record.steer >> 5, 0x4000, r3);
  statusYaw = Wrap16(statusYaw + (int64_t(statusYawRate) * r5 >> 15));
  const int32_t vertical = record.held1 ? 0 : record.thrust;
  statusPitchRate = OrbitRate(statusPitchRate, vertical, vertical >> 5, 0x3000, r3);
  statusPitch = Wrap16(statusPitch + (int64_t(statusPitchRate) * r5 >> 15));
  if (record.analogue) {
    statusYaw = Wrap16(statusYaw + StickTurn(record.axisX, r5));
    statusPitch = Wrap16(statusPitch - StickTurn(record.axisY, r5));
  }
}

void PlayerVehicle::GetViewPlacement(ShortVector& point, Matrix& out) const {
  // A view never opened through the status button has no axes of its own:
  // it stands where the vehicle stands, in the vehicle's axes.
  const bool unset = statusForward.x == 0 && statusForward.y == 0 && statusForward.z == 0;
  const ShortVector& at = unset ? position : statusViewPoint;
  point = {at.x, Wrap16(int32_t(at.y) + 50), at.z};
  out = IdentityMatrix;
  out.SetFromAxes(unset ? matrix.row[2] : statusForward, unset ? matrix.row[1] : statusUp, 0);
  out.RotateY(statusYaw);
  out.RotateX(statusPitch);
}

void PlayerVehicle::ComputeCameraTarget(ShortVector& eyeGoal, ShortVector& lookGoal) {
  const FloatVector h = Transform_HorizontalForward(matrix);
  const int32_t forwardSpeed = matrix.row[2].DotInts(velocity.x, velocity.y, velocity.z);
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

void PlayerVehicle::SetHeadlights(bool on) { headlightsOn = on ? 1 : 0; }

void PlayerVehicle::DrawPass() {
  const void* map = Landscape_CurrentMap();
  if (headlightsOn && map) DrawHeadlight(*this, map);
  // The buggy's and truck's rear lamp on the ground behind them, unless the
  // view is the driver's own.
  if (form == 1 || form == 2) {
    const int32_t mode = PlayerWorld.cameraViewMode ? PlayerWorld.cameraViewMode() : -1;
    if (mode >= 0 && mode != 2 && gear != 2) {
      const FloatVector& f = matrix.row[2];
      const int32_t x = position.x + static_cast<int32_t>(f.x * -150.0f);
      const int32_t z = position.z + static_cast<int32_t>(f.z * -150.0f);
      if (gear == 1)
        DynamicLight_Add(Wrap16(x), Wrap16(z), 350, LightColour(20, -2, -2));
      else
        DynamicLight_Add(Wrap16(x), Wrap16(z), 400, LightColour(20, 20, 8));
    }
  }
  // A carried lamp shows its cycling colour round the vehicle.
  if (flags & kFlagCarriesLight) {
    lightPhase = static_cast<int32_t>(static_cast<uint32_t>(lightPhase) + LastUpdateStep);
    DynamicLight_Add(position.x, position.z, 1024, CarryableLight::ColourAt(static_cast<uint32_t>(lightPhase), 12));
  }
}

namespace {

void DrawHeadlight(const PlayerVehicle& v, const void* map) {
  const FloatVector& f = v.matrix.row[2];
  const FloatVector& u = v.matrix.row[1];
  const auto axis = [](float forward, float up) { return static_cast<int32_t>(forward * 512.0f + up * -128.0f); };
  const int32_t s[3] = {axis(f.x, u.x), axis(f.y, u.y), axis(f.z, u.z)};
  // A beam without a vertical part never meets the ground.
  if (s[1] == 0) return;
  const int32_t p1[3] = {v.position.x + s[0], v.position.y + s[1], v.position.z + s[2]};
  // How far the point lies above the ground there (negative below it).
  const auto clearance = [&](const int32_t p[3]) {
    return int64_t(p[1]) - Landscape_GetHeight(map, Wrap16(p[0]), Wrap16(p[2]));
  };
  int32_t before[3] = {p1[0], p1[1], p1[2]};
  for (int32_t k = 1; k <= 15; ++k) {
    const int32_t p[3] = {p1[0] + k * s[0], p1[1] + k * s[1], p1[2] + k * s[2]};
    const int64_t below = -clearance(p);
    if (below <= 0) {
      std::copy(p, p + 3, before);
      continue;
    }
    // The light stands where the beam meets the ground, between the last
    // step above it and the first below. A beam that starts below the
    // ground (a vehicle standing lower than 128 over flat ground) has no
    // step above it: the light stands on its first step, a beam's length
    // ahead, not on its start under the vehicle's nose.
    const int64_t above = clearance(before);
    int32_t at[3];
    for (int i = 0; i < 3; ++i)
      at[i] =
          above > 0 ? static_cast<int32_t>(before[i] + (int64_t(p[i]) - before[i]) * above / (above + below)) : p[i];
    const double ex = at[0] - p1[0], ey = at[1] - p1[1], ez = at[2] - p1[2];
    const auto d = std::max<int32_t>(static_cast<int32_t>(std::sqrt(ex * ex + ey * ey + ez * ez)), 1);
    const auto byte = [d](int8_t c) { return int32_t(c) * 500 / d; };
    DynamicLight_Add(Wrap16(at[0]), Wrap16(at[2]), 3 * d / 4 + 512,
                     LightColour(byte(PlayerVehicleHeadlightColour[0]), byte(PlayerVehicleHeadlightColour[1]),
                                 byte(PlayerVehicleHeadlightColour[2])));
    return;
  }
}

}  // namespace
