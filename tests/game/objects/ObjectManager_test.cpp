// The manager's passes: deferred deletion, the alternating update order,
// the player's driven object, the culled draw pass with its flags and shots,
// the optional pre-pass, teardown and the destructor's order; the pairwise
// pass against a walk over every pair on random worlds.
#include "game/objects/ObjectManager.h"
#include "game/objects/WeaponBank.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "game/base/Settings.h"
#include "game/player/PlayerController.h"
#include "tests/game/objects/ObjectFixture.h"

namespace {

using objecttest::Owners;

// Probe's hooks append to this log, and each test drains it with Take() after the passes it wants
// to judge. Entries thus show which hook the manager chose, in what order and with what step.
// Objects left at a test's end still log their deletion while the world goes, so the fixture
// clears the log before each test.
std::vector<std::string> Log;

// A dynamic object that notes what the passes ask of it.
class Probe : public DynamicObject {
 public:
  explicit Probe(std::string name) : name(std::move(name)) {}
  ~Probe() override {
    // The suffix separates deletions made while the level is torn down from those of an ordinary
    // purge. The world is tested first because there may be no current one.
    Log.push_back("delete " + name + (CurrentWorld && CurrentWorld->level.tearingDown ? " (teardown)" : ""));
  }
  void Update(uint32_t dt) override {
    Log.push_back("update " + name + " " + std::to_string(dt));
    // The callback runs after the entry is written, so whatever it causes is logged behind the
    // update that caused it.
    if (onUpdate) onUpdate();
  }
  void UpdateGhost(uint32_t) override { Log.push_back("ghost " + name); }
  void UpdateControlled(uint32_t, const void*) override { Log.push_back("controlled " + name); }
  // The base Draw is not called, so a drawn Probe does not release its pending shots. The test of
  // pending shots depends on this.
  void Draw(RenderView&) override { Log.push_back("draw " + name); }
  void DrawPass() override {
    Log.push_back("pass " + name);
    // The base call is needed: it takes back the object's request for a draw pass, and without it
    // the next pre-pass would call the object again.
    DynamicObject::DrawPass();
  }
  void OnDestroy() override {
    Log.push_back("destroy " + name);
    if (onDestroy) onDestroy();
  }
  WeaponBank* GetWeaponBank() override { return bank; }

