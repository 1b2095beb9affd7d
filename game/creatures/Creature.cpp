#include "game/creatures/Creature.h"

#include "game/base/GameClock.h"
#include "game/creatures/NavGrid.h"
#include "game/objects/AiTarget.h"
#include "kit/core/FixMath.h"
#include "kit/core/TaskLoop.h"

TargetSlot::~TargetSlot() { Clear(); }
bool TargetSlot::Set(DynamicObject*, int32_t) { return false; }
bool TargetSlot::SetPosition(const ShortVector*, int32_t) { return false; }
bool TargetSlot::SetPointer(PathNode*, int32_t) { return false; }
void TargetSlot::Clear() {
  AiTarget_Delete(target);
  target = nullptr;
  desire = 0;
}

uint32_t Behaviour_NormalDuration() { return 0; }
uint32_t Behaviour_ShortDuration() { return 0; }
uint32_t Behaviour_HomeDuration() { return 0; }

int32_t BehaviourSet::Score(int32_t i, uint32_t isCurrent, int32_t bonus) {
  return list[i]->Score(*creature, isCurrent, bonus);
}
void BehaviourSet::Start(int32_t i, uint8_t on) { list[i]->Start(*creature, on); }
void BehaviourSet::Run(int32_t i, uint32_t dt) { list[i]->Run(*creature, dt); }
uint32_t BehaviourSet::Duration(int32_t i) { return i < 0 ? Behaviour_NormalDuration() : list[i]->Duration(); }

bool TriggerList::Evaluate(int32_t) { return false; }

Creature::Creature() = default;
Creature::~Creature() = default;
bool Creature::Validate() { return MobileObject::Validate(); }
bool Creature::SetProperty(uint32_t key, ByteReader& value) { return MobileObject::SetProperty(key, value); }
void Creature::OnActivate() { MobileObject::OnActivate(); }
void Creature::OnCollide(DynamicObject* other, const ShortVector& a, const ShortVector& b) {
  MobileObject::OnCollide(other, a, b);
}
void Creature::Die(ObjectHandle attacker) { MobileObject::Die(attacker); }
void Creature::TakeDamage(int16_t amount, const DamageRecord* record, ObjectHandle attacker) {
  MobileObject::TakeDamage(amount, record, attacker);
}
bool Creature::Alert(ObjectHandle, int32_t, int32_t) { return false; }
bool Creature::CheckThreats(TargetSlot*, ProximityScorer*) { return false; }
bool Creature::ScanSurroundings(TargetSlot*, ProximityScorer*) { return false; }
void Creature::OnBehaviourChange() {}
void Creature::SelectBehaviour(uint32_t, BehaviourSet*, TriggerList*) {}
void Creature::RateRemembered(DynamicObject*&, int32_t&, DynamicObject**, int32_t*, const ShortVector&, AiMemory&) {}
void Creature::UpdateHerdCentre() {}
bool Creature::FindTrailNode(TargetSlot*, ProximityScorer*) { return false; }
bool Creature::TargetPlayerVehicle(TargetSlot*, ProximityScorer*) { return false; }
void Creature::AlertKin(ObjectHandle, int32_t, int32_t) {}
void Creature::RequestEscort(ObjectHandle) {}
bool Creature::CanHarm(DynamicObject*) { return false; }
ShortVector Creature::SenseCentre(DynamicObject*& escorted) {
  escorted = nullptr;
  return position;
}

GroundCreature::GroundCreature() = default;
GroundCreature::~GroundCreature() = default;
void GroundCreature::OnDamagedTarget(DynamicObject*) {}
void GroundCreature::CheckDrowning(uint32_t) {}

bool FlyingCreature::SetProperty(uint32_t key, ByteReader& value) { return Creature::SetProperty(key, value); }

DEFINE_MODULE(CreatureBaseModule, {Module_NoInit, Noop}, {TaskLoopModule_Open, TaskLoopModule_Close},
              {GameClockModule_Open, GameClockModule_Close})
