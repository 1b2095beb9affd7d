// The whole game as a process, headless and unattended: its frames are the
// same bit for bit on every run, and the last one is the golden's. Each run
// starts from a fresh user folder in a folder of its own, so the game finds
// its data as an installed or built game does. A new case is a new row: its
// data folder, the settings it starts with, its frame count and any further
// variables.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/Screenshot.h"
#include "support/Frame.h"
#include "support/TestSupport.h"
#include "tests/game/WholeGameWalk.h"

namespace {

namespace fs = std::filesystem;
using namespace wholegame;

// How a case's frame is held against its golden: the software renderer's
// frames are exact; frames of the 3D device on llvmpipe are the same on every
// run here but may differ by a rounding step on another Mesa or processor,
// so they are compared within a step of each 5-6-5 field (and a few pixels
// more, MatchesGoldenRgbWithin), and the two runs must still agree exactly.
enum class Golden { Exact, WithinAStep };

struct GameRunCase {
  const char* golden;                  // tests/golden/NAME.png
  fs::path data;                       // ZOLTARIC_DATA
  std::string settings;                // current-user.reg at the start; empty: a first start
  int frames;                          // ZOLTARIC_FRAMES
  std::vector<std::string> variables;  // any further variables, NAME=VALUE
  Golden compare;
};

TEST(WholeGameTest, UnattendedHeadlessRunsGiveTheSameFramesAsTheGolden) {
  const GameRunCase cases[] = {
      // The first start: the language page, its six flags waving on the
      // carousel over the dark blue of Colour 32, the chosen one in front.
      // Without a 3D device the software renderer draws it (after the
      // display's fallback notice).
      {"game-first-start", ZOLTARIC_SAMPLE_DATA, "", 50, {"ZOLTARIC_NO_3D=1"}, Golden::Exact},
      // The same start through the 3D-hardware renderer, the "Renderer"
      // setting's default: no notice.
      {"game-first-start-d3d", ZOLTARIC_SAMPLE_DATA, "", 50, kLlvmpipe, Golden::WithinAStep},
  };
  const int kFieldBits565[3] = {5, 6, 5};
  for (const GameRunCase& c : cases) {
    SCOPED_TRACE(c.golden);
    testsupport::TempFolder temp;
    std::string shots[2];
    for (int i = 0; i < 2; ++i) {
      const fs::path home = temp.Path() / ("run" + std::to_string(i));
      fs::create_directories(home / "config/zoltaric");
      if (!c.settings.empty()) std::ofstream(home / "config/zoltaric/current-user.reg") << c.settings;
      const fs::path shot = home / "shot.png";
      std::vector<std::string> variables = {"ZOLTARIC_PLATFORM=headless", "ZOLTARIC_DATA=" + c.data.string(),
                                            "ZOLTARIC_FRAMES=" + std::to_string(c.frames),
                                            "ZOLTARIC_SCREENSHOT=" + shot.string()};
      variables.insert(variables.end(), c.variables.begin(), c.variables.end());
      const GameRun run = RunGame(ZOLTARIC_EXECUTABLE, home, home, variables);
      ASSERT_EQ(run.exitCode, 0) << run.output;
      const bool notice = run.output.find("another mode is used") != std::string::npos;
      EXPECT_EQ(notice, c.compare == Golden::Exact) << run.output;
      shots[i] = ReadWhole(shot);
      ASSERT_FALSE(shots[i].empty()) << run.output;
      if (i == 0) {
        uint32_t width = 0, height = 0;
        std::vector<uint8_t> rgb;
        ASSERT_TRUE(platform::ReadPngRgb(shot, &width, &height, &rgb));
        if (c.compare == Golden::Exact) {
          EXPECT_TRUE(testsupport::MatchesGoldenRgb(width, height, rgb, c.golden));
        } else {
          EXPECT_TRUE(testsupport::MatchesGoldenRgbWithin(width, height, rgb, c.golden, kFieldBits565));
        }
      }
    }
    EXPECT_TRUE(shots[0] == shots[1]) << "two runs of the same case wrote different screenshots";
  }
}

// The game run as the README shows it, headless for 30 frames, with the 3D
// device probed: on llvmpipe, which is no 3D hardware, the device is not
// offered and its context is let go. Leak detection stays on (as the test
// build's own game has it, with its suppressions built in): the GL driver's
// lasting allocations are the driver's, so the run ends with 0 and no
// report.
TEST(WholeGameTest, ARunThatProbesThe3DDeviceEndsWithoutALeakReport) {
  testsupport::TempFolder temp;
  const fs::path home = temp.Path() / "home";
  fs::create_directories(home);
  const GameRun run = RunGame(ZOLTARIC_EXECUTABLE, home, home,
                              {"ASAN_OPTIONS=detect_leaks=1", "ZOLTARIC_PLATFORM=headless", "ZOLTARIC_FRAMES=30",
                               kLlvmpipe[1], kLlvmpipe[2], kLlvmpipe[3], kLlvmpipe[4]});
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(run.output.find("LeakSanitizer"), std::string::npos) << run.output;
  // The software renderer drew, after the display's notice.
  EXPECT_NE(run.output.find("another mode is used"), std::string::npos) << run.output;
}

// The scripted walk of the whole menu tree from the first start (main,
// quit, options and each of its menus, the controls page's three pages with
// a capture and a shared key, back to the main menu without a second
// fly-in), drawn by the software renderer: each shot matches its golden
// exactly, and two runs at once write the same bytes.
TEST(WholeGameTest, TheScriptedWalkThroughTheMenusMatchesItsGoldens) {
  const char* const shots[] = {
      "front-end-main",        "front-end-quit",         "front-end-options", "front-end-display",
      "front-end-sound",       "front-end-controls",     "front-end-players", "controls-page-1",
      "controls-page-capture", "controls-page-conflict", "controls-page-2",   "controls-page-3",
      "front-end-main-again",
  };
  const std::string script = ReadWhole(ZOLTARIC_WALK_SCRIPT);
  const std::string framesKey = "ZOLTARIC_FRAMES=";
  const size_t at = script.find(framesKey);
  ASSERT_NE(at, std::string::npos) << "the script names its frame count";
  const std::string frames = script.substr(at + framesKey.size(), script.find(':', at) - at - framesKey.size());
  testsupport::TempFolder temp;
  GameRun runs[2];
  fs::path homes[2];
  std::vector<std::thread> threads;
  for (int i = 0; i < 2; ++i) {
    homes[i] = temp.Path() / ("run" + std::to_string(i));
    fs::create_directories(homes[i] / "config/zoltaric");
    const std::vector<std::string> variables = {"ZOLTARIC_PLATFORM=headless", "ZOLTARIC_DATA=" ZOLTARIC_SAMPLE_DATA,
                                                "ZOLTARIC_NO_3D=1",           "ZOLTARIC_STEP_MS=40",
                                                "ZOLTARIC_FRAMES=" + frames,  "ZOLTARIC_INPUT=" ZOLTARIC_WALK_SCRIPT};
    threads.emplace_back([&, i, variables] { runs[i] = RunGame(ZOLTARIC_EXECUTABLE, homes[i], homes[i], variables); });
  }
  for (std::thread& t : threads) t.join();
  for (const GameRun& run : runs) ASSERT_EQ(run.exitCode, 0) << run.output;
  for (const char* name : shots) {
    SCOPED_TRACE(name);
    const fs::path shot[2] = {homes[0] / "data/zoltaric" / (std::string(name) + ".png"),
                              homes[1] / "data/zoltaric" / (std::string(name) + ".png")};
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgb;
    ASSERT_TRUE(platform::ReadPngRgb(shot[0], &width, &height, &rgb)) << runs[0].output;
    EXPECT_TRUE(testsupport::MatchesGoldenRgb(width, height, rgb, name));
    EXPECT_TRUE(ReadWhole(shot[0]) == ReadWhole(shot[1])) << "two runs of the walk wrote different shots";
  }
}

// A scripted run writes the frames it names and its keys reach the game; a
// bad script line ends the start with exit code 1, naming the line.
TEST(WholeGameTest, ScriptedInputWritesItsShotsAndRefusesABadLine) {
  testsupport::TempFolder temp;
  const fs::path home = temp.Path() / "home";
  fs::create_directories(home);
  const fs::path script = temp.Path() / "script.txt";
  std::ofstream(script) << "zoltaric input 1\n# two shots and a key between them\n3 shot first.png\n"
                           "10 down Enter\n12 up Enter\n20 shot second.png\n";
  const std::vector<std::string> variables = {"ZOLTARIC_PLATFORM=headless", "ZOLTARIC_DATA=" ZOLTARIC_SAMPLE_DATA,
                                              "ZOLTARIC_FRAMES=30", "ZOLTARIC_INPUT=" + script.string()};
  GameRun run = RunGame(ZOLTARIC_EXECUTABLE, home, home, variables);
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_TRUE(fs::is_regular_file(home / "data/zoltaric/first.png")) << run.output;
  EXPECT_TRUE(fs::is_regular_file(home / "data/zoltaric/second.png")) << run.output;

  std::ofstream(script) << "zoltaric input 1\n3 down Nope\n";
  run = RunGame(ZOLTARIC_EXECUTABLE, home, home, variables);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.output.find("line 2: no key is named \"Nope\""), std::string::npos) << run.output;
}

