// The race between two game processes over ENet on this machine: the host
// hosts the buggy race (Arena 10, level 28, on the wheel while bit 7 of
// "Cheats" is set) through the session pages, the client
// finds the session and joins it. Both wait on the grid, the host under
// its prompt to reset, which names the key, until the host presses it
// (R); after the countdown both drive ahead in short bursts, over the
// start line and past the checkpoint beyond it, and each machine ranks
// both racers the same way. Over the real network the runs pace
// themselves in real time: what each saw is read from its state files.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "tests/game/WholeGameEnetPair.h"

namespace {

using namespace wholegame;

// The state's "racers" line: slot, laps, last marker passed, rank, flags.
struct Racer {
  int laps = 0, marker = 0, rank = -1, flags = 0;
};
std::map<int, Racer> Racers(const std::map<std::string, std::string>& state) {
  std::map<int, Racer> out;
  ForEachStateEntry(state, "racers", [&](std::istringstream& in) {
    int slot = 0;
    Racer r;
    if (in >> slot >> r.laps >> r.marker >> r.rank >> r.flags) out[slot] = r;
  });
  return out;
}
// The race's start state (65535 waiting, 0 running).
int StartState(const std::map<std::string, std::string>& state) {
  const auto it = state.find("race");
  if (it == state.end()) return -1;
  std::istringstream in(it->second);
  int start = -1;
  in >> start;
  return start;
}
int PositionX(const std::map<std::string, std::string>& state) {
  const auto it = state.find("position");
  if (it == state.end()) return INT32_MIN;
  std::istringstream in(it->second);
  int x = INT32_MIN;
  in >> x;
  return x;
}

// A burst ahead every 40 frames from the frame on: held on the grid until
// the race runs, each then takes the vehicle a few hundred units on; a tap
// of the other way brakes.
void DriveInBursts(Walk& walk, int from, int bursts) {
  for (int i = 0; i < bursts; ++i) walk.Hold(from + 40 * i, "Up", 8).Press(from + 40 * i + 10, "Down");
}

// The checkpoint past the start line lies at x 700.
constexpr int kCheckpointX = 700;

TEST(WholeGameEnetRaceTest, TheHostsResetStartsTheRaceAndBothRankTheRacersPastTheCheckpoint) {
  // The host row, the arena wheel ten steps on (Arena 10, the buggy
  // race), Enter on the wheel starts hosting.
  Walk host = HostArenaWalk(10, 28);
  // On the grid once the client has surely joined; then R, and the drive.
  host.State(700, "host-on-the-grid").Frame(700, "host-prompt").Frame(730, "host-prompt-later");
  host.Press(800, "R");
  host.State(805, "host-reset");
  // The countdown runs on the real clock, so how many of the bursts fall
  // before the start varies with the machine's speed: enough of them to
  // pass the checkpoint either way.
  DriveInBursts(host, 900, 12);
  host.State(1450, "host-raced").Frame(1450, "host-raced");
  // The client: the row below the host row is the session; level 28's
  // grid, its own bursts over a longer while (it does not know when the
  // host resets).
  Walk client = JoinArenaWalk(28);
  client.State(60, "client-on-the-grid").Frame(60, "client-waiting");
  DriveInBursts(client, 300, 20);
  client.State(1150, "client-raced").Frame(1150, "client-raced");

  testsupport::TempFolder temp;
  // The host stays on well after the client's last look: its leaving
  // would end the client's session.
  EnetPair pair{{"host", &host, "Ardent", 1100 + 2400, "host-on-its-way", "\"Cheats\"=dword:00000080\n"},
                {"client", &client, "Brindle", 940 + 1250, "client-in-level"}};
  RunEnetPairChecked(temp.Path(), pair);
  if (HasFatalFailure()) return;
  const fs::path hostFolder = pair.hostFolder, clientFolder = pair.clientFolder;
  KeepEnetShot(hostFolder, "host-prompt", "race-host-prompt");
  KeepEnetShot(hostFolder, "host-prompt-later", "race-host-prompt-later");
  KeepEnetShot(clientFolder, "client-waiting", "race-client-waiting");
  KeepEnetShot(hostFolder, "host-raced", "race-host-raced");
  KeepEnetShot(clientFolder, "client-raced", "race-client-raced");

  // Both on the grid of level 28, the host in slot 1, the client in 2,
  // each on a side of its own (the slot + 1), the race waiting.
  const auto hostGrid = ReadStateFile(hostFolder, "host-on-the-grid");
  const auto clientGrid = ReadStateFile(clientFolder, "client-on-the-grid");
  ExpectBothInLevel(hostGrid, clientGrid, 28, 2, 3);
  EXPECT_EQ(StartState(hostGrid), 65535);
  EXPECT_EQ(StartState(clientGrid), 65535);
  EXPECT_LT(PositionX(hostGrid), 0);
  // The arena's vehicle: the buggy.
  EXPECT_EQ(StateNumber(hostGrid, "form"), 1);
  EXPECT_EQ(StateNumber(clientGrid, "form"), 1);
  // The reset starts the countdown at once.
  const int counting = StartState(ReadStateFile(hostFolder, "host-reset"));
  EXPECT_GT(counting, 0);
  EXPECT_LT(counting, 65535);

  // Raced: running on both machines, both over the start line (marker 1)
  // and past the checkpoint, and both machines rank the two racers alike.
  auto hostRaced = ReadStateFile(hostFolder, "host-raced");
  auto clientRaced = ReadStateFile(clientFolder, "client-raced");
  SCOPED_TRACE("host:\n" + ReadWhole(hostFolder / "host-raced.txt") + "client:\n" +
               ReadWhole(clientFolder / "client-raced.txt"));
  EXPECT_EQ(StartState(hostRaced), 0);
  EXPECT_EQ(StartState(clientRaced), 0);
  EXPECT_GT(PositionX(hostRaced), kCheckpointX);
  EXPECT_GT(PositionX(clientRaced), kCheckpointX);
  const auto hostRanks = Racers(hostRaced), clientRanks = Racers(clientRaced);
  ASSERT_TRUE(hostRanks.count(1) && hostRanks.count(2));
  ASSERT_TRUE(clientRanks.count(1) && clientRanks.count(2));
  // The host runs the race: it saw both over the start line (marker 1) on
  // the first lap; the client takes the ranks from the host's standings.
  EXPECT_GE(hostRanks.at(1).marker, 1);
  EXPECT_GE(hostRanks.at(2).marker, 1);
  for (const auto& ranks : {hostRanks, clientRanks}) {
    EXPECT_EQ(ranks.at(1).laps, 1);
    EXPECT_EQ(ranks.at(2).laps, 1);
    EXPECT_EQ(std::set<int>({ranks.at(1).rank, ranks.at(2).rank}), std::set<int>({0, 1}));
  }
  EXPECT_EQ(clientRanks.at(1).rank, hostRanks.at(1).rank);
  std::printf("host: %s / %s; client: %s / %s\n", hostRaced["race"].c_str(), hostRaced["racers"].c_str(),
              clientRaced["race"].c_str(), clientRaced["racers"].c_str());
}

}  // namespace
