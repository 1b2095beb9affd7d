// The skimmer in flight over flat ground: its thrust in and out of races,
// the race bonus and the hit points' share of it, the item boost by rank,
// the cushion's reach (no thrust, no glide and a third of the turn free of
// the surface), spray and dust, the thrust's fade with a raised nose, the
// drag's cut-off, the road noise, the levelling, and the trail a remote
// copy lays (and what a trail that has gone leaves behind).
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "game/base/Settings.h"
#include "game/effects/ParticleKinds.h"
#include "game/effects/Trail.h"
#include "game/machines/Race.h"
#include "game/objects/Particle.h"
#include "game/player/PlayerController.h"
#include "game/player/PlayerVehicle.h"
#include "game/player/VehicleParams.h"
#include "kit/Windows/ForceFeedback/ForceFeedback.h"
#include "tests/game/player/VehicleFixture.h"

namespace {

constexpr uint32_t kStep = 20000;  // µs a frame: a rate of 625
constexpr int16_t kGround = 128;   // the flat map's ground
constexpr int32_t kFullContact = 65535;

// The height above the ground at a clearance (1/4096 of the scale 256).
constexpr int16_t Above(int32_t clearance) { return static_cast<int16_t>(kGround + clearance / 16); }
// Low enough for full contact and the ground's own normal, high enough
// that the cushion does not push it out of the ground.
constexpr int32_t kLow = 0x555 + 0x800;

// The engine load the thrust T gives at full contact on level ground.
constexpr int32_t Load(int64_t thrust, int32_t thrustMode) {
  return static_cast<int32_t>((((thrust >> 10) * kFullContact) >> 16) * 256 - thrustMode * 0x2000);
}

::testing::AssertionResult Same(const ShortVector& a, const ShortVector& b) {
  if (a.x == b.x && a.y == b.y && a.z == b.z) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") is not (" << b.x << ", " << b.y
                                       << ", " << b.z << ")";
}

// The heading of the forward axis, 65536 a turn.
double Heading(const PlayerVehicle& v) {
  const FloatVector& f = v.matrix.row[2];
  return std::atan2(double(f.x), double(f.z)) * 32768.0 / 3.14159265358979;
}

class SkimmerTest : public vehicletest::VehicleTest {
 protected:
  void SetUp() override {
    VehicleTest::SetUp();
    if (HasFatalFailure()) return;
    PlayerWorld.cameraPreset = [](uint32_t) {};
  }
  void TearDown() override {
    CurrentRaceManager = nullptr;
    VehicleTest::TearDown();
  }

  // A skimmer as its first update makes it, driven by the test's player,
  // level at the clearance above the flat ground and at rest.
  PlayerVehicle* Skimmer(int32_t clearance = kLow) { return Vehicle(kFormSkimmer, {0, Above(clearance), 0}); }
  // A race manager in the given start state, the local player's record at
  // the rank.
  RaceManager* Race(uint16_t startState, uint8_t rank, const PlayerVehicle& v) {
    race = std::make_unique<RaceManager>();
    CurrentRaceManager = race.get();  // as a race level's manager is
    race->startState = startState;
    race->records[Handle_Owner(v.handle)].rank = rank;
    return race.get();
  }

  // Creature 4 as the sample data holds it: the trail (type 67, drawn and
  // updated).
  void PutTrailTemplate() {
    databuilder::ObjectTemplateData trail;
    trail.typeMinusOne = kTrailType - 1;
    trail.lists = 3;
    PutTemplate(kTrailTemplate, trail);
  }
  // A remote copy of a skimmer at the point with the velocity.
  PlayerVehicle* Ghost(ShortVector at, ShortVector velocity) {
    PlayerVehicle* v = Skimmer();
    v->flags |= kFlagGhost;
    v->position = at;
    v->velocity = velocity;
    return v;
  }

