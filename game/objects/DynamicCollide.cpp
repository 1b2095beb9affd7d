// The dynamic object's collisions, damage, burning, life states and control.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "game/base/DrawContext.h"
#include "game/base/GameClock.h"
#include "game/base/Settings.h"
#include "game/landscape/Damage.h"
#include "game/landscape/Furniture.h"
#include "game/landscape/LandscapeCollide.h"
#include "game/objects/CreatureHooks.h"
#include "game/objects/DynamicObject.h"
#include "game/objects/MissionStats.h"
#include "game/objects/MobileObject.h"
#include "game/objects/ObjectManager.h"
#include "game/objects/ObjectPlayer.h"
#include "game/objects/ObjectUpdate.h"
#include "game/objects/Particle.h"
#include "game/objects/Side.h"
#include "game/objects/WorldServices.h"
#include "kit/Windows/Net/Net.h"
#include "kit/core/FixMath.h"
#include "kit/core/Resource.h"
#include "kit/model/ModelCollide.h"

namespace {

int32_t Dot(const ShortVector& v, const FloatVector& n) {
  return static_cast<int32_t>(static_cast<float>(v.x) * n.x + static_cast<float>(v.y) * n.y +
                              static_cast<float>(v.z) * n.z);
}

// v + n x k per component, each product truncated.
ShortVector AddScaled(const ShortVector& v, const FloatVector& n, int64_t k) {
  const auto kf = static_cast<float>(k);
  return {Wrap16(v.x + static_cast<int64_t>(n.x * kf)), Wrap16(v.y + static_cast<int64_t>(n.y * kf)),
          Wrap16(v.z + static_cast<int64_t>(n.z * kf))};
}

// A square of 2^31 or more has its root taken in two halves.
int32_t RootOf(uint64_t s) {
  // Larger sums are cut to the 32-bit maximum, which the quartering below brings back inside a
  // signed argument.
  if (s > 0xFFFFFFFFull) s = 0xFFFFFFFFull;
  const auto v = static_cast<uint32_t>(s);
  if (v & 0x80000000u) return 2 * FixMath_Sqrt(static_cast<int32_t>(v >> 2));
  return FixMath_Sqrt(static_cast<int32_t>(v));
}

bool GameType(int32_t t) { return Settings_Word(kSettingGameType) == t; }
// Offline play keeps landscape damage on whatever the setting says; the setting counts only in a
// net session.
bool LandscapeDamageOff() { return NetSessionActive && !Settings_Word(kSettingLandscapeDamage); }

// The upgrade that a damage kind is scaled by; -1 for none.
int UpgradeOfKind(uint8_t kind) {
  switch (kind) {
    case 2:
      return 3;
    case 4:
      return 4;
    case 6:
      return 0;
    case 7:
      return 1;
    case 8:
      return 2;
    case 9:
      return 5;
    default:
      return -1;
  }
}

// Accepts null and gives null for anything that is not a creature, so a handle lookup can be
// passed straight in.
Creature* CreatureOf(DynamicObject* o) {
  MobileObject* m = o ? o->AsMobileObject() : nullptr;
  return m ? m->AsCreature() : nullptr;
}

// A context for a model query of the object: its position and transform.
void ObjectContext(ModelContext& c, DynamicObject& o, ValueSource* source) {
  c = ModelContext{};
  c.object.position = {o.position.x, o.position.y, o.position.z};
  c.object.matrix = *o.GetTransform();
  c.shapeTable = Resource_Table(ResourceTable::Shape);
  // Only the pointer is stored, so the source has to outlive the queries made with this context.
  c.valueSource = source;
}

const uint8_t* ShapeOf(const GraphicObject& o) {
  return o.graphicId == kNoGraphic ? nullptr
                                   : static_cast<const uint8_t*>(Resource_Entry(ResourceTable::Shape, o.graphicId));
}

}  // namespace

