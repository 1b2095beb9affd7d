// The shell: what its template's flags set, its flight (bounce, settling
// only upright, sliding on a steep slope, waking, floating at a depth of its
// own), what sets it off, the fuse's smoke and warnings, fire blasts, its
// end (the burst child, the jamming broadcast, after-bursts) and the ground
// light under it.
#include "game/ordnance/Shell.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "game/base/GameClock.h"
#include "game/base/Settings.h"
#include "game/effects/SmallObjects.h"
#include "game/objects/ObjectFactory.h"
#include "game/objects/WeaponBank.h"
#include "tests/game/objects/OrdnanceFixture.h"

namespace {

using objecttest::Blasts;
using objecttest::Listener;

constexpr uint32_t kStep = 20 * 1024;  // 20 ms

// Holds the makers for the plain shell. Template 3 is rewritten with each test's flags, so one
// test can run through many kinds of shell.
class ShellTest : public objecttest::OrdnanceTest {
 protected:
  ShellTest() {
    PutFlatMap(0, -10);  // level ground at 0, no water above it
    PutBurstChildren();
  }
  Shell* MakeShell(uint8_t shellFlags, ShortVector at = {0, 0, 0}, uint8_t bursts = 0) {
    PutOrdnance(3, kShellType, shellFlags, bursts);
    return Make<Shell>(3, at);
  }
  // Runs whole steps until the time is covered, so it can overshoot: 4000000 takes 196 steps,
  // while 1000 * 1024 is exactly 50.
  void RunFor(Shell* s, uint32_t microseconds) {
    for (uint32_t t = 0; t < microseconds; t += kStep) s->Update(kStep);
  }
};

TEST_F(ShellTest, TheTemplatesFlagsSetTheLifeAndTheBurstTemplate) {
  // The fuse bit changes only the life. The burst template goes by the other two bits, and jamming
  // wins over burning when both are set.
  const struct {
    uint8_t flags;
    uint16_t life, burst;
  } cases[] = {{0, 2000, 54},
               {kShellFuse, 10000, 54},
               {kShellJamming, 2000, 57},
               {kShellBurning, 2000, 55},
               {kShellJamming | kShellBurning, 2000, 57},
               {kShellFuse | kShellBurning, 10000, 55}};
  for (const auto& c : cases) {
    Shell* s = MakeShell(c.flags, {0, 0, 0}, 3);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->shellFlags, c.flags);
    EXPECT_EQ(s->burstCount, 3);
    EXPECT_EQ(s->life, c.life) << int(c.flags);
    EXPECT_EQ(s->burstTemplate, c.burst) << int(c.flags);
    // The fire timer is started for every shell, whether or not it has the burning bit.
    EXPECT_EQ(s->fireTimer, 5000000u);
    EXPECT_EQ(s->updateInterval, 1u);
  }
}

TEST_F(ShellTest, ATemplateTooShortForTheShellsBytesIsRefused) {
  databuilder::ObjectTemplateData t;
  // Templates store their type less one, so the builder has to be given it that way.
  t.typeMinusOne = kShellType - 1;
  t.dynamic = databuilder::DynamicTemplate{};
  t.classData = databuilder::Bytes(16, 0);  // the flags' byte missing
  PutTemplate(3, t);
  EXPECT_EQ(Make<Shell>(3), nullptr);
}

