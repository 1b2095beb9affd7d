/*
 * Moves a thrown or fired body through air, ground and water and carries it to its blast and what
 * follows. Signals, collisions, surfaces and Die do not explode it themselves: they set detonate,
 * and the next Update of a live shell turns that into life 0 before the life step in
 * Projectile::Update. Remove then makes the blast and, if after-bursts are left, reuses life as
 * their clock. From there Update, finding lifeState 0, runs nothing but StepAfterBursts until the
 * count is used up and the shell is killed.
 */
#include "game/ordnance/Shell.h"

#include <algorithm>
#include <cstdlib>

#include "game/base/GameClock.h"
#include "game/landscape/DynamicLight.h"
#include "game/landscape/Landscape.h"
#include "game/landscape/Map.h"
#include "game/objects/Particle.h"
#include "game/objects/WorldServices.h"
#include "kit/core/FixMath.h"

namespace {

int16_t Saturate16(int64_t v) { return static_cast<int16_t>(std::clamp<int64_t>(v, -32768, 32767)); }
int32_t Rand() { return FixMath_Random(); }

constexpr BlastRecord kFireBlast{{500, 2, 0}, 0, 512, 0};

}  // namespace

// The added fuse time saturates: a life of 60000 becomes 65535, not 68000 wrapped to 2464. With
// both the burning and the jamming flag set, template 57 wins, as it is tested last.
void Shell::LoadTemplate(const PlaceParams& params, ByteReader& data) {
  Projectile::LoadTemplate(params, data);
  data.Seek(80);
  burstCount = data.U8();
  data.Seek(84);
  shellFlags = data.U8();
  if (shellFlags & kShellFuse) life = static_cast<uint16_t>(std::min<uint32_t>(life + 8000u, 0xFFFF));
  if (shellFlags & kShellBurning) burstTemplate = 55;
  if (shellFlags & kShellJamming) burstTemplate = 57;
}

