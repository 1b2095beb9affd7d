// The skimmer: a ground-effect glider on a deep cushion over land and
// water. It thrusts and glides only while near the surface, always pushes
// forward a little, throws spray and dust while low, turns about the
// surface normal and banks into its turns, levels itself to the surface and
// noses down high above it, and turns sink and sideways slide into forward
// speed. In a race its thrust follows the local player's rank and the
// "Catchup" setting, and falls with the hit points. A remote copy lays a
// trail behind it.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "game/base/Settings.h"
#include "game/effects/Trail.h"
#include "game/landscape/Landscape.h"
#include "game/landscape/Map.h"
#include "game/machines/Race.h"
#include "game/objects/Objtable.h"
#include "game/objects/Particle.h"
#include "game/player/PlayerController.h"
#include "game/player/PlayerVehicle.h"
#include "game/player/VehicleParams.h"
#include "kit/Windows/ForceFeedback/ForceFeedback.h"
#include "kit/core/FixMath.h"

namespace {

// The skimmer's words of `flight`: the yaw ramp and yaw rate are the
// helijet's, the pitch and roll rates its own.
constexpr int kYawRamp = 3, kYawRate = 5, kPitchRate = 4, kRollRate = 2;

// Heights in 1/4096 of the scale: the clearance the contact is measured
// from, the top of the low band (spray, dust, full levelling), and where
// the reference normal starts to lean forward.
constexpr int32_t kRideHeight = 0x555;
constexpr int32_t kLowBand = 0x1000;
constexpr int32_t kHighBand = 0x3000;
// The race bonus at the start, and a rank step of it.
constexpr int32_t kStartBonus = 0x300000;
constexpr int32_t kBonusPerRank = 0x40000;

int32_t Sat32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }
int32_t Random16() { return FixMath_Random() & 0xFFFF; }

