// The helijet: it hangs under its rotor, tilts and turns at the controls,
// banks into its turns, levels itself when left alone, keeps a cushion
// above the ground and loses its lift under a ceiling.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "game/objects/Particle.h"
#include "game/player/PlayerController.h"
#include "game/player/PlayerVehicle.h"
#include "kit/Windows/ForceFeedback/ForceFeedback.h"
#include "kit/core/FixMath.h"

namespace {

// The helijet's words among the flight words.
constexpr int kPitchHold = 0, kLevelHold = 1, kPitchRamp = 2, kYawRamp = 3, kPitchRate = 4, kYawRate = 5;
// The stick's dead zone, and its reach beyond it halved: full deflection
// gives 32768.
constexpr int64_t kStickDeadZone = 6000, kStickReach = (65536 - kStickDeadZone) / 2;
constexpr int32_t kPitchRampFull = 10937, kYawRampFull = 6250;
// The pitch beyond which the nose comes back by itself, and beyond which
// the pitch rate fades (about 9 and 30 degrees).
constexpr int32_t kPitchSettled = 0x666, kPitchLimit = 0x1555;
// The ground cushion's depth, and where the lift fades and ends.
constexpr int32_t kCushion = 512, kLiftFades = 1500, kLiftEnds = 2500;
constexpr int32_t kSlowestFall = -384;

int32_t Sat32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// A stick value beyond the dead zone as -32768..32768, 0 inside it.
int64_t StickTerm(int64_t s) {
  if (std::abs(s) <= kStickDeadZone) return 0;
  const int64_t x = std::min((std::abs(s) - kStickDeadZone) / 2, kStickReach) * 32768 / kStickReach;
  return s < 0 ? -x : x;
}

// The nose's pitch, nose up positive; upside down it reads past the
// vertical.
int32_t NosePitch(const Matrix& m) {
  const float y = std::clamp(m.row[2].y, -1.0f, 1.0f);
  const auto angle = static_cast<int32_t>(std::asin(y) * (32768 / 3.14159265358979f));
  if (m.row[1].y >= 0) return angle;
  return (angle >= 0 ? 0x8000 : -0x8000) - angle;
}

}  // namespace

void PlayerVehicle::DriveHelijet(uint32_t dt, ControlRecord& record) {
  const int32_t rate = static_cast<int32_t>(dt >> 5);
  int32_t& pitchHold = flight[kPitchHold];
  int32_t& levelHold = flight[kLevelHold];
  int32_t& pitchRamp = flight[kPitchRamp];
  int32_t& yawRamp = flight[kYawRamp];
  int32_t& pitchRate = flight[kPitchRate];
  int32_t& yawRate = flight[kYawRate];

  if (record.steer != 0 || record.thrust != 0) levelHold = 0x7FFF;
  const int32_t p = NosePitch(matrix);

  // The stick: its horizontal turns, its vertical holds a pitch (full
  // forward about 37.5 degrees nose down).
  int64_t stickYaw = 0;
  int32_t targetPitch = 0;
  bool stickPitch = false;
  if (record.analogue) {
    if (record.steer == 0 && std::abs(record.axisX) > kStickDeadZone) {
      stickYaw = (-StickTerm(record.axisX) * rate) >> 11;
      levelHold = 0;
    }
    if (record.thrust == 0 && std::abs(record.axisY) > kStickDeadZone) {
      targetPitch = static_cast<int32_t>((StickTerm(record.axisY) * -13653) >> 16);
      stickPitch = true;
      levelHold = 0;
    }
  }
  if (levelHold < 2500) {
    levelHold += static_cast<int32_t>(dt >> 10);
    RotateX(Wrap16((int64_t(p) - targetPitch) * rate >> 13));
  }

  wheelAngle = static_cast<int32_t>(static_cast<uint32_t>(wheelAngle) + (dt >> 3));

  // Pitch: the vertical axis, or once the nose has been left alone a while
  // a push back towards level. The stick's pitch is held by the levelling
  // above, so the push back waits for it to be let go as well.
  int64_t u = record.thrust;
  const bool held = u != 0 || stickPitch;
  if (!held && pitchHold >= 250) u = p > kPitchSettled ? -int64_t(dt) : p < -kPitchSettled ? int64_t(dt) : 0;
  if (u != 0) {
    const int64_t target = u > 0 ? -0x8000 : 0x8000;
    pitchRamp = static_cast<int32_t>(std::min<int64_t>(pitchRamp + (std::abs(u) >> 5), kPitchRampFull));
    pitchRate = static_cast<int32_t>(pitchRamp * target / kPitchRampFull);
  } else {
    pitchRamp = 0;
    pitchRate -= static_cast<int32_t>((int64_t(rate) * pitchRate) >> 13);
  }
  if (held)
    pitchHold = 0;
  else
    pitchHold = std::min(pitchHold + static_cast<int32_t>(dt >> 10), 250);

  // Past about 30 degrees a pitch rate turning further fades.
  if (p < -kPitchLimit && pitchRate > 0) {
    pitchRate += static_cast<int32_t>((int64_t(p + kPitchLimit) * pitchRate) >> 13);
  } else if (p > kPitchLimit && pitchRate <= 0) {
    pitchRate -= static_cast<int32_t>((int64_t(p - kPitchLimit) * pitchRate) >> 13);
    if (pitchRate > 0) --pitchRate;
  }

  RotateWorldY(Wrap16((int64_t(yawRate) * rate) >> 15));

  // Yaw: the lateral axis or the stick. A frame shorter than 32 µs has no
  // rate to aim the turn by; the turn keeps what it has.
  const int64_t w = record.steer != 0 ? int64_t(record.steer) : stickYaw;
  if (w != 0) {
    if (rate != 0) {
      const int64_t target = w * 682 / rate;
      yawRamp = static_cast<int32_t>(std::min<int64_t>(yawRamp + (std::abs(w) >> 5), kYawRampFull));
      yawRate = Sat32(yawRamp * target / kYawRampFull);
    }
  } else {
    yawRamp = 0;
    yawRate -= static_cast<int32_t>((int64_t(yawRate) * rate) >> 12);
  }

  RotateX(Wrap16((int64_t(pitchRate) * rate) >> 15));

  // It banks into its turns, less when pitched, and rolls back to level.
  const int64_t b = int64_t(yawRate) * 6 / 4;
  const auto roll = static_cast<int64_t>(matrix.row[0].y * 65536);
  RotateZ(Wrap16(((-((std::abs(p) * b) >> 14)) - roll + b) * rate >> 15));

  HelijetThrust(dt, record);
  IntegrateMotion(dt, 2 | 8 | 16);

  ShortVector local;
  MulShortVector(local, velocity);
  const int32_t vy = local.y;
  ForceFeedback_SetSpring(1, 75, 0, -(vy / 10) * (vy >= 0 ? 100 : 200));
}

