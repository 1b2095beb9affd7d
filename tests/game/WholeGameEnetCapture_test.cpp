// The capture game between two game processes over ENet on this machine:
// the host hosts Arena 7 (level 26) with a winning score of 1000 and takes
// the first vehicle and team Red; the client joins and takes the truck,
// then, pressing Down at once after it, team Blue. Each machine gives its
// player the form and the side chosen and shows the other's. The host then
// drives its lane, takes Blue's flag and brings it to its own pad, while
// the client stays clear of the lane: Red's capture is the winning score,
// and both machines see the game over with Red the winner. Over the real
// network the runs pace themselves in real time: what each saw is read
// from its state files.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "tests/game/WholeGameEnetPair.h"

namespace {

using namespace wholegame;

// The state's "result" line: over, winning slot, winning team.
struct Result {
  int over = -1, slot = -1, team = -1;
};
Result ResultOf(const std::map<std::string, std::string>& state) {
  Result r;
  if (state.count("result")) std::istringstream(state.at("result")) >> r.over >> r.slot >> r.team;
  return r;
}

// The host looks every 10 frames while it drives, to find the capture.
constexpr int kHostDrives = 800, kDriveFrames = 130, kLookEvery = 10;
std::string HostLook(int frame) { return "host-" + std::to_string(frame); }

TEST(WholeGameEnetCaptureTest, EachPlayerHasTheVehicleAndTeamChosenAndTheHostsCaptureWinsTheGame) {
  Walk host = ToTheSessionList();
  host.State(600, "host-on-its-way");
  HostArena7AsTeam0(host);
  host.State(110, "host-spawned");
  // Once the client has surely chosen: straight along the lane over
  // Blue's flag to Red's pad.
  host.State(kHostDrives - 10, "host-sees-client");
  host.Hold(kHostDrives, "Up", kDriveFrames);
  for (int f = kHostDrives; f <= kHostDrives + 400; f += kLookEvery) host.State(f, HostLook(f));
  host.Frame(kHostDrives + 400, "host-end");
  // The client: the session's row, level 26 under its two menus: Down and
  // Enter on the vehicles (the truck), then Down at once and Enter on the
  // teams (Blue). Then off the lane: a quarter turn and a short way.
  Walk client = ToTheSessionList();
  client.Press(900, "Down").Press(930, "Enter");
  client.WaitForLevel(940, 26);
  client.State(1, "client-in-level");
  client.Press(52, "Down").Press(60, "Enter");
  client.Press(64, "Down").Press(80, "Enter");
  client.State(150, "client-spawned");
  client.Hold(200, "Left", 25).Hold(230, "Up", 8).Press(240, "Down");
  client.State(300, "client-off-the-lane");
  client.State(1100, "client-end").Frame(1100, "client-end");

  testsupport::TempFolder temp;
  EnetPair pair{{"host", &host, "Ardent", 3300, "host-on-its-way"},
                {"client", &client, "Brindle", 2200, "client-in-level"}};
  RunEnetPairChecked(temp.Path(), pair);
  if (HasFatalFailure()) return;
  const fs::path hostFolder = pair.hostFolder, clientFolder = pair.clientFolder;
  KeepEnetShot(hostFolder, "host-end", "capture-host-end");
  KeepEnetShot(clientFolder, "client-end", "capture-client-end");

  // The forms and sides chosen: the host the buggy (form 1) on Red (side
  // 2), the client the truck (form 2) on Blue (side 3), each also as the
  // other machine has it.
  const auto hostSpawned = ReadStateFile(hostFolder, "host-spawned");
  const auto clientSpawned = ReadStateFile(clientFolder, "client-spawned");
  EXPECT_EQ(StateNumber(hostSpawned, "level"), 26);
  EXPECT_EQ(StateNumber(clientSpawned, "level"), 26);
  EXPECT_EQ(StateNumber(hostSpawned, "side"), 2);
  EXPECT_EQ(StateNumber(hostSpawned, "form"), 1);
  EXPECT_EQ(StateNumber(clientSpawned, "side"), 3);
  EXPECT_EQ(StateNumber(clientSpawned, "wanted"), 2);
  const auto clientOff = ReadStateFile(clientFolder, "client-off-the-lane");
  EXPECT_EQ(StateNumber(clientOff, "form"), 2);
  const auto hostSees = StateVehicles(ReadStateFile(hostFolder, "host-sees-client"));
  ASSERT_TRUE(hostSees.count(2));
  EXPECT_EQ(hostSees.at(2).side, 3);
  const auto clientSees = StateVehicles(clientOff);
  ASSERT_TRUE(clientSees.count(1));
  EXPECT_EQ(clientSees.at(1).side, 2);

  // The capture: Red's team score reaches the winning score, and the game
  // is over with Red (side 2) the winner on both machines.
  int capturedAt = 0;
  for (int f = kHostDrives; f <= kHostDrives + 400 && !capturedAt; f += kLookEvery)
    if (ResultOf(ReadStateFile(hostFolder, HostLook(f))).over == 1) capturedAt = f;
  ASSERT_NE(capturedAt, 0) << "the host never saw the game end";
  const Result hostResult = ResultOf(ReadStateFile(hostFolder, HostLook(kHostDrives + 400)));
  const Result clientResult = ResultOf(ReadStateFile(clientFolder, "client-end"));
  EXPECT_EQ(hostResult.over, 1);
  EXPECT_EQ(hostResult.team, 2);
  EXPECT_EQ(clientResult.over, 1);
  EXPECT_EQ(clientResult.team, 2);
  std::printf("captured by frame %d; host result %d %d %d; client result %d %d %d\n", capturedAt, hostResult.over,
              hostResult.slot, hostResult.team, clientResult.over, clientResult.slot, clientResult.team);
}

}  // namespace
