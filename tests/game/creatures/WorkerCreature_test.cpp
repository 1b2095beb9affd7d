// Worker creatures and their drives on a hand-built flat level: the
// template and keys, the capped weights, the drive lists and scores, the
// sensing of work, research and threats, collecting by the player's
// vehicle and the news it spreads, the flee point, side changes, dying,
// and the posted worker that leaves its carrier at its post.
#include "game/creatures/WorkerCreature.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "DataBuilder.h"
#include "SampleWorkers.h"
#include "game/creatures/AiMemory.h"
#include "game/creatures/Behaviours.h"
#include "game/creatures/Drives.h"
#include "game/creatures/LanderCreature.h"
#include "game/machines/LevelHooks.h"
#include "game/navigation/ObjectAiTarget.h"
#include "game/objects/AiTarget.h"
#include "game/objects/ItemNames.h"
#include "game/objects/ObjectFactory.h"
#include "game/objects/ObjectPlayer.h"
#include "game/objects/Side.h"
#include "game/ordnance/Dispenser.h"
#include "game/player/PlayerController.h"
#include "game/player/PlayerPanels.h"
#include "game/player/PlayerVehicle.h"
#include "kit/core/ByteReader.h"
#include "kit/core/Catch.h"
#include "kit/core/FixMath.h"
#include "kit/core/Resource.h"
#include "support/SampleWorld.h"
#include "tests/game/creatures/CreatureFixtures.h"
#include "tests/game/objects/ObjectFixture.h"

namespace {

// The local player: its items, the hints it was shown and the objects its
// vehicle collected.
class WorkerPlayer final : public ObjectPlayer {
 public:
  // Null until a test calls Vehicle(), so a worker that looks for its player before then finds one
  // without a vehicle.
  DynamicObject* GetCurrentObject() override { return vehicle; }
  DynamicObject* PrepareFrame(int32_t) override { return nullptr; }
  int32_t ReadControls(int32_t, DynamicObject*) override { return 0; }
  void DrawOverlay(void*, RenderView*) override {}
  // Kept in call order together with the silent flag, so a test can compare the whole sequence and
  // not just which hints came.
  void ShowHintOnce(int32_t hint, bool silent) override { hints.push_back({hint, silent}); }
  // Refuses and stores nothing: what a worker teaches can reach items only through the set that
  // KnownItems hands out.
  bool GiveItem(uint32_t, int32_t) override { return false; }
  // Held and known items are one set here. The test with the real PlayerController is the one that
  // tells them apart.
  bool HasItem(uint32_t id) const override { return items.Contains(id); }
  ItemSet* KnownItems() override { return &items; }

  DynamicObject* vehicle = nullptr;
  ItemSet items;
  std::vector<std::pair<int32_t, bool>> hints;
  // Filled by the fixture's collectObject hook, in the order of the calls.
  std::vector<DynamicObject*> collected;
};

// The hooks are plain function pointers made from lambdas without captures, so they cannot hold
// the fixture. They reach its player through this global, which the fixture sets and clears.
WorkerPlayer* CurrentPlayer = nullptr;

// A stand-in for the player's vehicle: what AsPlayerVehicle answers is all
// the worker reads of it.
class TestVehicle final : public MobileObject {
 public:
  PlayerVehicle* AsPlayerVehicle() override { return reinterpret_cast<PlayerVehicle*>(this); }
};

// Puts a single fake player behind the game's player hooks on a flat level. Tests either run a
// worker through the factory (PutWorker, then Make) or build one directly with Worker and call its
// methods one at a time, which leaves template and level keys out of the picture.
class WorkerTest : public objecttest::ObjectTest {
 protected:
  WorkerTest() {
    PutFlatMap(0, -100);
    PutSphere(5, 40);
    // A fixed seed makes the random parts, such as drive durations and the sideways flee step,
    // come out the same on each run.
    RandomSeed = 2718;
    EXPECT_STATUS(SidesModule_Open(), 0);
    CreatureBase_RegisterTypes();
    // Must come before the assignments below, since the destructor puts this copy back.
    saved = Player_Hooks;
    CurrentPlayer = &player;
    Player_Hooks.first = +[]() -> ObjectPlayer* { return CurrentPlayer; };
    // Answers only for the handle of the current vehicle. The vehicle is tested first because many
    // tests never make one, and its handle is read right after.
    Player_Hooks.findByObject = +[](ObjectHandle h) -> ObjectPlayer* {
      return CurrentPlayer && CurrentPlayer->vehicle && h == CurrentPlayer->vehicle->handle ? CurrentPlayer : nullptr;
    };
    Player_Hooks.vehicleOf = +[](ObjectPlayer* p) { return static_cast<WorkerPlayer*>(p)->vehicle; };
    // Accepts only the player's own vehicle and just notes the object. It does not attach the
    // object to the vehicle, so tests using this hook check the collected list and not what the
    // vehicle holds.
    Player_Hooks.collectObject = +[](DynamicObject* vehicle, DynamicObject* object) {
      if (!CurrentPlayer || vehicle != CurrentPlayer->vehicle) return false;
      CurrentPlayer->collected.push_back(object);
      return true;
    };
  }
  // The hook table is global: without the restore, the next test would start with lambdas that
  // read a cleared CurrentPlayer. The sides module is closed to pair with the open in the
  // constructor.
  ~WorkerTest() override {
    Player_Hooks = saved;
    CurrentPlayer = nullptr;
    SidesModule_Close();
  }

