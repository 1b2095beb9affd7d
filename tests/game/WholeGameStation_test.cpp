// The item station and the exit gate in the whole game, headless and
// scripted: a new game drives level 22 over the pickups on its way, backs
// to the station behind the start, docks, whose menu opens in the side
// panel, buys item 18 from the product list, watches it built, finished and
// handed over with its message, leaves the list and closes the menu, and
// drives ahead off the pad through the exit gate into level 18. Each shot is its golden, the same
// bytes in both runs; what a frame cannot show is read from the game's
// state.
#include <gtest/gtest.h>

#include <string>

#include "tests/game/WholeGameWalk.h"

namespace {

using namespace wholegame;

// A new game under the name RAC, level 22 from about frame 1450.
Walk NewGame() {
  Walk walk = NewGameToTheNamePage();
  walk.Type(1230, "RAC");
  walk.Press(1270, "Enter");
  return walk;
}

TEST(WholeGameStationTest, TheVehicleDocksBuysAProductLeavesAndDrivesThroughTheGateIntoLevel18) {
  Walk walk = NewGame();
  walk.State(1525, "station-start");
  // Ahead over the pickups, then backed straight along the way to the
  // station behind the start; let go, it rolls onto the pad, docks and is
  // held there, the camera on the station, its main page open.
  walk.Hold(1530, "Up", 42).Shot(1575, "station-pickups").Hold(1620, "Down", 100);
  walk.Shot(1900, "station-docked").State(1900, "station-docked");
  // The product list, item 18's line first; bought, it is built (3 s),
  // finished (2 s) and handed over (2 s) with its message.
  walk.Press(1910, "Enter").Shot(1950, "station-products");
  walk.Press(1970, "Enter").Shot(2010, "station-building");
  walk.Shot(2170, "station-finishing");
  walk.Shot(2410, "station-delivered").State(2410, "station-delivered");
  // The cool-down over, the list again: down to its exit, then the main
  // page's close, which undocks.
  walk.Press(2450, "Down").Press(2460, "Down").Press(2470, "Enter").Shot(2490, "station-main");
  walk.Press(2500, "Down").Press(2510, "Down").Press(2520, "Enter").Shot(2540, "station-undocked");
  walk.State(2540, "station-undocked");
  // Straight ahead off the pad, along the way and through the gate's ring.
  walk.Hold(2550, "Up", 150).Shot(2690, "station-gate");
  walk.Shot(2800, "station-level-18").State(2800, "station-level-18");
  RunWalkToGoldens(walk, 2801, [](const fs::path& folder) {
    const auto state = [&](const char* name) { return ReadStateFile(folder, name); };
    const auto start = state("station-start");
    EXPECT_EQ(StateNumber(start, "level"), 22);
    EXPECT_FALSE(HoldsItem(start, 18));
    const auto docked = state("station-docked");
    // The resources' pickups taken on the way.
    for (int id : {14, 15, 16}) EXPECT_TRUE(HoldsItem(docked, id)) << id;
    EXPECT_FALSE(HoldsItem(docked, 18));
    const auto delivered = state("station-delivered");
    EXPECT_TRUE(HoldsItem(delivered, 18));
    EXPECT_EQ(StateNumber(delivered, "level"), 22);
    EXPECT_EQ(StateNumber(state("station-undocked"), "level"), 22);
    const auto ridge = state("station-level-18");
    EXPECT_EQ(StateNumber(ridge, "level"), 18);
    EXPECT_TRUE(HoldsItem(ridge, 18));
  });
}

// The station's messages in the message box at both display sizes the
// game offers first: docked, its three items' names in rows below the
// level's time readout; Truck bought (free) and handed over, its "Found"
// message on one line. At 640 x 480 also through the 3D-hardware renderer.
TEST(WholeGameStationTest, TheStationsMessagesStandBelowTheTimeAndFitTheirBoxAt640x480And800x600) {
  static const int kFieldBits565[3] = {5, 6, 5};
  struct Case {
    std::string size;  // of the shots' names
    WalkRun how;
  };
  const Case cases[] = {
      {"640", {"game-", kSettings640x480}},
      {"800", {"game-", ""}},
      {"640", {"game-d3d-", kSettings640x480, kLlvmpipe, &kFieldBits565}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how.prefix + c.size);
    Walk walk = NewGame();
    // Over the pickups, then backed onto the pad behind the start.
    walk.Hold(1530, "Up", 42).Hold(1620, "Down", 100).Shot(1900, "station-" + c.size + "-docked");
    // The product list, then its second line: Truck.
    walk.Press(1910, "Enter").Press(1955, "Down").Press(1970, "Enter");
    walk.Shot(2510, "station-" + c.size + "-found-truck");
    RunWalkToGoldens(walk, 2511, {}, c.how);
  }
}

}  // namespace
