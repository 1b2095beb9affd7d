// The vehicle's weapons in the whole game, headless and scripted: a new game
// under the hidden name that offers the item cheats, level 22 with every
// item, each gun fired at the three targets ahead of the start with the
// lock on one of them, the piloted rocket flown from its own view and set
// off, the homing rocket, the detonator and a grenade's arc; and, under the
// hidden name of the level cheats, level 18 by the cheat menu's level
// select with the trail strike on its hill. Each shot is its golden, the
// same bytes in both runs; what a frame cannot show is read from the game's
// state.
#include <gtest/gtest.h>

#include <string>

#include "tests/game/WholeGameWalk.h"

namespace {

using namespace wholegame;

// A weapon's F-key, then Z held once its turret is out (the last turret
// retracts, the new one extends: about 2 s).
constexpr int kTurretChange = 115;

// F1 to F4 at the targets: the guns' jets, the plasma bolts, the laser's
// strands and the drop beam's flame, the lock on a target and the camera
// looking at it. F6 while the buggy turns off to the right, nothing left in
// its lock: the homing rocket leaves straight ahead and its trail bends onto
// the target to the left. F7: the detonator; X held 1 s throws a grenade in
// its arc. Last F5: the piloted rocket leaves over the open ground ahead and
// the player flies it from its own view (the marker, the bars, the life),
// Space thrusting it on; Z after 2 s sets it off and the view is back behind
// the buggy.
TEST(WholeGameWeaponsTest, EachWeaponFiresAtTheTargetsAheadAndThePilotedRocketIsFlownFromItsOwnView) {
  Walk walk = NewGameWithEveryItem();
  walk.State(1690, "weapons-start");
  int f = 1700;
  walk.Press(f, "F1").Hold(f + 10, "Z", 40).Shot(f + 45, "weapons-jets").State(f + 45, "weapons-jets");
  f += 80;
  walk.Press(f, "F2").Hold(f + kTurretChange, "Z", 30).Shot(f + kTurretChange + 25, "weapons-plasma");
  walk.State(f + kTurretChange + 25, "weapons-plasma");
  f += kTurretChange + 50;
  walk.Press(f, "F3").Hold(f + kTurretChange, "Z", 40).Shot(f + kTurretChange + 30, "weapons-laser");
  f += kTurretChange + 60;
  walk.Press(f, "F4").Hold(f + kTurretChange, "Z", 30).Shot(f + kTurretChange + 20, "weapons-drop-beam");
  f += kTurretChange + 50;
  // The homing rocket (the buggy turned while its turret changes), the
  // detonator and a grenade.
  walk.Press(f, "F6").Hold(f + 5, "Up", 30).Hold(f + 5, "Right", 36).Hold(f + 35, "Down", 25);
  walk.State(f + kTurretChange - 5, "weapons-turned");
  walk.Press(f + kTurretChange, "Z").Shot(f + kTurretChange + 30, "weapons-homing");
  f += kTurretChange + 50;
  walk.Press(f, "F7").Press(f + kTurretChange, "Z").State(f + kTurretChange + 5, "weapons-detonator");
  f += kTurretChange + 20;
  walk.Hold(f, "X", 50).Shot(f + 65, "weapons-grenade");
  f += 80;
  // The piloted rocket, last: flown 2 s, set off, and the buggy again.
  walk.Press(f, "F5").Press(f + kTurretChange, "Z");
  const int launched = f + kTurretChange;
  walk.State(launched + 10, "weapons-piloted");
  walk.Hold(launched + 12, "Space", 40);
  walk.Shot(launched + 100, "weapons-piloted").State(launched + 100, "weapons-piloted-flown");
  walk.Press(launched + 110, "Z").Shot(launched + 150, "weapons-piloted-gone");
  walk.State(launched + 150, "weapons-piloted-gone");
  f = launched + 150;
  const int frames = f + 1;
  RunWalkToGoldens(walk, frames, [](const fs::path& folder) {
    const auto state = [&](const char* name) { return ReadStateFile(folder, name); };
    const auto start = state("weapons-start");
    EXPECT_EQ(StateNumber(start, "level"), 22);
    EXPECT_EQ(StateNumber(start, "cheats"), 4);
    for (int id : {50, 155, 152, 161, 160, 163, 164, 51}) EXPECT_TRUE(HoldsItem(start, id)) << id;
    const auto jets = state("weapons-jets");
    EXPECT_EQ(StateNumber(jets, "weapon"), 0);
    EXPECT_EQ(StateNumber(jets, "lock"), 2);  // an object
    EXPECT_EQ(StateNumber(jets, "lock-template"), 8);
    const auto plasma = state("weapons-plasma");
    EXPECT_EQ(StateNumber(plasma, "weapon"), 1);
    EXPECT_EQ(plasma.at("turret"), "7 65535");
    // Turned away: nothing is locked for the homing rocket to take.
    EXPECT_EQ(StateNumber(state("weapons-turned"), "lock"), 0);
    // The piloted rocket (Creature 112) is what the player drives, 2 s on
    // far ahead of the buggy; once it went off, the buggy again, the
    // camera behind it.
    EXPECT_EQ(StateNumber(state("weapons-piloted"), "controlled"), 112);
    const auto flown = state("weapons-piloted-flown");
    EXPECT_EQ(StateNumber(flown, "controlled"), 112);
    EXPECT_GT(StateNumber(flown, "camera"), 2000);
    const auto gone = state("weapons-piloted-gone");
    EXPECT_EQ(StateNumber(gone, "controlled"), 0);
    EXPECT_LT(StateNumber(gone, "camera"), 600);
    EXPECT_EQ(StateNumber(state("weapons-detonator"), "weapon"), 6);
  });
}

// Under "PASS ON THE WALNUT" (the level cheats), Tab, the cheat entry and
// Left seven times from level 2 choose level 18, which Enter starts: far
// ahead to the left, the trail strike on its hill calls its trails down.
TEST(WholeGameWeaponsTest, TheCheatMenusLevelSelectStartsLevel18WithItsTrailStrikeOnTheHill) {
  Walk walk = NewGameUnderHiddenName("PASS ON THE WALNUT");
  // Enter answers the hint of the first hostile lock.
  walk.Press(1490, "Enter");
  walk.Press(1500, "Tab");
  for (int i = 0; i < 5; ++i) walk.Press(1530 + 10 * i, "Down");
  walk.Press(1580, "Enter");
  for (int i = 0; i < 7; ++i) walk.Press(1600 + 10 * i, "Left");
  walk.Press(1680, "Enter");
  walk.State(1900, "weapons-level-18").Shot(1900, "weapons-level-18-strike");
  RunWalkToGoldens(walk, 1901, [](const fs::path& folder) {
    EXPECT_EQ(StateNumber(ReadStateFile(folder, "weapons-level-18"), "level"), 18);
  });
}

}  // namespace
