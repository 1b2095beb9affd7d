// The vehicle's hovercraft and helijet: the hovercraft afloat on its
// cushion with its spray, throttle, climb limit, ball-game boost and road
// noise; the helijet levelling and holding on its cushion, its pitch limit,
// the lift under its ceiling, the braked fall, the tow's extra lift, the
// stick's pitch, its springs and road noise (over the headless device and
// the sample set's effects).
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "game/base/Settings.h"
#include "game/objects/ParticlePool.h"
#include "game/player/PlayerController.h"
#include "game/player/PlayerVehicle.h"
#include "game/player/VehicleParams.h"
#include "kit/Windows/ForceFeedback/ForceFeedback.h"
#include "kit/Windows/Net/Net.h"
#include "platform/Haptics.h"
#include "platform/Headless.h"
#include "support/FeedbackStick.h"
#include "tests/game/objects/ObjectFixture.h"
#include "tests/game/player/VehicleFixture.h"

using namespace vehicleparams;

namespace {

using vehicletest::FirstParams;
using vehicletest::kStep;
constexpr double kPi = 3.14159265358979;

// The nose's pitch in 1/65536 of a turn, nose up positive.
int32_t Pitch(const PlayerVehicle* v) { return int32_t(std::asin(v->matrix.row[2].y) * 32768 / kPi); }

int16_t Degrees(double d) { return int16_t(std::lround(d * 65536 / 360)); }

float Along(const ShortVector& v, const FloatVector& axis) {
  return float(v.x) * axis.x + float(v.y) * axis.y + float(v.z) * axis.z;
}

class FlightTest : public vehicletest::VehicleTest {
 protected:
  static void Hover(PlayerVehicle* v, const ControlRecord& held, int frames = 1) {
    for (int i = 0; i < frames; ++i) {
      ControlRecord r = held;
      v->DriveHovercraft(kStep, r);
    }
  }
  static void Fly(PlayerVehicle* v, const ControlRecord& held, int frames = 1, uint32_t dt = kStep) {
    for (int i = 0; i < frames; ++i) {
      ControlRecord r = held;
      v->DriveHelijet(dt, r);
    }
  }
  static ControlRecord Stick(int32_t x, int32_t y) {
    ControlRecord r{};
    r.analogue = 1;
    r.axisX = x;
    r.axisY = y;
    return r;
  }
};

// ---------------------------------------------------------------------------
// Hovercraft

TEST_F(FlightTest, TheHovercraftFloatsOnTheWaterAndSpraysEveryFrame) {
  PutFlatMap(0, 8);  // ground 0, water 256
  constexpr int32_t kWater = 256;
  PlayerVehicle* v = Vehicle(kFormHovercraft, {0, kWater + 400, 0});
  ASSERT_EQ(v->swims, 1);
  ParticlePool* pool = ParticlePool_Current();
  ASSERT_NE(pool, nullptr);
  int32_t lowest = v->position.y, settledLow = INT32_MAX, settledHigh = INT32_MIN;
  for (int i = 0; i < 250; ++i) {
    const uint32_t before = pool->Count();
    Hover(v, ControlRecord{});
    lowest = std::min<int32_t>(lowest, v->position.y);
    if (i >= 200) {
      settledLow = std::min<int32_t>(settledLow, v->position.y);
      settledHigh = std::max<int32_t>(settledHigh, v->position.y);
    }
    ASSERT_GT(pool->Count(), before) << "frame " << i;
  }
  // It settles on its cushion above the surface, not on the lake's floor.
  EXPECT_GT(lowest, kWater);
  EXPECT_GT(settledLow, kWater);
  EXPECT_LE(settledHigh, kWater + 256);
  EXPECT_LE(settledHigh - settledLow, 4);
  delete v;
}

TEST_F(FlightTest, TheHovercraftsThrustEitherWayIsFullThrottleAndItsVerticalAxisReverses) {
  struct Case {
    const char* what;
    int32_t lift, thrust;
    int sign;
  };
  const Case cases[] = {
      {"thrust up", int32_t(kStep), 0, 1},
      {"thrust down", -int32_t(kStep), 0, 1},
      {"the vertical axis forward", 0, -int32_t(kStep), 1},
      {"the vertical axis back", 0, int32_t(kStep), -1},
  };
  float full = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PlayerVehicle* v = Vehicle(kFormHovercraft, {0, 5000, 0});
    ControlRecord r{};
    r.lift = c.lift;
    r.thrust = c.thrust;
    Hover(v, r);
    const float f = Along(v->velocity, v->matrix.row[2]);
    if (c.sign > 0) {
      EXPECT_GT(f, 30);
      if (full == 0) full = f;
      EXPECT_NEAR(f, full, 1);  // the same full throttle
    } else {
      EXPECT_LT(f, 0);
    }
    EXPECT_EQ(v->engineLoadVolume, 100);
    delete v;
  }
}