TEST_F(ShellTest, OnLevelGroundItBouncesThenRestsUprightOnASteepSlopeItSlides) {
  // The fuse gives 10000 units of life, and 400 steps use 8000, so the shell has time to settle
  // before it would go off. Without it 2000 units would end the test early.
  Shell* flat = MakeShell(kShellFuse, {0, 600, 0});
  flat->velocity = {400, 0, 300};
  bool bounced = false;
  for (int i = 0; i < 400 && !flat->resting; ++i) {
    flat->Update(kStep);
    // It starts with no upward speed, so a positive y can only come from a bounce.
    bounced = bounced || flat->velocity.y > 0;
  }
  EXPECT_TRUE(bounced);
  ASSERT_TRUE(flat->resting);
  EXPECT_EQ(flat->velocity.x, 0);
  EXPECT_EQ(flat->velocity.y, 0);
  // The up axis must keep y above 240 / 256 = 0.9375, a tilt of about 20 degrees.
  EXPECT_GT(flat->matrix.row[1].y * 256, 240);
  EXPECT_EQ(flat->position.y, flat->scale / 2);

  // Rising two height steps a cell: about 27 degrees.
  std::vector<uint8_t>& map = Table(ResourceTable::Map).Record(0);
  // Two steps of 32 over a cell of 128 are a rise of one in two. Heights start again every 100
  // cells, so the shell is put in cell 50, far from either break.
  for (uint32_t i = 0; i < 512; ++i)
    for (uint32_t j = 0; j < 512; ++j) map[kLandscapeMapCells + 2 * ((i << 9) + j)] = uint8_t((i * 2) % 200 - 100);
  // Lying along the slope, as a shell that rolled onto it does.
  Shell* sloped = MakeShell(kShellFuse, {50 * 128 + 64, 200, 1000});
  // The up axis is laid along the ground's normal, so the shell starts flush with the slope. Its
  // tilt of 27 degrees is above the 20 or so at which a shell may rest.
  FloatVector n;
  sloped->GetGroundNormal(n);
  sloped->matrix.SetFromAxes({0, 0, 1}, n, 1);
  // 100 steps use 2000 of the 10000 units of life, so the fuse does not cut the slide short.
  for (int i = 0; i < 100; ++i) {
    sloped->Update(kStep);
    EXPECT_FALSE(sloped->resting) << i;
  }
  EXPECT_LT(sloped->position.x, 50 * 128);  // down the slope
}

TEST_F(ShellTest, ItRestsOnlyWithItsUpAxisNearVertical) {
  // Worked out against the limit of 240: a tilt of 0.2 gives 0.980 * 256 = 251 and rests, 0.5
  // gives 0.878 * 256 = 225 and does not.
  for (const float tilt : {0.0f, 0.2f, 0.5f}) {
    Shell* s = MakeShell(0);
    s->matrix.row[1] = {std::sin(tilt), std::cos(tilt), 0};
    s->matrix.row[0] = {std::cos(tilt), -std::sin(tilt), 0};
    s->Fly(1);  // a step too short to turn it
    EXPECT_EQ(s->resting, std::cos(tilt) * 256 > 240) << tilt;
  }
}

TEST_F(ShellTest, ARestingShellWakesOnlyAboveEight) {
  Shell* s = MakeShell(0, {0, 0, 0});
  s->resting = 1;
  // Each axis is compared by itself: this vector is almost 14 long, yet no part of it passes 8, so
  // the shell sleeps on. Below, 9 on a single axis wakes it.
  s->velocity = {8, -8, 8};
  s->Update(kStep);
  EXPECT_TRUE(s->resting);
  EXPECT_EQ(s->position.x, 0);  // nothing else happens while it rests
  s->velocity = {0, 9, 0};
  s->Update(kStep);
  EXPECT_FALSE(s->resting);
}

TEST_F(ShellTest, ShellsInWaterFloatAtDepthsOfTheirOwn) {
  PutFlatMap(-60, 60);  // ground -1920, water 1920
  Shell* a = MakeShell(kShellFuse, {0, 1000, 0});
  Shell* b = MakeShell(kShellFuse, {500, 1000, 0});
  // The depth comes from the slot in the handle, in steps of 100 from 100 to 1000. Slots that
  // differ by a multiple of ten would share a depth, which the assertion rules out.
  const int32_t da = int32_t(Handle_Slot(a->handle) % 10 + 1) * 100;
  const int32_t db = int32_t(Handle_Slot(b->handle) % 10 + 1) * 100;
  ASSERT_NE(da, db);
  // Six seconds let the bobbing die down and still leave life on the 10000 unit fuse.
  RunFor(a, 6000000);
  RunFor(b, 6000000);
  for (const auto& [s, d] : {std::pair{a, da}, std::pair{b, db}}) {
    const int32_t below = 1920 - s->position.y;
    EXPECT_GE(below, d);
    EXPECT_LE(below, d + 400);
  }
  // The deeper float lies lower by most of the difference.
  const int32_t apart = a->position.y - b->position.y;
  // The band of 400 above could hide a difference of only 100, so the two are also compared with
  // each other. The sign is turned so that the shell with the smaller depth is expected higher.
  EXPECT_GT(db > da ? apart : -apart, std::abs(db - da) / 2);
}

