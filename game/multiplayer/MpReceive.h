// The receivers of the game messages about held objects and detonations:
// each takes the payload, its size and the session information (the slot
// it came from) and returns the bytes it takes. A peer acts only on what it
// owns: messages 8 and 9 only for a carrier of the sending slot, 20 and 25
// only for an object of it. A payload too short changes nothing.
#pragma once

#include <cstdint>

#include "game/objects/ObjectUpdate.h"

// Message 8 (u32 member, u32 carrier): a local member not yet under control
// passes control to the carrier, whose held objects make their take effect.
int32_t NetMsg_ReceiveObjectPickedUp(const uint8_t* payload, int32_t size, const SessionInfo& session);
// Message 9 (u32 member, u32 carrier): a member under the carrier's control
// is placed by the carrier's held objects (or on the ground without them);
// a local member then leaves its control.
int32_t NetMsg_ReceiveObjectDropped(const uint8_t* payload, int32_t size, const SessionInfo& session);
// Message 20 (u32 object): the object's copy detonates.
int32_t NetMsg_ReceiveDetonation(const uint8_t* payload, int32_t size, const SessionInfo& session);
// Message 25 (u32 owner): the owner's copy here fires its own drop beam,
// which blasts: only for an existing remote copy of the sending slot.
int32_t NetMsg_ReceiveDropBeam(const uint8_t* payload, int32_t size, const SessionInfo& session);
// Message 37 (u32 pickup index): the index is marked in the loaded level's
// taken-pickup set, when a world exists. Shorter than 4 bytes, nothing.
int32_t NetMsg_ReceivePickupTaken(const uint8_t* payload, int32_t size, const SessionInfo& session);
// Messages 43 (u32 holder, u16 sequence) and 44 (the same, then the
// throw's i16 x, y, z): the owner of the current ball lets it go (43) or
// throws it (44) when it is held by that holder at that sequence, whichever
// machine reports it (a rammer's machine reports in the holder's name).
// Shorter than 6 and 12 bytes, nothing.
int32_t NetMsg_ReceiveBallReleased(const uint8_t* payload, int32_t size, const SessionInfo& session);
int32_t NetMsg_ReceiveBallThrown(const uint8_t* payload, int32_t size, const SessionInfo& session);
