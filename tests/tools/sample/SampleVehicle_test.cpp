// The sample set's vehicle data where a level finds it: its shape, the
// emblem after it and the race bars' faces in the levels' shared overlay,
// its texts in every language file of the kit, its templates, and engine
// and skid sounds that loop without a click.
#include "SampleVehicle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "SampleBall.h"
#include "SampleCapture.h"
#include "SampleCreatures.h"
#include "SampleExits.h"
#include "SampleFields.h"
#include "SampleFlocksTurrets.h"
#include "SampleFlyers.h"
#include "SampleHerdKinds.h"
#include "SampleLevelScreens.h"
#include "SampleLevels.h"
#include "SamplePickups.h"
#include "SampleSet.h"
#include "SampleSounds.h"
#include "SampleStation.h"
#include "SampleTriggers.h"
#include "SampleWorkers.h"
#include "tests/tools/OverlaySlots.h"

namespace db = databuilder;

namespace {

using overlaytest::FindLeaf;
using overlaytest::Holds;
using overlaytest::Slots;

TEST(SampleVehicleTest, TheLevelsSharedOverlayHoldsTheVehicleTheEmblemAndTheBarFaces) {
  const db::SampleSet set = db::MakeSampleSet();
  const db::OverlayNode* shared = FindLeaf(set.preload.root, 48);
  const db::OverlayNode* kit = FindLeaf(set.preload.root, 0);
  ASSERT_TRUE(shared && kit);
  const std::vector<int32_t> shapes = Slots(*shared, db::kBase, db::kShape);
  // The item station, the ball game's ball, in both looks, and goal ring
  // are there too, the pickups' crate and three resources, the exit gate's
  // ring, the level machines, the gate's wreck, the wave spawner, the
  // weapons' models, the herd creature living and dead, the legged and
  // swaying creatures, the workers, the lander, the bird and the turrets,
  // the hunter flyer and the turret creature, the capture zone's ring, the
  // scanner, the catcher and its pen, the trigger gates' ring, the barrier's
  // post, the site and the transmitter, and the buggy the credits show.
  std::vector<int32_t> expected{db::kSampleVehicleShape,
                                db::kSampleEmblemShape,
                                db::kSampleStationShape,
                                db::kSampleBackdropShape,
                                db::kSampleBallShape,
                                db::kSampleOtherBallShape,
                                db::kSampleGoalShape,
                                db::kSampleCratePickupShape,
                                db::kSampleResourcePickupShape,
                                db::kSampleResourcePickupShape + 1,
                                db::kSampleResourcePickupShape + 2,
                                db::kSampleGateShape,
                                282,
                                283,
                                284,
                                285,
                                db::kSampleGateWreckShape,
                                db::kSampleWaveSpawnerShape,
                                64};
  for (int32_t id = 172; id <= 186; ++id) expected.push_back(id);
  expected.push_back(db::kSampleHerdShape);
  expected.push_back(db::kSampleHerdDeadShape);
  for (int32_t id = db::kSampleLeggedFirstShape; id <= db::kSampleSwayingShape; ++id) expected.push_back(id);
  expected.push_back(db::kSampleLanderShape);
  expected.push_back(db::kSampleWorkerShape);
  expected.push_back(db::kSampleWorkerDyingShape);
  for (int32_t id = db::kSampleBirdShape; id <= db::kSampleBlastShape; ++id) expected.push_back(id);
  expected.push_back(db::kSampleAntiAirShape);
  for (int32_t id = db::kSampleHunterFlyerShape; id <= db::kSampleTurretOpenShape; ++id) expected.push_back(id);
  for (int32_t id = db::kSampleZoneRingShape; id <= db::kSamplePenShape; ++id) expected.push_back(id);
  for (int32_t id = db::kSampleTriggerGateShape; id <= db::kSampleTransmitterShape; ++id) expected.push_back(id);
  expected.push_back(db::kSampleBuggyBehindShape);
  for (int32_t id = db::kSampleFlagShape; id <= db::kSamplePadShape; ++id) expected.push_back(id);
  EXPECT_EQ(shapes, expected);
  EXPECT_FALSE(Holds(Slots(*kit, db::kBase, db::kShape), db::kSampleVehicleShape));
  const std::vector<int32_t> graphics = Slots(*shared, db::kBase, db::kGraphic);
  for (int32_t face : {1, 6}) {
    EXPECT_TRUE(Holds(graphics, face)) << face;
    EXPECT_FALSE(Holds(Slots(*kit, db::kBase, db::kGraphic), face)) << face;
  }
  // Its colours run on from the level's own.
  const std::vector<int32_t> colours = Slots(*shared, db::kBase, db::kColour);
  const std::vector<std::array<uint16_t, 2>> own = db::SampleVehicleColours();
  for (size_t k = 0; k < own.size(); ++k) EXPECT_TRUE(Holds(colours, int32_t(db::kSampleVehicleFirstColour + k))) << k;
  // The vehicle template draws the shape, and its list word makes it meet
  // what it drives into and what aims at it: drawn, updated, collidable
  // (bit 2), a live target (5) and a solid body (8), never fixed (3); bit
  // 11 is what the exit gates look for.
  const db::ObjectTemplateData vehicle = db::SampleVehicleTemplate();
  EXPECT_EQ(vehicle.graphic, db::kSampleVehicleShape);
  EXPECT_EQ(vehicle.lists, 0x927u);
}

TEST(SampleVehicleTest, EveryKitLanguageFileHoldsTheFormTexts) {
  const db::SampleSet set = db::MakeSampleSet();
  const db::OverlayNode* kit = FindLeaf(set.preload.root, 0);
  ASSERT_TRUE(kit);
  const std::vector<int32_t> texts = Slots(*kit, db::kLanguageVariant, db::kText);
  int files = 0;
  for (const db::SampleFile& f : set.files) {
    if (f.id != 0 || f.variant != db::kLanguageVariant) continue;
    ++files;
    const std::string section(f.sections.at(0).begin(), f.sections.at(0).end());
    for (const auto& [id, text] : db::SampleVehicleTexts()) {
      EXPECT_TRUE(Holds(texts, id)) << id;
      EXPECT_NE(section.find(text + '\0'), std::string::npos) << "language " << f.languageVariant << ": " << id;
    }
  }
  EXPECT_EQ(files, 6);
}

// A loop's last sample steps to its first no further than any two
// neighbours inside it step, so playing it round makes no click.
TEST(SampleVehicleTest, TheEnginesAndTheSkidLoopWithoutAClick) {
  const std::vector<db::SampleSound> sounds = db::SampleSounds();
  for (int16_t id : {16, 20, 21, 46, 69}) {
    SCOPED_TRACE(id);
    const auto at = std::find_if(sounds.begin(), sounds.end(), [id](const db::SampleSound& s) { return s.id == id; });
    ASSERT_NE(at, sounds.end());
    const std::vector<int16_t>& s = at->record.samples;
    ASSERT_GT(s.size(), 1000u);
    int largest = 0;
    for (size_t i = 1; i < s.size(); ++i) largest = std::max(largest, std::abs(s[i] - s[i - 1]));
    EXPECT_LE(std::abs(s.front() - s.back()), largest);
  }
  // The sound ids stay in order, each once: the section's ranges rely on it.
  for (size_t i = 1; i < sounds.size(); ++i) EXPECT_LT(sounds[i - 1].id, sounds[i].id);
}

}  // namespace
