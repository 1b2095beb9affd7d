// Collisions: the pair response by case, sparks and impact damage, the
// landscape and furniture contacts, the pairwise and landscape passes and
// explosions.
#include <gtest/gtest.h>

#include "game/base/Settings.h"
#include "game/landscape/Furniture.h"
#include "game/objects/Particle.h"
#include "kit/Windows/Net/Net.h"
#include "tests/game/objects/ObjectFixture.h"

namespace {

// A profile that lets every kind through whole.
constexpr uint8_t kWhole[40] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1,
                                0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};

// Records what the response tells it: the partners, and each hit as it came in. A hit is logged
// before it is handed on to DynamicObject, so the tests see the raw amount while hit points and
// life state still change as usual. A call without a record is logged as kind 255.
class Body : public DynamicObject {
 public:
  Body() { damageProfile = kWhole; }
  // Answering true makes the body deal with the contact itself: DynamicObject_Collide then stops
  // before speeds, OnCollide or damage.
  bool OnContact(DynamicObject*) override { return refuse; }
  void OnCollide(DynamicObject* other, const ShortVector&, const ShortVector&) override {
    collidedWith.push_back(other);
  }
  void TakeDamage(int16_t amount, const DamageRecord* record, ObjectHandle attacker) override {
    hits.push_back({amount, record ? record->kind : uint8_t(255), attacker});
    DynamicObject::TakeDamage(amount, record, attacker);
  }
  struct Hit {
    int16_t amount;
    uint8_t kind;
    ObjectHandle attacker;
  };
  bool refuse = false;
  std::vector<DynamicObject*> collidedWith;
  std::vector<Hit> hits;
};

class CollideTest : public objecttest::ObjectTest {
 protected:
  // Shape 1 is the sphere of radius 100 that At gives every body, so two of them touch when their
  // centres are less than 200 apart.
  CollideTest() { PutSphere(1, 100); }
  // The session flag and the settings are global, so they are put back here for the tests that
  // follow.
  ~CollideTest() override {
    NetSessionActive = 0;
    Settings_Word(kSettingGameType) = 0;
    Settings_Word(kSettingLandscapeDamage) = 0;
  }
  Body* At(int16_t x, int16_t y, int16_t z, uint16_t mass = 100) {
    auto* b = new Body;
    b->graphicId = 1;
    // The radius is set by hand and has to match the sphere put in as Shape 1, or the expected
    // depths no longer hold.
    b->collisionRadius = 100;
    b->position = {x, y, z};
    b->mass = mass;
    return b;
  }
};

TEST_F(CollideTest, TwoEqualBodiesHeadOnLeaveAtHalfTheirSpeeds) {
  Body* a = At(-90, 0, 0);
  Body* b = At(90, 0, 0);
  a->velocity = {200, 0, 0};
  b->velocity = {-200, 0, 0};
  // The third argument is the first body's position minus the second's: -90 - 90 = -180. With
  // radii of 100 each that leaves a depth of 200 - 180 = 20.
  ASSERT_TRUE(DynamicObject_Collide(a, b, {-180, 0, 0}));
  // Depth 20 each way: pushes of 20 x 100 / 200 + 1 = 11 units and speed.
  EXPECT_EQ(a->velocity.x, -100 - 11);
  EXPECT_EQ(b->velocity.x, 100 + 11);
  EXPECT_EQ(a->position.x, -90 - 11);
  EXPECT_EQ(b->position.x, 90 + 11);
  EXPECT_EQ(a->collidedWith, std::vector<DynamicObject*>{b});
  EXPECT_EQ(b->collidedWith, std::vector<DynamicObject*>{a});
  // Impact damage, kind 1, each from the other.
  ASSERT_EQ(a->hits.size(), 1u);
  EXPECT_EQ(a->hits[0].kind, 1);
  EXPECT_EQ(a->hits[0].attacker, b->handle);
  // 311 is the change in a's speed, from 200 to -111. Times the mass of 100 and divided by 192
  // this gives 161 after rounding down.
  EXPECT_EQ(a->hits[0].amount, 100 * 311 / 192);
}

