// The creatures' base: the target slots, the behaviour sets and their
// triggers, the creature's own reactions to hits, kin and escorts, and
// its behaviour selector.
#include "game/creatures/Creature.h"

#include <algorithm>

#include "game/creatures/CreatureScan.h"
#include "game/landscape/Landscape.h"
#include "game/navigation/ObjectAiTarget.h"
#include "game/navigation/PathNode.h"
#include "game/objects/AiTarget.h"
#include "game/objects/ObjectSearch.h"
#include "game/objects/WorldServices.h"
#include "game/sound/WorldSound.h"
#include "kit/core/FixMath.h"

using namespace creature_scan;

namespace {

// The fear and anger of a hit, a kin's hit and a kin's death.
constexpr uint32_t kHitAnger = 0x7800000, kHitFear = 0x7800000;
constexpr int32_t kKinHitAnger = 0x3C00000, kKinHitFear = 0x3C00000;
constexpr int32_t kKinDeathAnger = 0xF000000, kKinDeathFear = 0x12C00000;

// Answers 0 when no map is loaded.
int16_t GroundAt(int16_t x, int16_t z) {
  const uint8_t* map = Landscape_CurrentMap();
  return map ? Landscape_GetHeight(map, x, z) : 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Target slots

TargetSlot::~TargetSlot() { Clear(); }

// The slot owns its target. The pointer is nulled after the delete so that a second Clear or the
// destructor does not free it again.
void TargetSlot::Clear() {
  AiTarget_Delete(target);
  target = nullptr;
  desire = 0;
}

// Answers true only when an empty slot gets filled; updating or clearing answers false. A desire
// of 0 clears the slot even when an object is given.
bool TargetSlot::Set(DynamicObject* object, int32_t value) {
  if (!object || value == 0) {
    Clear();
    return false;
  }
  desire = value;
  if (!target) {
    target = new ObjectAiTarget(object->handle);
    return true;
  }
  // The existing target is reused if it accepts the object; if not, it is replaced by one of the
  // object kind.
  if (!target->Retarget(object)) {
    AiTarget_Delete(target);
    target = new ObjectAiTarget(object->handle);
  }
  return false;
}

bool TargetSlot::SetPosition(const ShortVector* position, int32_t value) {
  if (!position || value == 0) {
    Clear();
    return false;
  }
  desire = value;
  if (!target) {
    target = new PointAiTarget(*position);
    return true;
  }
  // A point is moved in place, while any other kind must be freed and replaced.
  if (target->kind == kAiTargetPoint) {
    target->position = *position;
  } else {
    AiTarget_Delete(target);
    target = new PointAiTarget(*position);
  }
  return false;
}

bool TargetSlot::SetPointer(PathNode* node, int32_t value) {
  if (!node || value == 0) {
    Clear();
    return false;
  }
  desire = value;
  if (!target) {
    target = new PointerAiTarget(node);
    return true;
  }
  // The kind check is what makes the downcast below valid.
  if (target->kind == kAiTargetPathNode) {
    // A path node is no dynamic object: held as Attach would hold one.
    auto* pointer = static_cast<PointerAiTarget*>(target);
    pointer->object = node;
    pointer->position.x = node->position.x;
    pointer->position.z = node->position.z;
  } else {
    AiTarget_Delete(target);
    target = new PointerAiTarget(node);
  }
  return false;
}

// ---------------------------------------------------------------------------
// Behaviours, sets and triggers

uint32_t Behaviour_NormalDuration() { return (uint32_t(FixMath_Random()) + 46875) * 64; }
// Durations are in microseconds: this one lasts 0.5 to 1.55 s, the next 1.5 to 2.55 s.
uint32_t Behaviour_ShortDuration() { return (uint32_t(FixMath_Random()) + 31250) * 16; }
uint32_t Behaviour_HomeDuration() { return (uint32_t(FixMath_Random()) + 93750) * 16; }

int32_t BehaviourSet::Score(int32_t i, uint32_t isCurrent, int32_t bonus) {
  return list[i]->Score(*creature, isCurrent, bonus);
}
void BehaviourSet::Start(int32_t i, uint8_t on) { list[i]->Start(*creature, on); }
void BehaviourSet::Run(int32_t i, uint32_t dt) { list[i]->Run(*creature, dt); }
// A negative index stands for no behaviour and gets the normal duration.
uint32_t BehaviourSet::Duration(int32_t i) { return i < 0 ? Behaviour_NormalDuration() : list[i]->Duration(); }

// Runs one trigger on the slot its entry names, if any. The scorer is made for this call alone and
// freed on return. An entry whose maker yields none fails without running its operation.
bool TriggerList::Evaluate(int32_t i) {
  const TriggerEntry& entry = entries[i];
  std::unique_ptr<ProximityScorer> scorer;
  if (entry.makeScorer) {
    scorer = entry.makeScorer(*creature);
    if (!scorer) return false;
  }
  TargetSlot* slot = entry.slot ? &(creature->*entry.slot) : nullptr;
  return (creature->*entry.operation)(slot, scorer.get());
}

// ---------------------------------------------------------------------------
// Creature

Creature::Creature() = default;

// The members go in reverse order: the obstacle memory, then the slots'
// targets; the mobile object then frees target and detourTarget.
Creature::~Creature() = default;

bool Creature::Validate() {
  const bool valid = MobileObject::Validate();
  // Taken after the base's check, so home is the position that the check leaves.
  home = position;
  return valid;
}

bool Creature::SetProperty(uint32_t key, ByteReader& value) {
  if (key <= 18) return MobileObject::SetProperty(key, value);
  switch (key) {
    // Accepted without reading or storing the value.
    case 19:
      return true;
    case 20: {
      // Separate statements fix the reading order, which function arguments would not.
      const auto x = static_cast<int16_t>(value.U16());
      const auto z = static_cast<int16_t>(value.U16());
      home = {x, GroundAt(x, z), z};
      return true;
    }
    case 21: {
      const auto x = static_cast<int16_t>(value.U16());
      const auto y = static_cast<int16_t>(value.U16());
      const auto z = static_cast<int16_t>(value.U16());
      // The stored y is a height above ground: 50 over ground at 200 gives a home at 250.
      home = {x, Wrap16(y + GroundAt(x, z)), z};
      return true;
    }
    case 22:
      // Holds a level index until OnActivate turns it into a handle.
      escortLink = value.U32();
      return true;
    default:
      return false;
  }
}

void Creature::OnActivate() {
  MobileObject::OnActivate();
  if (escortLink != NoObjectHandle) escortLink = Level_FindHandle(static_cast<int32_t>(escortLink));
}

// Contact with another side forces a new choice of behaviour. Contact with its own side may make
// it step aside for a while.
void Creature::OnCollide(DynamicObject* other, const ShortVector& a, const ShortVector& b) {
  MobileObject::OnCollide(other, a, b);
  if (!other) return;
  if (other->side != side) {
    aiFlags |= kReselect;
    return;
  }
  // It gives way only to a living object heavier than an eighth of its own mass: at mass 800, one
  // of 100 is ignored and one of 101 is not. A detour in progress is left to finish.
  if (other->lifeState != 3 || uint32_t(other->mass) * 8 <= mass || detourTarget) return;
  // Step aside, away from the other's side: diagonally ahead when it is
  // beside or behind, straight sideways when it is ahead.
  const int32_t s = std::max<int32_t>(4 * scale, targetDistance / 2);
  const Offset o = Between(position, other->position);
  // These are the other's offsets along this creature's right and forward axes, so their signs
  // tell which side it is on.
  const int32_t ox = matrix.DotRow0(int32_t(o.x), int32_t(o.y), int32_t(o.z));
  const int32_t oz = matrix.DotRow2(int32_t(o.x), int32_t(o.y), int32_t(o.z));
  const int32_t away = ox > 0 ? -1 : 1;
  int64_t sx = int64_t(away) * s, sz = 0;
  if (oz < 1) {
    // The angle runs from 22.5 to 45 degrees off straight ahead. At the low end with s = 100, the
    // point lies about 38 sideways and 92 forward.
    const int32_t angle = (FixMath_Random() >> 4) + 4096;
    sx = int64_t(away) * ((int64_t(SineTable_Lookup(angle)) * s) >> 15);
    sz = (int64_t(SineTable_Lookup(angle + 0x4000)) * s) >> 15;
  }
  const FloatVector& right = matrix.row[0];
  const FloatVector& forward = matrix.row[2];
  const ShortVector point{Wrap16(position.x + int64_t(right.x * sx + forward.x * sz)),
                          Wrap16(position.y + int64_t(right.y * sx + forward.y * sz)),
                          Wrap16(position.z + int64_t(right.z * sx + forward.z * sz))};
  detourTarget = new PointAiTarget(point);
  // The detour lasts 1 to 2.05 s.
  detourTime = (FixMath_Random() + 62500) * 16;
}

void Creature::Die(ObjectHandle attacker) {
  flags &= ~kFlagWild;
  // The kin are told only if the killer still exists and belongs to another side.
  if (const DynamicObject* a = attacker == NoObjectHandle ? nullptr : GameObject_FromHandle(attacker);
      a && a->side != side)
    AlertKin(attacker, kKinDeathAnger, kKinDeathFear);
  World_Services.markDestroyed(registryIndex, false);
}

// Any hit wakes the creature and forces a new choice. Only a hit by another side's existing object
// goes into memory, and from there on to the kin.
void Creature::TakeDamage(int16_t amount, const DamageRecord* record, ObjectHandle attacker) {
  aiFlags |= kReselect;
  MobileObject::TakeDamage(amount, record, attacker);
  Wake();
  if (record && record->kind == 8) alertTime = std::max<uint16_t>(alertTime, 5000);
  // An empty hit of this kind wakes it but leaves no memory of the attacker.
  if (record && record->amount == 0 && record->kind == 1) return;
  // Drowning, fire and falls come without an attacker: there is no one to
  // remember, and a full memory would lose a real attacker to the none
  // handle.
  if (attacker == NoObjectHandle || attacker == handle) return;
  if (const DynamicObject* a = GameObject_FromHandle(attacker); a && a->side == side) return;
  // When Remember answers true, it reacts and warns its kin at once. Otherwise about one hit in
  // four (16384 of 65536) repeats the warning, so steady fire does not scan all objects on every
  // hit. A hit of amount 0 leaves the least fear here and none in the kin.
  if (memory.Remember(attacker, kHitAnger, amount == 0 ? 1 : kHitFear)) {
    ReactToAttack();
    AlertKin(attacker, kKinHitAnger, amount == 0 ? 0 : kKinHitFear);
  } else if (FixMath_Random() < 16384) {
    AlertKin(attacker, kKinHitAnger, amount == 0 ? 0 : kKinHitFear);
  }
}

// Wakes it even when there is no attacker to remember. It passes nothing on itself, so a warning
// from AlertKin does not spread from kin to kin.
bool Creature::Alert(ObjectHandle attacker, int32_t anger, int32_t fear) {
  Wake();
  if (attacker == NoObjectHandle) return false;
  return memory.Remember(attacker, static_cast<uint32_t>(anger), static_cast<uint32_t>(fear));
}

// Frees both targets so that the next behaviour does not inherit them. SelectBehaviour calls this
// after stopping the old behaviour and before starting the new one.
void Creature::OnBehaviourChange() {
  AiTarget_Delete(target);
  target = nullptr;
  AiTarget_Delete(detourTarget);
  detourTarget = nullptr;
  engaged = 0;
}

void Creature::AlertKin(ObjectHandle attacker, int32_t anger, int32_t fear) {
  // A sixteenth of the squared awareness is a quarter of its reach: awareness 2000 gives 250000,
  // or a distance of 500.
  const int64_t range = Squared(awareness) / 16;
  ForEachPhysical([&](DynamicObject& o) {
    if (&o == this || o.side != side || o.templateId != templateId || !Senseable(o)) return;
    if (Between(position, o.position).Squared() >= range) return;
    if (Creature* kin = CreatureOf(&o)) kin->Alert(attacker, anger, fear);
  });
}

void Creature::RequestEscort(ObjectHandle object) {
  if (escortLink != NoObjectHandle) {
    if (escortTime == 0) return;  // a permanent escort stays
    // Another object takes over a timed escort with a chance of 2048 in 65536, or 1 in 32, while
    // the present one renews it each time.
    if (escortLink != object && FixMath_Random() >= 2048) return;
  }
  escortLink = object;
  // Lasts 20 to 28.4 s.
  escortTime = (uint32_t(FixMath_Random()) + 156250) * 128;
  Wake();
}

bool Creature::CanHarm(DynamicObject* object) {
  if (!object || !weapons) return false;
  if (!weapons->PrepareCurrent(object)) return false;
  if (obstacles) {
    // The offset runs from the object to this creature, wrapped across the map's edge.
    const ShortVector offset{Wrap16(position.x - object->position.x), Wrap16(position.y - object->position.y),
                             Wrap16(position.z - object->position.z)};
    if (obstacles->IsBlocked(object->handle, offset)) return false;
  }
  return true;
}

// The point to sense around: its own position, or, with an escort, three quarters of the way
// towards the escorted object. With that object at x 1000 and the creature at 1400, the centre is
// 1100.
ShortVector Creature::SenseCentre(DynamicObject*& escorted) {
  escorted = nullptr;
  if (escortLink == NoObjectHandle) return position;
  escorted = GameObject_FromHandle(escortLink);
  // The escorted object is gone, so the link is dropped and not looked up again.
  if (!escorted) {
    escortTime = 0;
    escortLink = NoObjectHandle;
    return position;
  }
  const ShortVector& e = escorted->position;
  return {Wrap16(e.x + (Wrap16(position.x - e.x) >> 2)), Wrap16(e.y + (Wrap16(position.y - e.y) >> 2)),
          Wrap16(e.z + (Wrap16(position.z - e.z) >> 2))};
}

// ---------------------------------------------------------------------------
// The selector

void Creature::SelectBehaviour(uint32_t dt, BehaviourSet* set, TriggerList* triggers) {
  // Nothing can be started or run without a set.
  if (!set) return;
  int32_t chosen = -1;
  int32_t chosenBonus = 0;
  bool decide = true;
  // Life states 0 and 1 force behaviours 0 and 1, which the scoring loop leaves out by starting at
  // 2.
  if (lifeState == 0 || lifeState == 1) {
    chosen = lifeState == 0 ? 0 : 1;
  } else if ((aiFlags & kHold) && currentBehaviour > 1) {
    // On hold, the current behaviour runs on without scoring; triggers, memory and duration stand
    // still.
    chosen = currentBehaviour;
  } else {
    const int32_t count = set->count;
    // A finished behaviour is stopped here, so it is scored below like any other, without the
    // winner's bonus, and can be started afresh.
    if ((aiFlags & kFinished) && currentBehaviour >= 0) {
      set->Start(currentBehaviour, 0);
      currentBehaviour = -1;
    }
    // Emptying the timer makes the triggers run in this call, before the choice that depends on
    // them.
    if (aiFlags & (kReselect | kFinished | kAllTriggers)) triggerTimer = 0;
    memory.Age(dt);

    if (int64_t(triggerTimer) > int64_t(dt)) {
      triggerTimer -= static_cast<int32_t>(dt);
    } else if (triggers && triggers->count > 0) {
      // Normally one trigger is evaluated in turn every 0.25 to 0.51 s, which spreads the cost.
      // With kAllTriggers the whole list runs at once, and the next turn waits 1 to 1.26 s.
      int32_t rounds = 1;
      if (aiFlags & kAllTriggers) {
        aiFlags |= kReselect;
        rounds = triggers->count;
        triggerTimer = FixMath_Random() * 4 + 1000000;
      } else {
        triggerTimer = FixMath_Random() * 4 + 250000;
      }
      for (int32_t round = 0; round < rounds; ++round) {
        triggerIndex = static_cast<uint16_t>((triggerIndex + 1) % triggers->count);
        if (triggers->Evaluate(triggerIndex)) aiFlags |= kReselect;
      }
    }

    // With time left and nothing calling for a new choice, the current behaviour simply goes on.
    if (!(aiFlags & kReselect) && int64_t(behaviourDuration) > int64_t(dt)) {
      behaviourDuration -= static_cast<int32_t>(dt);
      chosen = currentBehaviour;
      decide = false;
    }
    if (decide) {
      // About one decision in four tries to play a sound.
      if ((FixMath_Random() & 3) == 0) {
        const int16_t noise = (FixMath_Random() & 1) ? idleNoiseA : idleNoiseB;
        if (noise > 0) Status_Release(World_PlaySound(noise, position, 0x10000, 0x10000));
      }
      aiFlags &= ~kReselect;
      // Renewed before scoring, because a current behaviour that wins again skips the start below
      // and would otherwise keep its spent duration.
      if (currentBehaviour >= 0) behaviourDuration = static_cast<int32_t>(set->Duration(currentBehaviour));
      // Only a score above 0 can win, and on a tie the earlier entry stays. If none qualifies,
      // chosen remains -1.
      int32_t best = 0;
      for (int32_t i = 2; i < count; ++i) {
        int32_t bonus = 0;
        int32_t score = 0;
        // With a winning bonus of 160, the current behaviour gets 320 at first, 160 after 3.75 s
        // and 0 from 7.5 s on. This keeps it from flickering between close scores.
        if (i == currentBehaviour) {
          // The winner's bonus falls from twice what it won with to nothing
          // in 32 steps over 7.5 s.
          if (behaviourTime < 7500000)
            bonus = static_cast<int32_t>(2 * int64_t(winningBonus) -
                                         ((int64_t(behaviourTime / 234375) * winningBonus) >> 4));
          score = set->Score(i, 1, bonus);
        } else {
          bonus = RandomScoreBonus();
          score = set->Score(i, 0, bonus);
        }
        if (score > best) {
          best = score;
          chosen = i;
          chosenBonus = bonus;
        }
      }
    }
  }

  // The decision point.
  aiFlags &= ~(kReselect | kHold | kFinished | kAllTriggers | kReplan);
  // A forced behaviour that the set does not have counts as none.
  if (chosen >= set->count) chosen = -1;
  if (chosen != currentBehaviour) {
    // The order matters: the old behaviour stops while its targets still exist, then they are
    // freed, and then the new one starts and may set its own.
    if (currentBehaviour >= 0) set->Start(currentBehaviour, 0);
    if (chosen >= 0) {
      label = "Changing AI Mode";
      OnBehaviourChange();
      winningBonus = chosenBonus;
      set->Start(chosen, 1);
      currentBehaviour = chosen;
      behaviourDuration = static_cast<int32_t>(set->Duration(chosen));
    } else {
      label = "NO BEHAVIOUR";
      OnBehaviourChange();
      winningBonus = 0;
      currentBehaviour = -1;
      // With no behaviour, about 1 s passes before the next scoring, unless a flag asks for it
      // sooner.
      behaviourDuration = 1000000;
    }
    behaviourTime = 0;
  }
  // A behaviour chosen in this call also runs in it, so the change costs no idle frame.
  if (currentBehaviour >= 0) set->Run(currentBehaviour, dt);
  behaviourTime += dt;
}
