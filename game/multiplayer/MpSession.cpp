#include "game/multiplayer/MpSession.h"

constinit MpLocalInfo MpLocalSessionInfo{};
constinit MpHostInfo MpHostSessionInfo{};

void MpSession_UpdateLocalInfo() { ++MpLocalSessionInfo.updates; }
int32_t MpPlayers_AnnounceLocal() { return MpLocalSessionInfo.announce; }
void MpGame_Tick(int32_t) { ++MpLocalSessionInfo.gameTicks; }
void MpState_Reset() {}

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
int32_t MpMsg_EncodePickupTaken(uint8_t*, int32_t, uintptr_t) { return 0; }
