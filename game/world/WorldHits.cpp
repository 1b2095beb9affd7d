// The world's hits, blasts and the debug command that hands out every
// item.
#include "game/world/World.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "game/landscape/Furniture.h"
#include "game/landscape/LandscapeLevel.h"
#include "game/landscape/Map.h"
#include "game/machines/ItemStation.h"
#include "game/machines/Pickup.h"
#include "game/multiplayer/Multiplayer.h"
#include "game/objects/AiTarget.h"
#include "game/objects/DynamicObject.h"
#include "game/objects/ObjectSearch.h"
#include "game/objects/Particle.h"
#include "game/player/PlayerController.h"
#include "game/player/PlayerVehicle.h"
#include "kit/Windows/Net/Net.h"
#include "kit/core/FixMath.h"

// ---------------------------------------------------------------------------
// Hits, blasts and the debug command

namespace {
uint32_t Rand() { return static_cast<uint32_t>(FixMath_Random()); }
}  // namespace

// The shot is counted as fired before the target is looked at, so one that only meets the ground
// counts too. What follows depends on the target's kind: an object takes the damage and is counted
// as a hit, a point on furniture passes the damage to the landscape, and any other kind only
// throws up particles.
void World_ApplyHit(const DamageRecord& damage, AiTarget& target, ObjectHandle attacker) {
  // Without a world the damage and the particles still happen; only the counting is left out.
  World* world = CurrentWorld;
  if (world) world->level.stats->CountFired(0);
  if (target.kind == kAiTargetObject) {
    // The target's object may be gone by now. Then there is no particle, no damage and no counted
    // hit.
    if (DynamicObject* object = target.GetObject()) {
      Particle_Spawn(2, target.position, {0, 0, 0});
      object->ApplyDamage(damage, attacker);
      DynamicObject* by = GameObject_FromHandle(attacker);
      // An attacker that no longer resolves to an object is counted under side kind 2.
      if (world) world->level.stats->CountHit(object->GetSideKind(), by ? by->GetSideKind() : 2);
    }
  } else if (target.kind == kAiTargetPosition) {  // a point on furniture
    Particle_Spawn(2, target.position, {0, 0, 0});
    Landscape_HitFurniture(target.position.x, target.position.z, damage);
  } else {
    int32_t surface = 0;
    // Bits 8 and 9 of the map cell choose one of four surface entries: a cell of 0x0213 gives 2.
    // With no map loaded the surface stays 0.
    if (const uint8_t* map = Landscape_CurrentMap())
      surface = LandscapeLevel.surfaceTable[(LandscapeMap_Cell(map, target.position.x, target.position.z) >> 8) & 3];
    Particle_SpawnScattered(target.position, Particle_MapKind(surface), 256);
    // Two random bits are tested, so about one ground hit in four also gets the particle that
    // objects and furniture get.
    if ((Rand() & 3) == 0) Particle_Spawn(2, target.position, {0, 0, 0});
  }
}

// Walks the current draw list once. Dynamic objects are sorted by the first test that fits (item
// station, side 18, worker), while the others matter only as pickups. Without a local player
// nothing happens.
void World::CollectEverything(bool giveAll) {
  PlayerController* player = Player_GetLocal();
  if (!player) return;
  ItemSet& said = player->panels.saidOnce;
  DynamicObject* current = player->GetCurrentObject();
  for (ObjectListNode* n = objects.currentDraw->First(); n;) {
    // The next node is fetched before the object is touched, because the object may be destroyed,
    // collected or killed further down and its node can go with it.
    ObjectListNode* next = ObjectList_Next(n);
    auto* object = static_cast<GameObject*>(n->owner);
    n = next;
    if (DynamicObject* d = object->AsDynamic()) {
      if (giveAll && d->itemId) {
        said.Add(d->itemId);
        player->GiveItem(d->itemId, 4);
      }
      if ((d->templateId == 18 || d->templateId == 19) && d->itemId) said.Add(d->itemId);
      if (ItemStation* station = d->AsItemStation()) {
        said.AddAll(station->offered);
        // Item ids run from 1 to 174 here. Id 0 is passed over, as it means no item in the itemId
        // tests around this loop.
        for (uint32_t i = 0; i < 175; ++i)
          if (i && station->offered.Contains(i)) player->GiveItem(i, 4);
      } else if (d->side == 18 && d->templateId != 15) {
        // This test stands between the other two on purpose of order: an item station of side 18
        // is kept, and a worker of side 18 is destroyed, not collected. Objects of template 15 are
        // spared.
        d->Destroy();
        continue;
      } else if (d->AsWorkerCreature()) {
        if (d->itemId) {
          said.Add(d->itemId);
          player->GiveItem(d->itemId, 4);
        }
        // Collecting needs a vehicle. If the player's current object is missing or is something
        // else, the worker's item is still given but the worker stays where it is.
        if (current)
          if (PlayerVehicle* vehicle = current->AsPlayerVehicle()) vehicle->CollectObject(d);
      }
    } else if (object->templateId == 9 && player->GivePickupItem(object)) {
      // Reached only when the player accepted the item; a refused pickup stays in the level. Its
      // number and position are read before Kill, while the object is still whole.
      level.MarkPickupTaken(Pickup_NumberOf(object));
      Particle_SpawnPlain(3, object->position);
      object->Kill();
    }
  }
}

