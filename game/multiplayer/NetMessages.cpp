/*
 * Turns game events into payload bytes and arriving payloads back into changes to the world, one
 * encoder and decoder pair per message type. An arriving message goes through its table row, where
 * wrappers may test the sender against kRules, then the sender's effect budget, and then run the
 * decoder proper. Encoders return the bytes written or -1; decoders return the bytes consumed, so
 * even a message that changes nothing must report its length. Multi-byte values are written low
 * byte first. The landscape pair also shares a run format, and its encoder remembers between calls
 * where to go on.
 */
#include "game/multiplayer/NetMessages.h"

#include <algorithm>
#include <cstring>

#include "game/base/GameClock.h"
#include "game/landscape/Damage.h"
#include "game/landscape/Map.h"
#include "game/machines/Ball.h"
#include "game/machines/CaptureZone.h"
#include "game/multiplayer/CaptureObjects.h"
#include "game/multiplayer/MpPeerLimits.h"
#include "game/multiplayer/MpReceive.h"
#include "game/multiplayer/MpScore.h"
#include "game/multiplayer/MpSession.h"
#include "game/multiplayer/Multiplayer.h"
#include "game/objects/DynamicObject.h"
#include "game/objects/Objtable.h"
#include "game/objects/WorldServices.h"

namespace {

// Builds the value byte by byte, so the payload needs no alignment and the host's byte order
// doesn't matter: 01 02 00 00 gives 0x0201, which is 513.
uint32_t U32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
// The cast brings the sign back: bytes F6 FF make 0xFFF6, read as -10.
int16_t I16(const uint8_t* p) { return static_cast<int16_t>(p[0] | p[1] << 8); }
void Put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void PutVector(uint8_t* p, const ShortVector& v) {
  Put16(p, static_cast<uint16_t>(v.x));
  Put16(p + 2, static_cast<uint16_t>(v.y));
  Put16(p + 4, static_cast<uint16_t>(v.z));
}

// A missing context becomes a shared default header, so the receivers that take a reference never
// get a null one.
const SessionInfo& SessionOf(void* context) {
  static const SessionInfo none{};
  return context ? *static_cast<const SessionInfo*>(context) : none;
}

// ------------------------------------------------------------ who sends what

struct SenderRule {
  NetSender who;
  uint8_t offset;  // where the handle or byte the rule reads lies
  uint8_t length;  // the fixed payload size; 0: variable
};

// Indexed by message type, so the rows must stay in type order. A row left out at the end would be
// zero-filled, which means Any with a variable length, and so would let every sender through.
// Offsets must match the encoders' layouts: EncodeObjectDamage puts the attacker at byte 8, and
// row 18 reads it there.
constexpr SenderRule kRules[kNetMessageTypes] = {
    {NetSender::Any, 0, 0},             // 0 nothing
    {NetSender::Any, 0, 0},             // 1 update: the reader checks the owner itself
    {NetSender::HandleOwner, 0, 4},     // 2 removed
    {NetSender::HandleOwner, 0, 4},     // 3 destroyed in life state 4
    {NetSender::HandleOwner, 0, 4},     // 4 ... 3
    {NetSender::HandleOwner, 0, 4},     // 5 ... 1
    {NetSender::HandleOwner, 0, 4},     // 6 ... 0
    {NetSender::Any, 0, 4},             // 7 resend: anyone may ask, only the owner's clears
    {NetSender::CarrierOwner, 4, 8},    // 8 picked up
    {NetSender::CarrierOwner, 4, 8},    // 9 dropped
    {NetSender::CarrierOwner, 4, 8},    // 10 capture item pick-up
    {NetSender::CarrierOwner, 4, 8},    // 11 capture item drop
    {NetSender::CarrierOwner, 4, 12},   // 12 capture (and the side is the carrier's)
    {NetSender::HandleOwner, 0, 8},     // 13-17 the item's owner's events
    {NetSender::HandleOwner, 0, 8},     //
    {NetSender::HandleOwner, 0, 8},     //
    {NetSender::HandleOwner, 0, 8},     //
    {NetSender::HandleOwner, 0, 8},     //
    {NetSender::OwnerOrNone, 8, 12},    // 18 damage: the attacker's
    {NetSender::OwnerOrNone, 0, 20},    // 19 explosion: the owner's
    {NetSender::HandleOwner, 0, 4},     // 20 detonation
    {NetSender::Any, 0, 4},             // 21 no effect
    {NetSender::Host, 0, 0},            // 22 landscape damage
    {NetSender::Any, 0, 16},            // 23 effect without an owner
    {NetSender::OwnerOrNone, 16, 20},   // 24 effect with its owner
    {NetSender::HandleOwner, 0, 4},     // 25 drop beam
    {NetSender::Any, 0, 4},             // 26 kill report: the scoring checks it
    {NetSender::VictimByte, 2, 4},      // 27 hit report
    {NetSender::Host, 0, 0},            // 28 score table
    {NetSender::Any, 0, 4},             // 29 player info request
    {NetSender::Any, 0, 32},            // 30 player info: stored for the sender's slot
    {NetSender::Any, 0, 0},             // 31 text line
    {NetSender::Any, 0, 4},             // 32-35 sound cues
    {NetSender::Any, 0, 8},             //
    {NetSender::Any, 0, 8},             //
    {NetSender::Any, 0, 12},            //
    {NetSender::Host, 0, 16},           // 36 pickup states
    {NetSender::PresentPlayer, 0, 4},   // 37 pickup taken
    {NetSender::Host, 0, 0},            // 38 capture zone owners
    {NetSender::ClaimantByte, 1, 2},    // 39 claim
    {NetSender::Host, 0, 2},            // 40 release
    {NetSender::Host, 0, 4},            // 41 zone event
    {NetSender::Host, 0, 0},            // 42 race standings
    {NetSender::PresentPlayer, 0, 6},   // 43 ball released
    {NetSender::PresentPlayer, 0, 12},  // 44 ball thrown
};

// Slots run from 1 to 16; this machine's own slot doesn't count as another player.
bool FromOtherSlot(const SessionInfo& s) {
  return s.senderSlot >= 1 && s.senderSlot <= 16 && s.senderSlot != NetOwnSlot;
}
// The empty handle is ruled out first, so that whatever owner its bits would spell can't match a
// slot.
bool OwnedBySender(ObjectHandle h, const SessionInfo& s) {
  return h != NoObjectHandle && Handle_Owner(h) == s.senderSlot;
}

// What a refused message takes: its fixed size when that much arrived,
// else all that arrived, so that a refusal never leaves its bytes to be read
// as the next message.
uint32_t Refused(uint32_t type, uint32_t available) {
  // For type 18 with 30 bytes left this gives 12, and the next message is still read; with only 7
  // left it gives 7. Type 22 has length 0 in its row, so a refusal takes everything that arrived.
  const uint32_t length = kRules[type].length;
  return length && available >= length ? length : available;
}

// Checks the sender, then decodes.
template <uint32_t (*Decode)(const uint8_t*, uint32_t, void*), uint32_t Type>
uint32_t Checked(const uint8_t* payload, uint32_t available, void* context) {
  // The sender is tested before Decode sees a byte. Because this wrapper stands outside Limited in
  // the table, a refused message doesn't spend the sender's effect budget either.
  if (!NetMessage_SenderEntitled(Type, payload, available, static_cast<const SessionInfo*>(context)))
    return Refused(Type, available);
  return Decode(payload, available, context);
}

// The receivers written against (payload, size, session).
template <int32_t (*Receive)(const uint8_t*, int32_t, const SessionInfo&)>
uint32_t Session(const uint8_t* payload, uint32_t available, void* context) {
  // The receiver takes a signed size, so the count is capped at the largest int32 before the cast;
  // a larger one would turn negative. A negative answer from the receiver becomes 0 bytes
  // consumed.
  const auto size = static_cast<int32_t>(std::min<uint32_t>(available, 0x7FFFFFFF));
  return static_cast<uint32_t>(std::max(0, Receive(payload, size, SessionOf(context))));
}
template <int32_t (*Receive)(const uint8_t*, int32_t)>
uint32_t Plain(const uint8_t* payload, uint32_t available, void*) {
  // The same size cap and floor at 0 as in Session, for receivers that don't look at the header.
  const auto size = static_cast<int32_t>(std::min<uint32_t>(available, 0x7FFFFFFF));
  return static_cast<uint32_t>(std::max(0, Receive(payload, size)));
}

// ------------------------------------------------------------ 0: nothing

uint32_t DecodeNull(const uint8_t*, uint32_t, void*) { return 0; }
int32_t EncodeNull(uint8_t*, int32_t, uintptr_t) { return 0; }

// ------------------------------------------------------------ 1: updates

int32_t EncodeObjectUpdate(uint8_t* buffer, int32_t room, uintptr_t argument) {
  // The argument is the object's address carried as an integer, unlike EncodeWord, where the
  // argument is the value itself.
  auto* object = reinterpret_cast<DynamicObject*>(argument);
  if (!object || !buffer) return -1;
  // The length of the object's last record serves as the estimate for the next: after a record of
  // 40 bytes, a room of 30 is refused without trying to write. Only a successful write changes the
  // estimate.
  if (room < 0 || uint32_t(room) < object->lastRecordLength) return -1;
  const int32_t n = object->WriteUpdate(buffer, room);
  if (n > 0) object->lastRecordLength = uint32_t(n);
  return n;
}
// A record that would make a copy counts against its sender first: past
// the sender's caps it is skipped whole.
uint32_t DecodeObjectUpdate(const uint8_t* payload, uint32_t available, void* context) {
  const auto size = static_cast<int32_t>(std::min<uint32_t>(available, 0x7FFFFFFF));
  const SessionInfo& session = SessionOf(context);
  // Eight bytes are needed for the handle and the 16-bit value read below; a shorter payload goes
  // straight to the reader, which decides what it takes.
  if (size < 8) return static_cast<uint32_t>(std::max(0, ObjectUpdate_Read(payload, size, session)));
  const ObjectHandle h = U32(payload);
  // True only when the update would bring in a new object: it comes from another player, the
  // handle is that player's, and nothing stands under it yet. Must be worked out before the read,
  // since the read itself may create the object.
  const bool makes = FromOtherSlot(session) && Handle_Owner(h) == session.senderSlot && !GameObject_FromHandle(h);
  const uint32_t now = GameClock.ticks;
  if (makes &&
      !PeerLimits_MayCreate(session.senderSlot, session.fromHost != 0, h, uint16_t(payload[4] | payload[5] << 8), now))
    return static_cast<uint32_t>(std::max(0, ObjectUpdate_Length(payload, size)));
  const int32_t taken = ObjectUpdate_Read(payload, size, session);
  // Looks the handle up again, because the object, if the read made one, didn't exist before it.
  if (makes) PeerLimits_Made(session.senderSlot, GameObject_FromHandle(h), now);
  return static_cast<uint32_t>(std::max(0, taken));
}

// Messages that make effects count against their sender's effects.
template <uint32_t (*Decode)(const uint8_t*, uint32_t, void*), uint32_t Type>
uint32_t Limited(const uint8_t* payload, uint32_t available, void* context) {
  const SessionInfo& session = SessionOf(context);
  const uint32_t length = kRules[Type].length;
  // The budget is asked only when the whole fixed-size message is there; a short one goes to the
  // decoder, which deals with it. Over budget, the message is skipped by its exact length, so
  // those after it are still read.
  if (length && available >= length && !PeerLimits_MayMakeEffect(session.senderSlot, GameClock.ticks)) return length;
  return Decode(payload, available, context);
}

// ------------------------------------------------------------ u32 values

int32_t EncodeWord(uint8_t* buffer, int32_t room, uintptr_t argument) {
  // The argument is the 32-bit value to send, usually a handle, and not a pointer to one.
  if (!buffer || room < 4) return -1;
  Put32(buffer, static_cast<uint32_t>(argument));
  return 4;
}

// 2 to 6: the owner's object is gone (in that life state). Only ghosts die
// this way: a handle that names one of this machine's own objects, its own
// vehicle too, changes nothing.
template <int32_t LifeState>
uint32_t DecodeObjectEnded(const uint8_t* payload, uint32_t available, void*) {
  // The template value is the life state to set before the object goes; -1, used by type 2, sets
  // none and only kills. A short payload is consumed whole, and from 4 bytes on the answer is 4
  // whether or not an object was found.
  if (available < 4) return available;
  DynamicObject* object = GameObject_FromHandle(U32(payload));
  if (!object || !(object->flags & kFlagGhost)) return 4;
  // The state has to be set while the object still lives, so this comes before Kill. No attacker
  // is passed on.
  if (LifeState >= 0) object->SetLifeState(nullptr, NoObjectHandle, LifeState);
  object->Kill();
  return 4;
}

// 7: a resend asked of the owner, or the owner's answer.
uint32_t DecodeObjectResend(const uint8_t* payload, uint32_t available, void* context) {
  if (available < 4) return available;
  const ObjectHandle h = U32(payload);
  const SessionInfo& session = SessionOf(context);
  const uint32_t owner = Handle_Owner(h);
  if (h == NoObjectHandle) return 4;
  // The handle is ours, so this is a question. The answer is the same message type when the real
  // object exists, and a removal when it doesn't or when only a ghost stands there.
  if (owner == NetOwnSlot) {
    DynamicObject* object = GameObject_FromHandle(h);
    const bool exists = object && !(object->flags & kFlagGhost);
    Net_SendMessage(kGameChannel, exists ? kNetMsgObjectResend : kNetMsgObjectRemoved, h);
    return 4;
  }
  if (GameObject_FromHandle(h)) return 4;
  // The handle is someone else's and nothing stands under it here. Only word from the owner itself
  // counts; another player's request for the same object passes through without effect.
  if (session.senderSlot != owner || !FromOtherSlot(session)) return 4;
  // A slot that can already take the handle needs no clearing, and the next update can fill it.
  if (!Objtable_CanPlaceAt(h)) {
    // Whatever stands in the slot is not H: it goes, and the slot forgets
    // H's sequence, so that the owner's next update makes the ghost again.
    if (DynamicObject* standing = Objtable_GetAtSlot(h)) {
      if (standing->flags & kFlagGhost) standing->Kill();
    }
    Objtable_ClearSequence(h);
  }
  return 4;
}

// ------------------------------------------------------------ 8 to 11

int32_t EncodeCarried(uint8_t* buffer, int32_t room, uintptr_t argument) {
  const auto* args = reinterpret_cast<const NetCarrierArgs*>(argument);
  // The object goes first and the carrier at byte 4, where the CarrierOwner rows of kRules look
  // for the handle to test.
  if (!args || !buffer || room < 8) return -1;
  Put32(buffer, args->object);
  Put32(buffer + 4, args->carrier);
  return 8;
}

// ------------------------------------------------------------ 18: damage

int32_t EncodeObjectDamage(uint8_t* buffer, int32_t room, uintptr_t argument) {
  const auto* args = reinterpret_cast<const NetDamageArgs*>(argument);
  // Layout: amount at 0, kind at 2, spare at 3, target at 4, attacker at 8, twelve bytes in all.
  // DecodeObjectDamage reads the same offsets, so the two must change together.
  if (!args || !args->damage || !buffer || room < 12) return -1;
  Put16(buffer, static_cast<uint16_t>(args->damage->amount));
  buffer[2] = args->damage->kind;
  buffer[3] = args->damage->spare;
  Put32(buffer + 4, args->target);
  Put32(buffer + 8, args->attacker);
  return 12;
}
uint32_t DecodeObjectDamage(const uint8_t* payload, uint32_t available, void*) {
  if (available < 12) return available;
  DynamicObject* target = GameObject_FromHandle(U32(payload + 4));
  // Damage is applied only on the machine where the target is a real object; on a ghost, or when
  // the target is gone, the message is consumed and nothing happens.
  if (!target || (target->flags & kFlagGhost)) return 12;
  DamageRecord damage{};
  damage.amount = I16(payload);
  damage.kind = payload[2];
  damage.spare = payload[3];
  // Kinds past the profile's ten are no damage there is.
  if (damage.kind >= kDamageKinds) return 12;
  target->ApplyDamage(damage, U32(payload + 8));
  return 12;
}

// ------------------------------------------------------------ 19: explosion

int32_t EncodeExplosion(uint8_t* buffer, int32_t room, uintptr_t argument) {
  const auto* args = reinterpret_cast<const NetExplosionArgs*>(argument);
  if (!args || !args->point || !args->blast || !buffer || room < 20) return -1;
  // The blast record is copied as raw memory, so its size is part of the message layout: 4 bytes
  // of owner, 6 of point and 10 of blast make 20. The assertion stops the build if the record
  // grows or shrinks.
  static_assert(sizeof(BlastRecord) == 10);
  Put32(buffer, args->owner);
  PutVector(buffer + 4, *args->point);
  std::memcpy(buffer + 10, args->blast, 10);
  return 20;
}
uint32_t DecodeExplosion(const uint8_t* payload, uint32_t available, void*) {
  if (available < 20) return available;
  BlastRecord blast;
  // Copied into a local record instead of read through a cast pointer, because payload bytes have
  // no promised alignment.
  std::memcpy(&blast, payload + 10, 10);
  // An unknown kind is dropped here, before the blast goes on to the world, and the message still
  // counts as 20 bytes. DecodeObjectDamage holds kinds to the same limit.
  if (blast.damage.kind >= kDamageKinds) return 20;
  const ShortVector point{I16(payload + 4), I16(payload + 6), I16(payload + 8)};
  // The explosion service is a hook that may not be set; without it the message is consumed
  // silently.
  if (World_Services.explode) World_Services.explode(blast, point, U32(payload), false);
  return 20;
}

// ------------------------------------------------------------ 21

uint32_t DecodeReserved(const uint8_t*, uint32_t available, void*) { return std::min<uint32_t>(available, 4); }

// ------------------------------------------------------------ 23, 24

int32_t EncodeEffect(uint8_t* buffer, int32_t room, uintptr_t argument, bool withOwner) {
  const auto* args = reinterpret_cast<const NetEffectArgs*>(argument);
  // Both effect messages share their first 16 bytes: position at 0, velocity at 6, the kind word
  // at 12. The longer one adds the owner at 16, which is the offset row 24 of kRules reads.
  const int32_t length = withOwner ? 20 : 16;
  if (!args || !args->position || !args->velocity || !buffer || room < length) return -1;
  PutVector(buffer, *args->position);
  PutVector(buffer + 6, *args->velocity);
  Put32(buffer + 12, args->familyKind);
  if (withOwner) Put32(buffer + 16, args->owner);
  return length;
}
int32_t EncodeEffectSpawn(uint8_t* b, int32_t room, uintptr_t a) { return EncodeEffect(b, room, a, false); }
int32_t EncodeEffectSpawnEx(uint8_t* b, int32_t room, uintptr_t a) { return EncodeEffect(b, room, a, true); }

// ------------------------------------------------------------ 38 to 44

// The world objects' own payloads, as their senders laid them out.
int32_t EncodeBytes(uint8_t* buffer, int32_t room, uintptr_t argument) {
  const auto* args = reinterpret_cast<const NetBytesArgs*>(argument);
  if (!args || !buffer || room < 0) return -1;
  // An empty payload is valid even with a null byte pointer, so it is answered before the pointer
  // is tested. A length beyond the room gives -1 and writes nothing.
  if (args->length == 0) return 0;
  if (!args->bytes || args->length > uint32_t(room)) return -1;
  std::memcpy(buffer, args->bytes, args->length);
  return static_cast<int32_t>(args->length);
}

}  // namespace