  // Template 40: a worker of the weights (side code 3: side 2), in the draw
  // and update lists, collidable, seen by scans, can be taken, not solid.
  void PutWorker(const std::array<uint16_t, 9>& weights, uint16_t type = kWorkerCreatureType, uint8_t weaponSet = 0) {
    databuilder::ObjectTemplateData t = databuilder::BodyTemplate(type, 5, 0x67, 300, 50, 3, 0, 256);
    databuilder::MobileTemplate mobile;
    mobile.weaponSet = weaponSet;
    t.mobile = mobile;
    t.classData = databuilder::WorkerTemplatePart(weights);
    PutTemplate(40, t);
  }
  // Null means either that the factory refused the object or that it made something other than a
  // worker. An empty property list is passed as null, so the template alone decides. A posted
  // worker passes the cast too, being derived from WorkerCreature.
  WorkerCreature* Make(const std::vector<databuilder::LevelProperty>& properties = {}, ShortVector at = {0, 0, 0}) {
    const int16_t p[3] = {at.x, at.y, at.z};
    GameObject* o = ObjectFactory_Create(40, properties.empty() ? nullptr : PropertyList(properties), p, nullptr, -1,
                                         kCreateLocal, NoObjectHandle);
    return o ? dynamic_cast<WorkerCreature*>(o) : nullptr;
  }
  // A worker made by hand, weights {100...}, awareness 2000, side 2.
  WorkerCreature* Worker(ShortVector at = {0, 0, 0}, int32_t side = 2) {
    // Skips the factory, so nothing is read from a template: fields not set here keep the
    // constructor's values, among them life state 3 and no weapons.
    auto* w = new WorkerCreature;
    w->position = at;
    w->scale = 40;
    w->side = side;
    w->awareness = 2000;
    for (uint16_t& v : w->weightValues.w) v = 100;
    // Points at the worker's own copy, so a test that changes weightValues.w[i] changes what the
    // drives read from then on.
    w->weights = &w->weightValues;
    return w;
  }
  // Also makes the new vehicle the player's current one, so the latest call wins and the hooks
  // stop answering for an earlier vehicle.
  TestVehicle* Vehicle(ShortVector at) {
    auto* v = new TestVehicle;
    v->position = at;
    v->side = 1;
    v->scale = 100;
    player.vehicle = v;
    return v;
  }
  // An object that does nothing by itself, used as threat, work place or thing to research. Item 0
  // stands for carrying none; life state 1 makes it a body that can be examined.
  static DynamicObject* Body(ShortVector at, int32_t side, uint16_t item = 0, int32_t lifeState = 3) {
    auto* o = new TimedDynamicObject;
    o->position = at;
    o->side = side;
    o->itemId = item;
    o->lifeState = lifeState;
    return o;
  }

