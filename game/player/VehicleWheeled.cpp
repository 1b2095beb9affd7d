// The buggy and the truck on the ground: throttle, gears and steering from
// the control record, the four-point suspension, the slip, hops and dashes,
// the dust, the skid sound and the wheel's force feedback; and the ground
// contact, slip and steering steps the other forms share.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "game/base/GameClock.h"
#include "game/base/Settings.h"
#include "game/landscape/Landscape.h"
#include "game/machines/ArenaGames.h"
#include "game/player/PlayerController.h"
#include "game/player/PlayerVehicle.h"
#include "game/player/VehicleParams.h"
#include "game/sound/WorldSound.h"
#include "kit/Windows/ForceFeedback/ForceFeedback.h"
#include "kit/Windows/Net/Net.h"
#include "kit/core/FixMath.h"

using namespace vehicleparams;

namespace {

// The wheels in the vehicle's axes: the two front ones, then the two rear.
constexpr ShortVector kWheels[4] = {{68, -50, 60}, {-68, -50, 60}, {75, -50, -70}, {-75, -50, -70}};

int32_t Sat32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }
int32_t Sign(int32_t v) { return (v > 0) - (v < 0); }

float Dot(const FloatVector& a, const ShortVector& v) { return a.x * float(v.x) + a.y * float(v.y) + a.z * float(v.z); }

// The value less a dead zone either side of 0.
int64_t LessDeadZone(int64_t v, int64_t zone) { return v > zone ? v - zone : v < -zone ? v + zone : 0; }

void Release(Status s) {
  if (s) Status_Release(s);
}

// The world point of a vehicle point.
ShortVector WorldPoint(const PlayerVehicle& v, const ShortVector& local) {
  ShortVector w;
  v.TransposeMulShortVector(w, local);
  return {Wrap16(int32_t(v.position.x) + w.x), Wrap16(int32_t(v.position.y) + w.y),
          Wrap16(int32_t(v.position.z) + w.z)};
}

// How much less the local player accelerates in a race, in 1/32 of the
// acceleration: more the nearer the lead it runs ("Catchup" sets how much).
// A player number without a record of the race (owners above 16) runs as
// it is.
int64_t CatchUp(const RaceManager& race) {
  const PlayerController* local = Player_GetLocal();
  const uint32_t owner = local ? Handle_Owner(local->vehicle) : kRaceRecords;
  if (owner >= kRaceRecords) return 0;
  const int64_t behind = std::max<int64_t>(0, 8 - int64_t(race.records[owner].rank));
  return int64_t(Settings_Word(kSettingCatchup)) * behind * 10 / 256;
}

// The road noise from the forward speed, and the springs from the ground
// under the wheels, both as strong as the traction.
void RoadFeedback(const PlayerVehicle& v, int32_t speedForward, int32_t traction) {
  int32_t period = 0, magnitude = 0;
  if (speedForward != 0 && traction != 0) {
    const double f = speedForward;
    // A speed too low for a whole step of the period gives no vibration.
    if (v.form == kFormBuggy) {
      const double a = f * 0.001;
      const auto steps = static_cast<int32_t>(a * 50);
      if (steps != 0) period = 1000 / steps, magnitude = static_cast<int32_t>((1 - a) * 500 + a * 3000);
    } else {
      const auto steps = static_cast<int32_t>(f * 0.04);
      const double b = f * 0.002;
      if (steps != 0) period = 1000 / steps, magnitude = static_cast<int32_t>((1 - b) * 1000 + b * 5000);
    }
  }
  ForceFeedback_SetPeriodic(13, period, magnitude);
  const uint8_t* map = Landscape_CurrentMap();
  int32_t h[4];
  for (int i = 0; i < 4; ++i) {
    const ShortVector w = WorldPoint(v, kWheels[i]);
    h[i] = Landscape_GetHeight(map, w.x, w.z);
  }
  // Front at x = 68 and -68 (a, b), rear at 75 and -75 (c, d).
  ForceFeedback_SetSpring(0, traction, Sat32((int64_t(h[1]) + h[3] - h[0] - h[2]) * 100), 0);
  ForceFeedback_SetSpring(1, traction, 0, Sat32((int64_t(h[0]) + h[1] - h[2] - h[3]) * 100));
}

}  // namespace