void PlayerVehicle::HelijetThrust(uint32_t dt, ControlRecord& record) {
  const int32_t rate = static_cast<int32_t>(dt >> 5);
  int64_t r = dt >> 10;
  double thrust = record.lift / 600;
  // A load on the cable: the rotor works harder.
  if (towedObject != NoObjectHandle) {
    r = r * 4 / 3;
    thrust = static_cast<double>(static_cast<int64_t>(thrust) * 4 / 3);
  }

  const int32_t ground = WaterSurface();
  const int64_t e = int64_t(position.y) - ground + 128;
  if (e < kCushion) {
    const int64_t push = ((kCushion - e) * r * (velocity.y < 0 ? 4 : 2)) >> 9;
    velocity.y = Wrap16(velocity.y + push);
  }
  ApplyGravity(dt);

  const FloatVector& up = matrix.row[1];
  if (thrust != 0) {
    velocity.x = Wrap16(velocity.x + static_cast<int64_t>(thrust * up.x));
    velocity.z = Wrap16(velocity.z + static_cast<int64_t>(thrust * up.z));
    // The lift fades high above the ground; the push along the ground stays.
    const int64_t a = int64_t(position.y) - ground;
    if (a >= kLiftEnds)
      thrust = 0;
    else if (a > kLiftFades)
      thrust *= 1 - double(a - kLiftFades) / (kLiftEnds - kLiftFades);
    velocity.y = Wrap16(velocity.y + static_cast<int64_t>(thrust * up.y));
  } else if (velocity.y < kSlowestFall) {
    velocity.y = Wrap16(std::min<int64_t>(velocity.y + r, kSlowestFall));
  }

  Particle_SpawnSplashOrDust(position, velocity, matrix, static_cast<int32_t>(std::max<double>(thrust * 40, 1000)));

  // Air drag in the helijet's axes: more across and backwards than
  // forwards, little up and down.
  ShortVector l;
  MulShortVector(l, velocity);
  const auto loss = [rate](int16_t part, int shift) {
    const int64_t d = (int64_t(part) * rate) >> shift;
    return static_cast<int16_t>(std::clamp<int64_t>(d, -std::abs(int64_t(part)), std::abs(int64_t(part))));
  };
  ShortVector lost{0, 0, 0};
  if (std::abs(l.x) > 16) lost.x = loss(l.x, 13);
  if (std::abs(l.y) >= 5) lost.y = loss(l.y, 16);
  if (l.z < -16)
    lost.z = loss(l.z, 13);
  else if (l.z >= 9)
    lost.z = loss(l.z, 15);
  ShortVector world;
  TransposeMulShortVector(world, lost);
  // A part the loss would carry past 0 stops at 0. A part at 0 or against
  // the loss takes it whole: stopping every part the loss outweighs would
  // pin a still one at 0 for good, however the helijet is pushed along it.
  const auto less = [](int16_t v, int16_t by) -> int16_t {
    const int32_t after = int32_t(v) - by;
    return (v > 0 && after < 0) || (v < 0 && after > 0) ? int16_t{0} : Wrap16(after);
  };
  velocity = {less(velocity.x, world.x), less(velocity.y, world.y), less(velocity.z, world.z)};

  const int64_t damping = int64_t(dt) << 11;
  const auto damp = [damping](int32_t s) { return static_cast<int32_t>(-(int64_t(s) * damping) / (int64_t(1) << 31)); };
  AddSpin({damp(spin.x), damp(spin.y), damp(spin.z)});

  FollowEngineLoad(thrust != 0, 30, 90, 500, 2500);
}
