/*
 * Defines the session's player tables and converts the packet header to and from its 16 wire
 * bytes. Write and read must keep the same offsets, or machines would misread each other's
 * headers.
 */
#include "game/objects/SessionState.h"

constinit uint32_t MpPlayerIds[17] = {};
constinit char MpPlayerName[17][16] = {};
constinit char MpPlayerInitials[17][6] = {};
constinit uint8_t MpPlayerPresent[17] = {};
constinit uint8_t MpPlayerSeen[17] = {};
constinit uint32_t MpPlayerTeam[17] = {};
constinit uint8_t MpOptionFlag = 0;
constinit int16_t MpHostLevel = 0;

namespace {
// Lowest byte first whatever the machine's own order: 0x1234 in two bytes is written as 34 12.
void Put(uint8_t* p, uint32_t v, int n) {
  for (int i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t Get(const uint8_t* p, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v |= uint32_t(p[i]) << (8 * i);
  return v;
}
}  // namespace

void SessionInfo_Write(const SessionInfo& info, uint8_t out[16]) {
  Put(out, info.options, 4);
  Put(out + 4, info.playerId, 4);
  Put(out + 8, info.serial, 4);
  Put(out + 12, static_cast<uint16_t>(info.level), 2);
  out[14] = info.senderSlot;
  out[15] = info.hostSlot;
}

SessionInfo SessionInfo_Read(const uint8_t in[16]) {
  SessionInfo s;
  s.options = Get(in, 4);
  s.playerId = Get(in + 4, 4);
  s.serial = Get(in + 8, 4);
  // The cast restores the sign: level -1 travels as FF FF and would otherwise read as 65535.
  s.level = static_cast<int16_t>(Get(in + 12, 2));
  s.senderSlot = in[14];
  s.hostSlot = in[15];
  return s;
}
