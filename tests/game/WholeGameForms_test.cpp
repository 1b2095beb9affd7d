// The vehicle's five forms in the whole game, headless and scripted: a new
// game under the hidden name that offers the item cheats, level 22 with
// every item, the helijet flown to the trailer on the lake's shore, the
// trailer lifted on its cable, the hovercraft and the skimmer on the lake,
// the buggy sinking there and burning as a wreck until a new one stands at
// the start, and the laser's and the flame's beams. Each shot is its
// golden, the same bytes in both runs; what a frame cannot show is read
// from the game's state.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "tests/game/WholeGameWalk.h"

namespace {

using namespace wholegame;

// A state line of three numbers (a position).
struct Point {
  int x = 0, y = 0, z = 0;
};
Point StatePoint(const std::map<std::string, std::string>& state, const std::string& name) {
  Point p;
  const auto it = state.find(name);
  if (it != state.end()) std::istringstream(it->second) >> p.x >> p.y >> p.z;
  return p;
}

// 4 and Space: the helijet climbs, its rotor turning over its downwash.
// Turned towards the lake, nose down and thrust in short bursts, it flies
// over the hills to the beach, where it comes down on its cushion by the
// trailer. Beam Up (C) hooks the trailer and Space lifts it on the taut
// cable; on over the lake it comes down, dragging the trailer through the
// water. 3: the hovercraft afloat in its spray; 5: the skimmer low over
// the water; 1: the buggy falls in and sinks (its deep-water hint
// answered), its wreck burns under the water, and 10 s on a new buggy
// stands at the start, where F3 and Z fire the laser's two strands and F4
// and Z the drop beam.
TEST(WholeGameFormsTest, TheHelijetTowsTheTrailerToTheLakeWhereTheOtherFormsFloatSkimAndSinkAndTheBuggyFiresItsBeams) {
  Walk walk = NewGameWithEveryItem();
  walk.State(1670, "forms-items");
  walk.Press(1680, "4");
  walk.Hold(1760, "Space", 30).Shot(1780, "forms-helijet-climbs").State(1780, "forms-helijet-climbs");
  walk.Hold(1795, "Left", 19);
  for (int f = 1830; f < 2815; f += 16) walk.Hold(f, "Up", 2);
  for (int f = 1830; f < 2815; f += 4) walk.Hold(f, "Space", 2);
  walk.Shot(2950, "forms-helijet-by-the-trailer").State(2950, "forms-helijet-by-the-trailer");
  walk.Press(2960, "C").State(2966, "forms-trailer-hooked");
  walk.Hold(2980, "Space", 50).Shot(3070, "forms-trailer-lifted").State(3070, "forms-trailer-lifted");
  for (int f = 3040; f < 3330; f += 12) walk.Hold(f, "Up", 2);
  for (int f = 3040; f < 3330; f += 4) walk.Hold(f, "Space", 2);
  // The flight with the trailer swinging on its cable ends at different
  // heights as the level's objects change: the helijet is left 7 s to come
  // down on the lake before the next form.
  walk.State(3540, "forms-down-on-the-lake");
  walk.Press(3550, "3").Shot(3630, "forms-hovercraft").State(3630, "forms-hovercraft");
  walk.Press(3690, "5").Shot(3790, "forms-skimmer").State(3790, "forms-skimmer");
  walk.Press(3810, "1").Press(3840, "Enter");
  walk.Shot(3910, "forms-buggy-sinks").State(3910, "forms-buggy-sinks");
  walk.Press(3980, "Enter");
  walk.Shot(4050, "forms-wreck-burns").State(4050, "forms-wreck-burns");
  walk.Shot(4600, "forms-new-buggy").State(4600, "forms-new-buggy");
  // F3 and Z: the laser's two strands once its turret is out (about 2 s
  // to change); F4 and Z: the drop beam's flame.
  walk.Press(4610, "F3").Hold(4730, "Z", 40).Shot(4750, "forms-laser");
  walk.Press(4780, "F4").Hold(4900, "Z", 30).Shot(4910, "forms-drop-beam");
  RunWalkToGoldens(walk, 4911, [](const fs::path& folder) {
    const auto state = [&](const char* name) { return ReadStateFile(folder, name); };
    const auto start = state("forms-start");
    EXPECT_EQ(StateNumber(start, "level"), 22);
    EXPECT_EQ(StateNumber(start, "cheats"), 4);
    EXPECT_EQ(StateNumber(start, "form"), 1);
    const auto items = state("forms-items");
    for (int id : {54, 165, 166, 167}) EXPECT_TRUE(HoldsItem(items, id)) << id;
    EXPECT_FALSE(HoldsItem(items, 41));
    const auto climbs = state("forms-helijet-climbs");
    EXPECT_EQ(StateNumber(climbs, "form"), 4);
    EXPECT_EQ(StateNumber(climbs, "transform"), 65535);
    EXPECT_GT(StateNumber(climbs, "above"), 150);  // off its cushion
    const auto landed = state("forms-helijet-by-the-trailer");
    EXPECT_EQ(StateNumber(landed, "form"), 4);
    EXPECT_LT(StateNumber(landed, "above"), 384);  // on its cushion
    EXPECT_EQ(StateNumber(landed, "towed"), 0);
    // The trailer, template 39, hooked on the beach and then lifted.
    const auto hooked = state("forms-trailer-hooked");
    EXPECT_EQ(StateNumber(hooked, "towed"), 39);
    const auto lifted = state("forms-trailer-lifted");
    EXPECT_EQ(StateNumber(lifted, "towed"), 39);
    EXPECT_GT(StateNumber(lifted, "above"), 500);
    EXPECT_GT(StatePoint(lifted, "towed-position").y, StatePoint(hooked, "towed-position").y + 150);
    const auto lake = state("forms-down-on-the-lake");
    EXPECT_EQ(StateNumber(lake, "towed"), 39);
    const auto hovercraft = state("forms-hovercraft");
    EXPECT_EQ(StateNumber(hovercraft, "form"), 3);
    EXPECT_EQ(StateNumber(hovercraft, "transform"), 65535);
    EXPECT_GT(StateNumber(hovercraft, "above"), 0);  // afloat on the water
    EXPECT_LE(StateNumber(hovercraft, "above"), 256);
    const auto skimmer = state("forms-skimmer");
    EXPECT_EQ(StateNumber(skimmer, "form"), 5);
    EXPECT_EQ(StateNumber(skimmer, "transform"), 65535);
    EXPECT_LT(StateNumber(skimmer, "above"), 600);
    const auto sinks = state("forms-buggy-sinks");
    EXPECT_EQ(StateNumber(sinks, "form"), 1);
    EXPECT_LT(StateNumber(sinks, "above"), 0);  // under the water
    EXPECT_LT(StateNumber(state("forms-wreck-burns"), "life"), 3);
    const auto fresh = state("forms-new-buggy");
    EXPECT_EQ(StateNumber(fresh, "life"), 3);
    EXPECT_EQ(StateNumber(fresh, "form"), 1);
    const Point at = StatePoint(fresh, "position");
    EXPECT_LT(std::abs(at.x) + std::abs(at.z), 2000) << "at the start";
  });
}

}  // namespace
