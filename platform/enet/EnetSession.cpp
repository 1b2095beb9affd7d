/*
 * Runs the host's end of a session on top of ENet. An incoming datagram first meets the intercept
 * hook, where a connect must pass the limiter before ENet spends a peer on it. Events then go
 * through Handle: a connect hangs an empty state on peer->data, an accepted Join gives that state
 * an id, and later packets are delivered to the game and relayed to the other clients. Watch ends
 * what events alone would leave behind, silent clients and connections that never join. The id in
 * peer->data decides throughout whether a peer counts as a client.
 */
#include "EnetSession.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "EnetWire.h"
#include "platform/Clock.h"

namespace platform::enetsession {

using namespace enetwire;

namespace {

// Owned through peer->data from the connect event until the peer disconnects, is dropped or is
// reset. A peer still in its handshake has none, so users of StateOf must expect null.
struct PeerState {
  uint32_t id = 0;  // 0 until its Join is accepted
};

PeerState* StateOf(const ENetPeer* peer) { return static_cast<PeerState*>(peer->data); }

// A packet that ENet does not take is freed here.
void SendOn(ENetPeer* peer, uint8_t channel, ENetPacket* p) {
  if (p && enet_peer_send(peer, channel, p) != 0) enet_packet_destroy(p);
}

void SendReliable(ENetPeer* peer, const std::vector<uint8_t>& m) {
  SendOn(peer, 0, enet_packet_create(m.data(), m.size(), ENET_PACKET_FLAG_RELIABLE));
}

void SendControl(ENetPeer* peer, uint8_t kind, uint32_t value) { SendReliable(peer, Control(kind, value)); }

// Sent with no flags on channel 1, so game packets may be lost, while control messages go reliably
// on channel 0.
void SendStamped(ENetPeer* peer, uint32_t origin, const uint8_t* data, size_t size) {
  ENetPacket* p = enet_packet_create(nullptr, size + 4, 0);
  if (!p) return;
  Put32(p->data, origin);
  if (size) std::memcpy(p->data + 4, data, size);  // an empty packet may come with no bytes at all
  SendOn(peer, 1, p);
}

// The hosts whose datagrams their session looks at first: ENet's host keeps
// no word of its own for its owner.
std::mutex SessionsMutex;
std::vector<std::pair<const ENetHost*, HostSession*>> Sessions;

// The lock covers the lookup alone, not the use of the returned session, so a host must not be
// serviced while its session is being destroyed.
HostSession* SessionOf(const ENetHost* host) {
  std::lock_guard guard(SessionsMutex);
  for (const auto& [h, s] : Sessions) {
    if (h == host) return s;
  }
  return nullptr;
}

// Whether a datagram asks for a connection: its header names no peer yet
// (ENet then takes only a connect from it) and its first command connects.
bool IsConnect(const uint8_t* d, size_t n) {
  if (!d || n < 2) return false;
  // The word is in network byte order, and its high bits hold flags beside the peer id, hence the
  // mask.
  const uint16_t word = uint16_t(d[0] << 8 | d[1]);
  if ((word & ENET_PROTOCOL_MAXIMUM_PEER_ID) != ENET_PROTOCOL_MAXIMUM_PEER_ID) return false;
  // The sent time adds two bytes to the header, which moves the first command from offset 2 to
  // offset 4.
  const size_t header = (word & ENET_PROTOCOL_HEADER_FLAG_SENT_TIME) ? 4 : 2;
  return n > header && (d[header] & ENET_PROTOCOL_COMMAND_MASK) == ENET_PROTOCOL_COMMAND_CONNECT;
}

}  // namespace

template <size_t N>
ConnectLimiter::Source& ConnectLimiter::Find(Source (&table)[N], uint64_t key, uint64_t nowMs, uint32_t burst) {
  Source* oldest = &table[0];
  for (Source& s : table) {
    if (s.used && s.key == key) return s;
    // Once a free slot is chosen only another free one replaces it; a used slot is given up only
    // when the table has none free.
    if (!s.used || (oldest->used && s.lastMs < oldest->lastMs)) oldest = &s;
  }
  *oldest = Source{key, nowMs, uint64_t(burst) * 1000, true};
  return *oldest;
}

bool ConnectLimiter::Has(Source& s, uint64_t nowMs, uint32_t burst, uint32_t perSecond) {
  const uint64_t full = uint64_t(burst) * 1000;
  const uint64_t elapsed = nowMs > s.lastMs ? nowMs - s.lastMs : 0;
  // Milliseconds times connects per second gives thousandths of a connect. A socket emptied by its
  // burst of 2 has 400 after 400 ms, which is refused, and 1000 after a full second, which pays
  // for one connect. The one-hour cap keeps the product small and still fills either budget.
  s.fill = std::min(full, s.fill + std::min<uint64_t>(elapsed, 3600000) * perSecond);
  // A clock reading earlier than the last one neither refills nor moves the mark back, so no
  // stretch of time is credited twice.
  s.lastMs = std::max(s.lastMs, nowMs);
  return s.fill >= 1000;
}

bool ConnectLimiter::Admit(uint32_t address, uint16_t port, uint64_t nowMs, uint32_t socketUnjoined,
                           uint32_t addressUnjoined) {
  // The port takes the low 16 bits, so two sockets of one address never share a key.
  Source& socket = Find(sockets_, uint64_t(address) << 16 | port, nowMs, kSocketConnectBurst);
  Source& whole = Find(addresses_, address, nowMs, kAddressConnectBurst);
  // Both refill, whichever refuses.
  const bool socketHas = Has(socket, nowMs, kSocketConnectBurst, kSocketConnectsPerSecond);
  const bool addressHas = Has(whole, nowMs, kAddressConnectBurst, kAddressConnectsPerSecond);
  if (!socketHas || !addressHas || socketUnjoined >= kSocketUnjoined || addressUnjoined >= kAddressUnjoined)
    return false;
  socket.fill -= 1000;
  whole.fill -= 1000;
  return true;
}

void WatchPeer(ENetPeer* peer) {
  enet_peer_timeout(peer, 0, kPeerTimeoutMs, kPeerTimeoutMs);
  enet_peer_ping_interval(peer, 200);
}

bool Silent(enet_uint32 now, enet_uint32 last) {
  // Unsigned subtraction survives the wrap: last 0xFFFFFF00 and now 100 give 356 ms. A last
  // slightly later than now gives a huge difference, which the first test treats as not silent.
  const enet_uint32 d = now - last;
  return d < 0x80000000u && d > kPeerTimeoutMs;
}

void Configure(ENetHost* host) {
  host->maximumPacketSize = kMaxPacket + 4;
  host->maximumWaitingData = 64 * 1024;
}

uint32_t RandomId(std::mt19937& random) {
  uint32_t id;
  do {
    id = uint32_t(random());
  } while (id == 0);
  return id;
}

HostSession::HostSession(ENetHost* host, const Identity& identity, std::mt19937& random, Deliver deliver)
    : host_(host), identity_(identity), random_(random), deliver_(std::move(deliver)) {
  {
    std::lock_guard guard(SessionsMutex);
    // Listed before the hook is set, so the first intercepted datagram already finds its session.
    Sessions.emplace_back(host, this);
  }
  host_->intercept = Intercept;
}

int HostSession::Intercept(ENetHost* host, ENetEvent*) {
  HostSession* session = SessionOf(host);
  // A result of 1 tells ENet the datagram is already dealt with, so it is discarded; 0 lets ENet
  // process it as usual.
  return session && !session->AdmitDatagram(MonotonicMilliseconds()) ? 1 : 0;
}

bool HostSession::AdmitDatagram(uint64_t nowMs) {
  if (!IsConnect(host_->receivedData, host_->receivedDataLength)) return true;
  const ENetAddress& from = host_->receivedAddress;
  uint32_t socketUnjoined = 0, addressUnjoined = 0;
  for (size_t i = 0; i < host_->peerCount; ++i) {
    const ENetPeer* p = &host_->peers[i];
    // Half-open, connected and leaving peers all count while they have no id, since each still
    // occupies a place.
    if (p->state == ENET_PEER_STATE_DISCONNECTED || PlayerOf(p) != 0 || p->address.host != from.host) continue;
    ++addressUnjoined;
    if (p->address.port == from.port) ++socketUnjoined;
  }
  return limiter_.Admit(from.host, from.port, nowMs, socketUnjoined, addressUnjoined);
}

HostSession::~HostSession() {
  host_->intercept = nullptr;
  {
    std::lock_guard guard(SessionsMutex);
    std::erase_if(Sessions, [this](const auto& entry) { return entry.second == this; });
  }
  for (size_t i = 0; i < host_->peerCount; ++i) {
    ENetPeer* p = &host_->peers[i];
    if (p->state == ENET_PEER_STATE_CONNECTED) enet_peer_disconnect_now(p, 0);
  }
  enet_host_flush(host_);
  for (size_t i = 0; i < host_->peerCount; ++i) {
    // Goes over all places whatever their state, because enet_peer_disconnect_now raises no event
    // in which Handle could free the state.
    delete StateOf(&host_->peers[i]);
    host_->peers[i].data = nullptr;
  }
}

uint32_t HostSession::PlayerOf(const ENetPeer* peer) const {
  const PeerState* s = StateOf(peer);
  return s ? s->id : 0;
}

void HostSession::Handle(const ENetEvent& e) {
  switch (e.type) {
    case ENET_EVENT_TYPE_CONNECT:
      // ENet does not clear peer->data when it reuses a place, so a leftover state is freed first.
      delete StateOf(e.peer);
      e.peer->data = new PeerState{};
      WatchPeer(e.peer);
      break;
    case ENET_EVENT_TYPE_RECEIVE:
      Receive(e.peer, e.channelID, e.packet->data, e.packet->dataLength);
      enet_packet_destroy(e.packet);
      break;
    case ENET_EVENT_TYPE_DISCONNECT: {
      PeerState* s = StateOf(e.peer);
      if (s && s->id) Departed(e.peer, s->id);
      delete s;
      e.peer->data = nullptr;
      places_[size_t(e.peer - host_->peers)] = {};  // its place may be taken at once
      break;
    }
    default:
      break;
  }
}

void HostSession::Send(uint32_t origin, const uint8_t* data, size_t size) {
  ForEachClient([&](ENetPeer* p) { SendStamped(p, origin, data, size); });
}

void HostSession::Watch(uint64_t nowMs, enet_uint32 serviceTime) {
  // ENet's own time-out waits for a resend that may come much later;
  // acknowledgements of the frequent pings tell at once.
  ForEachClient([&](ENetPeer* p) {
    if (Silent(serviceTime, p->lastReceiveTime)) Drop(p);
  });
  FreeUnjoined(nowMs);
}

void HostSession::DropPlayer(uint32_t id) {
  ENetPeer* found = nullptr;
  ForEachClient([&](ENetPeer* p) {
    if (StateOf(p)->id == id) found = p;
  });
  if (found) Drop(found);
}

void HostSession::DeliverSystem(uint32_t type, uint32_t id) {
  uint8_t m[8];
  Put32(m, type);
  Put32(m + 4, id);
  deliver_(0, m, sizeof m);
}

// enet_peer_disconnect_now raises no disconnect event, so the departure is announced and the state
// freed here. The caller's PeerState pointer is dangling afterwards.
void HostSession::Drop(ENetPeer* peer) {
  PeerState* s = StateOf(peer);
  if (s && s->id) Departed(peer, s->id);
  delete s;
  peer->data = nullptr;
  enet_peer_disconnect_now(peer, 0);
}

void HostSession::Departed(ENetPeer* from, uint32_t id) {
  if (clients_) --clients_;
  DeliverSystem(DPSYS_DESTROYPLAYERORGROUP, id);
  // The departing peer may still look joined at this point, so it is skipped by pointer.
  ForEachClient([&](ENetPeer* p) {
    if (p != from) SendControl(p, kLeft, id);
  });
}

template <class F>
void HostSession::ForEachClient(F f) {
  for (size_t i = 0; i < host_->peerCount; ++i) {
    ENetPeer* p = &host_->peers[i];
    const PeerState* s = StateOf(p);
    // Peers that are leaving fail the state test, so nothing more is queued for them even if they
    // still have an id.
    if (p->state == ENET_PEER_STATE_CONNECTED && s && s->id) f(p);
  }
}

bool HostSession::IdInUse(uint32_t id) {
  bool used = id == identity_.hostId;
  ForEachClient([&](ENetPeer* p) { used = used || StateOf(p)->id == id; });
  return used;
}

void HostSession::Receive(ENetPeer* peer, uint8_t channel, const uint8_t* d, size_t n) {
  PeerState* s = StateOf(peer);
  // A refused connection is leaving: what it sends after its Refuse counts
  // for nothing (ENet still hands on packets until the Refuse is out).
  if (!s || peer->state != ENET_PEER_STATE_CONNECTED) return;
  if (s->id == 0) {
    // Only a Join is taken from a connection that has not joined.
    const JoinVerdict verdict =
        channel == 0 ? CheckJoin(d, n, identity_.application, identity_.instance) : JoinVerdict::Drop;
    if (verdict == JoinVerdict::Drop) return Drop(peer);
    if (verdict == JoinVerdict::NoSession) {
      SendControl(peer, kRefuse, DPERR_NOSESSIONS);
      enet_peer_disconnect_later(peer, 0);
      return;
    }
    // The added one is the host's own player: with maxPlayers 4, a Join is refused once three
    // clients are in.
    if (clients_ + 1 >= identity_.maxPlayers) {
      SendControl(peer, kRefuse, DPERR_NONEWPLAYERS);
      enet_peer_disconnect_later(peer, 0);
      return;
    }
    uint32_t id;
    do {
      id = RandomId(random_);
    } while (IdInUse(id));
    // From here on ForEachClient includes this peer, so it receives relayed packets and its id
    // counts as taken.
    s->id = id;
    ++clients_;
    WatchPeer(peer);
    SendReliable(peer, Accept(id, identity_.hostId));
    DeliverSystem(DPSYS_CREATEPLAYERORGROUP, id);
    return;
  }
  if (channel != 1) return Drop(peer);  // a joined client sends no control
  // A packet of the wrong size is ignored without dropping the client; under 4 bytes, ReadStamped
  // would reject it at the receivers anyway.
  if (n < 4 || n > kMaxPacket) return;
  deliver_(s->id, d, n);
  ForEachClient([&](ENetPeer* p) {
    if (p != peer) SendStamped(p, s->id, d, n);
  });
}

// Connections that do not join in time are reset with their packets,
// counted from their first packet: ENet itself would keep a half-open one
// for its resends, half a minute.
void HostSession::FreeUnjoined(uint64_t now) {
  for (size_t i = 0; i < host_->peerCount; ++i) {
    ENetPeer* p = &host_->peers[i];
    Place& place = places_[i];
    if (p->state == ENET_PEER_STATE_DISCONNECTED) {
      place = {};
      continue;
    }
    PeerState* s = StateOf(p);
    if (s && s->id) continue;
    // The count starts at the first Watch that sees the connection. Zero marks a free place, so a
    // start time is at least 1.
    if (place.sinceMs == 0 || place.connectId != p->connectID) place = {std::max<uint64_t>(now, 1), p->connectID};
    const uint64_t age = now - place.sinceMs;
    const bool handshaking = p->state < ENET_PEER_STATE_CONNECTED;
    const bool leaving = p->state > ENET_PEER_STATE_CONNECTED;
    // For a connection first seen at 10000, a handshake is cut off after 12000, a connected peer
    // without a Join after 13000, and one that is leaving after 15000.
    if ((handshaking && age > kHandshakeMs) || (!handshaking && !leaving && age > kJoinGraceMs) ||
        age > kJoinGraceMs + kHandshakeMs) {
      delete s;
      p->data = nullptr;
      // A reset tells the other side nothing and raises no event, so the state had to be deleted
      // above.
      enet_peer_reset(p);
      place = {};
    }
  }
}

}  // namespace platform::enetsession
