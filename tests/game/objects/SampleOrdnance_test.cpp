// The sample set's ordnance as the game loads it: each template of the
// ordnance and loose bodies is of its class with the class bytes its class
// reads, their shapes collide, level 24 holds its objects and its
// dispenser; and the object system's module opens the services objects use.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "SampleOrdnance.h"
#include "game/base/GameClock.h"
#include "game/landscape/DynamicLight.h"
#include "game/landscape/Furniture.h"
#include "game/objects/Dispenser.h"
#include "game/objects/ObjectClassStandIns.h"
#include "game/objects/ObjectSystem.h"
#include "game/objects/Side.h"
#include "game/objects/SoundEffect.h"
#include "kit/core/Catch.h"
#include "kit/core/FixMath.h"
#include "kit/model/ModelRender.h"
#include "support/SampleWorld.h"

namespace {

namespace db = databuilder;

class SampleOrdnanceTest : public testsupport::SampleWorldTest {
 protected:
  void SetUp() override {
    SampleWorldTest::SetUp();
    ASSERT_STATUS(Catch_Try([] { Preload_LoadOverlay(0); }), 0);
  }
  static const uint8_t* Template(int16_t id) {
    return static_cast<const uint8_t*>(Resource_Entry(ResourceTable::Creature, id));
  }
  // Template offsets count from the list word (the record's 4).
  static uint32_t U32(const uint8_t* record, int at) {
    uint32_t v;
    std::memcpy(&v, record + 4 + at, 4);
    return v;
  }
  static uint16_t U16(const uint8_t* record, int at) {
    uint16_t v;
    std::memcpy(&v, record + 4 + at, 2);
    return v;
  }
};

TEST_F(SampleOrdnanceTest, EveryTemplateIsOfItsTypeWithTheBytesItsClassReads) {
  // Id, type, and a class byte or word: its offset, width and value.
  const struct {
    int16_t id;
    uint16_t type;
    int at, width;
    uint32_t value;
  } cases[] = {
      {24, 26, 84, 1, 0x40},  {46, 66, 0, 0, 0},      {56, 22, 0, 0, 0},      {57, 22, 0, 0, 0},
      {58, 65, 0, 0, 0},      {119, 26, 84, 1, 0x01}, {119, 26, 80, 1, 3},    {129, 26, 84, 1, 0x01},
      {129, 26, 80, 1, 3},    {131, 75, 0, 4, 0},     {132, 26, 84, 1, 0x01}, {133, 26, 84, 1, 0x02},
      {134, 26, 84, 1, 0x04}, {135, 26, 84, 1, 0x08}, {136, 26, 84, 1, 0x20}, {137, 26, 84, 1, 0x40},
      {138, 27, 84, 1, 0},    {139, 38, 88, 4, 1},    {139, 38, 92, 4, 1500}, {140, 29, 68, 2, 1500},
      {141, 20, 0, 0, 0},     {142, 59, 0, 0, 0},     {143, 82, 0, 0, 0},     {144, 57, 0, 0, 0},
      {145, 73, 0, 0, 0},     {146, 19, 7, 1, 0},     {146, 19, 8, 2, 1200},  {147, 54, 7, 1, 1},
      {148, 44, 0, 0, 0},     {149, 86, 6, 2, 120},   {150, 74, 68, 2, 400},  {150, 74, 72, 4, 1600},
      {151, 23, 68, 4, 2},    {151, 23, 76, 2, 300},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    const uint8_t* t = Template(c.id);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(uint32_t(t[0] | t[1] << 8) + 1, c.type);
    if (c.width == 1) EXPECT_EQ(t[4 + c.at], c.value);
    if (c.width == 2) EXPECT_EQ(U16(t, c.at), c.value);
    if (c.width == 4) EXPECT_EQ(U32(t, c.at), c.value);
  }
  // A fire shell shrugs off its own fire blasts of 500: the threshold of
  // damage kind 2 (the pairs from the template's 16).
  EXPECT_EQ(U16(Template(134), 16 + 4 * 2), 500);
  EXPECT_EQ(U16(Template(132), 16 + 4 * 2), 0);
  // The shapes the templates draw collide.
  for (int16_t shape = db::kSampleOrdnanceFirstShape; shape <= kDispenserWreckGraphic; ++shape) {
    const void* record = Resource_Entry(ResourceTable::Shape, shape);
    ASSERT_NE(record, nullptr) << shape;
    EXPECT_GT(Model_ReadHeader(record).collisionRadius, 0) << shape;
  }
}

TEST_F(SampleOrdnanceTest, LevelTwentyFourHoldsItsObjectsAndADispenserOfTwo) {
  ASSERT_STATUS(Catch_Try([] { Preload_LoadOverlay(db::kSampleOrdnanceLevel + 10); }), 0);
  EXPECT_STREQ(static_cast<const char*>(Resource_Entry(ResourceTable::Text, 224 + db::kSampleOrdnanceLevel)),
               db::kSampleOrdnanceLevelName);
  Dispenser* dispenser = nullptr;
  for (GameObject* o : testsupport::MakeSampleLevelObjects()) {
    if (DynamicObject* d = o->AsDynamic(); d && d->AsDispenser()) dispenser = d->AsDispenser();
  }
  ASSERT_NE(dispenser, nullptr);
  EXPECT_EQ(dispenser->maximum, 2);
  EXPECT_EQ(dispenser->count, 2);
  EXPECT_EQ(dispenser->wreckGraphic, kNoGraphic);
  // What it releases is Creature 2.
  EXPECT_EQ(dispenser->Release(1, nullptr), 1);
  EXPECT_EQ(dispenser->count, 1);
}

TEST_F(SampleOrdnanceTest, TheObjectSystemsModuleOpensTheObjectsServicesUntilItsLastUserCloses) {
  const Module* services[] = {&ModelRenderModule,  &LandscapeModule, &GameClockModule, &FixMathModule,
                              &ObjtableModule,     &MarkerModule,    &SidesModule,     &SoundEffectModule,
                              &DynamicLightModule, &MapCellsModule};
  std::vector<int32_t> before;
  for (const Module* m : services) before.push_back(m->referenceCount);
  ASSERT_STATUS(ObjectSystemModule_Open(), 0);
  ASSERT_STATUS(ObjectSystemModule_Open(), 0);
  // Some of them open others of them too: each is open at least once more.
  for (size_t i = 0; i < before.size(); ++i) EXPECT_GT(services[i]->referenceCount, before[i]) << services[i]->name;
  ObjectSystemModule_Close();
  EXPECT_EQ(ObjectSystemModule.referenceCount, 1);
  ObjectSystemModule_Close();
  for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(services[i]->referenceCount, before[i]) << services[i]->name;
}

}  // namespace
