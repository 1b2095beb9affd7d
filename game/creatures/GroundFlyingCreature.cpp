// The ground and flying creatures' shared parts: detours, drowning, the
// flight's selector and the ground ahead.
#include "game/creatures/Creature.h"

#include <algorithm>

#include "game/creatures/Behaviours.h"
#include "game/creatures/NavGrid.h"
#include "game/landscape/Furniture.h"
#include "game/landscape/Landscape.h"
#include "game/landscape/Map.h"
#include "game/objects/AiTarget.h"
#include "kit/core/FixMath.h"
#include "kit/core/Resource.h"
#include "kit/model/ModelFormat.h"

namespace {

// The height of a furniture piece's shape at the vertex, 0 for none.
int32_t FurnitureHeight(const uint8_t* map, int16_t x, int16_t z) {
  // The cell's furniture entry names a kind in byte 3, with 0 for no kind. The kind indexes a
  // table of 4-byte records whose first two bytes, low byte first, are the signed number of the
  // shape resource. A missing table or shape also gives height 0.
  const uint8_t* entry = Landscape_FindFurniture(map, Landscape_CellIndex(x), Landscape_CellIndex(z));
  if (!entry || entry[3] == 0) return 0;
  const auto* kinds = static_cast<const uint8_t*>(Resource_Entry(ResourceTable::Furniture, 0));
  if (!kinds) return 0;
  const uint8_t* kind = kinds + 4 * entry[3];
  const void* shape = Resource_Entry(ResourceTable::Shape, static_cast<int16_t>(kind[0] | kind[1] << 8));
  return shape ? Model_ReadHeader(shape).collisionRadius : 0;
}

}  // namespace

GroundCreature::GroundCreature() = default;
GroundCreature::~GroundCreature() = default;

void GroundCreature::OnDamagedTarget(DynamicObject* object) {
  // Only a hit on the object now targeted counts; damage done to a bystander leaves the pause and
  // the obstacle timer alone.
  if (!obstacles || !target || !object || target->GetObject() != object) return;
  pauseTime = 3000;
  obstacles->timeNearTarget = 0;
}

// Needs a detour target, which is used unchecked. Returns true while the detour goes on. The
// offset, speed and distance are written before that is decided, so after a false return they
// still describe the finished detour and the caller must work them out again for its real target.
bool GroundCreature::StepToDetour(uint32_t dt, LocalOffset& local, SteerCommand& steer, int32_t& distance) {
  detourTarget->Refresh();
  const ShortVector offset = Creature_Offset(detourTarget->GetPosition(), position);
  detourDistance = Creature_Length(offset);
  local = Creature_ToLocal(matrix, offset);
  steer.speed = local.z / 2;
  distance = detourDistance;
  if (detourTime > int32_t(dt) && detourDistance > scale) {
    detourTime -= static_cast<int32_t>(dt);
    return true;
  }
  AiTarget_Delete(detourTarget);
  detourTarget = nullptr;
  return false;
}

void GroundCreature::CheckDrowning(uint32_t dt) {
  const uint8_t* map = Landscape_CurrentMap();
  const bool under = map && int32_t(LandscapeMap_WaterLevel(map)) - position.y > scale / 2;
  if (!under) {
    // Out of deep water the counter falls by dt >> 9, twice as fast as it climbs: a step of 33333
    // takes off 65 but adds only 32. Signed 64-bit arithmetic lets it stop at 0 instead of
    // wrapping.
    drownTime = static_cast<uint16_t>(std::max<int64_t>(0, int64_t(drownTime) - (dt >> 9)));
    return;
  }
  // Above 4000, about 4.1 s under at 1024 microseconds a count, the counter stands still and each
  // further step under water does damage.
  if (drownTime > 4000) {
    // The whole of the maximum hit points every 4 s; the amount is i16, so a
    // larger maximum is held at 32767 rather than turning into a heal.
    const DamageRecord drowning{static_cast<int16_t>(std::min<int32_t>(maxHitPoints, 32767)), 5, 0};
    ApplyScaledDamage(drowning, NoObjectHandle, static_cast<int32_t>(dt), 4000000);
    return;
  }
  drownTime = static_cast<uint16_t>(std::min<int64_t>(65535, int64_t(drownTime) + (dt >> 10)));
}

namespace {
std::unique_ptr<ProximityScorer> MakeProximityScorer(Creature& creature) {
  return std::make_unique<ProximityScorer>(creature);
}
}  // namespace

