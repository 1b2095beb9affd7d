// Sessions: the provider objects, connection and session lists, hosting
// and joining, starting the transport on a session and closing it, and the
// transport's module.
#include <algorithm>
#include <cstring>
#include <string>

#include "kit/Windows/Net/NetMachine.h"
#include "kit/core/Catch.h"
#include "kit/core/Memory.h"
#include "kit/core/Timer.h"

namespace {

constexpr StatusCode kNetFailed = 0x3901;
// Raised by Net_OpenMachine when one of its events cannot be made.
constexpr StatusCode kNetNoEvent = 0x3903;

// The game's application id: it names the game's sessions.
constexpr platform::NetGuid ApplicationGuid{
    {0x41, 0x89, 0xA8, 0x9F, 0xE0, 0x7E, 0xD3, 0x11, 0xBD, 0x94, 0x00, 0x10, 0x5A, 0xAE, 0xB9, 0x76}};

Status Failed(const char* text) { return Status_MakeText(kNetFailed, text); }

// Enumeration blocks: a u32 byte count, then the bytes.
void* MakeBlock(const void* data, size_t size) {
  void* block = nullptr;
  // A failed allocation ends as null, and both enumerations skip that entry and go on with the
  // next.
  if (Status s = Memory_Alloc(&block, 4 + size)) {
    Status_Release(s);
    return nullptr;
  }
  Memory_Fill(block, 0, 4 + size);
  auto* p = static_cast<uint8_t*>(block);
  const uint32_t n = uint32_t(size);
  std::memcpy(p, &n, 4);
  if (size) std::memcpy(p + 4, data, size);
  return block;
}

// Reads back the count MakeBlock stored in front of the bytes. The block must not be null; both
// callers test that first.
uint32_t BlockSize(const void* block) {
  uint32_t n;
  std::memcpy(&n, block, 4);
  return n;
}

const uint8_t* BlockData(const void* block) { return static_cast<const uint8_t*>(block) + 4; }

// Events come from the kit's memory, so that a test can refuse them.
std::unique_ptr<platform::Event> MakeEvent() {
  // The one-byte allocation is just a probe and is freed at once. If it is refused the result is
  // null; otherwise the event itself comes from make_unique.
  void* p = nullptr;
  if (Status s = Memory_Alloc(&p, 1)) {
    Status_Release(s);
    return nullptr;
  }
  Memory_Free(p);
  return std::make_unique<platform::Event>();
}

// The name under which this machine's player is created. A failed query or an empty name becomes
// "unknown", and a longer name is cut to 199 bytes.
std::string PlayerName() {
  std::string name;
  if (!platform::NetUserName(name) || name.empty()) name = "unknown";
  return name.substr(0, 199);
}

void KeepAliveFired(void* user, uint32_t) { Net_KeepAliveTick(*static_cast<NetMachine*>(user)); }

// Can run when nothing was started: joinable() is false for a thread that never ran or was already
// joined, and then the stop event is not touched, which may be null by that time.
void StopThreads(NetMachine& m) {
  // Keep-alive, send, receive: the reverse of their start.
  m.keepAlive.reset();
  if (m.sendThread.joinable()) {
    m.sendStop->Set();
    m.sendThread.join();
  }
  if (m.receiveThread.joinable()) {
    m.receiveStop->Set();
    m.receiveThread.join();
  }
}

}  // namespace

// Ends whatever is open and puts the machine back to its state outside a session. Every step is
// guarded, so it may be called with no session or twice in a row.
void Net_CloseSession() {
  NetMachine& m = Net_CurrentMachine();
  // Cleared first, so that Net_SendMessage drops new messages and a keep-alive tick returns early
  // while the threads are being stopped.
  m.sessionActive = 0;
  // The threads use the provider and the events: they stop first.
  StopThreads(m);
  if (m.object) {
    // The player belongs to the provider object, so it goes before the object is released.
    if (m.playerId) platform::NetDestroyPlayer(m.object, m.playerId);
    m.playerId = 0;
    platform::NetRelease(m.object);
    m.object = nullptr;
    // The receive thread waited on this event and has been joined by now. Net_EnumConnections
    // makes a new one for the next session.
    m.playerEvent.reset();
  }
  if (m.pending) {
    platform::NetRelease(m.pending);
    m.pending = nullptr;
  }
  m.ownPlayerId = 0;
  m.ownSlot = 1;
  m.slotsChanged = 1;
  std::lock_guard guard(m.slotMutex);
  std::memset(m.playerSlots, 0, sizeof m.playerSlots);
}

