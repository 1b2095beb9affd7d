// The creature operations the behaviours start and run: attack, trail
// following, wandering, going home, herding, standing still, escorting and
// lying dead. Every behaviour's state lives in the creature; the singletons
// only forward here.
#include <algorithm>
#include <cstdint>

#include "game/creatures/Behaviours.h"
#include "game/creatures/Creature.h"
#include "game/landscape/Map.h"
#include "game/navigation/ObjectAiTarget.h"
#include "game/navigation/PathNode.h"
#include "game/objects/AiTarget.h"
#include "game/sound/WorldSound.h"
#include "kit/core/FixMath.h"

namespace {

// Attack renewals every 2.0 to 3.05 s; after 8 s near the target without
// reaching it, it is remembered as blocked from here.
constexpr int32_t kAttackRenewal = 2000000;
// The time is counted by AttackRun in microseconds, and the weight is passed to the obstacle
// memory with the entry.
constexpr int32_t kUnreachableTime = 8000000;
constexpr int32_t kUnreachableWeight = 90;
// A trail node counts as reached within 256 units.
constexpr int32_t kTrailReach = 256;

// The kind is tested before the cast, so null and targets of another kind both give null. The
// trail behaviour takes that as having no node.
PathNode* CachedNode(AiTarget* target) {
  return target && target->kind == kAiTargetPathNode ? static_cast<PathNode*>(target->GetCachedObject()) : nullptr;
}

// Aims a path-node target at the node, as a pointer target attaches to its
// object.
void AttachNode(AiTarget* target, PathNode* node) {
  // The cast is unchecked, so the target must be one CachedNode has just accepted. Only x and z
  // are copied; the height stays as it was.
  auto* pointer = static_cast<PointerAiTarget*>(target);
  pointer->object = node;
  pointer->position.x = node->position.x;
  pointer->position.z = node->position.z;
}

// Ids of zero or below mean no sound. The returned status is released, so a sound that fails to
// start disturbs nothing.
void PlayNoise(int16_t id, const ShortVector& at) {
  if (id > 0) Status_Release(World_PlaySound(id, at, 0x10000, 0x10000));
}

}  // namespace

// With both slots filled the seen one must be strictly stronger, so a tie goes to the remembered
// one. The result points into the creature and its target still belongs to the slot, which is why
// callers clone it.
TargetSlot* Creature_StrongerAttackSlot(Creature& c) {
  const bool seen = c.attackSeen.target != nullptr, remembered = c.attackRemembered.target != nullptr;
  if (seen && remembered) return c.attackSeen.desire > c.attackRemembered.desire ? &c.attackSeen : &c.attackRemembered;
  if (seen) return &c.attackSeen;
  if (remembered) return &c.attackRemembered;
  return nullptr;
}

// Each difference is cut back to 16 bits, which gives the short way across the map's edge: from
// 32000 to -32000 is 1536, not -64000.
ShortVector Creature_Offset(const ShortVector& to, const ShortVector& from) {
  return {Wrap16(to.x - from.x), Wrap16(to.y - from.y), Wrap16(to.z - from.z)};
}

// Three squares of 16-bit values can reach 3221225472, past the int32 the root takes. An offset of
// -32768 on each axis is rooted from 805306368 to 28377, then doubled to 56754.
int32_t Creature_Length(const ShortVector& v) {
  const uint64_t sum = uint64_t(int64_t(v.x) * v.x) + uint64_t(int64_t(v.y) * v.y) + uint64_t(int64_t(v.z) * v.z);
  // A square past the i32 is rooted a quarter at a time and doubled.
  if (sum >= 0x80000000u) return 2 * FixMath_Sqrt(static_cast<int32_t>(sum >> 2));
  return FixMath_Sqrt(static_cast<int32_t>(sum));
}

// Each component is the offset measured along one row of the matrix, so z is the part lying ahead,
// along the forward row. The casts drop the fractions towards zero.
LocalOffset Creature_ToLocal(const Matrix& m, const ShortVector& v) {
  const auto dot = [&](const FloatVector& row) {
    return static_cast<int32_t>(float(v.x) * row.x + float(v.y) * row.y + float(v.z) * row.z);
  };
  return {dot(m.row[0]), dot(m.row[1]), dot(m.row[2])};
}

