// The lander creature on a hand-built flat level: its template and keys,
// the vectored thrust (the lift floor, the horizontal budget), boarding
// workers, the climb to space and its conditions, landing sites, and the
// crash of a dying lander.
#include "game/creatures/LanderCreature.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "DataBuilder.h"
#include "game/base/GameClock.h"
#include "game/creatures/WorkerCreature.h"
#include "game/objects/AiTarget.h"
#include "game/objects/ObjectFactory.h"
#include "game/objects/ObjectPlayer.h"
#include "game/objects/WorldServices.h"
#include "game/ordnance/Dispenser.h"
#include "game/sound/SoundEffect.h"
#include "kit/core/ByteReader.h"
#include "kit/core/FixMath.h"
#include "kit/core/Resource.h"
#include "tests/game/objects/ObjectFixture.h"

namespace {

using Steer = LanderCreature::Steer;

// The tests own whatever this points to. Both the hook and the player stub read it at call time,
// so a test may set or move the vehicle halfway through, and null stands for a player without one.
DynamicObject* LocalVehicle = nullptr;

// The local player, whose vehicle is LocalVehicle.
class NoPlayer final : public ObjectPlayer {
 public:
  DynamicObject* GetCurrentObject() override { return LocalVehicle; }
  // The remaining overrides are inert answers that only satisfy the interface: no object, no
  // controls, no items.
  DynamicObject* PrepareFrame(int32_t) override { return nullptr; }
  int32_t ReadControls(int32_t, DynamicObject*) override { return 0; }
  void DrawOverlay(void*, RenderView*) override {}
  void ShowHintOnce(int32_t, bool) override {}
  bool GiveItem(uint32_t, int32_t) override { return false; }
  bool HasItem(uint32_t) const override { return false; }
};
// This lives at namespace scope because the hook is a plain function pointer, which can carry no
// captured state, yet must return a player that outlives the call.
NoPlayer Local;

// A hand-made lander at rest, level, of the thrust.
LanderCreature* Hand(int32_t thrust, ShortVector at = {0, 500, 0}) {
  // This bypasses the factory and template, and the caller owns the result. The thrust is in the
  // lander's own unit, not the template's: Hand(3812) has the strength that a template thrust of
  // 1000 gives.
  auto* l = new LanderCreature;
  l->position = at;
  l->scale = 80;
  l->SetThrust(thrust);
  return l;
}

// Shared ground for the tests: a flat map, a body sphere, a fixed random seed and a clock at 1000
// ticks, so that expected numbers repeat from run to run. The player hooks are global, so they are
// swapped here and put back afterwards.
class LanderTest : public objecttest::ObjectTest {
 protected:
  LanderTest() {
    PutFlatMap(0, -100);
    PutSphere(5, 80);
    RandomSeed = 31415;
    CreatureBase_RegisterTypes();
    // The copy has to be taken before the two assignments below, or the destructor would restore
    // the stubs and later tests would see this player.
    saved = Player_Hooks;
    Player_Hooks.first = +[]() -> ObjectPlayer* { return &Local; };
    Player_Hooks.vehicleOf = +[](ObjectPlayer*) { return LocalVehicle; };
    GameClock.ticks = 1000;
  }
  ~LanderTest() override {
    Player_Hooks = saved;
    // Cleared so that the next test does not start with a pointer to this test's vehicle.
    LocalVehicle = nullptr;
  }