// The order of the arguments matters. With the heavy body first it acts as immovable and the light
// one takes the whole response; with the light one first both change speed.
TEST_F(CollideTest, AHeavyLiveBodyFirstKeepsItsSpeedTheOtherBounces) {
  Body* heavy = At(-90, 0, 0, 2000);
  Body* light = At(90, 0, 0, 100);
  heavy->velocity = {300, 0, 0};
  ASSERT_TRUE(DynamicObject_Collide(heavy, light, {-180, 0, 0}));
  EXPECT_EQ(heavy->velocity.x, 300);
  // r = vB - vA = -300, q = -300 . (-1, 0, 0) = 300 > 0: vB -= n x (300 + 37).
  EXPECT_EQ(light->velocity.x, 337);
  // The light body is moved by the full depth of 20. The heavy one gives no ground, so nothing is
  // shared out by mass.
  EXPECT_EQ(light->position.x, 90 + 20);
  // Sparks: |(2100) x 300| = 630000 > 80000: 630000 / 13333 = 47 of them,
  // between the two as they are after the response (-90 and 110).
  const std::vector<Particle*> sparks = objecttest::Particles(world->particles);
  ASSERT_EQ(sparks.size(), 47u);
  for (const Particle* spark : sparks) {
    EXPECT_NE(dynamic_cast<const SpinningSprite*>(spark), nullptr);
    // The middle between -90 and 110 is 10, and each spark may be scattered up to 16 units around
    // it.
    EXPECT_GE(spark->position.x, 10 - 16);
    EXPECT_LT(spark->position.x, 10 + 16);
  }
  // The other order: two movable bodies exchange momentum.
  Body* light2 = At(-90, 0, 1000, 100);
  Body* heavy2 = At(90, 0, 1000, 2000);
  heavy2->velocity = {-300, 0, 0};
  ASSERT_TRUE(DynamicObject_Collide(light2, heavy2, {-180, 0, 0}));
  // The heavy body runs into a light one at rest, so the light one leaves faster than the 300 it
  // was struck with and the heavy one loses some speed. Only these bounds are checked, not exact
  // values.
  EXPECT_LT(light2->velocity.x, -300);
  EXPECT_GT(heavy2->velocity.x, -300);
}

TEST_F(CollideTest, AMovableBodyKeepsAnEighthOfItsSpeedOffAFixedOne) {
  Body* a = At(-90, 0, 0);
  Body* wall = At(90, 0, 0);
  wall->flags |= kFlagFixed;
  a->velocity = {400, 0, 0};
  // The fixed flag decides here, not the mass: both bodies weigh 100, yet a alone is moved out by
  // the whole depth of 20 and the wall stays where it is.
  ASSERT_TRUE(DynamicObject_Collide(a, wall, {-180, 0, 0}));
  // vn = -400: vA -= n x (-400 - 50): -50.
  EXPECT_EQ(a->velocity.x, -50);
  EXPECT_EQ(a->position.x, -90 - 20);
  EXPECT_EQ(wall->position.x, 90);
  // The fixed wall takes the same impact record as the body.
  ASSERT_EQ(wall->hits.size(), 1u);
  EXPECT_EQ(wall->hits[0].attacker, a->handle);
  EXPECT_EQ(wall->hits[0].amount, a->hits[0].amount);
  EXPECT_EQ(world->particles.Count(), 0u);  // q is only set for the third case
}

TEST_F(CollideTest, AContactAnsweredByTheObjectEndsTheResponse) {
  Body* a = At(-90, 0, 0);
  Body* b = At(90, 0, 0);
  b->refuse = true;
  a->velocity = {200, 0, 0};
  // The result is true although nothing was changed, because it tells that the two touched, not
  // that they were pushed apart. The pair below, 590 apart, gives false.
  EXPECT_TRUE(DynamicObject_Collide(a, b, {-180, 0, 0}));
  EXPECT_EQ(a->velocity.x, 200);
  EXPECT_TRUE(a->collidedWith.empty());
  EXPECT_TRUE(a->hits.empty());
  Body* far = At(500, 0, 0);
  EXPECT_FALSE(DynamicObject_Collide(a, far, {-590, 0, 0}));
}