// A turn of 65536 is a full circle, and the sine stands in for the angle. With x 500 at distance
// 1000 the turn is 8192; if the point is behind, it is folded to 32768 - 8192 = 24576. A point
// straight behind gives -32768.
int32_t Creature_TurnTowards(const LocalOffset& local, int32_t distance) {
  if (distance == 0) return 0;
  const int32_t turn = static_cast<int32_t>((int64_t(local.x) << 14) / distance);
  if (local.z >= 0) return turn;
  return turn > 0 ? 32768 - turn : -32768 - turn;
}

// The sum stays in 64 bits because it can pass the int32 range. Use this rather than
// Creature_Length where only a comparison is needed, as it takes no root.
int64_t Creature_DistanceSq(const ShortVector& a, const ShortVector& b) {
  const ShortVector o = Creature_Offset(a, b);
  return int64_t(o.x) * o.x + int64_t(o.y) * o.y + int64_t(o.z) * o.z;
}

// The creature takes ownership and the old target is deleted first. Pass a new or cloned target,
// never the one the creature already holds.
void Creature_SetTarget(Creature& creature, AiTarget* target) {
  AiTarget_Delete(creature.target);
  creature.target = target;
}

// Null and targets of other kinds are left alone, so a behaviour can call this without checking
// what its target has become.
void Creature_MovePoint(AiTarget* target, const ShortVector& at) {
  if (target && target->kind == kAiTargetPoint) target->position = at;
}

// ---------------------------------------------------------------------------
// Attack

int32_t Creature::AttackDesire(uint32_t) {
  return static_cast<int32_t>(std::max(uint32_t(attackSeen.desire), uint32_t(attackRemembered.desire)));
}

// The slot's target is cloned, since the senses may refill the slot while the fight goes on. The
// clone has to be in place before its object is asked for.
void Creature::AttackStart(uint8_t on) {
  if (!on) return;
  label = "Attack";
  if (TargetSlot* slot = Creature_StrongerAttackSlot(*this)) {
    behaviourTimer = kAttackRenewal + FixMath_Random() * 16;
    Creature_SetTarget(*this, slot->target->Clone());
    if (DynamicObject* object = target->GetObject()) {
      engaged = 1;
      approachDistance = object->scale + scale + 350;
      if (obstacles) {
        if (obstacles->currentObject != object->handle) {
          obstacles->currentObject = object->handle;
          obstacles->timeNearTarget = 0;
        } else {
          // Returning to the same object keeps half of the time already spent near it: 6 s becomes
          // 3 s. A creature that keeps restarting the attack can therefore still reach the blocked
          // limit.
          obstacles->timeNearTarget /= 2;
        }
      }
    }
  } else {
    aiFlags |= kReselect;
  }
  PlayNoise(attackNoise, position);
}

// A renewal comes when the timer runs out, and on every run while targetState is below 3. Only a
// renewal may change the target; the blocked check below runs each time.
void Creature::AttackRun(uint32_t dt) {
  if (!target) {
    aiFlags |= kReplan;
    return;
  }
  if (behaviourTimer > int64_t(dt) && targetState >= 3) {
    behaviourTimer -= static_cast<int32_t>(dt);
  } else {
    behaviourTimer = kAttackRenewal + FixMath_Random() * 16;
    if (TargetSlot* slot = Creature_StrongerAttackSlot(*this); slot && slot->target->handle != target->handle) {
      if (targetState < 3) {
        Creature_SetTarget(*this, slot->target->Clone());
      } else if (slot->target->Refresh() > 1 &&
                 4 * int64_t(Creature_Length(Creature_Offset(slot->target->GetPosition(), position))) <
                     3 * int64_t(targetDistance)) {
        // Only an attacker a quarter nearer than the one being fought takes
        // its place.
        Creature_SetTarget(*this, slot->target->Clone());
        if (obstacles) {
          obstacles->currentObject = target->handle;
          obstacles->timeNearTarget = 0;
        }
      }
    }
    // The draw is below 8192 in one case out of eight, so a target in a low state does not force a
    // new plan at every renewal.
    if (targetState < 3 && FixMath_Random() < 8192) aiFlags |= kReplan;
  }
  if (targetDistance < awareness && obstacles) {
    // Summed in 64 bits and capped, so a long stay near the target cannot overflow the counter.
    obstacles->timeNearTarget =
        static_cast<int32_t>(std::min<int64_t>(int64_t(obstacles->timeNearTarget) + dt, INT32_MAX));
    if (obstacles->timeNearTarget > kUnreachableTime) {
      // What is remembered is the creature's offset from the target, so the entry stands for this
      // side of approach. The flags then finish the behaviour.
      obstacles->Remember(target->handle, Creature_Offset(position, target->GetPosition()), kUnreachableWeight);
      aiFlags |= kFinished | kAllTriggers;
    }
  }
}

