// Two game processes over ENet on this machine (headless, ZOLTARIC_NET=enet,
// probes to 127.0.0.1 only, ports nobody holds), each scripted: the host
// hosts Arena 7 through the session pages; the client, started once the
// host is on its way, finds the session in its list and joins it; both
// load level 26, the host takes team 0 (side 2), the client team 1 (side
// 3); the client drives off its start, and the host sees its vehicle go.
// Over the real network the runs pace themselves in real time, so they
// are not reproducible: what each saw is read from its state, and its
// last frame goes to test-images for a person to look at.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include "tests/game/WholeGameWalk.h"

namespace {

using namespace wholegame;

// A UDP port that is free now (the kernel's choice for port 0).
uint16_t FreeUdpPort() {
  const int s = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t n = sizeof a;
  uint16_t port = 0;
  if (s >= 0 && bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      getsockname(s, reinterpret_cast<sockaddr*>(&a), &n) == 0)
    port = ntohs(a.sin_port);
  if (s >= 0) close(s);
  return port;
}

// The state's "vehicles" line by owner's slot: side, x and z.
struct Vehicle {
  int side = 0, x = 0, z = 0;
};
std::map<int, Vehicle> Vehicles(const std::map<std::string, std::string>& state) {
  std::map<int, Vehicle> out;
  const auto it = state.find("vehicles");
  if (it == state.end()) return out;
  std::istringstream entries(it->second);
  for (std::string entry; std::getline(entries, entry, ';');) {
    std::istringstream in(entry);
    int slot = 0;
    Vehicle v;
    if (in >> slot >> v.side >> v.x >> v.z) out[slot] = v;
  }
  return out;
}

const std::string kSettings640 =
    "zoltaric registry 1\n[\"Software\\\\Brennic\\\\Zoltaric\"]\n\"Resolution\"=dword:00000001\n";

// From the first start through Multiplayer and the one connection, "Local
// network", to the session list.
Walk ToTheSessionList() {
  Walk walk;
  walk.Press(70, "Enter").Press(90, "Esc");
  walk.Press(510, "Down").Press(520, "Down").Press(540, "Enter");
  walk.Press(670, "Enter");
  return walk;
}

TEST(WholeGameEnetTest, AHostAndAClientMeetOnLevel26InTeamsZeroAndOne) {
  // The host row, Arena 7, "Winning Score" 1000, Start (as the hub walk
  // does); on level 26 the first class and team 0.
  Walk host = ToTheSessionList();
  host.Press(800, "Enter");
  const int frame = HostOptionsForArena7(host, 960);
  host.Press(frame + 26, "Enter");
  host.WaitForLevel(frame + 60, 26);
  host.Press(52, "Enter").Press(90, "Enter");
  // The host looks late enough that the client has joined and driven even
  // when both run slowly.
  host.State(1400, "host-level").Frame(1400, "host-level");
  // The client waits at its list (about 10 s of real time past the host's
  // Start), then takes the row below the host row: the host's session. On
  // level 26 the first class, and one row down, team 1.
  Walk client = ToTheSessionList();
  client.Press(1100, "Down").Press(1130, "Enter");
  client.WaitForLevel(1140, 26);
  client.Press(52, "Enter").Press(80, "Down").Press(90, "Enter");
  // Then straight ahead from side 3's start for 2 s: the host sees it go.
  client.Hold(120, "Up", 100);
  client.State(600, "client-level").Frame(600, "client-level");

  testsupport::TempFolder temp;
  const std::string discovery = std::to_string(FreeUdpPort()), session = std::to_string(FreeUdpPort());
  ASSERT_NE(discovery, "0");
  struct Side {
    const char* name;
    const Walk* walk;
    std::string ports;
    int frames;
    GameRun run;
  } sides[2] = {{"host", &host, discovery + "," + session, 2900, {}}, {"client", &client, discovery + ",0", 2900, {}}};
  std::thread threads[2];
  for (int i = 0; i < 2; ++i) {
    Side& side = sides[i];
    const fs::path home = temp.Path() / side.name;
    fs::create_directories(home / "config/zoltaric");
    std::ofstream(home / "config/zoltaric/current-user.reg") << kSettings640;
    const fs::path script = temp.Path() / (std::string(side.name) + ".txt");
    std::ofstream(script) << side.walk->Text();
    const std::vector<std::string> variables = {"ZOLTARIC_PLATFORM=headless",
                                                "ZOLTARIC_DATA=" ZOLTARIC_SAMPLE_DATA,
                                                "ZOLTARIC_NO_3D=1",
                                                "ZOLTARIC_NET=enet",
                                                "ZOLTARIC_NET_PORT=" + side.ports,
                                                "ZOLTARIC_NET_PROBE=127.0.0.1",
                                                "ZOLTARIC_FRAMES=" + std::to_string(side.frames),
                                                "ZOLTARIC_INPUT=" + script.string()};
    threads[i] =
        std::thread([&side, home, variables] { side.run = RunGame(ZOLTARIC_EXECUTABLE, home, home, variables); });
    // The client starts once the host is well on its way to its pages.
    if (i == 0) std::this_thread::sleep_for(std::chrono::seconds(12));
  }
  for (std::thread& t : threads) t.join();
  for (const Side& side : sides) {
    SCOPED_TRACE(side.name);
    EXPECT_EQ(side.run.exitCode, 0) << side.run.output;
    const fs::path folder = temp.Path() / side.name / "data/zoltaric";
    const std::string shot = std::string(side.name) + "-level.png";
    std::error_code ignored;
    fs::create_directories(testsupport::TestImagesDir(), ignored);
    fs::copy_file(folder / shot, fs::path(testsupport::TestImagesDir()) / ("enet-" + shot),
                  fs::copy_options::overwrite_existing, ignored);
  }
  const auto hostState = ReadStateFile(temp.Path() / "host/data/zoltaric", "host-level");
  const auto clientState = ReadStateFile(temp.Path() / "client/data/zoltaric", "client-level");
  EXPECT_EQ(StateNumber(hostState, "level"), 26);
  EXPECT_EQ(StateNumber(clientState, "level"), 26);
  // Running, hosting, slot: the host in slot 1, the client joined in slot 2.
  EXPECT_EQ(hostState.count("session") ? hostState.at("session") : "", "1 1 1");
  EXPECT_EQ(clientState.count("session") ? clientState.at("session") : "", "1 0 2");
  // Teams 0 and 1 are sides 2 and 3, each at its own start.
  EXPECT_EQ(StateNumber(hostState, "side"), 2);
  EXPECT_EQ(StateNumber(clientState, "side"), 3);
  EXPECT_EQ(StateNumber(hostState, "life"), 3);
  EXPECT_EQ(StateNumber(clientState, "life"), 3);
  // Each machine has the other's vehicle, in its owner's slot and side.
  // The client's drive from side 3's start (x 800, facing -x) ended well
  // before the host's look, which finds the copy where the client's own
  // state put it.
  const auto after = Vehicles(hostState);
  ASSERT_TRUE(after.count(2)) << hostState.at("vehicles");
  EXPECT_EQ(after.at(2).side, 3);
  const auto own = Vehicles(clientState);
  ASSERT_TRUE(own.count(2)) << clientState.at("vehicles");
  EXPECT_LT(own.at(2).x, 800 - 1000);
  EXPECT_LT(std::abs(after.at(2).x - own.at(2).x), 300) << hostState.at("vehicles");
  EXPECT_LT(std::abs(after.at(2).z - own.at(2).z), 300) << hostState.at("vehicles");
  const auto seen = Vehicles(clientState);
  ASSERT_TRUE(seen.count(1)) << clientState.at("vehicles");
  EXPECT_EQ(seen.at(1).side, 2);
  EXPECT_LT(seen.at(1).x, -600);
}

}  // namespace