  WorkerPlayer player;
  PlayerHooks saved{};
};

TEST_F(WorkerTest, TheTemplateGivesTheWeightsCappedButAttacksAndShortOnesAreRefused) {
  PutWorker({1200, 5, 2000, 7, 999, 1000, 1001, 5000, 40000});
  WorkerCreature* w = Make();
  ASSERT_NE(w, nullptr);
  // The cap is 1000: 1200, 2000, 1001 and 40000 drop to it, while 1000 itself and smaller values
  // stay. Index 7, the attack weight, keeps its 5000. The 40000 also shows that the value is
  // compared as unsigned, since as a signed 16-bit number it would be negative and slip under the
  // cap.
  const uint16_t expected[9] = {1000, 5, 1000, 7, 999, 1000, 1000, 5000, 1000};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(w->Weight(i), expected[i]) << i;
  EXPECT_EQ(w->side, 2);
  EXPECT_NE(w->flags & kFlagControllable, 0u);
  EXPECT_EQ(w->flags & kFlagPresent, 0u);

  // A worker part cut short: no object is made.
  databuilder::ObjectTemplateData t = databuilder::BodyTemplate(kWorkerCreatureType, 5, 0x67, 300, 50, 3, 0, 256);
  t.mobile = databuilder::MobileTemplate{};
  // Four bytes hold at most two 16-bit weights of the nine, so the read runs out and the factory
  // must give up instead of making a worker with partial weights.
  t.classData = {1, 0, 2, 0};
  PutTemplate(40, t);
  EXPECT_EQ(Make(), nullptr);
}

TEST_F(WorkerTest, LevelKeysGiveOwnWeightsAndAPostOnlyToAPostedWorker) {
  struct Case {
    uint16_t type;
    databuilder::LevelProperty property;
    bool accepted;
  };
  const std::array<uint16_t, 9> own{1, 2, 3, 4, 5, 6, 7, 8, 9};
  databuilder::LevelProperty shortWeights = databuilder::WorkerWeightsProperty(own);
  // Sixteen bytes hold eight 16-bit weights, one short of the nine, the closest miss there is.
  shortWeights.value.resize(16);
  // Key 23 carries weights, key 24 a post. A post is accepted by the posted kind only, and not
  // when cut to two bytes; key 25 is refused by both kinds.
  const Case cases[] = {
      {kWorkerCreatureType, databuilder::WorkerWeightsProperty(own), true},
      {kWorkerCreatureType, shortWeights, false},
      {kWorkerCreatureType, databuilder::WorkerPostProperty(300, -400), false},
      {kPostedWorkerCreatureType, databuilder::WorkerPostProperty(300, -400), true},
      {kPostedWorkerCreatureType, {24, {1, 0}}, false},
      {kPostedWorkerCreatureType, {25, {}}, false},
      {kWorkerCreatureType, {25, {}}, false},
  };
  for (const Case& c : cases) {
    // Made directly so that SetProperty's own answer is seen, not the factory's reaction to it.
    auto* w = c.type == kWorkerCreatureType ? new WorkerCreature : new PostedWorkerCreature;
    ByteReader value(c.property.value.data(), c.property.value.size(), 0, "property");
    EXPECT_EQ(w->SetProperty(c.property.key, value), c.accepted) << c.type << " key " << c.property.key;
    if (c.accepted && c.property.key == 23) {
      for (int i = 0; i < 9; ++i) EXPECT_EQ(w->Weight(i), own[i]);
    }
    if (c.accepted && c.property.key == 24) {
      // The property is built from x and z alone, and the post's height comes out as 0. The cast
      // is sound because key 24 is accepted only in the posted case.
      const ShortVector post = static_cast<PostedWorkerCreature*>(w)->post;
      EXPECT_EQ(post.x, 300);
      EXPECT_EQ(post.y, 0);
      EXPECT_EQ(post.z, -400);
    }
    delete w;
  }
}

TEST_F(WorkerTest, AnArmedWorkerHasNineDrivesAndAZeroWeightNeverScores) {
  const DriveList unarmed = Drive_List(false), armed = Drive_List(true);
  ASSERT_EQ(unarmed.count, 8);
  ASSERT_EQ(armed.count, 9);
  // Without weapons kDriveAttack is left out, so a position in the unarmed list need not equal the
  // WorkerDrive number, as it does in the armed list checked below.
  const WorkerDrive unarmedOrder[8] = {kDriveDead,        kDriveDying,  kDriveGotoPlayer, kDriveRunAway,
                                       kDriveGoingToWork, kDriveWander, kDriveGoingHome,  kDriveResearch};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(unarmed.list[i], WorkerDrives[unarmedOrder[i]]) << i;
  for (int i = 0; i < 9; ++i) EXPECT_EQ(armed.list[i], WorkerDrives[i]) << i;

  WorkerCreature* w = Worker();
  DynamicObject* food = Body({300, 0, 0}, 0, 40);
  // Each slot gets a target with some desire, so that a later score of 0 can come only from the
  // weight and not from an empty slot.
  w->objectResearch.Set(food, 500);
  w->workSlot.Set(food, 500);
  w->fleeSeen.Set(food, 500);
  w->attackSeen.Set(food, 500);
  w->playerSlot.Set(food, 500);
  // Each drive's weight index; a zero weight scores 0 with any bonus.
  const std::pair<WorkerDrive, int> weighted[] = {{kDriveGotoPlayer, 2},  {kDriveRunAway, 1}, {kDriveAttack, 7},
                                                  {kDriveGoingToWork, 4}, {kDriveWander, 6},  {kDriveGoingHome, 5},
                                                  {kDriveResearch, 0}};
  w->position = {0, 0, 0};
  // Going home needs a distance to cover; here it is 1000.
  w->home = {1000, 0, 0};
  // Each round first proves a positive score, then zeroes that one weight and expects 0, then puts
  // 100 back so the next drive is judged with all the others intact.
  for (const auto& [drive, index] : weighted) {
    EXPECT_GT(WorkerDrives[drive]->Score(*w, 0, 50), 0) << drive;
    w->weightValues.w[index] = 0;
    EXPECT_EQ(WorkerDrives[drive]->Score(*w, 0, 50), 0) << drive;
    EXPECT_EQ(WorkerDrives[drive]->Score(*w, 1, 5000), 0) << drive;
    w->weightValues.w[index] = 100;
  }
  // These two have no entry in the weight table above and score 0 for a worker whose life state is
  // still 3.
  EXPECT_EQ(WorkerDrives[kDriveDead]->Score(*w, 0, 50), 0);
  EXPECT_EQ(WorkerDrives[kDriveDying]->Score(*w, 0, 50), 0);

  // Every drive runs 4.0 to 6.1 s before it is scored again.
  DriveSet set(*w, armed);
  // The 200 draws go round the nine drives, about 22 for each. The bounds are 125000 * 32 =
  // 4000000 and (65535 + 125000) * 32 = 6097120 microseconds, so the random part is at most 65535
  // units of 32.
  for (int i = 0; i < 200; ++i) {
    const uint32_t d = set.Duration(i % 9);
    EXPECT_GE(d, 4000000u);
    EXPECT_LE(d, (65535u + 125000u) * 32u);
  }
}

TEST_F(WorkerTest, SideEighteenNeverGoesToThePlayerNorIsCollectedAndAFastVehicleDestroysIt) {
  TestVehicle* vehicle = Vehicle({200, 0, 0});
  WorkerCreature* w = Worker({0, 0, 0}, 18);
  // With a desire of 800 in the slot, the 0 below comes from the worker's side and not from having
  // nobody to go to.
  w->playerSlot.Set(vehicle, 800);
  EXPECT_EQ(w->GotoPlayerDesire(0), 0);
  EXPECT_FALSE(w->OnContact(vehicle));
  EXPECT_TRUE(player.collected.empty());

  struct Case {
    int16_t speed;
    int32_t lifeState;
  };
  // The worker stands still, so the closing speed is the vehicle's own. At 400 it survives and at
  // 501 it goes to life state 1.
  for (const Case& c : {Case{400, 3}, Case{501, 1}}) {
    // The same worker serves both cases, so its state is reset before each hit.
    w->lifeState = 3;
    const ShortVector mine{0, 0, 0}, theirs{c.speed, 0, 0};
    w->OnCollide(vehicle, mine, theirs);
    EXPECT_EQ(w->lifeState, c.lifeState) << c.speed;
  }

  // Another side is collected, giving the player what it knows.
  WorkerCreature* friendly = Worker({0, 0, 0}, 2);
  friendly->known.Add(40);
  friendly->playerSlot.Set(vehicle, 800);
  EXPECT_EQ(friendly->GotoPlayerDesire(0), 800);
  friendly->hasNews = 1;
  // News multiplies the wish to reach the player by four: 800 * 4 = 3200.
  EXPECT_EQ(friendly->GotoPlayerDesire(0), 3200);
  EXPECT_TRUE(friendly->OnContact(vehicle));
  // Exactly one entry: the earlier contact with the side 18 worker must have added nothing.
  EXPECT_EQ(player.collected, std::vector<DynamicObject*>{friendly});
  EXPECT_TRUE(player.items.Contains(40));
}

TEST_F(WorkerTest, WorkersOfThePlayersSideDoNoWorkAndAFullDispenserIsNoWork) {
  struct Case {
    int32_t side;
    int32_t maximum, count;
    int16_t x;
    int32_t desire;  // of the work slot; 0 empty
  };
  // Awareness 2000; within 256 a dispenser with room scores 4 R, farther
  // (R - d) / room; the slot's desire is half that + 2 R.
  const Case cases[] = {
      {2, 4, 0, 200, 4 * 2000 / 2 + 4000},
      {2, 4, 2, 1000, (2000 - 1000) / 2 / 2 + 4000},
      {2, 4, 4, 1000, 0},
      {1, 4, 0, 200, 0},
  };
  // Worked through with R = 2000: at 200 the dispenser scores 4 * 2000 = 8000, and half of that
  // plus 4000 gives 8000. At 1000 with room for two it scores 1000 / 2 = 500, and half plus 4000
  // gives 4250. The last two rows differ from these only in having no room left and in being on
  // side 1.
  for (const Case& c : cases) {
    auto* d = new Dispenser;
    d->position = {c.x, 0, 0};
    d->maximum = c.maximum;
    d->count = c.count;
    WorkerCreature* w = Worker({0, 0, 0}, c.side);
    w->ScanSurroundings(nullptr, nullptr);
    EXPECT_EQ(w->workSlot.desire, c.desire) << c.side << " " << c.count;
    EXPECT_EQ(w->GetWorkDesire(), c.desire);
    // Both go before the next case, or its worker would scan a level that still holds this
    // dispenser.
    delete w;
    delete d;
  }
}

TEST_F(WorkerTest, AFlaggedWorkPlaceIsWorkButNotForSideEighteen) {
  DynamicObject* lander = Body({1000, 0, 0}, 2);
  // The flag alone makes an ordinary body count as work; it need not be a Dispenser.
  lander->flags |= kFlagWorkPlace;
  WorkerCreature* w = Worker({0, 0, 0}, 3);
  w->ScanSurroundings(nullptr, nullptr);
  // R - d = 2000 - 1000 = 1000, with no division by room as for a dispenser. The worker is of side
  // 3 and the work place of side 2, so they need not share a side.
  EXPECT_EQ(w->workSlot.desire, 1000 / 2 + 4000);
  WorkerCreature* hostile = Worker({0, 0, 0}, 18);
  hostile->ScanSurroundings(nullptr, nullptr);
  EXPECT_EQ(hostile->workSlot.target, nullptr);
  // A held one is no work place.
  lander->flags |= kFlagUnderControl;
  // The same worker scans again, so the empty slot also shows that a scan drops an old target
  // which no longer qualifies.
  w->ScanSurroundings(nullptr, nullptr);
  EXPECT_EQ(w->workSlot.target, nullptr);
}

TEST_F(WorkerTest, ResearchFarFromItsTargetRunsSlowAndFinishingLearnsTheItemOnce) {
  player.items.Add(3);
  DynamicObject* body = Body({0, 0, 0}, 0, 41, 1);
  body->scale = 12;
  // With awareness 2000 the limit R^2 / 4 on the squared distance means 1000, so 1300 lies outside
  // and the later 900 inside.
  WorkerCreature* w = Worker({0, 0, 1300});
  w->ScanSurroundings(nullptr, nullptr);
  // Out of research range (R^2 / 4) at 1300: nothing to examine.
  EXPECT_EQ(w->objectResearch.target, nullptr);
  w->position = {0, 0, 900};
  w->ScanSurroundings(nullptr, nullptr);
  ASSERT_NE(w->objectResearch.target, nullptr);
  w->ResearchStart(1);
  EXPECT_STREQ(w->label, "Research");
  // This is the reach within which research runs at full speed; the slow step below is measured
  // from it, 1300 - 300 = 1000.
  EXPECT_EQ(w->researchDistance, 300);
  EXPECT_EQ(w->researchLeft, WorkerCreature::kResearchTime);
  // 1000 beyond reach: 104/1024 of real time.
  w->position = {0, 0, 1300};
  // 1024000 microseconds at 104/1024 count as 104000.
  w->ResearchRun(1024000);
  EXPECT_EQ(w->researchLeft, WorkerCreature::kResearchTime - 104000);
  EXPECT_EQ(w->hasNews, 0);
  w->position = {0, 0, 100};
  // Now within 300, so time counts in full. The three steps add up to 104000 + 3000000 + 896000 =
  // 4000000, which uses up the research time exactly; after the second, 896000 is left and nothing
  // may be learned yet.
  w->ResearchRun(3000000);
  EXPECT_FALSE(w->known.Contains(41));
  w->ResearchRun(896000);
  EXPECT_TRUE(w->known.Contains(41));
  EXPECT_EQ(w->researchLeft, 0u);
  EXPECT_EQ(w->researchDone, 1);
  EXPECT_EQ(w->hasNews, 1);
  EXPECT_NE(w->aiFlags & Creature::kFinished, 0);
  // Known now, the body is no more a research candidate.
  w->ScanSurroundings(nullptr, nullptr);
  EXPECT_EQ(w->objectResearch.target, nullptr);
  // Called with 0 it ends the research, clearing the flag that the start with 1 had set.
  w->ResearchStart(0);
  EXPECT_EQ(w->researching, 0);
}

TEST_F(WorkerTest, ResearchOfNothingEndsAtOnce) {
  WorkerCreature* w = Worker();
  // The research slot is empty, so the start itself asks for another drive and marks the research
  // as done.
  w->ResearchStart(1);
  EXPECT_NE(w->aiFlags & Creature::kReselect, 0);
  EXPECT_EQ(w->researchDone, 1);
  // A target whose object carries no item ends the drive.
  DynamicObject* plain = Body({100, 0, 0}, 0);
  Creature_SetTarget(*w, new ObjectAiTarget(plain->handle));
  // The target is refreshed by hand because the run is called directly here, outside the worker's
  // own update.
  w->target->Refresh();
  w->ResearchRun(10000);
  // Either the finished bit or one of the trigger bits will do; the test only requires that the
  // drive does not simply carry on.
  EXPECT_NE(w->aiFlags & (Creature::kFinished | Creature::kAllTriggers), 0);
}

// Attribute 9 shows news only while the level's worker switch is on: a
// scripted sequence that turns it off silences every worker's news.
TEST_F(WorkerTest, NewsShowsAsAttributeNineOnlyWhileTheLevelsWorkerSwitchIsOn) {
  // The switch is a global shared with other tests, so it is put back at the end. This local hides
  // the fixture's saved, which holds the player hooks.
  const uint8_t saved = LevelWorkersActive;
  const struct {
    uint8_t news, active;
    int16_t shown;
  } cases[] = {{1, 1, 1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0}};
  WorkerCreature* w = Worker();
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.news) << " " << int(c.active));
    w->hasNews = c.news;
    LevelWorkersActive = c.active;
    EXPECT_EQ(w->GetAttribute(9), c.shown);
  }
  LevelWorkersActive = saved;
}