TEST_F(ShellTest, WhatSetsItOff) {
  auto* owner = new DynamicObject;
  auto* stranger = new DynamicObject;
  auto* rock = new DynamicObject;
  rock->side = 5;
  auto* friendOf = new DynamicObject;
  friendOf->side = 7;
  auto* missile = new Projectile;
  const LandscapeContact ground{};
  // Each act returns the call's answer; calls without one are given 0 by the comma. The shell is
  // of side 7, like friendOf, while rock is of side 5.
  const struct {
    const char* what;
    uint8_t flags;
    std::function<int32_t(Shell*)> act;
    int32_t answer;
    bool detonates;
  } cases[] = {
      {"signal 9", 0, [](Shell* s) { return s->HandleSignal(nullptr, 0, 9, 0); }, 1, true},
      {"10 from no one", 0, [](Shell* s) { return s->HandleSignal(nullptr, 0, 10, 0); }, 1, true},
      {"10 from its owner", 0, [&](Shell* s) { return s->HandleSignal(owner, 0, 10, 0); }, 1, true},
      {"10 from another", 0, [&](Shell* s) { return s->HandleSignal(stranger, 0, 10, 0); }, 0, false},
      {"signal 5", 0, [](Shell* s) { return s->HandleSignal(nullptr, 0, 5, 0); }, 0, false},
      {"an object", 0, [&](Shell* s) { return (s->OnCollide(rock, {}, {}), 0); }, 0, true},
      {"a projectile", 0, [&](Shell* s) { return (s->OnCollide(missile, {}, {}), 0); }, 0, false},
      {"its side, spared", kShellSparesSide, [&](Shell* s) { return (s->OnCollide(friendOf, {}, {}), 0); }, 0, false},
      {"another side, spared", kShellSparesSide, [&](Shell* s) { return (s->OnCollide(rock, {}, {}), 0); }, 0, true},
      {"an object, fused", kShellFuse, [&](Shell* s) { return (s->OnCollide(rock, {}, {}), 0); }, 0, false},
      {"a surface", 0, [&](Shell* s) { return int32_t(s->CollideSurface(ground, nullptr, {}, {})); }, 0, false},
      {"a surface, on contact", kShellGroundContact,
       [&](Shell* s) { return int32_t(s->CollideSurface(ground, nullptr, {}, {})); }, 0, true},
  };
  for (const auto& c : cases) {
    // At 2000 above the ground, one step cannot bring the shell into contact, so only the act can
    // set it off.
    Shell* s = MakeShell(c.flags, {0, 2000, 0});
    s->parent = owner->handle;
    s->side = 7;
    EXPECT_EQ(c.act(s), c.answer) << c.what;
    // A trigger only marks the shell. The life state must still be 3 here and changes in the
    // update that follows, so an act may safely be called while other objects are being handled.
    EXPECT_EQ(s->detonate, c.detonates) << c.what;
    EXPECT_EQ(s->lifeState, 3) << c.what;
    s->Update(kStep);
    EXPECT_EQ(s->lifeState, c.detonates ? 0 : 3) << c.what;
  }
}

TEST_F(ShellTest, TheGroundSetsOffAContactShellAtOnceAndDeathOneAtItsNextUpdate) {
  // 30 above the ground and falling fast, it touches within its first step. The mark set by the
  // contact is acted on in that same update.
  Shell* s = MakeShell(kShellGroundContact, {0, 30, 0});
  s->velocity = {0, -2000, 0};
  s->Update(kStep);  // the step that reaches the ground ends it
  EXPECT_EQ(s->lifeState, 0);

  Shell* shot = MakeShell(kShellFuse, {0, 2000, 0});
  // Life state 1 is a death that blasts at once and leaves the shell with 5000 units of life. The
  // next update ends it regardless of them, with a second blast.
  shot->SetLifeState(nullptr, NoObjectHandle, 1);
  EXPECT_EQ(shot->lifeState, 1);
  EXPECT_EQ(shot->life, 5000);
  EXPECT_EQ(Blasts().size(), 1u);
  shot->Update(kStep);
  EXPECT_EQ(shot->lifeState, 0);
  EXPECT_EQ(Blasts().size(), 2u);
}

