// Two game processes over ENet on this machine for the whole-game tests:
// headless, ZOLTARIC_NET=enet, probes to 127.0.0.1 only, on ports nobody
// holds (so tests run side by side), each with its own user folder and
// scripted walk, each ended by its frame count and the run's timeout. The
// host starts first; the client starts once the host has written a state
// file of its walk, and the pair is done when both have ended.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/EnetTestPeer.h"
#include "tests/game/WholeGameWalk.h"

namespace wholegame {

// 640 x 480, the player's network name and the further value lines given.
inline std::string EnetSettings(const std::string& name, const std::string& more = "") {
  return "zoltaric registry 1\n[\"Software\\\\Brennic\\\\Zoltaric\"]\n\"Resolution\"=dword:00000001\n"
         "\"Net Player Name\"=\"" +
         name + "\"\n" + more;
}

// Waits, a bounded time, until the file exists.
inline bool WaitForFile(const fs::path& file, std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!fs::exists(file)) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return true;
}

// The state's "vehicles" line by owner's slot: side, x and z.
struct StateVehicle {
  int side = 0, x = 0, z = 0;
};
inline std::map<int, StateVehicle> StateVehicles(const std::map<std::string, std::string>& state) {
  std::map<int, StateVehicle> out;
  ForEachStateEntry(state, "vehicles", [&](std::istringstream& in) {
    int slot = 0;
    StateVehicle v;
    if (in >> slot >> v.side >> v.x >> v.z) out[slot] = v;
  });
  return out;
}

struct EnetSide {
  const char* name;  // the folder, the script and the state files' prefix
  const Walk* walk;
  std::string player;  // the network name
  int frames;
  // The state file (without ".txt") whose writing lets the next step go on.
  std::string ready;
  // Further settings lines ("NAME"=dword:...).
  std::string settings{};
  GameRun run{};
  fs::path Folder(const fs::path& temp) const { return temp / name / "data/zoltaric"; }
};

// Runs the pair in temp: the host on the discovery port and a session port
// of its own, the client (any session port) once the host's ready state is
// there; then, once the client's is, whileBothRun (if given). False when a
// ready state never came (within 240 s each); the runs have ended either way.
inline bool RunEnetPair(const fs::path& temp, EnetSide& host, EnetSide& client, uint16_t discoveryPort,
                        const std::function<void()>& whileBothRun = {}) {
  const std::string discovery = std::to_string(discoveryPort);
  const std::string session = std::to_string(testsupport::FreeUdpPort());
  const auto start = [&](EnetSide& side, const std::string& ports) {
    const fs::path home = temp / side.name;
    fs::create_directories(home / "config/zoltaric");
    std::ofstream(home / "config/zoltaric/current-user.reg") << EnetSettings(side.player, side.settings);
    const fs::path script = temp / (std::string(side.name) + ".txt");
    std::ofstream(script) << side.walk->Text();
    const std::vector<std::string> variables = {"ZOLTARIC_PLATFORM=headless",
                                                "ZOLTARIC_DATA=" ZOLTARIC_SAMPLE_DATA,
                                                "ZOLTARIC_NO_3D=1",
                                                "ZOLTARIC_NET=enet",
                                                "ZOLTARIC_NET_PORT=" + ports,
                                                "ZOLTARIC_NET_PROBE=127.0.0.1",
                                                "ZOLTARIC_FRAMES=" + std::to_string(side.frames),
                                                "ZOLTARIC_INPUT=" + script.string()};
    return std::thread([&side, home, variables] { side.run = RunGame(ZOLTARIC_EXECUTABLE, home, home, variables); });
  };
  std::thread threads[2];
  threads[0] = start(host, discovery + "," + session);
  // Each wait is bounded: a process that never gets there ends at its
  // frame count all the same.
  const bool hostReady = WaitForFile(host.Folder(temp) / (host.ready + ".txt"), std::chrono::seconds(240));
  if (hostReady) threads[1] = start(client, discovery + ",0");
  const bool clientReady =
      hostReady && WaitForFile(client.Folder(temp) / (client.ready + ".txt"), std::chrono::seconds(240));
  if (clientReady && whileBothRun) whileBothRun();
  for (std::thread& t : threads)
    if (t.joinable()) t.join();
  return hostReady && clientReady;
}

struct EnetPair {
  EnetSide host, client;
  fs::path hostFolder, clientFolder;
};
// Runs the pair on a discovery port nobody holds: both got ready and each
// ended well (a fatal failure otherwise, which the caller sees with
// HasFatalFailure).
inline void RunEnetPairChecked(const fs::path& temp, EnetPair& pair) {
  const uint16_t discoveryPort = testsupport::FreeUdpPort();
  ASSERT_NE(discoveryPort, 0);
  ASSERT_TRUE(RunEnetPair(temp, pair.host, pair.client, discoveryPort))
      << pair.host.run.output << pair.client.run.output;
  for (const EnetSide* side : {&pair.host, &pair.client}) {
    SCOPED_TRACE(side->name);
    EXPECT_EQ(side->run.exitCode, 0) << side->run.output;
  }
  pair.hostFolder = pair.host.Folder(temp);
  pair.clientFolder = pair.client.Folder(temp);
}

// A host's walk from the first start: the host row, the arena wheel the
// steps on, Enter on the wheel, which hosts; its "host-on-its-way" state
// lets the client start. Frames count from the arena's level afterwards.
inline Walk HostArenaWalk(int steps, int level) {
  Walk walk = ToTheSessionList();
  walk.State(600, "host-on-its-way");
  walk.Press(800, "Enter");
  int frame = 960;
  for (int i = 0; i < steps; ++i, frame += 6) walk.Press(frame, "Right");
  walk.Press(frame + 10, "Enter");
  walk.WaitForLevel(frame + 40, level);
  return walk;
}
// The client's: the row below the host row is the session; its
// "client-in-level" state is written as the level runs, from which its
// frames count afterwards.
inline Walk JoinArenaWalk(int level) {
  Walk walk = ToTheSessionList();
  walk.Press(900, "Down").Press(930, "Enter");
  walk.WaitForLevel(940, level);
  walk.State(1, "client-in-level");
  return walk;
}

// Both machines in the level of the session, the host in slot 1 and the
// client in 2, each player on the side given.
inline void ExpectBothInLevel(const std::map<std::string, std::string>& host,
                              const std::map<std::string, std::string>& client, int level, int hostSide,
                              int clientSide) {
  EXPECT_EQ(StateNumber(host, "level"), level);
  EXPECT_EQ(StateNumber(client, "level"), level);
  EXPECT_EQ(host.count("session") ? host.at("session") : "", "1 1 1");
  EXPECT_EQ(client.count("session") ? client.at("session") : "", "1 0 2");
  EXPECT_EQ(StateNumber(host, "side"), hostSide);
  EXPECT_EQ(StateNumber(client, "side"), clientSide);
}

// Copies a shot of the run into the test pictures as "enet-AS.png", for a
// person to look at.
inline void KeepEnetShot(const fs::path& folder, const std::string& shot, const std::string& as) {
  std::error_code ignored;
  fs::create_directories(testsupport::TestImagesDir(), ignored);
  fs::copy_file(folder / (shot + ".png"), fs::path(testsupport::TestImagesDir()) / ("enet-" + as + ".png"),
                fs::copy_options::overwrite_existing, ignored);
}

}  // namespace wholegame