// A first start walked to the save-slot page of the builder's four sample
// saves in the user's game path: the load action chosen, the copy question
// on the first slot, the copy at the end, the delete question on it; then
// an empty row to the name page: its wheel turning while a name is typed, a
// hidden name accepted, and a typed name leaving. Each shot is its golden;
// two runs give the same bytes.
TEST(WholeGameTest, TheSaveSlotAndNamePagesWalkToTheirGoldens) {
  Walk walk;
  walk.Press(70, "Enter").Press(90, "Esc");  // the language, the title movie
  walk.Press(520, "Enter");                  // the main menu's first item
  walk.Shot(700, "slots");
  walk.Press(720, "Right").Press(740, "Enter").Press(780, "Left").Shot(790, "slots-copy-question");
  walk.Press(800, "Enter").Shot(850, "slots-copied");
  walk.Press(860, "Right").Press(870, "Right").Press(880, "Down").Press(890, "Down").Press(900, "Down");
  walk.Press(905, "Down");
  walk.Press(910, "Enter").Press(920, "Left").Shot(930, "slots-delete-question").Press(940, "Enter");
  walk.Press(1000, "Down").Press(1010, "Down").Press(1020, "Down").Press(1025, "Down").Press(1030, "Enter");
  // The name page, from about frame 1090, its name empty to start: the
  // backspaces find nothing to remove.
  int frame = 1230;
  for (int i = 0; i < 7; ++i, frame += 4) walk.Press(frame, "Backspace");
  walk.Type(frame, "RAC");
  walk.Press(1280, "Left").Shot(1283, "name-wheel");
  frame = 1290;
  for (int i = 0; i < 3; ++i, frame += 4) walk.Press(frame, "Backspace");
  walk.Type(frame, "WE ARE CALM");
  walk.Press(1350, "Tab").Shot(1365, "name-hidden");
  walk.Type(1380, "RACER");
  walk.Press(1405, "Tab").Shot(1425, "name-leaving");
  const int frames = 1445;
  WalkRun how;
  how.sampleSaves = true;
  RunWalkToGoldens(walk, frames, {}, how);
}

// A new game from the front end to level 22's frame at about 4 s, frame
// kLevel22Frame (shot "level-walk-level-22"), with the shots on the way.
constexpr int kLevel22Frame = 1530;
// Level 24's first frames, loaded from the slot page.
constexpr int kOrdnanceStartFrame = 860;
Walk NewGameToLevel22() {
  Walk walk;
  walk.Press(70, "Enter").Press(90, "Esc");  // the language, the title movie
  walk.Shot(515, "level-walk-front-end").Press(520, "Enter");
  // A fresh install's slot page lists no saves: its first row starts a
  // new game.
  walk.Shot(700, "level-walk-new-game");
  walk.Press(750, "Enter");
  walk.Type(1230, "RAC");
  walk.Shot(1262, "level-walk-name").Press(1270, "Enter");
  // The new game's load reads overlay 48 (frames 1322 to 1326), then the
  // level's own; the bars' shades come with 48, so the shot is the frame of
  // the level's read.
  walk.Shot(1327, "level-walk-loading-bars");
  walk.Shot(kLevel22Frame, "level-walk-level-22");
  return walk;
}

