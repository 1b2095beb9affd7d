// Two game processes over ENet on this machine (headless, ZOLTARIC_NET=enet,
// probes to 127.0.0.1 only, ports nobody holds), each scripted, and the
// test itself a third player of their session, recording what the game
// channel carries: the host hosts Arena 7 through the session pages; once
// it runs level 26 the client starts, finds the session in its list and
// joins it; once the client runs level 26 the observer joins. The host
// takes team 0 (side 2), the client team 1 (side 3): their starts face each
// other along one line. Each drives a little; then the host fires straight
// ahead until the client's vehicle is wrecked. Over the real network the
// runs pace themselves in real time, so they are not reproducible: what
// each saw is read from its state and from the packets, and its frames go
// to test-images for a person to look at.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include "tests/game/WholeGameEnetPair.h"

namespace {

using namespace wholegame;
using testsupport::PeerPacket;

const std::string kHostName = "Ardent", kClientName = "Brindle";
// A player vehicle's type in its update records (template 0).
constexpr uint16_t kVehicleType = 0x4000;

uint16_t U16(const std::vector<uint8_t>& p, size_t at) { return uint16_t(p[at] | p[at + 1] << 8); }

// The host's frames in level 26: it drives once the observer has surely
// joined, and fires once the client has surely driven, long enough to
// wreck it (about 5 s of real time) and stopping before its next vehicle
// (10 s after) is in the line of fire. While it fires it looks every
// kLookEvery frames: the wreck's line shows for 3 s.
constexpr int kHostDrives = 800, kHostFires = 1100, kFireFrames = 320, kLookEvery = 10;

// A short drive ahead: the brake (one tap of the other way, which puts the
// gear in neutral) stops the vehicle well short of the other side's flag,
// where coasting would have taken it.
void DriveAShortWay(Walk& walk, int frame) { walk.Hold(frame, "Up", 10).Press(frame + 12, "Down"); }

std::string Look(int frame) { return "host-fire-" + std::to_string(frame); }
// The client looks likewise from its drive on, for its own wreck.
constexpr int kClientLooksFrom = 600, kClientLooksTo = 1300;
std::string ClientLook(int frame) { return "client-" + std::to_string(frame); }

// The first of the looks whose state's "score" (kills, deaths, score of
// the own slot) has the field at least 1, or 0.
int FirstLookCounting(const fs::path& folder, const std::function<std::string(int)>& look, int from, int to,
                      int field) {
  for (int f = from; f <= to; f += kLookEvery) {
    const auto state = ReadStateFile(folder, look(f));
    if (!state.count("score")) continue;
    std::istringstream in(state.at("score"));
    int values[3] = {};
    in >> values[0] >> values[1] >> values[2];
    if (values[field] >= 1) return f;
  }
  return 0;
}

TEST(WholeGameEnetTest, TheHostWrecksTheClientAndTheObserverSeesTheGame) {
  // The host row, Arena 7, "Winning Score" 1000, Start (as the hub walk
  // does); on level 26 the first class and team 0.
  Walk host = ToTheSessionList();
  host.State(600, "host-on-its-way");
  HostArena7AsTeam0(host);
  DriveAShortWay(host, kHostDrives);
  host.State(kHostDrives + 150, "host-drove").Frame(kHostDrives + 150, "host-sees-client");
  // Fire held, looking as it goes; then, with Backspace held, the table.
  host.Hold(kHostFires, "Z", kFireFrames);
  for (int f = kHostFires; f <= kHostFires + kFireFrames + 50; f += kLookEvery)
    host.State(f, Look(f)).Frame(f, Look(f));
  host.Hold(kHostFires + kFireFrames + 60, "Backspace", 40);
  host.State(kHostFires + kFireFrames + 90, "host-end").Frame(kHostFires + kFireFrames + 90, "host-table");
  // The client (started once the host is on its way to its pages) takes
  // the row below the host row at its list: the host's session. On level
  // 26 the first class, and one row down, team 1; once the observer has
  // joined, a short way ahead; later (the host has driven too) it looks.
  Walk client = ToTheSessionList();
  client.Press(900, "Down").Press(930, "Enter");
  client.WaitForLevel(940, 26);
  client.State(1, "client-in-level");
  client.Press(52, "Enter").Press(80, "Down").Press(90, "Enter");
  DriveAShortWay(client, 300);
  client.State(450, "client-drove");
  client.State(800, "client-looks").Frame(800, "client-sees-host");
  for (int f = kClientLooksFrom; f <= kClientLooksTo; f += kLookEvery)
    client.State(f, ClientLook(f)).Frame(f, ClientLook(f));

  testsupport::TempFolder temp;
  const uint16_t discoveryPort = testsupport::FreeUdpPort();
  ASSERT_NE(discoveryPort, 0);
  // The observer's provider is chosen before any thread runs.
  testsupport::EnetTestPeer observer(discoveryPort);
  EnetSide hostSide{"host", &host, kHostName, 2900, "host-on-its-way"};
  EnetSide clientSide{"client", &client, kClientName, 2300, "client-in-level"};
  bool joined = false;
  const bool ready =
      RunEnetPair(temp.Path(), hostSide, clientSide, discoveryPort, [&] { joined = observer.Join(30000); });
  ASSERT_TRUE(ready) << hostSide.run.output << clientSide.run.output;
  ASSERT_TRUE(joined) << observer.Error();
  for (const EnetSide* side : {&hostSide, &clientSide}) {
    SCOPED_TRACE(side->name);
    EXPECT_EQ(side->run.exitCode, 0) << side->run.output;
  }
  const fs::path hostFolder = hostSide.Folder(temp.Path()), clientFolder = clientSide.Folder(temp.Path());
  const auto keep = KeepEnetShot;
  keep(hostFolder, "host-sees-client", "host-sees-client");
  keep(hostFolder, "host-table", "host-table");
  keep(clientFolder, "client-sees-host", "client-sees-host");
  // The host's first look once its own score counts the kill, and the
  // client's once its own counts the death: the line of the wreck, which
  // came with it, has typed itself out 40 frames later.
  const int hostLast = kHostFires + kFireFrames + 50;
  const int killSeenAt = FirstLookCounting(hostFolder, Look, kHostFires, hostLast, 0);
  EXPECT_NE(killSeenAt, 0) << "the host never counted the kill";
  if (killSeenAt) keep(hostFolder, Look(std::min(killSeenAt + 40, hostLast)), "host-kill-line");
  const int deathSeenAt = FirstLookCounting(clientFolder, ClientLook, kClientLooksFrom, kClientLooksTo, 1);
  EXPECT_NE(deathSeenAt, 0) << "the client never counted its death";
  if (deathSeenAt) {
    keep(clientFolder, ClientLook(std::min(deathSeenAt + 40, kClientLooksTo)), "client-wrecked");
    EXPECT_EQ(ReadStateFile(clientFolder, ClientLook(deathSeenAt)).at("score"), "0 1 0");
  }

  // The processes' own view.
  const auto hostDrove = ReadStateFile(hostFolder, "host-drove");
  const auto clientDrove = ReadStateFile(clientFolder, "client-drove");
  const auto clientLooks = ReadStateFile(clientFolder, "client-looks");
  EXPECT_EQ(StateNumber(hostDrove, "level"), 26);
  EXPECT_EQ(StateNumber(clientDrove, "level"), 26);
  // Running, hosting, slot: the host in slot 1, the client joined in slot
  // 2, the observer after them in slot 3.
  EXPECT_EQ(hostDrove.count("session") ? hostDrove.at("session") : "", "1 1 1");
  EXPECT_EQ(clientDrove.count("session") ? clientDrove.at("session") : "", "1 0 2");
  EXPECT_EQ(observer.Slot(), 3);
  EXPECT_EQ(StateNumber(hostDrove, "side"), 2);
  EXPECT_EQ(StateNumber(clientDrove, "side"), 3);
  // Each machine has the other's vehicle, after the other's drive, where
  // the other's own state puts it (each stands still after its drive).
  const auto hostSees = StateVehicles(hostDrove), clientOwn = StateVehicles(clientDrove),
             clientSees = StateVehicles(clientLooks);
  ASSERT_TRUE(hostSees.count(1) && hostSees.count(2)) << hostDrove.at("vehicles");
  ASSERT_TRUE(clientOwn.count(2)) << clientDrove.at("vehicles");
  ASSERT_TRUE(clientSees.count(1)) << clientLooks.at("vehicles");
  EXPECT_EQ(hostSees.at(2).side, 3);
  EXPECT_EQ(clientSees.at(1).side, 2);
  EXPECT_LT(std::abs(hostSees.at(2).x - clientOwn.at(2).x), 60) << hostDrove.at("vehicles");
  EXPECT_LT(std::abs(clientSees.at(1).x - hostSees.at(1).x), 60) << clientLooks.at("vehicles");
  // Both stopped short of the other's flag (the way grows with the real
  // time the frames of the drive take; the observer sees them move).
  EXPECT_LT(hostSees.at(1).x, -350);
  EXPECT_GT(clientOwn.at(2).x, 350);

  // What the observer recorded.
  const std::vector<PeerPacket> packets = observer.Packets();
  std::map<int, int> headersInLevel;
  // Each player vehicle's positions while it lives (type-1 records of the
  // vehicle's template, by its owner's slot); the client's hits on its
  // vehicle by the host until its kill report, its text lines; the first
  // table of the host's that counts a kill.
  std::map<int, std::vector<int>> positions;
  int hitPoints = 0;
  bool killReported = false;
  std::vector<std::string> clientLines;
  std::map<int, testsupport::PeerScore> tableAtKill;
  for (const PeerPacket& p : packets) {
    if (p.header.level == 26) ++headersInLevel[p.header.senderSlot];
    for (const auto& m : p.messages) {
      testsupport::PeerObjectUpdate u;
      if (m.type == 1 && testsupport::ReadObjectUpdate(m.payload, u) && u.type == kVehicleType && u.hasPosition &&
          u.hasSide && u.lifeState == 3)
        positions[int(u.handle >> 27)].push_back(u.x);
      if (p.header.senderSlot == 2) {
        if (m.type == 27 && m.payload.size() == 4 && m.payload[2] == 2 && m.payload[3] == 1 && !killReported)
          hitPoints += U16(m.payload, 0);
        if (m.type == 26) killReported = true;
        if (m.type == 31 && !m.payload.empty())
          clientLines.emplace_back(m.payload.begin() + 1,
                                   m.payload.begin() + 1 + std::min<size_t>(m.payload[0], m.payload.size() - 1));
      }
      if (p.header.senderSlot == 1 && m.type == 28 && tableAtKill.empty()) {
        const auto table = testsupport::ReadScoreTable(m.payload);
        if (table.count(1) && table.at(1).kills >= 1) tableAtKill = table;
      }
    }
  }
  // Both headers in level 26, from slots 1 and 2.
  EXPECT_GT(headersInLevel[1], 100);
  EXPECT_GT(headersInLevel[2], 100);
  // Each vehicle's positions move as its script drives it.
  for (int slot : {1, 2}) {
    SCOPED_TRACE(slot);
    ASSERT_FALSE(positions[slot].empty());
    const auto [least, most] = std::minmax_element(positions[slot].begin(), positions[slot].end());
    EXPECT_GT(*most - *least, 15);
  }
  // The client's line of its wreck names both players.
  std::string lines;
  for (const std::string& l : clientLines) lines += l + "\n";
  ASSERT_FALSE(clientLines.empty());
  EXPECT_NE(clientLines[0].find(kHostName), std::string::npos) << lines;
  EXPECT_NE(clientLines[0].find(kClientName), std::string::npos) << lines;
  // The host's table once it counted the kill: one kill for the host, one
  // death for the client, 200 for the kill and the points of its hits.
  ASSERT_TRUE(killReported);
  ASSERT_FALSE(tableAtKill.empty());
  EXPECT_EQ(tableAtKill[1].kills, 1);
  EXPECT_EQ(tableAtKill[1].deaths, 0);
  EXPECT_EQ(tableAtKill[2].kills, 0);
  EXPECT_EQ(tableAtKill[2].deaths, 1);
  EXPECT_GT(hitPoints, 0);
  EXPECT_EQ(tableAtKill[1].score, 200 + hitPoints);
  EXPECT_EQ(tableAtKill[2].score, 0);
  std::printf(
      "observer: %zu packets; drives ended at x %d (host) and %d (client); the client's line \"%s\"; the host's "
      "hits %d points, its score %d at the kill\n",
      packets.size(), hostSees.at(1).x, clientOwn.at(2).x, clientLines[0].c_str(), hitPoints, tableAtKill[1].score);
}

}  // namespace