// Measures how far the velocity has changed from v, so it is called after the response with the
// velocity saved before it. Mass 96 and a change of 200 give 96 * 200 / 192 = 100.
int32_t DynamicObject::ImpactEnergy(const ShortVector& v) const {
  const int64_t dx = Wrap16(v.x - velocity.x), dy = Wrap16(v.y - velocity.y), dz = Wrap16(v.z - velocity.z);
  const int64_t root = RootOf(static_cast<uint64_t>(dx * dx + dy * dy + dz * dz));
  // The product passes 32 bits and the amount is an i16: saturated.
  return static_cast<int32_t>(std::min<int64_t>(int64_t(mass) * root / 192, 32767));
}

// Tests the two models against each other, offers the contact to both objects, then separates
// them, changes their velocities and finally deals damage from those changes. False means no model
// contact or no collision model; a claimed contact returns true as well.
bool DynamicObject_Collide(DynamicObject* a, DynamicObject* b, const ShortVector&) {
  const uint8_t* shapeA = ShapeOf(*a);
  const uint8_t* shapeB = ShapeOf(*b);
  if (!shapeA || !shapeB || !Model_ReadHeader(shapeA).collisionRadius || !Model_ReadHeader(shapeB).collisionRadius)
    return false;
  ObjectRefValueSource sourceA(a), sourceB(b);
  ModelContext ca, cb;
  ObjectContext(ca, *a, &sourceA);
  ObjectContext(cb, *b, &sourceB);
  CollisionResult result{0, {0, 0, 0}, -1};
  ModelCollide_QueryPair(result, {&ca, &cb, shapeA, shapeB});
  if (result.hit != 1) return false;
  // The second object is asked only when the first declines. A claimed contact skips the push-out,
  // the sparks, OnCollide and the impact damage.
  if (a->OnContact(b) || b->OnContact(a)) return true;
  // Saved before the response, because OnCollide and ImpactEnergy both need the velocities from
  // before the contact.
  const ShortVector vA0 = a->velocity, vB0 = b->velocity;
  const FloatVector n = result.normal;
  const int64_t depth = result.depth;
  const int64_t mA = a->mass, mB = b->mass;
  const bool fixedA = a->flags & kFlagFixed, fixedB = b->flags & kFlagFixed;
  // More than sixteen times the other's mass makes a behave as immovable while it is alive:
  // against mass 100, 1601 qualifies and 1600 does not. Only b is moved then.
  const bool heavyA = mA > 16 * mB && a->lifeState >= 3;
  int64_t q = 0;
  if (!fixedA && fixedB) {
    // The normal points towards a, so a negative value means a is closing in. Nine eighths of that
    // speed is taken away: at -80 the change is +90, and a leaves at 10.
    const int32_t vn = Dot(a->velocity, n);
    if (vn < 0) a->velocity = AddScaled(a->velocity, n, -(int64_t(vn) + (vn >> 3)));
    a->position = AddScaled(a->position, n, depth);
  } else if (!fixedA && !fixedB && !heavyA) {
    // Two bodies of mass 0 count as 1 each.
    const int64_t m = mA + mB ? mA + mB : 1;
    FloatVector u;
    u.SetNormalised(Wrap16(a->position.x - b->position.x), Wrap16(a->position.y - b->position.y),
                    Wrap16(a->position.z - b->position.z));
    const ShortVector rel{Wrap16(a->velocity.x - b->velocity.x), Wrap16(a->velocity.y - b->velocity.y),
                          Wrap16(a->velocity.z - b->velocity.z)};
    // Velocities are exchanged only while the centres approach. Without this test, two bodies
    // still overlapping on the next frame would be turned back into each other.
    if (Dot(rel, u) < 0) {
      // p is the shared velocity of both bodies and h half their difference, so momentum is kept
      // and half the closing speed comes back. With equal masses, 100 against 0 gives p = 50 and h
      // = 50, and the results are 25 and 75.
      auto exchange = [&](int16_t& va, int16_t& vb) {
        const int64_t p = (int64_t(va) * mA + int64_t(vb) * mB) / m;
        const int64_t h = (int64_t(va) - vb) >> 1;
        va = Wrap16(p - h * mB / m);
        vb = Wrap16(p + h * mA / m);
      };
      exchange(a->velocity.x, b->velocity.x);
      exchange(a->velocity.y, b->velocity.y);
      exchange(a->velocity.z, b->velocity.z);
    }
    // The lighter body gives way more, and the extra 1 makes up for the truncated division. Depth
    // 10 with masses 300 and 100 pushes a by 3 and b by 8. The same push is added to the
    // velocities, which helps the bodies drift apart.
    const int64_t pushA = depth * mB / m + 1, pushB = depth * mA / m + 1;
    a->position = AddScaled(a->position, n, pushA);
    a->velocity = AddScaled(a->velocity, n, pushA);
    b->position = AddScaled(b->position, n, -pushB);
    b->velocity = AddScaled(b->velocity, n, -pushB);
  } else {
    const ShortVector r =
        fixedA ? b->velocity
               : ShortVector{Wrap16(b->velocity.x - a->velocity.x), Wrap16(b->velocity.y - a->velocity.y),
                             Wrap16(b->velocity.z - a->velocity.z)};
    q = Dot(r, n);
    // Here b approaches when q is positive, as the normal points from b to a. It loses nine
    // eighths of that speed and so bounces back slowly.
    if (q > 0) b->velocity = AddScaled(b->velocity, n, -(q + (q >> 3)));
    b->position = AddScaled(b->position, n, -depth);
  }
  // q stays 0 in the two branches above, so sparks come only from hits on a fixed or much heavier
  // a. The threshold makes the smallest argument to the sparks 80001 / 13333 = 6.
  const int64_t blow = std::llabs((mA + mB) * q);
  if (blow > 80000) {
    // The sparks sit on the line between the centres, divided by the radii: 30 and 10 put them
    // three quarters of the way from a to b. Two zero radii put them at a.
    const int64_t ra = a->collisionRadius, rb = b->collisionRadius, sum = ra + rb ? ra + rb : 1;
    const ShortVector at{Wrap16(a->position.x + Wrap16(b->position.x - a->position.x) * ra / sum),
                         Wrap16(a->position.y + Wrap16(b->position.y - a->position.y) * ra / sum),
                         Wrap16(a->position.z + Wrap16(b->position.z - a->position.z) * ra / sum)};
    Particle_SpawnSparks(at, static_cast<int32_t>(blow / 13333));
  }
  // Called after the response: the objects already hold their new velocities and receive the old
  // ones as arguments, their own first.
  a->OnCollide(b, vA0, vB0);
  b->OnCollide(a, vB0, vA0);
  // Two live creatures of one side that walk into each other are not hurt:
  // a creature takes no hit from its kin as an attack, and at walking pace
  // the exchange and push-out alone would wear both down to death (the
  // first death's blast then kills the other).
  if (a->side == b->side && a->lifeState == 3 && b->lifeState == 3 && CreatureOf(a) && CreatureOf(b)) return true;
  // A body is hurt by its own change of velocity. A fixed partner has no change to measure, so it
  // receives the same hit with the attacker swapped. Ghosts start no damage here.
  if (!(a->flags & kFlagGhost) && !fixedA) {
    const DamageRecord hit{static_cast<int16_t>(a->ImpactEnergy(vA0)), 1, 0};
    a->ApplyDamage(hit, b->handle);
    if (fixedB) b->ApplyDamage(hit, a->handle);
  }
  if (!(b->flags & kFlagGhost) && !fixedB) {
    const DamageRecord hit{static_cast<int16_t>(b->ImpactEnergy(vB0)), 1, 0};
    b->ApplyDamage(hit, a->handle);
    if (fixedA) a->ApplyDamage(hit, b->handle);
  }
  return true;
}

