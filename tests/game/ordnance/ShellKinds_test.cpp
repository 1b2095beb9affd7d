// The shells that wait: the sticky shell (sticking, riding, hidden with its
// held carrier, set off when the carrier goes, its class data, its report),
// the proximity shell (the nearest enemy through the scorer's rejections,
// going off as the target moves away, looking again each second, the flat
// mine's bursts and blasts) and the carried charge (its fuse property,
// signals, carrying and putting down).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "game/navigation/ObjectAiTarget.h"
#include "game/ordnance/PlantedCharge.h"
#include "game/ordnance/ProximityShell.h"
#include "game/ordnance/StickyShell.h"
#include "kit/Windows/Net/Net.h"
#include "tests/game/objects/OrdnanceFixture.h"

namespace {

using objecttest::Blasts;
using objecttest::Listener;

// Time steps are in microseconds, while life counts units of 1024 of them, so one step takes 20
// off a shell's life.
constexpr uint32_t kStep = 20 * 1024;

// Holds what the tests of the waiting shells share. Each maker first writes its template and then
// builds from it, so a test can have a shell with the bursts, flatness or range it needs without
// any data file.
class ShellKindsTest : public objecttest::OrdnanceTest {
 protected:
  ShellKindsTest() {
    // Level ground at height 0 with the water below it. A map height step is 32 units, so -10 puts
    // the water at -320.
    PutFlatMap(0, -10);
    PutBurstChildren();
  }
  // The session switch is a global, so it is put back here and cannot leak from a session case
  // into a later test.
  ~ShellKindsTest() override { NetSessionActive = 0; }
  // Template 3 is written anew on every call, with the burst count asked for. The default place is
  // 500 above the ground, clear of any surface.
  StickyShell* MakeSticky(ShortVector at = {0, 500, 0}, uint8_t bursts = 0) {
    PutOrdnance(3, kStickyShellType, 0, bursts);
    return Make<StickyShell>(3, at);
  }
  // The flatness and the range go in as the last two words of template 4. A second call overwrites
  // that template, so a shell made earlier must already hold its own values.
  ProximityShell* MakeProximity(uint32_t flat, uint32_t range, ShortVector at = {0, 0, 0}) {
    PutOrdnance(4, kProximityShellType, 0, 0, flat, range);
    return Make<ProximityShell>(4, at);
  }
  // The body needs no further registration for the shells to find it. Nothing here frees it: a
  // test deletes it where its going matters and otherwise leaves it to the fixture.
  static DynamicObject* Body(ShortVector at, int32_t side) {
    auto* o = new DynamicObject;
    o->position = at;
    o->side = side;
    return o;
  }
};

// --- Sticky shell -----------------------------------------------------------

TEST_F(ShellKindsTest, AStickyShellSticksToAnotherSideOnlyAndSparesItsYoungOwner) {
  // Owner and mate share side 7 with the shell, so they differ only in that one is its parent. No
  // update has run, so the shell is still at its youngest when it touches the owner.
  DynamicObject* owner = Body({0, 0, 0}, 7);
  DynamicObject* mate = Body({0, 0, 0}, 7);
  DynamicObject* enemy = Body({100, 0, 50}, 18);
  // Angles run to 65536 for a full circle. The turn makes an offset kept in world axes differ from
  // one kept in the carrier's axes.
  enemy->matrix.RotateY(16384);  // a quarter turn
  StickyShell* s = MakeSticky({100, 200, 150});
  s->side = 7;
  s->parent = owner->handle;
  // Cleared so that the bits checked at the end can come only from the contacts below.
  s->dirtyMask = 0;
  // True does not mean stuck: the contact with the owner is answered, yet Stuck() is still false
  // further down.
  EXPECT_TRUE(s->OnContact(owner));
  EXPECT_FALSE(s->OnContact(mate));
  s->OnCollide(mate, {}, {});  // collided as any body: it bounces off
  EXPECT_FALSE(s->Stuck());
  EXPECT_FALSE(s->detonate);
  EXPECT_TRUE(s->OnContact(enemy));
  ASSERT_EQ(s->carrier, enemy->handle);
  ShortVector expected;
  // The shell lies (100, 200, 150) - (100, 0, 50) = (0, 200, 100) from the enemy's centre.
  // MulShortVector turns that into the carrier's own axes, which is how the offset is kept.
  enemy->matrix.MulShortVector(expected, {0, 200, 100});
  EXPECT_EQ(s->localOffset.x, expected.x);
  EXPECT_EQ(s->localOffset.y, expected.y);
  EXPECT_EQ(s->localOffset.z, expected.z);
  // Once stuck, the shell leaves collision, so it cannot keep hitting the body it rides on.
  EXPECT_FALSE(s->flags & kFlagCollidable);
  EXPECT_FALSE(s->flags & kFlagPresent);
  // Both bits of the mask must be set; comparing with 0x202 rather than testing for non-zero
  // catches one of them missing.
  EXPECT_EQ(s->dirtyMask & 0x202, 0x202);
}

TEST_F(ShellKindsTest, AStuckShellRidesHidesWithItsHeldCarrierAndGoesOffWhenItGoes) {
  // The shell is placed straight above the carrier, so its offset is (0, 100, 0) and its x and z
  // must equal the carrier's whether it is riding or hidden.
  DynamicObject* carrier = Body({1000, 0, 1000}, 18);
  StickyShell* s = MakeSticky({1000, 100, 1000});
  s->StickTo(carrier);
  // 200 steps are 4000 units of life, four times the 1000 it is held at, so a life that really ran
  // down would have ended.
  for (int i = 0; i < 200; ++i) s->Update(kStep);
  EXPECT_GE(s->life, 1000 - 20);  // held at 1000 before each step: it never runs out
  EXPECT_EQ(s->lifeState, 3);
  carrier->position = {3000, 40, 2000};
  // The flag stands for the carrier being held by another. The shell still follows it but is taken
  // out of the draw list until the flag goes.
  carrier->flags |= kFlagUnderControl;
  s->Update(kStep);
  EXPECT_EQ(s->position.x, 3000);
  EXPECT_EQ(s->position.z, 2000);
  EXPECT_FALSE(s->flags & kFlagInDrawList);
  carrier->flags &= ~kFlagUnderControl;
  s->Update(kStep);
  EXPECT_TRUE(s->flags & kFlagInDrawList);
  // Deleting the carrier frees its handle, which is how the shell learns of it. The next update
  // only marks the shell to go off; the one after that makes the blast, hence the two separate
  // checks.
  delete carrier;
  s->Update(kStep);
  EXPECT_TRUE(s->detonate);
  EXPECT_TRUE(Blasts().empty());
  s->Update(kStep);
  EXPECT_EQ(s->lifeState, 0);
  EXPECT_EQ(Blasts().size(), 1u);
}

TEST_F(ShellKindsTest, AStuckShellIsDrawnOnItsCarriersSurfacePointingOut) {
  DynamicObject* carrier = Body({1000, 0, 1000}, 18);
  // An offset of 300 along z alone, level with the carrier's centre, gives a known length to scale
  // the shell's up axis by.
  StickyShell* s = MakeSticky({1000, 0, 1300});
  s->StickTo(carrier);
  // Turned after sticking, so the stored offset must be carried round with the body when the shell
  // is drawn.
  carrier->matrix.RotateY(16384);
  RenderView view{};
  // No update runs in this test: Draw itself works out the place and the matrix from the carrier
  // as it stands now.
  s->Draw(view);
  ShortVector offset;
  // The transpose undoes the turn made when sticking and brings the offset from the carrier's axes
  // back to the world's.
  carrier->matrix.TransposeMulShortVector(offset, s->localOffset);
  EXPECT_EQ(s->position.x, 1000 + offset.x);
  EXPECT_EQ(s->position.z, 1000 + offset.z);
  // The shell's up axis is the unit vector from the carrier's centre to the shell, so 300 times it
  // gives the offset back. The tolerance of 2 takes up the rounding to whole units.
  EXPECT_NEAR(s->matrix.row[1].x * 300, offset.x, 2);
  EXPECT_NEAR(s->matrix.row[1].z * 300, offset.z, 2);
  EXPECT_NEAR(s->matrix.row[1].y, 0, 0.01);
}

TEST_F(ShellKindsTest, AStickyShellsClassDataIsItsCarrierAndOffset) {
  DynamicObject* carrier = Body({0, 0, 0}, 18);
  StickyShell* s = MakeSticky({10, -20, 30});
  uint8_t buffer[16] = {};
  // An unstuck shell writes nothing, and a length of 0 is itself a message: the last read below
  // takes it to mean not stuck.
  EXPECT_EQ(s->WriteNetExtra(buffer, 16), 0);
  s->StickTo(carrier);
  // The data takes ten bytes, six of them the three 16-bit offsets. One byte too few gives -1 and
  // not a shortened record.
  EXPECT_EQ(s->WriteNetExtra(buffer, 9), -1);
  ASSERT_EQ(s->WriteNetExtra(buffer, 10), 10);
  StickyShell* copy = MakeSticky();
  copy->flags |= kFlagGhost;
  // A record cut short anywhere must be ignored whole, since half a handle or offset would tie the
  // copy to the wrong place. Zero is left out because it has a meaning of its own.
  for (int32_t n = 1; n <= 9; ++n) {
    copy->ReadNetExtra(buffer, n);
    EXPECT_FALSE(copy->Stuck()) << n;
  }
  copy->ReadNetExtra(buffer, 10);
  EXPECT_EQ(copy->carrier, carrier->handle);
  EXPECT_EQ(copy->localOffset.x, s->localOffset.x);
  EXPECT_EQ(copy->localOffset.y, s->localOffset.y);
  EXPECT_EQ(copy->localOffset.z, s->localOffset.z);
  // This read comes after a good one, so it shows that an empty record releases a copy that was
  // stuck.
  copy->ReadNetExtra(buffer, 0);
  EXPECT_FALSE(copy->Stuck());
}

TEST_F(ShellKindsTest, ItsEndReportsEighteenToAnOwnerThatStillExists) {
  auto* owner = new Listener;
  StickyShell* s = MakeSticky();
  s->parent = owner->handle;
  // Taken before the delete, as the shell cannot be read afterwards and the report names it as the
  // sender.
  const ObjectHandle shell = s->handle;
  delete s;
  EXPECT_EQ(owner->heard, (std::vector<Listener::Heard>{{18, 0, shell}}));
  // This shell outlives its owner. It keeps the old handle in parent, so its end must look the
  // handle up and find nothing.
  StickyShell* orphan = MakeSticky();
  orphan->parent = owner->handle;
  delete owner;  // its handle is freed: nothing is signalled
  delete orphan;
  StickyShell* copy = MakeSticky();
  auto* other = new Listener;
  copy->parent = other->handle;
  // The listener is alive here, so the ghost flag alone keeps the copy from reporting.
  copy->flags |= kFlagGhost;
  delete copy;
  EXPECT_TRUE(other->heard.empty());
}

TEST_F(ShellKindsTest, AStickyShellWithAfterBurstsIsKilledAfterThem) {
  StickyShell* s = MakeSticky({0, 500, 0}, 2);
  // Signal 9 marks the shell, and the update after it brings the end.
  s->HandleSignal(nullptr, 0, 9, 0);
  s->Update(kStep);
  ASSERT_EQ(s->lifeState, 0);
  // With two after-bursts at 100 units each, the first update uses one and the shell stays in the
  // update list; the second uses the last and it is killed. Neither adds a blast to that of the
  // end.
  s->Update(100 * 1024);
  EXPECT_TRUE(Updated(*s));
  s->Update(100 * 1024);
  EXPECT_FALSE(Updated(*s));
  EXPECT_EQ(Blasts().size(), 1u);
}

// --- Proximity shell --------------------------------------------------------

TEST_F(ShellKindsTest, AProximityShellLoadsFlatAndRangeAndStartsDisarmed) {
  // The second call rewrites template 4, so the mine reading 1 and 900 afterwards shows that it
  // holds its own copies.
  ProximityShell* mine = MakeProximity(1, 900);
  ProximityShell* shell = MakeProximity(0, 1500);
  EXPECT_EQ(mine->flat, 1);
  EXPECT_EQ(mine->range, 900u);
  // The flag also picks the burst template: 54 for a flat shell, 55 for the other.
  EXPECT_EQ(mine->burstTemplate, 54);
  EXPECT_EQ(shell->flat, 0);
  EXPECT_EQ(shell->burstTemplate, 55);
  for (ProximityShell* p : {mine, shell}) {
    EXPECT_EQ(p->armed, 0);
    EXPECT_EQ(p->life, 2000);
    EXPECT_EQ(p->target, nullptr);
  }
}

TEST_F(ShellKindsTest, ItLocksOnTheNearestEnemyTheScorerAccepts) {
  // At 100 the owner is nearer than any candidate and of a side the shell would attack, so every
  // refused case would fail if the owner were not passed over.
  auto* owner = Body({100, 0, 0}, 5);
  // The candidate starts as an enemy of side 18 at 900, which is accepted. Each case alters just
  // the one thing that should decide the answer.
  const struct {
    const char* what;
    std::function<void(DynamicObject*)> make;
    bool chosen;
  } cases[] = {
      {"an enemy", [](DynamicObject*) {}, true},
      {"a wreck", [](DynamicObject* o) { o->lifeState = 1; }, false},
      {"a dying body", [](DynamicObject* o) { o->lifeState = 2; }, true},
      {"its own side", [](DynamicObject* o) { o->side = 7; }, false},
      {"side 0", [](DynamicObject* o) { o->side = 0; }, false},
      {"side 1", [](DynamicObject* o) { o->side = 1; }, false},
      {"its owner", [&](DynamicObject* o) { o->handle = owner->handle; }, false},
      {"out of range", [](DynamicObject* o) { o->position.x = 1600; }, false},
      {"beyond 2000", [](DynamicObject* o) { o->position.x = 2100; }, false},
      {"not a live target", [](DynamicObject* o) { o->flags &= ~kFlagLiveTarget; }, false},
  };
  for (const auto& c : cases) {
    // The 2100 case gets a range of 5000, so that its refusal cannot come from the shell's range.
    // The std::string makes this a comparison of text and not of pointers.
    ProximityShell* p = MakeProximity(0, c.what == std::string("beyond 2000") ? 5000 : 1500);
    p->side = 7;
    p->parent = owner->handle;
    DynamicObject* candidate = Body({900, 0, 0}, 18);
    // One case gives the candidate the owner's handle. Its own is kept and put back before the
    // delete, or the body would be destroyed under the owner's handle.
    const ObjectHandle own = candidate->handle;
    c.make(candidate);
    p->Update(kStep);
    EXPECT_EQ(p->target != nullptr, c.chosen) << c.what;
    if (p->target) {
      EXPECT_EQ(p->target->handle, candidate->handle) << c.what;
      // The distance is kept squared, 900 * 900 = 810000, so comparing needs no root.
      EXPECT_EQ(p->lastSquaredDistance, 900u * 900u) << c.what;
    }
    candidate->handle = own;
    delete candidate;
    delete p;
  }
  // Of two, the nearer.
  ProximityShell* p = MakeProximity(0, 1500);
  p->parent = owner->handle;
  Body({1200, 0, 0}, 18);
  // Both bodies are within 1500; 700 along -z beats 1200 along x, though this one is made second.
  DynamicObject* nearer = Body({0, 0, -700}, 9);
  p->Update(kStep);
  ASSERT_NE(p->target, nullptr);
  EXPECT_EQ(p->target->handle, nearer->handle);
}

TEST_F(ShellKindsTest, AFlatShellMeasuresAcrossTheGroundAndARangeBeyond65535Holds) {
  // At 600 across and 3000 up the straight distance is about 3059. The flat shell counts only the
  // 600 and accepts; the other refuses at 1000. A range of 65536 would be 0 if cut to 16 bits, and
  // its square 0 in 32 bits. The case also shows that the limit which refuses 2100 along x does
  // not refuse 3000 of height.
  const struct {
    uint32_t flat, range;
    int16_t height;
    bool chosen;
  } cases[] = {{1, 1000, 3000, true}, {0, 1000, 3000, false}, {0, 65536, 3000, true}, {0, 4000000000u, 0, true}};
  for (const auto& c : cases) {
    ProximityShell* p = MakeProximity(c.flat, c.range);
    DynamicObject* enemy = Body({600, c.height, 0}, 18);
    p->Update(kStep);
    EXPECT_EQ(p->target != nullptr, c.chosen) << c.flat << " " << c.range;
    delete enemy;
    delete p;
  }
}

TEST_F(ShellKindsTest, ItGoesOffTheFirstStepItsArmedTargetIsFartherThanBefore) {
  ProximityShell* p = MakeProximity(0, 1500);
  DynamicObject* enemy = Body({1400, 0, 0}, 18);
  p->Update(kStep);
  ASSERT_NE(p->target, nullptr);
  // Disarmed for its first second: moving away only updates the distance.
  enemy->position.x = 1450;
  p->Update(kStep);
  EXPECT_FALSE(p->detonate);
  EXPECT_EQ(p->lastSquaredDistance, p->SquaredDistanceTo(*enemy));
  // Each second it arms and looks again from scratch.
  for (int i = 0; i < 60 && !p->armed; ++i) p->Update(kStep);
  ASSERT_EQ(p->armed, 1);
  EXPECT_GT(p->life, 1000);
  // Arming dropped the old target, so one more step is needed to find the enemy again and take a
  // fresh distance to compare with.
  p->Update(kStep);
  ASSERT_NE(p->target, nullptr);
  // Seven steps, 1400 down to 200, are 140 units of time. The whole approach thus fits before the
  // next search, which would reset the distance.
  for (int16_t x = 1400; x >= 200; x = static_cast<int16_t>(x - 200)) {
    enemy->position.x = x;
    p->Update(kStep);
    EXPECT_FALSE(p->detonate) << x;
  }
  // From 200 out to 250 is enough. Unlike a stuck shell that loses its carrier, this one ends
  // within the same update that notices it.
  enemy->position.x = 250;
  p->Update(kStep);
  EXPECT_EQ(p->lifeState, 0);
  EXPECT_EQ(Blasts().size(), 1u);
}

TEST_F(ShellKindsTest, AFlatShellSplashesFadesBlastsHighAndReportsNineteenElseSeventeen) {
  for (const uint32_t flat : {1u, 0u}) {
    // Children and blasts are counted below, so those of the previous pass must go first.
    ClearObjects();
    Blasts().clear();
    auto* owner = new Listener;
    ProximityShell* p = MakeProximity(flat, 1000, {0, 100, 0});
    p->parent = owner->handle;
    p->HandleSignal(nullptr, 0, 9, 0);
    p->Update(kStep);
    ASSERT_EQ(p->lifeState, 0);
    if (flat) {
      EXPECT_EQ(Children(), (std::vector<uint16_t>{58, 56}));
      ASSERT_EQ(Blasts().size(), 2u);
      // The order matters: the flat shell's first blast is the one 1500 above it, the second the
      // one at its own height.
      EXPECT_EQ(Blasts()[0].at.y, p->position.y + 1500);
      EXPECT_EQ(Blasts()[0].owner, owner->handle);
      EXPECT_EQ(Blasts()[1].at.y, p->position.y);
    } else {
      EXPECT_EQ(Children(), (std::vector<uint16_t>{55}));
      EXPECT_EQ(Blasts().size(), 1u);
    }
    ASSERT_EQ(owner->heard.size(), 1u);
    EXPECT_EQ(owner->heard[0].code, flat ? 19 : 17);
  }
  // A remote copy: neither blast nor report.
  auto* owner = new Listener;
  Blasts().clear();
  ProximityShell* copy = MakeProximity(1, 1000);
  copy->parent = owner->handle;
  copy->flags |= kFlagGhost;
  // Ending the copy directly leaves the ghost flag as the only thing that can hold back the blast
  // and the report.
  copy->SetLifeState(nullptr, NoObjectHandle, 0);
  EXPECT_TRUE(Blasts().empty());
  EXPECT_TRUE(owner->heard.empty());
}

// --- Carried charge ---------------------------------------------------------

class ChargeTest : public ShellKindsTest {
 protected:
  // The base constructor has already laid the ground, so only the charge's own template is added.
  ChargeTest() { PutOrdnance(5, kPlantedChargeType); }
  // The charge is made at height 900, well above the ground, so that its settling to 0 can be
  // seen. A null property list leaves the defaults.
  PlantedCharge* MakeCharge(const void* properties = nullptr) {
    return Make<PlantedCharge>(5, {300, 900, 300}, properties);
  }
};

TEST_F(ChargeTest, ItLiesOnTheGroundDisarmedAndItsFuseIsKeySixteen) {
  PlantedCharge* plain = MakeCharge();
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->position.y, 0);
  EXPECT_EQ(plain->armed, 0);
  EXPECT_EQ(plain->fuse, 2000u);
  EXPECT_EQ(plain->life, 2000);
  PlantedCharge* long_ =
      MakeCharge(PropertyList({{16, databuilder::PropertyI32(90000)}, {15, databuilder::PropertyU16(4)}}));
  ASSERT_NE(long_, nullptr);
  EXPECT_EQ(long_->fuse, 90000u);
  // Life has 16 bits and stops at 65535, where cutting 90000 down would have left 24464. The fuse
  // keeps the full value.
  EXPECT_EQ(long_->life, 65535);
  EXPECT_EQ(long_->classParameter, 4);
  // A key the charge does not know makes its creation fail, so nothing is returned.
  EXPECT_EQ(MakeCharge(PropertyList({{17, databuilder::PropertyI32(1)}})), nullptr);
  // Disarmed, time and contact leave it be.
  for (int i = 0; i < 200; ++i) plain->Update(kStep);
  plain->OnCollide(Body({0, 0, 0}, 18), {}, {});
  EXPECT_FALSE(plain->OnContact(Body({0, 0, 0}, 18)));
  EXPECT_EQ(plain->life, 2000);
  EXPECT_EQ(plain->lifeState, 3);
}

