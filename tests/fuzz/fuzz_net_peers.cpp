// Any bytes as what the host's peers do to an ENet session: connections
// that begin and never finish their handshake, connects, packets on either
// channel, Joins, ENet's own disconnects, the clock and the host's own
// sends, each event through the session's one handler and each step of the
// clock through its watch, as the network thread runs them. The events are
// made in memory on a host whose socket is closed: nothing is sent or
// received, and the peers' states move as ENet's own service would move
// them. After every step the host keeps its promises: as many players as
// joined peers and never more than the session takes, distinct ids, no
// packet from a peer that has not joined, a free place holds no state, an
// honest Join is taken while there is room, and a connection that has not
// joined holds its place no longer than its handshake and grace allow, and
// is not reset before.
//
// The input: a first byte (the session's size in its low four bits, a
// clock that wraps soon in bit 4), then steps of an action byte, a peer
// byte and what the action reads.
#include <enet/enet.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "enet/EnetSession.h"
#include "enet/EnetWire.h"

namespace {

namespace session = platform::enetsession;
namespace wire = platform::enetwire;
using session::HostSession;

const platform::NetGuid kApplication = {
    {0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x3b, 0x3c, 0x3d, 0x3e, 0x3f}};
const platform::NetGuid kInstance = {{0, 11, 22, 33, 44, 55, 66, 77, 88, 99, 110, 121, 132, 143, 154, 165}};
constexpr uint32_t kHostId = 0x484f5354;

ENetHost* TheHost() {
  static ENetHost* host = [] {
    if (enet_initialize() != 0) std::abort();
    ENetHost* h = enet_host_create(nullptr, session::kPeers, 2, 0, 0);
    if (!h) std::abort();
    // No traffic: every send fails at once and is given up, as on a
    // network that is down.
    enet_socket_destroy(h->socket);
    h->socket = ENET_SOCKET_NULL;
    session::Configure(h);
    return h;
  }();
  return host;
}

class Reader {
 public:
  Reader(const uint8_t* d, size_t n) : d_(d), n_(n) {}
  bool More() const { return at_ < n_; }
  uint8_t U8() { return at_ < n_ ? d_[at_++] : 0; }
  uint16_t U16() { return uint16_t(U8() | U8() << 8); }
  // Up to n bytes of the input, no more than it holds.
  std::vector<uint8_t> Bytes(size_t n) {
    n = std::min(n, n_ - at_);
    std::vector<uint8_t> out(d_ + at_, d_ + at_ + n);
    at_ += n;
    return out;
  }

 private:
  const uint8_t* d_;
  size_t n_;
  size_t at_ = 0;
};

// The steps, and what the host is held to after each.
class Run {
 public:
  Run(uint8_t first)
      : host_(TheHost()),
        maxPlayers_(uint32_t(first & 15) + 1),
        serviceTime_(first & 16 ? 0xffffffffu - 20000 : 1000),
        random_(first),
        session_(host_, {kApplication, kInstance, kHostId, maxPlayers_}, random_,
                 [this](uint32_t from, const uint8_t* d, size_t n) { Delivered(from, d, n); }) {}

  void Step(Reader& in) {
    const uint8_t action = in.U8();
    ENetPeer* peer = &host_->peers[in.U8() % session::kPeers];
    switch (action % 8) {
      case 0:  // a connect's first packet, its handshake left open
        if (peer->state == ENET_PEER_STATE_DISCONNECTED) Begin(peer, ENET_PEER_STATE_ACKNOWLEDGING_CONNECT);
        break;
      case 1:  // its handshake ends
        Connect(peer);
        break;
      case 2: {  // a packet, on channel 0 or 1
        const uint8_t head = in.U8();
        size_t length = head >> 1;
        if (length == 127) length = in.U16() % 2048;
        Receive(peer, head & 1, in.Bytes(length));
        break;
      }
      case 3: {  // a Join, well formed at 0, else one byte changed
        const uint8_t change = in.U8();
        std::vector<uint8_t> join = wire::Join(kApplication, kInstance);
        if (change) join[change % join.size()] ^= change;
        const bool room = session_.Clients() + 1 < maxPlayers_;
        const bool waiting = peer->state == ENET_PEER_STATE_CONNECTED && peer->data && !session_.PlayerOf(peer);
        Receive(peer, 0, join);
        if (change == 0 && room && waiting && !session_.PlayerOf(peer)) std::abort();  // an honest Join refused
        break;
      }
      case 4:  // ENet's own end of the connection: the peer's or a time-out
        Gone(peer);
        break;
      case 5:  // the clock, then the watch after a batch of events
        Advance(in.U16());
        break;
      case 6:  // an acknowledgement: the peer is heard from
        if (peer->state != ENET_PEER_STATE_DISCONNECTED) peer->lastReceiveTime = serviceTime_;
        break;
      case 7: {  // the host's own packet to every client
        const std::vector<uint8_t> bytes = in.Bytes(std::min<size_t>(in.U8() * 5u, session::kMaxPacket));
        session_.Send(kHostId, bytes.data(), bytes.size());
        break;
      }
    }
    Check();
  }

