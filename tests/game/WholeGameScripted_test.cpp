// The scripted levels in the whole game, headless and scripted: under "PASS ON
// THE WALNUT" (the level cheats) the cheat menu's level select starts level 20,
// the scripted road, and level 21, the scripted sequence. On the road the
// barrel rolling along it dies at the beam barrier, seen past the hut by the
// start; the vehicle, crashed into the hut, waits by the timer trigger for its
// hint; it drives on through the pass-through and reward gates, the reward gate
// repairs it and its signal removes the barrier, whose item the player then
// holds (its message spelt out) and which opens the friendly dome ahead before
// the vehicle reaches it; past it the roadside ground sinks under the water,
// and the turret and the two flyers come for the vehicle and fire. Run C goes
// round the guards instead, north of the flyers' sight and behind them, back to
// the road where the worker has claimed the site, and locks the staged strike,
// whose strike on itself leaves the vehicle whole (item 41); the path mover's
// scene takes the side-18 bodies in turn, runs its route and ends the level,
// and the credits roll. Level 21 plays its sequence to its end with the vehicle
// standing: along its route, on its attack group, the destroy group going, the
// final group waking, then the results and level 18. Each shot is its golden,
// the same bytes in both runs; what the frames cannot show is read from the
// game's state.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "SampleVehicle.h"
#include "tests/game/WholeGameWalk.h"