TEST_F(ChargeTest, SignalsThatSetItOffAndThoseThatRemoveIt) {
  const struct {
    const char* what;
    int32_t code;
    int sender;  // 0 none, 1 its live owner, 2 another, 3 its dead owner
    bool carried, session;
    bool armed, killed;
  } cases[] = {
      {"9", 9, 0, false, false, true, false},
      {"10 from its owner", 10, 1, false, false, true, false},
      {"10 from another", 10, 2, false, false, false, false},
      {"9 while carried", 9, 0, true, false, false, false},
      {"10 from its owner while carried", 10, 1, true, false, false, false},
      {"10 from no one", 10, 0, false, false, false, false},
      {"10 from its dead owner", 10, 3, false, false, false, false},
      {"10 from no one in a session", 10, 0, false, true, false, true},
      {"10 from its dead owner in a session", 10, 3, false, true, false, true},
      {"10 from another in a session", 10, 2, false, true, false, false},
  };
  for (const auto& c : cases) {
    Blasts().clear();
    DynamicObject* owner = Body({0, 0, 0}, 1);
    DynamicObject* another = Body({0, 0, 0}, 1);
    // The owner still exists and its handle still matches the charge's parent, so a refusal here
    // rests on its life state alone.
    if (c.sender == 3) owner->lifeState = 1;
    PlantedCharge* charge = MakeCharge();
    charge->parent = owner->handle;
    if (c.carried) charge->flags |= kFlagUnderControl;
    // The session lasts just for the signal, the call whose answer depends on it.
    NetSessionActive = c.session;
    DynamicObject* from = c.sender == 0 ? nullptr : c.sender == 2 ? another : owner;
    EXPECT_EQ(charge->HandleSignal(from, 0, c.code, 0), 0) << c.what;
    NetSessionActive = 0;
    EXPECT_EQ(charge->armed, c.armed) << c.what;
    // Killed is not the same as set off: the charge leaves the update list, and the blast count
    // below must stay 0.
    EXPECT_EQ(Updated(*charge), !c.killed) << c.what;
    // An armed charge goes off at the next step, with no regard to the 2000 units left on its
    // fuse.
    charge->Update(kStep);
    EXPECT_EQ(Blasts().size(), c.armed ? 1u : 0u) << c.what;
    if (c.armed) {
      EXPECT_EQ(Children(), std::vector<uint16_t>{54}) << c.what;
    }
    ClearObjects();
  }
}

