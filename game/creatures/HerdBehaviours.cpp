// The herd creature's own behaviour operations: Run Away, Follow Player and
// the death sequence's Dying.
#include <algorithm>

#include "game/creatures/Behaviours.h"
#include "game/creatures/HerdCreature.h"
#include "game/objects/AiTarget.h"
#include "game/objects/ObjectAiTarget.h"
#include "game/objects/ObjectPlayer.h"
#include "game/objects/WorldSound.h"
#include "kit/core/FixMath.h"

namespace {

// A threat nearer than this has no direction worth fleeing along.
constexpr int32_t kFleeNear = 256;
// The player within 512 units is near enough to follow no further.
constexpr int64_t kFollowNearSq = 0x40000;

DynamicObject* FirstPlayerObject() {
  ObjectPlayer* player = Player_Hooks.first ? Player_Hooks.first() : nullptr;
  return player ? player->GetCurrentObject() : nullptr;
}

// The stronger filled flee slot: fleeSeen when its desire is larger or the
// other is empty.
TargetSlot* StrongerFleeSlot(HerdCreature& c) {
  if (!c.fleeSeen.target) return c.fleeRemembered.target ? &c.fleeRemembered : nullptr;
  if (!c.fleeRemembered.target || c.fleeSeen.desire > c.fleeRemembered.desire) return &c.fleeSeen;
  return &c.fleeRemembered;
}

}  // namespace

// ---------------------------------------------------------------------------
// Run Away

void HerdCreature::RunAwayStart(uint8_t on) {
  if (!on) return;
  label = "Run Away";
  Creature_SetTarget(*this, new PointAiTarget(position));
  behaviourTimer = 0;
  engaged = 0;
  approachDistance = 0;
}

void HerdCreature::RunAwayRun(uint32_t dt) {
  if (behaviourTimer > int64_t(dt) && targetState >= 3) {
    behaviourTimer -= static_cast<int32_t>(dt);
    return;
  }
  behaviourTimer = 2000000 + FixMath_Random() * 16;
  TargetSlot* threat = StrongerFleeSlot(*this);
  if (!threat) {
    aiFlags |= kReselect;
    return;
  }
  behaviourTimer = 1000000 + FixMath_Random() * 16;
  threat->target->Refresh();
  const ShortVector away = Creature_Offset(position, threat->target->GetPosition());
  const int32_t d = Creature_Length(away);
  int32_t x, z;
  if (d > kFleeNear) {
    // One to two times the distance away, on the far side of the creature;
    // held within half the world, past which the point would wrap round to
    // the threat's side.
    x = std::clamp(away.x + ((away.x * FixMath_Random()) >> 16), -32767, 32767);
    z = std::clamp(away.z + ((away.z * FixMath_Random()) >> 16), -32767, 32767);
  } else {
    // Too near for a direction: a diagonal chosen by the distance's parity.
    x = (FixMath_Random() >> 3) + 128;
    z = (FixMath_Random() >> 3) + 128;
    if (!(d & 1)) x = -x, z = -z;
  }
  Creature_MovePoint(target, {Wrap16(position.x + x), position.y, Wrap16(position.z + z)});
}

// ---------------------------------------------------------------------------
// Follow Player

int32_t HerdCreature::FollowPlayerDesire(uint32_t) {
  if (attackSeen.target || attackRemembered.target) return 0;
  const DynamicObject* player = FirstPlayerObject();
  if (!player || player->lifeState < 2) return 0;
  const int64_t d2 = Creature_DistanceSq(player->position, position);
  if (d2 >= int64_t(awareness) * awareness || d2 <= kFollowNearSq) return 0;
  return ProximityScore(uint64_t(d2));
}

void HerdCreature::FollowPlayerStart(uint8_t on) {
  if (!on) return;
  label = "Follow Player";
  const DynamicObject* player = FirstPlayerObject();
  if (player && !attackSeen.target && !attackRemembered.target) {
    Creature_SetTarget(*this, new ObjectAiTarget(player->handle));
    approachDistance = player->scale + 256;
  } else {
    aiFlags |= kFinished;
  }
}

void HerdCreature::FollowPlayerRun(uint32_t dt) {
  if (behaviourTimer > int64_t(dt) && targetState >= 3) {
    behaviourTimer -= static_cast<int32_t>(dt);
    return;
  }
  behaviourTimer = 500000 + FixMath_Random() * 16;
  aiFlags |= kReplan;
}

// ---------------------------------------------------------------------------
// Dying: the death stages' timing. A stage lasts its duration of behaviour
// time; stage 1 is left at once unless its bursts are asked for; the last
// one ends in life state 0, at once for a creature no view shows. The
// creature stays in the world to run Dead.

void HerdCreature::DyingStart(uint8_t on) {
  if (!on) return;
  deathStage = 0;
  DeathStage(1);
  label = "Dying";
  SetFlags(kFlagPresent);
  if (deathNoise > 0) Status_Release(World_PlaySound(deathNoise, position, 0x10000, 0x10000));
  loopLevelA = loopLevelB = 0x8000;
  if (loopSound) {
    World_StopSound(loopSound);
    loopSound = nullptr;
  }
}

void HerdCreature::DyingRun(uint32_t) {
  const int32_t stage = std::clamp(deathStage, 0, 3);
  if (behaviourTime > uint32_t(stageDurations[stage])) {
    behaviourTime = 0;
    if (deathStage >= 3) {
      SetLifeState(nullptr, handle, 0);
    } else {
      auto next = [this] {
        DeathStage(0);
        ++deathStage;
        DeathStage(1);
      };
      next();
      if (deathStage == 1 && !(templateFlags & kHerdStage1Bursts)) next();
    }
  }
  if (deathStage == 2 && loopSound) {
    World_StopSound(loopSound);
    loopSound = nullptr;
  } else if (deathStage >= 3 && !(flags & kFlagVisible) && lifeState > 0) {
    SetLifeState(nullptr, handle, 0);
  }
}
