// Level 18's creatures in the whole game, headless and scripted: a new game
// leaves level 22 with Esc for level 18. There the three birds swoop on the
// vehicle with their trails while it fires; ahead a worker walks into a
// creature of the wild herd, which it tames, and the legged creatures stride
// beyond. The vehicle turns
// gently right, round to face the hostile herd behind the start, which runs
// from the rescue lander's breaking; the vehicle fires on the nearest, which
// dies in its stages, while the other lander falls burning beyond the camp.
// It never
// comes near a herd: a full-speed hit on one takes all its hit points.
// Each shot is its golden, the same bytes in both runs; what the frames
// cannot show (where each creature is and what it does) is read from the
// game's state.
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
  // Standing at the start: ahead the nearer worker walks into a herd
  // creature and tames it (at about frame 1623: a puff where the worker
  // was) while the birds come down on the vehicle, which fires at them.
  walk.Shot(1624, "creature-taming").State(1626, "kinds-taming");
  walk.Hold(1630, "Z", 60);
  walk.Shot(1660, "creature-flock").State(1660, "kinds-flock");
  walk.Shot(1700, "creature-legs").State(1700, "kinds-legs");
  // A gentle turn right, three taps of Up, round to face the hostile herd.
  walk.Hold(1700, "Up", 10).Hold(1700, "Right", 90).Hold(1760, "Up", 10).Hold(1820, "Up", 10);
  walk.State(1800, "kinds-blast");
  // Firing on the herd's nearest creature, marked "Hostile", as it runs:
  // it dies. Beyond it the other lander comes down in flames and breaks in
  // smoke.
  walk.Hold(1900, "Z", 80).Shot(1960, "creature-herd-death").State(1990, "kinds-flee");
  walk.Shot(2060, "creature-blast").State(2095, "kinds-herd");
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
        // One worker has tamed a creature of the wild herd: the worker is
        // gone, the creature is of its side (2) and lives; the other two
        // stay wild.
        const auto taming = ReadStateFile(folder, "kinds-taming");
        EXPECT_EQ(Count(Every(taming), 40), 1);
        int wild = 0, tamed = 0;
        for (const LevelObject& o : LevelObjects(taming))
          if (o.templateId == 33 && o.life == 3) {
            tamed += o.side == 2;
            wild += o.side == 0;
          }
        EXPECT_EQ(tamed, 1);
        EXPECT_EQ(wild, 2);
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
        // The hostile herd's creatures, each as it is at the frame.
        const auto hostile = [&](const std::string& name) {
          std::vector<Creature> herd;
          for (const Creature& c : StateCreatures(ReadStateFile(folder, name), "creatures"))
            if (c.templateId == 34) herd.push_back(c);
          return herd;
        };
        const auto dying = [](const std::vector<Creature>& herd) {
          return std::count_if(herd.begin(), herd.end(),
                               [](const Creature& c) { return c.life < 3 && c.label == "Dying"; });
        };
        // The rescue lander has broken near the hostile herd: all three
        // live and run from it. (They once died here of running into each
        // other; kin now take no harm from a touch.)
        const std::vector<Creature> felled = hostile("kinds-blast");
        ASSERT_EQ(felled.size(), 3u);
        EXPECT_EQ(dying(felled), 0);
        EXPECT_EQ(std::count_if(felled.begin(), felled.end(), [](const Creature& c) { return c.life == 3; }), 3);
        // Under the vehicle's fire the nearest dies in its stages (at about
        // frame 1940); of the two out of its reach one still runs, the other
        // heads home.
        const std::vector<Creature> fleeing = hostile("kinds-flee");
        ASSERT_EQ(fleeing.size(), 3u);
        EXPECT_EQ(dying(fleeing), 1);
        EXPECT_EQ(std::count_if(fleeing.begin(), fleeing.end(),
                                [](const Creature& c) { return c.life == 3 && c.label == "Run Away"; }),
                  1);
        // The body stays, dying, where it fell; the other two live on, too
        // far off for the walk's fire.
        const std::vector<Creature> dead = hostile("kinds-herd");
        ASSERT_EQ(dead.size(), 3u);
        EXPECT_EQ(dying(dead), 1);
        EXPECT_EQ(std::count_if(dead.begin(), dead.end(), [](const Creature& c) { return c.life == 3; }), 2);
      },
      how);
}

}  // namespace