TEST_F(ShellTest, AFuseShellSmokesAfterASecondAndWarnsSideEighteenOnceThenNowAndThen) {
  // The three differ in distance and side: 700 is inside the reach of the first warning, 1000 is
  // only inside that of the later ones, and the nearest of all is of the wrong side.
  auto* near18 = new Listener;
  near18->side = 18;
  near18->position = {700, 0, 0};
  auto* far18 = new Listener;
  far18->side = 18;
  far18->position = {1000, 0, 0};
  auto* near5 = new Listener;
  near5->side = 5;
  near5->position = {100, 0, 0};
  Shell* s = MakeShell(kShellFuse, {0, 0, 0});
  // Set by hand so that the shell stays put and the distances to the listeners hold.
  s->resting = 1;
  auto smoke = [&] {
    int32_t n = 0;
    for (Particle* p : objecttest::Particles(world->particles)) n += objecttest::JitterKind(p) == 11;
    return n;
  };
  SlowdownFactor = 49152;  // full detail: every step smokes
  RunFor(s, 1000 * 1024);
  // Age is compared as it stood before the step and must be above 1000, so this step at exactly
  // 1000 makes no smoke and the next, at 1020, does.
  s->Update(kStep);  // at 1000 ms of age
  EXPECT_EQ(smoke(), 0);
  s->Update(kStep);
  EXPECT_EQ(smoke(), 1);
  EXPECT_TRUE(near18->heard.empty());
  // 25 steps take the age from 1040 to 1540, and the first warning falls within them. It must come
  // once, and the shell's own flags then remember it.
  RunFor(s, 500 * 1024);
  EXPECT_EQ(near18->heard, (std::vector<Listener::Heard>{{13, 0, s->handle}}));
  EXPECT_TRUE(far18->heard.empty());
  EXPECT_TRUE(s->shellFlags & kShellWarned);
  // 196 steps at one in 16 come to about 12 warnings. The bounds below are wide because the draw
  // is random.
  RunFor(s, 4000000);
  // Within 1200 after the first, one step in 16 on average.
  EXPECT_GT(near18->heard.size(), 2u);
  EXPECT_GT(far18->heard.size(), 1u);
  EXPECT_LT(far18->heard.size(), 60u);
  EXPECT_TRUE(near5->heard.empty());
  // A ghost smokes and warns too, and reads as armed.
  Shell* ghost = MakeShell(kShellFuse, {0, 0, 0});
  ghost->flags |= kFlagGhost;
  ghost->armed = 0;
  // The age is set past that of the first warning while the ghost has not yet warned, so a single
  // update must send it.
  ghost->age = 1600;
  const size_t before = near18->heard.size();
  ghost->UpdateGhost(kStep);
  EXPECT_EQ(near18->heard.size(), before + 1);
  EXPECT_EQ(ghost->armed, 1);
  // The factor is a global, so it is put back for the tests that follow.
  SlowdownFactor = 65536;
}

TEST_F(ShellTest, ABurningShellBlastsFireFromFiveSecondsEveryFifthOfASecond) {
  auto* owner = new DynamicObject;
  // Burning alone gives 2000 units of life, which would run out before the first fire. The fuse
  // bit stretches it to 10000, about ten seconds.
  Shell* s = MakeShell(kShellBurning | kShellFuse, {0, 0, 0});
  s->parent = owner->handle;
  s->resting = 1;
  s->Update(4999999);
  EXPECT_TRUE(Blasts().empty());
  EXPECT_EQ(s->fireTimer, 1u);
  // The last microsecond brings the timer to 0, which makes the blast and reloads it with 200000.
  s->Update(1);
  ASSERT_EQ(Blasts().size(), 1u);
  const objecttest::Blast& fire = Blasts()[0];
  EXPECT_EQ(fire.record.damage.amount, 500);
  EXPECT_EQ(fire.record.damage.kind, 2);
  EXPECT_EQ(fire.record.innerRadius, 0);
  EXPECT_EQ(fire.record.outerRadius, 512);
  EXPECT_EQ(fire.record.push, 0);
  EXPECT_EQ(fire.owner, owner->handle);
  EXPECT_TRUE(fire.send);
  EXPECT_EQ(s->fireTimer, 200000u);
  // One microsecond short of the reload, so a timer that fires early would be caught here.
  s->Update(199999);
  EXPECT_EQ(Blasts().size(), 1u);
  s->Update(1);
  EXPECT_EQ(Blasts().size(), 2u);
}

