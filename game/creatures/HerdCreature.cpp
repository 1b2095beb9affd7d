#include "game/creatures/HerdCreature.h"

#include "kit/core/Catch.h"
#include "kit/core/Memory.h"
#include "kit/model/ModelVertices.h"

HerdCreature::HerdCreature() = default;
HerdCreature::~HerdCreature() = default;

void HerdCreature::LoadTemplate(const PlaceParams& params, ByteReader& data) {
  MobileObject::LoadTemplate(params, data);
  ReadTemplate(data);
}
void HerdCreature::ReadTemplate(ByteReader&) {}
bool HerdCreature::SetProperty(uint32_t key, ByteReader& value) { return Creature::SetProperty(key, value); }
void HerdCreature::OnCreated() { DynamicObject::OnCreated(); }
void HerdCreature::Update(uint32_t dt) { DynamicObject::Update(dt); }
void HerdCreature::UpdateControlled(uint32_t dt, const void*) { Update(dt); }
bool HerdCreature::OnContact(DynamicObject*) { return false; }
void HerdCreature::Think(uint32_t) {}
void HerdCreature::DeadRun(uint32_t) {}
void HerdCreature::DeadStart(uint8_t on) { Creature::DeadStart(on); }
int32_t HerdCreature::TrailDesire(uint32_t isCurrent) { return Creature::TrailDesire(isCurrent); }
void HerdCreature::OnBehaviourChange() { Creature::OnBehaviourChange(); }
int32_t HerdCreature::RandomScoreBonus() { return 0; }
void HerdCreature::ReactToAttack() {}
void HerdCreature::Move(uint32_t, const SteerCommand&) {}
void HerdCreature::DeathStage(uint8_t) {}
void HerdCreature::ChooseAiProfile() {}
void HerdCreature::SetAiProfile(uint32_t) {}
void HerdCreature::ShowDeadGraphic() {}

void HerdCreature_RegisterTypes() {}

DEFINE_MODULE(HerdCreatureModule, {Module_NoInit, Noop}, {MemoryModule_Open, MemoryModule_Close},
              {CatchModule_Open, CatchModule_Close}, {ModelPrimsModule_Open, ModelPrimsModule_Close})
