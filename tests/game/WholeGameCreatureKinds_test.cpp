// Level 18's creatures in the whole game, headless and scripted: a new game
// under the hidden name of the item cheats takes every item on level 22 and
// leaves it with Esc for level 18, where the vehicle picks the laser. Ahead a
// worker walks into a creature of the wild herd, which it tames, while the
// legged creatures stride on the rise and the birds swoop (the birds are the
// flock walk's; none is checked here). The vehicle turns right round to the
// hostile herd behind the start and drives west past it: its fire fells the
// nearest while its kin run, stopped it fells the next, and the lock moves
// to a marked drop one of them leaves; turning after the last as it runs, it
// fells that too. Then the vehicle turns south to the blast emplacement,
// stops short of it and fires until it blasts, smokes and leaves its wreck
// under a column of smoke. Each shot is its golden, the same bytes in both
// runs; what the frames cannot show (where each creature is and what it
// does, the pickups the deaths leave) is read from the game's state.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "SampleVehicle.h"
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

TEST(WholeGameCreatureKindsTest, AWorkerTamesLeggedCreaturesStrideTheHostileHerdAndTheEmplacementDie) {
  Walk walk = NewGameWithEveryItem();
  walk.Press(1680, "Esc");
  // From here on the frames count from level 18's start.
  walk.WaitForLevel(1683, 18);
  walk.State(0, "kinds-start");
  // F3: the laser's turret rises (about 2 s). Standing at the start: ahead
  // the nearer worker walks into a herd creature and tames it (at frame
  // 61: a puff where the worker was).
  walk.Press(1, "F3");
  walk.Shot(62, "creature-taming").State(64, "kinds-taming");
  // A gentle turn right, Up tapped every 60 frames, round to face the
  // hostile herd behind the start.
  walk.Hold(63, "Up", 10).Hold(63, "Right", 90);
  walk.Hold(123, "Up", 10).Hold(183, "Up", 10);
  // The legged creatures stride on the rise. Z at 95 fires the laser into
  // the swooping birds; the frames after are timed on it.
  walk.Shot(90, "creature-legs").State(90, "kinds-legs");
  walk.Hold(95, "Z", 25);
  // A touch of Left and on west past the hostile herd, which runs: the
  // laser fells the nearest (about frame 278) while its kin run on.
  walk.Hold(200, "Left", 30).Hold(200, "Up", 95).Hold(250, "Z", 50);
  walk.State(300, "kinds-flee");
  // Down, Right round to the north: stopped, the laser fells the next
  // (about frame 357); then the lock moves on to a marked drop.
  walk.Hold(295, "Down", 20).Hold(310, "Right", 35).Hold(335, "Z", 40);
  walk.Shot(370, "creature-herd-death").State(370, "kinds-herd");
  walk.State(420, "kinds-drop");
  // Right round after the last as it runs east, and the laser fells it
  // (about frame 457).
  walk.Hold(395, "Right", 60).Hold(395, "Up", 20).Hold(440, "Z", 35);
  // Right on round to the south, towards the emplacement; Down stops the
  // vehicle about 1190 short of it, and the laser, rested, fells it (about
  // frame 695). Its wreck and the smoke column follow; the vehicle stays
  // unhurt.
  walk.Hold(505, "Right", 49).Hold(505, "Up", 30).Hold(575, "Down", 20).Hold(600, "Z", 120);
  walk.State(660, "kinds-blast-aim");
  walk.Shot(880, "creature-blast").State(880, "kinds-blast");
  WalkRun how;
  how.prefix = "";
  how.settings = kHintsDoNotPause;
  RunWalkToGoldens(
      walk, 2600,
      [](const fs::path& folder) {
        const auto state = [&](const std::string& name) { return ReadStateFile(folder, name); };
        const auto start = state("kinds-start");
        EXPECT_EQ(StateNumber(start, "level"), 18);
        // The laser came with level 22's items.
        EXPECT_TRUE(HoldsItem(start, 152));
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
            EXPECT_LT(WorldDistance(c.x, c.z, 1200, 800), 3000.0) << c.templateId;
          }
        // Nothing has fired on the vehicle yet.
        EXPECT_EQ(StateNumber(start, "hit-points"), databuilder::kSampleVehicleHitPoints);
        // The level's own objects of a template, as the state has them.
        const auto of = [](const std::map<std::string, std::string>& s, int templateId) {
          std::vector<LevelObject> out;
          for (const LevelObject& o : LevelObjects(s))
            if (o.templateId == templateId) out.push_back(o);
          return out;
        };
        // One worker has tamed a creature of the wild herd: the worker is
        // gone, the creature is of its side (2) and lives; the other two
        // stay wild. The laser is the gun now.
        const auto taming = state("kinds-taming");
        EXPECT_EQ(StateNumber(taming, "weapon"), 2);
        EXPECT_EQ(Count(Every(taming), 40), 1);
        int wild = 0, tamed = 0;
        for (const LevelObject& o : of(taming, 33))
          if (o.life == 3) {
            tamed += o.side == 2;
            wild += o.side == 0;
          }
        EXPECT_EQ(tamed, 1);
        EXPECT_EQ(wild, 2);
        // The legged creatures stride on the hillside.
        int striding = 0;
        for (const Creature& c : StateCreatures(state("kinds-legs"), "creatures"))
          striding += (c.templateId >= 106 && c.templateId <= 109) || c.templateId == 117
                          ? c.life == 3 && (c.label == "Wander" || c.label == "Run Away" || c.label == "Going Home")
                          : 0;
        EXPECT_GE(striding, 2);
        // The hostile herd's creatures, each as it is at the frame.
        const auto hostile = [&](const std::string& name) {
          std::vector<Creature> herd;
          for (const Creature& c : StateCreatures(state(name), "creatures"))
            if (c.templateId == 34) herd.push_back(c);
          return herd;
        };
        const auto count = [](const std::vector<Creature>& herd, int life, const char* label) {
          return std::count_if(herd.begin(), herd.end(),
                               [&](const Creature& c) { return c.life == life && c.label == label; });
        };
        // Under the laser the nearest dies in its stages while its kin run.
        const std::vector<Creature> fleeing = hostile("kinds-flee");
        ASSERT_EQ(fleeing.size(), 3u);
        EXPECT_EQ(count(fleeing, 1, "Dying"), 1);
        EXPECT_EQ(count(fleeing, 3, "Run Away"), 2);
        // One of the drops the dead leave, a side-18 body marked hostile,
        // takes the lock.
        EXPECT_EQ(StateNumber(state("kinds-drop"), "lock-template"), 84);
        // Two lie dying where they fell; the third still runs under fire.
        const auto herd = state("kinds-herd");
        const std::vector<Creature> dead = hostile("kinds-herd");
        ASSERT_EQ(dead.size(), 3u);
        EXPECT_EQ(count(dead, 1, "Dying"), 2);
        EXPECT_EQ(count(dead, 3, "Run Away"), 1);
        EXPECT_EQ(StateNumber(herd, "lock-template"), 34);
        // The vehicle stands before the emplacement, locked on it, as it
        // still lives; then it is felled and lies dying as its wreck.
        const auto aim = state("kinds-blast-aim");
        EXPECT_EQ(StateNumber(aim, "lock-template"), 64);
        ASSERT_EQ(of(aim, 64).size(), 1u);
        EXPECT_EQ(of(aim, 64)[0].life, 3);
        const auto blast = state("kinds-blast");
        ASSERT_EQ(of(blast, 64).size(), 1u);
        EXPECT_EQ(of(blast, 64)[0].life, 1);
        EXPECT_EQ(StateNumber(blast, "hit-points"), databuilder::kSampleVehicleHitPoints);
        // Each of the hostile herd, lying in its death, has dropped its
        // three pickups 256 ahead of it, the forward axis turned a third of
        // a turn about the world z axis after each: all three at the same z
        // offset, their x offsets summing to nothing (rounding aside).
        const std::vector<StatePickup> drops = StatePickupsOf(blast, 131, 500);
        const std::vector<Creature> lying = hostile("kinds-blast");
        ASSERT_EQ(lying.size(), 3u);
        for (const Creature& c : lying) {
          SCOPED_TRACE(std::to_string(c.x) + " " + std::to_string(c.z));
          EXPECT_EQ(c.label, "Dying");
          std::vector<StatePickup> around;
          for (const StatePickup& p : drops)
            if (WorldDistance(c.x, c.z, p.x, p.z) <= 257.0) around.push_back(p);
          ASSERT_EQ(around.size(), 3u);
          int sumX = 0;
          for (const StatePickup& p : around) {
            EXPECT_EQ(p.z, around[0].z);
            sumX += static_cast<int16_t>(p.x - c.x);
          }
          EXPECT_LE(std::abs(sumX), 3);
          EXPECT_NE(around[0].x, around[1].x);
          EXPECT_NE(around[1].x, around[2].x);
        }
      },
      how);
}

}  // namespace