// A fall of exactly 150 does no harm and 151 does. Outside a session the landscape damage setting
// is not asked for, as the second case shows; in a session a hard landing hurts only when it is
// on.
TEST_F(CollideTest, TheGroundBouncesHalfAndHurtsOnlyHardLandings) {
  const struct {
    int16_t fall;
    bool session, landscapeDamage, hurt;
  } cases[] = {
      {-150, false, false, false}, {-151, false, false, true}, {-400, true, false, false}, {-400, true, true, true}};
  for (const auto& c : cases) {
    NetSessionActive = c.session;
    Settings_Word(kSettingLandscapeDamage) = c.landscapeDamage;
    Body* o = At(0, 0, 0);
    o->velocity = {0, c.fall, 0};
    // The contact is an upward normal and a depth of 7, so a body at height 0 ends at 7.
    o->CollideLandscape({{0, 1, 0}, 7});
    EXPECT_EQ(o->position.y, 7);
    // One and a half times the fall is added back: -400 + 600 = 200, half the speed upwards. For
    // -151 the division drops the fraction: -151 + 226 = 75.
    EXPECT_EQ(o->velocity.y, c.fall + 3 * (-c.fall) / 2) << c.fall;
    EXPECT_EQ(!o->hits.empty(), c.hurt) << c.fall << c.session << c.landscapeDamage;
    if (c.hurt) {
      // The ground has no handle, so the body counts as its own attacker.
      EXPECT_EQ(o->hits[0].attacker, o->handle);
    }
  }
}

TEST_F(CollideTest, FurnitureBouncesAnEighthAndTheSpecialSurfaceThrowsOff) {
  // The two surfaces differ in their third byte alone, and 14 is the value that throws bodies off.
  const uint8_t plain[4] = {1, 0, 3, 0}, special[4] = {1, 0, 14, 0};
  Body* o = At(0, 0, 0);
  o->velocity = {0, -100, 0};
  EXPECT_FALSE(o->CollideSurface({{0, 1, 0}, 4}, plain, {128, 0, 256}, o->position));
  // vn = -101: k = -101 + (-13) = -114.
  EXPECT_EQ(o->velocity.y, -100 + 114);
  EXPECT_TRUE(o->hits.empty());  // not below -150
  Body* hard = At(0, 0, 0);
  hard->velocity = {0, -300, 0};
  hard->CollideSurface({{0, 1, 0}, 4}, plain, {128, 0, 256}, hard->position);
  ASSERT_EQ(hard->hits.size(), 1u);
  EXPECT_EQ(hard->hits[0].kind, 1);
  Body* thrown = At(0, 0, 0);
  thrown->velocity = {0, -60, 0};
  thrown->CollideSurface({{0, 1, 0}, 4}, special, {0, 0, 0}, thrown->position);
  // The throw is a fixed 1500 along the normal, added to the speed the body has: -60 + 1500 =
  // 1440. A bounce of this speed would do no damage, so the single hit of kind 7 comes from the
  // surface itself.
  EXPECT_EQ(thrown->velocity.y, -60 + 1500);
  ASSERT_EQ(thrown->hits.size(), 1u);
  EXPECT_EQ(thrown->hits[0].kind, 7);
  EXPECT_EQ(thrown->hits[0].attacker, NoObjectHandle);
}

// The first two bodies are 150 apart and overlap, so only their fixed flags can keep them from
// meeting. Freeing one of them is enough for the pass to collide the pair.
TEST_F(CollideTest, ThePairwisePassSkipsTwoFixedBodiesAndFarPairs) {
  Body* a = At(0, 0, 0);
  Body* b = At(150, 0, 0);
  Body* c = At(5000, 0, 0);
  a->flags |= kFlagFixed;
  b->flags |= kFlagFixed;
  Objects().CollidePass(0);
  EXPECT_TRUE(a->collidedWith.empty());
  b->flags &= ~kFlagFixed;
  Objects().CollidePass(0);
  EXPECT_EQ(a->collidedWith, std::vector<DynamicObject*>{b});
  EXPECT_TRUE(c->collidedWith.empty());
  // A body that is no longer collidable after a contact ends its turn.
  Body* d = At(5100, 0, 0);
  // c and d are 100 apart and would collide if c still had this flag.
  c->flags &= ~kFlagCollidable;
  Objects().CollidePass(0);
  EXPECT_TRUE(d->collidedWith.empty());
}