  // Template 40: a lander of the weights, thrust and facing.
  void PutLander(uint32_t thrust, bool facesTravel = false,
                 const std::array<uint16_t, 10>& weights = {10, 10, 10, 10, 10, 10, 10, 10, 10, 10}) {
    databuilder::ObjectTemplateData t = databuilder::BodyTemplate(kLanderCreatureType, 5, 0x127, 500, 300, 3, 0, 256);
    t.mobile = databuilder::MobileTemplate{};
    t.classData = databuilder::LanderTemplatePart(weights, thrust, facesTravel);
    PutTemplate(40, t);
  }
  // Goes through the real factory with template 40, so PutLander must have run first. An empty
  // list is passed as null, and a refused template comes back as null, which callers have to
  // check.
  LanderCreature* Make(const std::vector<databuilder::LevelProperty>& properties = {}, ShortVector at = {0, 500, 0}) {
    const int16_t p[3] = {at.x, at.y, at.z};
    GameObject* o = ObjectFactory_Create(40, properties.empty() ? nullptr : PropertyList(properties), p, nullptr, -1,
                                         kCreateLocal, NoObjectHandle);
    return o ? dynamic_cast<LanderCreature*>(o) : nullptr;
  }
  PlayerHooks saved{};
};

// Each row replaces template 40 before making a lander. For 1000 the product 976000 shifted by 8
// gives 3812, the fraction dropped; the largest u32 must saturate instead of wrapping to a
// negative thrust.
TEST_F(LanderTest, TheTemplateGivesItsThrustAndFacingAndAShortOneIsRefused) {
  struct Case {
    uint32_t thrust;
    bool faces;
    int32_t expected;
    int32_t turnRate;
  };
  // (u32 x 61 x 16) >> 8, held within the i32 past 2^31 / 976.
  const Case cases[] = {{1000, false, 3812, 163840}, {64, true, 244, 8192}, {0xFFFFFFFFu, false, INT32_MAX, 163840}};
  for (const Case& c : cases) {
    PutLander(c.thrust, c.faces);
    LanderCreature* l = Make();
    ASSERT_NE(l, nullptr) << c.thrust;
    EXPECT_EQ(l->thrust, c.expected);
    // Widened before multiplying, since the square of the saturated thrust does not fit in 32
    // bits.
    EXPECT_EQ(l->thrustSquared, int64_t(c.expected) * c.expected);
    EXPECT_EQ(l->facesTravel, c.faces ? 1 : 0);
    // Facing the travel selects another turn table, with a twentieth of the usual rate.
    EXPECT_EQ(l->turnTable->rate, c.turnRate);
    EXPECT_EQ(l->Weight(9), 10);
  }
  databuilder::ObjectTemplateData t = databuilder::BodyTemplate(kLanderCreatureType, 5, 0x127, 500, 300, 3, 0, 256);
  t.mobile = databuilder::MobileTemplate{};
  t.classData = databuilder::LanderWeightsProperty({}).value;  // the weights alone: no thrust
  PutTemplate(40, t);
  EXPECT_EQ(Make(), nullptr);
}

// A value cut short must be refused whole. For the rescue key the checks also show that a refusal
// leaves capacity, distance and the work place flag as they were on a new lander.
TEST_F(LanderTest, ItsKeysGiveWeightsAndARescueAndShortValuesAreRefused) {
  struct Case {
    databuilder::LevelProperty property;
    bool accepted;
  };
  databuilder::LevelProperty shortWeights = databuilder::LanderWeightsProperty({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  // Ten 16-bit weights take 20 bytes, so 18 leaves the last one missing.
  shortWeights.value.resize(18);
  databuilder::LevelProperty shortRescue = databuilder::LanderRescueProperty(3000, 2);
  shortRescue.value.resize(3);
  const Case cases[] = {
      {databuilder::LanderWeightsProperty({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}), true},
      {shortWeights, false},
      {databuilder::LanderRescueProperty(3000, 2), true},
      {shortRescue, false},
      {{25, {0, 0, 0, 0}}, false},
  };
  for (const Case& c : cases) {
    // A new lander for each row, so that values accepted in one row cannot hide a failure in the
    // next.
    LanderCreature* l = Hand(1000);
    ByteReader value(c.property.value.data(), c.property.value.size(), 0, "property");
    EXPECT_EQ(l->SetProperty(c.property.key, value), c.accepted) << c.property.key << " " << c.property.value.size();
    if (c.accepted && c.property.key == 23) {
      // The tenth weight is the last in the value, so finding 10 here shows the reading went to
      // the end.
      EXPECT_EQ(l->Weight(9), 10);
    }
    if (c.property.key == 24) {
      EXPECT_EQ(l->capacity, c.accepted ? 2 : 0);
      EXPECT_EQ(l->takeOffDistance, c.accepted ? 3000 : 0);
      EXPECT_EQ((l->flags & kFlagWorkPlace) != 0, c.accepted);
    }
    delete l;
  }
}

// The velocity one Locomote step adds over a lander without thrust.
ShortVector ThrustStep(int32_t thrust, const Steer& steer, int16_t vy = 0, int32_t strafe = 0) {
  LanderCreature* with = Hand(thrust);
  LanderCreature* without = Hand(0);
  // Both landers get the same velocity, strafe and command and differ only in thrust. Subtracting
  // one result from the other cancels the effects that do not depend on thrust, such as the fall.
  for (LanderCreature* l : {with, without}) {
    l->velocity = {0, vy, 0};
    l->strafe = strafe;
    l->Locomote(20000, steer);
  }
  const ShortVector d{Wrap16(with->velocity.x - without->velocity.x), Wrap16(with->velocity.y - without->velocity.y),
                      Wrap16(with->velocity.z - without->velocity.z)};
  delete with;
  delete without;
  return d;
}

TEST_F(LanderTest, ThrustStaysWithinTheLargestAndTheLiftCommandHasAFloor) {
  constexpr double kStep = 625.0 / 32768.0;  // t = dt >> 5 of 20 ms, in 1/32768
  struct Case {
    int32_t thrust;
    Steer steer;
    double push;  // the thrust's length
  };
  // Level and at rest: the vertical thrust e = lift + 976, then the
  // sideways demand within thrust^2 - e^2, the whole never past the
  // largest.
  const Case cases[] = {
      {3812, {0, 0, 1250, 1, 0}, std::sqrt(1250.0 * 1250 + 976.0 * 976)},
      {1000, {0, 0, 1250, 1, 0}, 1000},
      {1000, {0, 5000, 1250, 1, 0}, 1000},
      {3812, {0, 0, 9000, 0, 1}, std::sqrt(1250.0 * 1250 + 976.0 * 976)},
      {3812, {0, 0, 0, 0, 0}, 976},
  };
  for (const Case& c : cases) {
    // In the first row the length is about 1586, and 1586 x 625 / 32768 x 0.93 gives about 28.1.
    // In the second the same demand exceeds the thrust of 1000, so the gain stops near 17.7.
    const ShortVector d = ThrustStep(c.thrust, c.steer);
    // The step's velocity drag takes a little of it.
    EXPECT_NEAR(d.y, c.push * kStep * 0.93, 1.0) << c.thrust << " " << c.steer.lift << " " << c.steer.speed;
    EXPECT_EQ(d.x, 0);
  }
  // Falling fast, a lift far below the floor thrusts as the floor does.
  const ShortVector floor = ThrustStep(3812, {0, -976, 0, 0, 0}, -2000);
  // A lift of -976 just cancels the constant 976, so the gain checked below comes from countering
  // the fall. Were -30000 taken as it stands, it would outweigh that and the two results would
  // differ.
  const ShortVector below = ThrustStep(3812, {0, -30000, 0, 0, 0}, -2000);
  EXPECT_EQ(below.y, floor.y);
  // Unfloored, the lift would ask for no thrust at all (e below 0).
  EXPECT_GT(floor.y, 30);
}

TEST_F(LanderTest, ARescueLanderBoardsWorkersUntilFullAndThenWakes) {
  LanderCreature* l = Hand(1000);
  auto* worker = new WorkerCreature;
  auto* plain = new TimedDynamicObject;
  EXPECT_FALSE(l->OnContact(worker));  // no capacity: no rescue lander
  l->capacity = 2;
  l->WriteFlags(l->flags | (1u << 21) | (1u << 22) | kFlagNoLandscape);
  // Starts negative so that the last check of the delay can only pass if boarding the final worker
  // changed it.
  l->wakeDelay = -500;
  EXPECT_FALSE(l->OnContact(plain));
  EXPECT_TRUE(l->OnContact(worker));
  EXPECT_EQ(l->rescued, 1);
  // One of two places is filled, so the waiting state must still hold; the flags are cleared only
  // when the count reaches the capacity.
  EXPECT_NE(l->flags & (1u << 21), 0u);
  auto* second = new WorkerCreature;
  EXPECT_TRUE(l->OnContact(second));
  EXPECT_EQ(l->rescued, 2);
  EXPECT_EQ(l->flags & ((1u << 21) | (1u << 22) | kFlagNoLandscape), 0u);
  EXPECT_GE(l->wakeDelay, 0);
  // Full, it takes no one more; a dying one none at all.
  auto* third = new WorkerCreature;
  EXPECT_FALSE(l->OnContact(third));
  // With room for more again, the refusal below can only come from the life state.
  l->capacity = 5;
  l->lifeState = 1;
  EXPECT_FALSE(l->OnContact(third));
}

// The conditions are tried one at a time around their limits. The scan at tick 1000 holds the
// lander until 1200 inclusive, so 1200 still gives 0 and 1201 gives full desire, while a vehicle
// at 3001 is just past the take-off distance of 3000.
TEST_F(LanderTest, AFullLanderTakesOffOnlyUnseenForFourSecondsWithThePlayerNearAndOnlyOnce) {
  auto* vehicle = new TimedDynamicObject;
  vehicle->position = {0, 0, 2000};
  LocalVehicle = vehicle;
  LanderCreature* l = Hand(1000, {0, 0, 0});
  l->capacity = 2;
  l->takeOffDistance = 3000;
  l->rescued = 1;
  EXPECT_EQ(l->SpaceDesire(0), 0);  // not full
  l->rescued = 2;
  l->OnScanned(100, 0);
  EXPECT_EQ(l->seenUntil, 1200u);
  struct Case {
    uint32_t ticks;
    int16_t vehicleZ;
    int32_t desire;
  };
  for (const Case& c : {Case{1100, 2000, 0}, Case{1200, 2000, 0}, Case{1201, 2000, 65535}, Case{1201, 3001, 0}}) {
    GameClock.ticks = c.ticks;
    vehicle->position.z = c.vehicleZ;
    EXPECT_EQ(l->SpaceDesire(0), c.desire) << c.ticks << " " << c.vehicleZ;
  }
  // Rescue is wanted only as the first behaviour, most while seen.
  l->seenUntil = 1300;
  // The clock was left at 1201 by the last row, so a limit of 1300 means the lander counts as
  // seen.
  EXPECT_EQ(l->RescueDesire(0), 32767);
  l->currentBehaviour = 4;
  EXPECT_EQ(l->RescueDesire(0), 0);
  EXPECT_EQ(l->RescueDesire(1), 32767);

  l->SpaceStart(1);
  EXPECT_EQ(l->rescued, LanderCreature::kLeftForSpace);
  EXPECT_EQ(l->capacity, LanderCreature::kLeftForSpace);
  EXPECT_NE(l->aiFlags & Creature::kHold, 0);
  // Now the player is too far away and the lander is seen, either of which would have stopped a
  // take-off before. Once it has left for space the desire stays full regardless.
  vehicle->position.z = 30000;
  l->seenUntil = 5000;
  EXPECT_EQ(l->SpaceDesire(0), 65535);
  // A second start runs no first-time block.
  l->aiFlags = 0;
  l->SpaceStart(1);
  EXPECT_EQ(l->aiFlags & Creature::kHold, 0);
  // The climb: thrust grows to 10000, and above 32000 the lander goes.
  l->SpaceRun(16384 * 20000);
  EXPECT_EQ(l->thrust, 10000);
  EXPECT_EQ(l->target->GetPosition().y, 1500);
  l->position.y = 32001;
  l->SpaceRun(1000);
  // From y 0 the target was 1500 above the lander. The same lead from 32001 would be 33501, which
  // as a 16-bit coordinate would wrap far below ground, so the target is held at 32767.
  EXPECT_EQ(l->target->GetPosition().y, 32767);
  EXPECT_EQ(l->flags & kFlagLiveTarget, 0u);  // killed
}

// The level holds no site here, so the first search fails and sets noDestinations. That outranks
// awareness: both desires, 1000 and 2000 before, drop to 0, and the creature is told to choose
// another behaviour.
TEST_F(LanderTest, WithoutALandingSiteTravelIsNeverWantedAgain) {
  LanderCreature* l = Hand(1000, {0, 500, 0});
  l->awareness = 2000;
  EXPECT_EQ(l->TravelDesire(0), 1000);
  EXPECT_EQ(l->TravelDesire(1), 2000);
  l->TravelStart(1);
  l->TravelRun(20000);
  EXPECT_EQ(l->noDestinations, 1);
  EXPECT_EQ(l->TravelDesire(0), 0);
  EXPECT_EQ(l->TravelDesire(1), 0);
  EXPECT_NE(l->aiFlags & Creature::kReselect, 0);
}

// A site needs both the landing mark and the fixed flag, and enough distance. Height counts: from
// 500 up, a site 800 away is about 943 off and is passed over.
TEST_F(LanderTest, ItFliesToALandingSiteFartherThan1000AndLandsBehindIt) {
  struct Case {
    int16_t siteZ;
    uint8_t landingSite;
    uint32_t siteFlags;
    bool chosen;
  };
  const Case cases[] = {
      {3000, 1, kFlagFixed, true},
      {800, 1, kFlagFixed, false},  // too near (1000 in 3D): a site, but not flown to
      {3000, 0, kFlagFixed, false},
      {3000, 1, 0, false},
  };
  for (const Case& c : cases) {
    auto* site = new Dispenser;
    site->position = {0, 0, c.siteZ};
    site->scale = 100;
    site->landingSite = c.landingSite;
    site->WriteFlags(site->flags | c.siteFlags);
    LanderCreature* l = Hand(1000, {0, 500, 0});
    l->TravelStart(1);
    l->TravelRun(20000);
    EXPECT_EQ(l->destination == site->handle, c.chosen) << c.siteZ;
    EXPECT_EQ(l->travelState, c.chosen ? 1 : 0);
    // Back along the site's forward axis (+z) by 80 x 5/4 + 100.
    if (c.chosen) {
      EXPECT_EQ(l->target->GetPosition().z, c.siteZ - 200);
    }
    delete l;
    // Removed before the next row, whose search could otherwise find this site and choose it.
    delete site;
  }
}

TEST_F(LanderTest, ADyingLanderThatTouchesTheGroundCrashesAtOnce) {
  for (int32_t state : {3, 1}) {
    LanderCreature* l = Hand(1000, {0, 10, 0});
    l->lifeState = state;
    l->CollideLandscape(LandscapeContact{});
    // State 1 is the dying one and goes to 0 on contact; state 3 must be left untouched by the
    // same call.
    EXPECT_EQ(l->lifeState, state == 1 ? 0 : 3);
    delete l;
  }
  // Removed, a lander that faces its travel stays.
  for (uint8_t faces : {uint8_t(0), uint8_t(1)}) {
    LanderCreature* l = Hand(1000);
    l->facesTravel = faces;
    l->Remove(NoObjectHandle, nullptr);
    EXPECT_EQ((l->flags & kFlagLiveTarget) == 0, faces == 0) << int(faces);
  }
}

// The whole path from template to touchdown, driven only through Update, with no behaviour method
// called directly.
TEST_F(LanderTest, ALanderMadeFromATemplateFliesToALandingSiteAndSettlesOnIt) {
  // A lander of scale 800: it hovers once a command falls below speed 80,
  // 160 short of its point, within a quarter of its scale.
  PutSphere(5, 800);
  PutLander(1000, false, {0, 0, 0, 0, 0, 0, 100, 0, 0, 0});
  // The landing mark is left as the constructor sets it, and the flight below relies on that value
  // making this a site.
  auto* site = new Dispenser;
  site->position = {0, 0, 3000};
  site->scale = 100;
  site->WriteFlags(site->flags | kFlagFixed);
  LanderCreature* l = Make({}, {0, 400, 0});
  ASSERT_NE(l, nullptr);
  int32_t lowest = 32767, reached = 0;
  // At most 2000 steps of 20 ms, or 40 seconds, ending early once state 3 is reached, so a lander
  // that never settles fails instead of looping forever.
  for (int i = 0; i < 50 * 40 && reached < 3; ++i) {
    l->Update(20000);
    // Counted only from state 2 on, because the start height of 400 would already satisfy the
    // height check at the end. If that state is never reached, the initial 32767 makes the check
    // fail.
    if (l->travelState >= 2) lowest = std::min<int32_t>(lowest, l->position.y);
    reached = std::max(reached, l->travelState);
  }
  EXPECT_EQ(reached, 3) << l->position.x << " " << l->position.y << " " << l->position.z;
  // The landing point lies 800 x 5/4 + 100 = 1100 behind the site, at z 1900.
  EXPECT_NEAR(l->position.z, 3000 - 1100, 200);
  // Down on the ground: its sphere of 800 resting on it.
  EXPECT_LT(lowest, 900);
}

// The masses 401 and 400 sit on either side of the limit, and 400 itself still gets the light
// engine.
TEST_F(LanderTest, AHeavyLanderHumsItsOwnEngineAndTheLevelsStayWhileItPlays) {
  for (int32_t id : {LanderCreature::kHeavyEngineSound, LanderCreature::kLightEngineSound})
    Table(ResourceTable::SoundFX).Put(id, std::vector<uint8_t>(16, uint8_t(id)));
  const auto kept = World_Services.viewDistanceSquared;
  // A constant distance keeps the view from affecting the volume, so the comparison after the
  // second Update depends on the lander alone.
  World_Services.viewDistanceSquared = +[](const ShortVector&) { return 1000u; };
  for (uint16_t mass : {uint16_t(401), uint16_t(400)}) {
    LanderCreature* l = Hand(1000);
    l->mass = mass;
    l->Update(20000);
    ASSERT_NE(l->loopSound, nullptr) << mass;
    const int32_t id = mass > 400 ? LanderCreature::kHeavyEngineSound : LanderCreature::kLightEngineSound;
    EXPECT_EQ(l->loopSound->sample, Resource_Entry(ResourceTable::SoundFX, static_cast<int16_t>(id)));
    const uint32_t volume = l->loopSound->volume, pitch = l->loopSound->pitch;
    EXPECT_GT(volume, 0u);
    // A changed speed must not alter the volume or pitch of the loop already playing.
    l->velocity = {300, 0, 0};
    l->Update(20000);
    EXPECT_EQ(l->loopSound->volume, volume);
    EXPECT_EQ(l->loopSound->pitch, pitch);
    delete l;
  }
  // The fixture restores only the player hooks, so this one is put back here.
  World_Services.viewDistanceSquared = kept;
  SoundEffect_DestroyAll();
}

TEST_F(LanderTest, RunningAwayItFleesLowAndWithoutAThreatScoresAgain) {
  LanderCreature* l = Hand(1000, {0, 800, 0});
  l->RunAwayStart(1);
  EXPECT_EQ(l->approachDistance, 0);
  EXPECT_EQ(l->groundClearance, 500);
  l->RunAwayRun(20000);
  EXPECT_NE(l->aiFlags & Creature::kReselect, 0);
  auto* threat = new TimedDynamicObject;
  threat->position = {-1000, 800, 0};
  l->fleeSeen.Set(threat, 100);
  // The first run set the reselect flag, so it is cleared to show that a run with a threat does
  // not set it again; the timer is zeroed for the same reason.
  l->aiFlags = 0;
  l->behaviourTimer = 0;
  l->RunAwayRun(20000);
  EXPECT_EQ(l->aiFlags & Creature::kReselect, 0);
  // The threat is at x -1000 and the lander at 0, so fleeing leads towards positive x. The
  // target's height lies far below the lander's 800, which draws the flight downwards.
  EXPECT_GT(l->target->GetPosition().x, 900);
  EXPECT_EQ(l->target->GetPosition().y, -5000);
  EXPECT_GE(l->behaviourTimer, 1000000);
  delete l;
}

}  // namespace