TEST_F(WorkerTest, CollectingAWorkerTeachesThePlayerAllItKnowsAndOthersLoseTheirNews) {
  TestVehicle* vehicle = Vehicle({0, 0, 0});
  WorkerCreature* teacher = Worker({0, 0, 0});
  for (uint32_t item : {50u, 51u, 52u}) teacher->known.Add(item);
  // Knows only item 51, which the teacher passes on as well. After the contact it has nothing left
  // to tell, so its news goes.
  WorkerCreature* same = Worker({500, 0, 0});
  same->known.Add(51);
  same->hasNews = 1;
  // Item 53 is unknown to the teacher and so still new to the player, which keeps this worker's
  // news alive.
  WorkerCreature* more = Worker({-500, 0, 0});
  more->known.Add(53);
  more->hasNews = 1;
  EXPECT_TRUE(teacher->OnContact(vehicle));
  for (uint32_t item : {50u, 51u, 52u}) EXPECT_TRUE(player.items.Contains(item)) << item;
  EXPECT_EQ(same->hasNews, 0);
  EXPECT_EQ(more->hasNews, 1);
}

// The game's own player and vehicle: what a collected worker knows joins the
// items introduced to the player, each new one announced once in its message
// box; the items it holds stay as they were.
TEST_F(WorkerTest, ACollectedWorkersNewsIsAnnouncedToTheRealPlayerOnce) {
  // Replaces the fixture's fake hooks with the game's own for this test; the fixture's destructor
  // restores the table.
  Player_RegisterHooks();
  const auto put = [&](int32_t id, const std::string& text) {
    Table(ResourceTable::Text).Put(id, std::vector<uint8_t>(text.begin(), text.end() + 1));
  };
  // The name of this item becomes the speaker in front of each message, as in "Scout: Seismic
  // charge".
  put(kItemSpeakerItem, "Scout");
  put(Item_NameText(54), "Seismic charge");
  put(Item_NameText(55), "Survey drone");
  auto controller = std::make_unique<PlayerController>(&Objects());
  PlayerPanels& panels = controller->panels;
  panels.boxesHidden = 0;
  auto* vehicle = new PlayerVehicle;
  vehicle->Validate();
  controller->vehicle = vehicle->handle;

  WorkerCreature* first = Worker({0, 0, 0});
  first->known.Add(54);
  WorkerCreature* second = Worker({500, 0, 0});
  second->known.Add(54);
  WorkerCreature* third = Worker({-500, 0, 0});
  third->known.Add(55);
  // All three start with news, so a flag found at 0 later was cleared by the contact and not
  // simply never set.
  for (WorkerCreature* w : {first, second, third}) w->hasNews = 1;

  EXPECT_TRUE(first->OnContact(vehicle));
  EXPECT_TRUE(controller->KnownItems()->Contains(54));
  // Learning is not owning: the item joins the known set while the player still does not hold it.
  EXPECT_FALSE(controller->HasItem(54));
  EXPECT_EQ(panels.lastText, "Scout: Seismic charge");
  ASSERT_NE(panels.messageBox, nullptr);
  EXPECT_EQ(panels.messageBox->slots[0], "Scout: Seismic charge");
  // Unlike the fixture's hook, the real one puts the worker among the vehicle's held objects.
  EXPECT_EQ(vehicle->heldObjects.GetMember(0), first);
  // The news went round: the one who knew the same has none left.
  EXPECT_EQ(second->hasNews, 0);
  EXPECT_EQ(third->hasNews, 1);

  // Collected too, the second says nothing new; the third's item is new.
  panels.lastText.clear();
  // lastText was emptied just before, so a text here would have to come from this contact. Item 54
  // is already known, and nothing is said.
  EXPECT_TRUE(second->OnContact(vehicle));
  EXPECT_EQ(panels.lastText, "");
  EXPECT_TRUE(third->OnContact(vehicle));
  EXPECT_EQ(panels.lastText, "Scout: Survey drone");
  // Two messages used slots 0 and 1. A repeated announcement by the second worker would have moved
  // this to 3.
  EXPECT_EQ(panels.messageBox->nextSlot, 2);
  controller.reset();
}

