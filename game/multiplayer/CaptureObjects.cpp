/*
 * Runs the items, bases and spawn points of the capture game and codes their network messages 10
 * to 17. Ghost copies of an item run the same update as the real one, so the machine driving a
 * vehicle notices its pick-up, drop or capture and proposes it to the item's owner. The decoders
 * there call PickUp, Drop or Capture, which change the state and announce it. Object updates read
 * by ReadNetExtra then correct the ghosts, while event messages just tell the local player.
 */
#include "game/multiplayer/CaptureObjects.h"

#include <algorithm>

#include "game/objects/ObjectFactory.h"
#include "game/objects/ObjectManager.h"
#include "game/objects/ObjectPlayer.h"
#include "game/objects/SessionScores.h"
#include "game/objects/SessionState.h"
#include "game/objects/Side.h"
#include "kit/Windows/Net/Net.h"
#include "kit/core/ByteReader.h"

namespace {

constexpr uint16_t kDirtyPosition = 0x80, kDirtyClassData = 0x200;
constexpr uint32_t kMsgPickUp = 10, kMsgDrop = 11, kMsgCapture = 12;
// The message of each capture event 0..4.
constexpr uint32_t kEventMessage[5] = {14, 15, 13, 16, 17};
// A capture moves the counters of sides below this only (the side table's).
constexpr uint32_t kFirstUncountedSide = 19;

void SendOnGameChannel(uint32_t type, uintptr_t argument) { Net_SendMessage(1, type, argument); }

uint32_t ReadU32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
void PutU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

bool OwnedHere(ObjectHandle handle) { return handle != NoObjectHandle && Handle_Owner(handle) == NetOwnSlot; }

bool IsPlayerVehicle(DynamicObject* object) {
  return object && Player_Hooks.vehicleForm && Player_Hooks.vehicleForm(object) >= 0;
}

ObjectHandle CarriedItemOf(DynamicObject* vehicle) {
  return vehicle && Player_Hooks.carriedItem ? Player_Hooks.carriedItem(vehicle) : NoObjectHandle;
}

// The carrier's slot lets the item go: it is no longer carried by it.
void Release(ObjectHandle carrier, CaptureItem* item) {
  DynamicObject* vehicle = GameObject_FromHandle(carrier);
  if (vehicle && Player_Hooks.releaseCarriedItem) Player_Hooks.releaseCarriedItem(vehicle, item);
}

bool TryCarry(DynamicObject* vehicle, CaptureItem* item) {
  return vehicle && Player_Hooks.tryCarryItem && Player_Hooks.tryCarryItem(vehicle, item);
}

// Less than height apart vertically and no further than reach across the
// ground; differences wrap as the world's coordinates do.
bool Within(const GameObject& a, const GameObject& b, int64_t reach, int64_t height) {
  // Subtracting in 16 bits lets the difference wrap: 32000 and -32000 are 1536 apart across the
  // edge, not 64000.
  const auto apart = [](int16_t p, int16_t q) { return int64_t(int16_t(uint16_t(uint16_t(p) - uint16_t(q)))); };
  const int64_t dx = apart(a.position.x, b.position.x), dy = apart(a.position.y, b.position.y),
                dz = apart(a.position.z, b.position.z);
  return (dy < 0 ? -dy : dy) < height && dx * dx + dz * dz <= reach * reach;
}

uint16_t AddSaturated(uint16_t value, uint32_t add) {
  return static_cast<uint16_t>(std::min<uint32_t>(value + add, 0xFFFF));
}

void SendRecord(uint32_t type, ObjectHandle carrier, ObjectHandle object) {
  // The record lives on the stack, so whatever CaptureObjects_Send points to must have finished
  // with it or copied it before returning.
  CaptureItemMsgRecord record{carrier, object};
  CaptureObjects_Send(type, reinterpret_cast<uintptr_t>(&record));
}

// The capture item of the handle, or null.
CaptureItem* ItemOf(uint32_t handle) {
  DynamicObject* object = GameObject_FromHandle(handle);
  return object ? object->AsCaptureItem() : nullptr;
}

// The packet's header when it came from the sender slot that owns handle.
bool SentByOwnerOf(const void* context, uint32_t handle) {
  const auto* header = static_cast<const SessionInfo*>(context);
  return header && header->senderSlot != 0 && Handle_Owner(handle) == header->senderSlot;
}

}  // namespace

