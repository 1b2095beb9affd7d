// Level 18's worker that brings what it learnt, in the whole game, headless
// and scripted: a new game leaves level 22 with Esc for level 18 holding
// only the items a new game has, so a body of side 0 ahead-left of the
// start carries an item the player lacks. The vehicle stands at the start.
// The worker beside the body examines it (about 4 s), then walks to the
// vehicle and into it: the vehicle collects it, it rides in the hold, and
// the item it learnt of (the tow hook) is introduced in the message box.
// Each shot is its golden, the same bytes in both runs; where the worker
// stands and what the player holds are read from the game's state.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/game/WholeGameWalk.h"

namespace {

using namespace wholegame;

// The body the worker examines and the worker's template.
constexpr int kBodyX = 1500, kBodyZ = 600, kWorkerTemplate = 40, kBodyItem = 54;

// The worker in the state's "others" line, if it is there.
std::optional<StateCreature> Worker(const std::map<std::string, std::string>& state) {
  for (const StateCreature& c : StateCreatures(state, "others"))
    if (c.templateId == kWorkerTemplate) return c;
  return std::nullopt;
}

TEST(WholeGameCreatureWorkerTest, AWorkerExaminesTheBodyThenWalksIntoTheStandingVehicle) {
  Walk walk = NewGameUnderName("RAC");
  walk.Press(1560, "Esc");
  // From here on the frames count from level 18's start. The herd's worker
  // tames a creature (about frame 61) and is gone; the other examines the
  // body from about frame 60 to 210, then walks to the vehicle, which
  // collects it at about frame 465; the message box slides in from about
  // 480 and reads "Scout: Tow hook" by 510.
  walk.WaitForLevel(1563, 18);
  walk.State(0, "worker-start");
  walk.Shot(160, "creature-worker-body").State(160, "worker-examines");
  walk.Shot(480, "creature-worker-brings").State(490, "worker-brought");
  walk.Shot(520, "creature-worker-message").State(520, "worker-message");
  WalkRun how;
  how.prefix = "";
  how.settings = kHintsDoNotPause;
  RunWalkToGoldens(
      walk, 2100,
      [](const fs::path& folder) {
        const auto start = ReadStateFile(folder, "worker-start");
        EXPECT_EQ(StateNumber(start, "level"), 18);
        EXPECT_FALSE(HoldsItem(start, kBodyItem));
        // Examining: the worker stands by the body, within its research
        // distance (288 and the body's scale), and the body lives.
        const auto examines = ReadStateFile(folder, "worker-examines");
        const std::optional<StateCreature> worker = Worker(examines);
        ASSERT_TRUE(worker);
        EXPECT_LT(std::hypot(double(worker->x - kBodyX), double(worker->z - kBodyZ)), 450.0);
        bool bodyLives = false;
        for (const LevelObject& o : LevelObjects(examines)) bodyLives |= o.templateId == 2 && o.life == 3;
        EXPECT_TRUE(bodyLives);
        // Brought: the worker rides in the vehicle, which stands where it
        // started.
        const auto brought = ReadStateFile(folder, "worker-brought");
        const std::optional<StateCreature> held = Worker(brought);
        ASSERT_TRUE(held);
        EXPECT_EQ(held->x, 1200);
        EXPECT_EQ(held->z, 800);
        EXPECT_EQ(held->life, 3);
        // What it brings is news, not an item: the player knows of the tow
        // hook (the message box's shot) but still does not hold it, and the
        // worker still rides in the hold.
        const auto told = ReadStateFile(folder, "worker-message");
        EXPECT_FALSE(HoldsItem(told, kBodyItem));
        const std::optional<StateCreature> riding = Worker(told);
        ASSERT_TRUE(riding);
        EXPECT_EQ(riding->x, 1200);
        EXPECT_EQ(riding->z, 800);
      },
      how);
}

}  // namespace