TEST_F(ShellTest, OnlyAShellWithoutFlagsLeavesItsBurstChild) {
  const struct {
    uint8_t flags;
    std::vector<uint16_t> children;
  } cases[] = {{0, {54}}, {kShellJamming, {}}, {kShellBurning, {}}, {kShellFuse, {}}};
  for (const auto& c : cases) {
    // Children left by the previous case would otherwise be counted with this one's.
    ClearObjects();
    Shell* s = MakeShell(c.flags, {0, 500, 0});
    s->HandleSignal(nullptr, 0, 9, 0);
    s->Update(kStep);
    EXPECT_EQ(Children(), c.children) << int(c.flags);
    // The blasts are not cleared between cases, so the last one is this shell's. It shows that a
    // shell without a child still blasts.
    EXPECT_EQ(Blasts().back().at.y, s->position.y);
  }
}

TEST_F(ShellTest, AJammingShellsEndBroadcastsElevenWithin2000) {
  auto* near = new Listener;
  near->position = {1900, 0, 0};
  auto* far = new Listener;
  far->position = {2100, 0, 0};
  Shell* s = MakeShell(kShellJamming, {0, 0, 0});
  s->HandleSignal(nullptr, 0, 9, 0);
  s->Update(kStep);
  // The value sent with the signal is the radius itself, 2000, which takes in the listener at 1900
  // and not the one at 2100.
  EXPECT_EQ(near->heard, (std::vector<Listener::Heard>{{11, 2000, s->handle}}));
  EXPECT_TRUE(far->heard.empty());
}

TEST_F(ShellTest, AfterBurstsEveryTenthOfASecondThenItIsKilled) {
  Shell* s = MakeShell(kShellFuse, {0, 500, 0}, 3);
  s->HandleSignal(nullptr, 0, 9, 0);
  s->Update(kStep);
  ASSERT_EQ(s->lifeState, 0);
  EXPECT_EQ(Blasts().size(), 1u);
  EXPECT_TRUE(Updated(*s));
  // The ended shell stays on only for its after-bursts, so it must no longer be collided with.
  EXPECT_FALSE(s->flags & kFlagCollidable);
  EXPECT_FALSE(s->flags & kFlagPresent);
  EXPECT_TRUE(s->dirtyMask & kDirtyFlags);
  EXPECT_EQ(s->life, 0);
  // Time left over is carried on: 99 is short of 100, 1 more completes it, 150 completes the next
  // and leaves 50, and the final 50 completes the last, upon which the shell is killed.
  const struct {
    uint32_t dt;
    uint8_t left;
    bool alive;
  } steps[] = {{99 * 1024, 3, true}, {1024, 2, true}, {150 * 1024, 1, true}, {50 * 1024, 0, false}};
  for (const auto& step : steps) {
    s->Update(step.dt);
    EXPECT_EQ(s->burstCount, step.left);
    EXPECT_EQ(Updated(*s), step.alive);
  }
  // The after-bursts are for show: the one blast is still that of the end.
  EXPECT_EQ(Blasts().size(), 1u);
}

TEST_F(ShellTest, ARemoteShellBurstsWithoutBlastOrChild) {
  Shell* s = MakeShell(0, {0, 500, 0});
  s->flags |= kFlagGhost;
  s->SetLifeState(nullptr, NoObjectHandle, 0);
  EXPECT_TRUE(Blasts().empty());
  EXPECT_TRUE(Children().empty());
  // The particles show that the end was played on this side, so the two empty lists are not just a
  // shell that did nothing.
  EXPECT_FALSE(objecttest::Particles(world->particles).empty());
}