void DynamicObject::CollideLandscape(const LandscapeContact& contact) {
  position = AddScaled(position, contact.normal, contact.depth);
  // Positive when the object moves into the surface. An object that slides along it or leaves
  // keeps its velocity and is only pushed out.
  const int32_t vn = -Dot(velocity, contact.normal);
  if (vn <= 0) return;
  const ShortVector old = velocity;
  // One and a half times the approach speed is added, so an object arriving at 100 leaves at 50.
  velocity = AddScaled(velocity, contact.normal, 3 * int64_t(vn) / 2);
  // Contacts of 150 or slower do no harm. The object counts as its own attacker, and the old
  // velocity is passed so that ImpactEnergy sees the bounce.
  if (!(flags & kFlagGhost) && vn > 150 && !LandscapeDamageOff())
    ApplyDamage({static_cast<int16_t>(ImpactEnergy(old)), 1, 0}, handle);
}

// Visits the cells around the object that could hold furniture within touching distance and passes
// each model contact to CollideSurface.
void DynamicObject::SweepSurfaces() {
  const uint8_t* shape = ShapeOf(*this);
  const uint8_t* map = Landscape_CurrentMap();
  if (!shape || !map || !Model_ReadHeader(shape).collisionRadius || !MaxFurnitureRadius) return;
  const uint8_t* kinds = static_cast<const uint8_t*>(Resource_Entry(ResourceTable::Furniture, 0));
  if (!kinds) return;
  // The largest furniture radius is included, since a piece can reach the object from a cell the
  // object itself does not touch.
  const int32_t reach = Model_ReadHeader(shape).collisionRadius + MaxFurnitureRadius;
  const int32_t size = LandscapeCellMask + 1;
  // Clearing the mask bits rounds down to a cell border for negative coordinates too. The loops
  // count in 32 bits and wrap only for the lookup, so they still end at the edge of the 16-bit
  // range.
  const int32_t x0 = (position.x - reach) & ~LandscapeCellMask, z0 = (position.z - reach) & ~LandscapeCellMask;
  ObjectRefValueSource source(this);
  for (int32_t x = x0; x <= position.x + reach; x += size) {
    for (int32_t z = z0; z <= position.z + reach; z += size) {
      const auto cx = Wrap16(x), cz = Wrap16(z);
      if (!(LandscapeMap_Cell(map, cx, cz) & 0x400)) continue;
      const uint8_t* entry = Landscape_FindFurniture(map, Landscape_CellIndex(cx), Landscape_CellIndex(cz));
      // Kind 0 means no furniture. Other kinds index records of four bytes, which start with the
      // shape id, low byte first.
      if (!entry || entry[3] == 0) continue;
      const uint8_t* kind = kinds + 4 * entry[3];
      const auto shapeId = static_cast<int16_t>(kind[0] | kind[1] << 8);
      const auto* furniture = static_cast<const uint8_t*>(Resource_Entry(ResourceTable::Shape, shapeId));
      if (!furniture || !Model_ReadHeader(furniture).collisionRadius) continue;
      const ShortVector cell{static_cast<int16_t>(Landscape_CellIndex(cx) << 7),
                             static_cast<int16_t>(Map_GetCellGround(map, cx, cz)),
                             static_cast<int16_t>(Landscape_CellIndex(cz) << 7)};
      ModelContext mine, theirs;
      // Rebuilt for each piece, because CollideSurface moves the object and the next query has to
      // start from the new position.
      ObjectContext(mine, *this, &source);
      DefaultValueSource still;
      theirs = ModelContext{};
      theirs.object.position = {cell.x, cell.y, cell.z};
      theirs.object.matrix = Landscape_GetFurnitureTransform(entry[2]);
      theirs.shapeTable = mine.shapeTable;
      theirs.valueSource = &still;
      CollisionResult result{0, {0, 0, 0}, -1};
      ModelCollide_QueryPair(result, {&mine, &theirs, shape, furniture});
      // A true result ends the sweep. The CollideSurface below returns false on every path, so
      // with it the sweep goes on to the remaining cells.
      if (result.hit == 1 && CollideSurface({result.normal, result.depth}, kind, cell, position)) return;
    }
  }
}