TEST_F(FlightTest, TheHovercraftsDriveWeakensOnceItsNoseIsAboveThirtyDegrees) {
  // The forward gain of one full-throttle frame in the air, less the frame
  // without throttle, along the nose as the frame starts (the levelling
  // turns the vehicle only as its motion is integrated, after the drive).
  const auto gain = [this](double degrees, int32_t* y) {
    FloatVector forward{};
    const auto frame = [&](int32_t lift) {
      PlayerVehicle* v = Vehicle(kFormHovercraft, {0, 5000, 0});
      v->RotateX(Degrees(-degrees));
      forward = v->matrix.row[2];
      ControlRecord r{};
      r.lift = lift;
      Hover(v, r);
      const ShortVector out = v->velocity;
      delete v;
      return out;
    };
    const ShortVector driven = frame(int32_t(kStep));
    const ShortVector idle = frame(0);
    *y = int32_t(forward.y * 4096);
    const ShortVector d{int16_t(driven.x - idle.x), int16_t(driven.y - idle.y), int16_t(driven.z - idle.z)};
    return Along(d, forward);
  };
  int32_t y = 0;
  const float level = gain(0, &y);
  ASSERT_GT(level, 60);
  for (double degrees : {20.0, 40.0, 55.0, 70.0, 85.0}) {
    SCOPED_TRACE(degrees);
    const float g = gain(degrees, &y);
    const float expected = y > 2048 ? level * float(4096 - y) / 2048 : level;
    // Within the frame's drag, which takes a unit off each speed and
    // truncates the parts.
    EXPECT_NEAR(g, expected, 3.5);
  }
}

