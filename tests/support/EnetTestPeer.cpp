/*
 * Puts a second player into a game's network session from inside a test. The constructor registers
 * the peer under its own NetMachine, and Join opens the transport and joins with a channel whose
 * header hook finds the peer by the current machine. Record, called from that hook on the receive
 * thread, splits the packet up and appends it to packets_ under mutex_, while the test's thread
 * polls that list. Outgoing packets go the other way, from OwnHeader through GamePacket to
 * SendRaw. The registry has a lock of its own.
 */
#include "support/EnetTestPeer.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "kit/Windows/Net/NetMachine.h"
#include "support/NetEnum.h"

namespace testsupport {

namespace {

// Little-endian and read byte by byte, so p needs no alignment: 0x2C, 0x01 gives 300.
uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t Get32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v);
  Put16(out, v >> 16);
}

// The peers by their machines: the transport's receive thread knows only
// its machine.
std::mutex& RegistryMutex() {
  static std::mutex m;
  return m;
}
std::vector<std::pair<NetMachine*, EnetTestPeer*>>& Registry() {
  static std::vector<std::pair<NetMachine*, EnetTestPeer*>> peers;
  return peers;
}

// The game channel's header hook records the whole packet and refuses it:
// nothing of it is decoded by the transport, and no slot check of the
// transport's main-thread drain stands between the wire and the record.
uint32_t RecordPacket(const uint8_t* bytes, uint32_t available, uint32_t senderId, uint8_t senderSlot, void**,
                      uint32_t* accept) {
  *accept = 0;
  NetMachine* machine = &Net_CurrentMachine();
  // Held across Record, which then takes the peer's mutex_. The order is registry first, so code
  // that holds mutex_ must not ask for this lock.
  std::lock_guard guard(RegistryMutex());
  for (auto& [m, peer] : Registry()) {
    if (m == machine) peer->Record(bytes, available, senderId, senderSlot);
  }
  return available;
}

// Decoded on the receive thread, as they arrive.
constexpr NetChannel kRecordingChannel{RecordPacket, nullptr, 1, 0, nullptr};

// Tests done before the clock, so a timeout of 0 still gets one try. The time spent inside done is
// not cut short, so a slow condition can overrun the limit.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace

uint16_t FreeUdpPort() {
  const int s = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t n = sizeof a;
  uint16_t port = 0;
  // The port in the address is still 0, which makes bind pick a free one; getsockname reads it
  // back. A failure at any step leaves the result 0.
  if (s >= 0 && bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      getsockname(s, reinterpret_cast<sockaddr*>(&a), &n) == 0)
    port = ntohs(a.sin_port);
  // The port is given up here so that the caller can bind it; nothing reserves it in between.
  if (s >= 0) close(s);
  return port;
}

// Bit slot - 1 of the word at offset 12 says whether a slot has an entry, and the entries are
// packed without gaps. With 0x0005, slot 1 is read at offset 16 and slot 3 at 22. A payload under
// 16 bytes gives an empty map.
std::map<int, PeerScore> ReadScoreTable(const std::vector<uint8_t>& payload) {
  std::map<int, PeerScore> out;
  if (payload.size() < 16) return out;
  const uint16_t players = Get16(payload.data() + 12);
  size_t at = 16;
  for (int slot = 1; slot <= 16; ++slot) {
    if (!(players & (1u << (slot - 1)))) continue;
    if (at + 6 > payload.size()) break;
    const uint8_t* entry = payload.data() + at;
    out[slot] = {Get16(entry), Get16(entry + 2), Get16(entry + 4)};
    at += 6;
  }
  return out;
}

// A payload under 8 bytes leaves out untouched; a later cut returns false with the fields before
// it already filled in.
bool ReadObjectUpdate(const std::vector<uint8_t>& payload, PeerObjectUpdate& out) {
  const uint8_t* p = payload.data();
  const size_t n = payload.size();
  if (n < 8) return false;
  out = {};
  out.handle = Get32(p);
  out.type = Get16(p + 4);
  out.mask = Get16(p + 6);
  size_t at = 8;
  // Moves past a field once it is known to fit, so the reads that follow count back from at. Since
  // at never passes n, the subtraction cannot wrap.
  const auto take = [&](size_t bytes) {
    if (n - at < bytes) return false;
    at += bytes;
    return true;
  };
  const uint16_t mask = out.mask;
  if (mask & 0x1) {
    if (!take(4)) return false;
    out.sequence = Get32(p + at - 4);
  }
  if (mask & 0x2) {
    if (!take(4)) return false;
    out.hasSide = true;
    out.lifeState = p[at - 2];
    out.side = p[at - 1];
  }
  // Parent, controller, angles, spin (unless zero), velocity (unless zero).
  for (const uint16_t bit : {0x4, 0x8, 0x10}) {
    if ((mask & bit) && !take(4)) return false;
  }
  // Bits 0x800 and 0x1000 say that the value is zero and takes no bytes. Mask 0x08B3 therefore
  // needs 8 + 4 + 4 + 4 + 6 = 26 bytes, with nothing for the spin.
  if ((mask & 0x20) && !(mask & 0x800) && !take(4)) return false;
  if ((mask & 0x40) && !(mask & 0x1000) && !take(4)) return false;
  if (mask & 0x80) {
    if (!take(6)) return false;
    out.hasPosition = true;
    // The cast restores the sign: 0xF0, 0xFF reads as 0xFFF0, which is -16.
    out.x = int16_t(Get16(p + at - 6));
    out.y = int16_t(Get16(p + at - 4));
    out.z = int16_t(Get16(p + at - 2));
  }
  return true;
}