// ---------------------------------------------------------------------------
// Following a trail

int32_t Creature::TrailDesire(uint32_t isCurrent) {
  // Before it is chosen, the trail scores by its slot. While followed, it scores as if the node
  // were 256 units away (65536 is 256 squared), however far it is. Once the node is reached the
  // score is awareness - 256, or 1 where nextDistanceSq is zero.
  if (!isCurrent) return trail.desire;
  if (!target) return 1;
  if (targetDistance > kTrailReach) return ProximityScore(65536);
  const PathNode* node = CachedNode(target);
  return node && node->nextDistanceSq != 0 ? awareness - kTrailReach : 1;
}

void Creature::TrailStart(uint8_t on) {
  if (!on) return;
  label = "Following a trail...";
  const PathNode* node = CachedNode(trail.target);
  // Tested before the target is replaced, so a slot without a node leaves the creature's present
  // target untouched.
  if (!node) return;
  Creature_SetTarget(*this, trail.target->Clone());
  // Measured at once, so that TrailRun does not judge the new node by the distance to the previous
  // target.
  targetDistance = Creature_Length(Creature_Offset(node->position, position));
  approachDistance = -4 * scale;  // walk through the nodes
}

// The target object is reused: moving on only points it at the next node. A target that has lost
// its node finishes the behaviour.
void Creature::TrailRun(uint32_t) {
  PathNode* node = CachedNode(target);
  if (!node) {
    aiFlags |= kFinished;
    return;
  }
  PathNode* next = node->GetNext();
  if (targetDistance < kTrailReach) {
    if (next)
      AttachNode(target, next);
    else
      aiFlags |= kFinished;  // the end of an open path
  } else if (next && node->nextDistanceSq != 0 &&
             Creature_DistanceSq(next->position, position) < node->nextDistanceSq) {
    // Already nearer the next node than this one is.
    AttachNode(target, next);
  }
}

// ---------------------------------------------------------------------------
// Wandering, going home, herding, standing still

void Creature::WanderStart(uint8_t on) {
  if (!on) return;
  label = "Wander";
  // A zero timer makes the first WanderRun choose a point at once.
  behaviourTimer = 0;
  Creature_SetTarget(*this, new PointAiTarget(position));
}

void Creature::WanderRun(uint32_t dt) {
  if (behaviourTimer > int64_t(dt)) {
    behaviourTimer -= static_cast<int32_t>(dt);
    return;
  }
  // Added to what is left of the old interval, so the rhythm does not drift: 2.0 to 6.2 s between
  // points.
  behaviourTimer += 2000000 + FixMath_Random() * 64;
  // 22.5 to 67.5 degrees to either side of the heading.
  int32_t a = (32768 - FixMath_Random()) >> 2;
  // The draw lies within 8192 either way; pushing it out by 4096 leaves 4096 to 12288, so the
  // creature never simply carries straight on.
  a = a > 0 ? a + 4096 : a - 4096;
  ShortVector ahead;
  // The sine goes sideways and the sine a quarter turn on, the cosine, goes forward. The
  // transposed matrix turns this local direction into a world offset.
  matrix.TransposeMulShortXYZ(ahead, static_cast<int16_t>(SineTable_Lookup(a) >> 2), 0,
                              static_cast<int16_t>(SineTable_Lookup(a + 0x4000) >> 2));
  ShortVector point{Wrap16(position.x + ahead.x), 0, Wrap16(position.z + ahead.z)};
  if (const uint8_t* map = Landscape_CurrentMap()) point.y = Wrap16(Map_GetCellGround(map, point.x, point.z));
  Creature_MovePoint(target, point);
}