int32_t PlayerVehicle::AnalogThrottle(const ControlRecord& record) {
  const int64_t x = LessDeadZone(record.axis3, 7200), y = LessDeadZone(record.axisY, 10800);
  if (x == 0 && y == 0) return 0;
  // Full deflection of either gives about 65536; the throttle axis is not
  // clamped by the controls, so the sum is taken in 64 bits.
  int64_t a = std::min<int64_t>(x * 8192 / 7292 + y * 8192 / 6842, 65535);
  if (a < 0) a = std::max<int64_t>(std::min<int64_t>(a + 16384, 0) * 8192 / 6144, -65535);
  return static_cast<int32_t>(a);
}

void PlayerVehicle::UpdateSteering(int32_t rate, ControlRecord& record, int32_t forwardSpeed) {
  const int32_t base = rate * 5 / 2;
  int32_t k;
  if (forwardSpeed == -1) {
    k = rate;
  } else if (record.hold) {
    k = 8 * rate;
  } else {
    int64_t speed = forwardSpeed;
    // Held long, the steering gets back the quickness it loses with speed.
    if (steerHold > 8192) speed = steerHold >= 40960 ? 0 : ((32768 - (int64_t(steerHold) - 8192)) * speed) >> 15;
    speed = std::min<int64_t>(speed, 666);
    k = static_cast<int32_t>(base - ((int64_t(base) * speed) >> 10));
  }
  if (record.steer > 0) {
    steerHold += rate;
    steerTarget = std::max(steerTarget - k, -81920);
    if (steerTarget > 0) {
      steerTarget -= k;
      if (steerTarget > 0) steerTarget = 0;
    }
  } else if (record.steer < 0) {
    steerHold += rate;
    steerTarget = std::min(steerTarget + k, 81920);
    if (steerTarget < 0) {
      steerTarget += k;
      if (steerTarget < 0) steerTarget = 0;
    }
  } else {
    steerHold = 0;
    const int32_t step = 4 * (record.lift > 0 || record.thrust > 0 ? base : k);
    steerTarget = steerTarget > 0 ? std::max(steerTarget - step, 0) : std::min(steerTarget + step, 0);
  }
  steer = steerTarget;
  if (record.analogue) AnalogSteering(rate, record);
}

void PlayerVehicle::AnalogSteering(int32_t rate, const ControlRecord& record) {
  const int64_t h = record.axisX;
  if (std::abs(h) < 6000) {
    stickHold = 0;
    return;
  }
  const int64_t x = std::min<int64_t>((std::abs(h) - 6000) / 2, 27720);
  if (x > 22176)
    stickHold = std::min(stickHold + (rate >> 5), 500);
  else
    stickHold = 0;
  int64_t v = 9240 * x;
  if (x > 18480) v += 6 * (x - 18480) * (x - 18480);
  const int64_t a = v * 40960 / 768398400 + int64_t(stickHold) * 40960 / 1000;
  steer = static_cast<int32_t>(std::clamp<int64_t>(h > 0 ? steer + a : steer - a, -81920, 81920));
}

void PlayerVehicle::EaseWheelSteer(uint32_t dt) {
  const int64_t d = int64_t(steer) - wheelSteer;
  if (d == 0) return;
  const int64_t step = ((std::abs(d) * dt) >> 18) + (dt >> 4);
  wheelSteer = static_cast<int32_t>(d > 0 ? wheelSteer + std::min(step, d) : wheelSteer - std::min(step, -d));
}

