// The network provider for play: ENet over UDP for the session, and a LAN
// discovery of this project's own (one probe, one answer, 104 bytes each).
// One thread per object owns its ENet host and sockets; the calling threads
// meet it only through bounded queues under one lock.
//
// Control messages (ENet channel 0, reliable, little-endian; anything else
// drops the connection):
//   Join   36: u8 1, u8 version 1, u16 0, application id, instance id
//   Accept 12: u8 2, u8 1, u16 0, u32 client id, u32 host id
//   Refuse  8: u8 3, u8 1, u16 0, u32 result
//   Left    8: u8 4, u8 1, u16 0, u32 departed id
// Packets (channel 1, unreliable): a client sends the packet to the host;
// the host sends u32 origin id, then the packet, to each client, and relays
// each client's packet to the others stamped with that client's id.
#include <arpa/inet.h>
#include <enet/enet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "../common/NetBackend.h"
#include "EnetSession.h"
#include "EnetWire.h"
#include "platform/Clock.h"

namespace platform {
namespace {

using namespace enetwire;
using namespace enetsession;

constexpr uint16_t kDiscoveryPort = 38410;
constexpr uint16_t kSessionPort = 38411;
// This counts messages, not bytes. Send refuses new work with DPERR_BUSY at this depth, while
// Deliver drops the arriving message, so neither queue grows if its reader stops.
constexpr size_t kQueueLimit = 256;
constexpr size_t kMaxSessions = 64;
// The probe goes out about once a second, so a session stays listed through a few lost answers
// before it expires.
constexpr uint64_t kSessionKeptMs = 5000;
constexpr uint64_t kJoinWaitMs = 5000;
const char kConnectionName[] = "Local network";
const uint8_t kConnectionData[] = {'e', 'n', 'e', 't'};
const NetConnection kConnection{kConnectionName, kConnectionData, sizeof kConnectionData};

struct Ports {
  uint16_t discovery = kDiscoveryPort;
  uint16_t session = kSessionPort;
};

// ZOLTARIC_NET_PORT=d[,s]: the discovery and session ports (s 0: any).
Ports ConfiguredPorts() {
  // The trailing %c catches text after the second number: "5000,6000x" gives n = 3 and falls back
  // to the defaults. "5000" gives n = 1 and changes only the discovery port. A discovery port of 0
  // is refused because the probing side must know it in advance.
  Ports p;
  const char* env = std::getenv("ZOLTARIC_NET_PORT");
  if (!env || !*env) return p;
  unsigned d = 0, s = 0;
  char extra = 0;
  const int n = std::sscanf(env, "%u,%u%c", &d, &s, &extra);
  if ((n == 1 || n == 2) && d >= 1 && d <= 65535 && s <= 65535) {
    p.discovery = uint16_t(d);
    if (n == 2) p.session = uint16_t(s);
  } else {
    std::fprintf(stderr, "ZOLTARIC_NET_PORT=%s is not \"port[,port]\"; using %u,%u\n", env, kDiscoveryPort,
                 kSessionPort);
  }
  return p;
}

// ZOLTARIC_NET_PROBE: comma-separated IPv4 addresses that probes go to; the
// sockets then bind to the first of them.
std::vector<uint32_t> ProbeOverride() {
  std::vector<uint32_t> out;
  const char* env = std::getenv("ZOLTARIC_NET_PROBE");
  if (!env) return out;
  std::string list(env);
  size_t start = 0;
  // Empty and unparsable items are skipped. For "a,b" (size 3) start goes 0, 2, 4; the last item
  // ends at size, so start passes it and the loop stops.
  while (start <= list.size()) {
    const size_t end = std::min(list.find(',', start), list.size());
    const std::string one = list.substr(start, end - start);
    in_addr a{};
    if (!one.empty() && inet_pton(AF_INET, one.c_str(), &a) == 1) out.push_back(a.s_addr);
    start = end + 1;
  }
  return out;
}

uint32_t BindAddress() {
  const auto probes = ProbeOverride();
  return probes.empty() ? htonl(INADDR_ANY) : probes.front();
}

// An override replaces the whole list. Otherwise the probe goes to the limited broadcast address,
// to the broadcast address of each IPv4 interface that has one, and to loopback for a host on this
// machine. One host may be reached by several of these; sessions_ is keyed by instance, so it is
// still listed once.
std::vector<uint32_t> ProbeTargets() {
  auto out = ProbeOverride();
  if (!out.empty()) return out;
  out.push_back(htonl(INADDR_BROADCAST));
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) == 0) {
    for (ifaddrs* i = list; i; i = i->ifa_next) {
      // The flag must be tested before ifa_broadaddr is used: on a point-to-point interface the
      // same storage holds the peer's address instead.
      if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !(i->ifa_flags & IFF_BROADCAST) || !i->ifa_broadaddr) {
        continue;
      }
      out.push_back(reinterpret_cast<sockaddr_in*>(i->ifa_broadaddr)->sin_addr.s_addr);
    }
    freeifaddrs(list);
  }
  out.push_back(htonl(INADDR_LOOPBACK));
  return out;
}

