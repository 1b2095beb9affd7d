// The capture scanner and the creature catcher on a flat level: the
// scanner's first search once active, whom it grabs, its charge, the drop
// signal and its rest, its take by a vehicle with and without the worker's
// side wanting it; the catcher's charge, whom it catches and where it takes
// them, the field it must share with them and the pen it needs.
#include "game/creatures/Catchers.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "game/creatures/WorkerCreature.h"
#include "game/objects/ObjectFactory.h"
#include "game/objects/ObjectPlayer.h"
#include "game/objects/Side.h"
#include "kit/core/FixMath.h"
#include "support/RecordingPlayer.h"
#include "tests/game/objects/ObjectFixture.h"

namespace {

// A vehicle that notes the texts it is told to show.
class Carrier final : public DynamicObject {
 public:
  int32_t HandleSignal(DynamicObject*, uint32_t, int32_t code, intptr_t value) override {
    if (code == 4) texts.push_back(value);
    return 0;
  }
  std::vector<intptr_t> texts;
};

constexpr uint32_t kStep = 20000;

class CatchersTest : public objecttest::ObjectTest {
 protected:
  CatchersTest() {
    PutFlatMap(0, -100);
    RandomSeed = 4242;
    EXPECT_STATUS(SidesModule_Open(), 0);
    CreatureBase_RegisterTypes();
    saved = Player_Hooks;
    testsupport::RecordingPlayer_Current() = &player;
    testsupport::RecordingPlayer_FillHooks();
  }
  ~CatchersTest() override {
    player.vehicle = nullptr;
    owned.clear();
    Player_Hooks = saved;
    testsupport::RecordingPlayer_Current() = nullptr;
    SidesModule_Close();
  }

  WorkerCreature* Worker(ShortVector at, int32_t side, uint16_t item = 0) {
    auto* w = new WorkerCreature;
    w->position = at;
    w->scale = 40;
    w->side = side;
    w->itemId = item;
    for (uint16_t& v : w->weightValues.w) v = 100;
    w->weights = &w->weightValues;
    owned.emplace_back(w);
    return w;
  }
  DynamicObject* Pen(ShortVector at) {
    auto* p = new TimedDynamicObject;
    p->position = at;
    p->templateId = kCatcherPenTemplate;
    p->flags |= kFlagControllable;
    owned.emplace_back(p);
    return p;
  }
  template <class T>
  T* Device(ShortVector at) {
    auto* d = new T;
    d->position = at;
    d->flags |= kFlagControllable;
    owned.emplace_back(d);
    return d;
  }
  static bool Holds(CaptureScanner* s, DynamicObject* o) { return s->slot.Contains(o->handle); }