 private:
  // What ENet does at a connect's first packet: its channels, its place.
  void Begin(ENetPeer* peer, ENetPeerState state) {
    peer->channels = static_cast<ENetChannel*>(enet_malloc(2 * sizeof(ENetChannel)));
    if (!peer->channels) std::abort();
    peer->channelCount = 2;
    for (ENetChannel* c = peer->channels; c < peer->channels + 2; ++c) {
      std::memset(c, 0, sizeof *c);
      enet_list_clear(&c->incomingReliableCommands);
      enet_list_clear(&c->incomingUnreliableCommands);
    }
    peer->connectID = ++connects_;
    peer->state = state;
    peer->lastReceiveTime = serviceTime_;
  }

  void Connect(ENetPeer* peer) {
    if (peer->state == ENET_PEER_STATE_DISCONNECTED) Begin(peer, ENET_PEER_STATE_ACKNOWLEDGING_CONNECT);
    if (peer->state >= ENET_PEER_STATE_CONNECTED) return;
    enet_peer_on_connect(peer);
    peer->state = ENET_PEER_STATE_CONNECTED;
    peer->lastReceiveTime = serviceTime_;
    ENetEvent e{};
    e.type = ENET_EVENT_TYPE_CONNECT;
    e.peer = peer;
    session_.Handle(e);
  }

  // ENet hands on packets while a peer is connected or leaving later.
  void Receive(ENetPeer* peer, uint8_t channel, const std::vector<uint8_t>& bytes) {
    if (peer->state != ENET_PEER_STATE_CONNECTED && peer->state != ENET_PEER_STATE_DISCONNECT_LATER) return;
    ENetEvent e{};
    e.type = ENET_EVENT_TYPE_RECEIVE;
    e.peer = peer;
    e.channelID = channel;
    // Exactly the bytes that came: a read past them is ASan's to see.
    e.packet = enet_packet_create(bytes.data(), bytes.size(), channel == 0 ? ENET_PACKET_FLAG_RELIABLE : 0);
    if (!e.packet) std::abort();
    peer->lastReceiveTime = serviceTime_;
    const uint32_t joinedBefore = session_.PlayerOf(peer);
    sender_ = joinedBefore;
    session_.Handle(e);
    sender_ = 0;
  }

  // A connection that had its connect event ends with a disconnect event,
  // after ENet has reset it; a half-open one is reset without a word.
  void Gone(ENetPeer* peer) {
    if (peer->state == ENET_PEER_STATE_DISCONNECTED) return;
    const bool told = peer->state >= ENET_PEER_STATE_CONNECTED;
    enet_peer_reset(peer);
    if (!told) return;
    ENetEvent e{};
    e.type = ENET_EVENT_TYPE_DISCONNECT;
    e.peer = peer;
    session_.Handle(e);
  }

  // The oldest a connection that has not joined may be, in its state.
  static uint64_t Limit(ENetPeerState state) {
    if (state < ENET_PEER_STATE_CONNECTED) return session::kHandshakeMs;
    if (state == ENET_PEER_STATE_CONNECTED) return session::kJoinGraceMs;
    return session::kJoinGraceMs + session::kHandshakeMs;
  }