  std::unique_ptr<RaceManager> race;
};

// ---------------------------------------------------------------------------
// Thrust

TEST_F(SkimmerTest, OutsideRacesTheThrustIsAtLeastTheFrameTime) {
  // T = t + 2 dt: braking as hard as the controls can still leaves dt, so
  // the skimmer always pushes forward near the surface.
  struct Case {
    const char* what;
    int32_t lift, thrust, axis3;
    int64_t expected;  // T
    int32_t thrustMode;
  };
  const Case cases[] = {
      {"no input", 0, 0, 0, 2 * kStep, 1},
      {"full thrust", int32_t(kStep), 0, 0, 3 * kStep, 0},
      {"the vertical axis forward", 0, -int32_t(kStep), 0, 3 * kStep, 0},
      {"full brake", 0, int32_t(kStep), 0, kStep, 2},
      // The throttle's -65535 x 625 >> 16.
      {"the analog throttle back", 0, 0, -65536, 2 * kStep - 625, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PlayerVehicle* v = Skimmer();
    ControlRecord r{};
    r.lift = c.lift;
    r.thrust = c.thrust;
    r.analogue = c.axis3 != 0;
    r.axis3 = c.axis3;
    v->DriveSkimmer(kStep, r);
    EXPECT_EQ(v->engineLoadVolume, Load(c.expected, c.thrustMode));
    EXPECT_EQ(v->engineLoadPitch, Load(c.expected, c.thrustMode) + c.thrustMode * (0x2000 - 0x800));
    delete v;
  }
}

TEST_F(SkimmerTest, FreeOfTheSurfaceItHasNoThrustNoGlideAndAThirdOfTheTurn) {
  // The wheels-down value falls to 0 at the contact block's 14336.
  struct Case {
    const char* what;
    int32_t clearance;
    bool thrusts;
  };
  const Case cases[] = {{"full contact", 12288, true},
                        {"half contact", 13312, true},
                        {"free", 14336, false},
                        {"high above", 40000, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PlayerVehicle* v = Skimmer(c.clearance);
    v->velocity = {0, -300, 0};  // sinking: the glide would make it forward speed
    ControlRecord r{};
    r.lift = int32_t(kStep);
    v->DriveSkimmer(kStep, r);
    const FloatVector& f = v->matrix.row[2];
    const float forward = f.x * v->velocity.x + f.y * v->velocity.y + f.z * v->velocity.z;
    if (c.thrusts) {
      EXPECT_GT(v->engineLoadVolume, 0);
      EXPECT_GT(forward, 0);
    } else {
      EXPECT_EQ(v->engineLoadVolume, 0);
      EXPECT_NEAR(forward, 0, 1);
    }
    delete v;
  }

  // The same yaw input turns it three times as far in full contact as free
  // of the surface (a long frame, for angles the sine table resolves well).
  const auto turn = [this](int32_t clearance) {
    PlayerVehicle* v = Skimmer(clearance);
    ControlRecord r{};
    r.steer = -100000;
    v->DriveSkimmer(100000, r);
    const double turned = Heading(*v);
    delete v;
    return turned;
  };
  const double full = turn(12288), free = turn(14336);
  EXPECT_GT(std::abs(free), 300);
  EXPECT_NEAR(full / free, 3.0, 0.1);
}

TEST_F(SkimmerTest, TheRaceBonusWaitsAtItsStartAndRunsOutByRank) {
  // While the manager waits or counts down the bonus stands at 0x300000,
  // then moves towards its rank's level by the frame time.
  struct Case {
    const char* what;
    uint16_t startState;
    uint8_t rank;
    int32_t target;
  };
  const Case cases[] = {
      {"waiting, the leader", kRaceWaiting, 0, 0},
      {"counting down, second", kRaceCountdown, 1, 0},
      {"counting down, third", 1, 2, 2 * 0x40000},
      {"waiting, the tenth", kRaceWaiting, 9, 9 * 0x40000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PlayerVehicle* v = Skimmer();
    v->skimmerValue = 0;
    Race(c.startState, c.rank, *v);
    ControlRecord r{};
    v->DriveSkimmer(kStep, r);
    EXPECT_EQ(v->skimmerValue, 0x300000 - int32_t(kStep));
    // Racing, it runs down to the rank's level and stays there: about
    // 3.1 s (0x300000 µs) to 0 for the first two places.
    race->startState = 0;
    uint32_t time = kStep;
    while (v->skimmerValue != c.target && time < 10000000) {
      r = {};
      v->DriveSkimmer(kStep, r);
      time += kStep;
    }
    EXPECT_EQ(v->skimmerValue, c.target);
    EXPECT_EQ(time, (0x300000 - uint32_t(c.target) + kStep - 1) / kStep * kStep);
    v->DriveSkimmer(kStep, r);
    EXPECT_EQ(v->skimmerValue, c.target);
    delete v;
  }
}

TEST_F(SkimmerTest, InARaceTheHitPointsScaleTheThrustAboveTheFrameTime) {
  // T = ((F x dt) >> 11 + t') x hit points / maximum + dt. With "Catchup"
  // 0 the factor F is 2048, so full thrust gives T = 2 dt x share + dt.
  struct Case {
    const char* what;
    int32_t catchup;
    uint8_t rank;
    int32_t bonus;  // skimmerValue
    uint16_t hitPoints, maxHitPoints;
    int64_t expected;  // T
  };
  const Case cases[] = {
      {"full health", 0, 0, 0, 1000, 1000, 3 * kStep},
      {"half the hit points", 0, 0, 0, 500, 1000, 2 * kStep},
      {"none left", 0, 0, 0, 0, 1000, kStep},
      {"no maximum counts as full", 0, 0, 0, 0, 0, 3 * kStep},
      // K 250 at the tenth's bonus 0x240000: F = (2304 x 250 >> 8) + 48 =
      // 2298; (F x dt) >> 11 and t' are both 22441. Times 65535 hit points
      // the sum passes 2^31.
      {"the largest sum, full", 25, 9, 9 * 0x40000, 65535, 65535, 2 * 22441 + kStep},
      {"the largest sum, half", 25, 9, 9 * 0x40000, 32767, 65535, 44882 * 32767 / 65535 + kStep},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PlayerVehicle* v = Skimmer();
    Settings_Word(kSettingCatchup) = c.catchup;
    Race(0, c.rank, *v);
    v->skimmerValue = c.bonus;
    v->hitPoints = c.hitPoints;
    v->maxHitPoints = c.maxHitPoints;
    ControlRecord r{};
    r.lift = int32_t(kStep);
    v->DriveSkimmer(kStep, r);
    EXPECT_EQ(v->engineLoadVolume, Load(c.expected, 0));
    delete v;
  }
}

TEST_F(SkimmerTest, TheItemBoostIsWeakerForTheLeadersOfARace) {
  // With K = 100 the leaders' boost is 4500 - 15 x 100 x 4500 / 11250 =
  // 3900; from r = 2 x rank - 2 >= 15 (rank 9 on) it is the whole 4500. A
  // frame of 32 µs has no drag to speak of.
  Settings_Word(kSettingCatchup) = 10;
  struct Case {
    const char* what;
    bool race;
    uint8_t rank;
    int32_t strength;
  };
  const Case cases[] = {{"no race", false, 0, 4500}, {"the leader", true, 0, 3900}, {"second", true, 1, 3900},
                        {"third", true, 2, 3980},    {"the tenth", true, 9, 4500},  {"the last", true, 15, 4500}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PlayerVehicle* v = Skimmer(40000);  // free of the surface: no thrust
    if (c.race) Race(0, c.rank, *v);
    v->boostTimer = 2000000;
    ControlRecord r{};
    v->DriveSkimmer(32, r);
    EXPECT_NEAR(v->velocity.z, c.strength, 2);
    EXPECT_EQ(v->boostTimer, 2000000 - 32);
    delete v;
    CurrentRaceManager = nullptr;
  }
}

// ---------------------------------------------------------------------------
// Thrust, glide and drag

TEST_F(SkimmerTest, ARaisedNoseFadesTheThrustToNothingAt3072) {
  // y = forward.y x 4096: nose down adds |y| x thrust >> 12; above 2048 it
  // loses (y - 2048) x thrust >> 10; from 3072 on nothing. The push lies
  // along the ground (here the forward axis' horizontal part).
  struct Case {
    int32_t y;
    int32_t push;
  };
  const Case cases[] = {{-1024, 5000}, {0, 4000}, {2048, 4000}, {2560, 2000}, {3072, 0}, {3500, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.y);
    PlayerVehicle* v = Skimmer();
    const float s = float(c.y) / 4096, k = std::sqrt(1 - s * s);
    v->matrix.row[0] = {1, 0, 0};
    v->matrix.row[1] = {0, k, -s};
    v->matrix.row[2] = {0, s, k};
    v->groundNormal = {0, 1, 0};
    v->velocity = {0, 0, 0};
    v->SkimmerThrust(kStep, 4000, 0, 0);
    const double horizontal = std::hypot(double(v->velocity.x), double(v->velocity.z));
    if (c.push == 0) {
      EXPECT_EQ(v->velocity.x, 0);
      EXPECT_EQ(v->velocity.y, 0);
      EXPECT_EQ(v->velocity.z, 0);
    } else {
      EXPECT_NEAR(horizontal, c.push * k, c.push * k * 0.015);
      EXPECT_NEAR(v->velocity.y, 0, 5);
    }
    delete v;
  }
}

TEST_F(SkimmerTest, TheDragCutsSmallSpeedsToNothing) {
  // Level, free of the surface and without thrust: forward and vertical
  // speeds of 8 or less stop, backward ones of 16 or less; larger ones lose
  // their drag (a negative one rounded away from 0 by the shift).
  struct Case {
    ShortVector before, after;
  };
  const Case cases[] = {
      {{0, 0, 8}, {0, 0, 0}}, {{0, 0, 9}, {0, 0, 9}},      {{0, 8, 0}, {0, 0, 0}},        {{0, -8, 0}, {0, 0, 0}},
      {{0, 9, 0}, {0, 9, 0}}, {{0, -9, 0}, {0, -8, 0}},    {{0, 0, -16}, {0, 0, 0}},      {{0, 0, -17}, {0, 0, -16}},
      {{5, 0, 0}, {5, 0, 0}}, {{0, 0, 1000}, {0, 0, 991}}, {{0, 0, -1000}, {0, 0, -961}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.before.x << " " << c.before.y << " " << c.before.z);
    PlayerVehicle* v = Skimmer(40000);
    v->velocity = c.before;
    v->SkimmerThrust(kStep, 0, 0, 1);
    EXPECT_EQ(v->velocity.x, c.after.x);
    EXPECT_EQ(v->velocity.y, c.after.y);
    EXPECT_EQ(v->velocity.z, c.after.z);
    delete v;
  }
}

TEST_F(SkimmerTest, InContactSinkAndSlideBecomeForwardSpeed) {
  // lift = (rate x W) >> 14 = 2499 at full contact: the part of the sink
  // and of the slide each takes off, less a quarter, is added forward.
  struct Case {
    const char* what;
    int32_t wheelsDown;
    ShortVector after;
  };
  const Case cases[] = {
      // dy = -31, dx = 30: 24 + 22 forward; the drags take 1 off the sink.
      {"full contact", kFullContact, {370, -368, 46}},
      {"free of the surface", 0, {400, -399, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PlayerVehicle* v = Skimmer();
    v->velocity = {400, -400, 0};
    v->SkimmerThrust(kStep, 0, c.wheelsDown, 1);
    EXPECT_EQ(v->velocity.x, c.after.x);
    EXPECT_EQ(v->velocity.y, c.after.y);
    EXPECT_EQ(v->velocity.z, c.after.z);
    delete v;
  }
}

TEST_F(SkimmerTest, TheRoadNoiseFollowsTheForwardSpeedAfterTheDrag) {
  // a = l.z x 0.0005, n = trunc(30 (1 - a) + 100 a): period 1000 / n,
  // magnitude 1000 (1 - a) + 1500 a; an n of 0 or below (backward beyond
  // about 828) gives none.
  struct Case {
    int16_t speed;
    int32_t period, magnitude;
  };
  const Case cases[] = {
      {0, 33, 1000},     {1000, 15, 1247},  // 991 after the drag: n = 64
      {-850, 1000, 795},                    // -817 after it: n = 1
      {-900, 0, 0},                         // -865: n = 0
      {-5000, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.speed);
    PlayerVehicle* v = Skimmer(40000);
    v->velocity = {0, 0, c.speed};
    v->SkimmerThrust(kStep, 0, 0, 1);
    EXPECT_EQ(vehicletest::FirstParams(13).period, c.period);
    EXPECT_EQ(vehicletest::FirstParams(13).magnitude, c.magnitude);
    delete v;
  }
}

// ---------------------------------------------------------------------------
// The rest of the frame

TEST_F(SkimmerTest, LowItThrowsSprayOverWaterAndDustOverLand) {
  struct Case {
    const char* what;
    int8_t ground, water;
    int32_t clearance;
    bool particles, wet;
  };
  const Case cases[] = {{"low over land", 4, -20, kLow, true, false},
                        {"low over water", -20, 4, kLow, true, true},
                        {"high over land", 4, -20, 40000, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PutFlatMap(c.ground, c.water);
    world->particles.MergeNew();
    const size_t before = objecttest::Particles(world->particles).size();
    PlayerVehicle* v = Skimmer(c.clearance);
    v->velocity = {300, 0, -200};
    for (int i = 0; i < 10; ++i) {
      ControlRecord r{};
      v->DriveSkimmer(kStep, r);
      // The budget is spent within the frame.
      EXPECT_LE(v->dustStrength, 0);
    }
    std::vector<Particle*> made = objecttest::Particles(world->particles);
    made.resize(made.size() - before);
    EXPECT_EQ(!made.empty(), c.particles);
    for (Particle* p : made) {
      if (c.wet) {
        EXPECT_NE(dynamic_cast<WaterSprite*>(p), nullptr);
        EXPECT_EQ(p->velocity.y, 0);
      } else {
        const auto* dust = dynamic_cast<SpriteParticle*>(p);
        ASSERT_NE(dynamic_cast<BouncingSprite*>(p), nullptr);
        EXPECT_EQ(dust->sprite, &particle_templates::kBouncing[0]);
        EXPECT_GE(p->velocity.y, 128);
        EXPECT_LE(p->velocity.y, 191);
      }
    }
    delete v;
  }
}

TEST_F(SkimmerTest, ItLevelsToTheSurfaceAndHighAboveItNosesDown) {
  // One second without input: low, the pitch and roll rates turn it back
  // to the ground's normal; high, the reference normal leans forward.
  struct Case {
    const char* what;
    int32_t clearance;
    int16_t pitch, roll;  // the start's tilt
    float forwardAbove, forwardBelow, rightBelow;
  };
  const Case cases[] = {
      {"low and level", 8000, 0, 0, -0.001f, 0.001f, 0.001f},
      // From forward.y 0.28 and right.y 0.36 to within a third of either
      // of level (it may swing a little past).
      {"low and tilted", 8000, -3000, 4000, -0.09f, 0.09f, 0.12f},
      {"just into the high band", 0x555 + 0x3000 + 200, 0, 0, -0.001f, 0.001f, 0.001f},
      {"high above", 60000, 0, 0, -1, -0.3f, 0.001f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PlayerVehicle* v = Skimmer(c.clearance);
    v->matrix.RotateX(c.pitch);
    v->matrix.RotateZ(c.roll);
    for (int i = 0; i < 50; ++i) {
      ControlRecord r{};
      v->DriveSkimmer(kStep, r);
    }
    EXPECT_GT(v->matrix.row[2].y, c.forwardAbove);
    EXPECT_LT(v->matrix.row[2].y, c.forwardBelow);
    EXPECT_LT(std::abs(v->matrix.row[0].y), c.rightBelow);
    delete v;
  }
}

TEST_F(SkimmerTest, AFrameBelow32MicrosecondsKeepsItsYaw) {
  // The yaw target divides by dt >> 5: below 32 µs there is none and the
  // yaw state waits for the next frame.
  PlayerVehicle* v = Skimmer();
  ControlRecord r{};
  r.steer = -20000;
  v->DriveSkimmer(kStep, r);
  const std::vector<int32_t> flight(std::begin(v->flight), std::end(v->flight));
  const double heading = Heading(*v);
  ASSERT_NE(heading, 0);
  r = {};
  r.steer = -31;
  v->DriveSkimmer(31, r);
  EXPECT_EQ(std::vector<int32_t>(std::begin(v->flight), std::end(v->flight)), flight);
  EXPECT_NEAR(Heading(*v), heading, 0.5);
  delete v;
}

// ---------------------------------------------------------------------------
// The trail

TEST_F(SkimmerTest, ARemoteCopyLaysItsTrailInTheSkimmerFormOnly) {
  PutTrailTemplate();
  PlayerVehicle* v = Ghost({1000, 500, 1000}, {2000, 0, -1200});
  v->UpdateGhostTrail(kStep);
  Trail* trail = Trail_FromHandle(v->wakeTrail);
  ASSERT_NE(trail, nullptr);
  EXPECT_EQ(trail->owner, v->handle);
  // Seeded at position - velocity / 4, then a velocity / 8 on twice: the
  // newest point at the copy (the oldest loses a little to the shrink).
  ASSERT_EQ(trail->points.size(), 3u);
  const auto at = [&](size_t i) { return trail->points[trail->points.size() - 1 - i].position; };
  EXPECT_TRUE(Same(at(0), {1000, 500, 1000}));
  EXPECT_TRUE(Same(at(1), {750, 500, 1150}));
  EXPECT_NEAR(at(2).x, 500, 8);
  EXPECT_NEAR(at(2).z, 1300, 8);

  // One point a frame, where the copy is.
  for (int i = 1; i <= 5; ++i) {
    const size_t before = trail->points.size();
    v->position = {int16_t(1000 + 300 * i), 500, int16_t(1000 - 180 * i)};
    v->UpdateGhostTrail(kStep);
    ASSERT_EQ(Trail_FromHandle(v->wakeTrail), trail);
    EXPECT_TRUE(Same(trail->points.back().position, v->position));
    EXPECT_LE(trail->points.size(), before + 1);
  }

  // In another form the trail is let go: it fades by itself.
  v->form = kFormBuggy;
  v->UpdateGhostTrail(kStep);
  EXPECT_EQ(v->wakeTrail, NoObjectHandle);
  ASSERT_EQ(Trail_FromHandle(trail->handle), trail);
  EXPECT_EQ(trail->owner, NoObjectHandle);
  v->UpdateGhostTrail(kStep);
  EXPECT_EQ(v->wakeTrail, NoObjectHandle);
  // Back in the skimmer form it starts a new one.
  v->form = kFormSkimmer;
  v->UpdateGhostTrail(kStep);
  Trail* again = Trail_FromHandle(v->wakeTrail);
  ASSERT_NE(again, nullptr);
  EXPECT_NE(again, trail);
  delete v;
}

TEST_F(SkimmerTest, ATrailThatWentIsSeenAsGone) {
  // The trail deletes itself when it runs out while the vehicle still
  // holds its handle: every use finds it gone (a stale pointer would be
  // written through here, which the sanitizer build reports).
  PutTrailTemplate();
  struct Case {
    const char* what;
    int32_t form;
    bool ghost;
    bool remade;
  };
  const Case cases[] = {{"a remote skimmer starts a new one", kFormSkimmer, true, true},
                        {"a remote copy in another form forgets it", kFormTruck, true, false},
                        {"the local skimmer flies on", kFormSkimmer, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PlayerVehicle* v = Ghost({0, 400, 0}, {1600, 0, 0});
    v->UpdateGhostTrail(kStep);
    Trail* trail = Trail_FromHandle(v->wakeTrail);
    ASSERT_NE(trail, nullptr);
    const ObjectHandle gone = v->wakeTrail;
    trail->Kill();
    Objects().PurgeDying();
    ASSERT_EQ(Trail_FromHandle(gone), nullptr);
    v->form = c.form;
    if (c.ghost) {
      v->UpdateGhostTrail(kStep);
    } else {
      v->flags &= ~kFlagGhost;
      ControlRecord r{};
      v->DriveSkimmer(kStep, r);
    }
    Trail* now = Trail_FromHandle(v->wakeTrail);
    EXPECT_EQ(now != nullptr, c.remade);
    if (c.remade) {
      EXPECT_NE(v->wakeTrail, gone);
    }
    if (!c.ghost) {
      // Nor does leaving the form trip over it.
      v->wantedForm = kFormBuggy;
      for (int i = 0; i < 20 && v->form == kFormSkimmer; ++i) {
        ControlRecord r{};
        v->Transform(kStep, r);
      }
      EXPECT_EQ(v->form, kFormBuggy);
      EXPECT_EQ(v->wakeTrail, NoObjectHandle);
    }
    delete v;
  }
}

TEST_F(SkimmerTest, TheLocalSkimmerLaysNoTrailAndLeavingTheFormLetsOneGo) {
  PutTrailTemplate();
  PlayerVehicle* v = Skimmer();
  for (int i = 0; i < 10; ++i) {
    ControlRecord r{};
    r.lift = int32_t(kStep);
    v->DriveSkimmer(kStep, r);
  }
  EXPECT_EQ(v->wakeTrail, NoObjectHandle);
  // One it was given (a copy turned local) follows it, and is let go when
  // it becomes the buggy.
  Trail* trail = Trail_Create(v->handle);
  ASSERT_NE(trail, nullptr);
  v->wakeTrail = trail->handle;
  ControlRecord r{};
  v->DriveSkimmer(kStep, r);
  EXPECT_TRUE(Same(trail->points.back().position, v->position));
  v->wantedForm = kFormBuggy;
  for (int i = 0; i < 20 && v->form == kFormSkimmer; ++i) v->Transform(kStep, r);
  EXPECT_EQ(v->form, kFormBuggy);
  EXPECT_EQ(v->wakeTrail, NoObjectHandle);
  ASSERT_EQ(Trail_FromHandle(trail->handle), trail);
  EXPECT_EQ(trail->owner, NoObjectHandle);
  delete v;
}

}  // namespace
