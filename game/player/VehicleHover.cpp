// The hovercraft: it floats on its cushion over water and land, keeps its
// nose level, steers at a fixed rate and sprays all the time; in the ball
// game it has a boost.
#include <algorithm>
#include <cstdint>

#include "game/base/Settings.h"
#include "game/objects/Particle.h"
#include "game/player/PlayerController.h"
#include "game/player/PlayerVehicle.h"
#include "game/player/VehicleParams.h"
#include "game/sound/WorldSound.h"
#include "kit/Windows/ForceFeedback/ForceFeedback.h"
#include "kit/Windows/Net/Net.h"
#include "kit/core/Status.h"

using namespace vehicleparams;

namespace {

int32_t Sat32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// The boost's top speed falls from twice the ball game's to the ball game's
// over its 2 s.
constexpr int32_t kBoostTime = 2000000;

}  // namespace

void PlayerVehicle::DriveHovercraft(uint32_t dt, ControlRecord& record) {
  const int32_t rate = static_cast<int32_t>(dt >> 5);
  const int32_t step = Sat32(dt);
  // The form's set-up gives it its blocks; without them it only settles.
  if (!engineParams || !steerParams || !slipParams || !contactParams) return MoveWhileTransforming(dt);

  Particle_SpawnSplashOrDust(position, velocity, matrix, 1000);

  const bool ballGame = NetSessionActive && Settings_Word(kSettingGameType) == 4;
  if (ballGame && record.lifting) {
    PlayerController* player = Player_FindByObject(handle);
    if (player && !player->MenuIsOpen() && player->HasItem(3) && dashTimer <= 0 && player->charge > 0) {
      --player->charge;
      dashTimer = Sat32(int64_t(step) + kBoostTime);
      Status_Release(World_PlaySound(25, position, 0x10000, 0x10000));
    }
  }
  record.lifting = 0;
  // A dash runs down in every game (an item boost starts one too); only the
  // ball game's boost has its own fading engine block.
  if (dashTimer > step) {
    dashTimer -= step;
    if (ballGame) {
      const int32_t remaining = std::min(dashTimer, kBoostTime) / 1000;
      boostBlock = {36864 + 36864 * remaining / 2000, -73728, 36864, 4096};
      engineParams = &boostBlock;
    }
  } else if (dashTimer != 0) {
    dashTimer = 0;
    if (ballGame) engineParams = &kEngineHovercraftBall;
  }

  int32_t t = 0;
  if (record.lift != 0 || dashTimer > 0) {
    t = 0x7FFFF;
  } else if (record.thrust != 0) {
    t = record.thrust > 0 ? -32767 : 0x7FFFF;
  } else if (record.analogue) {
    const int64_t a = AnalogThrottle(record);
    const int64_t top = (int64_t(a > 0 ? engineParams->forward : engineParams->reverse) * scale) >> 12;
    t = Sat32(a > 0 ? (top * a) >> 16 : -((top * a) >> 16));
  }

  UpdateSteering(rate, record, -1);
  const int32_t s = steer;

  ::GroundContact contact{0, 0, 0};
  GroundContact(contact, *contactParams, rate, groundNormal);
  ApplyGravity(dt);

  FloatVector up{0, 1, 0};
  if (contact.traction != 0) {
    up = groundNormal;
    ApplySlip(contact.drive, rate, *slipParams, false);
  }

  const int64_t damping = (int64_t(rate) * 65535) >> 4;
  AddSpin({static_cast<int32_t>(-(int64_t(spin.x) * damping) / (int64_t(1) << 31)),
           static_cast<int32_t>(-(int64_t(spin.y) * damping) / (int64_t(1) << 31)),
           static_cast<int32_t>(-(int64_t(spin.z) * damping) / (int64_t(1) << 31))});
  AlignUpAxis(up, 65535, static_cast<int32_t>(dt >> 4));

  if (t != 0) {
    // Nose up beyond 30 degrees the drive weakens, to nothing at vertical.
    int32_t r = static_cast<int32_t>(dt >> 3);
    const auto y = static_cast<int32_t>(matrix.row[2].y * 4096);
    if (y > 2048) r = static_cast<int32_t>((int64_t(4096 - y) * (dt >> 3)) >> 11);
    DriveForward(65535, t, *engineParams, r);
  }
  SteerYaw(65535, s, *steerParams, static_cast<int32_t>(dt >> 3), nullptr);
  IntegrateMotion(dt, 2 | 4 | 8 | 16);

  FollowEngineLoad(t != 0, 17, 50, 500, 3000);
}

void PlayerVehicle::FollowEngineLoad(bool driven, int32_t idleRate, int32_t fullRate, int32_t idleMagnitude,
                                     int32_t fullMagnitude) {
  if (driven) {
    engineLoadVolume += 100;
    engineLoadPitch += 100;
  } else {
    engineLoadVolume >>= 2;
    engineLoadPitch >>= 2;
  }
  const double a = std::clamp(engineLoadVolume, 0, 2500) * 0.0004;
  const auto magnitude = static_cast<int32_t>((1 - a) * idleMagnitude + a * fullMagnitude);
  const auto n = static_cast<int32_t>((1 - a) * idleRate + a * fullRate);
  ForceFeedback_SetPeriodic(13, 1000 / n, magnitude);
}
