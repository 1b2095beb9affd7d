// The network transport and its sessions: small typed messages packed into
// packets per channel, a send thread, a receive thread and a one-second
// keep-alive thread over the platform's network provider, and the player-
// slot protocol that gives every machine its slot (the owner number of its
// objects). The globals below are the process's own machine; each test
// machine has its own set (see NetMachine).
#pragma once

#include <atomic>
#include <cstdint>

#include "kit/core/Module.h"
#include "kit/core/Status.h"

extern std::atomic<uint32_t> NetSessionActive;  // 1 while a session runs
extern std::atomic<uint32_t> NetIsHost;
extern std::atomic<uint8_t> NetOwnSlot;  // this machine's player slot; 1 outside a session
extern uint32_t NetSessionFlags;         // the flags of a hosted session
extern std::atomic<uint32_t> NetBecameHost;
extern std::atomic<uint32_t> NetSessionLost;
extern std::atomic<uint32_t> NetSlotsChanged;  // the slot, the table or the host role may have changed
extern std::atomic<uint32_t> NetOwnPlayerId;
extern std::atomic<uint32_t> NetKeepAliveTicks;

// A message type of a channel. decode gets the payload bytes that arrived
// (available) and returns the bytes it consumed; more than available stops
// the packet. encode writes at most room bytes and returns the length, 0 for
// nothing to send, -1 when the room is too small.
struct NetMessageEntry {
  uint32_t (*decode)(const uint8_t* payload, uint32_t available, void* context);
  int32_t (*encode)(uint8_t* buffer, int32_t room, uintptr_t argument);
  uint32_t type;
  uint32_t sizeHint;
};

// A channel: header hooks (null = no header), whether its packets are
// decoded on the receive thread, and its message table. The header decode
// hook also gets the sender's id and slot, and clears *accept to refuse.
struct NetChannel {
  uint32_t (*decodeHeader)(const uint8_t* bytes, uint32_t available, uint32_t senderId, uint8_t senderSlot,
                           void** context, uint32_t* accept);
  uint32_t (*encodeHeader)(uint8_t* buffer);
  uint32_t dispatch;
  uint32_t typeCount;
  const NetMessageEntry* types;
};

// The test channel used as channel 1 when a session starts without one.
extern const NetChannel DefaultNetChannel;
extern const NetChannel KitNetChannel;

// Transport.
void Net_SendMessage(int32_t channel, uint32_t type, uintptr_t argument);
void Net_FlushPacket(int32_t channel);
void Net_ClosePacket(int32_t channel);
void Net_DispatchReceived();
uint32_t Net_GetPacketSize();
void Net_GetPlayerSlots(uint32_t slots[17]);
uint32_t Net_GetSendQueueBytes();
// The session host's player id as the provider knows it; 0 outside a
// session. Receivers compare it with a packet's sender to tell the host's
// messages from a client's.
uint32_t Net_GetHostId();
// On the host: the player of that id leaves the session (a peer that keeps
// breaking the game's rules). Elsewhere nothing.
void Net_DropPlayer(uint32_t playerId);
// "%#08x: %s\n" with the result's name, in the calling thread's buffer.
const char* Net_ErrorText(uint32_t result);
// Copies the last error text ("No Error" at start) into out (size bytes).
void Net_GetLastErrorText(char* out, size_t size);

// Sessions. Enumeration callbacks return a status; a non-null one is
// released and ends the enumeration. The blocks handed out are the game's
// and go back through Net_FreeEnumBlock.
using NetConnectionCallback = Status (*)(const char* shortName, void* block, void* argument);
using NetSessionCallback = Status (*)(const char* name, void* block, void* argument);
Status Net_EnumConnections(NetConnectionCallback callback, void* argument);
Status Net_InitializeConnection(void* connectionBlock);
Status Net_EnumSessions(NetSessionCallback callback, void* argument);
void Net_FreeEnumBlock(void* block);
Status Net_HostSession(const NetChannel* gameChannel);
Status Net_JoinSession(const NetChannel* gameChannel, void* instanceBlock);
Status Net_StartSession(const NetChannel* gameChannel);
void Net_CloseSession();

// The transport's module: open from start-up to exit.
DECLARE_MODULE(DirectPlayModule);