TEST_F(WorkerTest, TakingAWorkerShowsTheCaptureHintsAndReleasingItStartsAfresh) {
  TestVehicle* vehicle = Vehicle({0, 0, 0});
  WorkerCreature* w = Worker();
  w->known.Add(60);
  // Placed within the worker's awareness so that the rescan on release has something to find.
  auto* threat = new MobileObject;
  threat->position = {300, 0, 0};
  threat->side = 18;
  uint32_t saved = 0;
  ASSERT_TRUE(w->TakeControl(true, vehicle->handle, &saved));
  EXPECT_STREQ(w->label, "Captured");
  EXPECT_TRUE(player.items.Contains(60));
  // The whole list is compared, so order and number count too. The second value is the silent
  // flag: the first two hints come silently and hint 72 does not.
  const std::vector<std::pair<int32_t, bool>> hints{{0, true}, {1, true}, {72, false}};
  EXPECT_EQ(player.hints, hints);
  ASSERT_TRUE(w->TakeControl(false, vehicle->handle, &saved));
  EXPECT_NE(w->aiFlags & Creature::kFinished, 0);
  // The threat is rescanned: it is still there.
  EXPECT_NE(w->fleeSeen.target, nullptr);

  // A worker that cannot be taken gives nothing.
  WorkerCreature* other = Worker();
  other->known.Add(61);
  // With kFlagControllable cleared, TakeControl must refuse before it teaches or shows anything.
  // The hints of the first worker are cleared next, so an empty list proves it.
  other->WriteFlags(other->flags & ~kFlagControllable);
  player.hints.clear();
  EXPECT_FALSE(other->TakeControl(true, vehicle->handle, &saved));
  EXPECT_FALSE(player.items.Contains(61));
  EXPECT_TRUE(player.hints.empty());
}

