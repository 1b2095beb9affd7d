// The dispenser: its count and limits from the template and the level
// record, release and absorb with their refusals, the hold count of signals
// 7 and 8, the slow death to a wreck, the damage flash and its network
// byte.
#include "game/ordnance/Dispenser.h"

#include <gtest/gtest.h>

#include <vector>

#include "game/objects/ObjectFactory.h"
#include "game/objects/ObjectPlayer.h"
#include "game/objects/WorldServices.h"
#include "game/ordnance/HeldObjectSet.h"
#include "tests/game/objects/ObjectFixture.h"

namespace {

namespace db = databuilder;

// PutDispenser stores the template under this id and Make creates from it, so a test that calls
// PutDispenser again changes what later Make calls build.
constexpr int16_t kDispenserTemplate = 151;

// A carrier whose hold the test sizes.
class Carrier final : public DynamicObject {
 public:
  explicit Carrier(int32_t capacity) : hold(capacity) {}
  HeldObjectSet* GetHeldObjects() override { return &hold; }
  HeldObjectSet hold;
};

// What one call of the explode service received. The service's last bool is dropped.
struct Blast {
  BlastRecord record;
  ShortVector position;
  uint32_t owner;
};
// Both lists sit at file level because the services are plain function pointers: a lambda that
// captures the fixture could not be stored there. The constructor empties them, so nothing carries
// over from one test to the next.
std::vector<Blast> Blasts;
std::vector<DynamicObject*> Collected;

class DispenserTest : public objecttest::ObjectTest {
 protected:
  DispenserTest() {
    PutFlatMap(0, -4);
    PutDispenser(2, {0, 0, 300});
    // What dispensers release, and the wreck's two children.
    PutTemplate(2, Body(3));
    PutTemplate(54, Body(3));
    PutTemplate(55, Body(3));
    // The sphere of graphic 1, which Body gives its objects, has radius 100, and that of the wreck
    // has 150. The difference lets a test see the collision radius change together with the
    // graphic.
    PutSphere(1, 100);
    PutSphere(kDispenserWreckGraphic, 150);
    // The global tables must be copied before the lines below replace their entries, since the
    // destructor puts these copies back.
    savedServices = World_Services;
    savedHooks = Player_Hooks;
    Blasts.clear();
    Collected.clear();
    World_Services.explode = +[](const BlastRecord& b, const ShortVector& p, uint32_t owner, bool) {
      Blasts.push_back({b, p, owner});
    };
    Player_Hooks.collectObject = +[](DynamicObject*, DynamicObject* o) {
      Collected.push_back(o);
      return true;
    };
  }
  ~DispenserTest() override {
    World_Services = savedServices;
    Player_Hooks = savedHooks;
  }

  static db::ObjectTemplateData Body(uint16_t type) {
    db::ObjectTemplateData t;
    t.typeMinusOne = static_cast<uint16_t>(type - 1);
    t.graphic = 1;
    t.lists = 0x107;
    t.dynamic = db::DynamicTemplate{};
    return t;
  }
  // Writes the class data as ten bytes: the maximum in four, then x, y and z in two each, low byte
  // first. A maximum of 2 gives 02 00 00 00, and a z of 300 (0x012C) gives 2C 01.
  void PutDispenser(uint32_t maximum, ShortVector offset) {
    db::ObjectTemplateData t = Body(kDispenserType);
    for (int i = 0; i < 4; ++i) t.classData.push_back(static_cast<uint8_t>(maximum >> (8 * i)));
    for (int16_t c : {offset.x, offset.y, offset.z}) {
      t.classData.push_back(static_cast<uint8_t>(c));
      t.classData.push_back(static_cast<uint8_t>(static_cast<uint16_t>(c) >> 8));
    }
    PutTemplate(kDispenserTemplate, t);
  }
  // Creates a dispenser through the object factory, as a level would. An empty property list goes
  // in as a null pointer. The result is null when the factory refuses the record, which the test
  // of key 21 relies on.
  Dispenser* Make(const std::vector<db::LevelProperty>& properties = {}, ShortVector at = {1000, 0, 2000}) {
    const int16_t p[3] = {at.x, at.y, at.z};
    GameObject* o = ObjectFactory_Create(kDispenserTemplate, properties.empty() ? nullptr : PropertyList(properties), p,
                                         nullptr, -1, kCreateLocal, NoObjectHandle);
    return o ? o->AsDynamic()->AsDispenser() : nullptr;
  }
  // Every physical object made from Creature 2.
  std::vector<DynamicObject*> Released() {
    std::vector<DynamicObject*> out;
    for (auto* o : objecttest::Owners(Objects().physical))
      if (o->templateId == 2) out.push_back(o->AsDynamic());
    return out;
  }
  // Counts the particles now in the world. The tests below expect one more for each object set
  // down by Release and none for an object handed to a carrier.
  size_t Puffs() { return objecttest::Particles(world->particles).size(); }