bool DynamicObject::CollideSurface(const LandscapeContact& contact, const uint8_t* kind, const ShortVector& cell,
                                   const ShortVector&) {
  // The 1 taken off makes a resting contact count as a slight approach, so it also gets a small
  // push away.
  const int32_t vn = Dot(velocity, contact.normal) - 1;
  position = AddScaled(position, contact.normal, contact.depth);
  const bool special = kind && kind[2] == 14;
  const ShortVector before = velocity;
  if (vn < 0) {
    // Special furniture throws the object off with a fixed 1500 along the normal. Otherwise the
    // bounce is nine eighths of vn: -80 adds 90.
    const int64_t k = special ? -1500 : int64_t(vn) + (vn >> 3);
    velocity = AddScaled(velocity, contact.normal, -k);
  }
  // Special furniture hurts once vn is below -50, ordinary furniture only below -150. The special
  // damage comes before the landscape damage setting is looked at, so that setting does not stop
  // it.
  if ((flags & kFlagGhost) || vn >= -50) return false;
  if (special) {
    ApplyDamage({3000, 7, 0}, NoObjectHandle);
    return false;
  }
  if (LandscapeDamageOff() || vn >= -150) return false;
  // The object and the furniture take the same record, measured from the velocity change of this
  // bounce.
  const DamageRecord hit{static_cast<int16_t>(ImpactEnergy(before)), 1, 0};
  ApplyDamage(hit, handle);
  Landscape_HitFurniture(cell.x, cell.z, hit);
  return false;
}

