// A key given on the controls page works in the whole game at once and
// after a restart, headless and scripted: from the first start the
// controls page (Options, Controls, "Keys and Buttons"), "Map" given K,
// back to the main menu (the settings are saved there), a new game, level
// 22 left with Esc for level 18, where M no longer opens the map and K
// does. The game is then started again in the same user folder: the
// intro is passed at once, a new game under the same way to level 18,
// where K opens the map again.
#include <gtest/gtest.h>

#include <string>

#include "tests/game/WholeGameWalk.h"

namespace {

using namespace wholegame;

// From the main menu at the frame: Play, the slot page's first empty row,
// the name RAC and Enter; level 22 then leads on to level 18 with Esc.
// There M, then K, each followed by a look at the mode.
void NewGameToLevel18ThenMThenK(Walk& walk, int frame, const std::string& prefix) {
  walk.Press(frame, "Enter");
  walk.Press(frame + 200, "Down").Press(frame + 210, "Down").Press(frame + 220, "Down").Press(frame + 225, "Down");
  walk.Press(frame + 230, "Enter");
  walk.Press(walk.Type(frame + 710, "RAC") + 28, "Enter");
  walk.WaitForLevel(frame + 800, 22);
  walk.Press(110, "Esc");
  walk.WaitForLevel(120, 18);
  walk.State(100, prefix + "-level-18");
  walk.Press(110, "M").State(140, prefix + "-after-m");
  walk.Press(150, "K").State(180, prefix + "-after-k").Frame(180, prefix + "-map");
}

TEST(WholeGameControlsTest, AKeyGivenOnTheControlsPageOpensTheMapAtOnceAndAfterARestart) {
  // The first start: the language, the title movie passed; Options (the
  // main menu's second item), Controls (its third), "Keys and Buttons"
  // (the controls menu's third); on the page fourteen rows down to "Map",
  // Enter, then K once the prompt waits; Esc goes back to the main menu.
  Walk first;
  first.Press(70, "Enter").Press(90, "Esc");
  first.Press(520, "Down").Press(540, "Enter");
  first.Press(710, "Down").Press(720, "Down").Press(730, "Enter");
  first.Press(890, "Down").Press(900, "Down").Press(910, "Enter");
  int frame = 1070;
  for (int i = 0; i < 14; ++i, frame += 6) first.Press(frame, "Down");
  first.Press(frame + 4, "Enter");
  first.Press(frame + 40, "K").Frame(frame + 70, "controls-map-on-k");
  first.Press(frame + 70, "Esc");
  NewGameToLevel18ThenMThenK(first, frame + 130, "first");
  // The second start shows the main menu after its fly-in.
  Walk second;
  NewGameToLevel18ThenMThenK(second, 470, "second");

  testsupport::TempFolder temp;
  const fs::path home = temp.Path() / "home";
  fs::create_directories(home / "config/zoltaric");
  const fs::path data = home / "data/zoltaric";
  for (const auto& [walk, frames] : {std::pair<const Walk*, int>{&first, 3000}, {&second, 2500}}) {
    const fs::path script = temp.Path() / "walk.txt";
    std::ofstream(script) << walk->Text();
    const GameRun run =
        RunGame(ZOLTARIC_EXECUTABLE, home, home,
                {"ZOLTARIC_PLATFORM=headless", "ZOLTARIC_DATA=" ZOLTARIC_SAMPLE_DATA, "ZOLTARIC_NO_3D=1",
                 "ZOLTARIC_FRAMES=" + std::to_string(frames), "ZOLTARIC_INPUT=" + script.string()});
    ASSERT_EQ(run.exitCode, 0) << run.output;
  }
  // The page saved the key under its row's label.
  EXPECT_NE(ReadWhole(home / "config/zoltaric/current-user.reg").find("\"Map\"=\"K\""), std::string::npos);
  for (const std::string prefix : {"first", "second"}) {
    SCOPED_TRACE(prefix);
    const auto level = ReadStateFile(data, prefix + "-level-18");
    const auto afterM = ReadStateFile(data, prefix + "-after-m");
    const auto afterK = ReadStateFile(data, prefix + "-after-k");
    EXPECT_EQ(StateNumber(level, "level"), 18);
    EXPECT_EQ(StateNumber(level, "mode"), 4);
    // M, the old key, leaves the level running; K opens the map page.
    EXPECT_EQ(StateNumber(afterM, "mode"), 4);
    EXPECT_EQ(StateNumber(afterK, "mode"), 7);
  }
  std::error_code ignored;
  fs::create_directories(testsupport::TestImagesDir(), ignored);
  for (const std::string shot : {"controls-map-on-k", "second-map"})
    fs::copy_file(data / (shot + ".png"), fs::path(testsupport::TestImagesDir()) / ("controls-" + shot + ".png"),
                  fs::copy_options::overwrite_existing, ignored);
}

}  // namespace