void (*CaptureObjects_Send)(uint32_t type, uintptr_t argument) = SendOnGameChannel;

// ---------------------------------------------------------------------------
// The item

void CaptureItem::LoadTemplate(const PlaceParams& params, ByteReader& data) {
  DynamicObject::LoadTemplate(params, data);
  PlaceOnGround();
  // Taken after PlaceOnGround, so that later jumps back to home need no new search for the ground.
  home = position;
}

void CaptureItem::OnNetStart() {
  DynamicObject::OnNetStart();
  dirtyMask |= kDirtyPosition | kDirtyClassData;
}

// Turns the item, settles whether it is carried, then moves it with its carrier or counts down its
// return. dt is in microseconds.
void CaptureItem::Update(uint32_t dt) {
  // One turn in about 1.05 s lying, 2.1 s carried; at each whole turn the
  // orientation starts again from the axes, so rounding never builds up.
  const uint32_t step = carried ? dt >> 5 : dt >> 4;
  spinAngle += step;
  if (spinAngle >= 0x10000) {
    spinAngle -= 0x10000;
    matrix.SetIdentity();
    // The remainder is applied, not the step: 65000 plus a step of 1041 is 66041, which leaves 505
    // from the axes.
    RotateY(static_cast<int16_t>(spinAngle & 0xFFFF));
  } else {
    RotateY(static_cast<int16_t>(step & 0xFFFF));
  }
  SetInDrawList(!MpGameOver);
  // While a capture awaits the owner's answer, carrying and position stay frozen; ReadNetExtra
  // repeats the proposal or ends the wait.
  if (capturePending) return;

  const uint8_t wasCarried = carried;
  if (!carried) {
    DynamicObject* v = Player_LocalVehicle();
    if (v && v->lifeState >= 3 && v->side != side) {
      const int64_t r = 3 * int64_t(v->collisionRadius) / 2;
      // A collision radius of 100 gives a reach of 150 and a height limit of 300. The hook is
      // asked last, once all else holds.
      if (Within(*v, *this, r, 2 * r) && IsPlayerVehicle(v) && TryCarry(v, this)) {
        carried = 1;
        carrier = v->handle;
      }
    }
  } else {
    DynamicObject* c = GameObject_FromHandle(carrier);
    // A carrier that is no ghost must still name this item in its slot. A ghost's slot is not
    // consulted: its own machine proposes the drop.
    const bool holds =
        c && IsPlayerVehicle(c) && c->lifeState >= 3 && ((c->flags & kFlagGhost) || CarriedItemOf(c) == handle);
    if (!holds) carried = 0;
  }
  if (carried != wasCarried) {
    // Announce comes first because the player hook and the encoder read carrier, which SyncCarrier
    // clears when the owner's item is dropped.
    if (Local()) Announce(carried ? kCaptureEventTaken : kCaptureEventDropped);
    SyncCarrier();
  }

  if (carried) {
    if (DynamicObject* c = GameObject_FromHandle(carrier)) position = c->position;
  } else if (awayFromHome && Local()) {
    // Tested before subtracting, as the time is unsigned: 10000 left less a dt of 16667 would wrap
    // to a huge value.
    if (returnTimeLeft <= dt) {
      awayFromHome = 0;
      returnTimeLeft = 0;
      position = home;
      dirtyMask |= kDirtyPosition;
      updateCountdown = 0;
      Announce(kCaptureEventReturned);
    } else {
      returnTimeLeft -= dt;
    }
  }
}

void CaptureItem::Draw(RenderView& view) {
  // The carrier may have been updated after this item, so its position is copied again to keep the
  // two together on screen.
  if (carried)
    if (DynamicObject* c = GameObject_FromHandle(carrier)) position = c->position;
  DynamicObject::Draw(view);
}

