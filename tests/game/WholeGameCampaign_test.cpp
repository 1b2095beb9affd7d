// The sample campaign in the whole game, headless, from "Play" to the
// credits with the keys of the controls page alone (no cheat name, no level
// skip): levels 22, 18, 7, 12, 11 and 19 each finished through its gate,
// the hovercraft, the helijet and the skimmer each bought at its level's
// station and driven where the level needs it. The walk is
// tests/game/campaign-walk.txt; each of its shots is its golden, the same
// bytes in both runs; what a frame cannot show is read from the game's
// state. Also: the first minute of level 22, straight ahead from its start.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "SampleVehicle.h"
#include "tests/game/WholeGameWalk.h"

namespace {

using namespace wholegame;

TEST(WholeGameCampaignTest, TheCampaignPlaysFromPlayToTheCreditsEachFormWhereItsLevelNeedsIt) {
  const std::string campaign = ReadWhole(ZOLTARIC_CAMPAIGN_WALK);
  ASSERT_FALSE(campaign.empty());
  // The new game's keys, then the campaign's, which follow its header line.
  const std::string text = NewGameUnderName("RAC").Text() + campaign.substr(campaign.find('\n') + 1);
  // Only the keys a player is shown: no cheat name, no level skip.
  for (const char* banned : {"WALNUT", "STURDY", "QUOTH", "Alt", "F12"})
    EXPECT_EQ(text.find(banned), std::string::npos) << banned;
  std::vector<std::string> shots;
  const std::regex shot(R"(^\d+ shot ([a-z0-9-]+)\.png$)");
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);)
    if (std::smatch m; std::regex_match(line, m, shot)) shots.push_back(m[1]);
  ASSERT_EQ(shots.size(), 18u);
  RunScriptToGoldens(
      text, shots, 13000,
      [](const fs::path& folder) {
        const auto state = [&](const std::string& name) { return ReadStateFile(folder, "campaign-" + name); };
        struct Step {
          const char* name;
          int level, form;
        };
        // Each level at its start and at its goal, in the form it needs there.
        const Step steps[] = {{"22-start", 22, 1}, {"22-goal", 22, 1}, {"18-start", 18, 1}, {"18-goal", 18, 1},
                              {"7-start", 7, 1},   {"7-goal", 7, 3},   {"12-start", 12, 3}, {"12-goal", 12, 4},
                              {"11-start", 11, 1}, {"11-goal", 11, 5}, {"19-start", 19, 1}, {"19-goal", 19, 1}};
        for (const Step& step : steps) {
          SCOPED_TRACE(step.name);
          const auto s = state(step.name);
          EXPECT_EQ(StateNumber(s, "level"), step.level);
          EXPECT_EQ(StateNumber(s, "cheats"), 0);
          EXPECT_EQ(StateNumber(s, "form"), step.form);
          EXPECT_EQ(StateNumber(s, "transform"), 65535);
          EXPECT_EQ(StateNumber(s, "life"), 3);
        }
        // The forms bought at the stations with the resources picked up.
        EXPECT_FALSE(HoldsItem(state("7-start"), 167));
        EXPECT_TRUE(HoldsItem(state("7-bought"), 167));
        EXPECT_TRUE(HoldsItem(state("12-bought"), 165));
        EXPECT_TRUE(HoldsItem(state("11-bought"), 166));
        // Over the water and over the ridge: the hovercraft afloat, the helijet
        // high over the ridge's crest, the skimmer on its cushion over the water.
        EXPECT_LE(StateNumber(state("7-goal"), "above"), 256);
        EXPECT_GT(StateNumber(state("12-goal"), "above"), 150);
        EXPECT_LT(StateNumber(state("11-goal"), "above"), 600);
      },
      [] {
        // The whole campaign is the longest walk: minutes under the
        // sanitizers, more on a loaded machine.
        WalkRun how;
        how.timeLimitSeconds = 2700;
        return how;
      }());
}

// Up held from level 22's start for 3 s: the way ahead is clear, over the
// pickups and through the gate into level 18, no station docks the buggy on
// the way and nothing is hit.
TEST(WholeGameCampaignTest, Level22sStartDrivesAheadForThreeSecondsWithoutDockingOrACrash) {
  Walk walk = NewGameUnderName("RAC");
  walk.State(1525, "ahead-start");
  walk.Hold(1530, "Up", 150);
  walk.State(1600, "ahead-half").State(1680, "ahead-end");
  RunWalkToGoldens(walk, 1681, [](const fs::path& folder) {
    const auto start = ReadStateFile(folder, "ahead-start");
    const auto half = ReadStateFile(folder, "ahead-half");
    const auto end = ReadStateFile(folder, "ahead-end");
    EXPECT_EQ(StateNumber(start, "level"), 22);
    EXPECT_EQ(StateNumber(half, "level"), 22);
    EXPECT_EQ(StateNumber(half, "hit-points"), databuilder::kSampleVehicleHitPoints);
    EXPECT_GT(StateNumber(half, "speed"), 800);  // rolling, not held on a pad
    EXPECT_EQ(StateNumber(end, "hit-points"), databuilder::kSampleVehicleHitPoints);
    EXPECT_EQ(StateNumber(end, "level"), 18);
  });
}

}  // namespace