// ENet's start-up is global to the process, so it runs once however many objects are made. A
// failure is only logged here; it does not stop the constructor.
void InitialiseEnet() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (enet_initialize() != 0) std::fprintf(stderr, "ENet could not start\n");
  });
}

// A packet that ENet does not take (the host has gone) is freed here.
void SendOrFree(ENetPeer* peer, uint8_t channel, ENetPacket* p) {
  if (p && enet_peer_send(peer, channel, p) != 0) enet_packet_destroy(p);
}

// Takes the address in network order, as BindAddress gives it, and the port in host order; port 0
// lets the system choose. The socket does not block, which lets the network thread read until it
// is empty and move on. Returns -1 on failure, with nothing left open.
int OpenUdp(uint32_t address, uint16_t port, bool broadcast) {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  const int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  // Without this option the system refuses a sendto to a broadcast address. The discovery socket
  // only answers single sources, so it does not ask for it.
  if (broadcast) setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = address;
  a.sin_port = htons(port);
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

struct Message {
  uint32_t from;
  std::vector<uint8_t> bytes;
};

struct KnownSession {
  NetSessionEntry entry;
  uint32_t address;  // where the answer came from
  uint16_t port;
  uint32_t players;
  uint32_t maxPlayers;
  uint64_t seenMs;
};

// The usual order is InitializeConnection, EnumSessions until a session shows up, OpenHost or
// OpenJoin, CreatePlayer, then Send and Receive, and Close at the end. The thread first serves the
// search; opening a session stops it, changes the ENet state on the calling thread, and starts it
// again. Close leaves initialised_ alone, so a closed object can search or host again.
class EnetObject final : public NetObject {
 public:
  EnetObject() : random_(std::random_device{}()), ports_(ConfiguredPorts()) { InitialiseEnet(); }
  ~EnetObject() override { Close(); }

  Result EnumConnections(const NetGuid&, std::vector<NetConnectionEntry>& out) override {
    OfferConnection(kConnection, out);
    return DP_OK;
  }

  Result InitializeConnection(const void* data, size_t size) override {
    return AcceptConnection(kConnection, initialised_, data, size);
  }

  // The first call opens the probe socket and starts the thread, and usually finds nothing yet,
  // since answers arrive later. Callers repeat it to see the list fill. Sessions that are full or
  // have not answered lately are left out.
  Result EnumSessions(const NetGuid& application, std::vector<NetSessionEntry>& out) override {
    if (!initialised_) return DPERR_UNINITIALIZED;
    if (host_) return DPERR_ALREADYINITIALIZED;
    if (!running_) {
      application_ = application;
      if (probe_ < 0) probe_ = OpenUdp(BindAddress(), 0, true);
      if (probe_ < 0) return DPERR_NOCONNECTION;
      StartThread();
    }
    std::lock_guard guard(mutex_);
    // The time is read after the lock is taken, so it cannot be older than a seenMs the thread has
    // stored. An older value would make the unsigned difference wrap to a huge age and hide a
    // fresh session.
    const uint64_t now = MonotonicMilliseconds();
    for (const auto& [key, s] : sessions_) {
      if (now - s.seenMs <= kSessionKeptMs && s.players < s.maxPlayers) out.push_back(s.entry);
    }
    return DP_OK;
  }

  Result OpenHost(const NetHostDescription& description) override {
    if (!initialised_) return DPERR_UNINITIALIZED;
    if (host_) return DPERR_ALREADYINITIALIZED;
    // The search thread reads host_ and the other session fields without a lock, so it must have
    // ended before they change.
    StopThread();
    ENetAddress address{BindAddress(), ports_.session};
    address.host = BindAddress();
    address.port = ports_.session;
    host_ = enet_host_create(&address, kPeers, 2, 0, 0);
    if (!host_) return DPERR_CANNOTCREATESERVER;
    Configure(host_);
    discovery_ = OpenUdp(BindAddress(), ports_.discovery, false);
    // Undoing the ENet host leaves host_ null, which is what the other methods take as "no
    // session", so a later attempt is still possible.
    if (discovery_ < 0) {
      enet_host_destroy(host_);
      host_ = nullptr;
      return DPERR_CANNOTCREATESERVER;
    }
    hosting_ = true;
    application_ = description.application;
    for (uint8_t& b : instance_.bytes) b = uint8_t(random_());
    // Cutting first and erasing NULs second keeps the name at 63 bytes or fewer.
    name_ = description.name.substr(0, 63);
    std::erase(name_, '\0');
    maxPlayers_ = std::min<uint32_t>(std::max<uint32_t>(description.maxPlayers, 1), kMaxPlayers);
    hostId_ = RandomId(random_);
    // Read back from ENet rather than from ports_, because with a configured port of 0 the system
    // picks the number. Discovery answers carry this value to the joining side.
    sessionPort_ = host_->address.port;
    session_ = std::make_unique<HostSession>(
        host_, HostSession::Identity{application_, instance_, hostId_, maxPlayers_}, random_,
        [this](uint32_t from, const uint8_t* d, size_t n) { Deliver(from, d, n); });
    // Comes last: the thread uses the session, the ids and the name at once and without a lock.
    StartThread();
    return DP_OK;
  }

  // Joins a session that EnumSessions has found recently, blocking the caller during the
  // handshake. On failure the ENet host is removed and the thread stays stopped; the probe socket
  // remains open, so the next EnumSessions resumes the search.
  Result OpenJoin(const NetGuid& instance) override {
    if (!initialised_) return DPERR_UNINITIALIZED;
    if (host_) return DPERR_ALREADYINITIALIZED;
    KnownSession target{};
    {
      std::lock_guard guard(mutex_);
      auto it = sessions_.find(Key(instance));
      if (it == sessions_.end() || MonotonicMilliseconds() - it->second.seenMs > kSessionKeptMs) {
        return DPERR_NOSESSIONS;
      }
      // Copied so that the lock is released before StopThread. The thread takes the same lock to
      // store answers, and joining it with the lock held could wait for ever.
      target = it->second;
    }
    StopThread();
    ENetAddress local{BindAddress(), 0};
    // One peer is enough, since a client talks only to the host. The two channels are control and
    // packets.
    host_ = enet_host_create(&local, 1, 2, 0, 0);
    if (!host_) return DPERR_NOCONNECTION;
    Configure(host_);
    ENetAddress remote{target.address, target.port};
    server_ = enet_host_connect(host_, &remote, 2, 0);
    const Result r = server_ ? Handshake(instance) : DPERR_NOCONNECTION;
    if (r != DP_OK) {
      if (server_) enet_peer_reset(server_);
      server_ = nullptr;
      enet_host_destroy(host_);
      host_ = nullptr;
      return r;
    }
    hosting_ = false;
    StartThread();
    return DP_OK;
  }

  // An object has one player at a time, and its id is the one the session already fixed: hostId_
  // when hosting, clientId_ from the Accept otherwise.
  Result CreatePlayer(const char*, Event* event, uint32_t* id) override {
    if (!host_) return DPERR_NOCONNECTION;
    std::lock_guard guard(mutex_);
    if (player_) return DPERR_CANTCREATEPLAYER;
    player_ = hosting_ ? hostId_ : clientId_;
    event_ = event;
    *id = player_;
    // Messages may have been queued before there was an event to set, and Deliver signals only on
    // arrival. Without this a caller waiting on the event would miss them.
    if (!incoming_.empty() && event_) event_->Set();
    return DP_OK;
  }

  Result DestroyPlayer(uint32_t id) override {
    std::lock_guard guard(mutex_);
    // Zero means "no player" in player_, so a zero id must be refused before the comparison, or it
    // would match when none exists.
    if (!id || id != player_) return DPERR_INVALIDPLAYER;
    player_ = 0;
    event_ = nullptr;
    return DP_OK;
  }

  // Only queues the request, since ENet belongs to the network thread; DP_OK means accepted, not
  // yet done. The host cannot drop itself.
  Result DropPlayer(uint32_t id) override {
    std::lock_guard guard(mutex_);
    if (!hosting_ || !id || id == hostId_) return DPERR_INVALIDPLAYER;
    drops_.push_back(id);  // the network thread's session drops it
    return DP_OK;
  }

  Result Close() override {
    // The order matters: the thread must end before its state is touched, the session must go
    // while its ENet host still exists, and server_ points into the host's memory, so it is used
    // before enet_host_destroy and cleared after.
    StopThread();
    session_.reset();  // tells its peers at once
    if (host_) {
      // Tell the host at once; what cannot leave now is given up.
      if (server_ && server_->state == ENET_PEER_STATE_CONNECTED) enet_peer_disconnect_now(server_, 0);
      enet_host_flush(host_);
      enet_host_destroy(host_);
      host_ = nullptr;
    }
    server_ = nullptr;
    if (discovery_ >= 0) close(discovery_);
    if (probe_ >= 0) close(probe_);
    discovery_ = probe_ = -1;
    std::lock_guard guard(mutex_);
    incoming_.clear();
    outgoing_.clear();
    sessions_.clear();
    player_ = 0;
    event_ = nullptr;
    hosting_ = false;
    lost_ = false;
    hostId_ = clientId_ = 0;
    // Zero makes ServiceProbe send at once in the next search instead of waiting out the interval.
    lastProbe_ = 0;
    return DP_OK;
  }

  Result GetCaps(NetCaps& caps) override {
    if (!host_) return DPERR_NOCONNECTION;
    caps = {kMaxPacket + 16, 0};
    return DP_OK;
  }

  // Copies the packet into outgoing_ and returns; the thread sends it on its next pass. DP_OK
  // therefore says nothing about delivery.
  Result Send(uint32_t from, const void* data, size_t size) override {
    std::lock_guard guard(mutex_);
    if (!host_) return DPERR_NOCONNECTION;
    if (!from || from != player_) return DPERR_INVALIDPLAYER;
    if (size > kMaxPacket) return DPERR_SENDTOOBIG;
    if (outgoing_.size() >= kQueueLimit) return DPERR_BUSY;
    const auto* b = static_cast<const uint8_t*>(data);
    outgoing_.push_back({from, std::vector<uint8_t>(b, b + size)});
    return DP_OK;
  }

  // On entry *size is the room in buffer, on success the length of the message. A message too
  // large for the buffer is discarded and the next one tried. When nothing is left, *from and
  // *size are unchanged.
  Result Receive(uint32_t* from, void* buffer, uint32_t* size) override {
    std::lock_guard guard(mutex_);
    while (!incoming_.empty()) {
      Message m = std::move(incoming_.front());
      incoming_.pop_front();
      if (m.bytes.size() > *size) continue;  // larger than the caller takes
      *from = m.from;
      *size = uint32_t(m.bytes.size());
      if (!m.bytes.empty()) std::memcpy(buffer, m.bytes.data(), m.bytes.size());
      return DP_OK;
    }
    return DPERR_NOMESSAGES;
  }

  Result GetHost(uint32_t* hostId) override {
    if (!host_) return DPERR_NOCONNECTION;
    *hostId = hostId_;
    return DP_OK;
  }

  // Counts only what the network thread has not yet collected; bytes already handed to ENet are
  // not included.
  Result GetSendQueue(uint32_t from, uint32_t* bytes) override {
    std::lock_guard guard(mutex_);
    if (!from || from != player_) return DPERR_INVALIDPLAYER;
    size_t total = 0;
    for (const Message& m : outgoing_) total += m.bytes.size();
    *bytes = uint32_t(total);
    return DP_OK;
  }

 private:
  // Folds the 16 bytes into 64 bits, modulo 2^64, to serve as the map key.
  static uint64_t Key(const NetGuid& g) {
    uint64_t k = 0;
    for (int i = 0; i < 16; ++i) k = k * 131 + g.bytes[i];
    return k;
  }

  // Sends the Join and waits for the host's answer.
  Result Handshake(const NetGuid& instance) {
    const uint64_t end = MonotonicMilliseconds() + kJoinWaitMs;
    ENetEvent e;
    bool connected = false;
    // Runs on the calling thread while the network thread is stopped, so it may drive ENet itself.
    // It services in slices of 20 ms so that the deadline is checked even when nothing arrives.
    // Replies that are neither an Accept nor a Refuse are ignored.
    while (MonotonicMilliseconds() < end) {
      if (enet_host_service(host_, &e, 20) <= 0) continue;
      if (e.type == ENET_EVENT_TYPE_CONNECT && e.peer == server_) {
        connected = true;
        WatchPeer(server_);
        const auto join = Join(application_, instance);
        SendOrFree(server_, 0, enet_packet_create(join.data(), join.size(), ENET_PACKET_FLAG_RELIABLE));
      } else if (e.type == ENET_EVENT_TYPE_DISCONNECT) {
        // A disconnect before the connection was made means the host was not reached; after it,
        // the host was there and went away.
        return connected ? DPERR_CONNECTIONLOST : DPERR_NOCONNECTION;
      } else if (e.type == ENET_EVENT_TYPE_RECEIVE) {
        const uint8_t* d = e.packet->data;
        const size_t n = e.packet->dataLength;
        Result refusal = DPERR_GENERIC;
        const Reply reply = e.channelID == 0 ? ReadReply(d, n, &clientId_, &hostId_, &refusal) : Reply::None;
        enet_packet_destroy(e.packet);
        if (reply == Reply::Accepted) return DP_OK;
        if (reply == Reply::Refused) return refusal;
      }
    }
    return DPERR_TIMEOUT;
  }

  void StartThread() {
    running_ = true;
    thread_ = std::thread([this] { Run(); });
  }

  // The thread checks the flag once per pass, so the join waits for the current pass to finish.
  // Must not be called with mutex_ held, because that pass may need it. Does nothing if the thread
  // is not running.
  void StopThread() {
    if (!running_) return;
    running_ = false;
    thread_.join();
  }

  // Takes mutex_ itself, and std::mutex is not recursive, so the network thread must not hold it
  // when it calls this or the session that calls back here. Setting the event under the lock means
  // it is not touched once DestroyPlayer has returned.
  void Deliver(uint32_t from, const uint8_t* data, size_t size) {
    std::lock_guard guard(mutex_);
    if (incoming_.size() >= kQueueLimit) return;  // the newest is lost
    incoming_.push_back({from, std::vector<uint8_t>(data, data + size)});
    if (event_) event_->Set();
  }

  // System messages share the queue with packets and are told apart by sender 0; they hold the
  // type, then the id, four bytes each.
  void DeliverSystem(uint32_t type, uint32_t id) {
    uint8_t m[8];
    Put32(m, type);
    Put32(m + 4, id);
    Deliver(0, m, sizeof m);
  }

  void ClientReceive(uint8_t channel, const uint8_t* d, size_t n) {
    if (channel == 1) {
      uint32_t origin = 0;
      // Each packet arrives with the four-byte origin in front, so a 10-byte packet comes as 14
      // bytes and the limit is four higher too.
      if (n > kMaxPacket + 4 || !ReadStamped(d, n, &origin)) return;
      Deliver(origin, d + 4, n - 4);
      return;
    }
    if (uint32_t id = 0; ReadLeft(d, n, &id)) {
      DeliverSystem(DPSYS_DESTROYPLAYERORGROUP, id);
      return;
    }
    // Any other control message ends the session.
    enet_peer_disconnect_now(server_, 0);
    LostHost();
  }

  // Several paths can notice the loss, and the flag lets only the first report it. host_ stays
  // set, so messages already queued can still be read until Close.
  void LostHost() {
    if (lost_) return;
    lost_ = true;
    DeliverSystem(DPSYS_SESSIONLOST, 0);
  }

  void ServiceDiscovery(uint64_t now) {
    // The extra byte reveals a datagram that is too long: it reads as kDiscoverySize + 1 instead
    // of being cut to the valid length.
    uint8_t buffer[kDiscoverySize + 1];
    sockaddr_in from{};
    socklen_t fromSize = sizeof from;
    for (int i = 0; i < 64; ++i) {
      const ssize_t n = recvfrom(discovery_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &fromSize);
      if (n < 0) return;
      if (!IsProbe(buffer, size_t(n), application_)) continue;
      // At most one answer a second to a source, twenty a second in all.
      if (now - answerWindow_ >= 1000) {
        answerWindow_ = now;
        answersInWindow_ = 0;
      }
      // The address sits above the 16-bit port, so two programs on one machine count as two
      // sources.
      const uint64_t source = (uint64_t(from.sin_addr.s_addr) << 16) | from.sin_port;
      auto it = answered_.find(source);
      if (answersInWindow_ >= 20 || (it != answered_.end() && now - it->second < 1000)) continue;
      // Old entries are cleared only when the map is full. If it is still full afterwards, the
      // probe goes unanswered rather than letting the map grow.
      if (answered_.size() >= 1024) std::erase_if(answered_, [&](auto& a) { return now - a.second >= 1000; });
      if (answered_.size() >= 1024) continue;
      answered_[source] = now;
      ++answersInWindow_;
      // The host counts as a player, so three clients are announced as 4.
      const auto answer = Answer(application_, {uint8_t((session_ ? session_->Clients() : 0) + 1), instance_,
                                                sessionPort_, uint8_t(maxPlayers_), name_});
      sendto(discovery_, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&from), fromSize);
    }
  }

  void ServiceProbe(uint64_t now) {
    if (now - lastProbe_ >= 1000 || lastProbe_ == 0) {
      lastProbe_ = now;
      const auto probe = Probe(application_);
      for (uint32_t target : ProbeTargets()) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = target;
        to.sin_port = htons(ports_.discovery);
        sendto(probe_, probe.data(), probe.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
      }
    }
    uint8_t buffer[kDiscoverySize + 1];
    sockaddr_in from{};
    socklen_t fromSize = sizeof from;
    for (int i = 0; i < 64; ++i) {
      const ssize_t n = recvfrom(probe_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &fromSize);
      if (n < 0) break;
      AnswerFields a{};
      if (!ReadAnswer(buffer, size_t(n), application_, &a)) continue;
      KnownSession s{};
      s.entry.instance = a.instance;
      s.entry.name = a.name;
      s.address = from.sin_addr.s_addr;
      s.port = a.port;
      s.players = a.players;
      s.maxPlayers = a.maxPlayers;
      s.seenMs = now;
      std::lock_guard guard(mutex_);
      std::erase_if(sessions_, [&](auto& k) { return now - k.second.seenMs > kSessionKeptMs; });
      const uint64_t key = Key(s.entry.instance);
      // Expired sessions are removed first. A full list takes no new session but still refreshes
      // those it knows.
      if (sessions_.size() < kMaxSessions || sessions_.count(key)) sessions_[key] = s;
    }
  }

  void Run() {
    while (running_) {
      const uint64_t now = MonotonicMilliseconds();
      // Probing stops once there is an ENet host, even though the socket stays open until Close.
      if (probe_ >= 0 && !host_) ServiceProbe(now);
      if (discovery_ >= 0) ServiceDiscovery(now);
      if (!host_) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        continue;
      }
      std::deque<Message> out;
      std::vector<uint32_t> drops;
      {
        std::lock_guard guard(mutex_);
        // Swapping empties the queues in one short step, so callers are not held up while ENet
        // sends, and session code that calls Deliver finds the lock free.
        out.swap(outgoing_);
        drops.swap(drops_);
      }
      for (uint32_t id : drops) {
        if (session_) session_->DropPlayer(id);
      }
      for (const Message& m : out) {
        if (session_) {
          session_->Send(m.from, m.bytes.data(), m.bytes.size());
        } else if (server_) {
          // Flags of 0 make the packet unreliable but sequenced: a lost one is not resent, and one
          // that arrives late is dropped.
          SendOrFree(server_, 1, enet_packet_create(m.bytes.data(), m.bytes.size(), 0));
        }
      }
      ENetEvent e;
      int budget = 256;
      // The decrement happens before the call, so the first call sees 255 and waits up to 5 ms,
      // which paces the loop; the others only drain what is ready. The budget lets queued sends
      // and the silence check have their turn under heavy traffic.
      while (budget-- > 0 && enet_host_service(host_, &e, budget == 255 ? 5 : 0) > 0) {
        if (session_) {
          session_->Handle(e);
          continue;
        }
        if (e.type == ENET_EVENT_TYPE_RECEIVE) {
          if (e.peer == server_) ClientReceive(e.channelID, e.packet->data, e.packet->dataLength);
          enet_packet_destroy(e.packet);
        } else if (e.type == ENET_EVENT_TYPE_DISCONNECT && e.peer == server_) {
          LostHost();
        }
      }
      // A host silent for 5 s has vanished. ENet's own time-out waits for a
      // resend that may come much later; acknowledgements of the frequent
      // pings tell at once.
      const enet_uint32 t = host_->serviceTime;
      if (session_) {
        // Both times are passed because peers' receive times follow ENet's own clock, which is not
        // the one behind now.
        session_->Watch(now, t);
      } else if (server_ && server_->state == ENET_PEER_STATE_CONNECTED && Silent(t, server_->lastReceiveTime)) {
        // A reset raises no disconnect event, so the loss is reported here directly. It also
        // changes the peer's state, so this branch is not entered again.
        enet_peer_reset(server_);
        LostHost();
      }
    }
  }

  std::mutex mutex_;  // the queues, the session list, the player
  std::deque<Message> incoming_, outgoing_;
  std::vector<uint32_t> drops_;  // players the host drops
  std::map<uint64_t, KnownSession> sessions_;
  uint32_t player_ = 0;
  // Borrowed from the caller of CreatePlayer; it must live until DestroyPlayer or Close.
  Event* event_ = nullptr;

  // The network thread's while it runs; the caller's while it does not.
  std::mt19937 random_;
  Ports ports_;
  bool initialised_ = false;
  std::atomic<bool> running_{false};
  std::thread thread_;
  // Null means no session. It changes only while the thread is stopped, which is why the thread
  // can read it without the lock.
  ENetHost* host_ = nullptr;
  ENetPeer* server_ = nullptr;
  int discovery_ = -1, probe_ = -1;
  bool hosting_ = false;
  bool lost_ = false;
  NetGuid application_{};
  NetGuid instance_{};
  std::string name_;
  uint32_t maxPlayers_ = kMaxPlayers;
  uint32_t hostId_ = 0, clientId_ = 0;
  std::unique_ptr<HostSession> session_;  // while hosting
  uint16_t sessionPort_ = 0;
  uint64_t lastProbe_ = 0;
  uint64_t answerWindow_ = 0;
  uint32_t answersInWindow_ = 0;
  std::map<uint64_t, uint64_t> answered_;
};

NetObject* CreateEnetObject() { return new EnetObject; }

}  // namespace

const NetOps* EnetNetOps() {
  static constexpr NetOps ops{"enet", CreateEnetObject, SystemComputerName, SystemUserName};
  return &ops;
}

}  // namespace platform
