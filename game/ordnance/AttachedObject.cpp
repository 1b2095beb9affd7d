/*
 * Lets one object stand in for another, and keeps an oriented box clear of projectiles.
 * AttachedObject_AttachTo creates the proxy and links it through parent; its first Update saves
 * the taken object's flags and pulls it out of the lists, later ones copy the proxy's position
 * onto it, Draw borrows it for one call, and OnDestroy hands flags and lists back. time separates
 * the two phases: 0 means nothing has been taken yet. The block zone gets its half sizes from
 * template and properties, derives reach and markers from them in OnCreated, and tests projectiles
 * against the box in Update.
 */
#include "game/ordnance/AttachedObject.h"

#include <algorithm>
#include <cstdlib>

#include "game/landscape/Landscape.h"
#include "game/landscape/Map.h"
#include "game/objects/ObjectFactory.h"
#include "game/objects/ObjectManager.h"
#include "game/objects/Particle.h"
#include "kit/core/FixMath.h"

namespace {

// What the take clears on the taken object: collidable, a live target,
// present.
constexpr uint32_t kTakenBits = kFlagCollidable | kFlagLiveTarget | kFlagPresent;
// Masked out of the saved flags on return, because the list setters in OnDestroy put the object
// back.
constexpr uint32_t kListBits = kFlagInDrawList | kFlagInUpdateList;
constexpr uint32_t kFlagWoken = 1u << 22;

// v held within plus or minus the half size.
int64_t Press(int64_t v, int16_t half) {
  // Widened before the absolute value, so a half of -32768 gives 32768 and the clamp bounds stay
  // in order.
  const int64_t h = std::abs(int32_t(half));
  return std::clamp<int64_t>(v, -h, h);
}

}  // namespace

// The proxies spawn the particle kinds' sprites.
DEFINE_MODULE(AttachedObjectModule, {Module_NoInit, Noop}, {ParticleModule_Open, ParticleModule_Close})

// ---------------------------------------------------------------------------
// The proxy body

void AttachedObject::Update(uint32_t dt) {
  DynamicObject* taken = GameObject_FromHandle(parent);
  if (!taken) {
    Kill();
    return;
  }
  // The take. The flags are saved before they are altered, since OnDestroy restores from that
  // copy. time becomes 1 even for a dt of 0, so the take runs once and OnDestroy knows there is
  // something to return.
  if (time == 0) {
    graphicId = taken->graphicId;
    dirtyMask |= 0x100;
    ResolveGraphic();
    takenFlags = taken->flags;
    taken->SetInDrawList(false);
    taken->SetInUpdateList(false);
    taken->WriteFlags(taken->flags & ~kTakenBits);
    // The proxy adopts the present bit the object had, which decides below whether the ground
    // holds it up, and is no live target itself.
    WriteFlags(((flags & ~kFlagPresent) | (takenFlags & kFlagPresent)) & ~kFlagLiveTarget);
    time = 1;
    return;
  }
  time += dt;
  if (!(flags & kFlagPresent)) {
    const int16_t ground = Landscape_GetHeight(Landscape_CurrentMap(), position.x, position.z);
    if (position.y < ground) {
      position.y = ground;
      if (velocity.y < 0) velocity.y = 0;
    }
  }
  taken->position = position;
  // A change of position restarts the stillness count until time reaches kProxyLongest. From then
  // on motion no longer resets it, so a proxy pushed without pause ends 500000 µs later.
  if (position.x != lastPosition.x || position.y != lastPosition.y || position.z != lastPosition.z) {
    lastPosition = position;
    Particle_SpawnCountdown(1, position);
    Particle_SpawnPlain(2, position);
    if (time < kProxyLongest) {
      stillTime = 0;
      return;
    }
  } else {
    Particle_SpawnCountdown(0, position);
  }
  if (stillTime < kProxyStill) stillTime += dt;
  if (stillTime >= kProxyStill) Kill();
}

void AttachedObject::Draw(RenderView& view) {
  DynamicObject* taken = GameObject_FromHandle(parent);
  if (!taken) {
    Kill();
    return;
  }
  // The object's own position is put back after drawing, and it is in the draw list only for the
  // length of this call.
  const ShortVector kept = taken->position;
  taken->position = position;
  taken->SetInDrawList(true);
  taken->Draw(view);
  taken->SetInDrawList(false);
  taken->position = kept;
}

void AttachedObject::OnDestroy() {
  // A proxy gone before its take has nothing to give back.
  DynamicObject* taken = time ? GameObject_FromHandle(parent) : nullptr;
  if (taken) {
    taken->WriteFlags((takenFlags & ~kListBits) | kFlagWoken);
    taken->SetInDrawList(true);
    taken->SetInUpdateList(true);
  }
  DynamicObject::OnDestroy();
}

int32_t AttachedObject::HandleSignal(DynamicObject*, uint32_t, int32_t code, intptr_t value) {
  if (code == 5 && value) {
    // value carries a pointer to the vector, which is read here and not kept.
    const auto* by = reinterpret_cast<const ShortVector*>(value);
    position = {Wrap16(position.x + by->x), Wrap16(position.y + by->y), Wrap16(position.z + by->z)};
  }
  return 0;
}