// Starts a fresh round of choosing a connection: it closes any session and makes the pending
// object that the later calls need. Provider failures are not reported here; the caller just gets
// no entries, and without a pending object Net_EnumSessions, Net_HostSession and Net_JoinSession
// fail with their own text.
Status Net_EnumConnections(NetConnectionCallback callback, void* argument) {
  NetMachine& m = Net_CurrentMachine();
  Net_CloseSession();
  m.becameHost = 0;
  m.sessionLost = 0;
  m.slotsChanged = 1;
  if (!m.playerEvent) m.playerEvent = MakeEvent();
  if (platform::NetCreate(&m.pending) != platform::DP_OK) m.pending = nullptr;
  if (!m.pending) return nullptr;
  std::vector<platform::NetConnectionEntry> list;
  if (platform::NetEnumConnections(m.pending, ApplicationGuid, list) != platform::DP_OK) return nullptr;
  for (const auto& c : list) {
    void* block = MakeBlock(c.data.data(), c.data.size());
    if (!block) continue;
    if (Status s = callback(c.shortName.c_str(), block, argument)) {
      Status_Release(s);
      break;
    }
  }
  return nullptr;
}

Status Net_InitializeConnection(void* connectionBlock) {
  NetMachine& m = Net_CurrentMachine();
  // Nothing chosen or no pending object counts as success and changes nothing.
  if (!connectionBlock || !m.pending) return nullptr;
  const platform::Result r =
      platform::NetInitializeConnection(m.pending, BlockData(connectionBlock), BlockSize(connectionBlock));
  return r == platform::DP_OK ? nullptr : Failed(Net_ErrorText(r));
}

Status Net_EnumSessions(NetSessionCallback callback, void* argument) {
  NetMachine& m = Net_CurrentMachine();
  if (!m.pending) return Failed("No DirectPlay4A IF");
  std::vector<platform::NetSessionEntry> list;
  // Unlike the connection list, a provider failure here is handed to the caller as a status.
  if (platform::Result r = platform::NetEnumSessions(m.pending, ApplicationGuid, list)) {
    return Failed(Net_ErrorText(r));
  }
  for (const auto& s : list) {
    void* block = MakeBlock(s.instance.bytes, sizeof s.instance.bytes);
    if (!block) continue;
    if (Status st = callback(s.name.c_str(), block, argument)) {
      Status_Release(st);
      break;
    }
  }
  return nullptr;
}

void Net_FreeEnumBlock(void* block) { Memory_Free(block); }

Status Net_HostSession(const NetChannel* gameChannel) {
  NetMachine& m = Net_CurrentMachine();
  if (!m.pending) return Failed("No DirectPlay4A IF");
  std::string name;
  if (!platform::NetComputerName(name) || name.empty()) name = "Session";
  platform::NetHostDescription description{NetSessionFlags, ApplicationGuid, 16, name.substr(0, 199)};
  uint32_t id = 0;
  platform::Result r = platform::NetOpenHost(m.pending, description);
  if (r == platform::DP_OK) r = platform::NetCreatePlayer(m.pending, PlayerName().c_str(), m.playerEvent.get(), &id);
  // The receive thread waits on the player event, so a session without one is closed again. The
  // pending object stays, and hosting can be tried once more.
  if (r != platform::DP_OK || !m.playerEvent) {
    platform::NetClose(m.pending);
    return Failed(Net_ErrorText(r));
  }
  // Ownership moves from pending to object, so that Net_CloseSession releases the provider object
  // once.
  m.object = m.pending;
  m.pending = nullptr;
  m.playerId = id;
  // hostFlag steers the slot protocol inside the transport, while isHost is the flag the game
  // sees; both change together.
  m.hostFlag = 1;
  m.isHost = 1;
  m.slotsChanged = 1;
  return Net_StartSession(gameChannel);
}

Status Net_JoinSession(const NetChannel* gameChannel, void* instanceBlock) {
  NetMachine& m = Net_CurrentMachine();
  if (!m.pending) {
    Net_SetLastErrorText(m, "No DirectPlay4A IF");
    return Failed("No DirectPlay4A IF");
  }
  // Stands as the result when the block is null, is not 16 bytes long or the player event is
  // missing, so these cases share the failure path below.
  platform::Result r = platform::DPERR_INVALIDPARAMS;
  uint32_t id = 0;
  if (instanceBlock && BlockSize(instanceBlock) == 16 && m.playerEvent) {
    platform::NetGuid instance;
    std::memcpy(instance.bytes, BlockData(instanceBlock), 16);
    r = platform::NetOpenJoin(m.pending, instance);
    if (r == platform::DP_OK) {
      r = platform::NetCreatePlayer(m.pending, PlayerName().c_str(), m.playerEvent.get(), &id);
    }
  }
  if (r != platform::DP_OK) {
    // The text lies in this thread's buffer, which the next Net_ErrorText call overwrites; the
    // last error keeps its own copy.
    const char* text = Net_ErrorText(r);
    Net_SetLastErrorText(m, text);
    platform::NetClose(m.pending);
    return Failed(text);
  }
  m.object = m.pending;
  m.pending = nullptr;
  m.playerId = id;
  m.hostFlag = 0;
  m.isHost = 0;
  m.slotsChanged = 1;
  return Net_StartSession(gameChannel);
}