TEST_F(ChargeTest, TakenItIsDisarmedAndOwnedByItsCarrierPutDownItsOwnerSetsItOff) {
  PlantedCharge* charge = MakeCharge(PropertyList({{16, databuilder::PropertyI32(3000)}}));
  charge->flags |= kFlagControllable;
  DynamicObject* vehicle = Body({0, 0, 0}, 1);
  player.vehicle = vehicle->handle;
  // Armed with 10 units left, it would go off within one step. Being taken must undo both, and
  // life returns to the fuse's 3000, not to the default.
  charge->armed = 1;
  charge->life = 10;
  ASSERT_TRUE(charge->TakeControl(true, vehicle->handle, &charge->savedFlags));
  EXPECT_EQ(charge->armed, 0);
  EXPECT_EQ(charge->life, 3000);
  EXPECT_EQ(charge->parent, vehicle->handle);
  EXPECT_EQ(player.hints, std::vector<int32_t>{26});
  charge->HandleSignal(vehicle, 0, 10, 0);
  EXPECT_EQ(charge->armed, 0);  // carried: signals do nothing
  // Putting it down leaves the parent as it was, which is why the same signal from the vehicle is
  // obeyed below.
  charge->TakeControl(false, NoObjectHandle, &charge->savedFlags);
  EXPECT_EQ(player.hints, (std::vector<int32_t>{26, 25}));
  EXPECT_FALSE(charge->flags & kFlagUnderControl);
  charge->HandleSignal(vehicle, 0, 10, 0);
  EXPECT_EQ(charge->armed, 1);
  charge->Update(kStep);
  EXPECT_EQ(charge->lifeState, 0);
  ASSERT_EQ(Blasts().size(), 1u);
  EXPECT_EQ(Blasts()[0].owner, vehicle->handle);
  // A taker of another key takes nothing: the charge keeps its owner.
  PlantedCharge* other = MakeCharge();
  other->flags |= kFlagControllable;
  // The key does not fit the taker, so control is refused before the parent or anything else
  // checked here changes hands.
  other->controlKey = 5;
  other->parent = NoObjectHandle;
  EXPECT_FALSE(other->TakeControl(true, vehicle->handle, &other->savedFlags));
  EXPECT_EQ(other->parent, NoObjectHandle);
}

}  // namespace