// Runs the hit through the object's profile, passes the rest to TakeDamage and then does the
// bookkeeping: the latch, the side's wanted object, the attacker's creature and the mission
// statistics.
void DynamicObject::ApplyDamage(const DamageRecord& record, ObjectHandle attacker) {
  const int32_t amount = Damage_ApplyProfile(record, damageProfile, 0);
  // Called even when the profile lets nothing through, so an attack without effect can still raise
  // a call for help. The clamp is needed because a large factor can lift the result past 16 bits.
  TakeDamage(static_cast<int16_t>(std::clamp(amount, -32768, 32767)), &record, attacker);
  // Latched before the amount is tested, so a hit that the profile absorbs counts too.
  if (flags & kFlagDamageLatch) flags |= kFlagDamageLatched;
  if (Side* s = Side_Get(side); s && s->wanted == attacker) s->SetWanted(attacker, false);
  if (amount == 0) return;
  DynamicObject* by = GameObject_FromHandle(attacker);
  if (Creature* c = CreatureOf(by)) Creature_Hooks.onDamagedTarget(c, this);
  if (MissionStats* stats = World_Services.missionStats())
    stats->AddDamage(amount, GetSideKind(), Object_GetSideKind(attacker));
}

// Deals the fraction p / q of a hit, without the bookkeeping of ApplyDamage. With p = 1 and q = 4
// the ratio is 2^29, and 400 let through by the profile becomes 100. A q of 0 means unscaled.
void DynamicObject::ApplyScaledDamage(const DamageRecord& record, ObjectHandle attacker, int32_t p, int32_t q) {
  int32_t ratio = 0;
  if (q != 0) {
    // A fraction of one or more saturates just below one, as 1.31 cannot hold 1; the shift below
    // would overflow the result.
    if (std::llabs(p) >= std::llabs(q))
      ratio = (int64_t(p) * q) < 0 ? -0x7FFFFFFF : 0x7FFFFFFF;
    else
      ratio = static_cast<int32_t>((int64_t(p) << 31) / q);
    // A ratio of 0 would be read by Damage_ApplyProfile as no scaling and deal the full hit.
    if (ratio == 0) return;
  }
  const int32_t amount = Damage_ApplyProfile(record, damageProfile, ratio);
  if (amount) TakeDamage(static_cast<int16_t>(std::clamp(amount, -32768, 32767)), &record, attacker);
}