// A type past the table answers Host instead of reading outside kRules.
NetSender NetMessage_Sender(uint32_t type) { return type < kNetMessageTypes ? kRules[type].who : NetSender::Host; }

// Goes from the cheapest test to the dearest: the type, the rules that need no sender, the slot,
// and last the handle in the payload. Anything that can't be tested, such as a null session or a
// payload too short for its handle, counts as not entitled.
bool NetMessage_SenderEntitled(uint32_t type, const uint8_t* payload, uint32_t available, const SessionInfo* session) {
  if (type >= kNetMessageTypes) return false;
  const SenderRule& rule = kRules[type];
  if (rule.who == NetSender::Any) return true;
  if (!session || !payload) return false;
  const SessionInfo& s = *session;
  // Must come before the switch, since the slot is used there as an index into MpPlayerPresent.
  if (s.senderSlot < 1 || s.senderSlot > 16) return false;
  switch (rule.who) {
    case NetSender::Host:
      return s.fromHost != 0;
    case NetSender::PresentPlayer:
      return MpPlayerPresent[s.senderSlot] != 0;
    case NetSender::VictimByte:
    case NetSender::ClaimantByte:
      // The byte must have arrived before it is read: for type 27 the offset is 2, so at least 3
      // bytes are needed.
      return available > rule.offset && payload[rule.offset] == s.senderSlot;
    default:
      break;
  }
  // The remaining rules read a four-byte handle: type 24 with its offset of 16 needs 20 bytes.
  if (available < uint32_t(rule.offset) + 4) return false;
  const ObjectHandle h = U32(payload + rule.offset);
  switch (rule.who) {
    case NetSender::OwnerOrNone:
      return h == NoObjectHandle || OwnedBySender(h, s);
    case NetSender::HandleOwner:
      return OwnedBySender(h, s);
    case NetSender::CarrierOwner: {
      if (!OwnedBySender(h, s)) return false;
      if (type != 12) return true;
      // A capture scores for the carrier's own side only.
      if (available < 12) return false;
      // The carrier must exist on this machine, since its side is taken from the local object and
      // compared with the side at byte 8. A carrier not known here makes the capture refused.
      const DynamicObject* carrier = GameObject_FromHandle(h);
      return carrier && uint32_t(carrier->side) == U32(payload + 8);
    }
    default:
      return false;
  }
}

