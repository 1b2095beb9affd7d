#include "game/ordnance/PhysicsObject.h"

#include <algorithm>
#include <cstdlib>

#include "game/base/GameClock.h"
#include "game/landscape/Landscape.h"
#include "game/landscape/LandscapeHooks.h"
#include "game/objects/Particle.h"
#include "game/sound/WorldSound.h"
#include "kit/core/FixMath.h"

namespace {

// The root of a sum of squares; one past 31 bits is rooted after a division
// by 4 and doubled.
int64_t RootOfSquares(uint64_t s) {
  if (s > 0x7FFFFFFFu) return 2 * FixMath_Sqrt64(s >> 2);
  return FixMath_Sqrt(static_cast<int32_t>(s));
}

// Whether the water surface at the point lies above it.
bool UnderWater(const ShortVector& p) {
  const uint8_t* map = Landscape_CurrentMap();
  if (!map) return false;
  const int16_t ground = Wrap16(Map_GetCellGround(map, p.x, p.z));
  return Water_GetSurfaceHeight(map, p.x, p.z, GameClock.ticks, Level_WavesFlag(), ground) > p.y;
}

}  // namespace

bool PhysicsObject::SetProperty(uint32_t key, ByteReader& value) {
  if (key < 16) return DynamicObject::SetProperty(key, value);
  switch (key) {
    case 16:
      if (value.U8()) {
        restTimer = 0;
        WriteFlags(flags & ~(kFlagDamageLatch | kFlagAsleep));
      }
      return true;
    case 17:
      impactDamage = value.U8() == 0;
      return true;
    case 18:
      damageAtAnySpeed = value.U8() != 0;
      return true;
    case 19:
      smoking = value.U8() != 0;
      return true;
    default:
      return false;
  }
}

void PhysicsObject::LoadTemplate(const PlaceParams& params, ByteReader& data) {
  Place(params);
  ReadTemplate(data);
  restTimer = kSettleTime + 1;
  WriteFlags(flags | kFlagDamageLatch | kFlagAsleep);
}

void PhysicsObject::OnCreated() {
  DynamicObject::OnCreated();
  position.y = Wrap16(int32_t(position.y) + scale);
  lastPosition = position;
}

void PhysicsObject::Roll(const ShortVector& d) {
  if (scale == 0) return;  // a body of no size has no arc to roll along
  // The angle (65536 a turn) of an arc of d on a ball whose radius is the
  // scale: d x 65536 / (2 pi scale).
  auto angle = [this](int16_t c) { return Wrap16(int32_t(c) * 10430 / int32_t(scale)); };
  const int16_t ax = angle(d.x), az = angle(d.z);
  // About world up x d, in the body's own axes.
  ShortVector local;
  MulShortVector(local, {az, 0, Wrap16(-int32_t(ax))});
  RotateByLocalVector(local);
}

void PhysicsObject::Step(uint32_t dt) {
  ShortVector travelled{0, 0, 0};
  const Rest rest = TestRest(dt, travelled);
  if (rest == Rest::kAsleep) return;
  // Bit 25 is the draw pass's mark of a body seen this frame.
  if (rest == Rest::kMoved && (flags & kFlagVisible)) Roll(travelled);
  IntegrateMotion(dt, 13);
  if (smoking) EmitSmoke(dt);
}

void PhysicsObject::Update(uint32_t dt) { Step(dt); }

void PhysicsObject::OnNetStart() { OnNetStartOriented(); }

void PhysicsObject::CollideLandscape(const LandscapeContact& contact) {
  DynamicObject::CollideLandscape(contact);
  if (!(flags & kFlagVisible)) return;
  const int64_t vx = velocity.x, vy = velocity.y, vz = velocity.z;
  const int64_t s = RootOfSquares(static_cast<uint64_t>(vx * vx + vy * vy + vz * vz));
  if (s <= 100) return;
  const int64_t r = FixMath_Random();
  if (r >= (s + 20) * 64) return;
  const float k = static_cast<float>(scale);
  const ShortVector at{Wrap16(position.x - static_cast<int64_t>(contact.normal.x * k)),
                       Wrap16(position.y - static_cast<int64_t>(contact.normal.y * k)),
                       Wrap16(position.z - static_cast<int64_t>(contact.normal.z * k))};
  const ShortVector v{Wrap16(vx / 2), Wrap16(std::abs(vy) / 2), Wrap16(vz / 2)};
  const bool water = UnderWater(at);
  auto spawn = [&](const ShortVector& p) {
    if (water)
      Particle_SpawnWater(0, p, v);
    else
      Particle_SpawnBouncing(0, p, v, 0, false);
  };
  spawn(at);
  if (r >= (s + 20) * 32) return;
  auto jitter = [this](int16_t c) { return Wrap16(c + ((int64_t(FixMath_Random()) * scale) >> 16) - scale / 2); };
  const int16_t x = jitter(at.x), y = jitter(at.y), z = jitter(at.z);
  spawn({x, y, z});
}

int64_t PhysicsObject::ImpactThreshold() const { return damageAtAnySpeed ? 0 : kImpactThreshold; }

int16_t PhysicsObject::ImpactDamage(int64_t s) const {
  const int64_t e = s - ImpactThreshold();
  if (e <= 0) return 0;
  const int64_t root = FixMath_Sqrt64(static_cast<uint64_t>(e));
  // In 64 bits and held to the amount's i16, whose negative half would heal.
  return static_cast<int16_t>(std::min<int64_t>((int64_t(mass) * ((root * e) >> 4)) >> 6, 32767));
}

void PhysicsObject::OnCollide(DynamicObject* other, const ShortVector& v, const ShortVector&) {
  if (!other || (!impactDamage && !damageAtAnySpeed)) return;
  // The owner's machine judges its body's hits (and reports those on remote
  // copies); a copy that judged them too would hurt twice.
  if (flags & kFlagGhost) return;
  const int64_t dx = int32_t(v.x) - velocity.x, dy = int32_t(v.y) - velocity.y, dz = int32_t(v.z) - velocity.z;
  const int64_t s = RootOfSquares(static_cast<uint64_t>(dx * dx + dy * dy + dz * dz));
  if (s <= ImpactThreshold()) return;
  other->ApplyDamage({ImpactDamage(s), 3, 0}, handle);
}

void FuseBomb::Update(uint32_t dt) {
  if (fuse >= dt) {
    fuse -= dt;
    Step(dt);
    return;
  }
  Particle_BurstFromRecord({16, position, 20, 1, 5, 5, 8, 0});
  if (Status s = World_PlaySound(9, position, 0x10000, 0x10000)) Status_Release(s);
  Kill();
  Step(dt);
}

DEFINE_MODULE(PhysicsObjectModule, {Module_NoInit, Noop}, {SettlingObjectModule_Open, SettlingObjectModule_Close})