void DynamicObject::StartDamageFlash(int16_t amount) {
  // The flash grows with the amount, healing included, up to 63; from 64 on the size is capped. An
  // amount of 10 gives 5120 and a timer of 4882.
  const int32_t size = std::min<int32_t>(std::abs(int32_t(amount)) * 512, 32767);
  flashColour = 55;
  flashTimer = static_cast<uint16_t>((size * 31250) >> 15);
}

// Takes an amount that has already passed the profile. The order matters: ghosts forward the hit,
// offline scaling follows, fire becomes burning, and only then are hit points changed or the life
// state lowered.
void DynamicObject::TakeDamage(int16_t given, const DamageRecord* record, ObjectHandle attacker) {
  int32_t amount = given;
  const uint8_t kind = record ? record->kind : 0;
  // A ghost's hit points are left alone. The message carries the original record, not the amount
  // worked out here.
  if (flags & kFlagGhost) {
    if (amount && record) {
      const NetDamageArgs damage{record, handle, attacker};
      Net_SendMessage(kGameChannel, kNetMsgObjectDamage, reinterpret_cast<uintptr_t>(&damage));
    }
    return;
  }
  if (!NetSessionActive && !(flags & kFlagNoDamageScale)) {
    const int32_t scaleBy = World_Services.damageScale();
    // A scale of 256 leaves the amount as it is; 128 turns 100 into 50.
    amount = (amount * scaleBy) >> 8;
    if (attacker & kHandlePlayerBit) {
      const int u = UpgradeOfKind(kind);
      // Each step of the matching upgrade adds a twenty-fifth: 100 with option 5 becomes 120.
      if (ObjectPlayer* p = Player_Hooks.findByObject(attacker); p && u >= 0) amount += amount * p->options[u] / 25;
    }
  }
  // Fire takes no hit points at once; UpdateBurning draws them off over time. This stands before
  // the life state test, so a wreck can be set alight as well.
  if (kind == 2) {
    AddBurn(amount);
    amount = 0;
  }
  if (lifeState != 3 && lifeState != 2) return;
  // At most one call goes out per 150 to 277 ticks. The random part keeps objects hit together
  // from calling in step.
  if (attacker != NoObjectHandle && (alertRadius1 || alertRadius2) && GameClock.ticks >= callForHelpTime) {
    callForHelpTime = GameClock.ticks + 150 + (FixMath_Random() & 127);
    CallForHelp(attacker);
  }
  // A negative amount heals, up to the maximum.
  if (amount < 0) {
    hitPoints = static_cast<uint16_t>(std::min<int32_t>(maxHitPoints, hitPoints - amount));
    return;
  }
  // Ghosts have already returned, so the report comes from the machine that owns the victim.
  const bool scored = (flags & kFlagPlayerDriven) && NetSessionActive;
  // An amount equal to the hit points already kills.
  if (hitPoints > amount) {
    hitPoints = static_cast<uint16_t>(hitPoints - amount);
    dirtyMask |= 0x2000;
    if (scored && (attacker & kHandlePlayerBit) && !GameType(2)) {
      const uint16_t points = kind == 6 || kind == 8 ? 1 : 10;
      const uint8_t report[4] = {static_cast<uint8_t>(points), static_cast<uint8_t>(points >> 8), NetOwnSlot,
                                 static_cast<uint8_t>(Handle_Owner(attacker))};
      if (MpScore_Hooks.reportHit) MpScore_Hooks.reportHit(report);
    }
    return;
  }
  SetLifeState(record, attacker, 1);
  if (scored) {
    uint8_t killer = 0;
    if (attacker & kHandlePlayerBit) {
      killer = static_cast<uint8_t>(Handle_Owner(attacker));
    } else {
      // A death without a player as attacker is credited to whoever last hit the vehicle, if that
      // was within 200 ticks. Otherwise the killer stays 0.
      ObjectHandle hitter = NoObjectHandle;
      uint32_t tick = 0;
      if (Player_Hooks.vehicleLastHit(this, hitter, tick) && hitter != NoObjectHandle && GameClock.ticks - tick <= 200)
        killer = static_cast<uint8_t>(Handle_Owner(hitter));
    }
    const uint8_t report[4] = {0, 0, NetOwnSlot, killer};
    if (MpScore_Hooks.reportKill) MpScore_Hooks.reportKill(report);
  }
}

