// The sample set's herd as the game loads it: the grazer's and the hunter's
// templates hold the mobile and the herd parts to their last byte at the
// offsets their classes read, name voices and a dead body that exist, and
// the other mobile objects' templates hold their own mobile part; level 22's
// grazers and hunter come with their homes and the dormant one's delay at
// the widths the creature reads them, in the meadow by the fence line,
// the hunter far from the herd and from the ways the other walks drive.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <vector>

#include "SampleCreatures.h"
#include "SampleFurniture.h"
#include "SamplePickups.h"
#include "game/landscape/Map.h"
#include "game/objects/MobileObject.h"
#include "game/world/Level.h"
#include "kit/core/Catch.h"
#include "support/SampleWorld.h"

namespace {

namespace db = databuilder;

// Template offsets count from the list word (the record's 4).
uint32_t U32(const uint8_t* record, int at) {
  uint32_t v;
  std::memcpy(&v, record + 4 + at, 4);
  return v;
}
uint16_t U16(const uint8_t* record, int at) {
  uint16_t v;
  std::memcpy(&v, record + 4 + at, 2);
  return v;
}

class SampleCreaturesTest : public testsupport::SampleWorldTest {
 protected:
  void SetUp() override {
    SampleWorldTest::SetUp();
    ASSERT_STATUS(Catch_Try([] { Preload_LoadOverlay(0); }), 0);
    ASSERT_STATUS(Catch_Try([] { Preload_LoadOverlay(48); }), 0);
  }
  static const uint8_t* Template(int16_t id) {
    return static_cast<const uint8_t*>(Resource_Entry(ResourceTable::Creature, id));
  }
  // The record's bytes up to the next one.
  static ptrdiff_t RecordSize(int16_t id) { return Template(static_cast<int16_t>(id + 1)) - Template(id); }
};

TEST_F(SampleCreaturesTest, TheHerdsTemplatesHoldTheirMobileAndHerdPartsToTheLastByte) {
  const struct {
    int16_t id;
    uint8_t weaponSet;
    uint16_t secondMount;
    uint32_t deathStyle;
    uint16_t weights[8];
    uint32_t speedKind;
  } cases[] = {
      {db::kSampleGrazerTemplate, 0, 0, 1, {0, 24, 6, 5, 3, 2, 3, 0}, 6},
      {db::kSampleHunterTemplate, 4, 1, 0, {4, 0, 5, 0, 2, 1, 2, 0}, 9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    const uint8_t* t = Template(c.id);
    ASSERT_NE(t, nullptr);
    // The herd part ends with the speed kind's u32 at 112.
    EXPECT_GE(RecordSize(c.id), 4 + 116);
    EXPECT_EQ(U16(t, -4) + 1, 8);  // a herd creature
    EXPECT_EQ(U16(t, -2), db::kSampleHerdShape);
    EXPECT_EQ(U32(t, 12), 2u);  // side code 2: side 18
    EXPECT_EQ(t[4 + 68], c.weaponSet);
    EXPECT_EQ(U16(t, 72), c.secondMount);
    EXPECT_EQ(static_cast<int16_t>(U16(t, 74)), 2500);
    EXPECT_EQ(U32(t, 76), c.deathStyle);
    for (int k = 0; k < 4; ++k) {
      const auto noise = static_cast<int16_t>(U16(t, 80 + 2 * k));
      EXPECT_GT(noise, 0) << k;
      EXPECT_NE(Resource_Entry(ResourceTable::SoundFX, noise), nullptr) << noise;
    }
    for (int k = 0; k < 8; ++k) EXPECT_EQ(U16(t, 88 + 2 * k), c.weights[k]) << k;
    EXPECT_EQ(U32(t, 104), 1u);     // the ground table of kind 1
    EXPECT_EQ(U16(t, 108), 0x02u);  // the dead body from death stage 0
    EXPECT_EQ(static_cast<int16_t>(U16(t, 110)), db::kSampleHerdDeadShape);
    EXPECT_EQ(U32(t, 112), c.speedKind);
  }
  for (int16_t shape : {db::kSampleHerdShape, db::kSampleHerdDeadShape})
    EXPECT_NE(Resource_Entry(ResourceTable::Shape, shape), nullptr) << shape;
  // The plain mobile object of Creature 8 and the wave spawner read their
  // own parts: unarmed, of the default awareness, not the next record's
  // first bytes.
  for (int16_t id : {int16_t{8}, static_cast<int16_t>(db::kSampleWaveSpawnerTemplate)}) {
    EXPECT_GE(RecordSize(id), 4 + 88) << id;
    EXPECT_EQ(Template(id)[4 + 68], 0) << id;
    EXPECT_EQ(U16(Template(id), 74), 2500) << id;
  }
}

// Stands in for the herd creature's class, to read level 22's objects of
// type 8 as they come: a mobile object that takes the creature's keys 19
// to 24, keeping the home of key 20 ({u16 x, u16 z}).
class HomeKeeper final : public MobileObject {
 public:
  bool SetProperty(uint32_t key, ByteReader& value) override {
    if (key <= 18) return MobileObject::SetProperty(key, value);
    if (key > 24) return false;
    if (key == 20) {
      const int16_t x = static_cast<int16_t>(value.U16()), z = static_cast<int16_t>(value.U16());
      homes[this] = {x, z};
    }
    return true;
  }
  static inline std::map<const GameObject*, std::pair<int16_t, int16_t>> homes;
};

// The distance from (x, z) to the segment from a to b.
double ToSegment(double x, double z, double ax, double az, double bx, double bz) {
  const double dx = bx - ax, dz = bz - az;
  const double t = std::clamp(((x - ax) * dx + (z - az) * dz) / (dx * dx + dz * dz), 0.0, 1.0);
  return std::hypot(x - (ax + t * dx), z - (az + t * dz));
}

TEST_F(SampleCreaturesTest, LevelTwentyTwoGrazesSixByTheFenceLineOneDormantAndTheHunterStandsFarOff) {
  const ObjectConstructor kept = ObjectTypeTable[8 - 1];
  ObjectTypeTable[8 - 1] = []() -> GameObject* { return new HomeKeeper; };
  HomeKeeper::homes.clear();
  ASSERT_STATUS(Catch_Try([] { Preload_LoadOverlay(32); }), 0);
  std::vector<GameObject*> made;
  Level_Start();
  made = testsupport::MakeSampleLevelObjects();
  ObjectTypeTable[8 - 1] = kept;

  std::vector<HomeKeeper*> grazers, hunters;
  for (GameObject* o : made) {
    if (o->templateId == db::kSampleGrazerTemplate) grazers.push_back(static_cast<HomeKeeper*>(o));
    if (o->templateId == db::kSampleHunterTemplate) hunters.push_back(static_cast<HomeKeeper*>(o));
  }
  ASSERT_EQ(grazers.size(), 6u);
  ASSERT_EQ(hunters.size(), 1u);
  const uint8_t* map = Landscape_CurrentMap();
  const int32_t water = LandscapeMap_WaterLevel(map);
  // The fence line's posts run along z 4352 from x 2048 to 3840; the crates
  // lie about (2050, 2430).
  const double fenceZ = db::kSampleFenceJ << 7, fenceX0 = db::kSampleFenceI << 7,
               fenceX1 = (db::kSampleFenceI + 14) << 7;
  int dormant = 0;
  for (HomeKeeper* g : grazers) {
    ASSERT_EQ(HomeKeeper::homes.count(g), 1u);
    const auto [hx, hz] = HomeKeeper::homes[g];
    SCOPED_TRACE(std::to_string(hx) + ", " + std::to_string(hz));
    const double byFence = ToSegment(hx, hz, fenceX0, fenceZ, fenceX1, fenceZ);
    const double byCrates = std::hypot(hx - 2050.0, hz - 2430.0);
    EXPECT_LT(std::min(byFence, byCrates), 800);
    EXPECT_LT(hz, fenceZ);  // on the meadow's side
    EXPECT_GT(Landscape_GetHeight(map, hx, hz), water);
    EXPECT_GT(Landscape_GetHeight(map, g->position.x, g->position.z), water);
    EXPECT_LT(std::hypot(g->position.x - double(hx), g->position.z - double(hz)), 600);
    if (g->wakeDelay < 0) {
      ++dormant;
      EXPECT_EQ(g->wakeDelay, -int32_t(db::kSampleDormantGrazerDelay));
      EXPECT_NE(g->flags & (1u << 21), 0u);
      EXPECT_NE(g->flags & (1u << 26), 0u);
    }
  }
  EXPECT_EQ(dormant, 1);
  // The hunter: more than its awareness from every grazer and from the
  // ways the other walks drive and fly (as their vehicles went): the
  // buggy's over the hills and the truck's, both out along +x and -z; the
  // helijet's from the start over the meadow to the trailer and on over
  // the lake, and the new buggy's backing along -x; the station's and the
  // head-up display's along z = 0 to the gate.
  const ShortVector h = hunters[0]->position;
  EXPECT_GT(Landscape_GetHeight(map, h.x, h.z), water);
  for (HomeKeeper* g : grazers) EXPECT_GT(std::hypot(h.x - double(g->position.x), h.z - double(g->position.z)), 2500);
  const std::vector<std::vector<std::pair<double, double>>> routes = {
      {{0, 0}, {1042, -954}, {2840, -3071}, {3851, -2871}, {4982, -1676}, {7308, -2668}},
      {{0, 0}, {1579, -1831}},
      {{0, 0}, {1568, 1778}, {3144, 3417}, {3863, 4143}, {7113, 7507}, {10990, 11536}, {13854, 14204}},
      {{0, 0}, {-4532, -300}},
      {{0, 0}, {1600, 0}, {2000, 0}}};
  for (const auto& route : routes)
    for (size_t k = 1; k < route.size(); ++k)
      EXPECT_GT(ToSegment(h.x, h.z, route[k - 1].first, route[k - 1].second, route[k].first, route[k].second), 2500)
          << route[k].first << ", " << route[k].second;
  Level_Stop();
}

}  // namespace
