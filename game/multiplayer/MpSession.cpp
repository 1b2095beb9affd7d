#include "game/multiplayer/MpSession.h"

#include "game/objects/SessionState.h"
#include "kit/Windows/Net/Net.h"

constinit MpLocalInfo MpLocalSessionInfo{};
constinit MpHostInfo MpHostSessionInfo{};

void MpSession_UpdateLocalInfo() { ++MpLocalSessionInfo.updates; }
int32_t MpPlayers_AnnounceLocal() { return MpLocalSessionInfo.announce; }
void MpGame_Tick(int32_t) { ++MpLocalSessionInfo.gameTicks; }

// Placeholders until the session lands: consume what arrived, send nothing.
uint32_t MpMsg_DecodePlayerInfoRequest(const uint8_t*, uint32_t available, void*) { return available; }
int32_t MpMsg_EncodePlayerInfoRequest(uint8_t*, int32_t, uintptr_t) { return 0; }
uint32_t MpMsg_DecodePlayerInfo(const uint8_t*, uint32_t available, void*) { return available; }
int32_t MpMsg_EncodePlayerInfo(uint8_t*, int32_t, uintptr_t) { return 0; }
uint32_t MpMsg_DecodeTextLine(const uint8_t*, uint32_t available, void*) { return available; }
int32_t MpMsg_EncodeTextLine(uint8_t*, int32_t, uintptr_t) { return 0; }
uint32_t MpMsg_DecodeSoundCue(const uint8_t*, uint32_t available, void*) { return available; }
int32_t MpMsg_EncodeSoundCue(uint8_t*, int32_t, uintptr_t) { return 0; }
uint32_t MpMsg_DecodeSoundCuePitch(const uint8_t*, uint32_t available, void*) { return available; }
int32_t MpMsg_EncodeSoundCuePitch(uint8_t*, int32_t, uintptr_t) { return 0; }
uint32_t MpMsg_DecodeSoundCueVolume(const uint8_t*, uint32_t available, void*) { return available; }
int32_t MpMsg_EncodeSoundCueVolume(uint8_t*, int32_t, uintptr_t) { return 0; }
uint32_t MpMsg_DecodeSoundCuePitchVolume(const uint8_t*, uint32_t available, void*) { return available; }
int32_t MpMsg_EncodeSoundCuePitchVolume(uint8_t*, int32_t, uintptr_t) { return 0; }
uint32_t MpMsg_DecodePickupStates(const uint8_t*, uint32_t available, void*) { return available; }
int32_t MpMsg_EncodePickupStates(uint8_t*, int32_t, uintptr_t) { return 0; }
uint32_t MpMsg_DecodePickupTaken(const uint8_t*, uint32_t available, void*) { return available; }
int32_t MpMsg_EncodePickupTaken(uint8_t* buffer, int32_t room, uintptr_t argument) {
  if (!buffer || room < 4) return -1;
  for (int i = 0; i < 4; ++i) buffer[i] = static_cast<uint8_t>(argument >> (8 * i));
  return 4;
}

// Stand-ins until the session's own hooks land: a header whose slot and id
// are the transport's sender's is accepted as it stands.
uint32_t SessionInfo_DecodeHook(const uint8_t* bytes, uint32_t available, uint32_t senderId, uint8_t senderSlot,
                                void** context, uint32_t* accept) {
  static SessionInfo last;
  *accept = 0;
  if (available < kSessionInfoBytes) return available;
  last = SessionInfo_Read(bytes);
  last.fromHost = last.hostSlot != 0 && last.hostSlot == last.senderSlot;
  *context = &last;
  *accept = senderSlot != 0 && last.senderSlot == senderSlot && last.playerId == senderId;
  return kSessionInfoBytes;
}
uint32_t SessionInfo_EncodeHook(uint8_t* buffer) {
  SessionInfo local;
  local.senderSlot = NetOwnSlot;
  local.hostSlot = NetIsHost ? NetOwnSlot.load() : 0;
  local.playerId = NetOwnPlayerId;
  SessionInfo_Write(local, buffer);
  return kSessionInfoBytes;
}
