// The scripted levels in the whole game, headless and scripted: under "PASS
// ON THE WALNUT" (the level cheats) the cheat menu's level select starts
// level 20, the scripted road, and level 21, the scripted sequence. On the
// road the barrel rolling down it dies at the beam barrier while the vehicle
// waits by the timer trigger for its hint; it drives on through the
// pass-through and reward gates, the reward gate's signal removes the
// barrier, whose item the player then holds and which opens the friendly
// dome ahead; past it the turret and the two flyers come for the vehicle and
// fire. Level 21 plays its sequence to its end with the
// vehicle standing: along its route, on its attack group, the destroy group
// going, the final group waking, then the results and level 18. Each shot
// is its golden, the same bytes in both runs; what the frames cannot show
// is read from the game's state.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/game/WholeGameWalk.h"

namespace {

using namespace wholegame;

// The level object of that index and template still in the world, alive.
bool Alive(const std::map<std::string, std::string>& state, int index, int templateId) {
  for (const LevelObject& o : LevelObjects(state))
    if (o.index == index && o.templateId == templateId) return o.life == 3;
  return false;
}

// The side-18 shots of the level so far (the state's second figure).
int Side18Shots(const std::map<std::string, std::string>& state) {
  std::istringstream in(state.at("shots"));
  int player = 0, side18 = -1;
  in >> player >> side18;
  return side18;
}

// Under "PASS ON THE WALNUT", Enter answers level 22's first hint, Tab and
// the options menu's sixth entry open the cheats, Left from level 2 the
// times given reaches the level, which Enter starts at about frame 1690.
Walk LevelSelect(int lefts) {
  Walk walk = NewGameUnderHiddenName("PASS ON THE WALNUT");
  walk.Press(1490, "Enter");
  walk.Press(1500, "Tab");
  for (int i = 0; i < 5; ++i) walk.Press(1530 + 10 * i, "Down");
  walk.Press(1580, "Enter");
  for (int i = 0; i < lefts; ++i) walk.Press(1600 + 10 * i, "Left");
  walk.Press(1680, "Enter");
  return walk;
}

// Level 20's objects by level index (tools/SampleScripted.cpp): the
// barrier (Creature 79) and the barrel (68) rolling into it.
constexpr int kBarrierIndex = 3, kBarrierTemplate = 79, kBarrelIndex = 6, kBarrelTemplate = 68;
constexpr int kBarrierItem = 122;

TEST(WholeGameScriptedTest, RunAOnTheScriptedRoadTheHintTheGatesTheBarrierAndItsItemTheDomeTheGuards) {
  Walk walk = LevelSelect(5);
  // Up from the start point, a touch right onto the road and back, then
  // braking by the timer trigger: 3 s there bring its hint, which Enter
  // answers.
  walk.Hold(1700, "Up", 90).Hold(1720, "Right", 15).Hold(1775, "Left", 15).Hold(1790, "Down", 22);
  walk.State(1760, "scripted-road-start");
  walk.Shot(2000, "scripted-road-timer-hint");
  walk.Press(2010, "Enter");
  // On along the road: the gates, the barrier gone at the reward gate's
  // signal, the dome opening to its item, then the guards; Enter answers
  // the hint of the first hostile lock.
  walk.Hold(2020, "Up", 440);
  walk.Shot(2060, "scripted-road-gates").State(2060, "scripted-road-gates");
  walk.Shot(2100, "scripted-road-dome-ahead").State(2100, "scripted-road-barrier-gone");
  walk.Shot(2180, "scripted-road-inside-the-dome");
  walk.Shot(2300, "scripted-road-guards-near");
  walk.Press(2330, "Enter");
  walk.Shot(2360, "scripted-road-turret-flyers").State(2380, "scripted-road-guards");
  WalkRun how;
  how.prefix = "";
  RunWalkToGoldens(
      walk, 2381,
      [](const fs::path& folder) {
        const auto state = [&](const char* name) { return ReadStateFile(folder, name); };
        const auto start = state("scripted-road-start");
        EXPECT_EQ(StateNumber(start, "level"), 20);
        EXPECT_TRUE(Alive(start, kBarrierIndex, kBarrierTemplate));
        EXPECT_FALSE(HoldsItem(start, kBarrierItem));
        // The barrel rolled into the beam and died there; the barrier
        // stands until the reward gate is passed.
        const auto gates = state("scripted-road-gates");
        EXPECT_FALSE(Alive(gates, kBarrelIndex, kBarrelTemplate));
        EXPECT_TRUE(Alive(gates, kBarrierIndex, kBarrierTemplate));
        // Past the reward gate: the barrier went at its signal and its item
        // is the player's to hold, whole.
        const auto gone = state("scripted-road-barrier-gone");
        EXPECT_FALSE(Alive(gone, kBarrierIndex, kBarrierTemplate));
        EXPECT_TRUE(HoldsItem(gone, kBarrierItem));
        EXPECT_EQ(StateNumber(gone, "hit-points"), 1000);
        // The item opened the dome: the vehicle is through it, where the
        // turret and the flyers fire on it.
        const auto guards = state("scripted-road-guards");
        std::istringstream at(guards.at("position"));
        int x = 0;
        at >> x;
        EXPECT_GT(x, 6500);
        EXPECT_GT(Side18Shots(guards), 0);
        EXPECT_LT(StateNumber(guards, "hit-points"), 1000);
      },
      how);
}

TEST(WholeGameScriptedTest, RunBLevel21PlaysItsSequenceToTheResultsAndLevel18) {
  Walk walk = LevelSelect(4);
  walk.Shot(1800, "scripted-sequence-route").State(1800, "scripted-sequence-route");
  walk.Shot(2300, "scripted-sequence-attack");
  walk.State(3800, "scripted-sequence-before-destroy");
  walk.Shot(4000, "scripted-sequence-destroy").State(4300, "scripted-sequence-destroyed");
  walk.Shot(4500, "scripted-sequence-final");
  walk.Shot(4900, "scripted-sequence-results").State(4900, "scripted-sequence-results");
  walk.Press(5000, "Space");
  walk.State(5400, "scripted-sequence-level-18");
  WalkRun how;
  how.prefix = "";
  RunWalkToGoldens(
      walk, 5401,
      [](const fs::path& folder) {
        const auto state = [&](const char* name) { return ReadStateFile(folder, name); };
        EXPECT_EQ(StateNumber(state("scripted-sequence-route"), "level"), 21);
        // The destroy group, three bodies (Creature 3) at level indices 13
        // to 15, goes one by one.
        const auto before = state("scripted-sequence-before-destroy");
        const auto after = state("scripted-sequence-destroyed");
        for (int index : {13, 14, 15}) {
          EXPECT_TRUE(Alive(before, index, 3)) << index;
          EXPECT_FALSE(Alive(after, index, 3)) << index;
        }
        EXPECT_EQ(StateNumber(state("scripted-sequence-level-18"), "level"), 18);
      },
      how);
}

}  // namespace