// ------------------------------------------------------------ 22: furniture

namespace {

// Where the encoder goes on from: a row and the first column not yet sent.
struct LandscapeScan {
  uint32_t row = 0;
  uint32_t column = 0;
};
// Shared by the encoder and LandscapeDamage_ResetScan. It lets a map too big for one message go
// out in pieces over many calls.
constinit LandscapeScan Scan{};

// All ones can't be mistaken for a real header word: its run count would be 16383, while a message
// holds at most 128 bytes and each run takes at least one.
constexpr uint32_t kNothingToReport = 0xFFFFFFFFu;
constexpr uint8_t kDestroyedByte = 255;

// These values are the top two bits of a run's header byte, with the count in the low six. A
// packed run of 5 entries has the header 1 << 6 | 5 = 69 and 3 data bytes; intact and destroyed
// runs have no data at all.
enum RunKind : uint8_t { kRunRaw = 0, kRunPacked = 1, kRunIntact = 2, kRunDestroyed = 3 };

// An entry {u16 column, u8 state, u8 kind}: kind 0 is destroyed; the state's
// two low bits are this map's damage level.
uint32_t EntryColumn(const uint8_t* e) { return uint32_t(e[0] | e[1] << 8); }
bool EntryDestroyed(const uint8_t* e) { return e[3] == 0; }
uint32_t EntryLevel(const uint8_t* e) { return e[2] & 3u; }
// Only the two low bits change, and the other six of the state byte are kept. Larger levels are
// held at 3, so a nibble of 9 from the wire can't spill into them.
void SetEntryLevel(uint8_t* e, uint32_t level) {
  e[2] = static_cast<uint8_t>((e[2] & ~3u) | std::min<uint32_t>(level, 3));
}

RunKind ClassOf(const uint8_t* e) {
  if (EntryDestroyed(e)) return kRunDestroyed;
  return EntryLevel(e) == 0 ? kRunIntact : kRunPacked;
}
// Whether an entry may join a run of that kind.
bool Fits(RunKind run, const uint8_t* e) {
  // A packed run also takes intact entries, as level 0, so the levels 2, 0, 1 stay in one run. An
  // intact run, in contrast, ends at the first damaged entry.
  switch (run) {
    case kRunIntact:
      return ClassOf(e) == kRunIntact;
    case kRunDestroyed:
      return EntryDestroyed(e);
    case kRunPacked:
      return !EntryDestroyed(e);
    default:
      return true;
  }
}

uint8_t* RowList(uint32_t row, uint32_t* entries) {
  *entries = 0;
  // The count is already 0 by now, so without a map the callers see an empty row as well as a null
  // list.
  const uint8_t* map = Landscape_CurrentMap();
  if (!map) return nullptr;
  // The map's lists live in the loaded level's own memory, which the
  // furniture changes in place.
  return const_cast<uint8_t*>(LandscapeMap_ColumnList(map, static_cast<int>(row & 511), entries));
}

}  // namespace

