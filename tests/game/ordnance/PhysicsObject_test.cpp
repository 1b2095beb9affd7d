// Physics bodies: placed asleep and woken by damage, their properties, the
// roll of a body seen moving, dust and splashes on the ground, smoke, the
// impact damage to what they hit (held to the amount's 16 bits), and the
// fuse bomb's five seconds.
#include "game/ordnance/PhysicsObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "game/effects/ParticleKinds.h"
#include "game/objects/ObjectManager.h"
#include "game/sound/SoundEffect.h"
#include "kit/Windows/Net/Net.h"
#include "tests/game/objects/BodyFixture.h"

namespace {

using objecttest::BodyDescription;
using objecttest::U8Property;

class PhysicsTest : public objecttest::BodyTest {
 protected:
  // Sound effects sit in a global list and the session flag is global too, so both are cleared
  // before the next test counts sounds or places a body.
  ~PhysicsTest() override {
    NetSessionActive = 0;
    SoundEffect_DestroyAll();
  }
  // A body awake (key 16) with the properties given after.
  PhysicsObject* Awake(BodyDescription body, std::vector<databuilder::LevelProperty> properties = {}) {
    // The type is overwritten whatever the caller gave, which lets a test pass an empty
    // description.
    body.type = kPhysicsObjectType;
    // The waking property goes in front, so the caller's own properties follow it in the list.
    properties.insert(properties.begin(), U8Property(16, 1));
    return Make<PhysicsObject>(body, properties);
  }
  template <class T>
  size_t Count() {
    size_t n = 0;
    // The cast also accepts types derived from T, so a count for a base kind includes its
    // descendants.
    for (Particle* p : Spawned()) n += dynamic_cast<T*>(p) != nullptr;
    return n;
  }
};

TEST_F(PhysicsTest, APlacedBodyStartsAsleepRaisedByItsScaleAndItsPropertiesSetItUp) {
  const struct {
    const char* what;
    std::vector<databuilder::LevelProperty> properties;
    bool made, awake;
    uint8_t impact, anySpeed, smoking;
    uint16_t mass;
  } cases[] = {
      {"no properties", {}, true, false, 1, 0, 0, 100},
      {"key 16 wakes it", {U8Property(16, 1)}, true, true, 1, 0, 0, 100},
      {"key 16 zero leaves it asleep", {U8Property(16, 0)}, true, false, 1, 0, 0, 100},
      {"key 17 zero keeps impact damage", {U8Property(17, 0)}, true, false, 1, 0, 0, 100},
      {"key 17 non-zero turns it off", {U8Property(17, 5)}, true, false, 0, 0, 0, 100},
      {"key 18 any speed", {U8Property(18, 2)}, true, false, 1, 1, 0, 100},
      {"key 19 smoke", {U8Property(19, 1)}, true, false, 1, 0, 1, 100},
      {"key 5 to the dynamic object", {{5, databuilder::PropertyU16(300)}}, true, false, 1, 0, 0, 300},
      {"key 20 refused", {U8Property(20, 1)}, false, false, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    PhysicsObject* o = Make<PhysicsObject>({kPhysicsObjectType, 100}, c.properties);
    ASSERT_EQ(o != nullptr, c.made) << c.what;
    // A property key that the body does not accept makes the whole creation fail, so the refused
    // row has no object to look at and its remaining columns are unused.
    if (!o) continue;
    // The placed height is 1000 and the scale 100, so the centre ends at 1100. The last position
    // has to be raised with it, since a difference between the two counts as movement.
    EXPECT_EQ(o->position.y, 1000 + 100) << c.what;
    EXPECT_EQ(o->lastPosition.y, o->position.y) << c.what;
    EXPECT_EQ(!(o->flags & kFlagAsleep), c.awake) << c.what;
    // A sleeper is placed with the damage latch set; this is what lets a later hit wake it. A body
    // made awake has no use for it.
    EXPECT_EQ(!(o->flags & kFlagDamageLatch), c.awake) << c.what;
    // A sleeper starts one past the settling time, so it already counts as rested, while one made
    // awake has its whole rest still to go.
    EXPECT_EQ(o->restTimer, c.awake ? 0u : kSettleTime + 1) << c.what;
    EXPECT_EQ(o->impactDamage, c.impact) << c.what;
    EXPECT_EQ(o->damageAtAnySpeed, c.anySpeed) << c.what;
    EXPECT_EQ(o->smoking, c.smoking) << c.what;
    EXPECT_EQ(o->mass, c.mass) << c.what;
  }
  // In a session its orientation goes out with its first record.
  NetSessionActive = 1;
  PhysicsObject* o = Make<PhysicsObject>({kPhysicsObjectType});
  // The mask joins two bits, 0x80 and 0x10. Comparing with the mask itself demands both, while
  // other bits may be set as well.
  EXPECT_EQ(o->dirtyMask & 0x90, 0x90);
}

TEST_F(PhysicsTest, APlacedBodyHangsAsleepUntilItIsDamagedThenFalls) {
  PhysicsObject* o = Make<PhysicsObject>({kPhysicsObjectType});
  const int16_t y = o->position.y;
  // A hundred steps of 20000 microseconds make two seconds, ample time for gravity to show if the
  // body were awake.
  for (int i = 0; i < 100; ++i) o->Update(20000);
  EXPECT_EQ(o->position.y, y);
  EXPECT_EQ(o->velocity.y, 0);
  o->ApplyDamage({1, 1, 0}, NoObjectHandle);
  // The hit only leaves a mark. The waking happens in the next update, which clears the sleep flag
  // and both latch flags and already applies gravity in the same step.
  EXPECT_TRUE(o->flags & kFlagDamageLatched);
  o->Update(20000);
  EXPECT_FALSE(o->flags & (kFlagAsleep | kFlagDamageLatch | kFlagDamageLatched));
  EXPECT_EQ(o->restTimer, 0u);
  EXPECT_LT(o->velocity.y, 0);
  for (int i = 0; i < 10; ++i) o->Update(20000);
  EXPECT_LT(o->position.y, y);
}

TEST_F(PhysicsTest, ABodySeenMovingTurnsAsABallOfItsScale) {
  // 804 units on a ball of radius 256 are half a turn.
  const struct {
    const char* what;
    uint16_t scale;
    bool seen;
    ShortVector move;
    // The rows' diagonal after the step.
    float xx, yy, zz;
  } cases[] = {
      {"along x: about z", 256, true, {804, 0, 0}, -1, -1, 1},
      {"along z: about x", 256, true, {0, 0, 804}, 1, -1, -1},
      {"a bigger ball turns less", 512, true, {804, 0, 0}, 0, 0, 1},
      {"not seen", 256, false, {804, 0, 0}, 1, 1, 1},
      {"no size", 0, true, {804, 0, 0}, 1, 1, 1},
      {"straight down: no turn", 256, true, {0, -804, 0}, 1, 1, 1},
  };
  for (const auto& c : cases) {
    // The row without a size is made at 256 and set to 0 only afterwards, so it tests the roll
    // with a zero radius and not the making of such a body.
    PhysicsObject* o = Awake({kPhysicsObjectType, c.scale ? c.scale : uint16_t(256)});
    o->scale = c.scale;
    o->flags = c.seen ? o->flags | kFlagVisible : o->flags & ~kFlagVisible;
    o->position = {int16_t(o->position.x + c.move.x), int16_t(o->position.y + c.move.y),
                   int16_t(o->position.z + c.move.z)};
    // With no time passing, velocity and gravity add nothing, so the roll comes from the position
    // set by hand against the last one alone.
    o->Update(0);
    // The angle is distance over radius: 804 / 256 is about 3.14, half a turn, whose cosine of -1
    // stands on the two axes being turned. At radius 512 it is 1.57, a quarter turn, and they read
    // 0. The axis turned about stays 1.
    EXPECT_NEAR(o->matrix.row[0].x, c.xx, 0.01f) << c.what;
    EXPECT_NEAR(o->matrix.row[1].y, c.yy, 0.01f) << c.what;
    EXPECT_NEAR(o->matrix.row[2].z, c.zz, 0.01f) << c.what;
  }
}

TEST_F(PhysicsTest, ABodySeenRollingFastThrowsDirtOrSplashes) {
  const struct {
    const char* what;
    int8_t ground, water;
    bool seen;
    int16_t speed;
    size_t dirt, splashes;
  } cases[] = {
      {"fast on dry ground: two", 0, -10, true, 3000, 2, 0},
      {"fast in a lake", -10, 5, true, 3000, 0, 2},
      {"at 100: none", 0, -10, true, 100, 0, 0},
      {"not seen: none", 0, -10, false, 3000, 0, 0},
  };
  for (const auto& c : cases) {
    PutFlatMap(c.ground, c.water);
    // Particles of the previous row would otherwise be counted again in this one.
    world->particles.Clear();
    PhysicsObject* o = Awake({kPhysicsObjectType, 100, 100, 1000, 0, 0, 0});  // raised to 100
    o->flags = c.seen ? o->flags | kFlagVisible : o->flags & ~kFlagVisible;
    o->velocity = {c.speed, 0, 0};
    // The contact is handed in directly, with its normal straight up, so the outcome does not hang
    // on the body having fallen to the ground first.
    o->CollideLandscape({{0, 1, 0}, 0});
    EXPECT_EQ(Count<BouncingSprite>(), c.dirt) << c.what;
    EXPECT_EQ(Count<WaterSprite>(), c.splashes) << c.what;
    const std::vector<Particle*> made = Spawned();
    if (made.empty()) continue;
    // The first at the contact point below the body, at half its speed.
    EXPECT_EQ(made[0]->position.y, 0) << c.what;
    EXPECT_EQ(made[0]->velocity.x, c.speed / 2) << c.what;
  }
}

TEST_F(PhysicsTest, ASmokingBodySmokesOnlyWhileAwake) {
  for (bool awake : {true, false}) {
    world->particles.Clear();
    // Both bodies have smoke switched on and differ only in key 16, so a difference in the result
    // comes from being awake.
    PhysicsObject* o = Make<PhysicsObject>({kPhysicsObjectType}, {U8Property(16, awake ? 1 : 0), U8Property(19, 1)});
    for (int i = 0; i < 20; ++i) o->Update(20000);
    size_t smoke = 0;
    for (Particle* p : Spawned()) smoke += objecttest::JitterKind(p) == 9;
    EXPECT_EQ(smoke > 0, awake) << awake;
  }
}

TEST_F(PhysicsTest, ImpactDamageGrowsPastTheThresholdAndIsHeldToTheAmountsSixteenBits) {
  // The excess e over 320 is multiplied by its own whole root, then by the mass. For 5837, e is
  // 5517 and its root 74: (74 x 5517) >> 4 = 25516, times 100 and >> 6 gives 39868, which is held
  // to 32767. For 321, e is 1 and the shifts leave 0, yet the hit is still delivered. Any speed
  // takes the threshold as 0, so 100 hurts as much as 420, and it wins over impact damage being
  // off.
  const struct {
    const char* what;
    std::vector<databuilder::LevelProperty> properties;
    uint16_t mass;
    ShortVector v, own;
    int32_t amount;  // -1: no hit
  } cases[] = {
      {"320: no damage", {}, 100, {320, 0, 0}, {0, 0, 0}, -1},
      {"321: a hit of 0", {}, 100, {321, 0, 0}, {0, 0, 0}, 0},
      // e = 100: (100 x ((10 x 100) >> 4)) >> 6
      {"420", {}, 100, {420, 0, 0}, {0, 0, 0}, 96},
      {"the closing speed counts", {}, 100, {210, 0, 0}, {-210, 0, 0}, 96},
      {"any speed", {U8Property(18, 1)}, 100, {100, 0, 0}, {0, 0, 0}, 96},
      {"impact off", {U8Property(17, 1)}, 100, {420, 0, 0}, {0, 0, 0}, -1},
      {"impact off, any speed", {U8Property(17, 1), U8Property(18, 1)}, 100, {100, 0, 0}, {0, 0, 0}, 96},
      // 39868 would read as a heal of 25668.
      {"past 32767", {}, 100, {5837, 0, 0}, {0, 0, 0}, 32767},
      // The product passes 32 bits.
      {"heavy", {}, 65535, {30000, 0, 0}, {0, 0, 0}, 32767},
      // A square past 31 bits is rooted in quarters.
      {"head on at full speed", {}, 1, {32767, 32767, 32767}, {-32768, -32768, -32768}, 32767},
  };
  for (const auto& c : cases) {
    BodyDescription body;
    body.mass = c.mass;
    PhysicsObject* o = Awake(body, c.properties);
    auto* other = new objecttest::Target;
    o->velocity = c.own;
    // What counts is the given velocity less the body's own: 210 - (-210) = 420, the same as a
    // body at rest struck at 420.
    o->OnCollide(other, c.v, {0, 0, 0});
    // The number of hits is checked apart from the amount, because a hit of 0 and no hit at all
    // are different outcomes.
    ASSERT_EQ(other->hits.size(), c.amount < 0 ? 0u : 1u) << c.what;
    if (c.amount < 0) continue;
    EXPECT_EQ(other->hits[0].amount, c.amount) << c.what;
    EXPECT_EQ(other->hits[0].kind, 3) << c.what;
    EXPECT_EQ(other->attackers[0], o->handle) << c.what;
  }
  // A remote copy leaves its hits to its owner's machine.
  PhysicsObject* ghost = Awake({});
  ghost->flags |= kFlagGhost;
  auto* other = new objecttest::Target;
  // A speed of 1000 is far past the threshold, so only the ghost flag can be holding the damage
  // back.
  ghost->OnCollide(other, {1000, 0, 0}, {0, 0, 0});
  EXPECT_TRUE(other->hits.empty());
}

TEST_F(PhysicsTest, TheFuseBombBurstsAfterFiveSecondsWithSoundNineAndGoes) {
  // Gives sound 9 an entry in the table, by whose address the search at the end recognises the
  // effect.
  Table(ResourceTable::SoundFX).Put(9, std::vector<uint8_t>(16, 0));
  auto* bomb = Make<FuseBomb>({kFuseBombType});
  ASSERT_NE(bomb, nullptr);
  // 250 x 20000 is exactly five million microseconds. The fuse reaches 0 on the last of these
  // steps, but the burst waits for the next update, so nothing has been spawned or sounded yet.
  for (int i = 0; i < 250; ++i) bomb->Update(20000);
  EXPECT_EQ(bomb->fuse, 0u);
  EXPECT_TRUE(bomb->flags & kFlagInUpdateList);
  EXPECT_TRUE(Spawned().empty());
  EXPECT_EQ(SoundEffect_Count(), 0u);
  bomb->Update(20000);
  // Either flag left standing would make this fail: the bomb must be both out of the update list
  // and no longer present.
  EXPECT_FALSE(bomb->flags & (kFlagInUpdateList | kFlagPresent));
  EXPECT_EQ(Count<HeavyBouncer>(), 16u);  // pieces of kinds 5 and 5
  EXPECT_EQ(Count<BurstSprite>(), 8u);    // burst kind 1, which sounds 6 itself
  // The burst can start sounds of its own, so the list is searched for the right sample instead of
  // trusting the first entry.
  const SoundEffect* nine = nullptr;
  for (const SoundEffect* e = SoundEffect_First(); e; e = e->next)
    if (e->sample == Resource_Entry(ResourceTable::SoundFX, 9)) nine = e;
  ASSERT_NE(nine, nullptr);
  EXPECT_EQ(nine->volume, 0x10000u);
  EXPECT_EQ(nine->pitch, 0x10000u);
}

}  // namespace
