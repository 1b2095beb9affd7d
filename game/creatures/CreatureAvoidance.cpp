// How a ground creature finds its way round what it cannot stand on: a few
// probes around and ahead of it through its navigation grid, and a small
// table that bends its steer command by which of them are blocked.
#include <algorithm>
#include <cstdlib>

#include "game/creatures/Creature.h"
#include "game/creatures/NavGrid.h"
#include "game/landscape/Landscape.h"
#include "game/landscape/Map.h"
#include "kit/core/FixMath.h"

namespace {

constexpr bool All(uint16_t flags, uint16_t bits) { return (flags & bits) == bits; }
constexpr bool Any(uint16_t flags, uint16_t bits) { return (flags & bits) != 0; }

constexpr uint16_t kNear = kProbeHere | kProbeSideB | kProbeSideA | kProbeAhead | kProbeAheadB | kProbeAheadA;
constexpr uint16_t kFront = kProbeAhead | kProbeAheadB | kProbeAheadA;
constexpr uint16_t kFrontSides = kProbeAheadB | kProbeAheadA;
constexpr uint16_t kSides = kProbeSideB | kProbeSideA;
constexpr uint16_t kBack = kProbeBackB | kProbeBackA;

}  // namespace

constinit uint64_t Creature_TrialCollisionCount = 0;

ObstacleRule ObstacleRule_Choose(uint16_t f) {
  const bool backBlocked = Any(f, kBack);
  if (All(f, kNear)) {
    // Boxed in: back straight off while the way back is free.
    if (!backBlocked) return {6, 6, false};
    if (Any(f, kProbeFar)) return {3, 1, false};
    return {2, 6, false};
  }
  if (All(f, kFront)) {
    const uint8_t speed = backBlocked ? 3 : 6;
    uint8_t turn;
    if (!Any(f, kSides)) {
      if (Any(f, kProbeBackB) != Any(f, kProbeBackA))
        turn = Any(f, kProbeBackB) ? 4 : 2;
      else
        turn = 7;
    } else if (!All(f, kSides)) {
      turn = Any(f, kProbeSideB) ? 5 : 3;
    } else {
      turn = backBlocked ? 1 : 0;
    }
    return {speed, turn, true};
  }
  if (Any(f, kProbeHere)) {
    if (!Any(f, kFront)) return {2, 0, true};
    if (!All(f, kFrontSides)) return {4, uint8_t(Any(f, kProbeAheadB) ? 4 : 2), true};
    return {2, 6, true};
  }
  if (Any(f, kProbeAhead)) {
    if (Any(f, kSides)) return {3, uint8_t(Any(f, kProbeSideB) ? 4 : 2), false};
    if (Any(f, kFrontSides)) return {4, uint8_t(Any(f, kProbeAheadB) ? 4 : 2), false};
    return {3, 0, false};
  }
  if (Any(f, kFrontSides)) {
    if (!All(f, kFrontSides)) return {3, uint8_t(Any(f, kProbeAheadB) ? 5 : 3), false};
    return {4, 6, false};
  }
  return {2, 0, false};
}

int32_t ObstacleRule_Speed(int k, int32_t v) {
  switch (k) {
    case 1:
      return std::max(v, 128);
    case 2:
      return std::max(v, 256);
    case 3:
      return 0;
    case 4:
      return v / 2;
    case 5:
      return -std::max(v / 2, 128);
    case 6:
      return -std::max(v, 128);
    default:
      return v;
  }
}

int32_t ObstacleRule_Turn(int t, int32_t turn, int32_t yawSpin) {
  switch (t) {
    case 1:
      return yawSpin < 1 ? -12288 : 12288;  // keep turning the way it turns
    case 2:
      return -6144;
    case 3:
      return -12288;
    case 4:
      return 6144;
    case 5:
      return 12288;
    case 6:
      return 0;
    case 7:
      if (turn < 0) return std::min(turn, -4096);
      return std::max(turn, 4096);
    default:
      return turn;
  }
}

int32_t ObstacleRule_Slide(uint16_t f) {
  const int32_t a = (Any(f, kProbeSideB) ? 1 : 0) + (Any(f, kProbeAheadB) ? 1 : 0);
  const int32_t b = -(Any(f, kProbeSideA) ? 1 : 0) - (Any(f, kProbeAheadA) ? 1 : 0);
  if ((a != 0) == (b != 0)) return 0;
  return a != 0 ? a : b;
}