TEST_F(CollideTest, TheLandscapePassSetsGroundAndWaterFlags) {
  // One step of the map's heights is 32 units, so -5 puts the water at -160. A body of radius 100
  // at height 50 reaches 50 into the ground at 0 and is lifted to 100.
  PutFlatMap(0, -5);  // ground 0, water -160
  Body* resting = At(0, 50, 0);
  Body* flying = At(500, 2000, 0);
  Body* ignoring = At(1000, 50, 0);
  ignoring->flags |= kFlagNoLandscape;
  Objects().CollidePass2(0);
  EXPECT_TRUE(resting->flags & kFlagTouchingGround);
  EXPECT_EQ(resting->position.y, 100);  // pushed out of the ground
  EXPECT_FALSE(flying->flags & kFlagTouchingGround);
  EXPECT_TRUE(flying->flags & kFlagAboveWater);
  EXPECT_FALSE(ignoring->flags & kFlagTouchingGround);
  PutFlatMap(-20, 10);  // ground -640, water 320
  Body* deep = At(0, -400, 500);
  // The centre lies exactly at the water level, so the body is neither under nor above the water
  // and both flags stay clear.
  Body* surface = At(500, 320, 500);
  // To count as above the water a body needs more than its radius and a further 64 units of
  // clearance; this one is a single unit past that.
  Body* high = At(1000, 320 + 100 + 64 + 1, 500);
  Objects().CollidePass2(0);
  EXPECT_EQ(deep->flags & (kFlagUnderWater | kFlagAboveWater), kFlagUnderWater);
  EXPECT_EQ(surface->flags & (kFlagUnderWater | kFlagAboveWater), 0u);
  EXPECT_EQ(high->flags & (kFlagUnderWater | kFlagAboveWater), kFlagAboveWater);
  // Without a map: above the water, no contact.
  Table(ResourceTable::Map).Remove(0);
  // Set by hand to show that the pass clears an old ground contact even when there is no map to
  // test against.
  deep->flags |= kFlagTouchingGround;
  Objects().CollidePass2(0);
  EXPECT_EQ(deep->flags & (kFlagUnderWater | kFlagAboveWater | kFlagTouchingGround), kFlagAboveWater);
}

TEST_F(CollideTest, BlastsDamageLocalBodiesAndPushLightOnesGhostsToo) {
  const BlastRecord blast{{1000, 3, 0}, 0, 1000, 800};
  Body* light = At(500, 0, 0, 50);
  Body* middle = At(0, 0, 500, 400);
  Body* heavy = At(-500, 0, 0, 3000);
  Body* ghost = At(0, 500, 0, 50);
  ghost->flags |= kFlagGhost;
  Body* beyond = At(2000, 0, 0, 50);
  // The result is 1 although several local bodies are damaged, so it is not a count of them.
  EXPECT_EQ(Objects().ApplyBlast(blast, {0, 0, 0}, 0x0801ABCDu), 1);
  EXPECT_EQ(light->hits.size(), 1u);
  EXPECT_EQ(light->hits[0].attacker, 0x0801ABCDu);
  // A mass of 50 takes the push unscaled. At a mass of 400 it is multiplied by 256 / 400, which
  // leaves 256, and a mass of 3000 gets none at all.
  EXPECT_EQ(light->velocity.x, 400);  // half strength at half the radius
  EXPECT_EQ(middle->velocity.z, 400 * 256 / 400);
  EXPECT_EQ(heavy->hits.size(), 1u);
  EXPECT_EQ(heavy->velocity.x, 0);  // damaged, not pushed
  EXPECT_TRUE(ghost->hits.empty());
  EXPECT_EQ(ghost->velocity.y, 400);  // pushed at once
  EXPECT_TRUE(beyond->hits.empty());
  EXPECT_NE(light->spin.x | light->spin.y | light->spin.z, 0);
  // In sessions the push factor follows the game type.
  const struct {
    int32_t gameType;
    int32_t factor;
  } types[] = {{2, 800}, {3, 64}, {1, 256}};
  NetSessionActive = 1;
  for (const auto& t : types) {
    Settings_Word(kSettingGameType) = t.gameType;
    Body* o = At(0, 0, 10500, 400);
    // This blast is 10000 units away, out of reach of the earlier bodies. At half the radius the
    // push is 400, so the three types give 800, 64 and 256.
    Objects().ApplyBlast(blast, {0, 0, 10000}, NoObjectHandle);
    EXPECT_EQ(o->velocity.z, 400 * t.factor / 400) << t.gameType;
  }
}

}  // namespace