namespace {

using namespace wholegame;

// The level object of that index and template still in the world.
std::optional<LevelObject> FindLevelObject(const std::map<std::string, std::string>& state, int index, int templateId) {
  for (const LevelObject& o : LevelObjects(state))
    if (o.index == index && o.templateId == templateId) return o;
  return std::nullopt;
}

// The level object of that index and template still in the world, alive.
bool Alive(const std::map<std::string, std::string>& state, int index, int templateId) {
  const std::optional<LevelObject> o = FindLevelObject(state, index, templateId);
  return o && o->life == 3;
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

// Level 20's objects by level index (tools/sample/SampleScripted.cpp): the
// barrier (Creature 79) and the barrel (68) rolling into it; the beam lies
// across the road at x 3000, 600 either side of its middle.
constexpr int kBarrierIndex = 3, kBarrierTemplate = 79, kBarrelIndex = 6, kBarrelTemplate = 68;
constexpr int kBarrierX = 3000, kBeamHalfLength = 600;
constexpr int kBarrierItem = 122;
// The middle of the road, across it.
constexpr int kSampleRoadZ = -400;
// The friendly field across the road: its centre and radius.
constexpr double kFieldX = 5000, kFieldRadius = 1500;

// The turret (Creature 67) and the passenger it lets out (34).
constexpr int kTurretTemplate = 67, kTurretPassengerTemplate = 34;

// A live herd creature of the template doing that (its behaviour's label).
bool HerdCreatureDoing(const std::map<std::string, std::string>& state, int templateId, const std::string& label) {
  for (const StateCreature& c : StateCreatures(state))
    if (c.templateId == templateId && c.life == 3 && c.label == label) return true;
  return false;
}

// The roadside terrain deformer by level index, and the phases of its
// cycle: its ground risen to its own shape, and sunk under the water.
constexpr int kDeformerIndex = 12, kDeformerRisen = 2, kDeformerSunk = 4;

// The entry of that level index on the state's line of level index and
// value pairs (";" between them); INT32_MIN when it is not there.
int IndexedValue(const std::map<std::string, std::string>& state, const std::string& name, int index) {
  int found = INT32_MIN;
  ForEachStateEntry(state, name, [&](std::istringstream& in) {
    int at = -1, value = 0;
    in >> at >> value;
    if (at == index && found == INT32_MIN) found = value;
  });
  return found;
}

// Level 20's two gates by level index: the pass-through gate and the
// reward gate.
constexpr int kPassGateIndex = 1, kRewardGateIndex = 2;

// Whether the gate of that level index is lit (the state's "gates" line).
bool GateLit(const std::map<std::string, std::string>& state, int index) {
  const int lit = IndexedValue(state, "gates", index);
  return lit != INT32_MIN && lit != 0;
}

// The vehicle's horizontal distance from the field's centre.
double FromFieldCentre(const std::map<std::string, std::string>& state) {
  std::istringstream in(state.at("position"));
  int x = 0, y = 0, z = 0;
  in >> x >> y >> z;
  return std::hypot(x - kFieldX, z - kSampleRoadZ);
}

// A creature of the template in the world, alive or dying.
bool HasCreature(const std::map<std::string, std::string>& state, int templateId) {
  for (const StateCreature& c : StateCreatures(state))
    if (c.templateId == templateId) return true;
  return false;
}

TEST(WholeGameScriptedTest, RunAOnTheScriptedRoadTheHintTheGatesTheBarrierAndItsItemTheDomeTheGuards) {
  Walk walk = LevelSelect(5);
  // Up from the start point at full speed into the hut ahead of it: the
  // crash costs the vehicle hit points. Standing, the steering hard right
  // turns it on the spot towards the road; by the timer trigger (within its
  // radius all the while) its hint comes, which Enter answers.
  walk.Hold(1700, "Up", 80).Hold(1790, "Right", 60);
  // Past the hut, through the two gates, the barrel rolls into the beam and
  // dies there.
  walk.Shot(1752, "scripted-road-barrel-in-the-beam").State(1752, "scripted-road-barrel-in-the-beam");
  walk.State(1754, "scripted-road-barrel-dead").Shot(1755, "scripted-road-barrel-gone");
  walk.State(1760, "scripted-road-start").State(1900, "scripted-road-crashed");
  walk.Shot(1990, "scripted-road-timer-hint");
  walk.Press(2010, "Enter");
  // Off down to the road and left along it: the gates, the reward gate
  // repairing the vehicle and its signal removing the barrier, the dome
  // opening to the barrier's item; braking past it, the vehicle stops
  // outside its far wall, where the level holds for the field's hint (hint
  // 15, its text spelt out; Enter answers). The activator has woken the
  // turret: it comes on, its turret swung onto the vehicle, fires, and lets
  // its passenger out; beside the road the deformer's ground, risen to its
  // own shape while the level holds, sinks under the water; then on towards
  // the flyers, which dive and fire.
  walk.Hold(2020, "Up", 232).Hold(2041, "Left", 33).Hold(2236, "Down", 50);
  walk.Shot(2095, "scripted-road-gates").State(2095, "scripted-road-gates");
  walk.Shot(2121, "scripted-road-dome-ahead").State(2125, "scripted-road-barrier-gone");
  // Nearing the dome with its key: it goes off before the vehicle reaches
  // its wall. Inside, the item's message has been spelt out in full.
  walk.Shot(2133, "scripted-road-dome-open").State(2133, "scripted-road-dome-open");
  walk.Shot(2205, "scripted-road-inside-the-dome");
  walk.Shot(2215, "scripted-road-item-message").State(2215, "scripted-road-item-message");
  walk.Shot(2300, "scripted-road-ground-risen");
  walk.Shot(2376, "scripted-road-guards-near").State(2376, "scripted-road-field-holds");
  walk.Press(2380, "Enter");
  walk.Shot(2420, "scripted-road-turret-firing").State(2430, "scripted-road-turret-firing");
  walk.Shot(2440, "scripted-road-turret-passenger").State(2440, "scripted-road-turret-passenger");
  walk.Hold(2480, "Up", 120);
  walk.Shot(2525, "scripted-road-ground-under-water").State(2525, "scripted-road-ground-under-water");
  walk.Shot(2540, "scripted-road-turret-flyers").State(2540, "scripted-road-guards");
  WalkRun how;
  how.prefix = "";
  RunWalkToGoldens(
      walk, 2541,
      [](const fs::path& folder) {
        const auto state = [&](const char* name) { return ReadStateFile(folder, name); };
        // The barrel, alive at the beam, then dead where the beam took it.
        const auto inBeam = FindLevelObject(state("scripted-road-barrel-in-the-beam"), kBarrelIndex, kBarrelTemplate);
        ASSERT_TRUE(inBeam);
        EXPECT_EQ(inBeam->life, 3);
        EXPECT_GT(inBeam->x, kBarrierX - 150);
        EXPECT_LT(inBeam->x, kBarrierX);
        EXPECT_LT(std::abs(inBeam->z - kSampleRoadZ), kBeamHalfLength);
        const auto dead = FindLevelObject(state("scripted-road-barrel-dead"), kBarrelIndex, kBarrelTemplate);
        ASSERT_TRUE(dead);
        EXPECT_EQ(dead->life, 0);
        EXPECT_GE(dead->x, inBeam->x);
        EXPECT_LT(dead->x, kBarrierX);
        const auto start = state("scripted-road-start");
        EXPECT_EQ(StateNumber(start, "level"), 20);
        EXPECT_TRUE(Alive(start, kBarrierIndex, kBarrierTemplate));
        EXPECT_FALSE(HoldsItem(start, kBarrierItem));
        EXPECT_FALSE(GateLit(start, kPassGateIndex));
        EXPECT_FALSE(GateLit(start, kRewardGateIndex));
        EXPECT_EQ(StateNumber(start, "hit-points"), databuilder::kSampleVehicleHitPoints);
        // The crash into the hut took hit points; the vehicle goes on.
        const auto crashed = state("scripted-road-crashed");
        EXPECT_LT(StateNumber(crashed, "hit-points"), databuilder::kSampleVehicleHitPoints);
        EXPECT_EQ(StateNumber(crashed, "life"), 3);
        // The barrel rolled into the beam and died there; the barrier
        // stands until the reward gate is passed.
        const auto gates = state("scripted-road-gates");
        EXPECT_FALSE(Alive(gates, kBarrelIndex, kBarrelTemplate));
        EXPECT_TRUE(Alive(gates, kBarrierIndex, kBarrierTemplate));
        // Through the pass-through gate, it is lit; the reward gate is not
        // yet, and the vehicle is as damaged as the crash left it.
        EXPECT_TRUE(GateLit(gates, kPassGateIndex));
        EXPECT_FALSE(GateLit(gates, kRewardGateIndex));
        EXPECT_EQ(StateNumber(gates, "hit-points"), StateNumber(crashed, "hit-points"));
        // Past the reward gate: lit, it repaired the vehicle whole; the
        // barrier went at its signal and its item is the player's to hold.
        const auto gone = state("scripted-road-barrier-gone");
        EXPECT_FALSE(Alive(gone, kBarrierIndex, kBarrierTemplate));
        EXPECT_TRUE(HoldsItem(gone, kBarrierItem));
        EXPECT_TRUE(GateLit(gone, kPassGateIndex));
        EXPECT_TRUE(GateLit(gone, kRewardGateIndex));
        EXPECT_EQ(StateNumber(gone, "hit-points"), databuilder::kSampleVehicleHitPoints);
        // The dome off while the vehicle, holding its key, is still more
        // than 500 short of its wall; then inside it.
        const auto open = state("scripted-road-dome-open");
        EXPECT_TRUE(HoldsItem(open, kBarrierItem));
        EXPECT_GT(FromFieldCentre(open), kFieldRadius + 500.0);
        EXPECT_LT(FromFieldCentre(state("scripted-road-item-message")), kFieldRadius);
        // Held at the dome's far wall, outside it: hostiles are near, so it
        // stays shut.
        const auto holds = state("scripted-road-field-holds");
        EXPECT_GT(FromFieldCentre(holds), kFieldRadius);
        EXPECT_LT(FromFieldCentre(holds), kFieldRadius + 768.0);
        // The roadside ground ahead has risen to its own shape by now...
        EXPECT_EQ(IndexedValue(holds, "deformers", kDeformerIndex), kDeformerRisen);
        // Stopped outside the dome's far wall: the turret, awake and on the
        // attack, has fired on the vehicle.
        const auto firing = state("scripted-road-turret-firing");
        EXPECT_GT(FromFieldCentre(firing), kFieldRadius);
        EXPECT_GT(Side18Shots(firing), 0);
        EXPECT_TRUE(HerdCreatureDoing(firing, kTurretTemplate, "Attack"));
        // The vehicle within three quarters of its awareness, the turret has
        // let its passenger (Creature 34) out.
        const auto passenger = state("scripted-road-turret-passenger");
        EXPECT_TRUE(HerdCreatureDoing(passenger, kTurretTemplate, "Attack"));
        EXPECT_TRUE(HasCreature(passenger, kTurretPassengerTemplate));
        EXPECT_FALSE(HasCreature(start, kTurretPassengerTemplate));
        // ...and by the road it has sunk under the water.
        EXPECT_EQ(IndexedValue(state("scripted-road-ground-under-water"), "deformers", kDeformerIndex), kDeformerSunk);
        // On towards the flyers: they dive on it and fire, and it takes
        // their hits.
        const auto guards = state("scripted-road-guards");
        std::istringstream at(guards.at("position"));
        int x = 0;
        at >> x;
        EXPECT_GT(x, 7000);
        EXPECT_GT(Side18Shots(guards), Side18Shots(passenger));
        EXPECT_LT(StateNumber(guards, "hit-points"), StateNumber(passenger, "hit-points"));
      },
      how);
}

// Level 20's guards by level index: the turret (Creature 67) and the two
// hunter flyers (66), which face back down the road.
constexpr int kTurretIndex = 9, kFlyerTemplate = 66;
constexpr int kFlyerIndices[2] = {10, 11};
constexpr int kFlyersX = 8300;
// The claimable site (Creature 81), the beacon it turns (27) and the staged
// strike (11) at the road's end; item 41 is the strike's.
constexpr int kSiteIndex = 23, kSiteTemplate = 81, kBeaconIndex = 25, kBeaconTemplate = 27;
constexpr int kStrikeTemplate = 11, kStrikeItem = 41, kPathMoverTemplate = 70;
// The three side-18 plain bodies (Creature 8) south of the route, beyond
// the reach of the strike's blasts.
constexpr int kStrikeBodyIndices[3] = {27, 28, 29};
constexpr int kPlainBodyTemplate = 8;

// The side of the level object of that index and template (-1 gone).
int SideOf(const std::map<std::string, std::string>& state, int index, int templateId) {
  for (const LevelObject& o : LevelObjects(state))
    if (o.index == index && o.templateId == templateId) return o.side;
  return -1;
}

TEST(WholeGameScriptedTest, RunCRoundTheGuardsToTheSiteTheStrikeAndTheCredits) {
  Walk walk = LevelSelect(5);
  // As Run A to the dome, then north out across the field's wall, where
  // hostiles are near, so the field holds: Text 322 and hint 15, whose
  // text the held level shows until Enter answers it. On north, beyond the
  // flyers' sight, east past them (behind them they never see it), then
  // south back to the road at the workers' stations and on east, facing
  // the strike: its lock gives item 41 and the path mover takes the
  // controls, its camera on actor A. The strike's trails come down on it;
  // its blasts (out to 3000) leave the vehicle whole, immune by item 41,
  // and the side-18 bodies, which stand beyond their reach; the mover's
  // camera then follows each body in turn as it bursts and goes. The tower
  // folds, seen from A; A runs the route with B, the mover ends the level:
  // the campaign's last, so the credits roll.
  walk.Hold(1700, "Up", 90).Hold(1720, "Right", 15).Hold(1775, "Left", 15).Hold(1790, "Down", 22);
  walk.Press(2010, "Enter");
  walk.Hold(2020, "Up", 580);
  walk.Hold(2190, "Left", 35);
  walk.State(2285, "scripted-road-field-wall");
  walk.Shot(2345, "scripted-road-field-hint");
  walk.Press(2350, "Enter");
  walk.Hold(2410, "Right", 35).Hold(2505, "Right", 25).Hold(2600, "Left", 34);
  walk.Shot(2480, "scripted-road-round-the-flyers").State(2510, "scripted-road-past-the-flyers");
  walk.Shot(2640, "scripted-road-past-the-guards").State(2640, "scripted-road-past-the-guards");
  walk.Hold(2660, "Down", 25).Hold(2740, "Up", 52).Hold(2740, "Left", 60).Hold(2792, "Down", 20);
  walk.Shot(2760, "scripted-road-strike-locked").State(2760, "scripted-road-strike-locked");
  walk.Shot(2840, "scripted-road-strike-trails").State(2930, "scripted-road-strike-blasts");
  walk.Shot(2960, "scripted-road-strike-victim").State(3000, "scripted-road-first-victim-gone");
  walk.State(3050, "scripted-road-second-victim-gone").State(3100, "scripted-road-victims-gone");
  walk.Shot(3300, "scripted-road-escort-tower").Shot(3420, "scripted-road-escort-sets-off");
  walk.Shot(3500, "scripted-road-escort-route").Shot(3580, "scripted-road-escort-routes-end");
  walk.State(3580, "scripted-road-escort-routes-end");
  walk.Shot(3720, "scripted-road-credits").State(3720, "scripted-road-credits");
  WalkRun how;
  how.prefix = "";
  RunWalkToGoldens(
      walk, 3721,
      [](const fs::path& folder) {
        const auto state = [&](const char* name) { return ReadStateFile(folder, name); };
        const auto position = [](const std::map<std::string, std::string>& s) {
          std::istringstream in(s.at("position"));
          int x = 0, y = 0, z = 0;
          in >> x >> y >> z;
          return std::pair{x, z};
        };
        // At the field's wall (its centre 5000, -400, radius 1500): outside
        // it, within 768 of the wall.
        const auto holds = state("scripted-road-field-wall");
        const auto [hx, hz] = position(holds);
        const double fromCentre = std::hypot(hx - 5000.0, hz + 400.0);
        EXPECT_GT(fromCentre, 1500.0);
        EXPECT_LT(fromCentre, 1500.0 + 768.0);
        // Past the flyers, north of their sight: they still hang where they
        // were placed, and nothing has hit the vehicle.
        const auto flyers = state("scripted-road-past-the-flyers");
        const auto [fx, fz] = position(flyers);
        EXPECT_GT(fx, kFlyersX);
        EXPECT_GT(fz, 500 + 2000);
        for (int index : kFlyerIndices) EXPECT_TRUE(Alive(flyers, index, kFlyerTemplate)) << index;
        EXPECT_EQ(StateNumber(flyers, "hit-points"), databuilder::kSampleVehicleHitPoints);
        // Back by the road beyond the guards, whole; the guards stand and
        // have fired nothing.
        const auto past = state("scripted-road-past-the-guards");
        const auto [px, pz] = position(past);
        EXPECT_GT(px, 11000);
        EXPECT_LT(std::abs(pz - kSampleRoadZ), 1000);
        EXPECT_EQ(StateNumber(past, "hit-points"), databuilder::kSampleVehicleHitPoints);
        EXPECT_EQ(StateNumber(past, "life"), 3);
        EXPECT_TRUE(Alive(past, kTurretIndex, kTurretTemplate));
        for (int index : kFlyerIndices) EXPECT_TRUE(Alive(past, index, kFlyerTemplate)) << index;
        EXPECT_EQ(Side18Shots(past), 0);
        // The friendly worker beside the side-18 site touched it: the site
        // and its beacon are side 2's, and the strike no longer waits.
        EXPECT_EQ(SideOf(past, kSiteIndex, kSiteTemplate), 2);
        EXPECT_EQ(SideOf(past, kBeaconIndex, kBeaconTemplate), 2);
        EXPECT_FALSE(HoldsItem(past, kStrikeItem));
        // Facing the strike: it is locked, item 41 is the player's and the
        // path mover has the controls.
        const auto locked = state("scripted-road-strike-locked");
        EXPECT_EQ(StateNumber(locked, "lock-template"), kStrikeTemplate);
        EXPECT_TRUE(HoldsItem(locked, kStrikeItem));
        EXPECT_EQ(StateNumber(locked, "controlled"), kPathMoverTemplate);
        EXPECT_EQ(StateNumber(locked, "hit-points"), databuilder::kSampleVehicleHitPoints);
        for (int index : kStrikeBodyIndices) EXPECT_TRUE(Alive(locked, index, kPlainBodyTemplate)) << index;
        // After the four blasts: the vehicle, within their reach, is whole
        // (item 41 holds while the mover has the controls), and the bodies
        // beyond it stand for the mover's scene.
        const auto blasts = state("scripted-road-strike-blasts");
        EXPECT_EQ(StateNumber(blasts, "hit-points"), databuilder::kSampleVehicleHitPoints);
        EXPECT_EQ(StateNumber(blasts, "life"), 3);
        EXPECT_EQ(StateNumber(blasts, "controlled"), kPathMoverTemplate);
        for (int index : kStrikeBodyIndices) EXPECT_TRUE(Alive(blasts, index, kPlainBodyTemplate)) << index;
        // The scene takes them out of the world one after another, in the
        // world's order, a victim's burst and end before the next is chosen.
        const auto first = state("scripted-road-first-victim-gone");
        EXPECT_FALSE(Alive(first, kStrikeBodyIndices[0], kPlainBodyTemplate));
        EXPECT_TRUE(Alive(first, kStrikeBodyIndices[1], kPlainBodyTemplate));
        EXPECT_TRUE(Alive(first, kStrikeBodyIndices[2], kPlainBodyTemplate));
        const auto second = state("scripted-road-second-victim-gone");
        EXPECT_FALSE(Alive(second, kStrikeBodyIndices[1], kPlainBodyTemplate));
        EXPECT_TRUE(Alive(second, kStrikeBodyIndices[2], kPlainBodyTemplate));
        const auto gone = state("scripted-road-victims-gone");
        for (int index : kStrikeBodyIndices) EXPECT_FALSE(Alive(gone, index, kPlainBodyTemplate)) << index;
        EXPECT_EQ(StateNumber(gone, "hit-points"), databuilder::kSampleVehicleHitPoints);
        // At the route's end the scene still has the controls and the
        // vehicle, left where the strike threw it, is whole.
        const auto end = state("scripted-road-escort-routes-end");
        EXPECT_EQ(StateNumber(end, "controlled"), kPathMoverTemplate);
        EXPECT_EQ(StateNumber(end, "hit-points"), databuilder::kSampleVehicleHitPoints);
        EXPECT_EQ(StateNumber(end, "life"), 3);
        // The mover ended the level: "Cheats" gains 0x40 and no vehicle is
        // left, the credits showing.
        const auto credits = state("scripted-road-credits");
        EXPECT_EQ(StateNumber(credits, "cheats") & 0x40, 0x40);
        EXPECT_EQ(credits.count("hit-points"), 0u);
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