TEST_F(FlightTest, TheHovercraftsJumpIsTheBallGamesBoostAndNothingElsewhere) {
  struct Case {
    const char* what;
    int32_t gameType;  // -1 no session
    std::initializer_list<uint32_t> items;
    int32_t charge;
    bool menu, dashing;
    bool boosts;
  };
  const Case cases[] = {
      {"the ball game's boost", 4, {1, 3}, 2, false, false, true},
      {"outside a session", -1, {1, 3}, 2, false, false, false},
      {"another network game", 0, {1, 3}, 2, false, false, false},
      {"without item 3", 4, {1}, 2, false, false, false},
      {"without a charge", 4, {1, 3}, 0, false, false, false},
      {"with the menu open", 4, {1, 3}, 2, true, false, false},
      {"while a boost runs", 4, {1, 3}, 2, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NetSessionActive = c.gameType >= 0;
    Settings_Word(kSettingGameType) = c.gameType >= 0 ? c.gameType : 0;
    PlayerVehicle* v = Vehicle(kFormHovercraft, {0, 5000, 0});
    Items(c.items);
    player->charge = c.charge;
    player->panels.menuOpen = c.menu;
    if (c.dashing) v->dashTimer = 1000000;
    ControlRecord r{};
    r.lifting = 1;
    v->DriveHovercraft(kStep, r);
    EXPECT_EQ(r.lifting, 0);
    EXPECT_EQ(player->charge, c.boosts ? c.charge - 1 : c.charge);
    // The boost starts at dt + 2 s: a whole 2 s are left after its frame.
    EXPECT_EQ(v->dashTimer, c.boosts ? 2000000 : c.dashing ? 1000000 - int32_t(kStep) : 0);
    if (c.boosts) {
      EXPECT_EQ(v->engineParams, &v->boostBlock);
      EXPECT_EQ(v->boostBlock.forward, 73728);
      EXPECT_EQ(v->boostBlock.reverse, -73728);
      EXPECT_EQ(v->boostBlock.acceleration, 36864);
      EXPECT_EQ(v->boostBlock.braking, 4096);
      // Its top speed falls to the ball game's over the 2 s, then the ball
      // game's own block is back.
      Hover(v, ControlRecord{}, 50);
      EXPECT_EQ(v->boostBlock.forward, 36864 + 36864 * 1000 / 2000);
      Hover(v, ControlRecord{}, 49);
      EXPECT_EQ(v->boostBlock.forward, 36864 + 36864 * 20 / 2000);
      EXPECT_GT(v->dashTimer, 0);
      Hover(v, ControlRecord{});
      EXPECT_EQ(v->dashTimer, 0);
      EXPECT_EQ(v->engineParams, &kEngineHovercraftBall);
    } else if (c.gameType != 4) {
      EXPECT_EQ(v->engineParams, &kEngineHovercraft);
    }
    delete v;
  }
}

TEST_F(FlightTest, AnItemBoostsDashRunsDownInTheHovercraft) {
  // A network game's item boost in the hovercraft runs full throttle for
  // its 2 s and then lets go of it.
  NetSessionActive = 1;
  PlayerVehicle* v = Vehicle(kFormHovercraft, {0, 5000, 0});
  v->StartItemTimers();
  Hover(v, ControlRecord{}, 99);
  EXPECT_GT(v->dashTimer, 0);
  EXPECT_GT(v->engineLoadVolume, 9000);  // the throttle held every frame
  Hover(v, ControlRecord{});
  EXPECT_EQ(v->dashTimer, 0);
  Hover(v, ControlRecord{});
  EXPECT_LT(v->engineLoadVolume, 9000);
  EXPECT_EQ(v->engineParams, &kEngineHovercraft);
  delete v;
}

TEST_F(FlightTest, TheHovercraftsRoadNoiseFollowsItsEngineLoad) {
  struct Case {
    const char* what;
    int32_t load;
    bool throttle;
    int32_t period, magnitude;
  };
  const Case cases[] = {
      {"at rest", 0, false, 58, 500},
      {"at full load", 2500, true, 20, 3000},
      {"beyond full load", 9000, true, 20, 3000},
      {"half way", 1150, true, 1000 / 33, 1750},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PlayerVehicle* v = Vehicle(kFormHovercraft, {0, 5000, 0});
    v->engineLoadVolume = v->engineLoadPitch = c.load;
    ControlRecord r{};
    if (c.throttle) r.lift = int32_t(kStep);
    Hover(v, r);
    EXPECT_EQ(FirstParams(13).period, c.period);
    EXPECT_NEAR(FirstParams(13).magnitude, c.magnitude, 1);
    delete v;
  }
}

// ---------------------------------------------------------------------------
// Helijet

TEST_F(FlightTest, LeftAloneTheHelijetLevelsAndHoldsOnItsCushion) {
  constexpr int32_t kGround = 128;
  PlayerVehicle* v = Vehicle(kFormHelijet, {0, kGround + 300, 0});
  v->RotateX(Degrees(-25));  // nose up
  const int32_t start = Pitch(v);
  // A while without input the nose stays where it is...
  Fly(v, ControlRecord{}, 10);
  EXPECT_NEAR(Pitch(v), start, 8);
  // ...then comes back within 0x666 and stays there.
  Fly(v, ControlRecord{}, 200);
  for (int i = 0; i < 100; ++i) {
    Fly(v, ControlRecord{});
    ASSERT_LE(std::abs(Pitch(v)), 0x666) << "frame " << i;
    // Held on the cushion.
    ASSERT_LT(v->position.y - kGround + 128, 512);
    ASSERT_GT(v->position.y, kGround);
  }
  EXPECT_LE(std::abs(v->velocity.y), 20);
  delete v;
}

TEST_F(FlightTest, TheHelijetsPitchRateFadesPastThirtyDegrees) {
  constexpr int32_t kLimit = 0x1555;
  struct Case {
    const char* what;
    int32_t pitch;  // nose up positive
    int32_t thrust;
    int32_t rate;
  };
  const Case cases[] = {
      {"level, nose up", 0, int32_t(kStep), -0x8000},
      {"level, nose down", 0, -int32_t(kStep), 0x8000},
      {"further up past the limit", kLimit + 0x1000, int32_t(kStep), -0x4000},
      {"far past the limit it stops", kLimit + 0x2000, int32_t(kStep), 0},
      {"further down past the limit", -(kLimit + 0x1000), -int32_t(kStep), 0x4000},
      {"back down from above", kLimit + 0x1000, -int32_t(kStep), 0x8000},
      {"back up from below", -(kLimit + 0x1000), int32_t(kStep), -0x8000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PlayerVehicle* v = Vehicle(kFormHelijet, {0, 5000, 0});
    v->RotateX(int16_t(-c.pitch));
    v->flight[2] = 10937;  // the ramp full
    ControlRecord r{};
    r.thrust = c.thrust;
    Fly(v, r);
    EXPECT_NEAR(v->flight[4], c.rate, 24);
    delete v;
  }
}

TEST_F(FlightTest, TheHelijetsLiftFadesUnderItsCeilingAndGrowsWithATow) {
  // Rolled 30 degrees: the up axis leans along x. A frame's thrust of
  // 20000 / 600 = 33 pushes along it; T x 4/3 with a load on the cable.
  struct Case {
    const char* what;
    int32_t above;
    bool towing;
    int32_t liftFactor1000;  // the share of the lift left, per mille
  };
  const Case cases[] = {
      {"low", 1000, false, 1000},     {"where it starts to fade", 1500, false, 1000},
      {"half way", 2000, false, 500}, {"at the ceiling", 2500, false, 0},
      {"above it", 4000, false, 0},   {"towing", 1000, true, 1000},
  };
  constexpr int32_t kGround = 128;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto frame = [&](int32_t lift) {
      PlayerVehicle* v = Vehicle(kFormHelijet, {0, int16_t(kGround + c.above), 0});
      v->RotateZ(Degrees(30));
      if (c.towing) v->towedObject = v->handle;
      ControlRecord r{};
      r.lift = lift;
      v->HelijetThrust(kStep, r);
      const ShortVector out = v->velocity;
      const FloatVector up = v->matrix.row[1];
      delete v;
      return std::pair{out, up};
    };
    const auto [pushed, up] = frame(int32_t(kStep));
    const auto [idle, unused] = frame(0);
    // Within the truncations and the idle frame's drag on its fall.
    const double t = c.towing ? 44 : 33;
    EXPECT_NEAR(pushed.x - idle.x, t * up.x, 2);
    EXPECT_NEAR(pushed.z - idle.z, t * up.z, 2);
    EXPECT_NEAR(pushed.y - idle.y, t * up.y * c.liftFactor1000 / 1000, 2);
  }
}

TEST_F(FlightTest, TheHelijetsDragSlowsItWithoutPinningAStillPart) {
  // Rolled and turned, climbing and moving along z but not x: the push
  // along the tilted up axis builds a speed along x too, which the drag of
  // the other parts does not hold at 0.
  PlayerVehicle* v = Vehicle(kFormHelijet, {0, 1000, 0});
  v->RotateWorldY(Degrees(60));
  v->RotateZ(Degrees(45));
  v->velocity = {0, 400, -300};
  const FloatVector up = v->matrix.row[1];
  ASSERT_LT(up.x, -0.2f);
  ControlRecord r{};
  r.lift = int32_t(kStep);
  for (int i = 0; i < 40; ++i) v->HelijetThrust(kStep, r);
  EXPECT_LT(v->velocity.x, -30);
  // Left alone high up, the speed along the ground fades.
  v->position.y = 20000;
  const auto across = [v] { return std::hypot(double(v->velocity.x), double(v->velocity.z)); };
  const double moving = across();
  ControlRecord none{};
  for (int i = 0; i < 400; ++i) v->HelijetThrust(kStep, none);
  EXPECT_LT(across(), moving / 2);
  delete v;
}

TEST_F(FlightTest, TheHelijetsFallIsBrakedTo384) {
  struct Case {
    const char* what;
    int16_t from;
    bool towing;
  };
  const Case cases[] = {
      {"from a standstill", 0, false},
      {"from a fast fall", -1000, false},
      {"towing, from a fast fall", -1000, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PlayerVehicle* v = Vehicle(kFormHelijet, {0, 25000, 0});
    if (c.towing) v->towedObject = v->handle;
    v->velocity = {0, c.from, 0};
    int32_t fastest = -c.from;
    for (int i = 0; i < 300; ++i) {
      ControlRecord r{};
      v->HelijetThrust(kStep, r);
      if (i > 0) {
        ASSERT_LE(-v->velocity.y, std::max(fastest, 384)) << "frame " << i;
      }
      fastest = std::max<int32_t>(fastest, -v->velocity.y);
    }
    EXPECT_NEAR(v->velocity.y, -384, 8);
    delete v;
  }
}

TEST_F(FlightTest, TheHelijetHoldsTheSticksPitch) {
  struct Case {
    const char* what;
    int32_t axisY;
    int32_t pitch;
  };
  const Case cases[] = {
      {"full stick forward, about 37.5 degrees down", 65536, -6827},
      {"full stick back", -65536, 6827},
      {"half way forward", 6000 + 29768, -3414},
      {"within the dead zone", 5999, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PlayerVehicle* v = Vehicle(kFormHelijet, {0, 20000, 0});
    Fly(v, Stick(0, c.axisY), 150);
    // The levelling's last steps are below the sine table's: it stops
    // within about 50 of its target.
    EXPECT_NEAR(Pitch(v), c.pitch, 56);
    EXPECT_EQ(v->flight[1], c.axisY == 5999 ? 0x7FFF : int32_t(kStep >> 10));
    delete v;
  }
  // Let go, the nose comes back within 0x666.
  PlayerVehicle* v = Vehicle(kFormHelijet, {0, 20000, 0});
  Fly(v, Stick(0, 65536), 150);
  Fly(v, ControlRecord{}, 250);
  EXPECT_LE(std::abs(Pitch(v)), 0x666);
  delete v;
}

TEST_F(FlightTest, TheHelijetsYawRampsToItsTargetAndAFrameBelow32MicrosecondsAimsNoTurn) {
  struct Case {
    const char* what;
    uint32_t dt;
    int32_t yawBefore, yawAfter;
  };
  // Held left for the frame: w = dt; the target w x 682 / rate, a tenth of
  // it after the first frame's ramp (rate of 6250).
  const Case cases[] = {
      {"a frame of 20 ms", kStep, 0, int32_t(int64_t(625) * (int64_t(kStep) * 682 / 625) / 6250)},
      {"a frame of 16 µs", 16, 1000, 1000},
      {"a frame of 31 µs", 31, -500, -500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PlayerVehicle* v = Vehicle(kFormHelijet, {0, 20000, 0});
    v->flight[5] = c.yawBefore;
    ControlRecord r{};
    r.steer = int32_t(c.dt);
    Fly(v, r, 1, c.dt);
    EXPECT_EQ(v->flight[5], c.yawAfter);
    delete v;
  }
}

TEST_F(FlightTest, TheHelijetsStickFollowsItsVerticalSpeedAndItsRoadNoiseItsLoad) {
  struct Case {
    const char* what;
    int16_t vy;
  };
  for (const Case& c : {Case{"rising", 300}, Case{"falling", -300}, Case{"still", 0}}) {
    SCOPED_TRACE(c.what);
    PlayerVehicle* v = Vehicle(kFormHelijet, {0, 20000, 0});
    v->velocity = {0, c.vy, 0};
    Fly(v, ControlRecord{});
    ShortVector local;
    v->MulShortVector(local, v->velocity);
    const int32_t centre = -(local.y / 10) * (local.y >= 0 ? 100 : 200);
    EXPECT_EQ(FirstParams(1).positiveSaturation, 7500);
    EXPECT_EQ(FirstParams(1).centreY, centre);
    delete v;
  }
  struct Noise {
    const char* what;
    int32_t load;
    bool thrust;
    int32_t period, magnitude;
  };
  const Noise noises[] = {
      {"idle", 0, false, 33, 500},
      {"full load", 2500, true, 11, 2500},
  };
  for (const Noise& n : noises) {
    SCOPED_TRACE(n.what);
    PlayerVehicle* v = Vehicle(kFormHelijet, {0, 1000, 0});
    v->engineLoadVolume = v->engineLoadPitch = n.load;
    ControlRecord r{};
    if (n.thrust) r.lift = int32_t(kStep);
    Fly(v, r);
    EXPECT_EQ(FirstParams(13).period, n.period);
    EXPECT_NEAR(FirstParams(13).magnitude, n.magnitude, 1);
    delete v;
  }
}

}  // namespace