// A new game from the front end into the level and back: the name page,
// the bars while level 22 loads, level 22 at about 4 s with its caption,
// the turning emblem while Esc loads level 18, level 18, its pause menu,
// the options over it and their display settings, resumed, paused again
// (the menu settled), the quit question and the front end it leads back to.
TEST(WholeGameTest, ANewGameWalksIntoTheLevelsAndBackToTheFrontEnd) {
  Walk walk = NewGameToLevel22();
  // Every frame about the two levels' first frames and level 22's end.
  constexpr int kAround[][2] = {{1327, 1345}, {1556, 1575}};
  for (const auto& [first, last] : kAround)
    for (int f = first; f <= last; ++f) walk.Frame(f, "frame-" + std::to_string(f));
  walk.Press(1560, "Esc");
  walk.Shot(1563, "level-walk-loading-emblem");  // level 18 reads in one frame
  walk.Shot(1600, "level-walk-level-18");
  walk.Press(1700, "Esc").Shot(1760, "level-walk-pause");
  walk.Press(1770, "Down").Press(1780, "Enter").Shot(1850, "level-walk-options");
  walk.Press(1860, "Enter").Shot(1920, "level-walk-options-display");
  walk.Press(1930, "Esc").Press(1950, "Esc").Press(2000, "Esc").Shot(2040, "level-walk-resumed");
  walk.Press(2050, "Esc").Shot(2110, "level-walk-pause-again");
  walk.Press(2120, "Down").Press(2130, "Down").Press(2140, "Enter").Shot(2190, "level-walk-quit-question");
  walk.Press(2200, "Down").Press(2210, "Enter").Shot(2420, "level-walk-front-end-again");
  // A level's sky is the colour its frames are cleared to: each level's
  // first frame shows it as its later frames do, and no frame between the
  // pages is the bare sky of the level before.
  RunWalkToGoldens(walk, 2421, [&](const fs::path& folder) {
    const auto read = [&](int f, std::vector<uint8_t>* rgb) {
      uint32_t w = 0, h = 0;
      EXPECT_TRUE(platform::ReadPngRgb(folder / ("frame-" + std::to_string(f) + ".png"), &w, &h, rgb)) << f;
      return w == 800 && h == 600;
    };
    const auto pixel = [](const std::vector<uint8_t>& rgb, int x, int y) {
      const uint8_t* p = &rgb[3 * (size_t(y) * 800 + size_t(x))];
      return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    };
    const auto isLevel = [&](const std::vector<uint8_t>& rgb) {
      const uint32_t ground = pixel(rgb, 700, 450);  // grass right of the vehicle
      return (ground >> 8 & 0xFF) > (ground >> 16) + 8;
    };
    for (const auto& [first, last] : kAround) {
      SCOPED_TRACE(first);
      std::vector<uint8_t> rgb;
      ASSERT_TRUE(read(last, &rgb));
      const uint32_t skyAfter = pixel(rgb, 400, 90);
      ASSERT_TRUE(read(first, &rgb));
      const uint32_t skyBefore = isLevel(rgb) ? pixel(rgb, 400, 90) : skyAfter;
      bool inLevel = isLevel(rgb), levelStarted = false;
      for (int f = first; f <= last; ++f) {
        ASSERT_TRUE(read(f, &rgb));
        size_t bare = 0;
        for (size_t i = 0; i < rgb.size() / 3; ++i) bare += pixel(rgb, int(i % 800), int(i / 800)) == skyBefore;
        EXPECT_LT(bare, rgb.size() / 3 * 9 / 10) << "frame " << f << " is the bare sky";
        const bool level = isLevel(rgb);
        if (level && !inLevel) {
          levelStarted = true;
          EXPECT_EQ(pixel(rgb, 400, 90), skyAfter) << "the level's first frame, " << f << ", has no sky";
        }
        inLevel = level;
      }
      EXPECT_TRUE(levelStarted);
    }
  });
}

// Level 22 with the player's vehicle: at its start point with the camera
// behind it; Z held two seconds fires the guns from both mounts, and just
// after, their muzzle puffs and the jets' sparks ahead; F7 (the detonator,
// which needs no item) turns its turret out, then Z fires nothing without a
// charge and shows the detonator's hint in the hint box, which holds the
// level ("Pause On Hints" is 1); Enter lets it run on; F2 picks nothing
// without the plasma guns' item, and F1 brings back the guns, which fire
// again once their turret is out. Each shot is its golden; two runs give
// the same bytes.
TEST(WholeGameTest, TheVehicleFiresAndTheDetonatorsHintHoldsTheLevelUntilEnter) {
  Walk walk = NewGameToLevel22();
  walk.Hold(1540, "Z", 100).Shot(1600, "level-22-firing").Shot(1645, "level-22-guns");
  // The hint box's text reads in whole; the level's clock stands still.
  walk.Press(1650, "F7").Press(1770, "Z").Shot(1870, "level-22-detonator-hint");
  walk.Shot(1900, "level-22-held");
  walk.Press(1910, "Enter").Shot(1980, "level-22-runs-on");
  walk.Press(1990, "F2").Press(2000, "F1").Hold(2120, "Z", 80).Shot(2190, "level-22-guns-again");
  RunWalkToGoldens(walk, 2191);
}

