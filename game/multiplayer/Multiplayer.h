// The multiplayer layer as far as the object system reaches it: the session
// information (the slot a received message came from), the game messages
// the objects send, and the network scores of hits and kills. The message
// table and the session come with the multiplayer layer; until then sends
// and scores are noted, with their payloads, so that they can be seen.
#pragma once

#include <cstdint>
#include <vector>

// The local session information record.
struct SessionInfo {
  uint8_t senderSlot;  // the player slot the message being read came from
};

// The game's message types the objects use.
enum NetMsgType : uint32_t {
  kNetMsgObjectUpdate = 1,
  kNetMsgObjectDestroyed4 = 3,
  kNetMsgObjectDestroyed3 = 4,
  kNetMsgObjectDestroyed1 = 5,
  kNetMsgObjectDestroyed0 = 6,
  kNetMsgObjectResend = 7,
  kNetMsgObjectDropped = 9,
  kNetMsgObjectDamage = 18,
};

struct MpSent {
  uint32_t type;
  std::vector<uint8_t> payload;
};
// Messages and score reports so far (the newest), for tests. Score reports
// are noted as types 1000 (hit) and 1001 (kill) with their 4-byte records.
std::vector<MpSent>& Mp_SentLog();

// Sends game message type with the payload (little-endian, as its encoder
// lays it out).
void NetMsg_Send(uint32_t type, const std::vector<uint8_t>& payload);
// Messages 3 to 7: the object's handle.
void NetMsg_SendHandle(uint32_t type, uint32_t handle);
// Message 9: the member's handle, then the carrier's.
void NetMsg_SendObjectDropped(uint32_t member, uint32_t carrier);
// Message 18: the damage record (4 bytes), the victim's handle, the attacker's.
void NetMsg_SendObjectDamage(const void* record, uint32_t victim, uint32_t attacker);

inline constexpr uint32_t kMpScoreHit = 1000;
inline constexpr uint32_t kMpScoreKill = 1001;
// {u16 points, u8 victim slot, u8 attacker slot}.
void MpScore_ReportHit(const uint8_t record[4]);
// Bytes 2 and 3: the victim's slot and the killer's.
void MpScore_ReportKill(const uint8_t record[4]);
