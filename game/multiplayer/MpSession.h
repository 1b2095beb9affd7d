// The running session as this machine keeps it: the header it writes into
// every game packet and reads from every packet it receives, the players'
// records, the per-frame step that paces the game's traffic, and the short
// messages of names, text lines, sound cues and pickups (types 0, 29-37).
#pragma once

#include <cstdint>

#include "game/objects/SessionState.h"
#include "kit/core/Math3D.h"
#include "kit/core/Module.h"

// What the session needs of the world, which game/world fills at start.
// Left empty, the session sees no world.
struct MpSessionHooks {
  // Whether a world exists.
  bool (*worldExists)();
  // The index of the level that runs; -1 while none runs.
  int32_t (*runningLevel)();
};
extern MpSessionHooks MpSession_Hooks;

// The header this machine writes into each of its packets, and the last one
// it received (the context of that packet's decoders).
extern SessionInfo MpLocalHeader;
extern SessionInfo MpReceivedHeader;

// The game channel's header hooks. The encoder copies the local header
// (16 bytes). The decoder keeps the header it reads and accepts the packet
// only when its slot is the transport's (never 0), its id the transport's
// sender id and the id recorded for that slot, and its level the running
// one; a newer serial refreshes the sender's side and, from the host alone,
// the session's options and MpHostLevel. It consumes 16 bytes (all there are
// when fewer arrived, refusing the packet).
uint32_t SessionInfo_DecodeHook(const uint8_t* bytes, uint32_t available, uint32_t senderId, uint8_t senderSlot,
                                void** context, uint32_t* accept);
uint32_t SessionInfo_EncodeHook(uint8_t* buffer);

// The side a wire team plays for: teams 0-15 are sides 2-17, any other
// (31: no team) side 1.
uint32_t MpSession_SideOfTeam(uint32_t team);

// Refreshes the local header from the options word and level the world
// computed: the transport's player id and slots, the serial one up, and the
// local player's side.
void MpSession_UpdateLocalInfo(uint32_t options, int16_t level);
// A new session's state: players, scores, result, message lines, the sides'
// score counters; the text lists still empty are loaded.
void MpState_Reset();
// Tracks the transport's slot table: the local player's name once per
// session, and for every slot that changed hands its score cleared, its name
// to be asked for and, when a player left, its objects killed. True when
// objects were killed.
bool MpPlayers_AnnounceLocal();
// The per-frame step of a session: every 100 ms with an empty send queue
// the host's tables, the client's pending report, name requests, the own
// objects' updates and a resend round; then the frame's packet leaves.
void MpGame_Tick(uint32_t dt);
// The periodic step's clock and resend round, for a new session.
void MpGame_ResetPacing();

// Messages 29 to 37: player names, text lines, sound cues, pickup states.
// Decoders take a const SessionInfo* (the packet's header) as context.
uint32_t MpMsg_DecodePlayerInfoRequest(const uint8_t* payload, uint32_t available, void* context);
int32_t MpMsg_EncodePlayerInfoRequest(uint8_t* buffer, int32_t room, uintptr_t argument);
uint32_t MpMsg_DecodePlayerInfo(const uint8_t* payload, uint32_t available, void* context);
int32_t MpMsg_EncodePlayerInfo(uint8_t* buffer, int32_t room, uintptr_t argument);
// Argument: the text (const char*).
uint32_t MpMsg_DecodeTextLine(const uint8_t* payload, uint32_t available, void* context);
int32_t MpMsg_EncodeTextLine(uint8_t* buffer, int32_t room, uintptr_t argument);
// Argument: a const NetSoundArgs* (game/objects/ObjectUpdate.h).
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

// Sizes the object table for a session's 17 owners and keeps the text
// lists until it closes.
DECLARE_MODULE(MultiplayerModule);