// A new game under the hidden name "PASS ON THE WALNUT" (the level cheats,
// "Cheats" 1), then a name, drives the buggy on level 22: at the start, the
// camera 400 behind; Up held drives it over the hills (Right at first takes
// it off the way ahead), tilting with the ground, dust thrown up behind, the
// camera following; Left turns it, the camera swinging into the turn; Down
// stops it and backs it, its reverse light white; 2 (the truck, not held)
// leaves the buggy. Tab, the cheat entry, Left three times from level 2 and
// Enter start level 22 again with its stage's items (2 the truck, 20 the
// headlights, 165, 167 among them); 2 then shrinks the buggy and grows the
// truck, which drives on; L lights its headlights. Each shot is its golden,
// the same bytes in both runs; what the frames cannot show is read from the
// game's state.
TEST(WholeGameTest, TheBuggyDrivesTurnsBacksAndTheCheatLevelGivesTheTruckAndItsHeadlights) {
  Walk walk = NewGameUnderHiddenName("PASS ON THE WALNUT");
  walk.Shot(1500, "drive-start").State(1500, "drive-start");
  // Right, a moment after it sets off, takes it off the way ahead, clear of
  // the gate.
  walk.Hold(1520, "Up", 250).Hold(1530, "Right", 30);
  walk.Shot(1590, "drive-away").Shot(1690, "drive-hills").State(1690, "drive-hills");
  walk.Hold(1700, "Left", 60).Shot(1760, "drive-turn");
  walk.Hold(1775, "Down", 225).State(1880, "drive-braking").Shot(1990, "drive-backing").State(1990, "drive-backing");
  walk.Press(2010, "2").State(2040, "drive-no-truck");
  // The options menu, its sixth entry (the cheats), the level chosen.
  walk.Press(2060, "Tab");
  for (int i = 0; i < 5; ++i) walk.Press(2090 + 10 * i, "Down");
  walk.Press(2140, "Enter");
  for (int i = 0; i < 3; ++i) walk.Press(2160 + 10 * i, "Left");
  walk.Shot(2188, "drive-cheat-level").Press(2190, "Enter");
  walk.State(2260, "drive-cheat-items");
  // The buggy shrinks to seven tenths, the truck takes its place there
  // and grows.
  walk.Press(2300, "2").Shot(2304, "drive-buggy-shrinks").State(2304, "drive-forming").Shot(2305, "drive-truck-grows");
  walk.Hold(2340, "Up", 160).Hold(2350, "Right", 40).Shot(2480, "drive-truck").State(2480, "drive-truck");
  walk.Press(2510, "L").Shot(2540, "drive-headlights").State(2540, "drive-headlights");
  RunWalkToGoldens(
      walk, 2541,
      [](const fs::path& folder) {
        const auto state = [&](const char* name) { return ReadStateFile(folder, name); };
        const auto start = state("drive-start");
        EXPECT_EQ(StateNumber(start, "level"), 22);
        EXPECT_EQ(StateNumber(start, "cheats"), 1);
        EXPECT_EQ(StateNumber(start, "form"), 1);
        EXPECT_EQ(StateNumber(start, "camera"), 400);
        EXPECT_FALSE(HoldsItem(start, 2));
        const auto hills = state("drive-hills");
        EXPECT_EQ(StateNumber(hills, "gear"), 2);
        EXPECT_GT(StateNumber(hills, "forward"), 1000);
        // The camera follows, falling behind as the buggy speeds up.
        EXPECT_GT(StateNumber(hills, "camera"), 400);
        EXPECT_LT(StateNumber(hills, "camera"), 800);
        EXPECT_LT(StateNumber(state("drive-braking"), "forward"), StateNumber(hills, "forward"));
        const auto backing = state("drive-backing");
        EXPECT_EQ(StateNumber(backing, "gear"), 0);
        EXPECT_LT(StateNumber(backing, "forward"), 0);
        const auto noTruck = state("drive-no-truck");
        EXPECT_EQ(StateNumber(noTruck, "form"), 1);
        EXPECT_EQ(StateNumber(noTruck, "wanted"), 1);
        const auto items = state("drive-cheat-items");
        EXPECT_EQ(StateNumber(items, "level"), 22);
        for (int id : {2, 3, 20, 37, 165, 167}) EXPECT_TRUE(HoldsItem(items, id)) << id;
        EXPECT_EQ(StateNumber(items, "form"), 1);
        EXPECT_EQ(StateNumber(items, "headlights"), 0);
        const auto forming = state("drive-forming");
        EXPECT_EQ(StateNumber(forming, "form"), 1);
        EXPECT_EQ(StateNumber(forming, "wanted"), 2);
        EXPECT_LT(StateNumber(forming, "transform"), 65535);
        const auto truck = state("drive-truck");
        EXPECT_EQ(StateNumber(truck, "form"), 2);
        EXPECT_EQ(StateNumber(truck, "transform"), 65535);
        EXPECT_GT(StateNumber(truck, "forward"), 500);
        EXPECT_EQ(StateNumber(state("drive-headlights"), "headlights"), 1);
      },
      WalkRun{"game-", kHintsDoNotPause});
}

// The sample saved game RACER, the slot page's first row, holds the truck:
// loaded on the slot page, level 22 starts with the buggy, and 2 turns it
// into the truck.
TEST(WholeGameTest, RacerLoadedOnTheSlotPageTurnsIntoTheTruck) {
  Walk walk;
  walk.Press(70, "Enter").Press(90, "Esc");  // the language, the title movie
  walk.Press(520, "Enter");                  // the main menu's first item
  walk.Press(720, "Enter");                  // RACER
  walk.State(900, "racer-start");
  walk.Press(910, "2").Shot(960, "racer-truck").State(960, "racer-truck");
  RunWalkToGoldens(
      walk, 961,
      [](const fs::path& folder) {
        const auto start = ReadStateFile(folder, "racer-start");
        EXPECT_EQ(StateNumber(start, "level"), 22);
        EXPECT_EQ(StateNumber(start, "form"), 1);
        EXPECT_TRUE(HoldsItem(start, 2));
        const auto truck = ReadStateFile(folder, "racer-truck");
        EXPECT_EQ(StateNumber(truck, "form"), 2);
        EXPECT_EQ(StateNumber(truck, "transform"), 65535);
      },
      WalkRun{.settings = kHintsDoNotPause, .sampleSaves = true});
}

// The sample saved game ORDNANCE, the slot page's fourth row, loads level 24, the
// ordnance yard: its first frames, the crates still high above the ground
// and the barrel rolling past the flat proximity shell, which goes off as
// the barrel rolls away (its burst and fade, at two levels); the crates
// falling, the fuse bomb's burst at 5 s (its pieces, no blast), the crates
// at rest; Home (weapon 7) and Z twice drop two fuse shells, which roll and
// rest and smoke from 1 s while the vehicle backs off them (it is solid:
// standing over them their blasts would hurt it) and stops; F7 and, its
// turret out, Z: the detonator's signal, whose hint holds the level until
// Enter, then the shells go off with their after-bursts, throwing the
// crates, which settle; and the lamps' and the flare's light. Two runs give
// the same bytes.
TEST(WholeGameTest, TheOrdnanceYardsShellsBodiesAndLightsWalkToTheirGoldens) {
  Walk walk;
  walk.Press(70, "Enter").Press(90, "Esc");  // the language, the title movie
  walk.Press(520, "Enter");                  // the main menu's first item
  walk.Press(720, "Down").Press(730, "Down").Press(740, "Down").Press(750, "Enter");
  // The level runs from about frame 810; the proximity shell arms 1 s on.
  walk.Shot(kOrdnanceStartFrame, "ordnance-start");
  walk.Shot(866, "ordnance-proximity-1").Shot(876, "ordnance-proximity-2");
  walk.Shot(900, "ordnance-crates-falling");
  walk.Shot(1058, "ordnance-fuse-bomb").Shot(1150, "ordnance-crates-rest");
  walk.Press(1200, "Home").Press(1210, "Z").Press(1240, "Z");
  // Backed out of the blasts' reach, then braked to a stop.
  walk.Hold(1250, "Down", 62).Hold(1312, "Up", 20);
  walk.Shot(1280, "ordnance-shells-rolling").Shot(1320, "ordnance-shells-smoke");
  // The detonator's turret comes out in about 2 s.
  walk.Press(1350, "F7").Press(1470, "Z").Shot(1510, "ordnance-detonator-hint");
  walk.Press(1520, "Enter").Shot(1525, "ordnance-detonation").Shot(1535, "ordnance-after-bursts");
  walk.Shot(1610, "ordnance-crates-shoved").Shot(1810, "ordnance-settled").Shot(1820, "ordnance-lights");
  WalkRun how;
  how.prefix = "";
  how.sampleSaves = true;
  RunWalkToGoldens(walk, 1821, {}, how);
}

