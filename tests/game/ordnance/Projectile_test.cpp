// The projectile base: its template and factory life, the life step in
// whole milliseconds, the signals that end it, the young projectile that
// spares its launcher, the armed contact, and its end: the owner's blast,
// reported, and the burst a remote copy shows alone.
#include "game/ordnance/Projectile.h"

#include <gtest/gtest.h>

#include "tests/game/objects/OrdnanceFixture.h"

namespace {

using objecttest::Blasts;

class ProjectileTest : public objecttest::OrdnanceTest {
 protected:
  // Fills template 3, the number the tests pass to Make; the blast values they expect come from
  // it.
  ProjectileTest() { PutOrdnance(3, kProjectileType); }
  int32_t Bursts() { return static_cast<int32_t>(objecttest::Particles(world->particles).size()); }
};

TEST_F(ProjectileTest, TheFactoryMakesItArmedForTwoSecondsSentEveryTickWithTheTemplatesBlast) {
  auto* p = Make<Projectile>(3, {10, 20, 30});
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->life, 2000);
  EXPECT_EQ(p->age, 0);
  EXPECT_EQ(p->updateInterval, 1u);
  EXPECT_EQ(p->burstTemplate, 54);
  EXPECT_EQ(p->GetAttribute(1), 1);
  EXPECT_EQ(p->GetAttribute(0), 0);
  // The attribute follows the field as it stands now, not the value the factory gave it.
  p->armed = 0;
  EXPECT_EQ(p->GetAttribute(1), 0);
  EXPECT_EQ(p->blast.damage.amount, 300);
  EXPECT_EQ(p->blast.damage.kind, 1);
  EXPECT_EQ(p->blast.innerRadius, 100);
  EXPECT_EQ(p->blast.outerRadius, 900);
  EXPECT_EQ(p->blast.push, 40);
  // Starts zeroed, so the amount and kind checked below can only have come from the call.
  DamageRecord judged{};
  p->GetBlastRecord(judged);
  EXPECT_EQ(judged.amount, 300);
  EXPECT_EQ(judged.kind, 1);
}

TEST_F(ProjectileTest, LifeCountsWholeMillisecondsAndItsEndBlastsOnTheOwnersBehalf) {
  auto* owner = new DynamicObject;
  auto* p = Make<Projectile>(3, {10, 20, 30});
  p->parent = owner->handle;
  p->velocity = {3000, 0, 0};
  // A step counts as dt >> 10 milliseconds and the rest is dropped, not carried over. So 1023
  // counts as 0 and 1024 as 1, while 1999 x 1024 - 1 counts as 1998 and leaves life at 1. Had the
  // remainders been kept, the third step would have used up the last millisecond as well.
  const struct {
    uint32_t dt;
    uint16_t life, age;
  } steps[] = {{1023, 2000, 0}, {1024, 1999, 1}, {1999 * 1024 - 1, 1, 1999}};
  for (const auto& s : steps) {
    p->Update(s.dt);
    EXPECT_EQ(p->life, s.life) << s.dt;
    EXPECT_EQ(p->age, s.age) << s.dt;
    EXPECT_EQ(p->lifeState, 3);
  }
  // Its update is the life step alone: a bare projectile never moves.
  EXPECT_EQ(p->position.x, 10);
  EXPECT_TRUE(Blasts().empty());
  // 5000 >> 10 is 4 with only 1 left. Life stops at 0; an unsigned 16-bit field that wrapped would
  // read 65533.
  p->Update(5000);
  EXPECT_EQ(p->life, 0);
  EXPECT_EQ(p->lifeState, 0);
  ASSERT_EQ(Blasts().size(), 1u);
  EXPECT_EQ(Blasts()[0].record.damage.amount, 300);
  EXPECT_EQ(Blasts()[0].record.outerRadius, 900);
  EXPECT_EQ(Blasts()[0].at.x, 10);
  EXPECT_EQ(Blasts()[0].at.z, 30);
  EXPECT_EQ(Blasts()[0].owner, owner->handle);
  EXPECT_TRUE(Blasts()[0].send);
  EXPECT_GT(Bursts(), 0);
  EXPECT_FALSE(Updated(*p));
}

TEST_F(ProjectileTest, SignalsFiveAndNineEndItAtItsNextUpdate) {
  for (int32_t code = 0; code <= 12; ++code) {
    auto* p = Make<Projectile>(3);
    const bool ends = code == 5 || code == 9;
    EXPECT_EQ(p->HandleSignal(nullptr, 0, code, 0), ends ? 1 : 0) << code;
    EXPECT_EQ(p->life, ends ? 0 : 2000) << code;
    EXPECT_EQ(p->lifeState, 3);
    // The signal only empties the life and leaves the state at 3. The end comes with the next
    // update, even one in which no time passes.
    p->Update(0);
    EXPECT_EQ(p->lifeState, ends ? 0 : 3) << code;
  }
  // One blast each for codes 5 and 9; the other eleven projectiles are still alive.
  EXPECT_EQ(Blasts().size(), 2u);
}

TEST_F(ProjectileTest, AYoungProjectileSparesItsLauncherOnly) {
  auto* launcher = new DynamicObject;
  auto* other = new DynamicObject;
  auto* p = Make<Projectile>(3);
  p->parent = launcher->handle;
  // True means the contact is passed over, false that it counts.
  EXPECT_TRUE(p->OnContact(launcher));
  EXPECT_FALSE(p->OnContact(other));
  // 499 milliseconds is still young. The next step brings the age to 500, and from there the
  // launcher is hit like anything else.
  p->Update(499 * 1024);
  EXPECT_TRUE(p->OnContact(launcher));
  p->Update(1024);
  EXPECT_FALSE(p->OnContact(launcher));
}

TEST_F(ProjectileTest, AnArmedProjectileEndsOnAnyContactADisarmedOneGoesThrough) {
  const LandscapeContact ground{};
  for (const bool armed : {true, false}) {
    auto* other = new DynamicObject;
    auto* hitsObject = Make<Projectile>(3);
    auto* hitsGround = Make<Projectile>(3);
    hitsObject->armed = hitsGround->armed = armed;
    hitsObject->OnCollide(other, {0, 0, 0}, {0, 0, 0});
    // The result is false whether armed or not; only the life state tells the two apart.
    EXPECT_FALSE(hitsGround->CollideSurface(ground, nullptr, {0, 0, 0}, {0, 0, 0}));
    EXPECT_EQ(hitsObject->lifeState, armed ? 0 : 3);
    EXPECT_EQ(hitsGround->lifeState, armed ? 0 : 3);
  }
  // Both come from the armed pass, one from the object and one from the ground.
  EXPECT_EQ(Blasts().size(), 2u);
}

TEST_F(ProjectileTest, EnoughDamageEndsItThroughTheSameBlast) {
  auto* p = Make<Projectile>(3);
  // The call asks for state 1, but the projectile ends in 0 and blasts at once, without waiting
  // for an update.
  p->SetLifeState(nullptr, NoObjectHandle, 1);
  EXPECT_EQ(p->lifeState, 0);
  EXPECT_EQ(Blasts().size(), 1u);
}

TEST_F(ProjectileTest, ARemoteCopyBurstsWithoutABlast) {
  auto* p = Make<Projectile>(3);
  // From here the projectile counts as another machine's, so running out of life shows the
  // particles but records no blast.
  p->flags |= kFlagGhost;
  p->life = 0;
  p->Update(0);
  EXPECT_EQ(p->lifeState, 0);
  EXPECT_TRUE(Blasts().empty());
  EXPECT_GT(Bursts(), 0);
}

}  // namespace
