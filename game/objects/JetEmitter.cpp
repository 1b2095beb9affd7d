/*
 * Runs three effects that find their owner or sender anew by handle or signal. A jet collects hits
 * in HandleSignal and applies them in Update, while Draw places and aims it through Follow; its
 * bursts use that last place and aim. An explosive body heals each update and detonates in Die. A
 * drop beam copies its owner's place while it grows, then goes.
 */
#include "game/objects/JetEmitter.h"

#include <algorithm>

#include "game/objects/AiTarget.h"
#include "game/objects/MobileObject.h"
#include "game/objects/ObjectFactory.h"
#include "game/objects/ObjectUpdate.h"
#include "game/objects/Particle.h"
#include "game/objects/WeaponBank.h"
#include "game/objects/WorldServices.h"
#include "kit/Windows/Net/Net.h"
#include "kit/core/FixMath.h"

namespace {
constexpr uint32_t kNetMsgDropBeam = 25;
}

void JetEmitter::LoadTemplate(const PlaceParams& params, ByteReader& data) {
  Place(params);
  ReadTemplate(data);
  damageAmount = static_cast<int16_t>(data.U16());
}

void JetEmitter::Update(uint32_t dt) {
  // This test also keeps the subtraction below from wrapping: with 16,000 left and a step of
  // 20,000 the jet ends here.
  if (life <= dt) {
    life = 0;
    Kill();
    return;
  }
  life -= dt;
  UpdateGhost(dt);
  DynamicObject* owner = GameObject_FromHandle(parent);
  if (!owner) {
    Kill();
    return;
  }
  if (pendingHits == 0) return;
  MobileObject* mobile = owner->AsMobileObject();
  AiTarget* target = mobile ? mobile->GetAiTarget() : nullptr;
  // The hits stay pending while there is no target, and land together once one is found.
  if (!target) return;
  const DamageRecord hit{damageAmount, damageKind, 0};
  for (uint32_t i = 0; i < pendingHits; ++i) World_Services.applyHit(hit, *target, owner->handle);
  pendingHits = 0;
}

void JetEmitter::Follow() {
  DynamicObject* o = GameObject_FromHandle(parent);
  MobileObject* owner = o ? o->AsMobileObject() : nullptr;
  if (!owner) return;
  if (WeaponBank* bank = owner->GetWeaponBank()) position = bank->GetMountPosition(1, mount, owner);
  if (AiTarget* target = owner->GetAiTarget()) {
    // The target is refreshed before its position is read, and the jet's own position is set
    // above, because the aim is the difference of the two.
    target->Refresh();
    const ShortVector& p = target->GetPosition();
    aim = {static_cast<int16_t>(p.x - position.x), static_cast<int16_t>(p.y - position.y),
           static_cast<int16_t>(p.z - position.z)};
  } else {
    const FloatVector& f = owner->matrix.row[2];
    aim = {static_cast<int16_t>(f.x * 2000.0f), static_cast<int16_t>(f.y * 2000.0f),
           static_cast<int16_t>(f.z * 2000.0f)};
  }
}

void JetEmitter::Draw(RenderView& view) {
  if (NetSessionActive && (flags & kFlagGhost)) return;
  // This comes before the graphic test, so a jet without a graphic still gets the place and aim
  // its bursts need.
  Follow();
  if (graphicId != kNoGraphic) DynamicObject::Draw(view);
}

void JetEmitter::UpdateGhost(uint32_t) {
  if (FixMath_Random() % 3 != 0) return;
  FloatVector d;
  d.SetNormalised(aim.x, aim.y, aim.z);
  d.NormaliseQuantised();
  const ShortVector v{static_cast<int16_t>(d.x * 3000.0f), static_cast<int16_t>(d.y * 3000.0f),
                      static_cast<int16_t>(d.z * 3000.0f)};
  Particle_SpawnBurst(5, position, &v, 0);
}

int32_t JetEmitter::HandleSignal(DynamicObject*, uint32_t, int32_t code, intptr_t) {
  if (code != 1 && code != 2) return 0;
  life = kJetLife;
  if (code == 2) ++pendingHits;
  return 1;
}

void ExplosiveBody::Update(uint32_t dt) {
  IntegrateMotion(dt, 13);
  // Earlier damage is wiped before the fire has its turn; healing after UpdateBurning would undo
  // what the fire takes.
  hitPoints = maxHitPoints;
  UpdateBurning(dt);
}

int32_t ExplosiveBody::HandleSignal(DynamicObject* sender, uint32_t, int32_t code, intptr_t) {
  if (code != 5) return 0;
  Destroy();
  if (sender && sender->templateId == 14) sender->Destroy();
  return 0;
}

void ExplosiveBody::Die(ObjectHandle) {
  // The owner's child reaches the other machines as an object of its own.
  if (!(flags & kFlagGhost)) SpawnChild(nullptr, 54, nullptr);
  Particle_BurstFromRecord({16, position, 20, 1, 1, 1, 8, 0});
  Broadcast(2000, 12, 2000);
  Kill();
}

void DropBeam::Update(uint32_t dt) {
  DynamicObject* o = GameObject_FromHandle(owner);
  if (!o) {
    Kill();
    return;
  }
  position = o->position;
  matrix = o->matrix;
  // A step of 0 only places the beam, which DropBeam_Create relies on.
  if (dt == 0) return;
  // A quarter of the step is added, so 20,000 µs raise the level by 5,000.
  level = std::min<uint32_t>(level + (dt >> 2), 0x10000);
  if (level >= 0x10000) {
    level = 65535;
    Kill();
  }
}

DropBeam* DropBeam_Create(DynamicObject* owner) {
  if (!owner) return nullptr;
  // A remote copy sends nothing, or the machines would answer each other's beams with new
  // messages.
  if (NetSessionActive && !(owner->flags & kFlagGhost)) NetMsg_SendHandle(kNetMsgDropBeam, owner->handle);
  auto* beam = new DropBeam;
  if (!ObjectFactory_InitObject(beam, 130, nullptr, kCreateLocal)) {
    delete beam;
    return nullptr;
  }
  beam->owner = owner->handle;
  // The owner must be set first, as Update would otherwise kill the beam.
  beam->Update(0);
  return beam;
}
