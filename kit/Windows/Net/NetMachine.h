// One machine's whole transport: its rings, builders, threads, events,
// slot table, flags and error text. The process has one, whose flags are
// the globals of Net.h; tests make more, one per simulated machine, and
// every transport call works on the calling thread's current machine.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "kit/Windows/Net/Net.h"
#include "platform/Event.h"
#include "platform/NetProvider.h"
#include "platform/Timer.h"

// Equal slots with one producer and one consumer; empty when read == write,
// and one slot always stays empty.
struct NetRing {
  std::atomic<uint32_t> read{0};
  std::atomic<uint32_t> write{0};
  uint32_t count = 0;
  uint32_t slotSize = 0;  // 0: no block, nothing can be queued
  uint8_t* block = nullptr;
  std::vector<uint32_t> sizes;    // bytes received into each slot
  std::vector<uint32_t> senders;  // who sent each slot's packet

  uint8_t* Slot(uint32_t index) const { return block + size_t(index) * slotSize; }
};

// Sets a ring up anew: 0x3902 for fewer than 2 slots or a negative size;
// a failed allocation leaves slot size 0 and returns its status.
Status NetRing_Setup(NetRing& ring, int32_t count, int32_t slotSize);
void NetRing_Free(NetRing& ring);

struct NetPacketBuilder {
  uint8_t* start = nullptr;  // null: no packet begun
  int32_t capacity = 0;
  int32_t used = 0;
  int32_t remaining = 0;
  uint8_t* position = nullptr;
  uint32_t subMessages = 0;
};

struct NetFlagSet {
  std::atomic<uint32_t> sessionActive{0};
  std::atomic<uint32_t> isHost{0};
  std::atomic<uint8_t> ownSlot{1};
  std::atomic<uint32_t> becameHost{0};
  std::atomic<uint32_t> sessionLost{0};
  std::atomic<uint32_t> slotsChanged{0};
  std::atomic<uint32_t> ownPlayerId{0};
  std::atomic<uint32_t> keepAliveTicks{0};
};

class NetMachine {
 public:
  NetMachine();  // a machine with flags of its own
  ~NetMachine();
  NetMachine(const NetMachine&) = delete;
  NetMachine& operator=(const NetMachine&) = delete;

  // The process's machine, whose flags are Net.h's globals.
  static NetMachine& Process();

  std::atomic<uint32_t>& sessionActive;
  std::atomic<uint32_t>& isHost;
  std::atomic<uint8_t>& ownSlot;
  std::atomic<uint32_t>& becameHost;
  std::atomic<uint32_t>& sessionLost;
  std::atomic<uint32_t>& slotsChanged;
  std::atomic<uint32_t>& ownPlayerId;
  std::atomic<uint32_t>& keepAliveTicks;

  // Transport.
  NetChannel channels[2] = {};
  std::vector<NetMessageEntry> tables[2];
  uint32_t packetSize = 512;
  NetRing receiveRing;
  NetRing sendRings[2];
  NetPacketBuilder builders[2];
  uint32_t oversizeDropped = 0;  // sub-messages that fit no packet

  // The slot table and the error text, under the slot mutex, which is never
  // held across a send, a receive or a wait.
  std::mutex slotMutex;
  uint32_t playerSlots[17] = {};
  uint32_t registrations = 0;
  uint32_t quietTicks = 0;
  char lastError[80] = "No Error";

  // The test channel's serials, and what its decoder saw (main thread).
  uint32_t defaultSerial = 0;
  uint32_t receivedSerial = 0;
  std::vector<uint32_t> defaultValues;
  uint32_t defaultBad = 0;

  // Sessions.
  platform::NetObject* object = nullptr;   // the open session's
  platform::NetObject* pending = nullptr;  // made for enumeration
  uint32_t playerId = 0;
  std::atomic<uint32_t> hostFlag{0};  // written by the receive thread on a host change
  std::unique_ptr<platform::Event> receiveStop, sendStop, sendEvent, keepAliveStop, playerEvent;
  std::thread receiveThread, sendThread;
  std::unique_ptr<platform::TimerThread> keepAlive;

 private:
  struct ProcessTag {};
  explicit NetMachine(ProcessTag);
  NetFlagSet own_;
};

// The machine transport calls on this thread work on (the process's unless
// set); the transport's threads set their own.
NetMachine& Net_CurrentMachine();
void Net_SetCurrentMachine(NetMachine* machine);  // null: the process's

// Makes a machine current for a scope.
class NetMachineScope {
 public:
  explicit NetMachineScope(NetMachine& machine);
  ~NetMachineScope();
  NetMachineScope(const NetMachineScope&) = delete;
  NetMachineScope& operator=(const NetMachineScope&) = delete;

 private:
  NetMachine* previous_;
};

// Takes over a session a lobby prepared; false when there is none.
bool Net_ConnectFromLobby();

// What the module's start and shut-down do, for the current machine.
Status Net_OpenMachine();
void Net_CloseMachine();

// Transport internals the session layer and the tests reach.
void Net_SetupChannels(const NetChannel* gameChannel, const NetChannel* kitChannel, int32_t packetSize);
void Net_UnpackPacket(const NetChannel& channel, const uint8_t* packet, uint32_t received, uint32_t senderId);
void Net_RouteReceived(NetMachine& m, uint32_t senderId, uint32_t size);
void Net_HandleSystemMessage(NetMachine& m, const uint8_t* message, uint32_t size);
void Net_ReceiveThread(NetMachine* m);
void Net_SendThread(NetMachine* m);
void Net_KeepAliveTick(NetMachine& m);
void Net_SetLastErrorText(NetMachine& m, const char* text);
// The slot a player id holds, 0 when none.
uint8_t Net_SlotOf(NetMachine& m, uint32_t playerId);