// The blast is applied locally first, because ApplyBlast's count of remote copies decides whether
// the session must hear of it. With send false it stays local whatever it hit.
void World::Explode(const BlastRecord& blast, const ShortVector& position, uint32_t ownerId, bool send) {
  Landscape_BlastFurniture(blast, position);
  const int32_t ghosts = objects.ApplyBlast(blast, position, ownerId);
  if (ghosts > 0 && send) {
    // The message holds pointers to the caller's position and blast, and itself lives on the
    // stack, so none of it may be used after this call returns.
    const NetExplosionArgs explosion{ownerId, &position, &blast};
    Net_SendMessage(kGameChannel, kNetMsgExplosion, reinterpret_cast<uintptr_t>(&explosion));
  }
}

// Covers the step with a sphere and gathers the objects near it, then halves the sphere towards
// the contact, trying the earlier half first. With position x 1000 and step 400 the sphere starts
// at centre 800, radius 200; the next tries are centre 700, then 900, both with radius 100.
bool World::CollideParticle(Particle* particle, const ShortVector& step, int32_t minimumRadius) {
  const int32_t length = FixMath_Sqrt(step.x * step.x + step.y * step.y + step.z * step.z);
  int32_t half[3] = {step.x / 2, step.y / 2, step.z / 2};
  // The particle's position is taken as the end of the step, so going back half a step gives the
  // middle.
  int32_t centre[3] = {particle->position.x - half[0], particle->position.y - half[1], particle->position.z - half[2]};
  int32_t radius = std::max(length / 2, minimumRadius);
  ObjectList candidates;
  for (ObjectListNode* n = objects.physical.First(); n; n = ObjectList_Next(n)) {
    auto* o = static_cast<DynamicObject*>(n->owner);
    // Passes over objects that cannot collide or have no size, and the particle's own owner, which
    // it would otherwise meet as it leaves.
    if (!(o->flags & kFlagCollidable) || o->scale == 0 || o->handle == particle->owner) continue;
    // The sums are 64-bit because the squares of differences between 16-bit positions can add up
    // to more than 32 bits hold.
    const int64_t reach = int64_t(radius) + o->scale;
    const int64_t d[3] = {int64_t(o->position.x) - centre[0], int64_t(o->position.y) - centre[1],
                          int64_t(o->position.z) - centre[2]};
    // A cheap box test comes before the exact sphere test.
    if (std::abs(d[0]) > reach || std::abs(d[1]) > reach || std::abs(d[2]) > reach) continue;
    if (d[0] * d[0] + d[1] * d[1] + d[2] * d[2] > reach * reach) continue;
    ObjectCandidates_Add(candidates, o);
  }
  auto at = [&] {
    return ShortVector{static_cast<int16_t>(centre[0]), static_cast<int16_t>(centre[1]),
                       static_cast<int16_t>(centre[2])};
  };
  bool result = false;
  if (!candidates.Empty()) {
    DynamicObject* hit = ObjectCandidates_FindHit(candidates, at(), radius);
    while (hit) {
      // The search ends once the radius is down to the minimum. The handler's answer is then
      // returned, so a contact can still give false.
      if (radius <= minimumRadius) {
        result = particle->OnHitObject(hit, minimumRadius);
        break;
      }
      // The radius never drops below the minimum: from 200 with a minimum of 30 it goes 100, 50,
      // 30.
      radius = std::max(radius / 2, minimumRadius);
      for (int k = 0; k < 3; ++k) {
        half[k] /= 2;
        centre[k] -= half[k];
      }
      hit = ObjectCandidates_FindHit(candidates, at(), radius);
      if (!hit) {
        // The centre has already moved back by half, so adding twice that puts it in the later
        // half. If that misses too, hit is null and the loop ends with false.
        for (int k = 0; k < 3; ++k) centre[k] += 2 * half[k];
        hit = ObjectCandidates_FindHit(candidates, at(), radius);
      }
    }
  }
  // The break above leaves only the loop, so the candidates are cleared after a hit as well as
  // after a miss.
  ObjectCandidates_Clear(candidates);
  return result;
}
