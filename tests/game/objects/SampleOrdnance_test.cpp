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
#include "game/objects/ObjectSystem.h"
#include "game/objects/Side.h"
#include "game/ordnance/Dispenser.h"
#include "game/ordnance/Shell.h"
#include "game/sound/SoundEffect.h"
#include "game/world/Level.h"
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
  // Level 24 started on its sloping ground, with none of its objects.
  static void StartTheYard() {
    ASSERT_STATUS(Catch_Try([] { Preload_LoadOverlay(48); }), 0);
    ASSERT_STATUS(Catch_Try([] { Preload_LoadOverlay(db::kSampleOrdnanceLevel + 10); }), 0);
    Level_Start();
  }
  static int32_t Ground(int32_t x, int32_t z) {
    return Landscape_GetHeight(Landscape_CurrentMap(), static_cast<int16_t>(x), static_cast<int16_t>(z));
  }
  static DynamicObject* Make(int16_t id, int16_t x, int16_t above, int16_t z) {
    const int16_t at[3] = {x, static_cast<int16_t>(Ground(x, z) + above), z};
    GameObject* made = ObjectFactory_Create(id, nullptr, at, nullptr, -1, kCreateLocal, NoObjectHandle);
    return made ? made->AsDynamic() : nullptr;
  }
  // One frame of 20,000 µs through the world's passes, the landscape's too.
  void Frame() {
    world->objects.Update(20000);
    world->objects.CollidePass(20000);
  }
  void ClearObjects() {
    for (ObjectListNode* n = world->objects.physical.First(); n; n = ObjectList_Next(n))
      static_cast<GameObject*>(n->owner)->Kill();
    world->objects.PurgeDying();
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
      {111, 26, 84, 1, 0x04}, {134, 26, 84, 1, 0},    {135, 26, 84, 1, 0x08}, {136, 26, 84, 1, 0x20},
      {43, 26, 84, 1, 0x40},  {138, 27, 84, 1, 0},    {139, 38, 88, 4, 1},    {139, 38, 92, 4, 1500},
      {140, 29, 68, 2, 1500}, {141, 20, 0, 0, 0},     {68, 59, 0, 0, 0},      {143, 82, 0, 0, 0},
      {144, 57, 0, 0, 0},     {145, 73, 0, 0, 0},     {146, 19, 7, 1, 0},     {146, 19, 8, 2, 1200},
      {147, 54, 7, 1, 1},     {148, 44, 0, 0, 0},     {149, 86, 6, 2, 120},   {150, 74, 68, 2, 400},
      {150, 74, 72, 4, 1600}, {151, 23, 68, 4, 2},    {151, 23, 76, 2, 300},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    const uint8_t* t = Template(c.id);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(uint32_t(t[0] | t[1] << 8) + 1, c.type);
    if (c.width == 1) {
      EXPECT_EQ(t[4 + c.at], c.value);
    }
    if (c.width == 2) {
      EXPECT_EQ(U16(t, c.at), c.value);
    }
    if (c.width == 4) {
      EXPECT_EQ(U32(t, c.at), c.value);
    }
  }
  // A fire shell shrugs off its own fire blasts of 500: the threshold of
  // damage kind 2 (the pairs from the template's 16).
  EXPECT_EQ(U16(Template(db::kSampleFireShellTemplate), 16 + 4 * 2), 500);
  EXPECT_EQ(U16(Template(db::kSampleFloatingBodyTemplate), 16 + 4 * 2), 0);
  EXPECT_EQ(U16(Template(132), 16 + 4 * 2), 0);
  // The shapes the templates draw collide (the flare's and the charge's sit
  // apart: 64 is a weapon's model, 65 the anti-air emplacement).
  EXPECT_EQ(U16(Template(140), -2), db::kSampleChargeShape);  // the graphic, before the list word
  for (int16_t id = db::kSampleOrdnanceFirstShape; id <= kDispenserWreckGraphic; ++id) {
    const int16_t shape = id == db::kSampleOrdnanceFirstShape + 4   ? db::kSampleFlareShape
                          : id == db::kSampleOrdnanceFirstShape + 5 ? db::kSampleChargeShape
                                                                    : id;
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

// The sample's shells that the ground does not set off, made on level 24's
// sloping ground and run through the world's passes (the landscape pass
// reaches them too): dropped as weapon 7 drops them, or thrown, each lands,
// rolls and comes to rest whole at half its scale above the ground, and goes
// off when its life ends (a fuse shell's 8 s more), not when it lands.
TEST_F(SampleOrdnanceTest, ItsShellsLandAndRestWholeAndGoOffWhenTheirLifeEnds) {
  StartTheYard();
  // Dropped shells come to rest; thrown ones may roll on down the slope,
  // but whole.
  const struct {
    int16_t id;
    int16_t above;
    ShortVector velocity;
    bool rests;
  } cases[] = {
      {129, 60, {0, -146, 0}, true},       {129, 300, {600, 200, 300}, false}, {119, 60, {0, -146, 0}, true},
      {119, 300, {-500, 400, 200}, false}, {132, 60, {0, -146, 0}, true},      {133, 60, {0, -146, 0}, true},
      {135, 60, {0, -146, 0}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.id << " from " << c.above);
    auto* shell = dynamic_cast<Shell*>(Make(c.id, 80, c.above, -48));
    ASSERT_NE(shell, nullptr);
    shell->velocity = c.velocity;
    // The life counts whole milliseconds: 19 a frame of 20,000 µs.
    const uint32_t lifeFrames = (shell->life + 18u) / 19u;
    const uint16_t wholeHitPoints = shell->hitPoints;
    uint32_t frames = 0, restedAt = 0;
    bool whole = true;
    while (shell->lifeState == 3 && frames <= lifeFrames) {
      Frame();
      ++frames;
      whole = whole && (shell->lifeState != 3 || shell->hitPoints == wholeHitPoints);
      if (shell->resting && !restedAt) {
        restedAt = frames;
        EXPECT_NEAR(shell->position.y - Ground(shell->position.x, shell->position.z), shell->scale / 2, 2);
      }
    }
    EXPECT_TRUE(whole);
    if (c.rests) {
      EXPECT_NE(restedAt, 0u) << "it never came to rest";
      EXPECT_LT(restedAt, 90u);
    }
    EXPECT_EQ(shell->lifeState, 0);
    EXPECT_EQ(frames, lifeFrames);
    ClearObjects();
  }
  Level_Stop();
}

// The yard's loose bodies keep whole through their falls and rolls: a crate
// dropped from the highest of the level's heights, the barrel rolling off
// at 700 as the level sets it, the fuse bomb woken where it lies; and a crate
// at rest 300 from a dropped shell's blast is thrown by it, still whole.
TEST_F(SampleOrdnanceTest, ItsLooseBodiesFallRollAndAreThrownWhole) {
  StartTheYard();
  // The crate already falling, as the level's first long step starts it
  // (its damping would hold a crate at rest to a unit a frame); the fuse
  // bomb's fuse is 250 frames.
  const struct {
    int16_t id;
    int16_t above;
    ShortVector velocity;
    int frames;
  } cases[] = {{141, 1700, {0, -400, 0}, 300}, {68, 60, {0, 0, 700}, 200}, {143, 0, {0, 0, 0}, 200}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    DynamicObject* body = Make(c.id, 350, c.above, -300);
    ASSERT_NE(body, nullptr);
    // Awake, as the level's key 16 sets its barrel (a crate never sleeps
    // at the start).
    const uint8_t awake = 1;
    ByteReader key(&awake, 1, kDataCorrupt, "Level");
    if (c.id != 141) {
      EXPECT_TRUE(body->SetProperty(16, key));
    }
    body->velocity = c.velocity;
    const uint16_t whole = body->hitPoints;
    const ObjectHandle handle = body->handle;
    for (int frame = 0; frame < c.frames; ++frame) Frame();
    // A body broken by its fall is gone.
    body = GameObject_FromHandle(handle);
    EXPECT_NE(body, nullptr);
    if (body) {
      EXPECT_EQ(body->hitPoints, whole);
    }
    ClearObjects();
  }

  DynamicObject* crate = Make(141, 350, 0, -300);
  ASSERT_NE(crate, nullptr);
  for (int frame = 0; frame < 100; ++frame) Frame();
  const ShortVector rested = crate->position;
  // Weapon 7's shell's blast, as its template holds it (from 68).
  const uint8_t* shot = Template(129);
  ASSERT_NE(shot, nullptr);
  const BlastRecord blast{
      {static_cast<int16_t>(U16(shot, 68)), shot[4 + 70], 0}, U16(shot, 72), U16(shot, 74), U16(shot, 76)};
  EXPECT_EQ(blast.damage.amount, 800);
  world->Explode(blast, {50, static_cast<int16_t>(Ground(50, -300) + 20), -300}, NoObjectHandle, false);
  const ObjectHandle handle = crate->handle;
  for (int frame = 0; frame < 5; ++frame) Frame();
  crate = GameObject_FromHandle(handle);
  ASSERT_NE(crate, nullptr);
  EXPECT_GT(std::abs(crate->position.x - rested.x) + std::abs(crate->position.z - rested.z), 20);
  for (int frame = 0; frame < 200; ++frame) Frame();
  crate = GameObject_FromHandle(handle);
  ASSERT_NE(crate, nullptr);
  EXPECT_EQ(crate->lifeState, 3);
  EXPECT_EQ(crate->hitPoints, 500);
  Level_Stop();
}

TEST_F(SampleOrdnanceTest, TheObjectSystemsModuleOpensTheObjectsServicesUntilItsLastUserCloses) {
  const Module* services[] = {&ModelRenderModule, &LandscapeModule,    &GameClockModule,
                              &FixMathModule,     &ObjtableModule,     &SidesModule,
                              &SoundEffectModule, &DynamicLightModule, &MapCellsModule};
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
