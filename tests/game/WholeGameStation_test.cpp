// The item station and the exit gate in the whole game, headless and
// scripted: a new game drives level 22 over the pickups on its way, docks
// at the station, whose menu opens in the side panel, buys item 18 from the
// product list, watches it built, finished and handed over with its
// message, leaves the list and closes the menu, and drives round the hut
// through the exit gate into level 18. Each shot is its golden, the same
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
  // Straight ahead along the pickups; let go, it rolls onto the pad, docks
  // and is held there, the camera on the station, its main page open.
  walk.Hold(1530, "Up", 42).Shot(1575, "station-pickups");
  walk.Shot(1690, "station-docked").State(1690, "station-docked");
  // The product list, item 18's line first; bought, it is built (3 s),
  // finished (2 s) and handed over (2 s) with its message.
  walk.Press(1700, "Enter").Shot(1740, "station-products");
  walk.Press(1760, "Enter").Shot(1800, "station-building");
  walk.Shot(1960, "station-finishing");
  walk.Shot(2200, "station-delivered").State(2200, "station-delivered");
  // The cool-down over, the list again: down to its exit, then the main
  // page's close, which undocks.
  walk.Press(2240, "Down").Press(2250, "Down").Press(2260, "Enter").Shot(2280, "station-main");
  walk.Press(2290, "Down").Press(2300, "Down").Press(2310, "Enter").Shot(2330, "station-undocked");
  walk.State(2330, "station-undocked");
  // Round the hut to the right and through the gate's ring.
  walk.Hold(2340, "Up", 120).Hold(2340, "Right", 22).Shot(2405, "station-gate");
  walk.Shot(2500, "station-level-18").State(2500, "station-level-18");
  RunWalkToGoldens(walk, 2501, [](const fs::path& folder) {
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

}  // namespace