void AttachedObject_AttachTo(DynamicObject* object) {
  if (!object) return;
  const int16_t at[3] = {object->position.x, object->position.y, object->position.z};
  GameObject* made = ObjectFactory_Create(kProxyTemplate, nullptr, at, nullptr, -1, kCreateLocal, NoObjectHandle);
  DynamicObject* proxy = made ? made->AsDynamic() : nullptr;
  if (!proxy) return;
  proxy->controller = object->controller;
  // Has to be set before the Update(0) below: that call does the take, and without a parent to
  // resolve it would kill the proxy.
  proxy->parent = object->handle;
  proxy->dirtyMask |= 0x4;
  proxy->side = object->side;
  proxy->dirtyMask |= 0x2;
  proxy->Update(0);
}

// ---------------------------------------------------------------------------
// The projectile block zone

bool ProjectileBlockZone::SetProperty(uint32_t key, ByteReader& value) {
  switch (key) {
    case 16:
      halfWidth = static_cast<int16_t>(value.I16() / 2);
      return true;
    case 17:
      halfDepth = static_cast<int16_t>(value.I16() / 2);
      return true;
    case 18:
      halfHeight = value.I16();
      return true;
    default:
      return key < 16 && DynamicObject::SetProperty(key, value);
  }
}

void ProjectileBlockZone::LoadTemplate(const PlaceParams& params, ByteReader& data) {
  Place(params);
  ReadTemplate(data);
  halfHeight = data.I16();
  // The half height fills only two of the four bytes from 68, so the reader is moved on to the
  // width.
  data.Seek(72);
  halfWidth = static_cast<int16_t>(data.U32() / 2);
  halfDepth = static_cast<int16_t>(data.U16() / 2);
  scale = static_cast<uint16_t>(halfWidth);
}

// Works out everything that depends on the half sizes, so they must be final by now. Halves of
// 3000 and 4000 give a marker radius of 5000 and 7000 / 800 = 8 markers. A sum below 800 gives
// none, and the loop in Draw that divides by the count does not run.
void ProjectileBlockZone::OnCreated() {
  // Each square is below 2^30, their sum below 2^32: kept in 64 bits.
  const uint64_t w2 = uint64_t(int64_t(halfWidth) * halfWidth), d2 = uint64_t(int64_t(halfDepth) * halfDepth);
  const uint64_t h2 = uint64_t(int64_t(halfHeight) * halfHeight);
  radiusSquared = static_cast<uint32_t>(w2 + h2 + d2);
  scale = static_cast<uint16_t>(FixMath_Sqrt64(w2 + h2 + d2));
  markerRadius = static_cast<uint32_t>(FixMath_Sqrt64(w2 + d2));
  markerCount = (int32_t(halfWidth) + halfDepth) / 800;
  DynamicObject::OnCreated();
}

// The sphere through the corners rejects distant points before the rotation is needed. The offset
// runs from the point to the centre, which does not matter as only absolute values are compared. A
// point exactly on a face is outside.
bool ProjectileBlockZone::Contains(const ShortVector& p) const {
  const IntVector d{Wrap16(position.x - p.x), Wrap16(position.y - p.y), Wrap16(position.z - p.z)};
  const uint64_t q = uint64_t(int64_t(d.x) * d.x + int64_t(d.y) * d.y + int64_t(d.z) * d.z);
  if (q >= radiusSquared) return false;
  IntVector l;
  MulIntVector(l, d);
  return std::abs(l.z) < halfDepth && std::abs(l.x) < halfWidth && std::abs(l.y) < halfHeight;
}

void ProjectileBlockZone::Update(uint32_t dt) {
  // A full turn is 65536 phase units, so the markers go round in about 4.2 seconds.
  markerPhase += dt >> 6;
  // The counter starts at 0, so switchedOn is needed to tell a zone never switched from one
  // counted back down.
  if (switchedOn && switchCounter == 0) {
    Destroy();
    return;
  }
  ObjectManager* m = ObjectManager_Current();
  if (!m) return;
  // A projectile's blast may end other objects while the walk goes on.
  ObjectList_WalkSafely(m->physical, [this](void* owner) {
    DynamicObject* o = static_cast<GameObject*>(owner)->AsDynamic();
    if (o && o->AsProjectile() && Contains(o->position)) o->Destroy();
  });
}

void ProjectileBlockZone::Draw(RenderView&) {
  const uint8_t* map = Landscape_CurrentMap();
  const int64_t r = markerRadius;
  for (int32_t i = 0; i < markerCount; ++i) {
    const int32_t a = static_cast<int32_t>(static_cast<uint32_t>(int64_t(i) * 65536 / markerCount) + markerPhase);
    // The circle runs through the box's corners and bulges past its sides: with a half depth of
    // 4000 and a radius of 5000, a point at z 5000 is pressed back to 4000.
    const int64_t x = Press((r * SineTable_Lookup(a)) >> 15, halfWidth);
    const int64_t z = Press((r * SineTable_Lookup(a + 0x4000)) >> 15, halfDepth);
    IntVector world;
    // From the zone's axes back to the world's, the reverse of Contains. The height then comes
    // from the ground, not from the box.
    TransposeMulIntVector(world, {static_cast<int32_t>(x), 0, static_cast<int32_t>(z)});
    const int16_t px = Wrap16(position.x + world.x), pz = Wrap16(position.z + world.z);
    Particle_SpawnPlain(2, {px, Wrap16(Landscape_GetHeight(map, px, pz) + 50), pz});
  }
}

int32_t ProjectileBlockZone::HandleSignal(DynamicObject*, uint32_t, int32_t code, intptr_t) {
  if (code == 7) {
    switchedOn = 1;
    ++switchCounter;
  } else if (code == 8) {
    --switchCounter;
  }
  return 0;
}