void DynamicObject::CallForHelp(ObjectHandle attacker) {
  // The radii are stored in steps of 256, hence the shift of 16 on their squares: a radius of 4
  // gives 1048576, which is 1024 squared. Radius 0 reaches nobody, as the tests below are strict.
  const int64_t r1 = (int64_t(alertRadius1) * alertRadius1) << 16, r2 = (int64_t(alertRadius2) * alertRadius2) << 16;
  const int64_t r = std::max(r1, r2);
  ObjectManager* m = ObjectManager_Current();
  if (!m) return;
  for (ObjectListNode* node = m->physical.First(); node;) {
    // Taken before the hooks run, so the current node may leave the list meanwhile.
    ObjectListNode* next = ObjectList_Next(node);
    DynamicObject* o = static_cast<GameObject*>(node->owner)->AsDynamic();
    node = next;
    if (o == this || o->side != side || !(o->flags & kFlagLiveTarget) || (o->flags & kFlagUnderControl) ||
        o->lifeState <= 1)
      continue;
    const int64_t dx = Wrap16(o->position.x - position.x), dy = Wrap16(o->position.y - position.y),
                  dz = Wrap16(o->position.z - position.z);
    const int64_t d2 = dx * dx + dy * dy + dz * dz;
    if (d2 >= r) continue;
    Creature* c = CreatureOf(o);
    if (!c) continue;
    if (d2 < r1) Creature_Hooks.alert(c, attacker, 0x7800000, 0);
    if (d2 < r2 && (o->flags & (1u << 12))) Creature_Hooks.requestEscort(c, handle);
  }
}

// A positive amount feeds the fire and a negative one quenches it at double strength. Projectiles
// do not burn but are destroyed at once.
void DynamicObject::AddBurn(int32_t amount) {
  if (amount > 0) {
    if (AsProjectile()) {
      Destroy();
      return;
    }
    const int32_t r = amount / 5;
    // A new fire starts at a rate of at least 100; a running one only ever gets faster. 1000
    // starts at rate 200, and 400 more leaves the rate at 200 with 1400 to burn.
    burnRate = static_cast<uint16_t>(burnAmount ? std::max<int32_t>(burnRate, r) : std::min(std::max(r, 100), 65535));
    burnAmount = static_cast<uint16_t>(std::min<int32_t>(int32_t(burnAmount) + amount, 65535));
    return;
  }
  if (!burnAmount) return;
  burnAmount = static_cast<uint16_t>(std::max<int64_t>(int64_t(burnAmount) - 2 * std::llabs(amount), 0));
  // With the fuel gone the rate only times the remaining smoke, so it is cut to 500 to end that
  // soon.
  if (!burnAmount) burnRate = std::min<uint16_t>(burnRate, 500);
}

void DynamicObject::UpdateBurning(uint32_t dt) {
  const uint32_t t = dt >> 5;
  flashTimer = static_cast<uint16_t>(flashTimer > t ? flashTimer - t : 0);
  if (!burnAmount && !burnRate) return;
  EmitSmoke(dt);
  if (burnAmount) {
    // Rate 200 over t = 3277, a tenth of a time unit, burns 20. At least 1 goes per call, so very
    // short frames cannot stall the fire.
    int64_t k = (int64_t(t) * burnRate) >> 15;
    k = std::clamp<int64_t>(k, 1, burnAmount);
    burnAmount = static_cast<uint16_t>(burnAmount - k);
    if (!burnAmount) {
      // The leftover rate becomes the smoking time, relative to the object's strength: rate 100 of
      // 500 maximum hit points gives 400. Testing for a zero maximum avoids the division.
      burnRate = burnRate > maxHitPoints
                     ? 2000
                     : static_cast<uint16_t>(maxHitPoints ? int64_t(burnRate) * 2000 / maxHitPoints : 2000);
    }
    // Taken straight from the hit points, past TakeDamage, so burning neither calls for help nor
    // reports a score.
    if (k < hitPoints)
      hitPoints = static_cast<uint16_t>(hitPoints - k);
    else
      Destroy();
    return;
  }
  const uint32_t cool = dt >> 10;
  burnRate = static_cast<uint16_t>(burnRate > cool ? burnRate - cool : 0);
}