  void Advance(uint16_t ms) {
    nowMs_ += ms;
    serviceTime_ += ms;
    // Each place as the watch finds it: whose it is and since when.
    struct Before {
      ENetPeerState state;
      uint32_t player;
      enet_uint32 lastReceive;
    } before[session::kPeers];
    for (size_t i = 0; i < session::kPeers; ++i) {
      ENetPeer* p = &host_->peers[i];
      before[i] = {p->state, session_.PlayerOf(p), p->lastReceiveTime};
      if (p->state == ENET_PEER_STATE_DISCONNECTED || before[i].player) continue;
      if (seen_[i].sinceMs == 0 || seen_[i].connectId != p->connectID) seen_[i] = {nowMs_, p->connectID};
    }
    session_.Watch(nowMs_, serviceTime_);
    for (size_t i = 0; i < session::kPeers; ++i) {
      const ENetPeer* p = &host_->peers[i];
      const Before& b = before[i];
      if (b.state == ENET_PEER_STATE_DISCONNECTED) continue;
      const bool freed = p->state == ENET_PEER_STATE_DISCONNECTED;
      if (b.player) {
        // A player is dropped when, and only when, it fell silent.
        const bool silent = session::Silent(serviceTime_, b.lastReceive);
        if (b.state == ENET_PEER_STATE_CONNECTED && freed != silent) std::abort();
        continue;
      }
      const uint64_t age = nowMs_ - seen_[i].sinceMs;
      if (freed != (age > Limit(b.state))) std::abort();  // held too long, or reset early
    }
  }

  void Delivered(uint32_t from, const uint8_t* d, size_t n) {
    if (from == 0) {
      // A player came or went: its type and its id.
      uint32_t type = 0, id = 0;
      if (n != 8) std::abort();
      std::memcpy(&type, d, 4);
      std::memcpy(&id, d + 4, 4);
      if (id == 0 || id == kHostId) std::abort();
      if (type != platform::DPSYS_CREATEPLAYERORGROUP && type != platform::DPSYS_DESTROYPLAYERORGROUP) std::abort();
      return;
    }
    // A packet only from the joined peer that sent it, as long as it came.
    if (from != sender_ || n < 4 || n > session::kMaxPacket) std::abort();
  }

  void Check() {
    uint32_t joined = 0, connected = 0;
    std::vector<uint32_t> ids;
    for (size_t i = 0; i < session::kPeers; ++i) {
      const ENetPeer* p = &host_->peers[i];
      if (p->state == ENET_PEER_STATE_DISCONNECTED) {
        seen_[i] = {};
        if (p->data) std::abort();  // a free place holds no state
        continue;
      }
      if (p->state == ENET_PEER_STATE_CONNECTED || p->state == ENET_PEER_STATE_DISCONNECT_LATER) ++connected;
      const uint32_t id = session_.PlayerOf(p);
      if (!id) continue;
      if (p->state != ENET_PEER_STATE_CONNECTED || id == kHostId) std::abort();
      for (uint32_t other : ids)
        if (other == id) std::abort();
      ids.push_back(id);
      ++joined;
    }
    if (joined != session_.Clients() || joined + 1 > maxPlayers_) std::abort();
    // The steps move the peers as ENet does, or the checks mean nothing.
    if (connected != host_->connectedPeers) std::abort();
  }

  struct Seen {
    uint64_t sinceMs = 0;
    enet_uint32 connectId = 0;
  };

  ENetHost* host_;
  uint32_t maxPlayers_;
  uint64_t nowMs_ = 1000;
  enet_uint32 serviceTime_;
  std::mt19937 random_;
  HostSession session_;
  uint32_t sender_ = 0;  // the player id of the peer whose packet is handled
  Seen seen_[session::kPeers];
  enet_uint32 connects_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  Reader in(data + 1, size - 1);
  {
    Run run(data[0]);
    while (in.More()) run.Step(in);
  }
  // The next input finds every place free, as a new host would.
  ENetHost* host = TheHost();
  for (size_t i = 0; i < host->peerCount; ++i) enet_peer_reset(&host->peers[i]);
  return 0;
}
