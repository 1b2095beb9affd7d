// The score overlay of network sessions over the sample set's kit: the
// order of the rows, the line's wrap, the team blocks of the full table,
// and the overlay alone drawn into a small frame.
#include "game/frontend/ScoreOverlay.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "DataBuilder.h"
#include "SampleSet.h"
#include "game/base/GameClock.h"
#include "game/base/LevelDraw.h"
#include "game/base/Settings.h"
#include "game/objects/SessionScores.h"
#include "game/objects/SessionState.h"
#include "game/objects/Side.h"
#include "game/resources/GameResources.h"
#include "kit/Windows/Display/Display.h"
#include "kit/Windows/Graph2D/Renderer.h"
#include "kit/Windows/Net/Net.h"
#include "kit/core/App.h"
#include "kit/core/Catch.h"
#include "kit/core/Preload.h"
#include "support/Frame.h"
#include "support/TestSupport.h"

namespace {

constexpr uint32_t kWidth = 640, kHeight = 480;

class ScoreOverlayTest : public testsupport::TempFolderTest {
 protected:
  void SetUp() override {
    Settings_ResetForTest();
    ASSERT_EQ(GameResources_Install(), nullptr);
    AppDataDirectory = SampleFolder().c_str();
    ASSERT_STATUS(PreloadModule_Open(), 0);
    ASSERT_EQ(Catch_Try([] { Preload_LoadOverlay(0); }), nullptr);
    const RendererParams params{&frame.display, 16, 0, 0};
    ASSERT_STATUS(Catch_Try([&] { renderer = Graph2D_CreateRenderer(params); }), 0);
    display.renderer = renderer;
    ASSERT_EQ(Sides_Create(), nullptr);
    MpScores_Reset();
    GameClock.ticks = 0;
  }
  void TearDown() override {
    MpScores_Reset();
    for (uint32_t s = 0; s < 17; ++s) {
      MpPlayerPresent[s] = 0;
      MpPlayerTeam[s] = 0;
      std::memset(MpPlayerName[s], 0, sizeof MpPlayerName[s]);
      std::memset(MpPlayerInitials[s], 0, sizeof MpPlayerInitials[s]);
    }
    Sides_Destroy();
    display.renderer = nullptr;
    Graph2D_DeleteRenderer(renderer);
    PreloadModule_Close();
    AppDataDirectory = "";
    GameClock.ticks = 0;
    NetIsHost = 0;
    Settings_ResetForTest();
  }
  static const std::string& SampleFolder() {
    static const std::string folder =
        (std::filesystem::temp_directory_path() / ("zoltaric-overlay-" + std::to_string(getpid()))).string();
    if (!std::filesystem::exists(folder)) databuilder::WriteSampleSet(folder);
    return folder;
  }
  static void TearDownTestSuite() { std::filesystem::remove_all(SampleFolder()); }

  static void Join(uint32_t slot, const char* name, const char* initials, uint16_t score, uint32_t side = 1) {
    MpPlayerPresent[slot] = 1;
    MpPlayerTeam[slot] = side;
    std::strncpy(MpPlayerName[slot], name, sizeof MpPlayerName[slot] - 1);
    // Initials fill all six bytes, unended, as a machine may send them.
    std::memcpy(MpPlayerInitials[slot], initials, std::min(std::strlen(initials), sizeof MpPlayerInitials[slot]));
    MpScores[slot] = {uint16_t(slot), 1, score};
  }
  int32_t Table(bool compact, int32_t team, int32_t x, int32_t y, int32_t step, int32_t row) {
    return ScoreOverlay_DrawTable(&display, *renderer, compact, team, x, y, step, row);
  }

