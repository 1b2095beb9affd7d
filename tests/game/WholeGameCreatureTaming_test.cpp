// Level 18's taming seen up close, headless and scripted: a new game under
// the hidden name of the item cheats takes every item on level 22 and leaves
// it with Esc for level 18. From the start the vehicle turns right and
// drives on the wild herd ahead, as near as it gets before the herd's worker
// walks into one of it: a burst where the worker was, the worker gone. The
// vehicle stops short of the herd, and the tamed creature, of the worker's
// side now, runs from the side-18 creatures it fears, then wanders. Each shot is its golden, the same
// bytes in both runs; what the frames cannot show (the worker gone, the
// creature's side and what it does) is read from the game's state.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "SampleVehicle.h"
#include "tests/game/WholeGameWalk.h"

namespace {

using namespace wholegame;

constexpr int kWildHerd = 33, kWorker = 40;

int Workers(const std::map<std::string, std::string>& state) {
  int n = 0;
  for (const StateCreature& c : StateCreatures(state, "others")) n += c.templateId == kWorker;
  return n;
}

// The wild herd's creatures, each with its side (from the level's objects)
// and what it does (from the herd creatures): both lines list the world's
// objects in one order, and each herd creature is one of the level's own.
struct Herd {
  StateCreature creature;
  int side = -1;
};

std::vector<Herd> WildHerd(const std::map<std::string, std::string>& state) {
  std::vector<Herd> herd;
  for (const StateCreature& c : StateCreatures(state, "creatures"))
    if (c.templateId == kWildHerd) herd.push_back({c});
  size_t i = 0;
  for (const LevelObject& o : LevelObjects(state))
    if (o.templateId == kWildHerd && i < herd.size()) herd[i++].side = o.side;
  EXPECT_EQ(i, herd.size());
  return herd;
}

TEST(WholeGameCreatureTamingTest, AWorkerWalksIntoAHerdCreatureAndTamesItInFrontOfTheVehicle) {
  Walk walk = NewGameWithEveryItem();
  walk.Press(1680, "Esc");
  // From here on the frames count from level 18's start.
  walk.WaitForLevel(1683, 18);
  walk.State(0, "taming-start");
  // Right and Up at once: the vehicle swings past the machine beside the
  // start and drives on the herd; the worker walks into the nearest of it
  // at about frame 61, with the vehicle some 1070 away, as near as it gets
  // by then. The laser stays down, so the lock's marker (on a bird then)
  // leaves the herd clear.
  walk.Hold(0, "Up", 72).Hold(0, "Right", 30);
  walk.State(60, "taming-before");
  walk.Shot(62, "creature-taming-close").State(64, "taming-burst");
  // Down stops the vehicle some 460 from the tamed creature, short of the
  // herd (driven into, its creatures die and their blasts hurt).
  walk.Hold(74, "Down", 16);
  walk.Shot(120, "creature-tamed").State(120, "taming-tamed");
  // Once the side-18 creatures it now fears are far enough off, it wanders
  // (from about frame 370 to 450).
  walk.State(410, "taming-wanders");
  WalkRun how;
  how.prefix = "";
  how.settings = kHintsDoNotPause;
  RunWalkToGoldens(
      walk, 2160,
      [](const fs::path& folder) {
        const auto state = [&](const std::string& name) { return ReadStateFile(folder, name); };
        const auto start = state("taming-start");
        EXPECT_EQ(StateNumber(start, "level"), 18);
        // Two workers, and the wild herd's three all wild.
        EXPECT_EQ(Workers(start), 2);
        const std::vector<Herd> wild = WildHerd(start);
        ASSERT_EQ(wild.size(), 3u);
        for (const Herd& h : wild) EXPECT_EQ(h.side, 0);
        // Just before the burst both workers are there.
        EXPECT_EQ(Workers(state("taming-before")), 2);
        // The burst: one worker gone, one creature of the herd of its side
        // (2), alive; the others stay wild.
        for (const char* name : {"taming-burst", "taming-tamed"}) {
          SCOPED_TRACE(name);
          const auto s = state(name);
          EXPECT_EQ(Workers(s), 1);
          int tamed = 0, wildLeft = 0;
          for (const Herd& h : WildHerd(s)) {
            EXPECT_EQ(h.creature.life, 3);
            tamed += h.side == 2;
            wildLeft += h.side == 0;
          }
          EXPECT_EQ(tamed, 1);
          EXPECT_EQ(wildLeft, 2);
        }
        // The tamed creature goes its own way on its side: of side 2 now,
        // it runs from the side-18 bird swooping over the herd (which left
        // it alone while it was wild), while its wild kin stand grazing;
        // the vehicle, stopped unhurt, stands near it. Some seconds on,
        // clear of what it fears, it wanders.
        const auto tamedOf = [&](const std::string& name) {
          for (const Herd& h : WildHerd(state(name)))
            if (h.side == 2) return h.creature;
          ADD_FAILURE() << "no tamed creature in " << name;
          return StateCreature{};
        };
        const StateCreature burst = tamedOf("taming-burst"), after = tamedOf("taming-tamed");
        EXPECT_EQ(after.label, "Run Away");
        EXPECT_EQ(tamedOf("taming-wanders").label, "Wander");
        EXPECT_GT(WorldDistance(burst.x, burst.z, after.x, after.z), 30.0);
        for (const Herd& h : WildHerd(state("taming-tamed")))
          if (h.side == 0) {
            EXPECT_EQ(h.creature.label, "StayStill");
          }
        const auto tamed = state("taming-tamed");
        EXPECT_EQ(StateNumber(tamed, "hit-points"), databuilder::kSampleVehicleHitPoints);
        std::istringstream at(tamed.at("position"));
        int x = 0, y = 0, z = 0;
        at >> x >> y >> z;
        EXPECT_LT(WorldDistance(x, z, after.x, after.z), 600.0);
        // At the burst the vehicle was nearer than at the start (some 1650).
        std::istringstream then(state("taming-burst").at("position"));
        then >> x >> y >> z;
        EXPECT_LT(WorldDistance(x, z, burst.x, burst.z), 1100.0);
      },
      how);
}

}  // namespace