TEST_F(ShellTest, TheGroundLightGrowsAndDimsWithHeight) {
  Settings_Word(kSettingDynamicLighting) = 1;
  // The brightness is 20 * (1500 - height) / 1500 cut to a whole number: 300 gives 16, 1200 gives
  // 4, and 1499 gives 0. The radius grows meanwhile, but at 1499 there is no light left to spread.
  const struct {
    int16_t height;
    int8_t centre;
    bool wide;  // lit 640 away: a radius above 640
  } cases[] = {{0, 20, false}, {300, 16, false}, {1200, 4, true}, {1499, 0, true}, {1500, 0, false}};
  for (const auto& c : cases) {
    // The grid is emptied first, so that light from the previous height is not read as this one's.
    DynamicLight_Clear();
    Shell* s = MakeShell(0, {5760, c.height, 5760});
    s->DrawPass();
    // 5760 is 45 cells of 128. The cell read further down is five cells off, which is the 640 of
    // the table.
    const int8_t* centre = DynamicLightGrid.cells[45 * kDynamicLightCells + 45];
    EXPECT_EQ(centre[0], c.centre) << c.height;
    EXPECT_EQ(centre[1], c.centre);
    EXPECT_EQ(centre[2], c.centre);
    const int8_t* off = DynamicLightGrid.cells[50 * kDynamicLightCells + 45];
    EXPECT_EQ(off[0] != 0, c.wide && c.centre != 0) << c.height;
    s->Kill();
  }
}

TEST_F(ShellTest, AWeaponLaunchesAShellThatItsOwnersDetonatorSetsOff) {
  // The weapon makes its shot from template 129, so that must exist before anything is fired.
  PutOrdnance(129, kShellType, kShellFuse, 0);
  auto* owner = new DynamicObject;
  owner->position = {0, 300, 0};
  WeaponDefinition gun{};
  gun.kind = 28;  // weapon 7's dropped shot, template 129
  gun.launchSpeed = 3000;
  gun.sound = -1;
  gun.shotsPerVolley = 1;
  auto bank = WeaponBank::Create(1, 1, 0, &gun);
  bank->SetMountPosition(owner, 0, {0, 300, 100});
  bank->Fire(owner, 1, {0, 0, 1}, 0);
  bank->ProcessShots(owner);
  // Neither bank call hands the shot back, so it is looked for among the physical objects.
  Shell* shell = nullptr;
  for (GameObject* o : objecttest::Owners(Objects().physical))
    if (Projectile* p = o->AsDynamic()->AsProjectile()) shell = dynamic_cast<Shell*>(p);
  ASSERT_NE(shell, nullptr);
  EXPECT_EQ(shell->parent, owner->handle);
  EXPECT_EQ(shell->life, 10000);
  EXPECT_EQ(shell->velocity.y, -128);  // dropped below the owner
  shell->Update(kStep);
  EXPECT_LT(shell->position.y, 300);
  // The owner's detonator only marks the shell, as a signal does; the update after it makes the
  // blast, credited to the owner.
  Weapon_Detonate(owner);
  shell->Update(kStep);
  ASSERT_EQ(shell->lifeState, 0);
  ASSERT_EQ(Blasts().size(), 1u);
  EXPECT_EQ(Blasts()[0].owner, owner->handle);
}

TEST_F(ShellTest, AFuseShellGoesOffWhenItsTemplateLifeAndEightSecondsRunOut) {
  Shell* s = MakeShell(kShellFuse, {0, 0, 0});
  s->resting = 1;
  // 499 steps of 20 take 9980 from the template's 2000 plus the fuse's 8000, which leaves exactly
  // one step.
  RunFor(s, 9980 * 1024);
  EXPECT_EQ(s->lifeState, 3);
  EXPECT_EQ(s->life, 20);
  s->Update(kStep);
  EXPECT_EQ(s->lifeState, 0);
  EXPECT_EQ(Blasts().size(), 1u);
}

TEST_F(ShellTest, TheSmallObjectsModuleSetsTheItemStationsLightColours) {
  // Opening the module is what fills the colour table, so it must come before the table is read.
  ASSERT_STATUS(SmallObjectsModule_Open(), 0);
  EXPECT_EQ(std::vector<uint8_t>(ItemStationLightColours[0], ItemStationLightColours[0] + 3),
            (std::vector<uint8_t>{64, 64, 0}));
  EXPECT_EQ(std::vector<uint8_t>(ItemStationLightColours[1], ItemStationLightColours[1] + 3),
            (std::vector<uint8_t>{32, 32, 96}));
  SmallObjectsModule_Close();
}

}  // namespace
