// The game's channel of the transport and its table of 45 message types:
// each type's encoder lays its argument out as the payload, and its decoder
// applies a payload that arrived, on the main thread, with the packet's
// header (a const SessionInfo*) as its context.
//
// Before any decoder runs, the table checks that the sender may send that
// message at all (the one list of whose each message must be, below); a
// refused message is consumed whole and changes nothing.
#pragma once

#include <cstdint>

#include "game/objects/ObjectUpdate.h"
#include "kit/Windows/Net/Net.h"

inline constexpr int32_t kGameNetChannelIndex = 1;
inline constexpr uint32_t kNetMessageTypes = 45;

extern const NetMessageEntry NetMessageTable[kNetMessageTypes];
extern const NetChannel GameNetChannel;

// Whose a message must be for the receiver to look at it.
enum class NetSender : uint8_t {
  Any,            // checked by the receiver itself, or harmless
  HandleOwner,    // the u32 handle at offset 0 is the sender's object
  CarrierOwner,   // the carrier handle at offset 4 is the sender's object
  OwnerOrNone,    // the handle at the type's offset is the sender's, or none
  Host,           // only the session's host sends it
  VictimByte,     // byte 2 is the sender's slot
  ClaimantByte,   // byte 1 is the sender's slot
  PresentPlayer,  // any player whose name and initials are known
};
NetSender NetMessage_Sender(uint32_t type);
// Whether the header's sender may send this payload of the type.
bool NetMessage_SenderEntitled(uint32_t type, const uint8_t* payload, uint32_t available, const SessionInfo* session);

// Type 22, the furniture damage of the map, on the current map. The encoder
// keeps its place (row, column) between calls; this starts it again at the
// first row.
void LandscapeDamage_ResetScan();
uint32_t NetMsg_DecodeLandscapeDamage(const uint8_t* payload, uint32_t available, void* context);
int32_t NetMsg_EncodeLandscapeDamage(uint8_t* buffer, int32_t room, uintptr_t argument);
