#include "game/creatures/Creature.h"

#include <algorithm>

#include "game/base/GameClock.h"
#include "game/creatures/Behaviours.h"
#include "game/creatures/BlastCreature.h"
#include "game/creatures/Catchers.h"
#include "game/creatures/FlockCreature.h"
#include "game/creatures/HoverCreature.h"
#include "game/creatures/LanderCreature.h"
#include "game/creatures/NavGrid.h"
#include "game/creatures/TurretCreature.h"
#include "game/creatures/WorkerCreature.h"
#include "game/landscape/Furniture.h"
#include "game/landscape/Landscape.h"
#include "game/landscape/Map.h"
#include "game/navigation/ObjectAiTarget.h"
#include "game/navigation/PathNode.h"
#include "game/objects/AiTarget.h"
#include "game/objects/CreatureHooks.h"
#include "game/objects/ObjectFactory.h"
#include "game/objects/ObjectManager.h"
#include "game/objects/ObjectPlayer.h"
#include "game/objects/ObjectSearch.h"
#include "game/objects/Side.h"
#include "game/objects/WeaponBank.h"
#include "game/objects/WorldServices.h"
#include "game/sound/WorldSound.h"
#include "kit/core/FixMath.h"
#include "kit/core/Resource.h"
#include "kit/core/TaskLoop.h"
#include "kit/model/ModelFormat.h"

namespace {

// The height of a furniture piece's shape at the vertex, 0 for none.
int32_t FurnitureHeight(const uint8_t* map, int16_t x, int16_t z) {
  const uint8_t* entry = Landscape_FindFurniture(map, Landscape_CellIndex(x), Landscape_CellIndex(z));
  if (!entry || entry[3] == 0) return 0;
  const auto* kinds = static_cast<const uint8_t*>(Resource_Entry(ResourceTable::Furniture, 0));
  if (!kinds) return 0;
  const uint8_t* kind = kinds + 4 * entry[3];
  const void* shape = Resource_Entry(ResourceTable::Shape, static_cast<int16_t>(kind[0] | kind[1] << 8));
  return shape ? Model_ReadHeader(shape).collisionRadius : 0;
}

constexpr uint32_t kFlagSenseable = kFlagLiveTarget;  // bit 5: seen by the scans
constexpr uint32_t kFlagUnseen = kFlagUnderControl;   // bit 7: hidden from them

// The fear and anger of a hit, a kin's hit and a kin's death.
constexpr uint32_t kHitAnger = 0x7800000, kHitFear = 0x7800000;
constexpr int32_t kKinHitAnger = 0x3C00000, kKinHitFear = 0x3C00000;
constexpr int32_t kKinDeathAnger = 0xF000000, kKinDeathFear = 0x12C00000;
// Memory values below the first give a quarter of the proximity, those
// below the second a share growing with the value; fear from the second on
// gives no flee value at all.
constexpr uint32_t kMildFeeling = 0x2D00000, kStrongFeeling = 0xB400000;

struct Offset {
  int64_t x, y, z;
  int64_t Squared() const { return x * x + y * y + z * z; }
};

Offset Between(const ShortVector& from, const ShortVector& to) {
  return {Wrap16(to.x - from.x), Wrap16(to.y - from.y), Wrap16(to.z - from.z)};
}

int64_t Squared(int64_t v) { return v * v; }

// The feeling's share of the proximity score.
int32_t Rated(uint32_t feeling, int32_t prox) {
  if (feeling < kMildFeeling) return prox / 4;
  return static_cast<int32_t>(int64_t(feeling >> 13) * prox / 23040);
}

int16_t GroundAt(int16_t x, int16_t z) {
  const uint8_t* map = Landscape_CurrentMap();
  return map ? Landscape_GetHeight(map, x, z) : 0;
}

Creature* CreatureOf(DynamicObject* o) {
  MobileObject* m = o ? o->AsMobileObject() : nullptr;
  return m ? m->AsCreature() : nullptr;
}

// Walks the current world's physical list; the visitor may not remove
// objects.
template <typename Visit>
void ForEachPhysical(Visit&& visit) {
  ObjectManager* m = ObjectManager_Current();
  if (!m) return;
  for (ObjectListNode* node = m->physical.First(); node; node = ObjectList_Next(node))
    if (DynamicObject* o = static_cast<GameObject*>(node->owner)->AsDynamic()) visit(*o);
}

bool Senseable(const DynamicObject& o) { return (o.flags & kFlagSenseable) && !(o.flags & kFlagUnseen); }

}  // namespace