// What share of a rectangle's pixels are of a ground family: grass (green
// above red and blue), snow (pale, blue at least three quarters of red:
// sand's texels hold blue at under two thirds of red, and the 3D device's
// lit texels take the hue of level 22's dusk light, which lowers blue to
// about 0.85 of red on snow) or untextured (the far ring: each pixel within
// a step of its right and lower neighbours, where a texture squeezed into
// the distance is grain). The two renderers light and fog differently, but
// a region shows the same family in both.
enum class Ground { Grass, Snow, Untextured };
double ShareOf(const std::vector<uint8_t>& rgb, uint32_t width, int x0, int y0, int x1, int y1, Ground family) {
  const auto at = [&](int x, int y) { return &rgb[3 * (size_t(y) * width + size_t(x))]; };
  const auto alike = [&](const uint8_t* p, const uint8_t* q) {
    return std::abs(p[0] - q[0]) <= 8 && std::abs(p[1] - q[1]) <= 8 && std::abs(p[2] - q[2]) <= 8;
  };
  int count = 0, total = 0;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      const uint8_t* p = at(x, y);
      const int r = p[0], g = p[1], b = p[2];
      bool in = false;
      switch (family) {
        case Ground::Grass:
          in = g > r + 8 && g > b + 16;
          break;
        case Ground::Snow:
          in = (r + g + b) / 3 > 165 && std::max({r, g, b}) - std::min({r, g, b}) < 110 && 4 * b >= 3 * r;
          break;
        case Ground::Untextured:
          in = alike(p, at(x + 1, y)) && alike(p, at(x, y + 1));
          break;
      }
      count += in;
      ++total;
    }
  }
  return total ? double(count) / total : 0.0;
}

// The mean red, green and blue of a region.
std::array<double, 3> MeanOf(const std::vector<uint8_t>& rgb, uint32_t width, int x0, int y0, int x1, int y1) {
  std::array<double, 3> sum{};
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      for (int c = 0; c < 3; ++c) sum[c] += rgb[3 * (size_t(y) * width + size_t(x)) + size_t(c)];
  const double count = double(x1 - x0) * (y1 - y0);
  for (double& v : sum) v /= count;
  return sum;
}

// Level 22, letterboxed, through both renderers at the same frame: the
// software one exactly (the level walk's golden), the 3D device on
// llvmpipe within a step of each 5-6-5 field (a few pixels more); each
// ground region shows the same family of texture in both, and the lit
// models in the fog and the head-up display the same colours. Then P, which the controls page
// calls "Pause", pauses level 22 in the software run (Esc there leads on
// to level 18).
TEST(WholeGameTest, Level22ShowsTheSameGroundThroughBothRenderersAndPPauses) {
  Walk walk = NewGameToLevel22();
  walk.Press(1540, "P").Shot(1600, "level-22-paused");
  testsupport::TempFolder temp;
  const fs::path script = temp.Path() / "walk.txt";
  std::ofstream(script) << walk.Text();
  const std::vector<std::string> renderers[2] = {
      {"ZOLTARIC_NO_3D=1"}, {"ZOLTARIC_3D=1", kLlvmpipe[0], kLlvmpipe[1], kLlvmpipe[2], kLlvmpipe[3]}};
  GameRun runs[2];
  std::thread threads[2];
  for (int i = 0; i < 2; ++i) {
    const fs::path home = temp.Path() / ("run" + std::to_string(i));
    fs::create_directories(home / "config/zoltaric");
    std::ofstream(home / "config/zoltaric/current-user.reg") << kHintsDoNotPause;
    std::vector<std::string> variables = {"ZOLTARIC_PLATFORM=headless", "ZOLTARIC_DATA=" ZOLTARIC_SAMPLE_DATA,
                                          "ZOLTARIC_FRAMES=1601", "ZOLTARIC_INPUT=" + script.string()};
    variables.insert(variables.end(), renderers[i].begin(), renderers[i].end());
    threads[i] =
        std::thread([&runs, i, home, variables] { runs[i] = RunGame(ZOLTARIC_EXECUTABLE, home, home, variables); });
  }
  for (std::thread& t : threads) t.join();
  for (const GameRun& run : runs) ASSERT_EQ(run.exitCode, 0) << run.output;
  uint32_t width[2] = {}, height[2] = {};
  std::vector<uint8_t> rgb[2];
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(
        platform::ReadPngRgb(temp.Path() / ("run" + std::to_string(i)) / "data/zoltaric/level-walk-level-22.png",
                             &width[i], &height[i], &rgb[i]))
        << runs[i].output;
  }
  // Its hints do not hold the level, so its frame is 4 s in, where the level
  // walk's is held by the first lock's hint.
  EXPECT_TRUE(testsupport::MatchesGoldenRgb(width[0], height[0], rgb[0], "game-level-22-software"));
  const int kFieldBits565[3] = {5, 6, 5};
  EXPECT_TRUE(testsupport::MatchesGoldenRgbWithin(width[1], height[1], rgb[1], "game-level-22-d3d", kFieldBits565));
  ASSERT_EQ(width[0], 800u);
  ASSERT_EQ(width[1], 800u);
  // Regions of the 800 x 600 frame; the camera looks a little to the right,
  // at the target the vehicle locks onto.
  struct Region {
    const char* what;
    int x0, y0, x1, y1;
    Ground family;
  };
  const Region regions[] = {
      // (Grass clear of the head-up display's counters, insets, slots,
      // health gauge and radar.)
      {"the grass left of the vehicle", 185, 400, 290, 470, Ground::Grass},
      {"the grass right of the vehicle", 520, 300, 790, 420, Ground::Grass},
      {"the grass right of its wheels", 530, 440, 590, 490, Ground::Grass},
      // Snow cells on the horizon: white in the software renderer, which
      // lights a texel by the light's level alone, and tan through the 3D
      // device, which multiplies it by the dusk light's colour.
      {"the snow patch on the right", 600, 212, 700, 218, Ground::Snow},
      // The backdrop's ring of ridges on the horizon, flat in both.
      {"the far hills", 600, 190, 780, 205, Ground::Untextured},
      // The near body's face, flat in both.
      {"the near body's face", 50, 200, 150, 300, Ground::Untextured},
  };
  for (const Region& r : regions) {
    SCOPED_TRACE(r.what);
    for (int i = 0; i < 2; ++i) {
      EXPECT_GT(ShareOf(rgb[i], width[i], r.x0, r.y0, r.x1, r.y1, r.family), 0.9) << (i ? "3D device" : "software");
    }
  }
  // Lit models in the fog (the trees and the crates under them, where the
  // fogged lit kinds add the light), the hut and the vehicle's rear show the
  // same colours through both: a region's mean within a few 5-6-5 steps. The
  // textured grass is left out (the device multiplies its texels by the dusk
  // light's colour), and so are the vehicle's cockpit and the checkpoint
  // pad's bar: the software renderer orders their faces by the depth of each
  // face's first vertex, the device by its depth buffer, so other faces show.
  struct Model {
    const char* what;
    int x0, y0, x1, y1;
  };
  const Model models[] = {
      {"the trees left of the hut", 255, 207, 293, 228},
      {"the tree right of the hut", 333, 207, 353, 220},
      {"the crates under the trees", 252, 240, 305, 248},
      {"the hut's wall", 400, 244, 425, 249},
      {"the vehicle's rear", 376, 452, 472, 474},
      // The head-up display over the letterbox's lower bar, which writes no
      // depth that would hide it: the gun's and the ordnance's slots with
      // their models; and the lock's bar under the target, white in both.
      {"the gun's slot", 139, 497, 229, 582},
      {"the ordnance's slot", 570, 497, 660, 582},
      {"the lock's bar", 390, 225, 460, 228},
  };
  for (const Model& m : models) {
    SCOPED_TRACE(m.what);
    const std::array<double, 3> software = MeanOf(rgb[0], width[0], m.x0, m.y0, m.x1, m.y1);
    const std::array<double, 3> device = MeanOf(rgb[1], width[1], m.x0, m.y0, m.x1, m.y1);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(device[c], software[c], 12.0) << "channel " << c;
  }
  const fs::path paused = temp.Path() / "run0/data/zoltaric/level-22-paused.png";
  uint32_t w = 0, h = 0;
  std::vector<uint8_t> pausedRgb;
  ASSERT_TRUE(platform::ReadPngRgb(paused, &w, &h, &pausedRgb)) << runs[0].output;
  EXPECT_TRUE(testsupport::MatchesGoldenRgb(w, h, pausedRgb, "game-level-22-paused"));
}

