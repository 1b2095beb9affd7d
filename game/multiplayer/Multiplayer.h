// The multiplayer layer as far as the object system reaches it: the
// transport of the game messages the objects send (the messages and the
// session information are the objects', in game/objects/ObjectUpdate.h) and
// the network scores of hits and kills. The message table and the session
// come with the multiplayer layer; until then sends and scores are noted,
// with their payloads, so that they can be seen.
#pragma once

#include <cstdint>
#include <vector>

#include "game/objects/ObjectUpdate.h"

struct MpSent {
  uint32_t type;
  std::vector<uint8_t> payload;
};
// Messages and score reports so far (the newest), for tests. Score reports
// are noted as types 1000 (hit) and 1001 (kill) with their 4-byte records.
std::vector<MpSent>& Mp_SentLog();

inline constexpr uint32_t kMpScoreHit = 1000;
inline constexpr uint32_t kMpScoreKill = 1001;
// {u16 points, u8 victim slot, u8 attacker slot}.
void MpScore_ReportHit(const uint8_t record[4]);
// Bytes 2 and 3: the victim's slot and the killer's.
void MpScore_ReportKill(const uint8_t record[4]);

// Messages 23 (16 bytes: position, velocity, family << 16 | kind) and 24
// (the same and the owner's handle): a particle another machine spawned,
// made here as a remote copy (family 0 the expiring sprites, 1 the debris;
// family 2 and wrong kinds make nothing). Each returns the bytes it takes:
// the whole payload, changing nothing, when the record runs past it.
int32_t NetMsg_ReceiveEffectSpawn(const uint8_t* payload, int32_t size);
int32_t NetMsg_ReceiveEffectSpawnEx(const uint8_t* payload, int32_t size);

// Fills the objects' message transport: each message and score is noted,
// and the messages go to the session's game channel.
void Multiplayer_RegisterHooks();
