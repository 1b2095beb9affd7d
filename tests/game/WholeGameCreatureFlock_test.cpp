// Level 18's birds in the whole game, headless and scripted: a new game
// under the hidden name of the item cheats takes every item on level 22 and
// leaves it with Esc for level 18, where the vehicle picks the laser. The
// three birds come down from their home over the rise and swoop on west of
// the start with their trails. The vehicle swings right and drives west
// under their way, while the laser brings down the westmost as it passes.
// The lock then holds another bird ahead; the vehicle turns right after the
// flock, and the shot bird dives smoking ahead of it into the ground, clear
// of the two that fly on: its crash bursts into flames there, in frame. Each
// shot is its golden, the same bytes in both runs; what the frames cannot
// show (which bird is dying, the pickup its crash leaves and that it is
// gone) is read from the game's state.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "SampleVehicle.h"
#include "tests/game/WholeGameWalk.h"

namespace {

using namespace wholegame;

constexpr int kBird = 60;

// The level's birds still in the world, as the state has them.
std::vector<LevelObject> Birds(const std::map<std::string, std::string>& state) {
  std::vector<LevelObject> out;
  for (const LevelObject& o : LevelObjects(state))
    if (o.templateId == kBird) out.push_back(o);
  return out;
}

int WithLife(const std::vector<LevelObject>& birds, int life) {
  return static_cast<int>(
      std::count_if(birds.begin(), birds.end(), [&](const LevelObject& o) { return o.life == life; }));
}

// The crash's pickups: item 131, amount 500.
std::vector<StatePickup> CrashPickups(const std::map<std::string, std::string>& state) {
  return StatePickupsOf(state, 131, 500);
}

TEST(WholeGameCreatureFlockTest, BirdsSwoopAndOneShotDownCrashesInFlamesAhead) {
  Walk walk = NewGameWithEveryItem();
  walk.Press(1680, "Esc");
  // From here on the frames count from level 18's start.
  walk.WaitForLevel(1683, 18);
  walk.State(0, "flock-start");
  // F3: the laser's turret rises. On at once, swinging right to face
  // west, towards the birds' way.
  walk.Press(1, "F3");
  walk.Hold(1, "Up", 145).Hold(1, "Right", 40);
  // Ahead the birds swoop on, their trails behind them.
  walk.Shot(90, "creature-flock");
  // The laser brings down the westmost as they pass ahead (at about frame
  // 108): it dives smoking.
  walk.Hold(64, "Z", 49);
  walk.State(112, "flock-shot-down");
  // Right after the flock, Down to stop; on the way the lock holds a bird
  // still flying ahead.
  walk.Hold(115, "Right", 45).Hold(146, "Down", 20);
  walk.State(125, "flock-lock");
  // The dying bird dives ahead, smoking, its trail behind it, and into the
  // ground (at about frame 144), some 280 from the nearest of the others:
  // a burst, flames, a pickup where it hit.
  walk.Shot(141, "creature-flock-dive").State(142, "flock-diving");
  walk.Shot(148, "creature-flock-crash").State(148, "flock-crashed");
  WalkRun how;
  how.prefix = "";
  how.settings = kHintsDoNotPause;
  RunWalkToGoldens(
      walk, 1860,
      [](const fs::path& folder) {
        const auto state = [&](const std::string& name) { return ReadStateFile(folder, name); };
        const auto start = state("flock-start");
        EXPECT_EQ(StateNumber(start, "level"), 18);
        // The laser came with level 22's items.
        EXPECT_TRUE(HoldsItem(start, 152));
        const std::vector<LevelObject> home = Birds(start);
        ASSERT_EQ(home.size(), 3u);
        EXPECT_EQ(WithLife(home, 3), 3);
        // Shot down, one bird dives dying; the other two fly. No crash yet:
        // no pickup of the crash lies anywhere.
        const std::vector<LevelObject> hit = Birds(state("flock-shot-down"));
        ASSERT_EQ(hit.size(), 3u);
        EXPECT_EQ(WithLife(hit, 1), 1);
        EXPECT_EQ(WithLife(hit, 3), 2);
        EXPECT_TRUE(CrashPickups(state("flock-shot-down")).empty());
        // The lock holds a bird that still flies, near the vehicle.
        const auto lock = state("flock-lock");
        EXPECT_EQ(StateNumber(lock, "lock-template"), kBird);
        std::istringstream at(lock.at("position"));
        int vx = 0, vy = 0, vz = 0;
        at >> vx >> vy >> vz;
        int near = 0;
        for (const StateCreature& c : StateCreatures(lock, "others"))
          near += c.templateId == kBird && c.life == 3 && WorldDistance(c.x, c.z, vx, vz) < 1500;
        EXPECT_GE(near, 1);
        // The dive lasts: still dying, still in the air, at frame 142.
        const auto diving = state("flock-diving");
        EXPECT_EQ(WithLife(Birds(diving), 1), 1);
        EXPECT_TRUE(CrashPickups(diving).empty());
        // Its crash leaves one pickup where it hit the ground, close to
        // where it was last seen diving, and the bird has left the level's
        // objects; the other two fly on.
        const auto crashed = state("flock-crashed");
        const std::vector<StatePickup> pickups = CrashPickups(crashed);
        ASSERT_EQ(pickups.size(), 1u);
        int dying = 0;
        for (const StateCreature& c : StateCreatures(diving, "others"))
          if (c.templateId == kBird && c.life == 1) {
            ++dying;
            EXPECT_LT(WorldDistance(c.x, c.z, pickups[0].x, pickups[0].z), 300.0);
          }
        EXPECT_EQ(dying, 1);
        const std::vector<LevelObject> left = Birds(crashed);
        ASSERT_EQ(left.size(), 2u);
        EXPECT_EQ(WithLife(left, 3), 2);
        // The vehicle stayed unhurt throughout.
        EXPECT_EQ(StateNumber(crashed, "hit-points"), databuilder::kSampleVehicleHitPoints);
      },
      how);
}

}  // namespace
