// The ball game and the points game between two game processes over ENet
// on this machine: the host hosts the arena through the session pages
// (the arena wheel, Enter on it), the client finds the session and joins.
// Ball game (Arena 0, level 25): each takes a team from the team menu (the
// host Red, the client Blue) and both wait until the host's reset (R)
// serves; then the host drives at the ball. Points game (Arena 5, level
// 27): no menus, each player's side is its slot's and its vehicle the
// arena's. Over the real network the runs pace themselves in real time:
// what each saw is read from its state files.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "tests/game/WholeGameEnetPair.h"

namespace {

using namespace wholegame;

// The state's "ball" line: the two score bytes and the ball's state.
struct BallLine {
  int first = -1, second = -1, state = -1;
};
BallLine BallOf(const std::map<std::string, std::string>& state) {
  BallLine b;
  if (state.count("ball")) std::istringstream(state.at("ball")) >> b.first >> b.second >> b.state;
  return b;
}

TEST(WholeGameEnetArenasTest, TheBallGameWaitsForTheHostsResetWithEachPlayerOnTheTeamChosen) {
  Walk host = HostArenaWalk(0, 25);
  host.Press(52, "Enter");  // Red
  host.State(700, "host-waiting").Frame(700, "host-waiting");
  host.Press(800, "R");
  for (int f = 800; f <= 1000; f += 10) host.State(f, "host-after-reset-" + std::to_string(f));
  host.Hold(850, "Up", 20);
  host.State(1000, "host-played").Frame(1000, "host-played");
  Walk client = JoinArenaWalk(25);
  client.Press(52, "Down").Press(70, "Enter");  // Blue
  client.State(150, "client-waiting").Frame(150, "client-waiting");
  client.State(1100, "client-played").Frame(1100, "client-played");

  testsupport::TempFolder temp;
  // The host stays on well after the client's last look: its leaving
  // would end the client's session.
  EnetPair pair{{"host", &host, "Ardent", 3400, "host-on-its-way"},
                {"client", &client, "Brindle", 2200, "client-in-level"}};
  RunEnetPairChecked(temp.Path(), pair);
  if (HasFatalFailure()) return;
  KeepEnetShot(pair.hostFolder, "host-waiting", "ball-host-waiting");
  KeepEnetShot(pair.clientFolder, "client-waiting", "ball-client-waiting");
  KeepEnetShot(pair.hostFolder, "host-played", "ball-host-played");
  KeepEnetShot(pair.clientFolder, "client-played", "ball-client-played");

  const auto hostWaiting = ReadStateFile(pair.hostFolder, "host-waiting");
  const auto clientWaiting = ReadStateFile(pair.clientFolder, "client-waiting");
  SCOPED_TRACE("host:\n" + ReadWhole(pair.hostFolder / "host-played.txt") + "client:\n" +
               ReadWhole(pair.clientFolder / "client-played.txt"));
  // The teams chosen: Red is side 2, Blue side 3, on both machines.
  ExpectBothInLevel(hostWaiting, clientWaiting, 25, 2, 3);
  const auto hostSees = StateVehicles(hostWaiting);
  ASSERT_TRUE(hostSees.count(2));
  EXPECT_EQ(hostSees.at(2).side, 3);
  // No match runs until the host's reset: both stop marks set.
  EXPECT_EQ(BallOf(hostWaiting).first, 128);
  EXPECT_EQ(BallOf(hostWaiting).second, 128);
  EXPECT_EQ(BallOf(clientWaiting).first, 128);
  EXPECT_EQ(BallOf(clientWaiting).second, 128);
  // The reset serves: the match runs on both machines, no score yet.
  int servedAt = 0;
  std::string seen;
  for (int f = 800; f <= 1000 && !servedAt; f += 10) {
    const auto state = ReadStateFile(pair.hostFolder, "host-after-reset-" + std::to_string(f));
    seen += std::to_string(f) + ": " + (state.count("ball") ? state.at("ball") : "") + " mode " +
            (state.count("mode") ? state.at("mode") : "") + "\n";
    const BallLine b = BallOf(state);
    if (b.first == 0 && b.second == 0) servedAt = f;
  }
  EXPECT_NE(servedAt, 0) << seen;
  std::printf("served by frame %d\n%s", servedAt, seen.c_str());
  const BallLine played = BallOf(ReadStateFile(pair.clientFolder, "client-played"));
  EXPECT_EQ(played.first & 0x80, 0);
  EXPECT_EQ(played.second & 0x80, 0);
}

TEST(WholeGameEnetArenasTest, ThePointsGameGivesEachPlayerTheSideOfItsSlotAndTheArenasVehicle) {
  Walk host = HostArenaWalk(5, 27);
  host.State(700, "host-in-level").Frame(700, "host-in-level");
  host.Hold(750, "Up", 10);
  host.State(900, "host-drove");
  Walk client = JoinArenaWalk(27);
  client.State(300, "client-sees-host");
  client.State(900, "client-late").Frame(900, "client-late");

  testsupport::TempFolder temp;
  // The client's late state comes 900 frames after its level starts, which
  // a slow join puts well past frame 1,900: its run leaves room for that.
  EnetPair pair{{"host", &host, "Ardent", 3200, "host-on-its-way"},
                {"client", &client, "Brindle", 2400, "client-in-level"}};
  RunEnetPairChecked(temp.Path(), pair);
  if (HasFatalFailure()) return;
  KeepEnetShot(pair.hostFolder, "host-in-level", "points-host");
  KeepEnetShot(pair.clientFolder, "client-late", "points-client");

  const auto hostIn = ReadStateFile(pair.hostFolder, "host-in-level");
  const auto clientIn = ReadStateFile(pair.clientFolder, "client-sees-host");
  SCOPED_TRACE("host:\n" + ReadWhole(pair.hostFolder / "host-in-level.txt") + "client:\n" +
               ReadWhole(pair.clientFolder / "client-sees-host.txt"));
  // Each player's side is its slot + 1; the arena's vehicle is the buggy.
  ExpectBothInLevel(hostIn, clientIn, 27, 2, 3);
  EXPECT_EQ(StateNumber(hostIn, "form"), 1);
  EXPECT_EQ(StateNumber(clientIn, "form"), 1);
  // Each has the other's vehicle on its side; the host's drive is seen.
  const auto hostSees = StateVehicles(hostIn);
  ASSERT_TRUE(hostSees.count(2));
  EXPECT_EQ(hostSees.at(2).side, 3);
  const auto clientLate = StateVehicles(ReadStateFile(pair.clientFolder, "client-late"));
  const auto hostDrove = StateVehicles(ReadStateFile(pair.hostFolder, "host-drove"));
  ASSERT_TRUE(clientLate.count(1)) << "the client's late state lists no vehicle 1";
  ASSERT_TRUE(hostDrove.count(1)) << "the host's state after its drive lists no vehicle 1";
  EXPECT_EQ(clientLate.at(1).side, 2);
  EXPECT_LT(std::abs(clientLate.at(1).x - hostDrove.at(1).x), 60);
}

}  // namespace