void CaptureItem::SyncCarrier() {
  if (Local()) {
    updateCountdown = 0;
    dirtyMask |= kDirtyClassData;
    if (!carried) {
      // The item settles from the position it last copied from its carrier. Release looks the
      // vehicle up by handle, so it must run before carrier is cleared.
      PlaceOnGround();
      Release(carrier, this);
      carrier = NoObjectHandle;
      dirtyMask |= kDirtyPosition;
    } else {
      // It follows its carrier: the carrier's updates move it.
      dirtyMask &= ~kDirtyPosition;
      awayFromHome = 1;
      returnTimeLeft = kCaptureItemReturnTime;
    }
    return;
  }
  // Several machines may see the same change, but only the one owning the carrier proposes it.
  // carrier keeps its value here, since a drop has to name the vehicle.
  if (OwnedHere(carrier)) SendRecord(carried ? kMsgPickUp : kMsgDrop, carrier, handle);
}

void CaptureItem::Announce(int32_t event) {
  // The range check keeps event inside kEventMessage. Receivers refuse events from a machine that
  // does not own the item.
  if (!Local() || event < 0 || event > 4) return;
  if (ObjectPlayer* local = Player_Hooks.first ? Player_Hooks.first() : nullptr)
    local->NotifyCaptureItem(this, event, GameObject_FromHandle(carrier));
  CaptureObjects_Send(kEventMessage[event], reinterpret_cast<uintptr_t>(this));
}

void CaptureItem::PickUp(ObjectHandle by) {
  if (!Local() || carried) return;
  DynamicObject* v = GameObject_FromHandle(by);
  if (!v || v->lifeState < 3 || !IsPlayerVehicle(v) || !TryCarry(v, this)) return;
  carrier = v->handle;
  carried = 1;
  Announce(kCaptureEventTaken);
  SyncCarrier();
}

void CaptureItem::Drop(ObjectHandle by) {
  // The carrier must match, or a late drop from a former carrier would take the item from its
  // present one.
  if (!Local() || !carried || carrier != by) return;
  carried = 0;
  SyncCarrier();
  Announce(kCaptureEventDropped);
}

// The order matters: Announce still sees the carrier, SyncCarrier then releases it and puts the
// item on the ground, and only after that is the position set to home. A repeated message finds
// carried at 0 and returns, so a capture scores once.
void CaptureItem::Capture(ObjectHandle by, uint32_t capturingSide) {
  if (!Local() || !carried || carrier != by) return;
  awayFromHome = carried = capturePending = 0;
  Announce(kCaptureEventCaptured);
  SyncCarrier();
  position = home;
  // The item is home by now, whatever the side. A negative side arrives as a huge unsigned number
  // and stops here too.
  if (capturingSide >= kFirstUncountedSide) return;
  Side* winner = SideTable[capturingSide];
  if (!winner) return;
  winner->counters[0] = AddSaturated(winner->counters[0], 1);
  winner->counters[2] = AddSaturated(winner->counters[2], 1000);
  if (side >= 0 && side < int32_t(kSideCount))
    if (Side* loser = SideTable[side]) {
      loser->counters[1] = AddSaturated(loser->counters[1], 1);
      // The subtraction stops at zero: 800 becomes 300, and 300 becomes 0.
      loser->counters[2] = loser->counters[2] <= 500 ? 0 : static_cast<uint16_t>(loser->counters[2] - 500);
    }
  MpScore_CheckTeamWinner(static_cast<int32_t>(capturingSide));
}

int16_t CaptureItem::WriteNetExtra(uint8_t* buffer, int32_t room) {
  if (!carried) return 0;
  if (room < 4) return -1;
  PutU32(buffer, carrier);
  return 4;
}