// A from the front end starts the attract mode: its level loads behind the
// four-part picture, which fades in, holds and fades out, two seconds each;
// then the camera rides behind the wanderer flying over the level, 10 s in.
TEST(WholeGameTest, TheAttractModeLoadsBehindAFadingPictureThenFollowsTheWanderer) {
  Walk walk;
  walk.Press(70, "Enter").Press(90, "Esc");  // the language, the title movie
  walk.Press(520, "A");
  walk.Shot(600, "attract-picture-fading-in");
  walk.Shot(900, "attract-picture");
  walk.Shot(1250, "attract-picture-fading-out");
  walk.Shot(1800, "attract-wanderer");
  RunWalkToGoldens(walk, 1801);
}

// The build installed into prefix, as `make install PREFIX=...` does.
::testing::AssertionResult Installed(const fs::path& prefix, const fs::path& log) {
  const std::string install = "'" ZOLTARIC_CMAKE "' --install '" ZOLTARIC_BUILD_DIR "' --prefix '" + prefix.string() +
                              "' > '" + log.string() + "' 2>&1";
  if (std::system(install.c_str()) == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << ReadWhole(log);
}

// Installed into a prefix, the game starts from any folder on the data laid
// out beside it; without data anywhere it names every folder it tried.
TEST(WholeGameTest, InstalledGameStartsFromAnotherFolderAndNamesTheFoldersTriedWithoutData) {
  testsupport::TempFolder temp;
  const fs::path prefix = temp.Path() / "prefix";
  ASSERT_TRUE(Installed(prefix, temp.Path() / "install.log"));
  const fs::path game = prefix / "bin/zoltaric";
  for (const char* file : {"bin/zoltaric", "share/zoltaric/preload.dat", "share/applications/zoltaric.desktop",
                           "share/icons/hicolor/64x64/apps/zoltaric.png"}) {
    EXPECT_TRUE(fs::is_regular_file(prefix / file)) << file;
  }
  EXPECT_NE(ReadWhole(prefix / "share/applications/zoltaric.desktop").find("Exec=zoltaric"), std::string::npos);

  const fs::path elsewhere = temp.Path() / "elsewhere";
  fs::create_directories(elsewhere);
  const std::vector<std::string> unattended = {"ZOLTARIC_PLATFORM=headless", "ZOLTARIC_FRAMES=1",
                                               "ZOLTARIC_SCREENSHOT=" + (elsewhere / "a.png").string()};
  GameRun run = RunGame(game, elsewhere, elsewhere, unattended);
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_TRUE(fs::is_regular_file(elsewhere / "a.png")) << run.output;

  std::vector<std::string> nowhere = unattended;
  nowhere.push_back("ZOLTARIC_DATA=/nowhere");
  run = RunGame(game, elsewhere, elsewhere, nowhere);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.output.find("no game data (preload.dat) in /nowhere; set ZOLTARIC_DATA"), std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("Status:0x00001001 '/nowhere/preload.dat'"), std::string::npos) << run.output;

  fs::rename(prefix / "share/zoltaric", prefix / "share/moved");
  run = RunGame(game, elsewhere, elsewhere, unattended);
  EXPECT_EQ(run.exitCode, 1);
  const std::string tried = "in " + elsewhere.string() + ", " + (prefix / "share/zoltaric").string() + " or " +
                            (prefix / "data").string() + "; set ZOLTARIC_DATA";
  EXPECT_NE(run.output.find(tried), std::string::npos) << run.output;
  EXPECT_NE(ReadWhole(elsewhere / "state/zoltaric/debug.log").find(tried), std::string::npos);
}

