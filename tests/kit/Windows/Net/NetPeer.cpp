// One machine of a two-process session, driven by the ENet test: "host" or
// "client" play through the kit's own calls and report on standard output;
// "intruder PORT" speaks raw ENet to a host, as a foreign program would;
// "flood PORT" sends a host 16 connects every 4 s and never answers them;
// "storm PORT RATE ADDRESS one|each" sends RATE connects a second from
// ADDRESS, from one socket a second or from a socket of their own each, and
// never answers them.
#include <enet/enet.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "kit/Windows/Net/NetMachine.h"
#include "support/NetEnum.h"

namespace {

uint64_t NowMs() {
  using namespace std::chrono;
  return uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void Say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

std::string ReadCommand() {
  pollfd p{0, POLLIN, 0};
  if (poll(&p, 1, 0) <= 0) return {};
  char buffer[64] = {};
  const ssize_t n = read(0, buffer, sizeof buffer - 1);
  if (n <= 0) return {};
  std::string s(buffer, size_t(n));
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

using testsupport::TakeFirst;

bool Connect() {
  void* connection = nullptr;
  Status_Release(Net_EnumConnections(TakeFirst, &connection));
  if (!connection) return false;
  Status s = Net_InitializeConnection(connection);
  Net_FreeEnumBlock(connection);
  const bool ok = s == nullptr;
  Status_Release(s);
  return ok;
}

// Plays until told to close or the session is lost: sends a test message
// every 100 ms once this machine and a peer hold slots, and reports.
int Play(bool host) {
  NetMachine& m = NetMachine::Process();
  const uint64_t end = NowMs() + 30000;
  uint64_t nextSend = 0;
  uint32_t value = 0;
  bool saidSlot = false, saidReceived = false;
  while (NowMs() < end) {
    Net_DispatchReceived();
    uint32_t slots[17];
    Net_GetPlayerSlots(slots);
    const uint8_t own = NetOwnSlot.load();
    if (own != 0 && !saidSlot && slots[1] && slots[2]) {
      saidSlot = true;
      Say("SLOT " + std::to_string(own));
    }
    if (saidSlot && NowMs() >= nextSend) {
      nextSend = NowMs() + 100;
      Net_SendMessage(1, 0, value++ % 200);
      Net_FlushPacket(1);
    }
    if (!saidReceived && m.defaultValues.size() >= 5) {
      saidReceived = true;
      Say("RECEIVED BAD " + std::to_string(m.defaultBad));
    }
    if (NetSessionLost.load()) {
      Say("LOST");
      return 0;
    }
    const std::string command = ReadCommand();
    if (command == "close") {
      Net_CloseSession();
      Say("CLOSED");
      return 0;
    }
    if (command == "report") {
      uint32_t foreign = 0;
      for (uint32_t v : m.defaultValues) foreign += v >= 200;
      Say("REPORT BAD " + std::to_string(m.defaultBad) + " FOREIGN " + std::to_string(foreign));
    }
    (void)host;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  Say("TIMEOUT");
  return 1;
}

// A DefaultNetChannel packet of one message, slot 0, serial 1.
std::vector<uint8_t> TestPacket(uint32_t value, size_t padTo) {
  const uint32_t l = ((value * 7) % 128) + 8;
  std::vector<uint8_t> p{0, 0, 1, 0, 1, 0, 0, 0, 0x80, uint8_t(l), 0};
  for (int i = 0; i < 4; ++i) p.push_back(uint8_t(l >> (8 * i)));
  for (int i = 0; i < 4; ++i) p.push_back(uint8_t(value >> (8 * i)));
  for (uint32_t i = 8; i < l; ++i) p.push_back(uint8_t(l - i));
  p[0] = uint8_t(p.size());
  p.resize(std::max(p.size(), padTo), 0xEE);
  return p;
}

int Intrude(uint16_t port) {
  if (enet_initialize() != 0) return 2;
  ENetAddress local{0, 0};
  enet_address_set_host(&local, "127.0.0.1");
  ENetHost* host = enet_host_create(&local, 1, 2, 0, 0);
  ENetAddress remote{0, port};
  enet_address_set_host(&remote, "127.0.0.1");
  ENetPeer* peer = host ? enet_host_connect(host, &remote, 2, 0) : nullptr;
  if (!peer) return 2;
  const uint64_t end = NowMs() + 8000;
  bool sent = false;
  ENetEvent e;
  while (NowMs() < end) {
    if (enet_host_service(host, &e, 20) <= 0) continue;
    if (e.type == ENET_EVENT_TYPE_CONNECT && !sent) {
      sent = true;
      const auto small = TestPacket(250, 0);
      const auto big = TestPacket(251, 1100);
      enet_peer_send(peer, 1, enet_packet_create(small.data(), small.size(), 0));
      enet_peer_send(peer, 1, enet_packet_create(big.data(), big.size(), 0));
      const uint8_t badJoin[20] = {1, 1, 0, 0};
      enet_peer_send(peer, 0, enet_packet_create(badJoin, sizeof badJoin, ENET_PACKET_FLAG_RELIABLE));
    } else if (e.type == ENET_EVENT_TYPE_RECEIVE) {
      enet_packet_destroy(e.packet);
    } else if (e.type == ENET_EVENT_TYPE_DISCONNECT) {
      Say("DROPPED");
      return 0;
    }
  }
  Say("KEPT");
  return 1;
}

// Each burst from a fresh socket: 16 connects, flushed, then never served,
// so the host's answers go unacknowledged.
int Flood(uint16_t port) {
  if (enet_initialize() != 0) return 2;
  ENetAddress remote{0, port};
  enet_address_set_host(&remote, "127.0.0.1");
  ENetHost* host = nullptr;
  for (int burst = 1;; ++burst) {
    if (host) enet_host_destroy(host);
    ENetAddress local{0, 0};
    enet_address_set_host(&local, "127.0.0.1");
    host = enet_host_create(&local, 16, 2, 0, 0);
    if (!host) return 2;
    for (int i = 0; i < 16; ++i) enet_host_connect(host, &remote, 2, 0);
    enet_host_flush(host);
    Say("BURST " + std::to_string(burst));
    std::this_thread::sleep_for(std::chrono::seconds(4));
  }
}

// The connects of a second from one socket (its replies never served), or
// each from a socket of its own that is closed once the connect is out.
int Storm(uint16_t port, int rate, const char* address, bool each) {
  if (enet_initialize() != 0 || rate < 1) return 2;
  ENetAddress remote{0, port};
  enet_address_set_host(&remote, "127.0.0.1");
  ENetAddress local{0, 0};
  if (enet_address_set_host_ip(&local, address) != 0) return 2;
  const auto step = std::chrono::microseconds(1000000 / rate);
  auto next = std::chrono::steady_clock::now();
  ENetHost* host = nullptr;
  for (uint64_t sent = 0;; ++sent) {
    if (each || sent % uint64_t(rate) == 0) {
      if (host) enet_host_destroy(host);
      host = enet_host_create(&local, each ? 1 : size_t(rate), 2, 0, 0);
      if (!host) return 2;
    }
    enet_host_connect(host, &remote, 2, 0);
    enet_host_flush(host);
    if (sent == 0) Say("STORM");
    next += step;
    std::this_thread::sleep_until(next);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::string role = argc > 1 ? argv[1] : "";
  if (role == "intruder" && argc > 2) return Intrude(uint16_t(std::atoi(argv[2])));
  if (role == "flood" && argc > 2) return Flood(uint16_t(std::atoi(argv[2])));
  if (role == "storm" && argc > 5)
    return Storm(uint16_t(std::atoi(argv[2])), std::atoi(argv[3]), argv[4], std::string(argv[5]) == "each");
  if (role != "host" && role != "client") return 2;
  if (Status s = DirectPlayModule_Open()) {
    Say("FAIL open");
    Status_Release(s);
    return 1;
  }
  if (!Connect()) {
    Say("FAIL connect");
    return 1;
  }
  Status s = nullptr;
  if (role == "host") {
    s = Net_HostSession(nullptr);
  } else {
    void* session = nullptr;
    const uint64_t end = NowMs() + 10000;
    while (!session && NowMs() < end) {
      Status_Release(Net_EnumSessions(TakeFirst, &session));
      if (!session) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (!session) {
      Say("FAIL nosession");
      return 1;
    }
    s = Net_JoinSession(nullptr, session);
    Net_FreeEnumBlock(session);
  }
  if (s) {
    Say("FAIL " + std::to_string(Status_Code(s)));
    Status_Release(s);
    return 1;
  }
  Say(role == "host" ? "HOSTED" : "JOINED");
  const int rc = Play(role == "host");
  DirectPlayModule_Close();
  return rc;
}
