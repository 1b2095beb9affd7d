// A player of a game process's ENet session, in the test process: it finds
// the session on the loopback address through the transport's own session
// list, joins it as a client (a transport machine of its own, so the test
// process's globals stay untouched), records every packet of the game
// channel that reaches it with its header and its messages, and sends raw
// packets with whatever header bytes a test writes. What it sends goes to
// the host through the provider as any client's would, so the host stamps
// it with this peer's real player id: only the bytes inside are the test's.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class NetMachine;

namespace testsupport {

// A UDP port on 127.0.0.1 that nobody holds now (the kernel's choice).
uint16_t FreeUdpPort();

// The 16 bytes that head every packet of the game channel: options, player
// id, serial, level, sender slot, host slot.
struct PeerHeader {
  uint32_t options = 0;
  uint32_t playerId = 0;
  uint32_t serial = 0;
  int16_t level = -1;
  uint8_t senderSlot = 0;
  uint8_t hostSlot = 0;
};
inline constexpr uint32_t kPeerHeaderBytes = 16;
inline constexpr uint8_t kPeerGameChannel = 1;

struct PeerMessage {
  uint32_t type = 0;
  std::vector<uint8_t> payload;
};

// One packet of the game channel as it arrived.
struct PeerPacket {
  std::chrono::steady_clock::time_point at;
  uint32_t from = 0;   // the sender's player id, as the provider stamped it
  uint8_t slot = 0;    // the transport's slot byte
  PeerHeader header;   // the session header
  bool whole = false;  // the messages read to the packet's last byte
  std::vector<PeerMessage> messages;
  std::vector<uint8_t> bytes;  // the whole packet, its 4 transport bytes first
};

// What a type-1 payload (one object update record) says; only the fields
// its mask names are read.
struct PeerObjectUpdate {
  uint32_t handle = 0;
  uint16_t type = 0;  // the level index, or the template id + 0x4000
  uint16_t mask = 0;
  uint32_t sequence = 0;
  bool hasSide = false;
  uint8_t lifeState = 0, side = 0;
  bool hasPosition = false;
  int16_t x = 0, y = 0, z = 0;
};
// False when the record runs past the payload.
bool ReadObjectUpdate(const std::vector<uint8_t>& payload, PeerObjectUpdate& out);

// A score table's entries (message 28) by slot 1..16: kills, deaths,
// score. A table cut short yields the entries read before the cut.
struct PeerScore {
  int kills = 0, deaths = 0, score = 0;
  bool operator==(const PeerScore&) const = default;
};
std::map<int, PeerScore> ReadScoreTable(const std::vector<uint8_t>& payload);

// A game packet: the transport's 4 bytes (length, channel 1, slot), the
// header, then each message as the game writes it (type | 0x80, u16
// length, payload).
std::vector<uint8_t> GamePacket(uint8_t transportSlot, const PeerHeader& header,
                                const std::vector<PeerMessage>& messages);

class EnetTestPeer {
 public:
  // The process's provider becomes ENet on the given discovery port, its
  // probes going to 127.0.0.1 only (the provider is chosen once for the
  // process: a process that already chose the hub fails Join).
  explicit EnetTestPeer(uint16_t discoveryPort);
  ~EnetTestPeer();  // leaves the session
  EnetTestPeer(const EnetTestPeer&) = delete;
  EnetTestPeer& operator=(const EnetTestPeer&) = delete;

  // Looks for a session for up to timeoutMs, joins the first one listed,
  // then waits (in the same time) for the host's slot table to give this
  // peer its slot. False, with Error() saying why, when either does not
  // come.
  bool Join(int timeoutMs);
  const std::string& Error() const { return error_; }

  uint32_t Id() const;      // this peer's player id; 0 before Join
  uint8_t Slot() const;     // its slot; 0 while it has none
  uint32_t HostId() const;  // the session host's player id

  // The header the host accepts from this peer in the level: its slot and
  // id, the level, team (options bits 0-4), and a serial one above the
  // last this peer wrote.
  PeerHeader OwnHeader(int16_t level, uint32_t team = 31);

  // The bytes, exactly, to the host; false when the provider refuses them
  // (its queue full, or too large).
  bool SendRaw(const std::vector<uint8_t>& packet);
  // A game packet in this peer's own name (OwnHeader) of these messages.
  bool Send(int16_t level, const std::vector<PeerMessage>& messages, uint32_t team = 31);

  // The packets recorded so far, oldest first, and their count.
  std::vector<PeerPacket> Packets() const;
  size_t PacketCount() const;
  void ClearPackets();
  // Waits up to timeoutMs for a packet recorded from now on that matches.
  bool WaitForPacket(const std::function<bool(const PeerPacket&)>& match, int timeoutMs);

  // Recording hook of the transport's receive thread.
  void Record(const uint8_t* bytes, uint32_t available, uint32_t senderId, uint8_t senderSlot);

 private:
  NetMachine* machine_;
  std::string error_;
  uint32_t serial_ = 0;
  mutable std::mutex mutex_;
  std::vector<PeerPacket> packets_;
};

}  // namespace testsupport