// The left samples of a 16-bit stereo WAV the run wrote, from ms a to b.
// The RMS of a mix's left channel from a to b ms; with less, of what the
// mix holds beyond that one (the same reproducible run without a sound).
double LoudnessOf(const std::string& wav, uint32_t a, uint32_t b, const std::string* less = nullptr) {
  constexpr size_t kHeader = 44, kFrameBytes = 4, kPerMs = 48;
  const auto sample = [](const std::string& w, size_t f) {
    if (kHeader + (f + 1) * kFrameBytes > w.size()) return 0.0;
    const auto* p = reinterpret_cast<const uint8_t*>(w.data() + kHeader + f * kFrameBytes);
    return double(static_cast<int16_t>(p[0] | p[1] << 8));
  };
  double sum = 0;
  size_t n = 0;
  for (size_t f = a * kPerMs; f < b * kPerMs && kHeader + (f + 1) * kFrameBytes <= wav.size(); ++f, ++n) {
    const double s = sample(wav, f) - (less ? sample(*less, f) : 0.0);
    sum += s * s;
  }
  return n ? std::sqrt(sum / double(n)) : 0.0;
}

// Installed into a prefix and started from another folder, the game plays
// track 2 from the installed music folder when level 22 starts: the run's
// mix sounds in the level's time. Without track 8 the front end before it
// is silent, so what sounds in the level is track 2; with no music folder
// the level sounds only its effects (the vehicle's engine and the level's
// start). The runs are reproducible, so what the first holds beyond the
// second is the tune, which plays below the engine at the Music volume.
TEST(WholeGameTest, TheInstalledGamePlaysTrackTwoFromItsDataFolderWhenTheLevelStarts) {
  testsupport::TempFolder temp;
  const fs::path prefix = temp.Path() / "prefix";
  ASSERT_TRUE(Installed(prefix, temp.Path() / "install.log"));
  const fs::path music = prefix / "share/zoltaric/music";
  ASSERT_TRUE(fs::is_regular_file(music / "track02.ogg"));
  fs::remove(music / "track08.ogg");
  Walk walk = NewGameToLevel22();
  const fs::path script = temp.Path() / "walk.txt";
  std::ofstream(script) << walk.Text();
  const auto run = [&](const char* name) {
    const fs::path elsewhere = temp.Path() / name;
    fs::create_directories(elsewhere);
    const std::string mix = (elsewhere / "mix.wav").string();
    const GameRun r = RunGame(prefix / "bin/zoltaric", elsewhere, elsewhere,
                              {"ZOLTARIC_PLATFORM=headless", "ZOLTARIC_NO_3D=1", "ZOLTARIC_FRAMES=1500",
                               "ZOLTARIC_INPUT=" + script.string(), "ZOLTARIC_MIX=" + mix});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    return ReadWhole(mix);
  };
  // 20 ms a frame: the front end idles from frame 100 to 500, level 22
  // runs from frame 1350.
  const std::string withMusic = run("with-music");
  EXPECT_LT(LoudnessOf(withMusic, 2000, 10000), 50.0);
  fs::rename(music, prefix / "share/zoltaric/no-music");
  const std::string withoutMusic = run("without-music");
  EXPECT_GT(LoudnessOf(withMusic, 27000, 30000, &withoutMusic), 250.0);
}

// A run's mix with everything sounding at once: the front end's track,
// then level 22 with the level's track, the engine driving over the
// pickups, the gun firing and the ordnance charging. At Music 15 and at
// Music 3 no sample of the mix reaches full scale; the front end's track
// sounds at 25 / 128 of its level at 3, as the SDL device plays it.
TEST(WholeGameTest, TheMusicSettingSetsTheMusicsLevelAndTheLoudestMixStaysBelowFullScale) {
  testsupport::TempFolder temp;
  Walk walk = NewGameUnderName("RAC");
  walk.Hold(1530, "Up", 42).Hold(1530, "Z", 42).Hold(1550, "X", 22);
  const fs::path script = temp.Path() / "walk.txt";
  std::ofstream(script) << walk.Text();
  const int settings[2] = {15, 3};
  GameRun runs[2];
  std::thread threads[2];
  for (int i = 0; i < 2; ++i) {
    const fs::path home = temp.Path() / ("music" + std::to_string(settings[i]));
    fs::create_directories(home / "config/zoltaric");
    char music[32];
    std::snprintf(music, sizeof music, "\"Music\"=dword:%08x\n", settings[i]);
    std::ofstream(home / "config/zoltaric/current-user.reg")
        << "zoltaric registry 1\n[\"Software\\\\Brennic\\\\Zoltaric\"]\n"
        << music;
    const std::vector<std::string> variables = {"ZOLTARIC_PLATFORM=headless",
                                                "ZOLTARIC_DATA=" ZOLTARIC_SAMPLE_DATA,
                                                "ZOLTARIC_NO_3D=1",
                                                "ZOLTARIC_FRAMES=1600",
                                                "ZOLTARIC_INPUT=" + script.string(),
                                                "ZOLTARIC_MIX=" + (home / "mix.wav").string()};
    threads[i] =
        std::thread([&runs, i, home, variables] { runs[i] = RunGame(ZOLTARIC_EXECUTABLE, home, home, variables); });
  }
  for (std::thread& t : threads) t.join();
  std::string mixes[2];
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(settings[i]);
    ASSERT_EQ(runs[i].exitCode, 0) << runs[i].output;
    mixes[i] = ReadWhole(temp.Path() / ("music" + std::to_string(settings[i])) / "mix.wav");
    ASSERT_GT(mixes[i].size(), 44u + 31 * 48000 * 4);
    int32_t most = 0;
    for (size_t at = 44; at + 1 < mixes[i].size(); at += 2) {
      const auto* p = reinterpret_cast<const uint8_t*>(mixes[i].data() + at);
      most = std::max(most, std::abs(int32_t(static_cast<int16_t>(p[0] | p[1] << 8))));
    }
    EXPECT_LT(most, 32767);
    // The level is loud: its track, the engine and the gun.
    EXPECT_GT(LoudnessOf(mixes[i], 30500, 31500), 1000.0);
  }
  const double ratio = LoudnessOf(mixes[1], 3000, 10000) / LoudnessOf(mixes[0], 3000, 10000);
  EXPECT_NEAR(ratio, 25.0 / 128.0, 0.02);
}

