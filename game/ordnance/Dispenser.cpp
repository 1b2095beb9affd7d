/*
 * Keeps a stock of objects that can be handed out and taken in, and lets its holder die in stages.
 * Absorb kills a delivered object and raises count, Release makes new objects and lowers it, and
 * both go through AddCount, which holds count within 0 to maximum. side follows the stock: neutral
 * once it runs out, the delivered object's after a delivery. Die only starts wreckTimer; Update
 * runs it down with smoke and calls Explode, which leaves a wreck outside the update list.
 */
#include "game/ordnance/Dispenser.h"

#include <algorithm>

#include "game/objects/ObjectFactory.h"
#include "game/objects/ObjectPlayer.h"
#include "game/objects/Particle.h"
#include "game/objects/WorldServices.h"
#include "game/ordnance/HeldObjectSet.h"
#include "game/sound/WorldSound.h"
#include "kit/core/FixMath.h"

namespace {

constexpr uint32_t kDirtyClassData = 0x200;
constexpr uint32_t kDirtyGraphic = 0x100;
constexpr uint32_t kSlowWreck = 2000000, kQuickWreck = 1000;  // microseconds
constexpr BlastRecord kWreckBlast{{1000, 9, 0}, 0, 500, 200};

// The sum is cut to 16 bits, so a position past the edge wraps round and does not saturate.
int16_t Offset(int16_t at, int16_t by) { return static_cast<int16_t>(static_cast<uint16_t>(at + by)); }

}  // namespace

Dispenser::~Dispenser() {
  if (sound) World_StopSound(sound);
}

// A negative maximum, which key 16 can deliver as a signed byte, counts as 0; this keeps the clamp
// bounds in order.
void Dispenser::ClampCount() { count = std::clamp(count, 0, std::max(maximum, 0)); }

// A maximum of 0 leaves the side alone. Otherwise an empty dispenser goes to side 0, for which
// RoomFor turns no side away.
void Dispenser::NeutralWhenEmpty() {
  if (maximum == 0 || count != 0) return;
  side = 0;
  dirtyMask |= kDirtyFlags;
}

bool Dispenser::SetProperty(uint32_t key, ByteReader& value) {
  if (key < 16) return DynamicObject::SetProperty(key, value);
  switch (key) {
    case 16:
      maximum = value.I8();
      ClampCount();
      return true;
    case 17:
      quickWreck = value.U8() != 0;
      return true;
    case 18:
      // Fills to the maximum known at this moment, so key 16 has to come before key 18 for a new
      // maximum to count.
      if (value.U8()) AddCount(maximum - count);
      return true;
    case 19:
      wreckGraphic = value.U16();
      return true;
    case 20: {
      const int16_t x = value.I16(), y = value.I16(), z = value.I16();
      releaseOffset = {x, y, z};
      return true;
    }
    default:
      return false;
  }
}

void Dispenser::LoadTemplate(const PlaceParams& params, ByteReader& data) {
  Place(params);
  ReadTemplate(data);
  maximum = static_cast<int32_t>(data.U32());
  ClampCount();
  NeutralWhenEmpty();
  const int16_t x = data.I16(), y = data.I16(), z = data.I16();
  releaseOffset = {x, y, z};
}

void Dispenser::OnCreated() {
  // Checked again because a property set after the template was read can change count or maximum.
  NeutralWhenEmpty();
  DynamicObject::OnCreated();
}

void Dispenser::OnActivate() {
  DynamicObject::OnActivate();
  if (!World_Services.isDestroyed(registryIndex)) return;
  // Both a full stock and a death set this registry mark, and either way the dispenser comes back
  // full.
  count = std::max(maximum, 0);
  side = 2;
  dirtyMask |= kDirtyFlags;
}

int32_t Dispenser::HandleSignal(DynamicObject*, uint32_t, int32_t code, intptr_t) {
  // A hold raises life state 2 to 3 and the last release lowers it again; in other states the
  // signals only count. switchSeen records that a hold has happened, so Update does not take the
  // initial 0 for a finished one.
  if (code == 7) {
    ++switchCounter;
    switchSeen = 1;
    if (lifeState == 2 && switchCounter >= 1) SetLifeState(nullptr, handle, 3);
  } else if (code == 8) {
    --switchCounter;
    if (switchCounter <= 0 && switchSeen && lifeState == 3) SetLifeState(nullptr, handle, 2);
  }
  return 0;
}

void Dispenser::Update(uint32_t dt) {
  // A timer of 0 means not dying. After a quick wreck's 1000 µs, an update at least that long
  // explodes at once; the slow one smokes for two seconds first.
  if (wreckTimer == 0) {
    // A hold count brought back to 0 ends the dispenser.
    if (switchSeen && switchCounter == 0) Destroy();
  } else if (wreckTimer > dt) {
    wreckTimer -= dt;
    EmitSmoke(dt);
  } else {
    Explode();
  }
  UpdateBurning(dt);
}