namespace {

// A flat map whose vertex (2, 3) holds a piece of furniture kind 1, of
// Shape 5 (a sphere of 100) with the reaction given.
class FurnitureTest : public CollideTest {
 protected:
  void Place(uint8_t reaction) {
    PutFlatMap(0, -10);
    std::vector<uint8_t> map = Table(ResourceTable::Map).Record(0);
    // Cells are two bytes each, with 512 to a row, and the flag is in the high byte. A cell spans
    // 128 units, so vertex (2, 3) stands at x 256 and z 384, the place the tests below aim at.
    map[kLandscapeMapCells + 2 * ((2 << 9) + 3) + 1] |= 0x04;  // the vertex has furniture
    // The offset has to be taken before the entry is appended, since it must point at the entry's
    // first byte. It is then stored low byte first in the list slot for z index 3.
    const uint32_t at = uint32_t(map.size());
    map.insert(map.end(), {2, 0, 0, 1});  // key 2, orientation 0, kind 1
    map[kLandscapeMapCounts + 2 * 3] = 1;
    for (int i = 0; i < 4; ++i) map[kLandscapeMapLists + 4 * 3 + i] = uint8_t(at >> (8 * i));
    Table(ResourceTable::Map).Put(0, std::move(map));
    Table(ResourceTable::Furniture).Put(0, databuilder::FurnitureKindRecord({{}, {5, reaction}}));
    PutSphere(5, 100);
    MaxFurnitureRadius = 100;
  }
};

TEST_F(FurnitureTest, AMovingBodyBouncesOffFurnitureAndStrikesIt) {
  Place(32);
  // The body is 190 from the piece while the radii add up to 200, so it is already 10 units in and
  // moving further.
  Body* o = At(256, 0, 384 + 190);
  o->velocity = {0, 0, -400};
  o->SweepSurfaces();
  EXPECT_GT(o->velocity.z, 0);  // an eighth back, about 50
  EXPECT_LT(o->velocity.z, 80);
  EXPECT_GT(o->position.z, 384 + 190);
  ASSERT_EQ(o->hits.size(), 1u);
  // The strike reached the piece: its sequence started.
  EXPECT_NE(FurnitureAction_Find(Furniture_Key(256, 384)), nullptr);
  FurnitureAction_StopAll();
  Body* away = At(2000, 0, 2000);
  away->velocity = {0, 0, -400};
  away->SweepSurfaces();
  EXPECT_EQ(away->velocity.z, -400);
}

TEST_F(FurnitureTest, TheSpecialReactionThrowsBodiesOffAndThePassSweepsOnlyFreeBodies) {
  Place(14);
  // Being 100 up and 150 to the side puts the centres about 180 apart, within the 200 of the two
  // radii. The normal is slanted, so z receives only part of the 1500, and the test asks just for
  // more than 1000.
  Body* o = At(256, 100, 384 + 150);  // resting on the ground, into the piece
  o->velocity = {0, 0, -100};
  Objects().CollidePass2(0);
  EXPECT_GT(o->velocity.z, 1000);
  ASSERT_EQ(o->hits.size(), 1u);
  EXPECT_EQ(o->hits[0].kind, 7);
  for (uint32_t flag : {kFlagFixed, kFlagNoLandscape}) {
    Body* b = At(256, 100, 384 + 150);
    b->velocity = {0, 0, -100};
    b->flags |= flag;
    Objects().CollidePass2(0);
    EXPECT_EQ(b->velocity.z, -100) << flag;
    delete b;
  }
}

TEST_F(CollideTest, ScaledDamageRunsThroughTheProfileAlone) {
  Body* o = At(0, 0, 0);
  o->hitPoints = o->maxHitPoints = 1000;
  o->flags |= kFlagDamageLatch;
  // The last two arguments are a ratio: 400 x 1 / 4 = 100.
  o->ApplyScaledDamage({400, 1, 0}, NoObjectHandle, 1, 4);
  EXPECT_EQ(o->hitPoints, 900);
  // The body asks for the latch, and ApplyDamage would have set it; this path goes straight to the
  // profile.
  EXPECT_FALSE(o->flags & kFlagDamageLatched);              // no latch step
  o->ApplyScaledDamage({400, 1, 0}, NoObjectHandle, 0, 4);  // ratio 0: nothing
  EXPECT_EQ(o->hitPoints, 900);
  o->ApplyScaledDamage({400, 1, 0}, NoObjectHandle, 7, 0);  // unscaled
  EXPECT_EQ(o->hitPoints, 500);
  // A ratio above one is held just below whole, so 399 of the 400 come through and 500 drops to
  // 101.
  o->ApplyScaledDamage({400, 1, 0}, NoObjectHandle, 9, 4);  // saturated at whole
  EXPECT_EQ(o->hitPoints, 101);
}

}  // namespace