void Shell::Fly(uint32_t dt) {
  // A resting shell is not integrated at all. A push above 8 on one axis clears resting, but the
  // motion starts with the next call.
  if (resting) {
    if (std::abs(velocity.x) > 8 || std::abs(velocity.y) > 8 || std::abs(velocity.z) > 8) resting = 0;
    return;
  }
  IntegrateMotion(dt, (shellFlags & kShellStraight) ? 24 : 31);
  const uint8_t* map = Landscape_CurrentMap();
  const int32_t ground = Landscape_GetHeight(map, position.x, position.z);
  // The position is the body's middle, so contact comes half its scale above the ground.
  const int32_t contact = ground + scale / 2;
  if (contact > position.y) {
    if (shellFlags & kShellGroundContact) detonate = 1;
    FloatVector n;
    GetGroundNormal(n);
    // Out along the normal by half the depth, and at least onto the ground.
    const float depth = static_cast<float>((contact - position.y) / 2);
    position = {Wrap16(position.x + static_cast<int32_t>(n.x * depth)),
                Wrap16(position.y + static_cast<int32_t>(n.y * depth)),
                Wrap16(position.z + static_cast<int32_t>(n.z * depth))};
    if (position.y < contact) position.y = Saturate16(contact);
    // Taken before the damping below, so the bounce answers the full speed of impact. On flat
    // ground a fall of -800 is damped to -700 and then gets +1200, leaving +500, five eighths of
    // the impact speed. A shell already moving away from the ground gets no bounce.
    const auto vn = static_cast<int32_t>(static_cast<float>(velocity.x) * n.x + static_cast<float>(velocity.y) * n.y +
                                         static_cast<float>(velocity.z) * n.z);
    velocity = {Wrap16(velocity.x * 7 / 8), Wrap16(velocity.y * 7 / 8), Wrap16(velocity.z * 7 / 8)};
    if (-vn > 0) {
      const float bounce = static_cast<float>(-vn * 3 / 2);
      AddVelocity({Saturate16(static_cast<int64_t>(n.x * bounce)), Saturate16(static_cast<int64_t>(n.y * bounce)),
                   Saturate16(static_cast<int64_t>(n.z * bounce))});
    }
    // A second loss for the horizontal axes, the friction of rolling: 640 goes to 560 above and to
    // 490 here.
    velocity.x = Wrap16(velocity.x * 7 / 8);
    velocity.z = Wrap16(velocity.z * 7 / 8);
    SteerAxisTowards(matrix.row[1], n, static_cast<int32_t>(dt / 8));
    // Rest needs a slow body and an up axis whose y is above 0.9375, so a shell still lying on its
    // side keeps being steered upright first.
    if (std::abs(velocity.x) < 30 && std::abs(velocity.z) < 30 && std::abs(velocity.y) < 100 &&
        matrix.row[1].y * 256 > 240) {
      velocity = {0, 0, 0};
      resting = 1;
    }
    return;
  }
  // Reached only off the ground. The turn grows with the speed of the step and not with dt.
  matrix.RotateX(std::abs(velocity.x) + std::abs(velocity.y) + std::abs(velocity.z));
  if (!map) return;
  const int32_t water = LandscapeMap_WaterLevel(map);
  if (water <= position.y) return;
  velocity = {Wrap16(velocity.x * 15 / 16), Wrap16(velocity.y * 7 / 8), Wrap16(velocity.z * 15 / 16)};
  // Each shell floats at a depth of its own, 100 to 1000 below the surface.
  const int32_t depth = static_cast<int32_t>(Handle_Slot(handle) % 10 + 1) * 100;
  // Positive while the shell is deeper than its own floating depth; the push upwards grows with
  // the distance. With below 1000 and dt 20000 it is 1000 * 2500 >> 15, or 76. The 64-bit product
  // and the saturation keep a deep shell from wrapping into a downward speed.
  const int32_t below = water - depth - position.y;
  if (below > 0) velocity.y = Saturate16(velocity.y + ((int64_t(below) * (dt >> 3)) >> 15));
}

void Shell::SmokeAndWarn() {
  if (!(shellFlags & kShellFuse) || age <= 1000) return;
  // Thins the smoke by SlowdownFactor: at 16384 n is 4 and one call in four smokes, above 32768 n
  // is below 2 and each call does. Testing n < 2 first also keeps the modulo from dividing by
  // zero.
  const int32_t n = (49152 - SlowdownFactor) / 8192;
  if (n < 2 || Rand() % n == 0) {
    const int16_t vx = static_cast<int16_t>(Rand() >> 9);
    const int16_t vy = static_cast<int16_t>(Rand() >> 11);
    const int16_t vz = static_cast<int16_t>(Rand() >> 9);
    Particle_Spawn(11, position, {vx, vy, vz}, 0x800);
  }
  if (age <= 1500) return;
  // The first warning is certain; later ones come by chance, one call in 16 on average.
  if (!(shellFlags & kShellWarned)) {
    shellFlags |= kShellWarned;
    SignalSide(800, 13, 0, 18);
  } else if (Rand() % 16 == 0) {
    SignalSide(1200, 13, 0, 18);
  }
}

bool Shell::StepAfterBursts(uint32_t dt) {
  // dt >> 10 stands in for a division by 1000. A life of 90 and a dt of 20480 give 110: one burst
  // is thrown and 10 carries over to the next call.
  life = static_cast<uint16_t>(std::min<uint32_t>(life + (dt >> 10), 0xFFFF));
  while (life >= 100 && burstCount) {
    life = static_cast<uint16_t>(life - 100);
    // A ghost throws nothing but still counts down, so it ends by the same path.
    if (!(flags & kFlagGhost)) {
      const ShortVector v{static_cast<int16_t>(Rand() % 1000 - 500), static_cast<int16_t>(Rand() % 1000 - 500),
                          static_cast<int16_t>(Rand() % 1000 - 500)};
      const ShortVector at{Wrap16(position.x + v.x / 16), Wrap16(position.y + v.y / 16), Wrap16(position.z + v.z / 16)};
      Particle_SpawnExpiring(1, at, v, parent, 0);
    }
    if (--burstCount == 0) {
      Kill();
      return false;
    }
  }
  return true;
}