std::vector<uint8_t> GamePacket(uint8_t transportSlot, const PeerHeader& header,
                                const std::vector<PeerMessage>& messages) {
  std::vector<uint8_t> out = {0, 0, uint8_t(kPeerGameChannel), transportSlot};
  Put32(out, header.options);
  Put32(out, header.playerId);
  Put32(out, header.serial);
  Put16(out, uint16_t(header.level));
  out.push_back(header.senderSlot);
  out.push_back(header.hostSlot);
  for (const PeerMessage& m : messages) {
    // The high bit marks the start of a message, and Record stops at a byte without it. Types must
    // stay below 128: 28 goes out as 0x9C.
    out.push_back(uint8_t(m.type | 0x80));
    Put16(out, uint32_t(m.payload.size()));
    out.insert(out.end(), m.payload.begin(), m.payload.end());
  }
  // Filled in last, when the size is known. It counts these 4 bytes too: one message of 5 bytes
  // makes 4 + 16 + 3 + 5 = 28. The whole packet has to fit in 16 bits.
  out[0] = uint8_t(out.size());
  out[1] = uint8_t(out.size() >> 8);
  return out;
}

EnetTestPeer::EnetTestPeer(uint16_t discoveryPort) : machine_(new NetMachine) {
  setenv("ZOLTARIC_NET", "enet", 1);
  setenv("ZOLTARIC_NET_PORT", (std::to_string(discoveryPort) + ",0").c_str(), 1);
  setenv("ZOLTARIC_NET_PROBE", "127.0.0.1", 1);
  // Registered before Join starts the transport, so the hook can find this peer from the first
  // packet on.
  std::lock_guard guard(RegistryMutex());
  Registry().emplace_back(machine_, this);
}

EnetTestPeer::~EnetTestPeer() {
  {
    NetMachineScope scope(*machine_);
    Net_CloseMachine();  // the threads stop before the record goes
  }
  {
    // Taken only after the close: a receive thread waiting for this lock in RecordPacket could
    // otherwise never stop. The machine is deleted last, when no entry names it.
    std::lock_guard guard(RegistryMutex());
    std::erase_if(Registry(), [&](const auto& entry) { return entry.second == this; });
  }
  delete machine_;
}

bool EnetTestPeer::Join(int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // What remains of the one time limit that both waits share, never below 0.
  const auto left = [&] {
    return int(std::max<int64_t>(
        0, std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count()));
  };
  if (std::strcmp(platform::NetProviderName(), "enet") != 0) {
    error_ = std::string("this process's network provider is ") + platform::NetProviderName();
    return false;
  }
  // The Net_ calls below act on the current machine, so this peer's has to be current until Join
  // returns.
  NetMachineScope scope(*machine_);
  if (Status s = Net_OpenMachine()) {
    Status_Release(s);
    error_ = "the transport did not open";
    return false;
  }
  void* connection = nullptr;
  Status_Release(Net_EnumConnections(TakeFirst, &connection));
  if (!connection) {
    error_ = "no connection offered";
    return false;
  }
  Status s = Net_InitializeConnection(connection);
  // Freed before the status is looked at, so the failing path releases the block too.
  Net_FreeEnumBlock(connection);
  if (s) {
    Status_Release(s);
    error_ = "the connection did not start";
    return false;
  }
  void* session = nullptr;
  // Each try asks for the session list anew, because a host may not be listed at the first one.
  WaitUntil(
      [&] {
        Status_Release(Net_EnumSessions(TakeFirst, &session));
        return session != nullptr;
      },
      left());
  if (!session) {
    error_ = "no session listed";
    return false;
  }
  s = Net_JoinSession(&kRecordingChannel, session);
  Net_FreeEnumBlock(session);
  if (s) {
    Status_Release(s);
    char text[80];
    Net_GetLastErrorText(text, sizeof text);
    error_ = std::string("the join failed: ") + text;
    return false;
  }
  // Slots count from 1, so 0 means that none has been given yet. A failure here leaves the machine
  // open for the destructor to close.
  if (!WaitUntil([&] { return machine_->ownSlot.load() != 0; }, left())) {
    error_ = "the host gave no slot";
    return false;
  }
  return true;
}

