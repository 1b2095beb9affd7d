// The multiplayer layer as the world reaches it: the local session
// information's options word and level, its extra flag, the level the host
// announced, and the three calls the tick makes each frame of a session. The session layer comes with the
// multiplayer game; these keep what the tick stores and count its calls.
#pragma once

#include <cstdint>

// Messages 29 to 37: player names, text lines, sound cues, pickup states.
uint32_t MpMsg_DecodePlayerInfoRequest(const uint8_t* payload, uint32_t available, void* context);
int32_t MpMsg_EncodePlayerInfoRequest(uint8_t* buffer, int32_t room, uintptr_t argument);
uint32_t MpMsg_DecodePlayerInfo(const uint8_t* payload, uint32_t available, void* context);
int32_t MpMsg_EncodePlayerInfo(uint8_t* buffer, int32_t room, uintptr_t argument);
uint32_t MpMsg_DecodeTextLine(const uint8_t* payload, uint32_t available, void* context);
int32_t MpMsg_EncodeTextLine(uint8_t* buffer, int32_t room, uintptr_t argument);
uint32_t MpMsg_DecodeSoundCue(const uint8_t* payload, uint32_t available, void* context);
int32_t MpMsg_EncodeSoundCue(uint8_t* buffer, int32_t room, uintptr_t argument);
uint32_t MpMsg_DecodeSoundCuePitch(const uint8_t* payload, uint32_t available, void* context);
int32_t MpMsg_EncodeSoundCuePitch(uint8_t* buffer, int32_t room, uintptr_t argument);
uint32_t MpMsg_DecodeSoundCueVolume(const uint8_t* payload, uint32_t available, void* context);
int32_t MpMsg_EncodeSoundCueVolume(uint8_t* buffer, int32_t room, uintptr_t argument);
uint32_t MpMsg_DecodeSoundCuePitchVolume(const uint8_t* payload, uint32_t available, void* context);
int32_t MpMsg_EncodeSoundCuePitchVolume(uint8_t* buffer, int32_t room, uintptr_t argument);
uint32_t MpMsg_DecodePickupStates(const uint8_t* payload, uint32_t available, void* context);
int32_t MpMsg_EncodePickupStates(uint8_t* buffer, int32_t room, uintptr_t argument);
uint32_t MpMsg_DecodePickupTaken(const uint8_t* payload, uint32_t available, void* context);
int32_t MpMsg_EncodePickupTaken(uint8_t* buffer, int32_t room, uintptr_t argument);

struct MpLocalInfo {
  uint32_t options = 0;
  int16_t level = 0;
  uint8_t extraFlag = 0;  // forces bit 23 of the options word
  uint32_t updates = 0;   // MpSession_UpdateLocalInfo calls
  uint32_t gameTicks = 0;
  int32_t announce = 0;  // what MpPlayers_AnnounceLocal answers
};
extern MpLocalInfo MpLocalSessionInfo;

// The host's session information as this machine last received it: the
// level it announced is the first level of a client's game.
struct MpHostInfo {
  int16_t level = 0;
};
extern MpHostInfo MpHostSessionInfo;

// Sends the local session information to the session.
void MpSession_UpdateLocalInfo();
// Announces the local player; non-zero when objects were dropped for it.
int32_t MpPlayers_AnnounceLocal();
void MpGame_Tick(int32_t step);

// The game channel's header hooks: the decode hook keeps the packet's
// header as the context of its decoders and accepts the packet only from
// the transport's own sender; the encode hook writes the local header.
uint32_t SessionInfo_DecodeHook(const uint8_t* bytes, uint32_t available, uint32_t senderId, uint8_t senderSlot,
                                void** context, uint32_t* accept);
uint32_t SessionInfo_EncodeHook(uint8_t* buffer);
