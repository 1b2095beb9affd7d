// Level 18's creatures in the whole game, headless and scripted: a new game
// leaves level 22 with Esc for level 18. There the three birds swoop on the
// vehicle with their trails while it fires; it drives at the wild herd and
// its workers, up the rise where the legged creatures stride, round to the
// blast emplacement and on to the hostile herd, whose creatures die in
// stages. Each shot is its golden, the same bytes in both runs; what the
// frames cannot show (where each creature is and what it does) is read
// from the game's state.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "tests/game/WholeGameWalk.h"

namespace {

using namespace wholegame;

using Creature = StateCreature;

std::vector<Creature> Every(const std::map<std::string, std::string>& state) {
  std::vector<Creature> all = StateCreatures(state, "creatures");
  for (const Creature& c : StateCreatures(state, "others")) all.push_back(c);
  return all;
}

int Count(const std::vector<Creature>& all, int templateId) {
  return static_cast<int>(
      std::count_if(all.begin(), all.end(), [&](const Creature& c) { return c.templateId == templateId; }));
}

// The world wraps at 16 bits: distances are taken as the world takes them.
double Distance(int x0, int z0, int x1, int z1) {
  const auto dx = static_cast<int16_t>(x1 - x0), dz = static_cast<int16_t>(z1 - z0);
  return std::hypot(double(dx), double(dz));
}

TEST(WholeGameCreatureKindsTest, BirdsSwoopLeggedCreaturesStrideAndTheHostileHerdDiesInStages) {
  Walk walk = NewGameUnderName("RAC");
  // Level 22 runs from about frame 1450; Esc leads on to level 18.
  walk.Press(1560, "Esc");
  walk.State(1600, "kinds-start");
  // The birds come for the vehicle at its start; it fires at them.
  walk.Hold(1630, "Z", 60).Shot(1680, "creature-flock").State(1680, "kinds-flock");
  // Ahead past the wild herd and its workers, then right up the rise.
  walk.Hold(1700, "Up", 80).Hold(1700, "Right", 15).Shot(1730, "creature-taming");
  walk.Hold(1800, "Up", 60).Hold(1800, "Right", 30);
  walk.Shot(1850, "creature-legs").State(1850, "kinds-legs");
  // Round to the emplacement, firing as it passes.
  walk.Hold(1860, "Up", 140).Hold(1870, "Right", 40).Hold(1960, "Z", 50);
  walk.Shot(1990, "creature-blast");
  // On round to the hostile herd, firing at it.
  walk.Hold(2010, "Right", 30).Hold(2010, "Up", 130).Hold(2080, "Z", 50);
  walk.Shot(2090, "creature-herd-death").State(2100, "kinds-herd");
  WalkRun how;
  how.prefix = "";
  how.settings = kHintsDoNotPause;
  RunWalkToGoldens(
      walk, 2101,
      [](const fs::path& folder) {
        const auto start = ReadStateFile(folder, "kinds-start");
        EXPECT_EQ(StateNumber(start, "level"), 18);
        // Every kind the level places is there at its start: the wild and
        // the hostile herds, the legged and swaying creatures, the workers,
        // birds, landers, hover, glow and bob turrets and both emplacements.
        const std::vector<Creature> all = Every(start);
        for (const auto& [id, n] : std::vector<std::pair<int, int>>{{33, 3},
                                                                    {34, 3},
                                                                    {106, 1},
                                                                    {107, 1},
                                                                    {108, 1},
                                                                    {109, 1},
                                                                    {117, 1},
                                                                    {118, 1},
                                                                    {40, 2},
                                                                    {60, 3},
                                                                    {42, 2},
                                                                    {61, 1},
                                                                    {62, 2},
                                                                    {63, 1},
                                                                    {64, 1},
                                                                    {65, 1}})
          EXPECT_EQ(Count(all, id), n) << "Creature " << id;
        // What stays where it was placed lies within 3000 of the start (the
        // bob turret in the lake aside; the birds and landers fly at once).
        for (const Creature& c : all)
          if (c.templateId != 63 && c.templateId != 60 && c.templateId != 42) {
            EXPECT_LT(Distance(c.x, c.z, 1200, 800), 3000.0) << c.templateId;
          }
        // Nothing has fired on the vehicle yet.
        EXPECT_EQ(StateNumber(start, "hit-points"), 1000);
        // The birds swoop: at least one has come down on the vehicle from
        // its home 2500 away.
        const auto flock = ReadStateFile(folder, "kinds-flock");
        int near = 0;
        for (const Creature& c : Every(flock)) near += c.templateId == 60 && Distance(c.x, c.z, 1200, 800) < 1500;
        EXPECT_GE(near, 1);
        // The legged creatures stride on the hillside.
        int striding = 0;
        for (const Creature& c : StateCreatures(ReadStateFile(folder, "kinds-legs"), "creatures"))
          striding += (c.templateId >= 106 && c.templateId <= 109) || c.templateId == 117
                          ? c.life == 3 && (c.label == "Wander" || c.label == "Run Away" || c.label == "Going Home")
                          : 0;
        EXPECT_GE(striding, 2);
        // The hostile herd dies in stages: at least one of it is dying.
        int dying = 0;
        for (const Creature& c : StateCreatures(ReadStateFile(folder, "kinds-herd"), "creatures"))
          dying += c.templateId == 34 && c.life < 3 && c.label == "Dying";
        EXPECT_GE(dying, 1);
      },
      how);
}

}  // namespace