TEST_F(WorkerTest, SignalThirteenDestroysAWorkerUnlessHeld) {
  for (bool held : {false, true}) {
    WorkerCreature* w = Worker();
    if (held) w->WriteFlags(w->flags | kFlagUnderControl);
    // The answer is 0 in both cases, so a sender learns the outcome from the life state and not
    // from the result.
    EXPECT_EQ(w->HandleSignal(nullptr, 0, kSignalDestroyWorker, 0), 0);
    EXPECT_EQ(w->lifeState, held ? 3 : 1) << held;
  }
}

TEST_F(WorkerTest, AnEmptiedMemoryClearsBothRememberedTargets) {
  WorkerCreature* w = Worker();
  // A worker without weapons gets no attack candidate, so it is armed here to let both remembered
  // slots come into play.
  w->weapons = WeaponBank::Create(1, 1, 0, nullptr);
  DynamicObject* a = Body({300, 0, 0}, 18);
  DynamicObject* b = Body({-300, 0, 0}, 18);
  w->memory.Remember(a->handle, 0x1000000, 0x1000000);
  w->memory.Remember(b->handle, 0x1000000, 0x1000000);
  w->CheckThreats(nullptr, nullptr);
  EXPECT_NE(w->fleeRemembered.target, nullptr);
  delete a;
  delete b;
  // This check drops the entries of the two deleted bodies. The targets are looked at after one
  // more check, which starts from an empty memory.
  w->CheckThreats(nullptr, nullptr);
  EXPECT_EQ(w->memory.count, 0);
  w->CheckThreats(nullptr, nullptr);
  EXPECT_EQ(w->fleeRemembered.target, nullptr);
  EXPECT_EQ(w->attackRemembered.target, nullptr);
}

TEST_F(WorkerTest, RememberedFearBeyondTheStrongFeelingGivesNoFlee) {
  struct Case {
    uint32_t fear;
    int32_t value;  // at 1000 with awareness 2000
  };
  // The limit is 0xB400000. Half of it, 0x5A00000, gives 500, one below it gives 999, and the
  // limit itself already gives 0. The small fear 0x1000000 gives 250, more than its plain share of
  // the limit, which would be about 88.
  const Case cases[] = {{0x1000000, 250}, {0x5A00000, 500}, {0xB3FFFFF, 999}, {0xB400000, 0}};
  for (const Case& c : cases) {
    WorkerCreature* w = Worker();
    DynamicObject* a = Body({1000, 0, 0}, 18);
    w->memory.Remember(a->handle, 0, c.fear);
    w->CheckThreats(nullptr, nullptr);
    EXPECT_EQ(w->fleeRemembered.desire, c.value) << std::hex << c.fear;
    // An unarmed worker never has an attack candidate.
    EXPECT_EQ(w->attackRemembered.target, nullptr);
    delete w;
    delete a;
  }
}

TEST_F(WorkerTest, TheFleePointStretchesTheSeparationOrStepsAsideWhenNear) {
  struct Case {
    int16_t threatX, threatZ;
  };
  // Distances 1000, 500 and 30000 take the stretching branch, and 100, 101 and 0 the sidestep.
  // Doubling 30000 would give 60000, past the 32767 a coordinate can hold, so that case checks
  // that the point does not wrap round.
  for (const Case& c : {Case{-1000, 0}, Case{300, 400}, Case{-30000, 0}, Case{100, 0}, Case{0, 101}, Case{0, 0}}) {
    WorkerCreature* w = Worker({0, 0, 0});
    // An odd height that must reappear in the point: fleeing changes x and z only.
    w->position.y = 77;
    DynamicObject* threat = Body({c.threatX, 0, c.threatZ}, 18);
    w->fleeRemembered.Set(threat, 10);
    ShortVector point{1, 2, 3};
    ASSERT_TRUE(Creature_FleePoint(*w, point));
    EXPECT_EQ(point.y, 77);
    const int32_t d = Creature_Length(Creature_Offset(w->position, threat->position));
    if (d > 256) {
      // Away from the threat, one to two times as far, never wrapping.
      const int64_t ax = -c.threatX, az = -c.threatZ;
      // The dot product with the direction away from the threat must not be negative, so the point
      // never lies on the threat's side.
      EXPECT_GE(int64_t(point.x) * ax + int64_t(point.z) * az, 0);
      const int32_t reach = Creature_Length({point.x, 0, point.z});
      // Two units are allowed for rounding.
      EXPECT_GE(reach, d - 2);
      // 46341 is 32768 times the square root of two, rounded up: the farthest corner that 16-bit x
      // and z can reach.
      EXPECT_LE(reach, std::min(2 * d, 46341));
    } else {
      // A diagonal of 128 to 8319 each way: up-right at an odd distance.
      const int sign = (d & 1) ? 1 : -1;
      // 8319 is 128 + 8191. Distance 101 is odd and must go to plus x and plus z; 100 and 0 are
      // even and go to minus on both.
      EXPECT_GE(point.x * sign, 128);
      EXPECT_LE(point.x * sign, 8319);
      EXPECT_GE(point.z * sign, 128);
      EXPECT_LE(point.z * sign, 8319);
    }
    delete w;
    delete threat;
  }
  // Neither slot: no point, left as it was.
  WorkerCreature* w = Worker();
  // Filled with marks beforehand so that a refused call can be seen to leave the point alone.
  ShortVector point{1, 2, 3};
  EXPECT_FALSE(Creature_FleePoint(*w, point));
  EXPECT_EQ(point.x, 1);
}