  testsupport::RecordingPlayer player;
  PlayerHooks saved{};
  std::vector<std::unique_ptr<DynamicObject>> owned;
};

TEST_F(CatchersTest, TheFactoryMakesBothAndTheirKeys) {
  for (uint32_t type : {kCaptureScannerType, kCreatureCatcherType}) {
    GameObject* o = ObjectFactory_CreateByType(type);
    ASSERT_NE(o, nullptr) << type;
    auto* d = o->AsDynamic();
    const databuilder::LevelProperty reach = databuilder::CatcherReachProperty(1024);
    ByteReader r(reach.value.data(), reach.value.size(), kDataCorrupt, "Level");
    EXPECT_TRUE(d->SetProperty(reach.key, r));
    ByteReader more(reach.value.data(), reach.value.size(), kDataCorrupt, "Level");
    EXPECT_FALSE(d->SetProperty(17, more));
    const auto* s = dynamic_cast<CaptureScanner*>(o);
    const auto* c = dynamic_cast<CreatureCatcher*>(o);
    EXPECT_EQ(s ? s->radius : c->radiusSquared, s ? 1024u : 1024u * 1024u);
    delete o;
  }
}

TEST_F(CatchersTest, TheScannerGrabsTheNearestHostileWorkerOnceActive) {
  Worker({0, 0, 500}, 2);                          // a friendly worker, nearer
  WorkerCreature* far = Worker({0, 0, 1900}, 18);  // hostile, within 2048
  WorkerCreature* near = Worker({0, 0, 1200}, 18, 77);
  Worker({0, 0, 2100}, 18);  // out of reach
  auto* s = Device<CaptureScanner>({0, 0, 0});
  // Resting for 1 s, then the first search at once.
  for (int i = 0; i < 49; ++i) s->Update(kStep);
  EXPECT_EQ(s->active, 0);
  EXPECT_EQ(s->slot.CountFree(), 1);
  s->Update(kStep);
  EXPECT_EQ(s->active, 1);
  EXPECT_EQ(s->GetAttribute(2), 1);
  ASSERT_TRUE(Holds(s, near));
  EXPECT_FALSE(Holds(s, far));
  EXPECT_EQ(s->capturedSide, 18u);
  EXPECT_EQ(s->capturedItem, 77);
  EXPECT_EQ(s->wanted, 0);
  // Holding, it charges dt / 8 a step.
  s->Update(kStep);
  EXPECT_EQ(s->charge, kStep >> 3);
  EXPECT_EQ(s->GetAttribute(1), int16_t(kStep >> 3));
  // Signal 1 lets it go; for 5 s it takes nothing, then grabs again.
  EXPECT_EQ(s->HandleSignal(nullptr, 0, 1, 0), 0);
  EXPECT_EQ(s->slot.CountFree(), 1);
  EXPECT_EQ(s->active, 0);
  EXPECT_EQ(s->capturedItem, 0);
  for (int i = 0; i < 249; ++i) s->Update(kStep);
  EXPECT_EQ(s->slot.CountFree(), 1);
  EXPECT_EQ(s->charge, 0);
  s->Update(kStep);
  EXPECT_EQ(s->active, 1);
  // The search then waits out what is left of its 1 to 1.52 s period.
  int steps = 0;
  while (s->slot.CountFree() == 1 && steps < 100) {
    s->Update(kStep);
    ++steps;
  }
  EXPECT_LE(steps, 1524288 / int(kStep) + 1);
  EXPECT_TRUE(Holds(s, near));
}

TEST_F(CatchersTest, ATakenScannerGivesTheWorkersItemOrTurnsItsSideOnTheTaker) {
  // Not wanted: the taker's player gets the item, and hint 16.
  {
    Worker({0, 0, 300}, 18, 77);
    auto* s = Device<CaptureScanner>({0, 0, 0});
    for (int i = 0; i < 50; ++i) s->Update(kStep);
    ASSERT_EQ(s->slot.CountFree(), 0);
    auto* v = Device<Carrier>({0, 0, -200});
    v->side = 1;
    player.vehicle = v;
    ASSERT_TRUE(s->TakeControl(true, v->handle, nullptr));
    EXPECT_EQ(s->side, 1);
    EXPECT_EQ(player.hints, std::vector<int32_t>{16});
    EXPECT_EQ(player.given, std::vector<uint32_t>{77});
    EXPECT_TRUE(v->texts.empty());
    ASSERT_TRUE(s->TakeControl(false, NoObjectHandle, nullptr));
    player.vehicle = nullptr;
    owned.clear();
    player.hints.clear();
    player.given.clear();
  }
  // Wanted: a worker knowing item 21 makes its side hunt the scanner, then
  // the taker (who is told so), then the scanner again once set down.
  WorkerCreature* w = Worker({0, 0, 300}, 18, 77);
  w->known.Add(21);
  auto* s = Device<CaptureScanner>({0, 0, 0});
  for (int i = 0; i < 50; ++i) s->Update(kStep);
  ASSERT_EQ(s->wanted, 1);
  Side* hostile = Side_Get(18);
  ASSERT_NE(hostile, nullptr);
  EXPECT_EQ(hostile->wanted, s->handle);
  auto* v = Device<Carrier>({0, 0, -200});
  player.vehicle = v;
  ASSERT_TRUE(s->TakeControl(true, v->handle, nullptr));
  EXPECT_EQ(hostile->wanted, v->handle);
  EXPECT_EQ(v->texts, std::vector<intptr_t>{318});
  EXPECT_TRUE(player.given.empty());
  ASSERT_TRUE(s->TakeControl(false, NoObjectHandle, nullptr));
  EXPECT_EQ(hostile->wanted, s->handle);
  // Dropping the worker ends the hunt.
  s->HandleSignal(nullptr, 0, 1, 0);
  EXPECT_EQ(hostile->wanted, NoObjectHandle);
}

TEST_F(CatchersTest, TheCatcherChargesThenTakesAFriendlyWorkerOfItsFieldToThePen) {
  WorkerCreature* hostile = Worker({0, 0, 200}, 18);
  WorkerCreature* elsewhere = Worker({0, 0, 300}, 2);
  elsewhere->controlKey = 0x4;  // inside a field the catcher is not in
  WorkerCreature* friendly = Worker({0, 0, 900}, 1);
  Worker({0, 0, 2500}, 1);  // beyond its reach
  DynamicObject* farPen = Pen({9000, 0, 0});
  DynamicObject* pen = Pen({-4000, 0, 0});
  auto* c = Device<CreatureCatcher>({0, 0, 0});
  // About 5 s to charge: (20000 >> 10) x 24576 / 5000 = 93 a step, full
  // after 264 steps; the next one catches.
  int steps = 0;
  while (friendly->side != 2 && steps < 1000) {
    c->Update(kStep);
    ++steps;
  }
  EXPECT_EQ(steps, 265);
  EXPECT_EQ(friendly->side, 2);
  EXPECT_EQ(friendly->position.x, pen->position.x);
  EXPECT_EQ(friendly->position.z, pen->position.z);
  EXPECT_TRUE(friendly->known.Contains(109));
  EXPECT_TRUE(friendly->known.Contains(110));
  EXPECT_TRUE(friendly->aiFlags & Creature::kFinished);
  EXPECT_TRUE(friendly->aiFlags & Creature::kAllTriggers);
  EXPECT_EQ(c->charge, 0);
  EXPECT_EQ(c->penHandle, pen->handle);
  EXPECT_NE(farPen->handle, pen->handle);
  EXPECT_TRUE(c->flags & kFlagWorkPlace);
  EXPECT_EQ(hostile->side, 18);
  EXPECT_EQ(elsewhere->side, 2);
  EXPECT_EQ(elsewhere->position.z, 300);
  // A take empties the charge.
  for (int i = 0; i < 100; ++i) c->Update(kStep);
  EXPECT_GT(c->GetAttribute(1), 0);
  auto* v = Device<Carrier>({0, 0, 0});
  ASSERT_TRUE(c->TakeControl(true, v->handle, nullptr));
  EXPECT_EQ(c->charge, 0);
}

TEST_F(CatchersTest, WithoutAPenTheCatcherCatchesNothingAndIsNoWorkPlace) {
  WorkerCreature* friendly = Worker({0, 0, 900}, 1);
  auto* c = Device<CreatureCatcher>({0, 0, 0});
  c->flags |= kFlagWorkPlace;
  for (int i = 0; i < 400; ++i) c->Update(kStep);
  EXPECT_EQ(friendly->side, 1);
  EXPECT_EQ(c->charge, 24576);
  EXPECT_FALSE(c->flags & kFlagWorkPlace);
}

}  // namespace