// ---------------------------------------------------------------------------
// Target slots

TargetSlot::~TargetSlot() { Clear(); }

void TargetSlot::Clear() {
  AiTarget_Delete(target);
  target = nullptr;
  desire = 0;
}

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
uint32_t Behaviour_ShortDuration() { return (uint32_t(FixMath_Random()) + 31250) * 16; }
uint32_t Behaviour_HomeDuration() { return (uint32_t(FixMath_Random()) + 93750) * 16; }

int32_t BehaviourSet::Score(int32_t i, uint32_t isCurrent, int32_t bonus) {
  return list[i]->Score(*creature, isCurrent, bonus);
}
void BehaviourSet::Start(int32_t i, uint8_t on) { list[i]->Start(*creature, on); }
void BehaviourSet::Run(int32_t i, uint32_t dt) { list[i]->Run(*creature, dt); }
uint32_t BehaviourSet::Duration(int32_t i) { return i < 0 ? Behaviour_NormalDuration() : list[i]->Duration(); }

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
  home = position;
  return valid;
}

bool Creature::SetProperty(uint32_t key, ByteReader& value) {
  if (key <= 18) return MobileObject::SetProperty(key, value);
  switch (key) {
    case 19:
      return true;
    case 20: {
      const auto x = static_cast<int16_t>(value.U16());
      const auto z = static_cast<int16_t>(value.U16());
      home = {x, GroundAt(x, z), z};
      return true;
    }
    case 21: {
      const auto x = static_cast<int16_t>(value.U16());
      const auto y = static_cast<int16_t>(value.U16());
      const auto z = static_cast<int16_t>(value.U16());
      home = {x, Wrap16(y + GroundAt(x, z)), z};
      return true;
    }
    case 22:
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

void Creature::OnCollide(DynamicObject* other, const ShortVector& a, const ShortVector& b) {
  MobileObject::OnCollide(other, a, b);
  if (!other) return;
  if (other->side != side) {
    aiFlags |= kReselect;
    return;
  }
  if (other->lifeState != 3 || uint32_t(other->mass) * 8 <= mass || detourTarget) return;
  // Step aside, away from the other's side: diagonally ahead when it is
  // beside or behind, straight sideways when it is ahead.
  const int32_t s = std::max<int32_t>(4 * scale, targetDistance / 2);
  const Offset o = Between(position, other->position);
  const int32_t ox = matrix.DotRow0(int32_t(o.x), int32_t(o.y), int32_t(o.z));
  const int32_t oz = matrix.DotRow2(int32_t(o.x), int32_t(o.y), int32_t(o.z));
  const int32_t away = ox > 0 ? -1 : 1;
  int64_t sx = int64_t(away) * s, sz = 0;
  if (oz < 1) {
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
  detourTime = (FixMath_Random() + 62500) * 16;
}

void Creature::Die(ObjectHandle attacker) {
  flags &= ~kFlagWild;
  if (const DynamicObject* a = attacker == NoObjectHandle ? nullptr : GameObject_FromHandle(attacker);
      a && a->side != side)
    AlertKin(attacker, kKinDeathAnger, kKinDeathFear);
  World_Services.markDestroyed(registryIndex, false);
}

void Creature::TakeDamage(int16_t amount, const DamageRecord* record, ObjectHandle attacker) {
  aiFlags |= kReselect;
  MobileObject::TakeDamage(amount, record, attacker);
  Wake();
  if (record && record->kind == 8) alertTime = std::max<uint16_t>(alertTime, 5000);
  if (record && record->amount == 0 && record->kind == 1) return;
  // Drowning, fire and falls come without an attacker: there is no one to
  // remember, and a full memory would lose a real attacker to the none
  // handle.
  if (attacker == NoObjectHandle || attacker == handle) return;
  if (const DynamicObject* a = GameObject_FromHandle(attacker); a && a->side == side) return;
  if (memory.Remember(attacker, kHitAnger, amount == 0 ? 1 : kHitFear)) {
    ReactToAttack();
    AlertKin(attacker, kKinHitAnger, amount == 0 ? 0 : kKinHitFear);
  } else if (FixMath_Random() < 16384) {
    AlertKin(attacker, kKinHitAnger, amount == 0 ? 0 : kKinHitFear);
  }
}

bool Creature::Alert(ObjectHandle attacker, int32_t anger, int32_t fear) {
  Wake();
  if (attacker == NoObjectHandle) return false;
  return memory.Remember(attacker, static_cast<uint32_t>(anger), static_cast<uint32_t>(fear));
}

void Creature::OnBehaviourChange() {
  AiTarget_Delete(target);
  target = nullptr;
  AiTarget_Delete(detourTarget);
  detourTarget = nullptr;
  engaged = 0;
}

void Creature::AlertKin(ObjectHandle attacker, int32_t anger, int32_t fear) {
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
    if (escortLink != object && FixMath_Random() >= 2048) return;
  }
  escortLink = object;
  escortTime = (uint32_t(FixMath_Random()) + 156250) * 128;
  Wake();
}

bool Creature::CanHarm(DynamicObject* object) {
  if (!object || !weapons) return false;
  if (!weapons->PrepareCurrent(object)) return false;
  if (obstacles) {
    const ShortVector offset{Wrap16(position.x - object->position.x), Wrap16(position.y - object->position.y),
                             Wrap16(position.z - object->position.z)};
    if (obstacles->IsBlocked(object->handle, offset)) return false;
  }
  return true;
}

ShortVector Creature::SenseCentre(DynamicObject*& escorted) {
  escorted = nullptr;
  if (escortLink == NoObjectHandle) return position;
  escorted = GameObject_FromHandle(escortLink);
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
  if (lifeState == 0 || lifeState == 1) {
    chosen = lifeState == 0 ? 0 : 1;
  } else if ((aiFlags & kHold) && currentBehaviour > 1) {
    chosen = currentBehaviour;
  } else {
    const int32_t count = set->count;
    if ((aiFlags & kFinished) && currentBehaviour >= 0) {
      set->Start(currentBehaviour, 0);
      currentBehaviour = -1;
    }
    if (aiFlags & (kReselect | kFinished | kAllTriggers)) triggerTimer = 0;
    memory.Age(dt);

    if (int64_t(triggerTimer) > int64_t(dt)) {
      triggerTimer -= static_cast<int32_t>(dt);
    } else if (triggers && triggers->count > 0) {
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

    if (!(aiFlags & kReselect) && int64_t(behaviourDuration) > int64_t(dt)) {
      behaviourDuration -= static_cast<int32_t>(dt);
      chosen = currentBehaviour;
      decide = false;
    }
    if (decide) {
      if ((FixMath_Random() & 3) == 0) {
        const int16_t noise = (FixMath_Random() & 1) ? idleNoiseA : idleNoiseB;
        if (noise > 0) Status_Release(World_PlaySound(noise, position, 0x10000, 0x10000));
      }
      aiFlags &= ~kReselect;
      if (currentBehaviour >= 0) behaviourDuration = static_cast<int32_t>(set->Duration(currentBehaviour));
      int32_t best = 0;
      for (int32_t i = 2; i < count; ++i) {
        int32_t bonus = 0;
        int32_t score = 0;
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
  if (chosen >= set->count) chosen = -1;
  if (chosen != currentBehaviour) {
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
      behaviourDuration = 1000000;
    }
    behaviourTime = 0;
  }
  if (currentBehaviour >= 0) set->Run(currentBehaviour, dt);
  behaviourTime += dt;
}

// ---------------------------------------------------------------------------
// Sensing

void Creature::RateRemembered(DynamicObject*& attack, int32_t& attackValue, DynamicObject** flee, int32_t* fleeValue,
                              const ShortVector& centre, AiMemory& from) {
  const int64_t range = Squared(awareness);
  const Side* own = Side_Get(side);
  bool cleared = false;
  for (int32_t i = 0; i < from.count; ++i) {
    DynamicObject* o = from.GetObject(i);
    if (!o || o->lifeState <= 1) {
      from.ClearEntry(i);
      cleared = true;
      continue;
    }
    const Offset d = Between(centre, o->position);
    const int64_t d2 = d.x * d.x + d.z * d.z;
    if (d2 >= range || (own && own->wanted == o->handle)) continue;
    const int32_t prox = ProximityScore(static_cast<uint64_t>(d2));
    const AiMemory::Entry& e = from.entries[i];
    if (weapons) {
      const int32_t v = e.anger < kStrongFeeling ? Rated(e.anger, prox) : prox;
      if (v > attackValue && CanHarm(o)) {
        attackValue = v;
        attack = o;
      }
    }
    if (flee && fleeValue && e.fear < kStrongFeeling) {
      const int32_t v = Rated(e.fear, prox);
      if (v > *fleeValue) {
        *fleeValue = v;
        *flee = o;
      }
    }
  }
  if (cleared) from.Compact();
}

bool Creature::CheckThreats(TargetSlot*, ProximityScorer*) {
  DynamicObject* escorted = nullptr;
  const ShortVector centre = SenseCentre(escorted);
  DynamicObject* attack = nullptr;
  DynamicObject* flee = nullptr;
  int32_t attackValue = 0, fleeValue = 0;
  if (Creature* guarded = CreatureOf(escorted); guarded && guarded->memory.count > 0) {
    RateRemembered(attack, attackValue, nullptr, nullptr, centre, guarded->memory);
    attackValue = static_cast<int32_t>(attackValue + ((int64_t(attackValue) * escortZeal) >> 10));
  }
  if (memory.count > 0) RateRemembered(attack, attackValue, &flee, &fleeValue, centre, memory);
  const bool newAttack = attackRemembered.Set(attack, attackValue);
  const bool newFlee = fleeRemembered.Set(flee, fleeValue);
  return newAttack || newFlee;
}

bool Creature::ScanSurroundings(TargetSlot*, ProximityScorer*) {
  DynamicObject* escorted = nullptr;
  const ShortVector centre = SenseCentre(escorted);
  const int64_t range = Squared(awareness);
  Side* own = Side_Get(side);
  Offset sum{0, 0, 0};
  int64_t counted = 0;
  DynamicObject* attack = nullptr;
  DynamicObject* flee = nullptr;
  int32_t attackValue = 0, fleeValue = 0;
  ForEachPhysical([&](DynamicObject& o) {
    if (!Senseable(o)) return;
    const Offset d = Between(centre, o.position);
    const int64_t d2 = d.Squared();
    if (d2 >= range || !o.AsMobileObject()) return;
    if (o.side == side) {
      sum = {sum.x + d.x + o.velocity.x, sum.y + d.y + o.velocity.y, sum.z + d.z + o.velocity.z};
      ++counted;
      return;
    }
    if (o.side == 0) return;
    const int64_t prox = ProximityScore(static_cast<uint64_t>(d2));
    const bool armed = o.GetWeaponBank() != nullptr;
    if (weapons && own) {
      if (const uint32_t a = own->GetAttitude(&o)) {
        int64_t v = int64_t(a) * prox / 4;
        if (!armed) v /= 2;
        v |= 0xC000;
        if (o.lifeState > 1 && v > attackValue && own->wanted != o.handle && CanHarm(&o)) {
          attackValue = static_cast<int32_t>(std::min<int64_t>(v, INT32_MAX));
          attack = &o;
        }
      }
    }
    Side* theirs = Side_Get(o.side);
    const uint32_t a = theirs ? theirs->GetAttitude(this) : 0;
    int64_t v = int64_t(a) * prox / 4;
    if (!armed) v /= 4;
    if (v > fleeValue) {
      fleeValue = static_cast<int32_t>(std::min<int64_t>(v, INT32_MAX));
      flee = &o;
    }
  });

  ShortVector herdPoint{0, 0, 0};
  int32_t herdDesire = 0;
  if (counted > 1) {
    const Offset avg{sum.x / counted, sum.y / counted, sum.z / counted};
    const int64_t a2 = avg.Squared();
    if (a2 > 0x20000) {
      herdPoint = {Wrap16(position.x + avg.x), Wrap16(position.y + avg.y), Wrap16(position.z + avg.z)};
      herdDesire = static_cast<int32_t>(FixMath_Sqrt64(static_cast<uint64_t>(a2)));
    }
  }
  if (escorted) attackValue = static_cast<int32_t>(attackValue + ((int64_t(attackValue) * escortZeal) >> 10));
  const bool newAttack = attackSeen.Set(attack, attackValue);
  const bool newFlee = fleeSeen.Set(flee, fleeValue);
  const bool newHerd = herdCentre.SetPosition(herdDesire ? &herdPoint : nullptr, herdDesire);
  return newAttack || newFlee || newHerd;
}

void Creature::UpdateHerdCentre() {
  const int64_t range = Squared(awareness);
  Offset sum{0, 0, 0};
  int64_t counted = 0;
  ForEachPhysical([&](DynamicObject& o) {
    if (o.side != side || o.templateId != templateId || !Senseable(o)) return;
    const Offset d = Between(position, o.position);
    if (d.Squared() >= range) return;
    sum = {sum.x + d.x + o.velocity.x, sum.y + d.y + o.velocity.y, sum.z + d.z + o.velocity.z};
    ++counted;
  });
  if (counted > 1) {
    const Offset avg{sum.x / counted, sum.y / counted, sum.z / counted};
    const int64_t a2 = avg.Squared();
    if (a2 < range && a2 > 0x20000) {
      const ShortVector point{Wrap16(position.x + avg.x), Wrap16(position.y + avg.y), Wrap16(position.z + avg.z)};
      herdCentre.SetPosition(&point, static_cast<int32_t>(FixMath_Sqrt64(static_cast<uint64_t>(a2))));
      return;
    }
  }
  herdCentre.Clear();
}

bool Creature::FindTrailNode(TargetSlot* slot, ProximityScorer*) {
  if (!slot) return false;
  // The distances and their jitter are summed in 64 bits: a node far off
  // wraps no sum below the range.
  int64_t best = Squared(awareness);
  PathNode* candidate = nullptr;
  for (PathGroup* group = PathGroup_First(); group; group = group->GetNext()) {
    PathNode* first = group->First();
    if (!first || (first->flags & (1u << 4))) continue;
    const bool everyNode = group->flags & kPathFlag5;
    for (PathNode* node = first; node; node = everyNode ? node->GetNextNoWrap() : nullptr) {
      const int64_t d = Between(position, node->position).Squared() + FixMath_Random();
      if (d < best) {
        best = d;
        if (d != 0) candidate = node;
      }
    }
  }
  if (!candidate) {
    slot->Clear();
    return false;
  }
  return slot->SetPointer(candidate, ProximityScore(static_cast<uint64_t>(best)));
}

bool Creature::TargetPlayerVehicle(TargetSlot* slot, ProximityScorer* scorer) {
  if (!slot) return false;
  ObjectPlayer* player = Player_Hooks.first ? Player_Hooks.first() : nullptr;
  DynamicObject* vehicle = player ? player->GetCurrentObject() : nullptr;
  if (vehicle) {
    const int64_t d2 = Between(position, vehicle->position).Squared();
    if (d2 < Squared(awareness)) {
      const auto squared = static_cast<uint64_t>(d2);
      return slot->Set(vehicle, scorer ? scorer->Score(vehicle, squared) : ProximityScore(squared));
    }
  }
  slot->Clear();
  return false;
}

// ---------------------------------------------------------------------------
// Ground and flying creatures

GroundCreature::GroundCreature() = default;
GroundCreature::~GroundCreature() = default;

void GroundCreature::OnDamagedTarget(DynamicObject* object) {
  if (!obstacles || !target || !object || target->GetObject() != object) return;
  pauseTime = 3000;
  obstacles->timeNearTarget = 0;
}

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
    drownTime = static_cast<uint16_t>(std::max<int64_t>(0, int64_t(drownTime) - (dt >> 9)));
    return;
  }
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
  flags &= ~kFlagClear;
  approachDistance = 0;
  groundClearance = 200;
  heightMargin = 150;
  avoidGround = 1;
}

bool FlyingCreature::BeginFlight(uint32_t dt, int32_t lead, int32_t rise, bool leadEngaged, Heading& heading) {
  if (wakeDelay < 0) return false;
  if (wakeDelay > 0) {
    wakeDelay = static_cast<int32_t>(std::max<int64_t>(int64_t(wakeDelay) - dt, 0));
    IntegrateMotion(dt, 31);
    return false;
  }
  UpdateBurning(dt);
  if (weapons) weapons->Update(dt);
  Think(dt);

  heading = {position, 0};
  if (target) {
    targetState = target->Refresh();
    ShortVector aim = target->GetPosition();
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
  const int64_t n = s > 512 ? s >> 8 : 2;
  const int64_t r = (n + 1) * 128;
  const int32_t cx = position.x + velocity.x / 2, cz = position.z + velocity.z / 2;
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
  if (key > 22) return false;
  return Creature::SetProperty(key, value);
}

// ---------------------------------------------------------------------------
// The factory's makers of the families this module holds.

void CreatureBase_RegisterTypes() {
  ObjectTypeTable[kBlastCreatureType - 1] = &BlastCreature_Create;
  ObjectTypeTable[kWorkerCreatureType - 1] = &WorkerCreature_Create;
  ObjectTypeTable[kPostedWorkerCreatureType - 1] = &PostedWorkerCreature_Create;
  ObjectTypeTable[kLanderCreatureType - 1] = &LanderCreature_Create;
  ObjectTypeTable[kFlockCreatureType - 1] = &FlockCreature_Create;
  ObjectTypeTable[kHoverCreatureType - 1] = &HoverCreature_Create;
  ObjectTypeTable[kGlowHoverCreatureType - 1] = &GlowHoverCreature_Create;
  ObjectTypeTable[kBobHoverCreatureType - 1] = &BobHoverCreature_Create;
  Catchers_RegisterTypes();
  ObjectTypeTable[kTurretCreatureType - 1] = &TurretCreature_Create;
}

// ---------------------------------------------------------------------------
// The module: the object room's creature hooks reach the creatures while it
// is open.

namespace {

constexpr CreatureHooks kCreatureHooks{
    +[](Creature* c, ObjectHandle attacker, int32_t anger, int32_t fear) { return c->Alert(attacker, anger, fear); },
    +[](Creature* c, ObjectHandle object) { c->RequestEscort(object); },
    +[](Creature* c, DynamicObject* object) { c->OnDamagedTarget(object); },
    +[](const Creature* c) { return c->engaged != 0; },
};

Status CreatureBase_Open() {
  Creature_Hooks = kCreatureHooks;
  return nullptr;
}

void CreatureBase_Close() { Creature_Hooks = Creature_NoHooks; }

}  // namespace

DEFINE_MODULE(CreatureBaseModule, {CreatureBase_Open, CreatureBase_Close}, {TaskLoopModule_Open, TaskLoopModule_Close},
              {GameClockModule_Open, GameClockModule_Close})