  std::string name;
  std::function<void()> onUpdate, onDestroy;
  // Not owned: the test that sets it holds the bank.
  WeaponBank* bank = nullptr;
};

class ManagerTest : public objecttest::ObjectTest {
 protected:
  ManagerTest() { Log.clear(); }
  // Exchanging empties the log as it is read, so each expectation sees only what happened since
  // the last call.
  std::vector<std::string> Take() { return std::exchange(Log, {}); }
};

TEST_F(ManagerTest, UpdatesAlternateTheirOrderFromPassToPass) {
  // The constructor enters the object in the manager's lists, and the world deletes it in the end,
  // so the pointer need not be kept.
  new Probe("P");
  new Probe("Q");
  new Probe("R");
  Objects().Update(20000);
  EXPECT_EQ(Take(), (std::vector<std::string>{"update P 20000", "update Q 20000", "update R 20000"}));
  Objects().Update(10000);
  EXPECT_EQ(Take(), (std::vector<std::string>{"update R 10000", "update Q 10000", "update P 10000"}));
  EXPECT_EQ(LastUpdateStep, 10000u);
}

TEST_F(ManagerTest, AKilledObjectIsDestroyedAndDeletedAtTheNextPassOnly) {
  auto* p = new Probe("P");
  auto* q = new Probe("Q");
  auto* r = new Probe("R");
  // P dies during its own update, so the pass must cope with an object killed while it is being
  // called.
  p->onUpdate = [p] { p->Kill(); };
  // Q's destruction takes R with it, in the same purge.
  q->onDestroy = [r] { r->Kill(); };
  // All three stand ahead of the view, so a missing draw entry can only come from the kill and not
  // from culling.
  for (Probe* o : {p, q, r}) o->position = {0, 0, 100};
  Objects().Update(1);
  RenderView view{};
  view.camera.matrix = IdentityMatrix;
  view.fogEnd = 100000;
  Objects().Draw(view);
  EXPECT_EQ(Take(), (std::vector<std::string>{"update P 1", "update Q 1", "update R 1", "draw Q", "draw R"}));
  q->Kill();
  Objects().Update(2);
  // The purge comes before the updates. R is killed by Q's destruction during the purge and still
  // goes in it, so no "update" entry appears at all.
  EXPECT_EQ(Take(),
            (std::vector<std::string>{"destroy P", "delete P", "destroy Q", "delete Q", "destroy R", "delete R"}));
  EXPECT_TRUE(Objects().physical.Empty());
}

TEST_F(ManagerTest, GhostsGetTheirGhostUpdateAndARootObjectLeavesTheList) {
  auto* g = new Probe("G");
  g->flags |= kFlagGhost;
  auto* plain = new GameObject;
  Objects().Update(5);
  EXPECT_EQ(Take(), std::vector<std::string>{"ghost G"});
  // A plain GameObject has nothing to update, and the pass itself takes it off the list and clears
  // its flag.
  EXPECT_FALSE(plain->flags & kFlagInUpdateList);
  EXPECT_EQ(Owners(*Objects().currentUpdate), std::vector<GameObject*>{g});
}

TEST_F(ManagerTest, AnObjectListedDuringThePassIsUpdatedInIt) {
  auto* p = new Probe("P");
  auto* q = new Probe("Q");
  // Q is off the list when the pass starts and is put back by P's update. A pass working from a
  // copy of the list would miss it.
  q->SetInUpdateList(false);
  p->onUpdate = [q] { q->SetInUpdateList(true); };
  Objects().Update(1);
  EXPECT_EQ(Take(), (std::vector<std::string>{"update P 1", "update Q 1"}));
}

TEST_F(ManagerTest, MarkingUpdatedMovesAListedObjectToTheNextListsEnd) {
  auto* p = new Probe("P");
  auto* q = new Probe("Q");
  auto* r = new Probe("R");
  p->onUpdate = [&] { Objects().MarkUpdated(q); };
  Objects().Update(1);
  EXPECT_EQ(Take(), (std::vector<std::string>{"update P 1", "update R 1"}));
  // Updated objects go to the front of the next list, which is what reverses the order from pass
  // to pass. A marked object goes to the end instead: P and then R are put before Q, giving R, P,
  // Q. Q had left the current list before its turn, so it was not updated.
  EXPECT_EQ(Owners(*Objects().currentUpdate), (std::vector<GameObject*>{r, p, q}));
  ObjectManager_MarkUpdatedAt(&Objects().nextUpdate, r);
  EXPECT_EQ(Owners(*Objects().nextUpdate), std::vector<GameObject*>{r});
  r->SetInUpdateList(false);
  ObjectManager_MarkUpdatedAt(&Objects().nextUpdate, r);  // unlisted: stays parked
  EXPECT_TRUE(Objects().nextUpdate->Empty());
}

TEST_F(ManagerTest, ThePlayersObjectIsDrivenAfterThePassInsteadOfUpdated) {
  auto* car = new Probe("car");
  new Probe("other");
  auto* player = new PlayerController(&Objects());
  // The player names its object by handle, not by pointer.
  player->vehicle = car->handle;
  player->panels.boxesHidden = 0;
  player->panels.ShowText("a line", false);
  Objects().Update(20000);
  EXPECT_EQ(Take(), (std::vector<std::string>{"update other 20000", "controlled car"}));
  EXPECT_TRUE(car->flags & kFlagPlayerDriven);
  // The panels ran one update of the step.
  ASSERT_NE(player->panels.messageBox, nullptr);
  // The box starts with 3000000 and loses the step of 20000 once, leaving 2980000. A second panel
  // update in the pass would take off another 20000.
  EXPECT_EQ(player->panels.messageBox->displayTime, 3000000 - 20000);
  // In this life state the car is no longer driven and gets the ordinary update again. It comes
  // after "other" because the second pass runs in reverse order.
  car->lifeState = 2;
  Objects().Update(3);
  EXPECT_EQ(Take(), (std::vector<std::string>{"update other 3", "update car 3"}));
}

TEST_F(ManagerTest, UpdatePassesClearTheDrawnFlagAndDrawPassesSetIt) {
  RenderView view{};
  Objects().Draw(view);
  EXPECT_EQ(DrawnSinceUpdateFlag, 1);
  Objects().Update(1);
  EXPECT_EQ(DrawnSinceUpdateFlag, 0);
}

TEST_F(ManagerTest, ThePassesAreTimedInSections26_19And21OfGroup0) {
  for (int s : {26, 19, 21}) ProfileStartTimes[s] = 0;
  // The table is flat, with the groups one after another, so this is section 26 of group 1. It
  // must stay zero, while the zeroed entries of group 0 must receive a time.
  ProfileStartTimes[kProfileSections + 26] = 0;
  Objects().Update(1);
  for (int s : {26, 19, 21}) EXPECT_NE(ProfileStartTimes[s], 0u) << s;
  EXPECT_EQ(ProfileStartTimes[kProfileSections + 26], 0u);
}

// A view at the origin looking along +z with fog end 4000.
RenderView ForwardView() {
  RenderView view{};
  view.camera.matrix = IdentityMatrix;
  view.fogEnd = 4000;
  return view;
}

TEST_F(ManagerTest, TheDrawPassCullsByRangeAndTheForwardCone) {
  // The water lies below the ground, so heights are measured from the ground at zero.
  PutFlatMap(0, -100);
  struct Case {
    const char* name;
    ShortVector at;
    uint16_t scale;
    bool drawn;
  } cases[] = {
      {"ahead", {0, 0, 3000}, 0, true},
      {"beyond the range", {0, 0, 4001}, 0, false},
      {"the scale widens the range", {0, 0, 4001}, 2, true},
      {"behind", {0, 0, -100}, 0, false},
      {"on the cone's edge", {1000, 0, 1000}, 0, false},
      {"inside the cone", {999, 0, 1000}, 0, true},
      {"the scale widens the cone", {1500, 0, 1000}, 600, true},
      // 1256 above the ground: the range grows by 6 x 1000.
      {"high up", {0, 1256, 9999}, 0, true},
      {"high up, beyond", {0, 1256, 10000}, 0, false},
  };
  std::vector<Probe*> probes;
  for (const Case& c : cases) {
    auto* p = new Probe(c.name);
    p->position = c.at;
    p->scale = c.scale;
    // The flag is set on every object beforehand, so the pass has to clear it on those it culls
    // and not merely leave it unset.
    p->flags |= kFlagVisible;
    probes.push_back(p);
  }
  RenderView view = ForwardView();
  Objects().Draw(view);
  std::vector<std::string> expected;
  // With fog end 4000, an object of scale 2 at 4001 lies within 4002. Sideways, 1500 lies within
  // 1000 + 600, while 1000 against 1000 is already out. High up the limit is 4000 + 6000 = 10000,
  // so 9999 is drawn and 10000 is not. Height itself does not count towards the distance, or 9999
  // would fail too.
  for (size_t i = 0; i < std::size(cases); ++i) {
    if (cases[i].drawn) expected.push_back(std::string("draw ") + cases[i].name);
    EXPECT_EQ((probes[i]->flags & kFlagVisible) != 0, cases[i].drawn) << cases[i].name;
  }
  EXPECT_EQ(Take(), expected);
}

TEST_F(ManagerTest, WithoutAMapTheGroundIsZeroAndThereIsNoWater) {
  auto* p = new Probe("P");
  // The same place as the "high up" case, but with no map record: the ground must count as zero
  // for the object to stay in range.
  p->position = {0, 1256, 9999};
  RenderView view = ForwardView();
  Objects().Draw(view);
  EXPECT_EQ(Take(), std::vector<std::string>{"draw P"});
  // The water level counts where it is above the ground.
  PutFlatMap(-20, 10);
  // Water byte 10 is stored as 81920, which the fixture's shift of 8 turns into 320. The object is
  // again 1256 above the surface, so the limit is again 10000. Measured from the lower ground, the
  // range would be wider and the last case would be drawn.
  p->position = {0, 1256 + 320, 9999};
  Objects().Draw(view);
  EXPECT_EQ(Take(), std::vector<std::string>{"draw P"});
  p->position = {0, 1256 + 320, 10000};
  Objects().Draw(view);
  EXPECT_TRUE(Take().empty());
}

TEST_F(ManagerTest, AnUndrawnObjectWithPendingShotsRunsItsModelAndFires) {
  // One shot pending in each bank: a detonator that finds nothing to set off.
  WeaponDefinition weapon{};
  weapon.shotsPerVolley = 1;
  weapon.interval = 100000;
  weapon.sound = -1;
  auto bank = WeaponBank::Create(1, 1, 0, &weapon);
  auto seenBank = WeaponBank::Create(1, 1, 0, &weapon);
  auto* armed = new Probe("armed");
  armed->bank = bank.get();
  // Firing only queues the shot in the bank. It leaves when the object's model is run, by a draw
  // or by the pass.
  bank->Fire(armed, 1, {0, 0, 1}, 0);
  armed->position = {0, 0, -500};
  armed->flags |= kFlagShotsPending;
  auto* unarmed = new Probe("unarmed");
  unarmed->position = {0, 0, -500};
  // There is no bank behind this flag. The pass must clear it all the same, without using the null
  // bank.
  unarmed->flags |= kFlagShotsPending;
  auto* seen = new Probe("seen");
  seen->bank = seenBank.get();
  seenBank->Fire(seen, 1, {0, 0, 1}, 0);
  seen->position = {0, 0, 500};
  seen->flags |= kFlagShotsPending;
  RenderView view = ForwardView();
  Objects().Draw(view);
  EXPECT_FALSE(armed->flags & kFlagShotsPending);
  EXPECT_FALSE(unarmed->flags & kFlagShotsPending);
  EXPECT_TRUE(seen->flags & kFlagShotsPending);  // its own draw lets them go
  EXPECT_EQ(bank->Pending(), nullptr);
  // This object is in view, so the pass leaves the shot to its draw. Probe's draw only logs, so
  // the shot is still pending.
  EXPECT_NE(seenBank->Pending(), nullptr);
}

TEST_F(ManagerTest, TheDrawPrePassRunsOnlyWithDynamicLighting) {
  auto* p = new Probe("P");
  auto* q = new Probe("Q");
  // Calling the pass by hand uses up Q's request, so the pre-pass below should call P alone.
  // Take() then throws away the entry made here.
  q->DrawPass();
  Take();
  ObjectList* before = Objects().currentDraw;
  Settings_Word(kSettingDynamicLighting) = 0;
  Objects().DrawPrePass();
  EXPECT_TRUE(Take().empty());
  EXPECT_EQ(Objects().currentDraw, before);
  Settings_Word(kSettingDynamicLighting) = 1;
  Objects().DrawPrePass();
  EXPECT_EQ(Take(), std::vector<std::string>{"pass P"});
  // A pre-pass that runs moves the objects to the other draw list and swaps the two. Unlike the
  // update pass it keeps their order, P before Q.
  EXPECT_NE(Objects().currentDraw, before);
  EXPECT_EQ(Owners(*Objects().currentDraw), (std::vector<GameObject*>{p, q}));
  EXPECT_FALSE(p->flags & kFlagWantsDrawPass);
  Objects().DrawPrePass();
  EXPECT_TRUE(Take().empty());
}

TEST_F(ManagerTest, TeardownDeletesEveryObjectAndKeepsThePlayers) {
  auto* a = new Probe("A");
  auto* b = new Probe("B");
  // B waits in the dying list and A is missing from the draw list, so teardown has to look beyond
  // any single list to find both.
  b->Kill();
  a->SetInDrawList(false);
  auto* player = new PlayerController(&Objects());
  Objects().DeleteAll();
  EXPECT_EQ(Take(), (std::vector<std::string>{"destroy A", "delete A (teardown)", "destroy B", "delete B (teardown)"}));
  EXPECT_EQ(world->level.tearingDown, 0);
  for (ObjectList* list : {Objects().currentUpdate, Objects().nextUpdate, Objects().currentDraw, Objects().nextDraw,
                           &Objects().dying, &Objects().parked, &Objects().physical})
    EXPECT_TRUE(list->Empty());
  EXPECT_EQ(Owners<PlayerController>(Objects().players), std::vector<PlayerController*>{player});
}

TEST_F(ManagerTest, TheDestructorDeletesByListOrderThenThePlayers) {
  // Each object is left in a different place: the update list, the draw list, the dying list or
  // the parked list. The log then shows the order in which those lists are emptied.
  auto* a = new Probe("updated");
  a->SetInDrawList(false);
  auto* b = new Probe("drawn");
  b->SetInUpdateList(false);
  auto* c = new Probe("dying");
  c->Kill();
  auto* d = new Probe("parked");
  d->SetInUpdateList(false);
  d->SetInDrawList(false);
  new PlayerController(&Objects());
  // The world's level ends first, while the world is current: its objects
  // are deleted as a teardown, in list order.
  delete world;
  // The fixture's destructor deletes this pointer too, and deleting null does nothing.
  world = nullptr;
  EXPECT_EQ(Take(), (std::vector<std::string>{"destroy updated", "delete updated (teardown)", "destroy drawn",
                                              "delete drawn (teardown)", "destroy dying", "delete dying (teardown)",
                                              "destroy parked", "delete parked (teardown)"}));
}

// The pairwise pass against the walk over every pair it replaces, on
// random worlds: both see the same pairs in the same order with the same
// offsets, through contacts that push, fling, grow, switch off and make
// objects, and leave the objects alike.
class Sphere : public DynamicObject {
 public:
  // The world is built twice at different addresses, so objects are matched by number and not by
  // pointer.
  explicit Sphere(int n) : id(n) {}
  int id;
};

struct PairSeen {
  int a, b;
  ShortVector d;
  bool operator==(const PairSeen& o) const {
    return a == o.a && b == o.b && d.x == o.d.x && d.y == o.d.y && d.z == o.d.z;
  }
};

struct Contacts {
  std::vector<PairSeen> seen;
  // Starts at the size of the world, so an object made by a contact gets the next free number.
  // With 40 objects the first new one is 40.
  int made = 0;  // ids of the objects made
  bool act = false;
  uint32_t calls = 0;
};

// What a contact does, by a hash of the pair and the count of contacts.
bool Contact(DynamicObject* da, DynamicObject* db, const ShortVector& d, void* context) {
  auto& c = *static_cast<Contacts*>(context);
  auto* a = static_cast<Sphere*>(da);
  auto* b = static_cast<Sphere*>(db);
  // The pair is recorded before anything moves, and in quiet runs as well, so the record holds the
  // offset the pass handed over.
  c.seen.push_back({a->id, b->id, d});
  if (!c.act) return false;
  // The hash uses only the two numbers and the running count, so walk and pass act alike as long
  // as they meet the same pairs in the same order. One pair too many or too few shifts the count
  // and changes the contacts after it.
  const uint32_t h = (uint32_t(a->id) * 2654435761u) ^ (uint32_t(b->id) * 40503u) ^ (++c.calls * 2246822519u);
  switch (h % 11) {
    case 0:
    case 1:  // a push apart, as most contacts make
      a->position.x = Wrap16(a->position.x + (d.x >= 0 ? 7 : -7));
      b->position.z = Wrap16(b->position.z - 5);
      return true;
    case 2:  // the earlier flung far
      a->position = {Wrap16(a->position.x + 9000), a->position.y, Wrap16(a->position.z - 3000)};
      return true;
    case 3:  // the later flung onto the earlier's next neighbour
      b->position = {Wrap16(a->position.x + 40), a->position.y, a->position.z};
      return true;
    case 4:
      // The sum is cut to 16 bits: 65000 + 700 would become 164.
      a->collisionRadius = static_cast<uint16_t>(a->collisionRadius + 700);
      return true;
    case 5:  // the earlier no longer collidable: its turn ends
      a->flags &= ~kFlagCollidable;
      return true;
    case 6:
      b->flags &= ~kFlagCollidable;
      return true;
    case 7: {  // a new object beside the pair
      // The counter lives in the context, so walk and pass number their new objects alike.
      auto* o = new Sphere(c.made++);
      o->position = {Wrap16(a->position.x + 30), a->position.y, Wrap16(a->position.z + 30)};
      o->collisionRadius = 120;
      return true;
    }
    default:
      // Remainders 8 to 10 change nothing. The answer still varies, so the pass also meets a true
      // result without any change behind it.
      return h % 3 == 0;
  }
}

// The walk over every pair, as the pass was before its broad phase.
void EveryPair(ObjectManager& m, PairTouch touch, void* context) {
  // The successor is read only after the contacts have run, so objects added behind the current
  // node are still reached. Contacts must not delete objects, or the walk would step from a freed
  // node.
  for (ObjectListNode* na = m.physical.First(); na; na = ObjectList_Next(na)) {
    // The result is not tested for null, so the physical list may hold dynamic objects only.
    DynamicObject* a = static_cast<GameObject*>(na->owner)->AsDynamic();
    if (!(a->flags & kFlagCollidable)) continue;
    for (ObjectListNode* nb = ObjectList_Next(na); nb; nb = ObjectList_Next(nb)) {
      DynamicObject* b = static_cast<GameObject*>(nb->owner)->AsDynamic();
      ShortVector d;
      // The same test that decides whether a pair may touch also fills in the offset d that the
      // contact receives.
      if (!ObjectManager_PairMayTouch(a, b, d)) continue;
      // The first object's flag is looked at again only after a contact that returned true. The
      // second object's flag is left to the pair test when that object comes up again.
      if (touch(a, b, d, context) && !(a->flags & kFlagCollidable)) break;
    }
  }
}

// A world of the seed: clusters, a spread over the whole wrapping map,
// objects on cell edges and at the wrap, large bodies, fixed ones and ones
// that do not collide.
int MakeWorld(uint32_t seed, int n) {
  // The same seed and count give the same world within a run, because the picks are drawn in a
  // fixed order. Adding or moving a pick changes every later one, for both builds alike.
  std::mt19937 random(seed);
  const auto pick = [&](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(random); };
  std::vector<ShortVector> centres;
  for (int k = 0; k < 4; ++k) centres.push_back({Wrap16(pick(-32768, 32767)), 0, Wrap16(pick(-32768, 32767))});
  // From here a spread of 900 crosses the limit: 32700 + 100 = 32800 wraps to -32736.
  centres.push_back({32700, 0, -32700});  // across the wrap
  for (int i = 0; i < n; ++i) {
    auto* o = new Sphere(i);
    // Half of the objects go into clusters, with kind 0 packed tightly. Two in ten are spread over
    // the map, and three in ten stand on a cell edge or one unit to either side. At the lowest
    // edge, -32768 - 1 wraps to 32767.
    const int kind = pick(0, 9);
    if (kind < 5) {
      const ShortVector& c = centres[size_t(pick(0, int(centres.size()) - 1))];
      const int32_t spread = kind == 0 ? 100 : 900;
      o->position = {Wrap16(c.x + pick(-spread, spread)), Wrap16(pick(-150, 150)), Wrap16(c.z + pick(-spread, spread))};
    } else if (kind < 7) {
      o->position = {Wrap16(pick(-32768, 32767)), Wrap16(pick(-300, 300)), Wrap16(pick(-32768, 32767))};
    } else {
      // On the edges of the grid's cells (multiples of 256 and 512).
      o->position = {Wrap16(256 * pick(-128, 127) + pick(-1, 1)), 0, Wrap16(512 * pick(-64, 63) + pick(-1, 1))};
    }
    // Out of twenty, one has no radius, one has 1500, one may reach 40000 and the other seventeen
    // stay at or below 260. The few large ones reach far beyond their own cell, which a search of
    // near cells alone would miss.
    const int size = pick(0, 19);
    o->collisionRadius = static_cast<uint16_t>(size == 0   ? 0
                                               : size == 1 ? 1500
                                               : size == 2 ? pick(200, 40000)
                                                           : pick(20, 260));
    if (pick(0, 9) == 0) o->flags &= ~kFlagCollidable;
    if (pick(0, 5) == 0) o->flags |= kFlagFixed;
  }
  return n;
}

// The snapshot copies values, because the objects are deleted before the second run is compared
// with it. The order of the list is compared as well.
std::vector<std::tuple<int, int16_t, int16_t, int16_t, uint16_t, uint32_t>> States(ObjectManager& m) {
  std::vector<std::tuple<int, int16_t, int16_t, int16_t, uint16_t, uint32_t>> out;
  for (ObjectListNode* n = m.physical.First(); n; n = ObjectList_Next(n)) {
    const auto* o = static_cast<const Sphere*>(static_cast<GameObject*>(n->owner));
    out.emplace_back(o->id, o->position.x, o->position.y, o->position.z, o->collisionRadius, o->flags);
  }
  return out;
}

TEST_F(ManagerTest, ThePairwisePassMeetsThePairsOfTheWalkOverEveryPairInItsOrder) {
  const int sizes[] = {0, 1, 2, 7, 40, 150, 400};
  int pairs = 0, contacts = 0;
  // The quiet runs compare which pairs are found. The acting runs add objects that move, grow,
  // switch off or appear in the middle of the pass.
  for (const bool act : {false, true}) {
    for (const int n : sizes) {
      for (uint32_t seed = 1; seed <= 6; ++seed) {
        Contacts walk, pass;
        walk.act = pass.act = act;
        // Seeds are 977 apart and sizes go no higher than 400, so no two rounds share a seed: seed
        // 1 ends at 1377 and seed 2 starts at 1954.
        walk.made = pass.made = MakeWorld(seed * 977 + uint32_t(n), n);
        EveryPair(Objects(), Contact, &walk);
        const auto walked = States(Objects());
        // Both runs use the same manager, so the first world must be gone before its twin is
        // built.
        Objects().DeleteAll();
        MakeWorld(seed * 977 + uint32_t(n), n);
        Objects().CollidePairs(Contact, &pass);
        // This has to stop the test when the counts differ, since the loop below indexes both
        // lists by the walk's length.
        ASSERT_EQ(pass.seen.size(), walk.seen.size()) << n << " objects, seed " << seed << (act ? ", acting" : "");
        for (size_t k = 0; k < walk.seen.size(); ++k)
          ASSERT_TRUE(pass.seen[k] == walk.seen[k]) << "pair " << k << " of " << n << " objects, seed " << seed;
        EXPECT_EQ(States(Objects()), walked) << n << " objects, seed " << seed;
        pairs += int(walk.seen.size());
        // Calls are counted only in acting runs, so the quiet ones add nothing here.
        contacts += int(walk.calls);
        Objects().DeleteAll();
      }
    }
  }
  // The worlds are crowded enough to test: many pairs, many contacts.
  EXPECT_GT(pairs, 3000);
  // These floors keep the test from passing on worlds where nothing meets: two empty lists of
  // pairs would compare as equal.
  EXPECT_GT(contacts, 1000);
}

}  // namespace
