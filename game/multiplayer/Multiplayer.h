// The multiplayer layer's receivers of the effects and the race standings
// (the message table, NetMessages.h, points at them) and the hooks it fills
// for the objects at start.
#pragma once

#include <cstdint>

#include "game/objects/ObjectUpdate.h"
#include "kit/Windows/Net/Net.h"

// Messages 23 (16 bytes: position, velocity, family << 16 | kind) and 24
// (the same and the owner's handle): a particle another machine spawned,
// made here as a remote copy (family 0 the expiring sprites, 1 the debris;
// family 2 and wrong kinds make nothing). Each returns the bytes it takes:
// the whole payload, changing nothing, when the record runs past it.
int32_t NetMsg_ReceiveEffectSpawn(const uint8_t* payload, int32_t size);
int32_t NetMsg_ReceiveEffectSpawnEx(const uint8_t* payload, int32_t size);

// Message 42, the race's standings, host to the others (little-endian):
// records 1..16's grid slot (bits 0-3) and rank (4-7) in 16 bytes, their two
// flag bits in a u32 (2 (i - 1) up), the start state (u16), a u16 mask of the
// records with a race time, then per record of the mask its best lap, lap
// time and race time (u16 each), its laps (u8) and, while it is off course,
// its next marker (u8).
//
// The encoder writes the current race manager's standings: the length, 0
// without a manager, -1 when the room cannot hold them.
int32_t MpRace_EncodeStandings(uint8_t* buffer, int32_t room, uintptr_t argument);
// The decoder (context: the packet's SessionInfo) consumes 24 bytes plus 7
// or 8 per record of the mask. A client takes them from the host's slot
// only, into the current manager; the host, other senders, a machine
// without a manager and a message shorter than it promises change nothing,
// and a short message is consumed whole.
uint32_t MpRace_DecodeStandings(const uint8_t* payload, uint32_t available, void* context);

// Fills the objects' score hooks: the race's scores go into the score
// table (the scoring fills the reports).
void Multiplayer_RegisterHooks();
