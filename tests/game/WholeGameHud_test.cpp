// The head-up display in the whole game, headless and scripted at 640 x
// 480 on level 22: over the first pickups the gun firing (heat) and the
// ordnance charging, then the gun carousel with its names (End); after item
// 18 is bought at the station, the terrain scanner with radar markers 1 and
// 2; the status screen (V, the status button); at the level's start the
// menu's map page (Tab, its first entry) with the overview's markers and
// the lake; and the HUD once more through the 3D device on llvmpipe,
// within a step of each 5-6-5 field. Each shot is its golden, the same
// bytes in both runs.
#include <gtest/gtest.h>

#include <string>

#include "tests/game/WholeGameWalk.h"

namespace {

using namespace wholegame;

// The display record of 640 x 480; everything else as a first start has it.
const std::string kSettings640 =
    "zoltaric registry 1\n[\"Software\\\\Brennic\\\\Zoltaric\"]\n\"Resolution\"=dword:00000001\n";

// A new game under the name RAC, level 22 from about frame 1450; straight
// ahead over the pickups firing the gun, the ordnance charged on the way.
Walk NewGameOverThePickups() {
  Walk walk = NewGameUnderName("RAC");
  walk.Hold(1530, "Up", 42);
  walk.Hold(1530, "Z", 42).Hold(1550, "X", 22);
  return walk;
}

TEST(WholeGameHudTest, TheHudShowsTheCarouselHeatChargeTheScannerTheStatusScreenAndTheMap) {
  Walk walk = NewGameOverThePickups();
  walk.Shot(1571, "hud-heat-charge");
  walk.Press(1580, "End").Shot(1595, "hud-gun-carousel");
  // Backed to the station behind the start and docked there: item 18
  // bought, built and handed over; out of the menu, undocked.
  walk.Hold(1620, "Down", 100).State(1900, "hud-docked");
  walk.Press(1910, "Enter").Press(1970, "Enter");
  walk.Press(2450, "Down").Press(2460, "Down").Press(2470, "Enter");
  walk.Press(2500, "Down").Press(2510, "Down").Press(2520, "Enter");
  walk.Shot(2545, "hud-scanner").State(2545, "hud-scanner");
  // The status button opens the status screen and closes it again.
  walk.Press(2550, "V").Shot(2560, "hud-status-screen").Press(2570, "V");
  RunWalkToGoldens(
      walk, 2571,
      [](const fs::path& folder) {
        const auto docked = ReadStateFile(folder, "hud-docked");
        for (int id : {14, 15, 16}) EXPECT_TRUE(HoldsItem(docked, id)) << id;
        const auto scanner = ReadStateFile(folder, "hud-scanner");
        EXPECT_TRUE(HoldsItem(scanner, 18));
        EXPECT_EQ(StateNumber(scanner, "level"), 22);
      },
      WalkRun{"game-", kSettings640});
}

// At the level's start, before the station: the menu's map page (Tab, its
// first entry) with the overview's numbered markers and the lake's circle,
// then back to the level.
TEST(WholeGameHudTest, TheMapPageShowsTheOverviewWithItsMarkersAndTheLake) {
  Walk walk = NewGameUnderName("RAC");
  walk.Press(1500, "Tab").Press(1520, "Enter").Shot(1550, "hud-map");
  walk.Press(1560, "Esc").Shot(1570, "hud-back");
  RunWalkToGoldens(walk, 1571, {}, WalkRun{"game-", kSettings640});
}

TEST(WholeGameHudTest, TheHudThroughThe3DDeviceMatchesItsGoldenWithinAStep) {
  Walk walk = NewGameOverThePickups();
  walk.Shot(1571, "hud-heat-charge");
  static const int kFieldBits565[3] = {5, 6, 5};
  RunWalkToGoldens(walk, 1572, {}, WalkRun{"game-d3d-", kSettings640, kLlvmpipe, &kFieldBits565});
}

}  // namespace