TEST_F(WorkerTest, RunningAwayWithoutAThreatReselectsAndStandingOnItsTargetTurnsNot) {
  WorkerCreature* w = Worker({0, 0, 0});
  w->RunAwayStart(1);
  EXPECT_STREQ(w->label, "Run away!!");
  ASSERT_NE(w->target, nullptr);
  // The start set a target although both flee slots were empty; it is the run that notices there
  // is no threat and asks for another drive.
  w->RunAwayRun(1000);
  EXPECT_NE(w->aiFlags & Creature::kReselect, 0);
  // The target sits on the worker: an update that keeps running away
  // steers nowhere and crashes nothing; a step too short to measure climbs
  // nothing.
  w->currentBehaviour = 3;
  w->aiFlags = Creature::kHold;
  w->spin = {0, 0, 0};
  w->Update(20000);
  EXPECT_EQ(w->spin.y, 0);
  // Starts 50 below the height it must end at. It is lifted there at once, and the lift must not
  // turn up as a climbing speed.
  w->position.y = -50;
  w->Locomote(16, {0, 0});
  EXPECT_EQ(w->position.y, 0);
  EXPECT_EQ(w->velocity.y, 0);

  DynamicObject* threat = Body({-1000, 0, 0}, 18);
  w->fleeSeen.Set(threat, 100);
  w->aiFlags = 0;
  // An expired timer makes the run choose a fresh flee point and set the timer again, to at least
  // one second. With the threat at x = -1000, that point lies beyond 900 on the other side.
  w->behaviourTimer = 0;
  w->RunAwayRun(1000);
  EXPECT_GT(w->target->GetPosition().x, 900);
  EXPECT_GE(w->behaviourTimer, 1000000);
}

TEST_F(WorkerTest, ChangingSideForgetsThreatsAndTheNewSideForgetsTheWorker) {
  WorkerCreature* w = Worker({0, 0, 0}, 3);
  // Already of side 5, the side the worker is about to join. The stranger of side 4 remembers the
  // same worker and serves as the contrast.
  WorkerCreature* kin = Worker({400, 0, 0}, 5);
  kin->memory.Remember(w->handle, 0x1000000, 0x1000000);
  WorkerCreature* stranger = Worker({400, 0, 0}, 4);
  stranger->memory.Remember(w->handle, 0x1000000, 0x1000000);
  DynamicObject* threat = Body({-300, 0, 0}, 18);
  w->memory.Remember(threat->handle, 1, 1);
  w->fleeSeen.Set(threat, 5);
  w->attackRemembered.Set(threat, 5);

  // Changing to the side it already has must do nothing, so the seen threat survives.
  w->ChangeSide(3);
  EXPECT_NE(w->fleeSeen.target, nullptr);
  w->ChangeSide(5);
  EXPECT_EQ(w->side, 5);
  EXPECT_EQ(w->memory.count, 0);
  EXPECT_EQ(w->fleeSeen.target, nullptr);
  EXPECT_EQ(w->attackRemembered.target, nullptr);
  EXPECT_NE(w->aiFlags & Creature::kReselect, 0);
  const auto remembers = [&](const WorkerCreature* c) {
    for (const AiMemory::Entry& e : c->memory.entries)
      if (e.handle == w->handle) return true;
    return false;
  };
  EXPECT_FALSE(remembers(kin));
  EXPECT_TRUE(remembers(stranger));
}

TEST_F(WorkerTest, ADyingWorkerHopsShowsItsDyingShapeAndGoesOnlyUnseenAfterTenSeconds) {
  WorkerCreature* w = Worker({0, 0, 0});
  w->DyingStart(1);
  EXPECT_EQ(w->graphicId, kWorkerDyingGraphic);
  // A worker without this flag cannot be taken, so one that is dying can no longer be picked up.
  EXPECT_EQ(w->flags & kFlagControllable, 0u);
  EXPECT_EQ(w->position.y, 40);
  EXPECT_EQ(w->velocity.y, 40);
  EXPECT_EQ(w->loopLevelA, 32768u);
  struct Case {
    uint32_t time;
    bool seen;
    int32_t lifeState;
  };
  // Both conditions are needed: 9999999 unseen is too early and 10000001 in view still stays. Only
  // past ten seconds and out of view does it go to life state 0.
  for (const Case& c : {Case{9999999, false, 3}, Case{10000001, true, 3}, Case{10000001, false, 0}}) {
    // One worker runs through all cases, so the state left by the case before is reset.
    w->lifeState = 3;
    w->behaviourTime = c.time;
    w->WriteFlags(c.seen ? w->flags | kFlagVisible : w->flags & ~kFlagVisible);
    w->DyingRun(1000);
    EXPECT_EQ(w->lifeState, c.lifeState) << c.time << " " << c.seen;
  }
}

TEST_F(WorkerTest, APostedWorkerLeavesItsCarrierAtItsPost) {
  struct Case {
    ShortVector carried[3];  // where it is at each update
    uint32_t dt;
    int released;  // the update (0..2) it leaves at; -1 none
  };
  // Far, then within 362: 2 s later; or as soon as it is carried away.
  const Case cases[] = {
      {{{2000, 0, 0}, {300, 0, 0}, {300, 0, 0}}, 1000000, -1},
      {{{2000, 0, 0}, {300, 0, 0}, {300, 0, 0}}, 2000001, 2},
      {{{2000, 0, 0}, {300, 0, 0}, {320, 0, 0}}, 1000, 2},
      {{{300, 0, 0}, {100, 0, 0}, {100, 0, 0}}, 1000000, -1},
  };
  // In the second row one step of 2000001 exceeds 2 s, yet it leaves at update 2 and not on
  // arrival at update 1, so the wait starts once it is near. In the third, going from 300 to 320
  // releases it after only 1000. In the last it comes closer, 300 to 100, and stays held.
  for (const Case& c : cases) {
    TestVehicle* vehicle = Vehicle({0, 0, 0});
    auto* w = new PostedWorkerCreature;
    w->position = {900, 0, 900};
    w->Validate();
    w->post = {0, 0, 0};
    uint32_t saved = 0;
    ASSERT_TRUE(w->TakeControl(true, vehicle->handle, &saved));
    int released = -1;
    for (int i = 0; i < 3 && released < 0; ++i) {
      w->position = c.carried[i];
      // A false answer means the worker has left its carrier; the loop stops there, so the state
      // checked below is that of the moment of release.
      if (!w->UpdateCarried(vehicle, c.dt)) released = i;
    }
    EXPECT_EQ(released, c.released) << c.dt;
    if (released >= 0) {
      EXPECT_EQ(w->flags & kFlagUnderControl, 0u);
      // It is back where it stood when it was taken, neither at its last carried position nor at
      // the post itself.
      EXPECT_EQ(w->position.x, 900);
      EXPECT_EQ(w->position.z, 900);
    }
    delete w;
    delete vehicle;
  }
}