void FlyingCreature::ThinkFlight(uint32_t dt, const Behaviour* const* behaviours, int32_t count) {
  // Only a requested escort runs out; a level's (time 0) is for good.
  if (escortTime != 0) {
    // Zero also marks an escort without end, so the link has to go in the same step the time runs
    // out; otherwise an expired request would read as a permanent escort.
    escortTime = escortTime > dt ? escortTime - dt : 0;
    if (escortTime == 0) escortLink = NoObjectHandle;
  }
  static constexpr TriggerEntry kTriggers[3] = {
      {&Creature::ScanSurroundings, nullptr, &MakeProximityScorer},
      {&Creature::CheckThreats, nullptr, &MakeProximityScorer},
      {&Creature::FindTrailNode, &Creature::trail, nullptr},
  };
  BehaviourSet set(*this, behaviours, count);
  TriggerList triggers(*this, kTriggers, 3);
  SelectBehaviour(dt, &set, &triggers);
}

void FlyingCreature::OnBehaviourChange() {
  Creature::OnBehaviourChange();
  // These defaults keep one behaviour's flight settings from carrying over into the next.
  flags &= ~kFlagClear;
  approachDistance = 0;
  groundClearance = 200;
  heightMargin = 150;
  avoidGround = 1;
}

bool FlyingCreature::BeginFlight(uint32_t dt, int32_t lead, int32_t rise, bool leadEngaged, Heading& heading) {
  // False tells the caller to skip the rest of the step: a negative delay does nothing at all, a
  // positive one only counts down and moves the body.
  if (wakeDelay < 0) return false;
  if (wakeDelay > 0) {
    wakeDelay = static_cast<int32_t>(std::max<int64_t>(int64_t(wakeDelay) - dt, 0));
    IntegrateMotion(dt, 31);
    return false;
  }
  UpdateBurning(dt);
  if (weapons) weapons->Update(dt);
  // Thinking comes before the target is read because a behaviour it starts may replace the target.
  Think(dt);

  heading = {position, 0};
  if (target) {
    targetState = target->Refresh();
    ShortVector aim = target->GetPosition();
    // An engaged creature leads only if the caller asks for it. The rise is added only together
    // with the lead; otherwise the heading is the target's own position.
    if (target->kind == kAiTargetObject && (leadEngaged || !engaged) && targetState > 0) {
      const ShortVector& v = target->GetVelocity();
      aim = {Wrap16(aim.x + lead * v.x), Wrap16(aim.y + lead * v.y + rise), Wrap16(aim.z + lead * v.z)};
    }
    heading.point = aim;
    heading.distance = Creature_Length(Creature_Offset(aim, position));
    targetDistance = static_cast<int32_t>(heading.distance);
  }
  if (detourTarget) {
    detourTarget->Refresh();
    const ShortVector& d = detourTarget->GetPosition();
    detourDistance = Creature_Length(Creature_Offset(d, position));
    // The detour replaces the heading but not targetDistance, which still measures to the target.
    // Once it is reached or out of time, the heading set above stands.
    if (int64_t(detourTime) > int64_t(dt) && detourDistance > scale) {
      detourTime -= static_cast<int32_t>(dt);
      heading = {d, detourDistance};
    } else {
      AiTarget_Delete(detourTarget);
      detourTarget = nullptr;
    }
  }
  return true;
}

int32_t FlyingCreature::HighestGroundAhead(bool withFurniture) const {
  const uint8_t* map = Landscape_CurrentMap();
  if (!map) return -5000;
  const auto s = static_cast<int64_t>(
      FixMath_Sqrt64(static_cast<uint64_t>(int64_t(velocity.x) * velocity.x + int64_t(velocity.z) * velocity.z)));
  // The square searched grows with horizontal speed around a point half the velocity ahead: a
  // speed of 1024 gives n = 4 and a half-width of 640, while 512 or less gives 384.
  const int64_t n = s > 512 ? s >> 8 : 2;
  const int64_t r = (n + 1) * 128;
  const int32_t cx = position.x + velocity.x / 2, cz = position.z + velocity.z / 2;
  // A step of at least 1 keeps the loops below from running forever on a cell size of 0.
  const int32_t step = std::max(LandscapeCellSize, 1);
  int32_t highest = -5000;
  for (int64_t dx = -r; dx < r; dx += step)
    for (int64_t dz = -r; dz < r; dz += step) {
      const auto x = static_cast<int16_t>((cx + dx) & ~int64_t(LandscapeCellMask));
      const auto z = static_cast<int16_t>((cz + dz) & ~int64_t(LandscapeCellMask));
      const uint16_t cell = LandscapeMap_Cell(map, x, z);
      // The height byte is signed: ground below zero is low, not a wall.
      int32_t h = int32_t(int8_t(cell & kMapCellHeight)) << LandscapeHeightShift;
      if (withFurniture && (cell & kMapCellFurniture)) h += FurnitureHeight(map, x, z);
      highest = std::max(highest, h);
    }
  return highest;
}

bool FlyingCreature::SetProperty(uint32_t key, ByteReader& value) {
  // Higher keys are refused before anything is read from the value, which leaves them to derived
  // classes, such as key 23 of the flock creature.
  if (key > 22) return false;
  return Creature::SetProperty(key, value);
}