// Settles differences between the owner's word and this copy. Where the vehicle in question
// belongs to this machine, the local view stands and the proposal goes out again, so a lost
// message is made good at a later update; otherwise the owner's word is taken over.
void CaptureItem::ReadNetExtra(const uint8_t* data, int32_t length) {
  if (Local() || (length != 0 && length != 4)) return;
  const ObjectHandle named = length == 4 ? ReadU32(data) : NoObjectHandle;
  if (capturePending) {
    if (length == 4 && named == captureCarrier) {
      // The owner has not taken the capture yet: ask again.
      CaptureObjects_Send(kMsgCapture, reinterpret_cast<uintptr_t>(this));
      return;
    }
    // The owner now names nobody or another vehicle, so the wait is over, whether or not the
    // capture counted. Clearing carried also keeps the empty case below from proposing a new
    // pick-up.
    capturePending = carried = 0;
    Release(carrier, this);
    carrier = NoObjectHandle;
  }
  if (length == 0) {
    if (carried && OwnedHere(carrier)) {
      SendRecord(kMsgPickUp, carrier, handle);
    } else {
      awayFromHome = carried = capturePending = 0;
      Release(carrier, this);
    }
    return;
  }
  if (!carried && OwnedHere(named)) {
    // This machine's vehicle no longer holds it.
    SendRecord(kMsgDrop, named, handle);
    // As carried stays 0 here, a later update that still names this vehicle sends the drop again.
    return;
  }
  carrier = named;
  carried = 1;
  awayFromHome = 1;
}

// ---------------------------------------------------------------------------
// The base

void CaptureBase::LoadTemplate(const PlaceParams& params, ByteReader& data) {
  DynamicObject::LoadTemplate(params, data);
  PlaceOnGround();
}

void CaptureBase::Update(uint32_t) {
  // Each machine tests its own player's vehicle, on ghost bases too, so a capture is noticed where
  // the carrier is driven.
  DynamicObject* v = Player_LocalVehicle();
  if (!v || v->lifeState < 3) return;
  const int64_t r = 3 * int64_t(v->collisionRadius) / 2;
  if (!Within(*v, *this, r, 3 * r)) return;
  if (v->side != 0 && v->side != 1 && v->side != side) return;
  if (!IsPlayerVehicle(v)) return;
  CaptureItem* item = ItemOf(CarriedItemOf(v));
  // A proposal already made waits for the owner's answer: the item repeats
  // it while the owner's updates contradict it. An item the vehicle's slot
  // still names but that it does not carry is no capture: marking it
  // pending would stop it for good.
  if (!item || item->capturePending || !item->carried || item->carrier != v->handle) return;
  item->capturePending = 1;
  // Side and carrier are kept apart from the live fields, so that a repeated message 12 asks for
  // the same capture.
  item->captureSide = static_cast<uint32_t>(v->side);
  item->captureCarrier = item->carrier;
  if (item->Local())
    item->Capture(item->carrier, item->captureSide);
  else
    CaptureObjects_Send(kMsgCapture, reinterpret_cast<uintptr_t>(item));
}

// ---------------------------------------------------------------------------
// Spawn points

constinit ObjectList SpawnPointList;

SpawnPoint::SpawnPoint() {
  spawnNode.owner = this;
  SpawnPointList.Append(&spawnNode);
}

// The node sits inside the object: left linked, the list would point into freed memory.
SpawnPoint::~SpawnPoint() { spawnNode.Unlink(); }

bool SpawnPoint::SetProperty(uint32_t key, ByteReader& value) {
  if (key < 3) return GraphicObject::SetProperty(key, value);
  switch (key) {
    case 3:
      // Stored one higher than given: 1 becomes side 2, and 0xFFFFFFFF wraps to 0.
      side = value.U32() + 1;
      return true;
    case 4:
    case 5: {
      // Declarators are evaluated left to right, so the reads follow the data's order; function
      // arguments would not guarantee that.
      const int16_t x = value.I16(), y = value.I16(), z = value.I16();
      (key == 4 ? pointA : pointB) = {x, y, z};
      return true;
    }
    default:
      return false;
  }
}