float Dot(const FloatVector& a, const FloatVector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float Dot(const FloatVector& a, const ShortVector& v) { return a.x * float(v.x) + a.y * float(v.y) + a.z * float(v.z); }
FloatVector Cross(const FloatVector& a, const FloatVector& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// The unit vector along (x, y, z); (1, 0, 0) for a zero one.
FloatVector Normalised(int64_t x, int64_t y, int64_t z) {
  const double length = std::sqrt(double(x) * double(x) + double(y) * double(y) + double(z) * double(z));
  if (length == 0) return {1, 0, 0};
  return {float(double(x) / length), float(double(y) / length), float(double(z) / length)};
}

// The normal scaled by the contact strength's top twelve bits, each
// component truncated, plus the lift vector.
FloatVector Lean(const FloatVector& normal, int32_t strength, int64_t x, int64_t y, int64_t z) {
  const float s = float(strength >> 4);
  return Normalised(int64_t(normal.x * s) + x, int64_t(normal.y * s) + y, int64_t(normal.z * s) + z);
}

// The value with its size reduced by the amount, its sign kept (never
// past 0).
int32_t Reduced(int32_t value, int32_t amount) {
  const int32_t size = std::max(std::abs(value) - std::abs(amount), 0);
  return value < 0 ? -size : size;
}

bool DifferInSign(int32_t a, int32_t b) { return (a > 0 && b < 0) || (a < 0 && b > 0); }

// The rank byte of the local player's record in the race; a player number
// without a record counts as the leader.
int32_t LocalRank(const RaceManager& race) {
  const PlayerController* local = Player_GetLocal();
  const uint32_t owner = local ? Handle_Owner(local->vehicle) : kRaceRecords;
  return owner < kRaceRecords ? race.records[owner].rank : 0;
}

// Spray over water and dust over land while low: a random budget of up to
// 24 particles at the lowest, fewer the higher the skimmer rides and
// spread wider, each on the surface near it with about its horizontal
// velocity. The budget is spent (0 or below) when this returns.
void SprayAndDust(PlayerVehicle& v, int32_t h) {
  const uint8_t* map = Landscape_CurrentMap();
  v.dustStrength = static_cast<int32_t>(int64_t(Random16()) * (kHighBand - h) / 4096);
  const int32_t spread = static_cast<int32_t>(int64_t(v.scale) * (h + kLowBand) / 8192);
  const int32_t water = map ? LandscapeMap_WaterLevel(map) : INT16_MIN;
  const auto moved = [spread](int16_t c) {
    return Wrap16(int32_t(c) + spread / 2 - static_cast<int32_t>(int64_t(Random16()) * spread / 65536));
  };
  while (v.dustStrength > 0) {
    v.dustStrength -= 0x2000;
    // One draw a mention, in this order: x, z, then the velocity's x, z.
    ShortVector at{moved(v.position.x), 0, 0};
    at.z = moved(v.position.z);
    ShortVector velocity{moved(v.velocity.x), 0, 0};
    velocity.z = moved(v.velocity.z);
    const int16_t ground = Landscape_GetHeight(map, at.x, at.z);
    if (water > ground) {
      at.y = static_cast<int16_t>(water);
      Particle_SpawnWater(0, at, velocity);
    } else {
      at.y = ground;
      velocity.y = static_cast<int16_t>(128 + (Random16() >> 10));
      Particle_SpawnBouncing(0, at, velocity, 0, true);
    }
  }
}

}  // namespace

void PlayerVehicle::DriveSkimmer(uint32_t dt, ControlRecord& record) {
  const int32_t rate = static_cast<int32_t>(dt >> 5);
  const int64_t step = dt;
  const FloatVector& forward = matrix.row[2];
  const FloatVector& right = matrix.row[0];
  RaceManager* race = RaceManager_Get();
  // r: twice the rank less 2, so the first two places count alike; K: how
  // strongly the trailing are helped.
  const int32_t r = race ? 2 * LocalRank(*race) - 2 : 0;
  const int64_t catchup = int64_t(Settings_Word(kSettingCatchup)) * 10;

  // 1. The item boost pushes towards a forward speed, less for the leaders
  // of a race.
  if (boostTimer >= step) {
    int64_t strength = 4500;
    if (race) strength -= (15 - std::clamp(r, 0, 15)) * catchup * 4500 / 11250;
    const int64_t f = static_cast<int64_t>(Dot(forward, velocity));
    if (strength - f > 0) {
      const float by = float(strength - f);
      AddVelocity({Wrap16(int64_t(by * forward.x)), Wrap16(int64_t(by * forward.y)), Wrap16(int64_t(by * forward.z))});
    }
    boostTimer = Sat32(boostTimer - step);
  } else {
    boostTimer = 0;
  }

  // 2. Turn input.
  int64_t w = record.steer;
  if (w == 0 && record.analogue && std::abs(record.axisX) > 2500) w = -((int64_t(record.axisX) * rate) >> 11);

  // 3. Thrust input.
  int64_t t = record.lift;
  if (t == 0) t = -int64_t(record.thrust);
  if (t == 0 && record.analogue) t = (int64_t(AnalogThrottle(record)) * rate) >> 16;
  const int32_t thrustMode = t > 0 ? 0 : t < 0 ? 2 : 1;

  // 4. Thrust: outside races a steady push of its own; in a race the bonus
  // that the trailing keep longer, scaled by the hit points.
  int64_t thrust;
  if (!race) {
    thrust = t + 2 * step;
  } else {
    if (race->startState != 0) skimmerValue = kStartBonus;
    const int64_t target = int64_t(std::clamp(r, 0, 9)) * kBonusPerRank;
    const int64_t value = skimmerValue;
    skimmerValue =
        static_cast<int32_t>(value > target ? std::max(value - step, target) : std::min(value + step, target));
    // A "Catchup" above what the host offers (a peer's word) would make the
    // factor negative: no thrust then rather than a wrapped one.
    const int64_t factor =
        std::max<int64_t>(((int64_t(skimmerValue >> 10) * catchup) >> 8) + (((256 - catchup) * 2048) >> 8), 0);
    if (t > 0) t = t * factor / 2048;
    // 64 bits: the thrust times the hit points passes 2^31. No maximum
    // counts as full health.
    int64_t raced = ((factor * step) >> 11) + t;
    if (maxHitPoints != 0) raced = raced * hitPoints / maxHitPoints;
    thrust = raced + step;
  }

  // 5. Contact on the skimmer's cushion (water counts as ground).
  ::GroundContact contact{0, 0, 0};
  const int32_t clearance =
      GroundContact(contact, contactParams ? *contactParams : vehicleparams::kContactSkimmer, rate, groundNormal);
  const int32_t strength = contact.traction;
  const int32_t down = contact.drive;
  int32_t h = clearance - kRideHeight;

  // 6. Spray and dust while low; the levelling strength and the reference
  // normal, leaning forward high above the surface.
  int32_t levelling = kLowBand;
  FloatVector normal;
  if (h < kHighBand) {
    h = std::max(h, 0);
    SprayAndDust(*this, h);
    if (h < kLowBand) {
      levelling = kHighBand - 2 * h;
      normal = groundNormal;
    } else {
      normal = Lean(groundNormal, strength, 0, 0x400, 0);
    }
  } else {
    const int32_t e = h - kHighBand;
    const int32_t k = e < 0x8000 ? e * 64 / 4096 : 0x400;
    normal = Lean(groundNormal, strength, int64_t(float(k) * forward.x), 0x400, int64_t(float(k) * forward.z));
  }
  if (normal.x == 0 && normal.y == 0 && normal.z == 0) normal = {1, 0, 0};
  groundNormal = normal;

  // 7. Yaw rate: a new turn ramps in, a released one fades. A frame below
  // 32 µs has no rate to turn at: the state waits for the next.
  int32_t& yawRamp = flight[kYawRamp];
  int32_t& yawRate = flight[kYawRate];
  if (rate != 0) {
    if (w != 0) {
      const int32_t target = Sat32(w * 682 / rate);
      yawRate = target;
      if (yawRamp < 6250) {
        yawRamp = Sat32(yawRamp + (std::abs(w) >> 5));
        if (yawRamp < 6250) yawRate = static_cast<int32_t>(int64_t(yawRamp) * target / 6250);
      }
    } else {
      yawRamp = 0;
      yawRate -= static_cast<int32_t>((int64_t(yawRate) * rate) >> 12);
    }
  }

  // 8. Yaw about the leaned-up normal, three times stronger at full
  // contact than free of the surface.
  const int64_t grip = (2 * int64_t(down) + 65536) / 3;
  const int16_t a = Wrap16((((grip * yawRate) >> 16) * rate) >> 15);
  const FloatVector axis = Lean(normal, strength, 0, 0x1000, 0);
  RotateByVector(
      {Wrap16(int64_t(float(-a) * axis.x)), Wrap16(int64_t(float(-a) * axis.y)), Wrap16(int64_t(float(-a) * axis.z))});

  // 9. Levelling: pitch and roll rates towards the reference normal, firmer
  // in contact and quicker to reverse than to build.
  const float d1 = Dot(normal, forward), d2 = Dot(normal, right);
  int32_t& pitchRate = flight[kPitchRate];
  int32_t& rollRate = flight[kRollRate];
  {
    pitchRate -= Wrap16((int64_t(pitchRate) * rate) >> 15);
    int32_t e = Wrap16((int64_t(int64_t(d1 * 24576.0f)) * rate) >> 15);
    e = Wrap16((int64_t(e) * levelling) >> 12);
    e += Wrap16((int64_t(down) * e) >> 16);
    if (DifferInSign(e, pitchRate)) e *= 2;
    pitchRate += e;
  }
  {
    rollRate -= Wrap16((int64_t(rollRate) * rate) >> 15);
    int32_t g = Wrap16((int64_t(int64_t(d2 * -24576.0f)) * rate) >> 15);
    g += Wrap16((int64_t(down) * g) >> 16);
    if (DifferInSign(g, rollRate)) g *= 2;
    rollRate += g;
  }

  // 10. Bank into the turn, less as the nose and the side leave the
  // surface plane.
  const int32_t a1 = Reduced(a, int32_t(float(a) * d1));
  const int32_t bank = Reduced(a1, int32_t(float(a1) * d2));
  RotateByLocalVector(
      {Wrap16((int64_t(pitchRate) * rate) >> 15), 0, Wrap16(((int64_t(rollRate) * rate) >> 15) + bank)});

  // 11. Thrust needs contact and fades as the nose leaves the surface
  // plane.
  const int64_t q = ((thrust >> 10) * down) >> 16;
  const int32_t drive = Sat32(q - std::abs(int64_t(float(q) * d1)));

  // 12.
  SkimmerThrust(dt, drive, down, thrustMode);
  IntegrateMotion(dt, 31);

  // 13. A trail (a remote copy's) follows the position.
  if (Trail* trail = Trail_FromHandle(wakeTrail)) trail->AddPoint(dt, position);

  // 14. Engine loads.
  engineLoadVolume = Sat32(int64_t(drive) * 256 - thrustMode * 0x2000);
  engineLoadPitch = Sat32(int64_t(drive) * 256 - thrustMode * 0x800);
}

void PlayerVehicle::SkimmerThrust(uint32_t dt, int32_t thrust, int32_t wheelsDown, int32_t thrustMode) {
  const int32_t rate = static_cast<int32_t>(dt >> 5);
  const int64_t lift = (int64_t(rate) * wheelsDown) >> 14;
  const FloatVector& forward = matrix.row[2];

  // 1. Thrust along the surface: stronger nose down, fading from a nose
  // raised past 30 degrees, none from about 48.6 degrees.
  if (thrust > 0) {
    const FloatVector& n = groundNormal;
    const FloatVector d = Cross(Cross(n, forward), n);
    const int32_t y = static_cast<int32_t>(forward.y * 4096.0f);
    int64_t push = thrust;
    if (y < 0)
      push += (int64_t(-y) * push) >> 12;
    else if (y >= 3072)
      push = 0;
    else if (y > 2048)
      push -= (int64_t(y - 2048) * push) >> 10;
    const float p = float(push);
    AddVelocity({Wrap16(int64_t(p * d.x)), Wrap16(int64_t(p * d.y)), Wrap16(int64_t(p * d.z))});
  }

  // 2. The velocity in the skimmer's axes.
  ShortVector local;
  MulShortVector(local, velocity);
  const ShortVector before = local;
  int32_t lx = local.x, ly = local.y, lz = local.z;

  // 3. Glide: sink, and with more contact sideways slide, become forward
  // speed; then the side drag.
  if (lift != 0) {
    const int32_t dy = static_cast<int32_t>((int64_t(ly) * lift) >> 15);
    ly -= dy;
    lz += std::abs((3 * dy) >> 2);
    if (lift > 16) {
      const int32_t dx = static_cast<int32_t>((int64_t(lx) * lift) >> 15);
      lx -= dx;
      lz += std::abs((3 * dx) >> 2);
      const int32_t e = static_cast<int32_t>((((int64_t(lx) * rate) >> 14) * lift) >> 16);
      if (std::abs(lx) > 2 && std::abs(lx) > std::abs(e))
        lx -= e;
      else
        lx = 0;
    }
  }

  // 4. Vertical drag; a small part stops.
  {
    const int32_t e = static_cast<int32_t>((int64_t(ly) * rate) >> 18);
    if (std::abs(ly) > 8 && std::abs(ly) > std::abs(e))
      ly -= e;
    else
      ly = 0;
  }

  // 5. Forward drag, stronger without thrust and stronger still braking;
  // backward drag; a small speed either way stops.
  if (lz > 0) {
    const int32_t e = static_cast<int32_t>((int64_t(lz) * rate) >> (17 - thrustMode));
    lz = lz > 8 && lz > e ? lz - e : 0;
  } else {
    const int32_t e = static_cast<int32_t>((int64_t(lz) * rate) >> 14);
    lz = lz < -16 && lz < e ? lz - e : 0;
  }
  local = {Wrap16(lx), Wrap16(ly), Wrap16(lz)};

  // 6. The change back in world axes.
  ShortVector change;
  TransposeMulShortVector(change, {Wrap16(int32_t(before.x) - local.x), Wrap16(int32_t(before.y) - local.y),
                                   Wrap16(int32_t(before.z) - local.z)});
  velocity = {Wrap16(int32_t(velocity.x) - change.x), Wrap16(int32_t(velocity.y) - change.y),
              Wrap16(int32_t(velocity.z) - change.z)};

  // 7. Road noise from the forward speed. Going backward fast enough to
  // bring the period's divisor to 0 or below, there is none.
  const double a = double(local.z) * 0.0005;
  const auto n = static_cast<int32_t>(30 * (1 - a) + 100 * a);
  if (n > 0)
    ForceFeedback_SetPeriodic(13, 1000 / n, static_cast<int32_t>(1000 * (1 - a) + 1500 * a));
  else
    ForceFeedback_SetPeriodic(13, 0, 0);
}

void PlayerVehicle::UpdateGhostTrail(uint32_t dt) {
  Trail* trail = Trail_FromHandle(wakeTrail);
  if (form != kFormSkimmer) {
    // Another form lets its trail fade by itself.
    if (trail) trail->Detach();
    wakeTrail = NoObjectHandle;
    return;
  }
  if (trail) {
    trail->AddPoint(dt, position);
    return;
  }
  // A new trail (or one that has gone): seeded over the last half of the
  // frame's travel so that it starts behind the copy, the last point at
  // about its position.
  trail = Trail_Create(handle);
  wakeTrail = trail ? trail->handle : NoObjectHandle;
  if (!trail) return;
  ShortVector p{Wrap16(position.x - velocity.x / 4), Wrap16(position.y - velocity.y / 4),
                Wrap16(position.z - velocity.z / 4)};
  const ShortVector eighth{Wrap16(velocity.x / 8), Wrap16(velocity.y / 8), Wrap16(velocity.z / 8)};
  for (int i = 0; i < 3; ++i) {
    trail->AddPoint(dt, p);
    p = {Wrap16(p.x + eighth.x), Wrap16(p.y + eighth.y), Wrap16(p.z + eighth.z)};
  }
}