  WorldServices savedServices;
  PlayerHooks savedHooks;
};

db::LevelProperty U8(uint32_t key, uint8_t v) { return {key, {v}}; }

// The properties take effect in list order, which is why the same two keys appear both ways round.
// With 16 then 18 the maximum becomes 5 and the fill follows it to 5; with 18 then 16 the count is
// filled to 2 and then cut to the new maximum of 1.
TEST_F(DispenserTest, TheCountStaysWithinItsLimitsFromTemplateAndProperties) {
  const struct {
    const char* what;
    std::vector<db::LevelProperty> properties;
    int32_t maximum, count, roomForNone;
  } cases[] = {
      {"the template's maximum, empty", {}, 2, 0, 2},
      {"key 18 fills it", {U8(18, 1)}, 2, 2, 0},
      {"key 16 then 18", {U8(16, 5), U8(18, 1)}, 5, 5, 0},
      {"a maximum of 0: key 18 fills nothing", {U8(16, 0), U8(18, 1)}, 0, 0, 0},
      // 200 reads as -56: no room, the count 0, never negative.
      {"a negative maximum", {U8(16, 200), U8(18, 1)}, -56, 0, 0},
      {"full, then a smaller maximum", {U8(18, 1), U8(16, 1)}, 1, 1, 0},
  };
  for (const auto& c : cases) {
    Dispenser* d = Make(c.properties);
    ASSERT_NE(d, nullptr) << c.what;
    EXPECT_EQ(d->maximum, c.maximum) << c.what;
    EXPECT_EQ(d->count, c.count) << c.what;
    // The room is the maximum less the count, held at 0 from below: 2 - 0 gives 2, 5 - 5 gives 0,
    // and a maximum of -56 gives 0 as well.
    EXPECT_EQ(d->RoomFor(nullptr), c.roomForNone) << c.what;
    d->Kill();
  }
  // The derived classes' keys are not the base's.
  EXPECT_EQ(Make({U8(21, 1)}), nullptr);
}

TEST_F(DispenserTest, AnEmptyDispenserIsNeutralAndAFullOneKeepsItsSide) {
  // Both dispensers get the same key 6. The one without stock still ends on side 0, so the side
  // depends on the count and not on the property alone.
  Dispenser* empty = Make({{6, db::PropertyI32(5)}});
  EXPECT_EQ(empty->side, 0);
  Dispenser* full = Make({{6, db::PropertyI32(5)}, U8(18, 1)});
  EXPECT_EQ(full->side, 3);
  DynamicObject stranger, friendly;
  stranger.side = 5;
  friendly.side = 3;
  // Taking one out by hand leaves room for 1. A refusal below can then come from the side alone,
  // not from a full dispenser.
  full->count = 1;
  EXPECT_EQ(full->RoomFor(&stranger), 0);
  EXPECT_EQ(full->RoomFor(&friendly), 1);
  EXPECT_EQ(full->RoomFor(nullptr), 1);
  // A neutral dispenser takes from any side.
  EXPECT_EQ(empty->RoomFor(&stranger), 2);
}

TEST_F(DispenserTest, ReleasingMoreThanItHoldsMakesWhatItHoldsAtTheTurnedOffset) {
  Dispenser* d = Make({{6, db::PropertyI32(5)}, U8(18, 1)});
  d->RotateY(16384);  // a quarter turn: the offset's z becomes world x
  // The expected offset is worked out with the dispenser's own matrix, so the test doesn't depend
  // on the sense of the turn. The later check that turned.x is not 0 proves that the turn
  // mattered, as the offset's own x is 0.
  ShortVector turned;
  d->TransposeMulShortVector(turned, d->releaseOffset);
  // Cleared so that the bits checked after Release were set by Release and not by the creation or
  // the turn.
  d->dirtyMask = 0;
  EXPECT_EQ(d->Release(3, nullptr), 2);
  EXPECT_EQ(d->count, 0);
  // Emptied, the dispenser goes back to side 0, yet the objects below carry side 3. Release must
  // therefore hand on the side before it resets its own.
  EXPECT_EQ(d->side, 0);
  EXPECT_EQ(d->dirtyMask & 0x202, 0x202);
  const std::vector<DynamicObject*> made = Released();
  ASSERT_EQ(made.size(), 2u);
  for (DynamicObject* o : made) {
    EXPECT_EQ(o->position.x, 1000 + turned.x);
    EXPECT_EQ(o->position.z, 2000 + turned.z);
    EXPECT_EQ(o->side, 3);
    EXPECT_EQ(o->dirtyMask & kDirtyFlags, kDirtyFlags);
  }
  EXPECT_NE(turned.x, 0);
  EXPECT_EQ(Puffs(), 2u);
  // Empty, it makes nothing more.
  EXPECT_EQ(d->Release(1, nullptr), 0);
  EXPECT_EQ(Released().size(), 2u);
}

TEST_F(DispenserTest, ReleaseHandsOverOnlyToAHoldWithRoomAndAFactoryFailureCostsNothing) {
  Dispenser* d = Make({{6, db::PropertyI32(5)}, U8(18, 1)});
  // A hold of capacity 0 has no room. The object is still released and counted, but is set down
  // beside the dispenser with its puff instead of being collected.
  Carrier full(0);
  EXPECT_EQ(d->Release(1, &full), 1);
  EXPECT_TRUE(Collected.empty());
  EXPECT_EQ(Puffs(), 1u);

  Carrier roomy(3);
  // A side and a place unlike the dispenser's show that a handed-over object takes both from its
  // carrier.
  roomy.side = 7;
  roomy.position = {50, 60, 70};
  EXPECT_EQ(d->Release(1, &roomy), 1);
  ASSERT_EQ(Collected.size(), 1u);
  EXPECT_EQ(Collected[0]->side, 7);
  EXPECT_EQ(Collected[0]->position.x, 50);
  EXPECT_EQ(Puffs(), 1u);

  Dispenser* again = Make({U8(18, 1)});
  // Without its template the released object can't be created. The count must stay at 2, so stock
  // is taken off only for an object that was really made.
  Table(ResourceTable::Creature).Remove(2);
  EXPECT_EQ(again->Release(2, nullptr), 0);
  EXPECT_EQ(again->count, 2);
  // The template is put back below, so the second refusal comes from the ghost flag and not from
  // the factory.
  again->flags |= kFlagGhost;
  PutTemplate(2, Body(3));
  EXPECT_EQ(again->Release(2, nullptr), 0);
  EXPECT_EQ(again->count, 2);
}

TEST_F(DispenserTest, AbsorbTakesTheSideKillsTheObjectAndMarksAFullDispenser) {
  Dispenser* d = Make();
  // The index under which the level records this dispenser. Absorb marks it when the dispenser
  // becomes full: with a maximum of 2, not after the first object but after the second.
  d->registryIndex = 9;
  auto* worker = new DynamicObject;
  worker->side = 4;
  EXPECT_TRUE(d->Absorb(worker));
  EXPECT_EQ(d->side, 4);
  EXPECT_EQ(d->count, 1);
  EXPECT_EQ(worker->lifeState, 3);  // killed, not dying: it leaves the lists
  EXPECT_FALSE(worker->flags & kFlagPresent);
  EXPECT_FALSE(world->level.IsDestroyed(9));
  // Left at its default side, this object is still taken by a dispenser that now belongs to side
  // 4.
  auto* second = new DynamicObject;
  EXPECT_TRUE(d->Absorb(second));
  EXPECT_TRUE(world->level.IsDestroyed(9));
  auto* third = new DynamicObject;
  EXPECT_FALSE(d->Absorb(third));
  EXPECT_TRUE(third->flags & kFlagPresent);

  // Refusals leave the object as it was.
  Dispenser* negative = Make({U8(16, 200)});
  // Empty, with room for 2, so the refusals it gives come from the ghost flag of the object, the
  // null pointer and its own ghost flag in turn.
  Dispenser* other = Make();
  auto* ghost = new DynamicObject;
  ghost->flags |= kFlagGhost;
  EXPECT_FALSE(negative->Absorb(third));
  EXPECT_FALSE(other->Absorb(ghost));
  EXPECT_FALSE(other->Absorb(nullptr));
  other->flags |= kFlagGhost;
  EXPECT_FALSE(other->Absorb(third));
  EXPECT_TRUE(third->flags & kFlagPresent);
  EXPECT_EQ(negative->count, 0);
  EXPECT_EQ(other->count, 0);
}

TEST_F(DispenserTest, AFilledDispenserIsFoundFullOfSideTwoOnTheNextVisit) {
  Dispenser* d = Make();
  d->registryIndex = 4;
  // Stands in for an earlier visit on which the dispenser was filled. OnActivate reads the mark
  // and restores the full count. The second dispenser, with an unmarked index, stays empty.
  world->level.MarkDestroyed(4, false);
  d->OnActivate();
  EXPECT_EQ(d->count, 2);
  EXPECT_EQ(d->side, 2);
  Dispenser* untouched = Make();
  untouched->registryIndex = 5;
  untouched->OnActivate();
  EXPECT_EQ(untouched->count, 0);
}

TEST_F(DispenserTest, SignalsSevenAndEightAreAHoldCountNotAToggle) {
  // Signal 8 first only counts.
  Dispenser* d = Make();
  d->HandleSignal(nullptr, 0, 8, 0);
  d->Update(1000);
  EXPECT_EQ(d->switchCounter, -1);
  EXPECT_EQ(d->lifeState, 3);
  EXPECT_EQ(d->wreckTimer, 0u);

  // Created switched off, it wakes at the first 7; two 7s and one 8 hold it.
  Dispenser* s = Make({{12, db::PropertyI32(2)}});
  ASSERT_EQ(s->lifeState, 2);
  EXPECT_EQ(s->HandleSignal(nullptr, 0, 7, 0), 0);
  EXPECT_EQ(s->lifeState, 3);
  s->HandleSignal(nullptr, 0, 7, 0);
  s->HandleSignal(nullptr, 0, 8, 0);
  s->Update(1000);
  EXPECT_EQ(s->lifeState, 3);
  // Back at 0 it switches off, and its next update destroys it.
  s->HandleSignal(nullptr, 0, 8, 0);
  EXPECT_EQ(s->lifeState, 2);
  s->Update(1000);
  EXPECT_EQ(s->lifeState, 1);
  // The update that starts the death takes none of its own 1000 off the timer, which still holds
  // the whole wait.
  EXPECT_EQ(s->wreckTimer, 2000000u);
}

// Follows the death in its two lengths: key 17 shortens the wait from 2000000 to 1000. The level's
// mark is set as soon as the dying starts, not when the blast comes.
TEST_F(DispenserTest, ShotDeadItSmokesThenLeavesAWreckAfterTheExplosion) {
  for (const bool quick : {false, true}) {
    Blasts.clear();
    Dispenser* d = Make({U8(17, quick)});
    d->registryIndex = 12;
    const uint32_t wait = quick ? 1000 : 2000000;
    d->SetLifeState(nullptr, NoObjectHandle, 1);
    EXPECT_EQ(d->wreckTimer, wait);
    EXPECT_TRUE(world->level.IsDestroyed(12));
    EXPECT_TRUE(d->flags & kFlagPresent);
    // Taken after the death has begun and compared as a difference, because the wreck and children
    // of the first round are still in the list during the second.
    const size_t before = Objects().physical.First() ? objecttest::Owners(Objects().physical).size() : 0;
    if (!quick) {
      // One unit short of the end: 1999999 of 2000000 leaves 1, and neither the blast nor the new
      // graphic may come yet. The next update of 1 completes it.
      d->Update(wait - 1);
      EXPECT_EQ(d->wreckTimer, 1u);
      EXPECT_TRUE(Blasts.empty());
      EXPECT_EQ(d->graphicId, 1);
    }
    d->Update(quick ? 1000 : 1);
    ASSERT_EQ(Blasts.size(), 1u);
    EXPECT_EQ(Blasts[0].record.damage.amount, 1000);
    EXPECT_EQ(Blasts[0].record.damage.kind, 9);
    EXPECT_EQ(Blasts[0].record.innerRadius, 0);
    EXPECT_EQ(Blasts[0].record.outerRadius, 500);
    EXPECT_EQ(Blasts[0].record.push, 200);
    EXPECT_EQ(Blasts[0].owner, d->handle);
    EXPECT_EQ(objecttest::Owners(Objects().physical).size(), before + 2);  // children 54 and 55
    EXPECT_EQ(d->graphicId, kDispenserWreckGraphic);
    EXPECT_EQ(d->collisionRadius, 150);
    EXPECT_EQ(d->wreckTimer, 0u);
    // The wreck leaves the update list but stays present, so it remains in the world without
    // costing any more updates.
    EXPECT_FALSE(d->flags & kFlagInUpdateList);
    EXPECT_TRUE(d->flags & kFlagPresent);
  }
  // A set wreck graphic wins, and a ghost sets off no blast.
  Blasts.clear();
  Dispenser* ghost = Make({{19, db::PropertyU16(1)}});
  ghost->flags |= kFlagGhost;
  // Sets the timer by hand, so one update of 5 brings the end without going through the dying
  // state.
  ghost->wreckTimer = 5;
  ghost->Update(5);
  EXPECT_TRUE(Blasts.empty());
  EXPECT_EQ(ghost->graphicId, 1);
}

// The flash strength is 512 times the size of the amount, capped at 32767, and the timer is that
// times 31250, shifted down by 15. An amount of 10 gives 5120 and a timer of 4882; 100 would give
// 51200, is capped, and gives 31249. The amount -32768 has no positive counterpart in 16 bits, so
// its size has to be taken in a wider type. A dying dispenser and an amount of 0 give no flash.
TEST_F(DispenserTest, TheDamageFlashGrowsWithTheAmountAndAHealFlashesByItsSize) {
  const struct {
    int16_t amount;
    int32_t lifeState;
    uint16_t timer;
  } cases[] = {
      {10, 3, (5120 * 31250) >> 15},
      {-10, 3, (5120 * 31250) >> 15},
      {100, 3, (32767 * 31250) >> 15},
      {-32768, 3, (32767 * 31250) >> 15},
      {10, 1, 0},
      {0, 3, 0},
  };
  for (const auto& c : cases) {
    Dispenser* d = Make();
    d->lifeState = c.lifeState;
    // Enough hit points that the hit of 100 doesn't kill, which would change the life state during
    // the test.
    d->hitPoints = 30000;
    const DamageRecord hit{c.amount, 1, 0};
    d->TakeDamage(c.amount, &hit, NoObjectHandle);
    EXPECT_EQ(d->flashTimer, c.timer) << c.amount;
    EXPECT_EQ(d->flashColour, c.timer ? 55 : 0) << c.amount;
    d->Kill();
  }
}

// The count travels in the upper four bits and the maximum in the lower four: 3 of 5 becomes 0x35.
// With a size of 0 the writer returns -1 and leaves the buffer alone, and the reader leaves its
// state alone for a size of 0 or a null pointer.
TEST_F(DispenserTest, TheNetworkByteCarriesCountsAndMaximaUpToFifteen) {
  Dispenser* d = Make({U8(16, 5), U8(18, 1)});
  d->count = 3;
  uint8_t byte = 0xEE;
  EXPECT_EQ(d->WriteNetExtra(&byte, 0), -1);
  EXPECT_EQ(byte, 0xEE);
  EXPECT_EQ(d->WriteNetExtra(&byte, 1), 1);
  EXPECT_EQ(byte, 0x35);

  Dispenser* ghost = Make();
  ghost->ReadNetExtra(&byte, 0);
  ghost->ReadNetExtra(nullptr, 1);
  EXPECT_EQ(ghost->maximum, 2);
  EXPECT_EQ(ghost->count, 0);
  ghost->ReadNetExtra(&byte, 1);
  EXPECT_EQ(ghost->maximum, 5);
  EXPECT_EQ(ghost->count, 3);
  // Reads as count 9 with maximum 3, so the count is cut to 3.
  const uint8_t over = 0x93;  // a count above the maximum is clamped
  ghost->ReadNetExtra(&over, 1);
  EXPECT_EQ(ghost->count, 3);
  // Count 17 of 20 cannot travel.
  d->maximum = 20;
  // 17 needs five bits and the byte has four for it. The test fixes only that the number doesn't
  // arrive, not what arrives instead.
  d->count = 17;
  d->WriteNetExtra(&byte, 1);
  ghost->ReadNetExtra(&byte, 1);
  EXPECT_NE(ghost->count, 17);
}

}  // namespace