void Creature::GoingHomeStart(uint8_t on) {
  if (!on) return;
  label = "Going Home";
  Creature_SetTarget(*this, new PointAiTarget(home));
}

int32_t Creature::HomeDesire() {
  const int32_t d = Creature_Length(Creature_Offset(home, position));
  // The pull grows with distance only within awareness and is halved beyond it: with awareness
  // 4000, 3000 units give 3000 but 5000 give 2000.
  return d < awareness ? d : awareness / 2;
}

void Creature::HerdingStart(uint8_t on) {
  if (!on) return;
  label = "Herding";
  // Without a known centre the old target stays until HerdingRun has looked for one.
  if (herdCentre.target) Creature_SetTarget(*this, herdCentre.target->Clone());
}

void Creature::HerdingRun(uint32_t dt) {
  if (behaviourTimer > int64_t(dt) && targetState >= 3) {
    behaviourTimer -= static_cast<int32_t>(dt);
    return;
  }
  behaviourTimer += 250000 + FixMath_Random() * 4;
  // The centre must be refreshed before it is read: the update clears the slot when no herd is
  // found, and the test below then asks for another behaviour.
  UpdateHerdCentre();
  if (!herdCentre.target) {
    aiFlags |= kReselect;
    return;
  }
  const ShortVector centre = herdCentre.target->GetPosition();
  if (!target)
    Creature_SetTarget(*this, new PointAiTarget(centre));
  else
    Creature_MovePoint(target, centre);
}

void Creature::StayStillStart(uint8_t on) {
  if (!on) return;
  label = "StayStill";
  Creature_SetTarget(*this, new PointAiTarget(position));
}

// The point follows the creature, so one that is pushed away does not walk back.
void Creature::StayStillRun(uint32_t) { Creature_MovePoint(target, position); }

// ---------------------------------------------------------------------------
// Escorting

void Creature::EscortStart(uint8_t on) {
  if (!on) return;
  label = "Escort";
  Creature_SetTarget(*this, new ObjectAiTarget(escortLink));
}

// The base sets the target first; its label is then replaced. For an escorted scale of 200 and an
// own scale of 300, the clearance is 200 and the margin 200 + 600 = 800. If the escorted object is
// gone, the clearance falls back to 164.
void FlyingCreature::EscortStart(uint8_t on) {
  if (!on) return;
  Creature::EscortStart(on);
  label = "Flying Escort";
  const DynamicObject* escorted = GameObject_FromHandle(escortLink);
  groundClearance = std::max<int32_t>(escorted ? escorted->scale : 0, 164);
  heightMargin = std::max<int32_t>(groundClearance + 2 * scale, 250);
}

void Creature::EscortRun(uint32_t) {
  // The half second gives the escort time to begin before being close enough calls for another
  // choice.
  if (behaviourTime > 500000 && targetDistance < 500) aiFlags |= kReselect;
}

// This also drops the link once the escorted object is gone or its lifeState is below 1. The added
// 256 keeps the desire above zero when the two are together, and beyond awareness it jumps to
// 65535.
int32_t Creature::EscortDesire() {
  if (escortLink == NoObjectHandle) return 0;
  const DynamicObject* escorted = GameObject_FromHandle(escortLink);
  if (!escorted || escorted->lifeState < 1) {
    escortTime = 0;
    escortLink = NoObjectHandle;
    return 0;
  }
  const int32_t d = Creature_Length(Creature_Offset(escorted->position, position));
  return d > awareness ? 65535 : d + 256;
}

// ---------------------------------------------------------------------------
// Lying dead

void Creature::DeadStart(uint8_t on) {
  if (on) label = "Dead";
}
