// Two processes in one ENet session on the loopback address, on ports the
// test takes free, so that runs in parallel do not meet.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

uint16_t FreeUdpPort(int& fd) {
  fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return 0;
  socklen_t size = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size);
  return ntohs(a.sin_port);
}

// A peer process with its standard input and output on pipes; killed at
// 30 s at the latest.
class Peer {
 public:
  Peer(std::vector<std::string> args, const std::string& ports) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      close(in[1]);
      close(out[0]);
      setenv("ZOLTARIC_NET", "enet", 1);
      setenv("ZOLTARIC_NET_PORT", ports.c_str(), 1);
      setenv("ZOLTARIC_NET_PROBE", "127.0.0.1", 1);
      setenv("ZOLTARIC_PLATFORM", "headless", 1);
      alarm(30);
      std::vector<char*> argv{const_cast<char*>(ZOLTARIC_NET_PEER)};
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(ZOLTARIC_NET_PEER, argv.data());
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    in_ = in[1];
    out_ = out[0];
  }
  ~Peer() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (in_ >= 0) close(in_);
    if (out_ >= 0) close(out_);
  }

  // The next line that starts with prefix, within ms; "" when none came.
  std::string Expect(const std::string& prefix, int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      const size_t nl = buffer_.find('\n');
      if (nl != std::string::npos) {
        std::string line = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        lines_ += line + " | ";
        if (line.rfind(prefix, 0) == 0) return line;
        continue;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return "";
      pollfd p{out_, POLLIN, 0};
      if (poll(&p, 1, int(left.count())) <= 0) return "";
      char chunk[256];
      const ssize_t n = read(out_, chunk, sizeof chunk);
      if (n <= 0) return "";
      buffer_.append(chunk, size_t(n));
    }
  }
  void Tell(const std::string& command) {
    const std::string line = command + "\n";
    ASSERT_EQ(write(in_, line.data(), line.size()), ssize_t(line.size()));
  }
  void Kill() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  const std::string& Seen() const { return lines_; }

 private:
  pid_t pid_ = -1;
  int in_ = -1, out_ = -1;
  std::string buffer_, lines_;
};

class EnetSession : public ::testing::Test {
 protected:
  void SetUp() override {
    int a, b;
    discovery = FreeUdpPort(a);
    session = FreeUdpPort(b);
    close(a);
    close(b);
    ASSERT_NE(discovery, 0);
    ASSERT_NE(session, 0);
    ports = std::to_string(discovery) + "," + std::to_string(session);
  }
  uint16_t discovery = 0, session = 0;
  std::string ports;
};

TEST_F(EnetSession, TwoProcessesTradeSlotsAndMessagesThenTheHostCloses) {
  Peer host({"host"}, ports);
  ASSERT_NE(host.Expect("HOSTED", 10000), "") << host.Seen();
  Peer client({"client"}, ports);
  ASSERT_NE(client.Expect("JOINED", 15000), "") << client.Seen();
  EXPECT_EQ(host.Expect("SLOT", 15000), "SLOT 1") << host.Seen();
  EXPECT_EQ(client.Expect("SLOT", 15000), "SLOT 2") << client.Seen();
  EXPECT_EQ(host.Expect("RECEIVED", 10000), "RECEIVED BAD 0") << host.Seen();
  EXPECT_EQ(client.Expect("RECEIVED", 10000), "RECEIVED BAD 0") << client.Seen();

  // A foreign program: an unjoined packet, an 1100-byte one, a bad Join.
  Peer intruder({"intruder", std::to_string(session)}, ports);
  EXPECT_EQ(intruder.Expect("", 8000), "DROPPED") << intruder.Seen();
  host.Tell("report");
  EXPECT_EQ(host.Expect("REPORT", 5000), "REPORT BAD 0 FOREIGN 0") << host.Seen();

  host.Tell("close");
  EXPECT_NE(host.Expect("CLOSED", 5000), "");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(client.Expect("LOST", 6000), "LOST") << client.Seen();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(6));
}

TEST_F(EnetSession, AKilledHostIsLostWithinSixSeconds) {
  Peer host({"host"}, ports);
  ASSERT_NE(host.Expect("HOSTED", 10000), "") << host.Seen();
  Peer client({"client"}, ports);
  ASSERT_NE(client.Expect("SLOT", 20000), "") << client.Seen();
  host.Kill();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(client.Expect("LOST", 7000), "LOST") << client.Seen();
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  EXPECT_LT(took.count(), 6000);
}

// Half-open connections: a burst every 4 s of 16 connects that never
// finish fills no player's place, while it lasts or after.
TEST_F(EnetSession, BurstsOfUnansweredConnectsKeepNoPlayerOut) {
  Peer host({"host"}, ports);
  ASSERT_NE(host.Expect("HOSTED", 10000), "") << host.Seen();
  Peer flood({"flood", std::to_string(session)}, ports);
  ASSERT_EQ(flood.Expect("BURST", 3000), "BURST 1") << flood.Seen();
  // Two bursts in: as many half-open connections as places, were none freed.
  ASSERT_EQ(flood.Expect("BURST", 6000), "BURST 2") << flood.Seen();
  const auto start = std::chrono::steady_clock::now();
  Peer client({"client"}, ports);
  EXPECT_NE(client.Expect("JOINED", 5000), "") << client.Seen();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(host.Expect("SLOT", 5000), "SLOT 1") << host.Seen();
}

// Half-open connections at 256 a second, from one socket a second or from
// a socket each, from another address (127.0.0.2) and from the players'
// own: an honest player still joins within 5 s, three times over.
TEST_F(EnetSession, AStormOfUnansweredConnectsKeepsNoPlayerOut) {
  const struct {
    const char* address;
    const char* sockets;
  } storms[] = {{"127.0.0.2", "one"}, {"127.0.0.2", "each"}, {"127.0.0.1", "one"}};
  for (const auto& storm : storms) {
    SCOPED_TRACE(std::string(storm.address) + " " + storm.sockets);
    Peer host({"host"}, ports);
    ASSERT_NE(host.Expect("HOSTED", 10000), "") << host.Seen();
    Peer flood({"storm", std::to_string(session), "256", storm.address, storm.sockets}, ports);
    ASSERT_EQ(flood.Expect("STORM", 3000), "STORM") << flood.Seen();
    // Two seconds in: the places the storm could take are taken.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    for (int i = 1; i <= 3; ++i) {
      const auto start = std::chrono::steady_clock::now();
      Peer client({"client"}, ports);
      EXPECT_NE(client.Expect("JOINED", 5000), "") << client.Seen();
      const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
      std::printf("%s %s: player %d joined in %lld ms\n", storm.address, storm.sockets, i, (long long)took.count());
      EXPECT_LT(took.count(), 5000);
    }
  }
}

}  // namespace
