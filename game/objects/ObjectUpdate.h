// The object network update record: what an owner writes of one object
// (only the fields its dirty mask names) and how another machine applies it
// to its ghost, with the two packed vector encodings; the game message types
// the objects send with Net_SendMessage and the argument records their
// encoders read (the table is the multiplayer layer's), and the hooks that
// carry the damage code's score reports up to the scoring.
#pragma once

#include <cstdint>

#include "game/objects/SessionState.h"
#include "kit/core/Math3D.h"

// The game's message types the objects use.
enum NetMsgType : uint32_t {
  kNetMsgNull = 0,
  kNetMsgObjectUpdate = 1,
  kNetMsgObjectRemoved = 2,
  kNetMsgObjectDestroyed4 = 3,
  kNetMsgObjectDestroyed3 = 4,
  kNetMsgObjectDestroyed1 = 5,
  kNetMsgObjectDestroyed0 = 6,
  kNetMsgObjectResend = 7,
  kNetMsgObjectPickedUp = 8,
  kNetMsgObjectDropped = 9,
  kNetMsgObjectDamage = 18,
  kNetMsgDetonation = 20,
  kNetMsgReserved21 = 21,
  kNetMsgLandscapeDamage = 22,
  kNetMsgEffectSpawn = 23,
  kNetMsgEffectSpawnEx = 24,
  kNetMsgDropBeam = 25,     // u32: the owner whose beam the other machines make
  kNetMsgPickupTaken = 37,  // u32: the index of the pickup taken
  kNetMsgCaptureZoneOwners = 38,
  kNetMsgCaptureZoneState = 39,
  kNetMsgCaptureZoneRelease = 40,
  kNetMsgCaptureZoneOwner = 41,
  kNetMsgRaceStandings = 42,
};
// The game's channel of the transport: every game message goes through
// Net_SendMessage(kGameChannel, type, argument), whose argument each type's
// encoder reads as below.
inline constexpr int32_t kGameChannel = 1;

struct DamageRecord;
struct BlastRecord;

// Types 8 to 11: the carrier and the object carried (the payload names the
// object first).
struct NetCarrierArgs {
  uint32_t carrier;
  uint32_t object;
};
// Type 18: a ghost's damage for its owner to apply.
struct NetDamageArgs {
  const DamageRecord* damage;
  uint32_t target;
  uint32_t attacker;
};
// Type 19: a blast that reached another machine's objects.
struct NetExplosionArgs {
  uint32_t owner;
  const ShortVector* point;
  const BlastRecord* blast;
};
// Types 23 and 24: an effect spawned here (family << 16 | kind), with its
// owner for 24.
struct NetEffectArgs {
  const ShortVector* position;
  const ShortVector* velocity;
  uint32_t familyKind;
  uint32_t owner;
};
// Types 32 to 35: a sound cue (flags bit 0: pitch given, bit 1: volume).
struct NetSoundArgs {
  uint32_t sound;
  const ShortVector* position;
  uint32_t pitch;
  uint32_t volume;
  uint8_t flags;  // bit 0 pitch given, bit 1 volume given
};
// The world objects' own layouts (38 to 41, 43, 44): the payload as its
// sender laid it out, copied as it stands.
struct NetBytesArgs {
  const uint8_t* bytes;
  uint32_t length;
};
// Where the damage code's score reports go: the multiplayer layer's scoring
// fills it at start; a member left empty drops what it would carry.
struct MpScoreHooks {
  // {u16 points, u8 victim slot, u8 attacker slot}.
  void (*reportHit)(const uint8_t record[4]) = nullptr;
  // Bytes 2 and 3: the victim's slot and the killer's.
  void (*reportKill)(const uint8_t record[4]) = nullptr;
  // The score word of the player's entry in the session's score table.
  void (*setScore)(uint32_t player, uint16_t score) = nullptr;
};
extern MpScoreHooks MpScore_Hooks;

// Updates that named an object of this machine and went to "bad_lode.txt"
// since the process began. The log takes the first kMaxStrangeUpdatesLogged
// only: any peer can send such updates at its packet rate, and each opens
// and appends to the file on the main thread.
inline constexpr uint32_t kMaxStrangeUpdatesLogged = 64;
extern uint32_t StrangeUpdatesLogged;

uint32_t PackedSpin_Pack(const IntVector& spin);
IntVector PackedSpin_Unpack(uint32_t word);
// Velocities beyond 8183 on an axis are scaled down to that, direction kept.
uint32_t PackedVelocity_Pack(const ShortVector& velocity);
ShortVector PackedVelocity_Unpack(uint32_t word);

// Applies one record of a payload of size bytes from the session's sender
// slot; returns the bytes it takes (the whole payload when the record runs
// past it, changing nothing). A malformed handle, or one whose owner is not
// the sender, changes and makes nothing.
int32_t ObjectUpdate_Read(const uint8_t* payload, int32_t size, const SessionInfo& session);
// The bytes ObjectUpdate_Read takes of the payload, read from the record's
// mask alone: what a caller that refuses the record skips.
int32_t ObjectUpdate_Length(const uint8_t* payload, int32_t size);