// Needs the object and player id that hosting or joining stored. Table, channels and rings are set
// up before the threads start, because the threads read them without a lock.
Status Net_StartSession(const NetChannel* gameChannel) {
  NetMachine& m = Net_CurrentMachine();
  if (!m.object) {
    Net_SetLastErrorText(m, "Session not created?");
    return Failed("Session not created?");
  }
  {
    std::lock_guard guard(m.slotMutex);
    std::memset(m.playerSlots, 0, sizeof m.playerSlots);
    // Entry 0 holds this machine's own player id; entries 1 to 16 are the slots proper.
    m.playerSlots[0] = m.playerId;
    m.registrations = 0;
    m.quietTicks = 0;
  }
  m.ownPlayerId = m.playerId;
  platform::NetCaps caps{};
  if (platform::Result r = platform::NetGetCaps(m.object, caps)) {
    const char* text = Net_ErrorText(r);
    Net_SetLastErrorText(m, text);
    return Failed(text);
  }
  // Computed in 64 bits so that a small buffer goes negative instead of wrapping: a buffer of 10
  // with a header of 20 gives -26, which is clamped to 0 and then raised to 512 by
  // Net_SetupChannels. A buffer of 1400 with the same header gives 1364, which is lowered to 1024.
  const int64_t size = int64_t(caps.maxBufferSize) - int64_t(caps.headerLength) - 16;
  Net_SetupChannels(gameChannel ? gameChannel : &DefaultNetChannel, &KitNetChannel,
                    int32_t(std::clamp<int64_t>(size, 0, 1 << 20)));
  for (int c = 0; c < 2; ++c) {
    // A builder left from the last session would point into the ring memory that is freed on the
    // next line.
    m.builders[c] = {};
    // Four slots hold up to three waiting packets. If the memory is refused, the slot size stays 0
    // and messages on that channel are dropped without an error.
    if (Status s = NetRing_Setup(m.sendRings[c], 4, int32_t(m.packetSize))) Status_Release(s);
  }
  m.receiveStop->Wait(0);
  m.sendStop->Wait(0);
  m.receiveThread = std::thread(Net_ReceiveThread, &m);
  m.sendThread = std::thread(Net_SendThread, &m);
  m.keepAlive = std::make_unique<platform::TimerThread>(KeepAliveFired, &m);
  m.keepAlive->Schedule(1000, true);
  // Set last: until here Net_SendMessage and the keep-alive tick do nothing.
  m.sessionActive = 1;
  return nullptr;
}

bool Net_ConnectFromLobby() {
  // Only a program a lobby started is asked for a larger buffer here; the
  // settings query of this one answers that it was not lobbied, which ends
  // the attempt. No lobby launches the game, so nothing follows that step.
  if (platform::NetLobbyConnectionSettings() != platform::DPERR_BUFFERTOOSMALL) return false;
  return false;
}

// Events that already exist are kept, so opening again makes just the missing ones. After a
// failure the events made so far remain until Net_CloseMachine.
Status Net_OpenMachine() {
  NetMachine& m = Net_CurrentMachine();
  m.ownSlot = 1;
  m.slotsChanged = 1;
  for (auto* e : {&m.receiveStop, &m.sendStop, &m.sendEvent, &m.keepAliveStop, &m.playerEvent}) {
    if (!*e) *e = MakeEvent();
    if (!*e) return Status_Make(kNetNoEvent);
  }
  if (!m.object) Net_ConnectFromLobby();  // its outcome does not matter
  return nullptr;
}

void Net_CloseMachine() {
  NetMachine& m = Net_CurrentMachine();
  // The session closes first, since its threads wait on the events released below.
  Net_CloseSession();
  m.receiveStop.reset();
  m.sendStop.reset();
  m.sendEvent.reset();
  m.keepAliveStop.reset();
  m.playerEvent.reset();
}

DEFINE_MODULE(DirectPlayModule, {Net_OpenMachine, Net_CloseMachine}, {TimerModule_Open, TimerModule_Close},
              {CatchModule_Open, CatchModule_Close})
