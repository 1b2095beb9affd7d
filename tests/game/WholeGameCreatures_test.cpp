// Level 22's herd in the whole game, headless and scripted: a new game
// drives towards the meadow while the grazers wander and gather by the
// fence line, slows by them with Z held a second, the herd runs from the
// vehicle, and on past the fence's west end the hunter comes for it, fires
// on it and stands off at its approach distance. Each shot is its golden, the same bytes in both runs; what the
// frames cannot show (each creature's behaviour) is read from the game's
// state.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "SampleVehicle.h"
#include "tests/game/WholeGameWalk.h"

namespace {

using namespace wholegame;

using Creature = StateCreature;

std::vector<Creature> Creatures(const std::map<std::string, std::string>& state) { return StateCreatures(state); }

TEST(WholeGameCreaturesTest, TheHerdGrazesRunsFromTheVehicleAndTheHunterComesForIt) {
  Walk walk = NewGameUnderName("RAC");
  // Ahead and to the left, past the crates' west side towards the meadow.
  walk.Hold(1510, "Up", 180).Hold(1515, "Left", 34).Hold(1650, "Right", 24);
  walk.Shot(1640, "creatures-grazing").State(1640, "creatures-grazing");
  walk.Shot(1690, "creatures-fence");
  // Braking by the herd, the gun held a second.
  walk.Hold(1692, "Down", 40).Hold(1700, "Z", 50);
  walk.Shot(1760, "creatures-fleeing").State(1760, "creatures-fleeing");
  // South of the running herd and west (a grazer the vehicle runs into
  // dies, and its blast hurts the vehicle and wrecks the herd), then north
  // towards the hunter in short pushes: it attacks from about 1950 and
  // fires at once, hits the braking vehicle at 2000 and wrecks it by 2010,
  // and keeps at its stand-off from the sliding wreck from about 2110,
  // seen from the wreck's camera.
  walk.Hold(1770, "Up", 40).Hold(1772, "Left", 60).Hold(1812, "Down", 20);
  for (int frame = 1840; frame <= 1960; frame += 40) walk.Hold(frame, "Up", 20);
  walk.Hold(1990, "Right", 45).Hold(2005, "Down", 30);
  walk.State(2000, "creatures-hunter");
  walk.Shot(2140, "creatures-hunter").State(2140, "creatures-hunter-near");
  WalkRun how;
  how.prefix = "";
  how.settings = kHintsDoNotPause;
  RunWalkToGoldens(
      walk, 2141,
      [](const fs::path& folder) {
        const std::vector<std::string> grazing = {"Wander", "Herding", "Going Home", "Following a trail..."};
        const auto grazingState = ReadStateFile(folder, "creatures-grazing");
        EXPECT_EQ(StateNumber(grazingState, "level"), 22);
        const std::vector<Creature> start = Creatures(grazingState);
        ASSERT_EQ(start.size(), 7u);
        // The live grazers graze: kin walking into each other are not hurt,
        // so at least four of the five awake live until the vehicle comes.
        int grazers = 0;
        for (const Creature& c : start) {
          if (c.templateId != 20 || c.label.empty() || c.life < 2) continue;  // the dormant one, the dead
          ++grazers;
          EXPECT_NE(std::find(grazing.begin(), grazing.end(), c.label), grazing.end()) << c.label;
        }
        EXPECT_GE(grazers, 4);
        int running = 0;
        for (const Creature& c : Creatures(ReadStateFile(folder, "creatures-fleeing")))
          running += c.templateId == 20 && c.label == "Run Away";
        EXPECT_GE(running, 2);
        // The hunter's distance from the vehicle while it attacks.
        const auto hunterDistance = [](const std::map<std::string, std::string>& state) {
          std::istringstream at(state.at("position"));
          int vx = 0, vy = 0, vz = 0;
          at >> vx >> vy >> vz;
          for (const Creature& c : Creatures(state)) {
            if (c.templateId != 31) continue;
            EXPECT_EQ(c.label, "Attack");
            return WorldDistance(vx, vz, c.x, c.z);
          }
          ADD_FAILURE() << "no hunter";
          return 0.0;
        };
        // Within its awareness it fires on the vehicle, and the vehicle is
        // hit.
        // The shots of side 18: none before the hunter comes.
        EXPECT_EQ(Side18Shots(ReadStateFile(folder, "creatures-fleeing")), 0);
        const auto hunterState = ReadStateFile(folder, "creatures-hunter");
        EXPECT_GT(Side18Shots(hunterState), 0);
        EXPECT_LT(StateNumber(hunterState, "hit-points"), databuilder::kSampleVehicleHitPoints);
        const double firing = hunterDistance(hunterState);
        EXPECT_LT(firing, 2500.0);
        EXPECT_GT(firing, 1000.0);
        // Later it comes to its approach distance (the two scales and 350:
        // 732) from the vehicle's wreck.
        const double near = hunterDistance(ReadStateFile(folder, "creatures-hunter-near"));
        EXPECT_GT(near, 700.0);
        EXPECT_LT(near, 900.0);
      },
      how);
}

}  // namespace