void LandscapeDamage_ResetScan() { Scan = {}; }

// Works in two passes: the first measures and checks all runs without touching the map, the second
// applies them. So a message cut short changes nothing, instead of half a row.
uint32_t NetMsg_DecodeLandscapeDamage(const uint8_t* payload, uint32_t available, void*) {
  if (available < 4) return available;
  const uint32_t word = U32(payload);
  if (word == kNothingToReport) return 4;
  // The word holds 9 bits of row, 9 of column and 14 of run count. Row 5, column 10 and 2 runs
  // make 5 + 5120 + 524288 = 529413.
  const uint32_t row = word & 511, column = word >> 9 & 511, runs = word >> 18;
  // The runs' length first, from the wire alone: a run that lies past the
  // payload makes the whole message nothing.
  uint32_t at = 4;
  for (uint32_t r = 0; r < runs; ++r) {
    if (at >= available) return available;
    const uint8_t header = payload[at++];
    const uint32_t count = header & 63;
    const auto kind = static_cast<RunKind>(header >> 6);
    // Raw runs have a byte per entry and packed runs half a byte, rounded up: 5 packed entries
    // take 3 bytes. The second pass must step by the same rule.
    const uint32_t data = kind == kRunRaw ? count : kind == kRunPacked ? (count + 1) / 2 : 0;
    // Compared by subtraction, which can't wrap, as the check above keeps the position within the
    // payload.
    if (data > available - at) return available;
    at += data;
  }
  const uint32_t length = at;
  // The host keeps the map everyone's is taken from.
  if (NetIsHost) return length;
  uint32_t entries = 0;
  uint8_t* list = RowList(row, &entries);
  if (!list) return length;
  // The start column must match an entry exactly. If this map's row has none, the message is
  // consumed without effect.
  uint32_t index = 0;
  while (index < entries && EntryColumn(list + 4 * index) != column) ++index;
  if (index == entries) return length;
  at = 4;
  // Bounds need no second check here, since the first pass proved that all runs lie inside the
  // payload. Entries past the end of the row are skipped over, and the loop stops once the row is
  // used up.
  for (uint32_t r = 0; r < runs && index < entries; ++r) {
    const uint8_t header = payload[at++];
    const uint32_t count = header & 63;
    const auto kind = static_cast<RunKind>(header >> 6);
    for (uint32_t i = 0; i < count; ++i) {
      const bool inRow = index < entries;
      uint8_t* e = inRow ? list + 4 * index : nullptr;
      switch (kind) {
        case kRunRaw: {
          const uint8_t value = payload[at + i];
          if (!e) break;
          // 255 marks the entry destroyed and any other value is a level. Level writes leave the
          // kind byte alone, so an entry already destroyed here stays destroyed.
          if (value == kDestroyedByte)
            e[3] = 0;
          else
            SetEntryLevel(e, value);
          break;
        }
        case kRunPacked:
          // The low nibble belongs to the even entry and the high one to the odd: 0x21 gives level
          // 1 to the first and 2 to the second.
          if (e) SetEntryLevel(e, payload[at + i / 2] >> (4 * (i & 1)) & 15);
          break;
        case kRunIntact:
          if (e) SetEntryLevel(e, 0);
          break;
        case kRunDestroyed:
          if (e) e[3] = 0;
          break;
      }
      ++index;
    }
    at += kind == kRunRaw ? count : kind == kRunPacked ? (count + 1) / 2 : 0;
  }
  return length;
}