void DynamicObject::SetLifeState(const DamageRecord* record, ObjectHandle attacker, int32_t target) {
  // The steps run one way: a class whose Die goes on to its removal is not
  // brought back up to the state asked for.
  const bool falling = lifeState > target;
  // Goes through the states one at a time so that no step's effects are skipped: from 3 to 1 the
  // object is first counted and wrecked, then dies.
  while (falling ? lifeState > target : lifeState < target) {
    if (falling) {
      // Lowered before the effects run, so a Destroy reached from Die finds state 1 and does
      // nothing.
      --lifeState;
      if (lifeState == 2) {
        if (MissionStats* stats = AsProjectile() ? nullptr : World_Services.missionStats()) {
          stats->CountKill(GetSideKind(), Object_GetSideKind(attacker));
          if (side == 18) ++stats->side18Destroyed;
        }
        if (AsMobileObject()) World_Services.markDestroyed(registryIndex, false);
        flags |= kFlagWrecked;
      } else if (lifeState == 1) {
        hitPoints = 0;
        Die(attacker);
      } else if (lifeState == 0) {
        Remove(attacker, record);
      }
    } else {
      ++lifeState;
      if (lifeState == 2) {
        // An object brought back needs at least 1 hit point.
        hitPoints = std::max<uint16_t>(hitPoints, 1);
        flags &= ~kFlagWrecked;
      }
    }
  }
}

void DynamicObject::Destroy() {
  if (lifeState == 3 || lifeState == 2) SetLifeState(nullptr, NoObjectHandle, 1);
}

// Taking hides the object from collision, updates and drawing; releasing puts back what the saved
// flags had. Both answer whether anything was done.
bool DynamicObject::TakeControl(bool take, ObjectHandle by, uint32_t* saved) {
  if (take) {
    if (!(flags & kFlagControllable) || (flags & kFlagUnderControl)) return false;
    DynamicObject* holder = GameObject_FromHandle(by);
    if (!holder || holder->controlKey != controlKey) {
      if (ObjectPlayer* p = Player_Hooks.first()) p->ShowHintOnce(66, false);
      return false;
    }
    if (saved) *saved = flags;
    if (!(flags & kFlagGhost)) {
      dirtyMask |= 0x8;
      // Saved before kFlagUnderControl is set, so that restoring the flags does not bring it back.
      savedFlags = flags;
      WriteFlags(flags | kFlagUnderControl);
      controller = by;
    }
    WriteFlags(flags & ~(kFlagCollidable | kFlagPresent));
    SetInUpdateList(false);
    SetInDrawList(false);
    return true;
  }
  if ((flags & (kFlagControllable | kFlagUnderControl)) != (kFlagControllable | kFlagUnderControl)) return false;
  const uint32_t old = saved ? *saved : savedFlags;
  // The lists are rejoined through their setters, going by the old flags, before the rest is
  // merged in.
  if (old & kFlagInDrawList) SetInDrawList(true);
  if (old & kFlagInUpdateList) SetInUpdateList(true);
  WriteFlags(flags & ~kFlagUnderControl);
  dirtyMask &= ~0x8;
  if (flags == old) return false;
  // Merged rather than assigned: flags gained while under control stay set.
  WriteFlags(flags | old);
  controller = NoObjectHandle;
  return true;
}
