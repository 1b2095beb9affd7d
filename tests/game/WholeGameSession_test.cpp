// The network game in the whole game, headless and scripted on the hub (one
// machine, the host alone in its session), at 640 x 480: from the main menu
// Multiplayer, "Local network", the session list with its host row, the
// host options (the arena wheel at Arena 7, "Winning Score" 1000), Start;
// level 26 loads with the class and team menus; the vehicle drives straight
// from its start, takes side 3's item (the notice) and brings it to its own
// base (captured); Backspace held shows the strip and the panel of the
// scores; the winner's banner shows in an odd second and not in the even
// one after. Each shot is its golden, the same bytes in both runs; what the
// frames cannot show is read from the game's state.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "tests/game/WholeGameWalk.h"

namespace {

using namespace wholegame;

// The display record of 640 x 480; everything else as a first start has it.
const std::string kSettings640 =
    "zoltaric registry 1\n[\"Software\\\\Brennic\\\\Zoltaric\"]\n\"Resolution\"=dword:00000001\n";

// A team's counters from the state's "teams" line: captures won, lost,
// team score, kills, deaths (all 0 when the team has none).
struct TeamCounters {
  int won = 0, lost = 0, score = 0, kills = 0, deaths = 0;
};
TeamCounters Team(const std::map<std::string, std::string>& state, int side) {
  TeamCounters found;
  bool seen = false;
  ForEachStateEntry(state, "teams", [&](std::istringstream& in) {
    int s = 0;
    TeamCounters t;
    in >> s >> t.won >> t.lost >> t.score >> t.kills >> t.deaths;
    if (s == side && !seen) found = t, seen = true;
  });
  return found;
}

}  // namespace

namespace {

// From the first start: the language and the title movie passed; on the
// main menu Multiplayer (its third item), the hub's one connection "Local
// network", the session list's host row; on the host options the arena
// wheel seven steps on (Arena 7, level 26's capture game), "Winning Score"
// down from 10000 to 1000 in steps of 500, Start, which hosts, waits for
// the transport's first keep-alive and starts level 26.
Walk HostArena7() {
  Walk walk = ToTheSessionList();
  walk.Shot(660, "session-connections").Shot(790, "session-list");
  walk.Press(800, "Enter");
  const int frame = HostOptionsForArena7(walk, 960);
  walk.Shot(frame + 16, "session-host-options");
  walk.Press(frame + 26, "Enter");
  walk.Shot(frame + 40, "session-hosting");
  walk.WaitForLevel(frame + 60, 26);
  return walk;
}

TEST(WholeGameSessionTest, HostArena7TakeSide3sFlagHomeThenTheScoresAndTheBanner) {
  Walk walk = HostArena7();
  // Level 26 opens with the class menu over the team menu: Enter takes
  // the first class (the sample set has no class names, so that menu shows
  // nothing), then the first team, Red (side 2), which spawns the vehicle
  // at side 2's start facing side 3's flag.
  walk.Press(52, "Enter");
  walk.Shot(85, "session-team-menu");
  walk.Press(90, "Enter");
  walk.State(110, "session-spawned");
  // Straight ahead: side 3's flag (the notice), then side 2's pad with it
  // (captured: the team's 1000 points, the winning score).
  walk.Hold(120, "Up", 130);
  walk.Shot(185, "session-flag-taken").State(185, "session-flag-taken");
  walk.Shot(235, "session-captured").State(235, "session-captured");
  // Backspace held: the strip and the panel of the teams' scores.
  walk.Hold(280, "Backspace", 60);
  walk.Shot(300, "session-scores-panel");
  // The game over's banner blinks: shown in the odd second, not the even.
  walk.Shot(350, "session-banner-odd");
  walk.Shot(410, "session-banner-even");
  RunWalkToGoldens(
      walk, 1900,
      [](const fs::path& folder) {
        const auto spawned = ReadStateFile(folder, "session-spawned");
        EXPECT_EQ(StateNumber(spawned, "level"), 26);
        // Hosting on the hub: the session runs, this machine hosts it from
        // slot 1.
        EXPECT_EQ(spawned.at("session"), "1 1 1");
        EXPECT_EQ(StateNumber(spawned, "side"), 2);
        EXPECT_EQ(StateNumber(spawned, "life"), 3);
        // Still short of the pad with the flag: no capture yet.
        const auto taken = ReadStateFile(folder, "session-flag-taken");
        EXPECT_EQ(Team(taken, 2).won, 0);
        const auto captured = ReadStateFile(folder, "session-captured");
        const TeamCounters red = Team(captured, 2), green = Team(captured, 3);
        EXPECT_EQ(red.won, 1);
        EXPECT_EQ(red.score, 1000);
        EXPECT_EQ(green.lost, 1);
        EXPECT_EQ(green.score, 0);
      },
      WalkRun{"game-", kSettings640});
}

}  // namespace