bool Creature::ProbeCell(int32_t x, int32_t z) {
  const uint8_t* map = Landscape_CurrentMap();
  const auto px = Wrap16(x), pz = Wrap16(z);
  // The terrain first: too steep, or (for a walker) under water.
  ShortVector sample{px, 0, pz};
  if (Landscape_SampleGround(map, sample, 128, swims != 0, swims == 0)) return true;
  int32_t ground = Landscape_GetHeight(map, px, pz);
  if (swims && map) ground = std::max<int32_t>(ground, LandscapeMap_WaterLevel(map));
  // Then a trial collision with the furniture there. The position is put
  // back as it was and nothing else of the creature is written: no dirty
  // bit, contact or listener sees the trial. CollideSurface clears the
  // probe flag on the first surface hit and ends the sweep.
  const ShortVector was = position;
  ++Creature_TrialCollisionCount;
  aiFlags |= kSurfaceProbe;
  position = {px, Wrap16(ground), pz};
  SweepSurfaces();
  position = was;
  const bool blocked = !(aiFlags & kSurfaceProbe);
  aiFlags &= static_cast<uint16_t>(~kSurfaceProbe);
  return blocked;
}

void Creature::ProbeAhead(bool reverse) {
  aiFlags &= 0x001F;  // bits 5..15: no detour, no probe results
  auto* ground = AsGroundCreature();
  NavGrid* grid = ground ? ground->grid.get() : nullptr;
  const FloatVector u = Transform_HorizontalForward(matrix);
  int32_t dx = static_cast<int32_t>(float(kProbeStep) * u.x), dz = static_cast<int32_t>(float(kProbeStep) * u.z);
  if (reverse) dx = -dx, dz = -dz;
  const int32_t sx = dz, sz = -dx;  // a quarter turn of d, towards side A
  const int32_t px = position.x, pz = position.z;
  const auto probe = [&](uint16_t bit, int32_t x, int32_t z) {
    if (grid ? grid->IsBlocked(*this, x, z) : ProbeCell(x, z)) aiFlags |= bit;
  };
  probe(kProbeHere, px, pz);
  probe(kProbeSideB, px - sx, pz - sz);
  probe(kProbeSideA, px + sx, pz + sz);
  probe(kProbeAhead, px + dx, pz + dz);
  probe(kProbeAheadB, px + dx - sx, pz + dz - sz);
  probe(kProbeAheadA, px + dx + sx, pz + dz + sz);
  if (All(aiFlags, kNear)) probe(kProbeFar, px + 2 * dx, pz + 2 * dz);
  if (Any(aiFlags, kProbeHere) || All(aiFlags, kFront)) {
    probe(kProbeBackB, px - dx - sx / 2, pz - dz - sz / 2);
    probe(kProbeBackA, px - dx + sx / 2, pz - dz + sz / 2);
  }
}

bool Creature::SteerAroundObstacles(SteerCommand& steer, uint32_t dt) {
  if (steer.speed == 0) return false;
  const bool reverse = steer.speed < 0;
  ProbeAhead(reverse);
  const uint16_t f = aiFlags;
  if (!(f & kProbeBits)) return false;
  // Slide sideways off the one blocked side, along the x axis (the probes'
  // sides swap with the heading when reversing).
  if (const int32_t m = ObstacleRule_Slide(f)) {
    int64_t step = (int64_t{scale} * (dt >> 10) * m) >> 11;
    if (reverse) step = -step;
    const FloatVector& x = matrix.row[0];
    position = {Wrap16(position.x + static_cast<int64_t>(x.x * float(step))),
                Wrap16(position.y + static_cast<int64_t>(x.y * float(step))),
                Wrap16(position.z + static_cast<int64_t>(x.z * float(step)))};
  }
  // A creature pausing after a hit stays paused unless it stands in, or
  // faces, something.
  auto* ground = AsGroundCreature();
  if (ground && ground->pauseTime != 0 && !Any(f, kProbeHere | kProbeAhead)) {
    ground->pauseTime = static_cast<uint16_t>(ground->pauseTime - std::min<uint32_t>(ground->pauseTime, dt >> 10));
    steer.speed = 0;
    return true;
  }
  const ObstacleRule rule = ObstacleRule_Choose(f);
  if (rule.detour) aiFlags |= kDetour;
  const int32_t v = static_cast<int32_t>(std::min<int64_t>(std::llabs(int64_t{steer.speed}), INT32_MAX));
  const int32_t speed = ObstacleRule_Speed(rule.speed, v);
  steer.speed = reverse ? -speed : speed;
  if (rule.turn != 0) {
    IntVector local;
    MulIntVector(local, spin);
    steer.turn = ObstacleRule_Turn(rule.turn, steer.turn, local.y);
  }
  return true;
}

bool GroundCreature::CollideSurface(const LandscapeContact& contact, const uint8_t* furnitureKind,
                                    const ShortVector& cell, const ShortVector& at) {
  if (aiFlags & kSurfaceProbe) {
    // A trial collision: the surface is only noted. The answer, never 0,
    // ends the sweep.
    const uint16_t old = aiFlags;
    aiFlags = static_cast<uint16_t>(old & ~kSurfaceProbe);
    return ((old & 0x7F00) + 1) != 0;
  }
  return DynamicObject::CollideSurface(contact, furnitureKind, cell, at);
}