int32_t NetMsg_EncodeLandscapeDamage(uint8_t* buffer, int32_t room, uintptr_t) {
  if (!buffer || room < 16) return -1;
  // At most 128 bytes per message whatever the room, so a damaged map is spread over several calls
  // through Scan.
  const int32_t limit = std::min(room, 128);
  // The first row from the kept one on with an entry at or past the kept
  // column (past row 511 the scan wraps, the kept row's earlier columns
  // last).
  uint8_t* list = nullptr;
  uint32_t entries = 0, index = 0, row = Scan.row;
  bool found = false;
  // 513 steps and not 512: the last one comes back to the kept row, this time from column 0, to
  // reach the entries before the kept column.
  for (uint32_t step = 0; step <= 512 && !found; ++step) {
    row = (Scan.row + step) & 511;
    const uint32_t from = step == 0 ? Scan.column : 0;
    list = RowList(row, &entries);
    for (index = 0; list && index < entries; ++index) {
      if (EntryColumn(list + 4 * index) >= from) {
        found = true;
        break;
      }
    }
  }
  // The search went round the whole map without an entry. Scan stays as it was.
  if (!found) {
    Put32(buffer, kNothingToReport);
    return 4;
  }
  const uint32_t first = EntryColumn(list + 4 * index);
  int32_t at = 4;
  uint32_t runs = 0;
  // A run starts only with 4 bytes left, so after its header there is room for data and each run
  // holds at least one entry. That keeps the loop moving forward.
  while (index < entries && limit - at >= 4) {
    // The first entry suggests the kind, and up to three after it must agree. Levels 0, 0, 2 start
    // as intact but turn raw at the third; 2, 0, 1 stay packed.
    auto kind = ClassOf(list + 4 * index);
    // A kind the next entries would break falls back to raw bytes.
    for (uint32_t k = 1; k <= 3 && index + k < entries; ++k) {
      if (!Fits(kind, list + 4 * (index + k))) {
        kind = kRunRaw;
        break;
      }
    }
    // The header's place is kept free and filled in after the run, when its count is known.
    const int32_t header = at++;
    uint32_t count = 0;
    // Tells whether entry n of the run still fits. A packed run needs a new byte only for even n,
    // as odd ones share the byte before; runs without data fit always.
    auto room = [&](uint32_t n) {
      if (kind == kRunRaw) return limit - at >= 1;
      if (kind == kRunPacked) return (n & 1) == 1 || limit - at >= 1;
      return true;
    };
    // The count has six bits in the header, so a longer stretch is split into runs of at most 63.
    while (count < 63 && index < entries && Fits(kind, list + 4 * index) && room(count)) {
      const uint8_t* e = list + 4 * index;
      if (kind == kRunRaw) {
        buffer[at++] = EntryDestroyed(e) ? kDestroyedByte : static_cast<uint8_t>(EntryLevel(e));
      } else if (kind == kRunPacked) {
        if ((count & 1) == 0)
          buffer[at++] = static_cast<uint8_t>(EntryLevel(e));
        else
          buffer[at - 1] = static_cast<uint8_t>(buffer[at - 1] | EntryLevel(e) << 4);
      }
      ++count;
      ++index;
      // A raw run ends where a kind of its own would start.
      if (kind == kRunRaw && index + 3 < entries) {
        const auto next = ClassOf(list + 4 * index);
        bool steady = true;
        for (uint32_t k = 1; k <= 3; ++k) steady = steady && Fits(next, list + 4 * (index + k));
        if (steady) break;
      }
    }
    buffer[header] = static_cast<uint8_t>(kind << 6 | count);
    ++runs;
  }
  // Written last, since the number of runs is known only now; the first four bytes were left free
  // for it.
  Put32(buffer, row | first << 9 | runs << 18);
  // A finished row sends the next call to column 0 of the following row, with 511 going round to
  // 0. An unfinished one resumes at the column of the first entry not sent.
  if (index >= entries) {
    Scan = {(row + 1) & 511, 0};
  } else {
    Scan = {row, EntryColumn(list + 4 * index)};
  }
  return at;
}