int32_t PlayerVehicle::SampleGround(FloatVector& normal, int32_t mode) {
  const uint8_t* map = Landscape_CurrentMap();
  const auto heightAt = [&](int16_t x, int16_t z) -> int32_t {
    const int16_t ground = Landscape_GetHeight(map, x, z);
    if (!swims || !map) return ground;
    return std::max<int32_t>(ground, Water_GetSurfaceHeight(map, x, z, GameClock.ticks, Level_WavesFlag(), ground));
  };
  int32_t px[4], py[4], pz[4];
  int64_t sum = 0;
  for (int i = 0; i < 4; ++i) {
    const ShortVector w = WorldPoint(*this, kWheels[i]);
    px[i] = w.x, pz[i] = w.z;
    py[i] = heightAt(w.x, w.z);
    int32_t counted = py[i];
    if (i < 2) {
      // The front wheels feel the ground a quarter of the velocity ahead.
      const int16_t ax = Wrap16(int32_t(w.x) + velocity.x / 4), az = Wrap16(int32_t(w.z) + velocity.z / 4);
      const int32_t ahead = heightAt(ax, az);
      if (ahead > py[i]) {
        px[i] = ax, pz[i] = az, py[i] = ahead;
        if (mode == 2) counted = ahead;
      }
    }
    sum += counted;
  }
  // The diagonals front-left to rear-right and front-right to rear-left,
  // their x and z differences taken across the world's seam.
  const auto diagonal = [&](int from, int to, const FloatVector& fallback) {
    const FloatVector d{float(Wrap16(px[to] - px[from])), float(py[to] - py[from]), float(Wrap16(pz[to] - pz[from]))};
    return d.x == 0 && d.y == 0 && d.z == 0 ? fallback : d;
  };
  const FloatVector a = diagonal(0, 3, {4096, 0, 0}), b = diagonal(1, 2, {0, 0, 4096});
  FloatVector n{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
  const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
  if (length == 0) {
    n = {1, 0, 0};
  } else {
    n = {n.x / length, n.y / length, n.z / length};
    if (n.y < 0) n = {-n.x, -n.y, -n.z};
  }
  normal = n;
  return static_cast<int32_t>(sum / 4);
}

int32_t PlayerVehicle::GroundContact(::GroundContact& result, const GroundTable& block, int32_t rate,
                                     FloatVector& normal) {
  const int64_t p[6] = {block.spring,     block.lowest,    block.springFull,
                        block.springNone, block.driveFull, block.driveNone};
  const int64_t s = std::max<int32_t>(scale, 1);
  const int32_t h = SampleGround(normal, form == 5 ? 2 : 1);
  int64_t cl = int64_t((float(int32_t(position.y) - h)) * normal.y) * 4096 / s;
  int64_t strength = cl > 5734 ? 0 : cl > 0 ? 16383 + (5734 - cl) * 16384 / 5734 : 65535;
  int64_t push = 0;
  if (cl < p[3]) {
    bool submerged = false;
    if (cl > p[2]) {
      push = p[0] + (p[3] - cl) * p[0] / (p[3] - p[2]);
      strength += (p[3] - cl) * (65535 - strength) / (p[3] - p[2]);
    } else {
      strength = 65535;
      push = 2 * p[0];
      if (swims && cl < p[1]) {
        submerged = cl < 0;
        const int32_t land = Landscape_GetHeight(Landscape_CurrentMap(), position.x, position.z);
        cl = int64_t((float(int32_t(position.y) - land)) * normal.y) * 4096 / s;
      }
      if (cl < p[1] && int32_t(position.y) - h < s) {
        // Out of the ground along the normal, and no more speed into it.
        const int64_t out = ((p[1] - cl) * s) >> 12;
        position = {Wrap16(position.x + int64_t(normal.x * float(out))),
                    Wrap16(position.y + int64_t(normal.y * float(out))),
                    Wrap16(position.z + int64_t(normal.z * float(out)))};
        const float vn = Dot(normal, velocity);
        if (vn < 0)
          velocity = {Wrap16(velocity.x - int64_t(normal.x * vn)), Wrap16(velocity.y - int64_t(normal.y * vn)),
                      Wrap16(velocity.z - int64_t(normal.z * vn))};
        cl = p[1];
      }
    }
    if (strength != 0) {
      const int64_t vn = int64_t(Dot(normal, velocity));
      if (vn > 0 && !submerged)
        push = push * 4096 / ((vn + 256) * 16);
      else if (vn < 0)
        push = (push * (4096 + std::min<int64_t>(-vn * 4096 / s, 4096))) >> 12;
    }
    const int64_t impulse = (push * rate) >> 15;
    velocity = {Wrap16(velocity.x + int64_t(normal.x * float(impulse))),
                Wrap16(velocity.y + int64_t(normal.y * float(impulse))),
                Wrap16(velocity.z + int64_t(normal.z * float(impulse)))};
  }
  result.support = static_cast<int16_t>(std::clamp<int64_t>(push, INT16_MIN, INT16_MAX));
  result.traction = static_cast<int32_t>(strength);
  result.drive = static_cast<int32_t>(cl <= p[4] ? 65535 : cl >= p[5] ? 0 : (p[5] - cl) * 65536 / (p[5] - p[4]));
  return Sat32(cl);
}

int32_t PlayerVehicle::ApplySlip(int32_t grip, int32_t rate, const SlipTable& block, bool brake) {
  ShortVector local;
  MulShortVector(local, velocity);
  const int64_t limit = ((int64_t(block.limit) >> 5) * grip) >> 16;
  const int64_t slide = (((int64_t(block.correction) * rate) >> 15) * grip) >> 16;
  // Within the limit the part goes whole; beyond it the wheels slide and
  // take off only the slide, never turning the part round.
  const auto removed = [&](int32_t part) -> int32_t {
    if (std::abs(part) <= limit) return part;
    const int64_t r = std::min<int64_t>(slide, std::abs(part));
    return static_cast<int32_t>(part > 0 ? r : -r);
  };
  const int32_t lateral = removed(local.x);
  const int32_t along = brake ? removed(local.z) : 0;
  ShortVector world;
  TransposeMulShortVector(world, {Wrap16(lateral), 0, Wrap16(along)});
  velocity = {Wrap16(int32_t(velocity.x) - world.x), Wrap16(int32_t(velocity.y) - world.y),
              Wrap16(int32_t(velocity.z) - world.z)};
  const auto settle = [brake](int16_t& c) {
    if (brake ? std::abs(c) < 5 : std::abs(c) == 1) c = 0;
  };
  settle(velocity.x);
  settle(velocity.z);
  return lateral;
}

void PlayerVehicle::DriveWheeled(uint32_t dt, ControlRecord& record) {
  PlayerController* player = Player_FindByObject(handle);
  const bool buggy = form == kFormBuggy;
  const bool networkRace = VehicleParams_NetworkRace();
  const int32_t rate = static_cast<int32_t>(dt >> 5);
  const int32_t step = Sat32(dt);
  const FloatVector& forward = matrix.row[2];
  const int32_t f = static_cast<int32_t>(Dot(forward, velocity));
  const int32_t absF = std::abs(f);

  grip = 0;
  if (statusViewOpen || record.flag4) UpdateStatusView(dt, record);
  if (record.menuOpen) gear = kGearNeutral;

  int32_t t = 0;
  int32_t analog = 0;
  if (boostTimer > 0) {
    gear = kGearDrive;
    engineParams = &kEngineItemBoost;
    t = 0x7FFFF;
    analog = 65535;
    boostTimer = Sat32(int64_t(boostTimer) - step);
    // The boost's dash ends with it; should a change of form have cut the
    // dash short, the form's own block comes back here.
    if (boostTimer <= 0) {
      boostTimer = 0;
      engineParams = VehicleParams_WheeledEngine(form);
    }
  }

  if (record.lifting) {
    if (player && !player->MenuIsOpen() && player->HasItem(3) && dashTimer <= 0 && player->charge > 0) {
      --player->charge;
      int32_t d = Sign(record.steer);
      hopUp = record.thrust > 0;
      if (record.analogue && !hopUp) {
        if (record.axisY < -0x6000) hopUp = 1;
        if (record.axisX > 0x8000)
          d = -1;
        else if (record.axisX < -0x8000)
          d = 1;
      }
      if (hopUp) {
        AddLocalSpin(d == 0 ? IntVector{10000, 0, 0} : IntVector{0, 0, 75000 * d});
        AddLocalVelocity({Wrap16(-500 * d), 800, 0});
        dashTimer = 2000000;
      } else {
        engineParams = buggy ? (networkRace ? &kEngineBuggyRaceDash : &kEngineBuggyDash) : &kEngineTruckDash;
        dashTimer = 3000000;
      }
      Release(World_PlaySound(25, position, 0x10000, 0x10000));
    }
    record.lifting = 0;
  }

  if ((record.lift < 0 || record.thrust > 0) && f > 0) record.hold |= 1;

  if (dashTimer > 0) {
    gear = kGearDrive;
    t = 0x7FFFF;
    analog = 65535;
    dashTimer = Sat32(int64_t(dashTimer) - step);
    if (dashTimer <= 0) {
      dashTimer = 0;
      engineParams = VehicleParams_WheeledEngine(form);
    }
  } else if (record.lift != 0) {
    t = record.lift > 0 ? 0x7FFFF : -32767;
  } else if (record.thrust != 0) {
    t = record.thrust < 0 ? 0x7FFFF : -32767;
  } else if (record.analogue) {
    const int64_t a = analog = AnalogThrottle(record);
    // Top speed by the scale, then the throttle's share of it: 64 bits, as
    // the race block's top speed times a full throttle passes 2^31.
    const int64_t top = (int64_t(a > 0 ? engineParams->forward : engineParams->reverse) * scale) >> 12;
    t = Sat32(a > 0 ? (top * a) >> 16 : -((top * a) >> 16));
  } else {
    t = 0;
  }

  UpdateSteering(rate, record, absF);
  int32_t s = Sat32(int64_t(f) * steer / 768);
  EaseWheelSteer(dt);

  // Standing, or nearly, with the steering hard over: it turns on the spot.
  int32_t wheelSpeed = f;
  if (gear != kGearReverse && f > -20 && f < 150 && record.lift >= 0 && record.thrust <= 0 &&
      std::abs(steer) > 0x1800 && analog > -0xC000 &&
      int64_t(velocity.x) * velocity.x + int64_t(velocity.z) * velocity.z < 150 * 150) {
    const int32_t over = steer > 0 ? steer - 0x1800 : steer + 0x1800;
    s = static_cast<int32_t>(int64_t(over) * 150 / 768);
    if (s != 0) {
      wheelSpeed = std::abs(steer) * 150 / 81920;
      t = std::max(t, 75);
    }
  }

  if (t != 0) {
    if (gearTimer == 0) {
      if (t > 0 && gear < kGearDrive)
        ++gear;
      else if (t < 0 && gear > kGearReverse)
        --gear;
    }
    gearTimer = Sat32(int64_t(gearTimer) + step);
    if (gearTimer >= 250000) gearTimer = 0;
  } else {
    gearTimer = 0;
    if ((gear == kGearDrive && f < -64) || (gear == kGearReverse && f > 64)) gear = kGearNeutral;
  }
  const bool driven = gear != kGearNeutral;

  ::GroundContact contact{0, 0, 0};
  if (contactParams) GroundContact(contact, *contactParams, rate, groundNormal);
  ApplyGravity(flags & kFlagUnderWater ? dt / 2 : dt);

  // No slip test, no slip; and no traction off the ground.
  int32_t e = 0;
  int32_t traction = 0;
  if (contact.traction != 0) {
    AlignUpAxis(groundNormal, contact.traction, static_cast<int32_t>(buggy ? dt >> 3 : dt / 10));
    FloatVector n;
    MulVector(n, groundNormal);
    if (n.y > 0) {
      grip = static_cast<int32_t>(float(contact.drive) * n.y);
      traction = 100;
      if (grip != 0) {
        if (t != 0 || gear == kGearNeutral) {
          RaceManager* race = networkRace ? RaceManager_Get() : nullptr;
          if (race) {
            // The leaders accelerate less: the block is copied with its
            // acceleration lowered by the local player's rank.
            SpeedTable lowered = *engineParams;
            const int64_t k = CatchUp(*race);
            lowered.acceleration = Sat32(lowered.acceleration - int64_t(lowered.acceleration) * k / 32);
            DriveForward(grip, t, lowered, rate);
          } else {
            DriveForward(grip, t, *engineParams, rate);
          }
        }
        const bool brake = gear == kGearNeutral || (t == 0 && absF < 4);
        e = ApplySlip(grip, rate, *slipParams, brake);
        if (e != 0) grip = std::abs(e) >= 128 ? 0 : grip * (128 - std::abs(e)) / 128;
        if (record.hold) grip *= 2;
        SteerYaw(grip, s, *steerParams, rate, &groundNormal);
        traction = 100 - std::abs(e);
      }
    } else {
      e = ApplySlip(contact.drive, rate, *slipParams, false);
    }
    if (e != 0) AddLocalSpin({0, 0, (networkRace ? -4 : -8) * e});
  } else {
    wheelAngle =
        static_cast<int32_t>(static_cast<uint32_t>(wheelAngle) +
                             static_cast<uint32_t>(record.lift != 0 ? 256 * Sign(record.lift) : 16 * wheelSpeed));
  }

  dustStrength = dashTimer > 0 ? 2000 : speed + (driven && t != 0 ? 300 : 0);

  const int32_t k = std::abs(e) / 2 + jolt / 7 + speed / 20;
  if (k > 100) {
    skidVolume = (skidVolume + 12288) / 2;
    if (!skidSound)
      Release(World_StartSound(&skidSound, 21, position, static_cast<uint32_t>(skidVolume / 2), 65536, 1));
    else
      World_MoveSound(skidSound, &position, static_cast<uint32_t>(skidVolume), 65536);
    dustStrength *= 2;
  } else {
    skidVolume = skidVolume * 3 / 16;
    if (skidVolume < 100) skidVolume = 0;
    if (skidVolume == 0 && skidSound) {
      World_StopSound(skidSound);
      skidSound = nullptr;
    }
    dustStrength /= 2;
  }

  // What the remote copies show: dashing 0, driving on the throttle 2,
  // else 1; 4 in gear, 8 with the thrust held.
  uint16_t effects = dashTimer > 0 ? 0 : driven && t != 0 ? 2 : 1;
  if (driven) effects |= 4;
  if (record.lift > 0) effects |= 8;
  ghostEffects = effects;

  if (dustStrength > 100) SetDustEmission(dt, dashTimer > 0 || (driven && record.lift > 0) ? 1 : driven ? -1 : 0);

  if (!(flags & kFlagAboveWater)) {
    const int64_t above = int64_t(position.y) - WaterSurface(), sc = std::max<int32_t>(scale, 1);
    if (above < sc) {
      int64_t limit = buggy ? 96 : 48;
      // Half out of the water the limit lies nearer the speed.
      if (above > 0) limit += (absF - limit) * above / sc;
      if (absF > limit) {
        const int64_t over = absF - limit;
        const int64_t r = std::min<int64_t>(over * over / 128, 65535) * rate / 32768;
        const int64_t keep = std::max<int64_t>(absF - r - 1, limit);
        velocity = {Wrap16(velocity.x * keep / absF), Wrap16(velocity.y * keep / absF),
                    Wrap16(velocity.z * keep / absF)};
      }
    }
  }

  IntegrateMotion(dt, 2 | 4 | 16);
  position = {Wrap16(position.x + int64_t(velocity.x) * rate / 32768),
              Wrap16(position.y + int64_t(velocity.y) * rate / 32768),
              Wrap16(position.z + int64_t(velocity.z) * rate / 32768)};
  dirtyMask |= 0x40 | 0x80;

  int32_t spinBy = record.lift != 0 ? 256 * Sign(record.lift) : 16 * wheelSpeed;
  if (grip > 0x4000) spinBy = (buggy ? 11 : 6) * wheelSpeed;
  wheelAngle = static_cast<int32_t>(static_cast<uint32_t>(wheelAngle) + static_cast<uint32_t>(spinBy));

  record.hold &= ~1;
  int32_t load = grip != 0 ? absF : record.lift != 0 || record.thrust != 0 ? 1000 : 0;
  if (dashTimer > 0) load += 1000;
  engineLoadVolume = engineLoadPitch = load / 2;

  RoadFeedback(*this, std::abs(wheelSpeed), traction);
}

void PlayerVehicle::SetDustEmission(uint32_t dt, int32_t along) {
  // Up from the wheels, forward or back along the vehicle a quarter as far,
  // never downward; the second particle a step of the frame behind.
  const int32_t d = dustStrength / 10 + 100;
  const FloatVector& up = matrix.row[1];
  const FloatVector& forward = matrix.row[2];
  const float ahead = float(along * (d / 4));
  const auto part = [&](float u, float f) {
    return static_cast<int64_t>(u * float(d)) + static_cast<int64_t>(f * ahead);
  };
  dustOffset = {Wrap16(part(up.x, forward.x)), Wrap16(std::max<int64_t>(part(up.y, forward.y), 0)),
                Wrap16(part(up.z, forward.z))};
  const int64_t step = dt >> 6;
  dustVelocity = {Wrap16((-int64_t(velocity.x) * step) >> 15), Wrap16((-int64_t(velocity.y) * step) >> 15),
                  Wrap16((-int64_t(velocity.z) * step) >> 15)};
}
