/*
 * Applies what other machines report about carried objects, detonations, drop beams, pickups and
 * the ball to the copies held here. A receiver checks the payload's length before it reads, and
 * those for a carrier's or an owner's own message then check that the sender owns the handle. A
 * refused record still returns its full size, so that the reader stays in step with the records
 * behind it, while a short one takes whatever is left. Handles are looked up anew for each
 * message, because the object may have gone since it was sent.
 */
#include "game/multiplayer/MpReceive.h"

#include "game/effects/SmallObjects.h"
#include "game/machines/Ball.h"
#include "game/objects/DynamicObject.h"
#include "game/objects/WeaponBank.h"
#include "game/objects/WorldServices.h"
#include "game/ordnance/HeldObjectSet.h"
#include "kit/Windows/Net/Net.h"

namespace {

uint32_t U32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Objects of the sending slot, which is another machine's.
bool SentByOwner(ObjectHandle handle, const SessionInfo& session) {
  // A record that claims this machine's own slot is refused as well: local objects are changed by
  // local code, not by an echo of it.
  return handle != NoObjectHandle && Handle_Owner(handle) == session.senderSlot && session.senderSlot != NetOwnSlot;
}

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// The current ball when that holder holds it at that sequence: the only
// ball a report of 43 or 44 may move.
Ball* ReportedBall(ObjectHandle holder, uint16_t sequence) {
  Ball* ball = Ball_Get();
  // The sequence tells one holding of the ball from the next, so a late report about an earlier
  // holding by the same player finds no ball.
  if (!ball || ball->holder != holder || ball->sequence != sequence) return nullptr;
  if (ball->state != kBallPickedUp && ball->state != kBallCarried) return nullptr;
  return ball;
}

}  // namespace

int32_t NetMsg_ReceiveObjectPickedUp(const uint8_t* payload, int32_t size, const SessionInfo& session) {
  if (!payload || size < 8) return size > 0 ? size : 0;
  const ObjectHandle memberHandle = U32(payload), carrierHandle = U32(payload + 4);
  if (!SentByOwner(carrierHandle, session)) return 8;
  DynamicObject* member = GameObject_FromHandle(memberHandle);
  DynamicObject* carrier = GameObject_FromHandle(carrierHandle);
  // A member already under control stays with its first carrier, so a repeated or competing pick
  // up changes nothing.
  if (!member || !carrier || member == carrier || (member->flags & kFlagUnderControl)) return 8;
  if (member->flags & kFlagGhost) return 8;
  // Control has to pass first: if the member refuses, the carrier's held objects must not make
  // their effect for something they did not get.
  if (!member->TakeControl(true, carrierHandle, nullptr)) return 8;
  if (HeldObjectSet* set = carrier->GetHeldObjects()) set->TakeEffect(carrier, member);
  return 8;
}

int32_t NetMsg_ReceiveObjectDropped(const uint8_t* payload, int32_t size, const SessionInfo& session) {
  if (!payload || size < 8) return size > 0 ? size : 0;
  const ObjectHandle memberHandle = U32(payload), carrierHandle = U32(payload + 4);
  if (!SentByOwner(carrierHandle, session)) return 8;
  DynamicObject* member = GameObject_FromHandle(memberHandle);
  // Only the carrier that controls the member now may put it down; a late drop from an earlier
  // carrier is ignored.
  if (!member || !(member->flags & kFlagUnderControl) || member->controller != carrierHandle) return 8;
  DynamicObject* carrier = GameObject_FromHandle(carrierHandle);
  // The carrier may already be gone here, and the member must still come to rest somewhere, hence
  // the ground as the other choice.
  if (HeldObjectSet* set = carrier ? carrier->GetHeldObjects() : nullptr) {
    set->PlaceDropped(carrier, member);
  } else {
    member->PlaceOnGround();
  }
  // Control ends after the placing, so the member is still the carrier's while its held objects
  // position it.
  if (!(member->flags & kFlagGhost)) member->TakeControl(false, NoObjectHandle, nullptr);
  return 8;
}

int32_t NetMsg_ReceiveDetonation(const uint8_t* payload, int32_t size, const SessionInfo& session) {
  if (!payload || size < 4) return size > 0 ? size : 0;
  const ObjectHandle handle = U32(payload);
  if (!SentByOwner(handle, session)) return 4;
  if (DynamicObject* object = GameObject_FromHandle(handle)) Weapon_Detonate(object);
  return 4;
}

int32_t NetMsg_ReceiveDropBeam(const uint8_t* payload, int32_t size, const SessionInfo& session) {
  if (!payload || size < 4) return size > 0 ? size : 0;
  const ObjectHandle handle = U32(payload);
  if (!SentByOwner(handle, session)) return 4;
  DynamicObject* owner = GameObject_FromHandle(handle);
  if (owner && (owner->flags & kFlagGhost)) DropBeam_Create(owner);
  return 4;
}

int32_t NetMsg_ReceivePickupTaken(const uint8_t* payload, int32_t size, const SessionInfo&) {
  if (!payload || size < 4) return size > 0 ? size : 0;
  World_Services.markPickupTaken(static_cast<int32_t>(U32(payload)));
  return 4;
}

int32_t NetMsg_ReceiveBallReleased(const uint8_t* payload, int32_t size, const SessionInfo&) {
  if (!payload || size < 6) return size > 0 ? size : 0;
  if (Ball* ball = ReportedBall(U32(payload), U16(payload + 4))) ball->SetState(kBallReleased, NoObjectHandle);
  return 6;
}

int32_t NetMsg_ReceiveBallThrown(const uint8_t* payload, int32_t size, const SessionInfo&) {
  if (!payload || size < 12) return size > 0 ? size : 0;
  const ObjectHandle holder = U32(payload);
  if (Ball* ball = ReportedBall(holder, U16(payload + 4))) {
    // The casts bring back the sign: bytes FE FF read as 65534 and become -2.
    const ShortVector v{static_cast<int16_t>(U16(payload + 6)), static_cast<int16_t>(U16(payload + 8)),
                        static_cast<int16_t>(U16(payload + 10))};
    ball->Throw(holder, &v, kThrowFromNetwork);
  }
  return 12;
}
