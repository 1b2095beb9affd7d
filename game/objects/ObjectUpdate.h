// The object network update record: what an owner writes of one object
// (only the fields its dirty mask names) and how another machine applies it
// to its ghost, with the two packed vector encodings; the game messages the
// objects send, through the transport the multiplayer layer fills at start.
#pragma once

#include <cstdint>
#include <vector>

#include "game/objects/SessionScores.h"
#include "game/objects/SessionState.h"
#include "kit/core/Math3D.h"

// The game's message types the objects use.
enum NetMsgType : uint32_t {
  kNetMsgObjectUpdate = 1,
  kNetMsgObjectDestroyed4 = 3,
  kNetMsgObjectDestroyed3 = 4,
  kNetMsgObjectDestroyed1 = 5,
  kNetMsgObjectDestroyed0 = 6,
  kNetMsgObjectResend = 7,
  kNetMsgObjectPickedUp = 8,
  kNetMsgObjectDropped = 9,
  kNetMsgObjectDamage = 18,
  kNetMsgDetonation = 20,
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

// Where the objects' messages and network scores go: game/multiplayer fills
// it at start; a member left empty drops what it would carry.
struct NetMsgTransport {
  // Game message type with its payload.
  void (*send)(uint32_t type, const std::vector<uint8_t>& payload);
  // {u16 points, u8 victim slot, u8 attacker slot}.
  void (*reportHit)(const uint8_t record[4]);
  // Bytes 2 and 3: the victim's slot and the killer's.
  void (*reportKill)(const uint8_t record[4]);
  // The score word of the player's entry in the session's score table.
  void (*setScore)(uint32_t player, uint16_t score) = nullptr;
};
extern NetMsgTransport NetMsg_Transport;

// Sends game message type with the payload (little-endian, as its encoder
// lays it out).
void NetMsg_Send(uint32_t type, const std::vector<uint8_t>& payload);
// Messages 3 to 7: the object's handle.
void NetMsg_SendHandle(uint32_t type, uint32_t handle);
// Messages 8 and 9: the member's handle, then the carrier's.
void NetMsg_SendObjectPickedUp(uint32_t member, uint32_t carrier);
void NetMsg_SendObjectDropped(uint32_t member, uint32_t carrier);
// Message 18: the damage record (4 bytes), the victim's handle, the attacker's.
void NetMsg_SendObjectDamage(const void* record, uint32_t victim, uint32_t attacker);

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
