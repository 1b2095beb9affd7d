// The host side of an ENet session: what each peer's events do to it. A
// connection holds one of the host's places; it gets a player id only when
// its Join is accepted, and a connection that does not join in time is
// reset, so that half-open connections from anyone on the network cannot
// keep the players out. The network thread feeds it every event that
// enet_host_service gives and calls Watch after each batch; nothing here
// waits or reads a socket of its own, so the same code can be driven with
// events made in memory.
#pragma once

#include <enet/enet.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <random>

#include "platform/NetProvider.h"

namespace platform::enetsession {

inline constexpr size_t kMaxPacket = 1024;
inline constexpr uint32_t kMaxPlayers = 16;
// Twice the players: connections that never finish their handshake (a
// burst of connects from anyone on the network) cannot take the places of
// the players while they last, and a 17th still gets its Refuse.
inline constexpr size_t kPeers = 2 * kMaxPlayers;
// From a connection's first packet: its handshake must end within
// kHandshakeMs and its Join arrive within kJoinGraceMs, or its place is
// freed; a refused one gets kHandshakeMs more for its Refuse to go out.
inline constexpr uint64_t kHandshakeMs = 2000;
inline constexpr uint64_t kJoinGraceMs = 3000;
inline constexpr uint32_t kPeerTimeoutMs = 5000;

// A vanished peer is noticed 5 s after its first unanswered ping; pings go
// often so that this is soon after it vanished.
void WatchPeer(ENetPeer* peer);
// Longer than the time-out since `last` (ENet's clock wraps at 2^32 ms).
bool Silent(enet_uint32 now, enet_uint32 last);
// The limits of a host of either side: packets no larger than a player's
// and its stamp, a bounded wait for a whole packet.
void Configure(ENetHost* host);
// A player id: never 0, which names no player.
uint32_t RandomId(std::mt19937& random);

// Connects are limited by where they come from before ENet makes a peer of
// them (ENet itself takes connects until its kPeers places are all taken,
// and ignores the rest): from one socket (address and port) two at once and
// one more a second, from one address 16 at once and 8 more a second; and
// none while the socket holds 2, or the address 16, of the places
// unjoined. An honest machine connects once per session (and resends that
// connect while it goes unanswered); a burst from anyone then takes half
// the places at most, and other addresses' players still find theirs.
inline constexpr uint32_t kSocketConnectBurst = 2;
inline constexpr uint32_t kSocketConnectsPerSecond = 1;
inline constexpr uint32_t kSocketUnjoined = 2;
inline constexpr uint32_t kAddressConnectBurst = 16;
inline constexpr uint32_t kAddressConnectsPerSecond = 8;
inline constexpr uint32_t kAddressUnjoined = kPeers / 2;
// Sockets and addresses remembered, each in a table of its own; when a
// table is full, the one heard of longest ago is forgotten (its budget is
// full again), so that fresh sockets never make an address forgotten.
inline constexpr size_t kConnectSockets = 128;
inline constexpr size_t kConnectAddresses = 64;

class ConnectLimiter {
 public:
  // Whether a connect from address:port may reach ENet at nowMs, given the
  // host's places that the socket and the address hold without having
  // joined. A refused connect takes nothing of either budget.
  bool Admit(uint32_t address, uint16_t port, uint64_t nowMs, uint32_t socketUnjoined, uint32_t addressUnjoined);

 private:
  struct Source {
    uint64_t key = 0;  // address << 16 | port for a socket, the address for an address
    uint64_t lastMs = 0;
    uint64_t fill = 0;  // in thousandths of a connect
    bool used = false;
  };
  template <size_t N>
  static Source& Find(Source (&table)[N], uint64_t key, uint64_t nowMs, uint32_t burst);
  static bool Has(Source& s, uint64_t nowMs, uint32_t burst, uint32_t perSecond);
  Source sockets_[kConnectSockets];
  Source addresses_[kConnectAddresses];
};

class HostSession {
 public:
  struct Identity {
    NetGuid application, instance;
    uint32_t hostId;
    uint32_t maxPlayers;  // the host's own player included
  };
  // What the game receives: from 0 a system message (u32 type, u32 id),
  // else a joined player's packet.
  using Deliver = std::function<void(uint32_t from, const uint8_t* data, size_t size)>;

  // host: made with kPeers peers and two channels. random gives the ids and
  // outlives the session.
  HostSession(ENetHost* host, const Identity& identity, std::mt19937& random, Deliver deliver);
  // Tells the joined peers at once and frees every peer's state; what
  // cannot leave now is given up.
  ~HostSession();
  HostSession(const HostSession&) = delete;
  HostSession& operator=(const HostSession&) = delete;

  // One event from enet_host_service; a received packet is destroyed here.
  void Handle(const ENetEvent& event);
  // The host's own packet to every joined client, stamped with origin.
  void Send(uint32_t origin, const uint8_t* data, size_t size);
  // After each batch of events: drops joined peers silent for the time-out
  // (by ENet's service time) and resets connections that did not join in
  // time (by the monotonic clock).
  void Watch(uint64_t nowMs, enet_uint32 serviceTime);

  // Drops the joined player of that id, as a peer that breaks the protocol.
  void DropPlayer(uint32_t id);

  uint32_t Clients() const { return clients_; }
  // The player id of a peer, 0 while it has not joined.
  uint32_t PlayerOf(const ENetPeer* peer) const;

 private:
  void Receive(ENetPeer* peer, uint8_t channel, const uint8_t* d, size_t n);
  void Drop(ENetPeer* peer);
  void Departed(ENetPeer* from, uint32_t id);
  bool IdInUse(uint32_t id);
  void FreeUnjoined(uint64_t now);
  void DeliverSystem(uint32_t type, uint32_t id);
  template <class F>
  void ForEachClient(F f);

  static int Intercept(ENetHost* host, ENetEvent* event);
  // Whether the datagram just received may go on to ENet.
  bool AdmitDatagram(uint64_t nowMs);

  ENetHost* host_;
  Identity identity_;
  ConnectLimiter limiter_;
  std::mt19937& random_;
  Deliver deliver_;
  uint32_t clients_ = 0;
  // By peer index: when the connection in that place was first seen (0
  // while free) and which one it was, so that a place freed and taken
  // again between two watches counts from the new connection.
  struct Place {
    uint64_t sinceMs = 0;
    enet_uint32 connectId = 0;
  };
  Place places_[kPeers];
};

}  // namespace platform::enetsession