uint32_t EnetTestPeer::Id() const { return machine_->ownPlayerId.load(); }
uint8_t EnetTestPeer::Slot() const { return machine_->ownSlot.load(); }
uint32_t EnetTestPeer::HostId() const {
  NetMachineScope scope(*machine_);
  return Net_GetHostId();
}

// Each call uses up a serial, even if the header is never sent; the first is 1. The mask keeps
// team within bits 0-4, so 37 would become 5. The host slot stays 0.
PeerHeader EnetTestPeer::OwnHeader(int16_t level, uint32_t team) {
  PeerHeader h;
  h.options = team & 31;
  h.playerId = Id();
  h.serial = ++serial_;
  h.level = level;
  h.senderSlot = Slot();
  return h;
}

bool EnetTestPeer::SendRaw(const std::vector<uint8_t>& packet) {
  NetMachine& m = *machine_;
  // Both are needed to address the provider, so a peer that has not joined gets false here.
  if (!m.object || !m.playerId) return false;
  return platform::NetSend(m.object, m.playerId, packet.data(), packet.size()) == platform::DP_OK;
}

bool EnetTestPeer::Send(int16_t level, const std::vector<PeerMessage>& messages, uint32_t team) {
  return SendRaw(GamePacket(Slot(), OwnHeader(level, team), messages));
}

std::vector<PeerPacket> EnetTestPeer::Packets() const {
  std::lock_guard guard(mutex_);
  return packets_;
}

size_t EnetTestPeer::PacketCount() const {
  std::lock_guard guard(mutex_);
  return packets_.size();
}

void EnetTestPeer::ClearPackets() {
  std::lock_guard guard(mutex_);
  packets_.clear();
}

// Only packets past the count at the call are tried, and from keeps its place between polls, so a
// packet is not tried again. match runs with mutex_ held and must not call Packets, PacketCount or
// ClearPackets, which lock it as well.
bool EnetTestPeer::WaitForPacket(const std::function<bool(const PeerPacket&)>& match, int timeoutMs) {
  size_t from = PacketCount();
  return WaitUntil(
      [&] {
        std::lock_guard guard(mutex_);
        from = std::min(from, packets_.size());  // cleared meanwhile
        for (; from < packets_.size(); ++from) {
          if (match(packets_[from])) return true;
        }
        return false;
      },
      timeoutMs);
}

// The hook's bytes begin after the transport's 4, which are rebuilt here: 28 available bytes give
// a length of 32. A packet too short for the session header is still recorded, with a default
// header and whole false.
void EnetTestPeer::Record(const uint8_t* bytes, uint32_t available, uint32_t senderId, uint8_t senderSlot) {
  PeerPacket packet;
  packet.at = std::chrono::steady_clock::now();
  packet.from = senderId;
  packet.slot = senderSlot;
  const uint32_t total = available + 4;
  packet.bytes = {uint8_t(total), uint8_t(total >> 8), uint8_t(kPeerGameChannel), senderSlot};
  packet.bytes.insert(packet.bytes.end(), bytes, bytes + available);
  if (available >= kPeerHeaderBytes) {
    packet.header.options = Get32(bytes);
    packet.header.playerId = Get32(bytes + 4);
    packet.header.serial = Get32(bytes + 8);
    packet.header.level = int16_t(Get16(bytes + 12));
    packet.header.senderSlot = bytes[14];
    packet.header.hostSlot = bytes[15];
    uint32_t at = kPeerHeaderBytes;
    // The game writes every message with its length.
    while (at + 3 <= available && (bytes[at] & 0x80)) {
      const uint32_t length = Get16(bytes + at + 1);
      // The loop condition keeps at + 3 within available, so this cannot wrap. A length past the
      // end stops the reading with at short of the end, which leaves whole false.
      if (length > available - at - 3) break;
      packet.messages.push_back(
          {uint32_t(bytes[at] & 0x7F), std::vector<uint8_t>(bytes + at + 3, bytes + at + 3 + length)});
      at += 3 + length;
    }
    packet.whole = at == available;
  }
  // Locked for the append alone; the packet is taken apart before that, so readers wait only
  // briefly.
  std::lock_guard guard(mutex_);
  packets_.push_back(std::move(packet));
}

}  // namespace testsupport