  testsupport::TestFrame frame{kWidth, kHeight, platform::PixelFormat::Rgb555};
  Display display{DisplaySettings{kWidth, kHeight, 0, 16, 0, 0, 2, 0, 0, 0, 0}};
  Renderer* renderer = nullptr;
};

TEST_F(ScoreOverlayTest, RowsGoByScoreEqualScoresInPlayerOrder) {
  Join(7, "Seven", "SEV", 300);
  Join(2, "Two", "TWO", 100);
  Join(4, "Four", "FOU", 300);
  Join(9, "Nine", "NIN", 900);
  Join(12, "Twelve", "TWE", 100);
  uint32_t order[16];
  ASSERT_EQ(ScoreOverlay_Order(order), 5u);
  EXPECT_EQ(std::vector<uint32_t>(order, order + 5), (std::vector<uint32_t>{9, 4, 7, 2, 12}));
}

TEST_F(ScoreOverlayTest, ACompactLineWrapsIntoANewStripPastTheLastFourLetters) {
  for (uint32_t s = 1; s <= 16; ++s) Join(s, "Player", "ABCDEF", 0);
  const int32_t step = 30 * int32_t(kWidth) / 256, row = 4 * int32_t(kHeight) / 100;
  const int32_t start = 8 * int32_t(kWidth) / 100;
  // Each wrap starts again at the line's start: count the cells a line holds.
  const int32_t limit = int32_t(kWidth) - LevelTextWidth("MMMM");
  ASSERT_GT(limit, start);
  int32_t wraps = 0;
  for (int32_t i = 0, x = start; i < 16; ++i, x += step)
    if (x > limit) ++wraps, x = start;
  ASSERT_GT(wraps, 0);
  EXPECT_EQ(Table(true, 0, start, 7, step, row), 7 + wraps * row);
}

TEST_F(ScoreOverlayTest, TheFullTableListsEachTeamUnderItsHeaderAndNoTeamLast) {
  MpTeamGame = 1;
  Join(1, "Ann", "ANN", 50, 3);
  Join(2, "Bob", "BOB", 80, 2);
  Join(3, "Cy", "CY", 10, 3);
  Join(5, "Dee", "DEE", 5, 1);
  const int32_t row = 9;
  // Team 2: header and one row; team 3: header and two; team 4: none.
  EXPECT_EQ(Table(false, 2, 160, 20, 0, row), 20 + 3 * row);
  EXPECT_EQ(Table(false, 3, 160, 20, 0, row), 20 + 4 * row);
  EXPECT_EQ(Table(false, 4, 160, 20, 0, row), 20);
  EXPECT_EQ(Table(false, 1, 160, 20, 0, row), 20 + 3 * row);
  // A team number the table has no name or colour for draws its players
  // in white and takes no header of a side.
  MpPlayerTeam[5] = 40;
  EXPECT_EQ(Table(false, 40, 160, 20, 0, row), 20 + 3 * row);
}

// A winning side, a player's team or a game type the tables have no entry
// for reads nothing past them: the banner's team line is left out, as for
// the no-team side, and every game type draws.
TEST_F(ScoreOverlayTest, NumbersBeyondTheTablesDrawNothingOfTheirs) {
  MpTeamGame = 1;
  MpGameOver = 1;
  GameClock.ticks = 50;
  Join(1, "Ann", "ANN", 10, 40);
  Join(2, "Bob", "BOB", 20, 3);
  const auto draw = [&](uint32_t winner) {
    MpWinningTeam = winner;
    frame.FillWords(0);
    ScoreOverlay_Draw(&display, *renderer, true);
    return frame.Words();
  };
  const std::vector<uint16_t> noTeam = draw(1);
  EXPECT_EQ(draw(1000), noTeam);
  EXPECT_EQ(draw(0xFFFFFFFFu), noTeam);
  for (int32_t type = 0; type <= 7; ++type) {
    Settings_Word(kSettingGameType) = type;
    draw(1000);
  }
}

// Game type 0 with teams, the host's view, scores held, the game won by
// team 3 and the banner's second up: the strip with the initials, the panel
// with both teams' blocks and the players of no team, the banner's lines.
TEST_F(ScoreOverlayTest, TheCaptureGameOverlay) {
  Settings_Word(kSettingGameType) = 0;
  NetIsHost = 1;
  MpTeamGame = 1;
  MpGameOver = 1;
  MpWinningTeam = 3;
  Join(1, "Ann", "ANN", 1000, 3);
  Join(2, "Bob", "BOB", 400, 2);
  Join(3, "Cy", "CYRUS1", 250, 3);
  Join(4, "Dee", "DEE", 0, 1);
  SideTable[3]->counters[0] = 1;
  SideTable[3]->counters[2] = 1000;
  GameClock.ticks = 50;  // an odd second: the banner shows
  frame.FillWords(0x2108);
  ScoreOverlay_Draw(&display, *renderer, true);
  const std::vector<uint16_t> first = frame.Words();
  frame.Save("score-overlay-capture");
  EXPECT_TRUE(testsupport::MatchesGolden(frame, "score-overlay-capture"));
  frame.FillWords(0x2108);
  ScoreOverlay_Draw(&display, *renderer, true);
  EXPECT_TRUE(testsupport::FramesEqual(first, frame.Words(), frame.RowWords()));
  // An even second: no banner, so the frame differs.
  GameClock.ticks = 100;
  frame.FillWords(0x2108);
  ScoreOverlay_Draw(&display, *renderer, true);
  EXPECT_NE(first, frame.Words());
}

// The points game without teams, scores not held: the strip alone.
TEST_F(ScoreOverlayTest, ThePointsGameStrip) {
  Settings_Word(kSettingGameType) = 2;
  Join(1, "Ann", "ANN", 120);
  Join(6, "Eve", "EVE", 300);
  frame.FillWords(0x2108);
  ScoreOverlay_Draw(&display, *renderer, false);
  frame.Save("score-overlay-strip");
  EXPECT_TRUE(testsupport::MatchesGolden(frame, "score-overlay-strip"));
}

}  // namespace