void Dispenser::Explode() {
  SpawnChild(nullptr, 54, nullptr);
  SpawnChild(nullptr, 55, nullptr);
  Particle_BurstFromRecord({16, position, 20, 1, 1, 1, 8, 0});
  // A ghost shows the burst and turns into a wreck, but sets off no blast.
  if (!(flags & kFlagGhost)) World_Services.explode(kWreckBlast, position, handle, true);
  graphicId = wreckGraphic == kNoGraphic ? kDispenserWreckGraphic : wreckGraphic;
  dirtyMask |= kDirtyGraphic;
  ResolveGraphic();
  aimHeight = 0;
  RotateY(static_cast<int16_t>(static_cast<uint16_t>(FixMath_Random())));
  // Update reads 0 as not dying and would destroy a wreck whose hold count is back at 0; leaving
  // the update list below prevents that.
  wreckTimer = 0;
  flashTimer = 0;
  // The wreck stays in the world, no longer stepped.
  SetInUpdateList(false);
}

// DynamicObject::Die is not called: the object has to live on for Update to run the timer down.
void Dispenser::Die(ObjectHandle) {
  World_Services.markDestroyed(registryIndex, false);
  ScorchGround(5);
  wreckTimer = quickWreck ? kQuickWreck : kSlowWreck;
}

void Dispenser::TakeDamage(int16_t amount, const DamageRecord* record, ObjectHandle attacker) {
  if (amount != 0 && lifeState > 1) StartDamageFlash(amount);
  DynamicObject::TakeDamage(amount, record, attacker);
}

int16_t Dispenser::WriteNetExtra(uint8_t* buffer, int32_t room) {
  if (room < 1) return -1;
  // Four bits each, so values from 0 to 15 arrive intact: 5 of 8 is sent as 0x58.
  buffer[0] = static_cast<uint8_t>((count & 15) << 4 | (maximum & 15));
  return 1;
}

void Dispenser::ReadNetExtra(const uint8_t* data, int32_t length) {
  if (length < 1 || !data) return;
  maximum = data[0] & 15;
  count = data[0] >> 4;
  ClampCount();
}

int32_t Dispenser::RoomFor(const DynamicObject* other) const {
  if (side != 0 && other && other->side != side) return 0;
  return std::max(maximum - count, 0);
}

void Dispenser::AddCount(int32_t delta) {
  if (delta != 0) dirtyMask |= kDirtyClassData;
  // Added in 64 bits, so a large delta cannot overflow before the clamp.
  count = static_cast<int32_t>(std::clamp<int64_t>(int64_t(count) + delta, 0, std::max(maximum, 0)));
}

bool Dispenser::Absorb(DynamicObject* object) {
  // RoomFor gets null here, so only the free room is tested, not the side: the dispenser takes on
  // the side of what it absorbs.
  if (!object || object == this || (flags & kFlagGhost) || (object->flags & kFlagGhost) || RoomFor(nullptr) == 0)
    return false;
  side = object->side;
  dirtyMask |= kDirtyFlags;
  Particle_SpawnPlain(2, object->position);
  object->Kill();
  AddCount(1);
  // A later visit of the level finds it full.
  if (RoomFor(nullptr) == 0) World_Services.markDestroyed(registryIndex, false);
  return true;
}

int32_t Dispenser::Release(int32_t n, DynamicObject* vehicle) {
  if (flags & kFlagGhost) return 0;
  int32_t released = 0;
  // n bounds the tries, not the successes: a failed creation uses up a try but no stock.
  for (int32_t i = 0; i < n; ++i) {
    // An empty dispenser makes nothing.
    if (count <= 0) break;
    ShortVector offset;
    // The release offset is in the dispenser's own axes and is turned into the world's here.
    TransposeMulShortVector(offset, releaseOffset);
    const ShortVector point{Offset(position.x, offset.x), Offset(position.y, offset.y), Offset(position.z, offset.z)};
    const int16_t at[3] = {point.x, point.y, point.z};
    // A factory failure costs nothing: the next try follows.
    if (GameObject* made =
            ObjectFactory_Create(kDispenserReleaseTemplate, nullptr, at, nullptr, -1, kCreateLocal, NoObjectHandle)) {
      AddCount(-1);
      if (DynamicObject* object = made->AsDynamic()) {
        HeldObjectSet* hold = vehicle ? vehicle->GetHeldObjects() : nullptr;
        if (hold && hold->CountFree() > 0) {
          object->side = vehicle->side;
          object->position = vehicle->position;
          Player_Hooks.collectObject(vehicle, object);
        } else {
          object->side = side;
          Particle_SpawnPlain(2, point);
        }
        object->dirtyMask |= kDirtyFlags;
      }
      ++released;
    }
    if (count == 0) {
      // Done only after the last object has been given its side, since the branch above copies it
      // from the dispenser.
      side = 0;
      dirtyMask |= kDirtyFlags;
      break;
    }
  }
  return released;
}
