/*
 * A charge that lies inert until a signal arms it: Update hands the step to Projectile only while
 * armed is set. Taking control resets that state and makes the taker its parent, the handle by
 * which HandleSignal later recognises its owner.
 */
#include "game/ordnance/PlantedCharge.h"

#include <algorithm>

#include "game/objects/ObjectPlayer.h"
#include "kit/Windows/Net/Net.h"

namespace {

// The life has 16 bits and the fuse 32, so a fuse of 70000 is held at 65535 instead of wrapping to
// 4464.
uint16_t LifeOf(uint32_t fuse) { return static_cast<uint16_t>(std::min<uint32_t>(fuse, 0xFFFF)); }

}  // namespace

PlantedCharge::PlantedCharge() { armed = 0; }

bool PlantedCharge::SetProperty(uint32_t key, ByteReader& value) {
  if (key < 16) return DynamicObject::SetProperty(key, value);
  if (key != 16) return false;
  fuse = value.U32();
  life = LifeOf(fuse);
  return true;
}

void PlantedCharge::LoadTemplate(const PlaceParams& params, ByteReader& data) {
  Projectile::LoadTemplate(params, data);
  PlaceOnGround();
}

void PlantedCharge::Update(uint32_t dt) {
  if (armed) Projectile::Update(dt);
}

bool PlantedCharge::TakeControl(bool take, ObjectHandle by, uint32_t* saved) {
  if (!take) {
    // The carrier's player, before the let-go forgets the carrier.
    if (ObjectPlayer* player = Player_Hooks.findByObject(controller)) player->ShowHintOnce(25, false);
    return DynamicObject::TakeControl(false, by, saved);
  }
  // A refused take leaves armed, life and parent as they were.
  if (!DynamicObject::TakeControl(true, by, saved)) return false;
  armed = 0;
  life = LifeOf(fuse);
  parent = by;
  dirtyMask |= 0x4;
  if (ObjectPlayer* player = Player_Hooks.findByObject(by)) player->ShowHintOnce(26, false);
  return true;
}

int32_t PlantedCharge::HandleSignal(DynamicObject* sender, uint32_t, int32_t code, intptr_t) {
  // A live sender of signal 10 that is not the parent matches neither branch and is ignored.
  const bool fromOwner = code == 10 && sender && sender->lifeState == 3 && sender->handle == parent;
  if (code == 9 || fromOwner) {
    if (!(flags & kFlagUnderControl)) {
      armed = 1;
      life = 0;
    }
  } else if (code == 10 && (!sender || sender->lifeState != 3)) {
    if (NetSessionActive) Kill();
  }
  return 0;
}

void PlantedCharge::Remove(ObjectHandle attacker, const DamageRecord* record) {
  // This has to come first, since Projectile::Remove ends in Kill.
  SpawnDetonation();
  Projectile::Remove(attacker, record);
}