void Shell::Update(uint32_t dt) {
  if (lifeState == 0) {
    StepAfterBursts(dt);
    return;
  }
  Fly(dt);
  // Placed after Fly, so that a ground contact found in this step already counts in this step.
  if (detonate) life = 0;
  SmokeAndWarn();
  if (shellFlags & kShellBurning) {
    // Compared before subtracting, since the unsigned timer would wrap below zero.
    if (fireTimer <= dt) {
      fireTimer = 200000;
      World_Services.explode(kFireBlast, position, parent, true);
    } else {
      fireTimer -= dt;
    }
    EmitSmoke(dt);
  }
  Projectile::Update(dt);
}

void Shell::DrawPass() {
  const uint8_t* map = Landscape_CurrentMap();
  // Without a map the height is measured from 0.
  const int32_t d = position.y - (map ? Map_GetCellGround(map, position.x, position.z) : 0);
  if (d >= 1500) return;
  // Just below the cell's stored height the glow stays white, not wrapped.
  const uint32_t c = static_cast<uint32_t>(std::min<int32_t>((1500 - d) * 20 / 1500, 127));
  // At height 0 each colour byte is 20, at 750 it is 10. The size grows with height, 600 at 900,
  // but stays at 256 or more near the ground.
  DynamicLight_Add(position.x, position.z, std::max(d * 2 / 3, 256), c | c << 8 | c << 16);
}

// Goes straight to the DynamicObject step: a ghost does not run Fly or the projectile's life step
// here.
void Shell::UpdateGhost(uint32_t dt) {
  SmokeAndWarn();
  armed = 1;
  DynamicObject::UpdateGhost(dt);
}

int32_t Shell::HandleSignal(DynamicObject* sender, uint32_t, int32_t code, intptr_t) {
  if (code == 9) {
    detonate = 1;
    return 1;
  }
  if (code == 10 && (!sender || sender->handle == parent)) {
    detonate = 1;
    return 1;
  }
  return 0;
}

void Shell::OnCollide(DynamicObject* other, const ShortVector&, const ShortVector&) {
  // A fuse shell ignores what it hits, and two projectiles never set each other off here.
  if ((shellFlags & kShellFuse) || !other || other->AsProjectile()) return;
  if ((shellFlags & kShellSparesSide) && other->side == side) return;
  detonate = 1;
}

bool Shell::CollideSurface(const LandscapeContact& contact, const uint8_t* furnitureKind, const ShortVector& cell,
                           const ShortVector& at) {
  if (shellFlags & kShellGroundContact) detonate = 1;
  DynamicObject::CollideSurface(contact, furnitureKind, cell, at);
  // The base class's answer is dropped; the result is false whatever was touched.
  return false;
}

void Shell::Die(ObjectHandle) {
  detonate = 1;
  life = 5000;
}

void Shell::Remove(ObjectHandle, const DamageRecord*) {
  // Tests for no flags at all, so a shell with one special behaviour skips this effect.
  if (shellFlags == 0) SpawnDetonation();
  if (shellFlags & kShellJamming) Broadcast(2000, 11, 2000);
  // Only the owning machine deals the blast; the particles below appear on ghosts too.
  if (!(flags & kFlagGhost)) World_Services.explode(blast, position, parent, true);
  Particle_SpawnBurst(1, position, nullptr, 0);
  if (burstCount) {
    // life restarts from 0 because StepAfterBursts counts up in it. Clearing the two flags takes
    // the spent shell out of collisions while it lasts.
    life = 0;
    WriteFlags(flags & ~(kFlagCollidable | kFlagPresent));
  } else {
    Kill();
  }
}
