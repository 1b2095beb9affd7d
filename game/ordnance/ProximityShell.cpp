/*
 * Locks on a hostile object and sets detonate once the squared distance to it starts to grow while
 * the shell is armed. Update runs the cycle of arming, searching through Score and comparing
 * distances, and then passes the step to Shell. The target object belongs to the shell, which
 * deletes it before each fresh look and in the destructor.
 */
#include "game/ordnance/ProximityShell.h"

#include "game/navigation/ObjectAiTarget.h"
#include "game/objects/WorldServices.h"

namespace {

// The difference is cut to 16 bits so that it wraps as positions do: from 32000 to -32000 is 1536,
// not -64000.
int64_t Diff(int16_t a, int16_t b) { return static_cast<int16_t>(a - b); }

}  // namespace

ProximityShell::ProximityShell() { armed = 0; }

ProximityShell::~ProximityShell() { AiTarget_Delete(target); }

void ProximityShell::LoadTemplate(const PlaceParams& params, ByteReader& data) {
  Shell::LoadTemplate(params, data);
  data.Seek(88);
  flat = data.U32() != 0;
  range = data.U32();
  if (!flat) burstTemplate = 55;
}

uint64_t ProximityShell::SquaredDistanceTo(const DynamicObject& o) const {
  const int64_t dx = Diff(o.position.x, position.x), dz = Diff(o.position.z, position.z);
  const int64_t dy = flat ? 0 : Diff(o.position.y, position.y);
  return static_cast<uint64_t>(dx * dx + dy * dy + dz * dz);
}

// The distance handed in is ignored because a flat shell measures without height. An object 300
// away scores 2147483647 - 90000 = 2147393647, and one too far for that subtraction still gets 1,
// since 0 means refused.
uint32_t ProximityShell::Score(DynamicObject* o, uint32_t) {
  if (o->lifeState < 2 || o->handle == parent || o->side == side || o->side == 0 || o->side == 1) return 0;
  const uint64_t d = SquaredDistanceTo(*o);
  if (d >= SquaredRange()) return 0;
  return d < 0x7FFFFFFF ? static_cast<uint32_t>(0x7FFFFFFF - d) : 1;
}

void ProximityShell::Update(uint32_t dt) {
  // After the blast the life field counts the after-bursts: no more looking.
  if (lifeState == 0) {
    Shell::Update(dt);
    return;
  }
  // Refilling the life at 1000 is what keeps the shell from running out. Without a target the
  // search below repeats at every update, not just after a refill.
  if (life <= 1000) {
    life = 2000;
    armed = 1;
    lastSquaredDistance = 0;
    AiTarget_Delete(target);
    target = nullptr;
  }
  if (!target) {
    ObjectSearch search;
    search.origin = this;
    search.requiredFlags = kFlagCollidable | kFlagLiveTarget;
    search.squaredRadius = 2000u * 2000u;
    search.Run(*this);
    if (search.best) {
      target = new ObjectAiTarget(search.best->handle);
      lastSquaredDistance = SquaredDistanceTo(*search.best);
    }
  } else if (lastSquaredDistance < SquaredRange()) {
    target->Refresh();
    // A target that is gone keeps its last distance until the next look.
    if (DynamicObject* o = target->GetObject()) {
      const uint64_t d = SquaredDistanceTo(*o);
      // With squared distances of 90000, 88000 and 89000 the third sets detonate. An equal
      // distance is merely stored, and so is a greater one while the shell is unarmed.
      if (d > lastSquaredDistance && armed)
        detonate = 1;  // it has begun to move away
      else
        lastSquaredDistance = d;
    }
  }
  Shell::Update(dt);
}

void ProximityShell::Remove(ObjectHandle attacker, const DamageRecord* record) {
  const bool own = !(flags & kFlagGhost);
  if (flat) {
    burstTemplate = 58;
    SpawnDetonation();
    burstTemplate = 56;
    if (own) {
      const ShortVector above{position.x, static_cast<int16_t>(static_cast<uint16_t>(position.y + 1500)), position.z};
      World_Services.explode(blast, above, parent, true);
    }
  }
  // The owner's machine reports its own shell.
  if (own) SignalHandle(parent, 0, flat ? 19 : 17, 0);
  Shell::Remove(attacker, record);
}
