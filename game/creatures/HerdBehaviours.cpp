// The herd creature's own behaviour operations: Run Away, Follow Player and
// the death sequence's Dying.
#include <algorithm>

#include "game/creatures/Behaviours.h"
#include "game/creatures/HerdCreature.h"
#include "game/creatures/WorkerCreature.h"
#include "game/navigation/ObjectAiTarget.h"
#include "game/objects/AiTarget.h"
#include "game/objects/ObjectFactory.h"
#include "game/objects/ObjectPlayer.h"
#include "game/objects/Particle.h"
#include "game/objects/WorldServices.h"
#include "game/ordnance/AttachedObject.h"
#include "game/sound/WorldSound.h"
#include "kit/core/FixMath.h"

namespace {

// The player within 512 units is near enough to follow no further.
constexpr int64_t kFollowNearSq = 0x40000;

DynamicObject* FirstPlayerObject() {
  ObjectPlayer* player = Player_Hooks.first ? Player_Hooks.first() : nullptr;
  return player ? player->GetCurrentObject() : nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// Run Away

void HerdCreature::RunAwayStart(uint8_t on) {
  if (!on) return;
  label = "Run Away";
  // The target starts as the creature's own position, and the zero timer makes the first run
  // choose a real point to flee to at once.
  Creature_SetTarget(*this, new PointAiTarget(position));
  behaviourTimer = 0;
  engaged = 0;
  approachDistance = 0;
}

void HerdCreature::RunAwayRun(uint32_t dt) {
  // The present point is kept until its time is up or the target state falls below 3, whichever
  // comes first.
  if (behaviourTimer > int64_t(dt) && targetState >= 3) {
    behaviourTimer -= static_cast<int32_t>(dt);
    return;
  }
  behaviourTimer = 2000000 + FixMath_Random() * 16;
  if (!fleeSeen.target && !fleeRemembered.target) {
    // With neither a seen nor a remembered threat there is nothing to flee from, so another
    // behaviour is asked for and the longer wait of at least 2 s stays set.
    aiFlags |= kReselect;
    return;
  }
  behaviourTimer = 1000000 + FixMath_Random() * 16;
  ShortVector point;
  // If no point to flee to is found, the old one stays and the timer just set still applies.
  if (Creature_FleePoint(*this, point)) Creature_MovePoint(target, point);
}

// ---------------------------------------------------------------------------
// Follow Player

int32_t HerdCreature::FollowPlayerDesire(uint32_t) {
  // Anything to attack, seen or only remembered, outweighs following.
  if (attackSeen.target || attackRemembered.target) return 0;
  const DynamicObject* player = FirstPlayerObject();
  if (!player || player->lifeState < 2) return 0;
  const int64_t d2 = Creature_DistanceSq(player->position, position);
  // Distances are compared squared, in 64 bits. The player has to be farther than 512 and nearer
  // than the awareness: at 600 the square is 360000, above 262144, so a score is given; at exactly
  // 512 it is 0.
  if (d2 >= int64_t(awareness) * awareness || d2 <= kFollowNearSq) return 0;
  return ProximityScore(uint64_t(d2));
}

void HerdCreature::FollowPlayerStart(uint8_t on) {
  if (!on) return;
  label = "Follow Player";
  const DynamicObject* player = FirstPlayerObject();
  // The conditions are tested again here, since the player may be gone or an enemy noticed by the
  // time the behaviour starts; it then finishes at once.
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
// Dying: the death sequence. Dying starts with bursts, blasts and the drops;
// each stage lasts its duration of behaviour time (stage 1 is left at once
// unless its bursts are asked for), stage 1 groans and smokes, and the last
// stage ends in life state 0, at once for a creature no view shows. The
// creature stays in the world to run Dead.

namespace {

constexpr int32_t kDropRecordSide18 = 84, kDropRecord = 2;
constexpr int32_t kGroanSound = 47, kCrySound = 66;

void DeathBurst(const ShortVector& at, uint32_t debris) {
  Particle_BurstFromRecord({16, at, 20, 1, debris, debris, 8, 0});
}

}  // namespace

void HerdCreature::SmallDeathBlast() {
  if (!(flags & kFlagGhost)) World_Services.explode(kSmallDeathBlast, position, handle, true);
}

void HerdCreature::DyingStart(uint8_t on) {
  if (!on) return;
  deathStage = 0;
  // DeathStage(1) enters the stage held in deathStage and DeathStage(0) leaves it, so the number
  // must be set first.
  DeathStage(1);
  label = "Dying";
  SetFlags(kFlagPresent);
  if (deathStyle == 2) {
    World_Services.flashNear(&position, 3840, 0);
    World_Services.explode(kLargeDeathBlast, position, handle, true);
  }
  if (deathNoise > 0) Status_Release(World_PlaySound(deathNoise, position, 0x10000, 0x10000));
  loopLevelA = loopLevelB = 0x8000;
  if (templateFlags & (kHerdDeadGraphicStage0 | kHerdDoubleBurst)) {
    const uint32_t debris = templateFlags & kHerdFiveDebris ? 5 : 1;
    DeathBurst({position.x, Wrap16(position.y - 25), position.z}, debris);
    DeathBurst({position.x, Wrap16(position.y + 50), position.z}, debris);
  }
  SmallDeathBlast();
  // Three bits of the template flags hold the count, 0 to 7.
  const uint32_t drops = (templateFlags >> kHerdPickupShift) & 7;
  if (drops) {
    // The drops land one scale length towards the player's vehicle.
    ShortVector at = position;
    // The offset is scaled to the length of scale: a vehicle at (300, 0, 400) is 500 away, so with
    // scale 100 the drops appear at (60, 0, 80) from the body. At distance 0, or without a
    // vehicle, they appear at the body itself.
    if (const DynamicObject* vehicle = Player_LocalVehicle()) {
      const ShortVector d = Creature_Offset(vehicle->position, position);
      const int32_t length = Creature_Length(d);
      if (length > 0)
        at = {Wrap16(position.x + int64_t(d.x) * scale / length), Wrap16(position.y + int64_t(d.y) * scale / length),
              Wrap16(position.z + int64_t(d.z) * scale / length)};
    }
    const int16_t record = side == 18 ? kDropRecordSide18 : kDropRecord;
    for (uint32_t i = 0; i < drops; ++i) {
      const int16_t p[3] = {at.x, at.y, at.z};
      GameObject* made = ObjectFactory_Create(record, nullptr, p, nullptr, -1, kCreateLocal, NoObjectHandle);
      DynamicObject* drop = made ? made->AsDynamic() : nullptr;
      // A drop that could not be made is passed over, and the others are still tried.
      if (!drop) continue;
      drop->side = side;
      AttachedObject_AttachTo(drop);
    }
  }
  if (loopSound) {
    World_StopSound(loopSound);
    // DyingRun takes a null handle to mean that the groan has not started; a stale one would make
    // it move a stopped sound.
    loopSound = nullptr;
  }
}

void HerdCreature::DyingRun(uint32_t dt) {
  const int32_t stage = std::clamp(deathStage, 0, 3);
  // The time is reset to 0, so any excess over the duration is not carried into the next stage.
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
      // Without the stage 1 flag, stage 0 goes to 2 in one step. Stage 1 is still entered and left
      // through DeathStage, but its groan and smoke below never run.
      if (deathStage == 1 && !(templateFlags & kHerdStage1Bursts)) next();
    }
  }
  // The stage is read after any advance, so a new stage's work begins in the same step.
  if (deathStage == 1) {
    // The groan wavers: each level drifts towards a random one.
    const auto drift = [](uint32_t& level, uint32_t step) {
      const uint32_t wanted = ((uint32_t(-128 - FixMath_Random())) & 0xFF) * 65536 / 256;
      // The higher the level, the likelier it is to fall, so it hovers around the middle. From
      // 32768, a wanted level of 51200 makes a sum above 65536 and takes the first level down to
      // 28672; 25600 takes it up to 36864.
      level = level + wanted > 65536 ? (level > step ? level - step : 0) : level + step;
    };
    drift(loopLevelA, 4096);
    drift(loopLevelB, 1024);
    if (loopSound)
      World_MoveSound(loopSound, &position, loopLevelA, loopLevelB);
    else
      Status_Release(World_StartSound(&loopSound, kGroanSound, position, loopLevelA, loopLevelB, 0));
    // Values 251 to 255 pass, 5 of 256, and the draw is made once a step, so the cries come more
    // often with shorter steps.
    if ((FixMath_Random() & 0xFF) > 250) Status_Release(World_PlaySound(kCrySound, position, 0x10000, 0x10000));
    if (deathStyle != 1) EmitSmoke(dt);
  } else if (deathStage == 2) {
    if (loopSound) {
      World_StopSound(loopSound);
      loopSound = nullptr;
    }
  } else if (deathStage >= 3 && !(flags & kFlagVisible) && lifeState > 0) {
    SetLifeState(nullptr, handle, 0);
  }
}
