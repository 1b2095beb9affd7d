// The level screens in the whole game, headless and scripted at 640 x 480
// through the sample campaign: a new game under the name DORVISH, level 22
// (no briefing) left with Esc for level 18 and its hint's box; Left Alt+N
// there ends the level on its results (a second in, then every page at
// once), S saves (Text 166 blinking, then 807) and Space leaves (Text 354
// over the shrinking map, then the loading page). Level 19's briefing plays:
// the panel menu, the map, the first line and the markers, the flight with
// the feed's static and "Camera disabled", the gate with the feed back and
// the gate's model out of the fog, the closing lines; Enter on the panel's
// Start fades in the start caption and level 19 runs. M opens the map page
// (Right held scrolls it, Insert held zooms in); Esc leaves it; Up held
// drives through the gate, which ends the campaign on the credits with the
// player's name and their later rows; Space goes back to the front end.
// Each shot is its golden, the same bytes in both runs.
#include <gtest/gtest.h>

#include <string>

#include "tests/game/WholeGameWalk.h"

namespace {

using namespace wholegame;

TEST(WholeGameLevelScreensTest, TheCampaignWalksThroughTheResultsTheBriefingTheMapPageAndTheCredits) {
  Walk walk = NewGameUnderName("DORVISH");
  // Level 22 runs from about frame 1450; Esc leads on to level 18.
  walk.Press(1560, "Esc").Shot(1680, "level-screens-level-18-hint");
  // Level 18's results.
  walk.Hold(1700, "Alt", 6).Press(1702, "N");
  walk.Shot(1756, "level-screens-results-18");
  walk.Press(1770, "Space").Shot(1790, "level-screens-results-18-all-pages");
  walk.Press(1800, "S").Shot(1810, "level-screens-results-saving").Shot(1900, "level-screens-results-saved");
  walk.Press(1950, "Space").Shot(1960, "level-screens-results-leaving").Shot(2000, "level-screens-loading-19");
  // Level 19's briefing, from about frame 2024.
  walk.Shot(2100, "level-screens-intro-panel").Shot(2224, "level-screens-intro-map-line-markers");
  walk.Shot(2840, "level-screens-intro-in-flight").Shot(3720, "level-screens-intro-at-the-gate");
  walk.Shot(4700, "level-screens-intro-closing-lines");
  // The closing lines' nudge has moved the panel's selection to Start.
  walk.Press(4740, "Enter").Shot(4800, "level-screens-intro-start-caption");
  walk.Shot(4890, "level-screens-level-19");
  walk.Press(4900, "M").Shot(4910, "level-screens-map-page");
  walk.Hold(4930, "Right", 30).Shot(4962, "level-screens-map-page-scrolled");
  walk.Hold(4970, "Insert", 30).Shot(5010, "level-screens-map-page-zoomed");
  walk.Press(5020, "Esc");
  walk.Hold(5050, "Up", 450);
  walk.Shot(5400, "level-screens-credits-name").Shot(5900, "level-screens-credits-later-rows");
  walk.Press(6000, "Space").Shot(6100, "level-screens-front-end");
  RunWalkToGoldens(walk, 6101, {}, WalkRun{"game-", kSettings640x480});
}

// At 800 x 600, a first start's display size, and through the 3D device at
// both sizes: level 18's results a second in and with every page at once,
// their speakers between the right-aligned text and the display's right
// edge, over the turning map picture, as the software renderer has them.
TEST(WholeGameLevelScreensTest, TheResultsPagesAndTheirSpeakersStandInsideTheFrameAt640x480And800x600) {
  static const int kFieldBits565[3] = {5, 6, 5};
  struct Case {
    std::string size;  // of the shots' names
    WalkRun how;
    bool firstPage;  // also the shot a second in (the software one at 640 x 480 is the walk's above)
  };
  const Case cases[] = {
      {"-800", {"game-", ""}, false},
      {"", {"game-d3d-", kSettings640x480, kLlvmpipe, &kFieldBits565}, true},
      {"-800", {"game-d3d-", "", kLlvmpipe, &kFieldBits565}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how.prefix + c.size);
    Walk walk = NewGameUnderName("DORVISH");
    walk.Press(1560, "Esc");
    walk.Hold(1700, "Alt", 6).Press(1702, "N");
    if (c.firstPage) walk.Shot(1756, "level-screens-results-18" + c.size);
    walk.Press(1770, "Space").Shot(1790, "level-screens-results-18-all-pages" + c.size);
    RunWalkToGoldens(walk, 1791, {}, c.how);
  }
}

}  // namespace