void SpawnPoint::LoadTemplate(const PlaceParams& params, ByteReader& data) {
  // Place comes before the points, which are turned by the orientation it sets.
  Place(params);
  GameObject::ReadTemplate(data);
  side = data.U32() + 1;
  const auto point = [&](size_t at) {
    ByteReader p = data.At(at, 6);
    const int16_t x = p.I16(), y = p.I16(), z = p.I16();
    ShortVector turned;
    return TransposeMulShortVector(turned, {x, y, z});
  };
  pointA = point(8);
  pointB = point(14);
}

uint32_t SpawnPoint_Score(const SpawnPoint& point, uint32_t random) {
  uint32_t score = random & 0xFFFF;
  ObjectManager* m = ObjectManager_Current();
  if (!m) return score;
  for (ObjectListNode* n = m->physical.First(); n; n = ObjectList_Next(n)) {
    const auto* o = static_cast<const DynamicObject*>(n->owner);
    if (!o || !(o->flags & kFlagPlayerDriven)) continue;
    const int64_t dx = o->position.x - point.position.x, dy = o->position.y - point.position.y,
                  dz = o->position.z - point.position.z;
    const int64_t d2 = dx * dx + dy * dy + dz * dz;
    // The limit is 1024 squared, so the difference is positive. A player 1000 away adds 48,576;
    // from 991 inwards the addition exceeds 65535, the largest random part, so a point with no
    // player near scores better.
    if (d2 < 1048576) score += static_cast<uint32_t>(1048576 - d2);
  }
  return score;
}

void CaptureObjects_RegisterTypes() {
  // Types count from 1 and the table from 0, so type 40 fills entry 39.
  ObjectTypeTable[kCaptureItemType - 1] = +[]() -> GameObject* { return new CaptureItem; };
  ObjectTypeTable[kCaptureBaseType - 1] = +[]() -> GameObject* { return new CaptureBase; };
  ObjectTypeTable[kSpawnPointType - 1] = +[]() -> GameObject* { return new SpawnPoint; };
}

// ---------------------------------------------------------------------------
// Messages

namespace {

int32_t EncodeRecord(uint8_t* buffer, int32_t room, uintptr_t argument) {
  const auto* record = reinterpret_cast<const CaptureItemMsgRecord*>(argument);
  // Encoders return the bytes written, 0 when there is nothing to send, or -1 when the room is too
  // small.
  if (!record) return 0;
  if (room < 8) return -1;
  PutU32(buffer, record->object);
  PutU32(buffer + 4, record->carrier);
  return 8;
}

int32_t EncodeEvent(uint8_t* buffer, int32_t room, uintptr_t argument) {
  const auto* item = reinterpret_cast<const CaptureItem*>(argument);
  if (!item) return 0;
  if (room < 8) return -1;
  PutU32(buffer, item->handle);
  PutU32(buffer + 4, item->carrier);
  return 8;
}

// 10 and 11: a proposal from the carrier's machine to the item's owner.
uint32_t DecodeProposal(const uint8_t* payload, uint32_t available, void* context, bool pickUp) {
  // Decoders return the bytes they used: all that is left when the payload is too short, and the
  // full 8 even for a refused message.
  if (available < 8) return available;
  const uint32_t item = ReadU32(payload), carrier = ReadU32(payload + 4);
  if (!SentByOwnerOf(context, carrier)) return 8;
  CaptureItem* target = ItemOf(item);
  if (!target || !target->Local()) return 8;
  if (pickUp)
    target->PickUp(carrier);
  else
    target->Drop(carrier);
  return 8;
}

// 13 to 17: the owner's event, told to the local player.
uint32_t DecodeEvent(const uint8_t* payload, uint32_t available, void* context, int32_t event) {
  if (available < 8) return available;
  const uint32_t item = ReadU32(payload), carrier = ReadU32(payload + 4);
  if (!SentByOwnerOf(context, item)) return 8;
  CaptureItem* target = ItemOf(item);
  // The owner's own player was already told by Announce. The item's state is left alone here, as
  // object updates bring it.
  if (!target || target->Local()) return 8;
  if (ObjectPlayer* local = Player_Hooks.first ? Player_Hooks.first() : nullptr)
    local->NotifyCaptureItem(target, event, GameObject_FromHandle(carrier));
  return 8;
}

}  // namespace