// A data folder of links to the sample set's files but the ones a case
// damages or replaces.
fs::path SampleCopy(const fs::path& folder, const std::vector<std::string>& own) {
  fs::create_directories(folder);
  for (const auto& entry : fs::directory_iterator(ZOLTARIC_SAMPLE_DATA)) {
    const std::string name = entry.path().filename().string();
    if (std::find(own.begin(), own.end(), name) == own.end()) fs::create_symlink(entry.path(), folder / name);
  }
  return folder;
}

// What the user's machine or a damaged set does to the game: each case ends
// (a clean exit or a message and exit 1), with no sanitizer report and the
// file named with why it could not be used.
TEST(WholeGameTest, DamagedFilesEndTheRunOrAreSkippedWithTheirNames) {
  testsupport::TempFolder temp;
  const std::string secondStart =
      "zoltaric registry 1\n[\"Software\\\\Zoltaric\\\\Settings\"]\n\"Language\"=dword:00000000\n";
  // The language confirmed after the page's first second: the title movie
  // plays to its end and closes.
  const fs::path confirm = temp.Path() / "confirm.txt";
  std::ofstream(confirm) << "zoltaric input 1\n80 down Enter\n82 up Enter\n";
  struct Case {
    const char* name;
    std::function<fs::path(const fs::path& home)> make;  // the data folder
    std::vector<std::string> variables;
    int exitCode;
    std::string said;  // empty: nothing asked
  };
  const auto sample = [](const fs::path&) { return fs::path(ZOLTARIC_SAMPLE_DATA); };
  const Case cases[] = {
      {"a title movie whose rewind fails",
       [](const fs::path& home) {
         const fs::path data = SampleCopy(home / "set", {"Title.avi"});
         std::string bytes = ReadWhole(fs::path(ZOLTARIC_SAMPLE_DATA) / "Title.avi");
         const size_t index = bytes.find("idx1");
         if (index != std::string::npos) bytes.replace(index + 8 + 12, 4, "\xff\xff\xff\xff");
         std::ofstream(data / "Title.avi", std::ios::binary) << bytes;
         return data;
       },
       {"ZOLTARIC_FRAMES=600", "ZOLTARIC_INPUT=" + confirm.string()},
       0,
       ""},
      {"preload.dat a FIFO",
       [](const fs::path& home) {
         const fs::path data = SampleCopy(home / "set", {"preload.dat"});
         mkfifo((data / "preload.dat").c_str(), 0644);
         return data;
       },
       {"ZOLTARIC_FRAMES=5"},
       1,
       "preload.dat is not a regular file"},
      {"an overlay file a FIFO",
       [](const fs::path& home) {
         const fs::path data = SampleCopy(home / "set", {"overlay"});
         fs::create_directories(data / "overlay");
         for (const auto& entry : fs::directory_iterator(fs::path(ZOLTARIC_SAMPLE_DATA) / "overlay")) {
           fs::create_symlink(entry.path(), data / "overlay" / entry.path().filename());
         }
         fs::remove(data / "overlay/0.ovl");
         mkfifo((data / "overlay/0.ovl").c_str(), 0644);
         return data;
       },
       {"ZOLTARIC_FRAMES=50"},
       1,
       "A file of the game cannot be opened: "},
      {"debug.log a FIFO",
       [](const fs::path& home) {
         fs::create_directories(home / "state/zoltaric");
         mkfifo((home / "state/zoltaric/debug.log").c_str(), 0644);
         // A settings file of another version, which is said in the log.
         std::ofstream(home / "config/zoltaric/current-user.reg") << "zoltaric registry 2\n";
         return fs::path(ZOLTARIC_SAMPLE_DATA);
       },
       {"ZOLTARIC_FRAMES=5", "ZOLTARIC_NO_3D=1"},
       0,
       "debug.log (not a regular file)"},
      {"scripted input from /dev/zero",
       sample,
       {"ZOLTARIC_FRAMES=5", "ZOLTARIC_INPUT=/dev/zero"},
       1,
       "cannot read /dev/zero (not a regular file)"},
      {"scripted input from a folder",
       sample,
       {"ZOLTARIC_FRAMES=5", "ZOLTARIC_INPUT=/tmp"},
       1,
       "cannot read /tmp (not a regular file)"},
      // A first start whose settings folder is a read-only file system of
      // its own (where the test may mount one): the game runs on.
      {"a read-only settings folder",
       [](const fs::path& home) {
         const fs::path folder = home / "config/zoltaric";
         fs::remove_all(folder);
         fs::create_directories(folder);
         if (::mount("tmpfs", folder.c_str(), "tmpfs", MS_RDONLY, "size=16k") != 0) return fs::path();
         return fs::path(ZOLTARIC_SAMPLE_DATA);
       },
       {"ZOLTARIC_FRAMES=30", "ZOLTARIC_NO_3D=1"},
       0,
       "[message box] Zoltaric: Your settings cannot be saved to "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path home = temp.Path() / c.name;
    fs::create_directories(home / "config/zoltaric");
    std::ofstream(home / "config/zoltaric/current-user.reg") << secondStart;
    const fs::path data = c.make(home);
    if (data.empty()) {
      std::printf("skipped %s: no file system of its own can be mounted here\n", c.name);
      continue;
    }
    struct Unmount {
      fs::path folder;
      ~Unmount() { ::umount2(folder.c_str(), MNT_DETACH); }
    } unmount{home / "config/zoltaric"};
    std::vector<std::string> variables = {"ZOLTARIC_PLATFORM=headless", "ZOLTARIC_DATA=" + data.string()};
    variables.insert(variables.end(), c.variables.begin(), c.variables.end());
    const GameRun run = RunGame(ZOLTARIC_EXECUTABLE, home, home, variables);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
    EXPECT_EQ(run.output.find("Sanitizer"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("runtime error"), std::string::npos) << run.output;
    if (!c.said.empty()) {
      EXPECT_NE(run.output.find(c.said), std::string::npos) << run.output;
      // Said once, however many frames hand the failure up.
      EXPECT_EQ(run.output.find(c.said), run.output.rfind(c.said)) << run.output;
    }
  }
}

}  // namespace
