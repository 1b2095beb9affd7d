#include "EnetSession.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "EnetWire.h"

namespace platform::enetsession {

using namespace enetwire;

namespace {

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

void SendStamped(ENetPeer* peer, uint32_t origin, const uint8_t* data, size_t size) {
  ENetPacket* p = enet_packet_create(nullptr, size + 4, 0);
  if (!p) return;
  Put32(p->data, origin);
  if (size) std::memcpy(p->data + 4, data, size);  // an empty packet may come with no bytes at all
  SendOn(peer, 1, p);
}

}  // namespace

void WatchPeer(ENetPeer* peer) {
  enet_peer_timeout(peer, 0, kPeerTimeoutMs, kPeerTimeoutMs);
  enet_peer_ping_interval(peer, 200);
}

bool Silent(enet_uint32 now, enet_uint32 last) {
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
    : host_(host), identity_(identity), random_(random), deliver_(std::move(deliver)) {}

HostSession::~HostSession() {
  for (size_t i = 0; i < host_->peerCount; ++i) {
    ENetPeer* p = &host_->peers[i];
    if (p->state == ENET_PEER_STATE_CONNECTED) enet_peer_disconnect_now(p, 0);
  }
  enet_host_flush(host_);
  for (size_t i = 0; i < host_->peerCount; ++i) {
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

void HostSession::DeliverSystem(uint32_t type, uint32_t id) {
  uint8_t m[8];
  Put32(m, type);
  Put32(m + 4, id);
  deliver_(0, m, sizeof m);
}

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
  ForEachClient([&](ENetPeer* p) {
    if (p != from) SendControl(p, kLeft, id);
  });
}

template <class F>
void HostSession::ForEachClient(F f) {
  for (size_t i = 0; i < host_->peerCount; ++i) {
    ENetPeer* p = &host_->peers[i];
    const PeerState* s = StateOf(p);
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
    if (clients_ + 1 >= identity_.maxPlayers) {
      SendControl(peer, kRefuse, DPERR_NONEWPLAYERS);
      enet_peer_disconnect_later(peer, 0);
      return;
    }
    uint32_t id;
    do {
      id = RandomId(random_);
    } while (IdInUse(id));
    s->id = id;
    ++clients_;
    WatchPeer(peer);
    SendReliable(peer, Accept(id, identity_.hostId));
    DeliverSystem(DPSYS_CREATEPLAYERORGROUP, id);
    return;
  }
  if (channel != 1) return Drop(peer);  // a joined client sends no control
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
    if (place.sinceMs == 0 || place.connectId != p->connectID) place = {std::max<uint64_t>(now, 1), p->connectID};
    const uint64_t age = now - place.sinceMs;
    const bool handshaking = p->state < ENET_PEER_STATE_CONNECTED;
    const bool leaving = p->state > ENET_PEER_STATE_CONNECTED;
    if ((handshaking && age > kHandshakeMs) || (!handshaking && !leaving && age > kJoinGraceMs) ||
        age > kJoinGraceMs + kHandshakeMs) {
      delete s;
      p->data = nullptr;
      enet_peer_reset(p);
      place = {};
    }
  }
}

}  // namespace platform::enetsession