TEST_F(WorkerTest, HeldItHeals) {
  WorkerCreature* w = Worker();
  w->maxHitPoints = 300;
  w->hitPoints = 10;
  // A step of 100 is far below the 16384 that one point takes, yet it still heals one, so short
  // frames do not lose the healing. No carrier is needed.
  EXPECT_TRUE(w->UpdateCarried(nullptr, 100));
  EXPECT_EQ(w->hitPoints, 11);
  // 50 times 16384 heals 50 points, 11 + 50 = 61. The last step would add 1000 and stops at the
  // maximum of 300.
  EXPECT_TRUE(w->UpdateCarried(nullptr, 16384 * 50));
  EXPECT_EQ(w->hitPoints, 61);
  EXPECT_TRUE(w->UpdateCarried(nullptr, 16384 * 1000));
  EXPECT_EQ(w->hitPoints, 300);
}

TEST_F(WorkerTest, AWorkerMadeFromATemplateThinksAndWalksToWork) {
  // Only index 4, the weight of going to work, is above zero. The other weighted drives score 0,
  // so the outcome does not hang on chance.
  PutWorker({0, 0, 0, 0, 1000, 0, 0, 0, 0});
  auto* d = new Dispenser;
  d->position = {0, 0, 1500};
  d->maximum = 3;
  WorkerCreature* w = Make();
  ASSERT_NE(w, nullptr);
  // The dispenser is 1500 away, so the awareness is set high enough for the scan to find it.
  w->awareness = 2500;
  // 200 steps of 20000 microseconds make 4 s, time enough to scan, choose the drive and start
  // walking towards +z.
  for (int i = 0; i < 200; ++i) w->Update(20000);
  EXPECT_STREQ(w->label, "Going to work");
  EXPECT_GT(w->position.z, 100);
  EXPECT_LT(std::abs(w->position.x), 100);
}

}  // namespace

namespace {

// The sample set's workers as the game loads them.
using SampleWorkersTest = creaturetest::SampleCreaturesTest;

TEST_F(SampleWorkersTest, TheWorkersAreMadeWithTheirWeightsAndTheirShapesExist) {
  for (int16_t shape : {databuilder::kSampleWorkerShape, databuilder::kSampleWorkerDyingShape})
    EXPECT_NE(Resource_Entry(ResourceTable::Shape, shape), nullptr) << shape;
  // The dying code asks for kWorkerDyingGraphic by number, so the sample shape must carry the same
  // one; a mismatch stops the build.
  static_assert(databuilder::kSampleWorkerDyingShape == kWorkerDyingGraphic);
  const int16_t at[3] = {0, 0, 0};
  for (uint16_t id : {databuilder::kSampleWorkerTemplate, databuilder::kSamplePostedWorkerTemplate}) {
    GameObject* o = ObjectFactory_Create(id, nullptr, at, nullptr, -1, kCreateLocal, NoObjectHandle);
    auto* w = o ? dynamic_cast<WorkerCreature*>(o) : nullptr;
    ASSERT_NE(w, nullptr) << id;
    // Checked both ways: the posted template must give the derived class, and the plain one must
    // not.
    EXPECT_EQ(dynamic_cast<PostedWorkerCreature*>(o) != nullptr, id == databuilder::kSamplePostedWorkerTemplate);
    EXPECT_EQ(w->graphicId, uint16_t(databuilder::kSampleWorkerShape));
    EXPECT_EQ(w->side, 2);
    EXPECT_EQ(w->awareness, 2000);
    // The sample workers are unarmed, which fits the attack weight of 0 at index 7 below.
    EXPECT_EQ(w->weapons, nullptr);
    EXPECT_EQ(w->Weight(1), 900);
    EXPECT_EQ(w->Weight(7), 0);
    EXPECT_NE(w->flags & kFlagControllable, 0u);
    EXPECT_EQ(w->flags & kFlagPresent, 0u);
    EXPECT_GT(w->scale, 0u);
  }
}

TEST_F(SampleWorkersTest, TheLanderIsMadeWithItsThrustShapeAndEngine) {
  EXPECT_NE(Resource_Entry(ResourceTable::Shape, databuilder::kSampleLanderShape), nullptr);
  EXPECT_NE(Resource_Entry(ResourceTable::SoundFX, databuilder::kSampleLanderEngineSound), nullptr);
  // As with the dying shape, the sample sound must sit at the number the lander plays, or the
  // build stops.
  static_assert(databuilder::kSampleLanderEngineSound == LanderCreature::kHeavyEngineSound);
  const int16_t at[3] = {0, 500, 0};
  GameObject* o =
      ObjectFactory_Create(databuilder::kSampleLanderTemplate, nullptr, at, nullptr, -1, kCreateLocal, NoObjectHandle);
  auto* l = o ? dynamic_cast<LanderCreature*>(o) : nullptr;
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->thrust, 3812);
  EXPECT_GT(l->mass, 400);  // the heavy engine
  EXPECT_EQ(l->scale, uint32_t(databuilder::kSampleLanderScale));
  EXPECT_EQ(l->Weight(6), 500);
  EXPECT_EQ(l->capacity, 0);
}

}  // namespace