uint32_t MpMsg_DecodeCaptureItemPickUp(const uint8_t* payload, uint32_t available, void* context) {
  return DecodeProposal(payload, available, context, true);
}
int32_t MpMsg_EncodeCaptureItemPickUp(uint8_t* buffer, int32_t room, uintptr_t argument) {
  return EncodeRecord(buffer, room, argument);
}
uint32_t MpMsg_DecodeCaptureItemDrop(const uint8_t* payload, uint32_t available, void* context) {
  return DecodeProposal(payload, available, context, false);
}
int32_t MpMsg_EncodeCaptureItemDrop(uint8_t* buffer, int32_t room, uintptr_t argument) {
  return EncodeRecord(buffer, room, argument);
}

uint32_t MpMsg_DecodeCaptureItemCapture(const uint8_t* payload, uint32_t available, void* context) {
  if (available < 12) return available;
  const uint32_t item = ReadU32(payload), carrier = ReadU32(payload + 4), side = ReadU32(payload + 8);
  if (!SentByOwnerOf(context, carrier)) return 12;
  CaptureItem* target = ItemOf(item);
  if (!target || !target->Local()) return 12;
  // The side scored is the carrier's own: no machine scores for another.
  const DynamicObject* by = GameObject_FromHandle(carrier);
  // A carrier unknown here cannot have its side checked, so the proposal is dropped as well.
  if (!by || uint32_t(by->side) != side) return 12;
  target->Capture(carrier, side);
  return 12;
}
int32_t MpMsg_EncodeCaptureItemCapture(uint8_t* buffer, int32_t room, uintptr_t argument) {
  const auto* item = reinterpret_cast<const CaptureItem*>(argument);
  if (!item) return 0;
  if (room < 12) return -1;
  PutU32(buffer, item->handle);
  PutU32(buffer + 4, item->captureCarrier);
  PutU32(buffer + 8, item->captureSide);
  return 12;
}

// Messages 13 to 17 share one layout: the message type alone tells the event, so each decoder
// supplies its own number.
uint32_t MpMsg_DecodeCaptureItemTaken(const uint8_t* payload, uint32_t available, void* context) {
  return DecodeEvent(payload, available, context, kCaptureEventTaken);
}
int32_t MpMsg_EncodeCaptureItemTaken(uint8_t* buffer, int32_t room, uintptr_t argument) {
  return EncodeEvent(buffer, room, argument);
}
uint32_t MpMsg_DecodeCaptureItemState0(const uint8_t* payload, uint32_t available, void* context) {
  return DecodeEvent(payload, available, context, kCaptureEventState0);
}
int32_t MpMsg_EncodeCaptureItemState0(uint8_t* buffer, int32_t room, uintptr_t argument) {
  return EncodeEvent(buffer, room, argument);
}
uint32_t MpMsg_DecodeCaptureItemDropped(const uint8_t* payload, uint32_t available, void* context) {
  return DecodeEvent(payload, available, context, kCaptureEventDropped);
}
int32_t MpMsg_EncodeCaptureItemDropped(uint8_t* buffer, int32_t room, uintptr_t argument) {
  return EncodeEvent(buffer, room, argument);
}
uint32_t MpMsg_DecodeCaptureItemCaptured(const uint8_t* payload, uint32_t available, void* context) {
  return DecodeEvent(payload, available, context, kCaptureEventCaptured);
}
int32_t MpMsg_EncodeCaptureItemCaptured(uint8_t* buffer, int32_t room, uintptr_t argument) {
  return EncodeEvent(buffer, room, argument);
}
uint32_t MpMsg_DecodeCaptureItemReturned(const uint8_t* payload, uint32_t available, void* context) {
  return DecodeEvent(payload, available, context, kCaptureEventReturned);
}
// Nobody carries an item that returns, and its drop cleared carrier, so the second word is
// NoObjectHandle.
int32_t MpMsg_EncodeCaptureItemReturned(uint8_t* buffer, int32_t room, uintptr_t argument) {
  return EncodeEvent(buffer, room, argument);
}
