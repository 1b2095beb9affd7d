// The head-up display in the whole game, headless and scripted at 640 x
// 480 on level 22: over the first pickups the gun firing (heat) and the
// ordnance charging, then the gun carousel with its names (End); after item
// 18 is bought at the station, the terrain scanner with radar markers 1 and
// 2; the status screen (V, the status button); the menu's map page (Tab,
// its first entry) with the overview's markers and the lake; and the HUD
// once more through the 3D device on llvmpipe, within a step of each 5-6-5
// field. Each shot is its golden, the same bytes in both runs.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/game/WholeGameWalk.h"

namespace {

using namespace wholegame;

// The display record of 640 x 480; everything else as a first start has it.
const std::string kSettings640 =
    "zoltaric registry 1\n[\"Software\\\\Brennic\\\\Zoltaric\"]\n\"Resolution\"=dword:00000001\n";

// A new game under the name RAC, level 22 from about frame 1450; straight
// ahead over the pickups firing the gun, the ordnance charged on the way.
Walk NewGameOverThePickups() {
  Walk walk;
  walk.Press(70, "Enter").Press(90, "Esc");
  walk.Press(520, "Enter");
  walk.Press(720, "Down").Press(730, "Down").Press(740, "Down").Press(745, "Down").Press(750, "Enter");
  walk.Type(1230, "RAC");
  walk.Press(1270, "Enter");
  walk.Hold(1530, "Up", 42);
  walk.Hold(1530, "Z", 42).Hold(1550, "X", 22);
  return walk;
}

TEST(WholeGameHudTest, TheHudShowsTheCarouselHeatChargeTheScannerTheStatusScreenAndTheMap) {
  Walk walk = NewGameOverThePickups();
  walk.Shot(1571, "hud-heat-charge");
  walk.Press(1580, "End").Shot(1595, "hud-gun-carousel");
  // Docked at the station: item 18 bought, built and handed over; out of
  // the menu, undocked.
  walk.State(1690, "hud-docked");
  walk.Press(1700, "Enter").Press(1760, "Enter");
  walk.Press(2240, "Down").Press(2250, "Down").Press(2260, "Enter");
  walk.Press(2290, "Down").Press(2300, "Down").Press(2310, "Enter");
  walk.Shot(2335, "hud-scanner").State(2335, "hud-scanner");
  // The status button opens the status screen and closes it again.
  walk.Press(2340, "V").Shot(2350, "hud-status-screen").Press(2360, "V");
  // The menu's map page, then back to the level.
  walk.Press(2375, "Tab").Press(2395, "Enter").Shot(2425, "hud-map");
  walk.Press(2435, "Esc").Shot(2445, "hud-back");
  RunWalkToGoldens(
      walk, 2446,
      [](const fs::path& folder) {
        const auto docked = ReadStateFile(folder, "hud-docked");
        for (int id : {14, 15, 16}) EXPECT_TRUE(HoldsItem(docked, id)) << id;
        const auto scanner = ReadStateFile(folder, "hud-scanner");
        EXPECT_TRUE(HoldsItem(scanner, 18));
        EXPECT_EQ(StateNumber(scanner, "level"), 22);
      },
      "game-", kSettings640);
}

TEST(WholeGameHudTest, TheHudThroughThe3DDeviceMatchesItsGoldenWithinAStep) {
  Walk walk = NewGameOverThePickups();
  walk.Shot(1571, "hud-heat-charge");
  testsupport::TempFolder temp;
  const fs::path script = temp.Path() / "walk.txt";
  std::ofstream(script) << walk.Text();
  GameRun runs[2];
  std::thread threads[2];
  for (int i = 0; i < 2; ++i) {
    const fs::path home = temp.Path() / ("run" + std::to_string(i));
    fs::create_directories(home / "config/zoltaric");
    std::ofstream(home / "config/zoltaric/current-user.reg") << kSettings640;
    std::vector<std::string> variables = {"ZOLTARIC_PLATFORM=headless", "ZOLTARIC_DATA=" ZOLTARIC_SAMPLE_DATA,
                                          "ZOLTARIC_FRAMES=1572", "ZOLTARIC_INPUT=" + script.string()};
    variables.insert(variables.end(), kLlvmpipe.begin(), kLlvmpipe.end());
    threads[i] =
        std::thread([&runs, i, home, variables] { runs[i] = RunGame(ZOLTARIC_EXECUTABLE, home, home, variables); });
  }
  for (std::thread& t : threads) t.join();
  for (const GameRun& run : runs) ASSERT_EQ(run.exitCode, 0) << run.output;
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgb;
  const fs::path shot = temp.Path() / "run0/data/zoltaric/hud-heat-charge.png";
  ASSERT_TRUE(platform::ReadPngRgb(shot, &width, &height, &rgb)) << runs[0].output;
  EXPECT_EQ(width, 640u);
  const int kFieldBits565[3] = {5, 6, 5};
  EXPECT_TRUE(testsupport::MatchesGoldenRgbWithin(width, height, rgb, "game-hud-d3d", kFieldBits565));
  EXPECT_TRUE(ReadWhole(shot) == ReadWhole(temp.Path() / "run1/data/zoltaric/hud-heat-charge.png"))
      << "two runs through the 3D device wrote different shots";
}

}  // namespace
