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

  ENetHost* host_;
  Identity identity_;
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