// ------------------------------------------------------------ the table

// clang-format off
constinit const NetMessageEntry NetMessageTable[kNetMessageTypes] = {
    {DecodeNull, EncodeNull, 0, 0},
    {DecodeObjectUpdate, EncodeObjectUpdate, 1, 8},
    {Checked<DecodeObjectEnded<-1>, 2>, EncodeWord, 2, 4},
    {Checked<DecodeObjectEnded<4>, 3>, EncodeWord, 3, 4},
    {Checked<DecodeObjectEnded<3>, 4>, EncodeWord, 4, 4},
    {Checked<DecodeObjectEnded<1>, 5>, EncodeWord, 5, 4},
    {Checked<DecodeObjectEnded<0>, 6>, EncodeWord, 6, 4},
    {DecodeObjectResend, EncodeWord, 7, 4},
    {Checked<Session<NetMsg_ReceiveObjectPickedUp>, 8>, EncodeCarried, 8, 8},
    {Checked<Session<NetMsg_ReceiveObjectDropped>, 9>, EncodeCarried, 9, 4},
    {Checked<MpMsg_DecodeCaptureItemPickUp, 10>, MpMsg_EncodeCaptureItemPickUp, 10, 8},
    {Checked<MpMsg_DecodeCaptureItemDrop, 11>, MpMsg_EncodeCaptureItemDrop, 11, 8},
    {Checked<MpMsg_DecodeCaptureItemCapture, 12>, MpMsg_EncodeCaptureItemCapture, 12, 12},
    {Checked<MpMsg_DecodeCaptureItemTaken, 13>, MpMsg_EncodeCaptureItemTaken, 13, 4},
    {Checked<MpMsg_DecodeCaptureItemState0, 14>, MpMsg_EncodeCaptureItemState0, 14, 4},
    {Checked<MpMsg_DecodeCaptureItemDropped, 15>, MpMsg_EncodeCaptureItemDropped, 15, 4},
    {Checked<MpMsg_DecodeCaptureItemCaptured, 16>, MpMsg_EncodeCaptureItemCaptured, 16, 4},
    {Checked<MpMsg_DecodeCaptureItemReturned, 17>, MpMsg_EncodeCaptureItemReturned, 17, 4},
    {Checked<DecodeObjectDamage, 18>, EncodeObjectDamage, 18, 8},
    {Checked<Limited<DecodeExplosion, 19>, 19>, EncodeExplosion, 19, 4},
    {Checked<Session<NetMsg_ReceiveDetonation>, 20>, EncodeWord, 20, 4},
    {DecodeReserved, EncodeWord, 21, 4},
    {Checked<NetMsg_DecodeLandscapeDamage, 22>, NetMsg_EncodeLandscapeDamage, 22, 16},
    {Limited<Plain<NetMsg_ReceiveEffectSpawn>, 23>, EncodeEffectSpawn, 23, 16},
    {Checked<Limited<Plain<NetMsg_ReceiveEffectSpawnEx>, 24>, 24>, EncodeEffectSpawnEx, 24, 20},
    {Checked<Limited<Session<NetMsg_ReceiveDropBeam>, 25>, 25>, EncodeWord, 25, 4},
    {MpMsg_DecodeKillReport, MpMsg_EncodeKillReport, 26, 4},
    {Checked<MpMsg_DecodeHitReport, 27>, MpMsg_EncodeHitReport, 27, 4},
    {Checked<MpMsg_DecodeScoreTable, 28>, MpMsg_EncodeScoreTable, 28, 40},
    {MpMsg_DecodePlayerInfoRequest, MpMsg_EncodePlayerInfoRequest, 29, 4},
    {MpMsg_DecodePlayerInfo, MpMsg_EncodePlayerInfo, 30, 32},
    {MpMsg_DecodeTextLine, MpMsg_EncodeTextLine, 31, 64},
    {MpMsg_DecodeSoundCue, MpMsg_EncodeSoundCue, 32, 4},
    {MpMsg_DecodeSoundCuePitch, MpMsg_EncodeSoundCuePitch, 33, 8},
    {MpMsg_DecodeSoundCueVolume, MpMsg_EncodeSoundCueVolume, 34, 12},
    {MpMsg_DecodeSoundCuePitchVolume, MpMsg_EncodeSoundCuePitchVolume, 35, 16},
    {Checked<MpMsg_DecodePickupStates, 36>, MpMsg_EncodePickupStates, 36, 32},
    {Checked<MpMsg_DecodePickupTaken, 37>, MpMsg_EncodePickupTaken, 37, 4},
    {Checked<CaptureZone_DecodeOwners, 38>, CaptureZone_EncodeOwners, 38, 12},
    {Checked<CaptureZone_DecodeState, 39>, EncodeBytes, 39, 4},
    {Checked<CaptureZone_DecodeRelease, 40>, EncodeBytes, 40, 4},
    {Checked<CaptureZone_DecodeOwner, 41>, EncodeBytes, 41, 4},
    {Checked<MpRace_DecodeStandings, 42>, MpRace_EncodeStandings, 42, 8},
    {Checked<Session<NetMsg_ReceiveBallReleased>, 43>, EncodeBytes, 43, 8},
    {Checked<Session<NetMsg_ReceiveBallThrown>, 44>, EncodeBytes, 44, 10},
};
// clang-format on

constinit const NetChannel GameNetChannel{SessionInfo_DecodeHook, SessionInfo_EncodeHook, 0, kNetMessageTypes,
                                          NetMessageTable};
