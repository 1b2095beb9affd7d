// The running session as every room of the game reads it: the header that
// heads each game packet, the players' records by slot, and what the host's
// headers last told this machine.
#pragma once

#include <cstdint>

// The header of the game channel's packets. In memory the slots come first
// (what receivers test most); on the wire it is 16 little-endian bytes:
// options, player id, serial, level, sender slot, host slot.
struct SessionInfo {
  uint8_t senderSlot = 0;  // the sender's slot
  uint8_t hostSlot = 0;    // the sender's slot when the sender hosts, else 0
  int16_t level = -1;      // the level the sender is in; -1 none
  uint32_t options = 0;    // the sender's option bits
  uint32_t playerId = 0;   // the sender's transport player id
  uint32_t serial = 0;     // raised each time the sender refreshes it
  // Not on the wire: set by the reader when the transport's sender is the
  // session's host.
  uint8_t fromHost = 0;
};
inline constexpr uint32_t kSessionInfoBytes = 16;
void SessionInfo_Write(const SessionInfo& info, uint8_t out[16]);
SessionInfo SessionInfo_Read(const uint8_t in[16]);

// The players by slot 0..16 (0 is never a player).
extern uint32_t MpPlayerIds[17];
extern char MpPlayerName[17][16];
extern char MpPlayerInitials[17][6];
extern uint8_t MpPlayerPresent[17];
extern uint8_t MpPlayerSeen[17];
extern uint32_t MpPlayerTeam[17];

// Option bit 23 as the host set it; the level of the host's last header.
extern uint8_t MpOptionFlag;
extern int16_t MpHostLevel;
