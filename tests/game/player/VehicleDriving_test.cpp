// The vehicle's forms and its driving on four wheels, on flat and sloped
// ground: which form a request gives, the transformation and each form's
// set-up, the engine sound, the steering and throttle steps, the
// suspension, slip, gears, hops and dashes, the skid, the wading and the
// wheel's force feedback (over the headless device and the sample set's
// effects).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "SampleVehicle.h"
#include "game/base/Settings.h"
#include "game/landscape/LandscapeCollide.h"
#include "game/landscape/Map.h"
#include "game/machines/ArenaGames.h"
#include "game/objects/WorldServices.h"
#include "game/player/PlayerController.h"
#include "game/player/PlayerVehicle.h"
#include "game/player/VehicleParams.h"
#include "kit/Windows/ForceFeedback/ForceFeedback.h"
#include "kit/Windows/Net/Net.h"
#include "platform/Haptics.h"
#include "platform/Headless.h"
#include "tests/game/player/VehicleFixture.h"

using namespace vehicleparams;
using vehicletest::FirstParams;

namespace {

using vehicletest::FirstParams;
using vehicletest::kStep;
constexpr int16_t kGround = 128;  // the flat map's ground
// The height above the ground at which the buggy rests on its springs.
constexpr int16_t kRest = 140;

// What the test's level says of itself.
uint32_t TestLevel = 0;
uint32_t TestLevelFlags = 0;
std::vector<uint32_t> CameraPresets;

class DrivingTest : public vehicletest::VehicleTest {
 protected:
  void SetUp() override {
    VehicleTest::SetUp();
    if (HasFatalFailure()) return;
    TestLevel = TestLevelFlags = 0;
    CameraPresets.clear();
    PlayerWorld.loadedLevel = [] { return TestLevel; };
    PlayerWorld.levelHasFlag = [](uint32_t bits) { return (TestLevelFlags & bits) != 0; };
    PlayerWorld.cameraPreset = [](uint32_t index) { CameraPresets.push_back(index); };
    player->panels.boxesHidden = 0;
    player->SetItemBit(1);
  }

  // Vertex heights rising along x by one height byte (32) a vertex (128):
  // a slope of a quarter, x from 0 to 12800.
  void PutSlopedMap() {
    PutFlatMap(0, -20);
    std::vector<uint8_t>& map = Table(ResourceTable::Map).Record(0);
    for (uint32_t i = 0; i < 512; ++i)
      for (uint32_t j = 0; j < 512; ++j) LandscapeMap_SetVertex(map.data(), i, j, uint16_t(std::min<uint32_t>(i, 100)));
  }
  void PutText(int32_t id, const std::string& text) {
    Table(ResourceTable::Text).Put(id, std::vector<uint8_t>(text.begin(), text.end() + 1));
  }
  // A vehicle resting on its springs at the origin unless placed.
  using VehicleTest::Vehicle;
  PlayerVehicle* Vehicle(int32_t form) { return VehicleTest::Vehicle(form, {0, kGround + kRest, 0}); }
  // Frames of driving with the record as the controls leave it each frame.
  static void Drive(PlayerVehicle* v, const ControlRecord& held, int frames = 1) {
    for (int i = 0; i < frames; ++i) {
      ControlRecord r = held;
      v->DriveWheeled(kStep, r);
    }
  }
  static int32_t Forward(const PlayerVehicle* v) {
    const FloatVector& f = v->matrix.row[2];
    return int32_t(float(v->velocity.x) * f.x + float(v->velocity.y) * f.y + float(v->velocity.z) * f.z);
  }
};

// ---------------------------------------------------------------------------
// Forms

TEST_F(DrivingTest, AFormRequestFollowsTheItemsAndTheLevelsRules) {
  PutText(362, "No flying here");
  PutText(340, "Stay on the ground");
  struct Case {
    const char* what;
    int32_t from, request;
    std::initializer_list<uint32_t> items;
    uint32_t level, levelFlags;
    int32_t session;  // the game type of a session, -1 none
    bool statusOpen, withPlayer;
    int32_t wanted;
    const char* said;
  };
  const Case cases[] = {
      {"the skimmer without its item", 1, 5, {1}, 0, 0, -1, false, true, 1, ""},
      {"the next form from the skimmer", 5, -1, {1, 166}, 0, 0, -1, false, true, 1, ""},
      {"the truck without item 2 climbs to the buggy", 3, 2, {1}, 0, 0, -1, false, true, 1, ""},
      {"the search climbs to a form held", 1, 2, {1, 167}, 0, 0, -1, false, true, 3, ""},
      {"the search past the skimmer gives the buggy, held or not", 3, 4, {}, 0, 0, -1, false, true, 1, ""},
      {"a request above five keeps the wanted form", 2, 7, {2}, 0, 0, -1, false, true, 2, ""},
      {"level 19 grounds the helijet", 1, 4, {1, 165}, 19, 0, -1, false, true, 1, "No flying here"},
      {"level 19 grounds the hovercraft", 1, 3, {1, 167}, 19, 0, -1, false, true, 1, "No flying here"},
      {"level 19 lets item 41 fly", 1, 4, {1, 165, 41}, 19, 0, -1, false, true, 4, ""},
      {"level 19's rule is skipped when the search ends past the skimmer", 1, 4, {1}, 19, 0, -1, false, true, 1, ""},
      {"flag 0x400 keeps the hovercraft", 1, 3, {1, 167}, 0, 0x400, -1, false, true, 3, ""},
      {"flag 0x400 grounds the skimmer", 1, 5, {1, 166}, 0, 0x400, -1, false, true, 1, "Stay on the ground"},
      {"a session of game type 0 changes nothing", 1, 2, {1, 2}, 0, 0, 0, false, true, 1, ""},
      {"a session of game type 1 takes it", 1, 2, {1, 2}, 0, 0, 1, false, true, 2, ""},
      {"the open status view refuses it", 1, 2, {1, 2}, 0, 0, -1, true, true, 1, ""},
      {"without a player nothing changes", 1, 2, {1, 2}, 0, 0, -1, false, false, 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PlayerVehicle* v = Vehicle(c.from);
    Items(c.items);
    TestLevel = c.level;
    TestLevelFlags = c.levelFlags;
    NetSessionActive = c.session >= 0;
    Settings_Word(kSettingGameType) = std::max(c.session, 0);
    v->statusViewOpen = c.statusOpen;
    player->panels.lastText.clear();
    ControlRecord r{};
    r.vehicleForm = c.request;
    v->TakeFormRequest(r, c.withPlayer ? player : nullptr);
    EXPECT_EQ(v->wantedForm, c.wanted);
    EXPECT_EQ(player->panels.lastText, c.said);
    // Refused or not, the request is spent and the status view closes.
    EXPECT_EQ(r.vehicleForm, 0);
    EXPECT_EQ(v->statusViewOpen, 0);
    delete v;
  }
}

TEST_F(DrivingTest, AVehicleStandsInItsFirstFormFullyFormedWithTheFormsFeedback) {
  struct Case {
    int32_t form;
    const char* mode;
    int32_t xSpring, ySpring;
  };
  const Case cases[] = {{kFormBuggy, "BuggyMode/0", 100, 100},
                        {kFormTruck, "TruckMode/0", 100, 100},
                        {kFormHovercraft, "HoverMode/0", 20, 50},
                        {kFormHelijet, "HeliMode/0", 50, 30},
                        {kFormSkimmer, "SkimmerMode/0", 100, 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.form);
    ForceFeedback_StopAll();
    ForceFeedback_Play(14, kForceFeedbackDefaultIterations);
    PlayerVehicle* v = Vehicle(c.form);
    EXPECT_EQ(v->form, c.form);
    EXPECT_EQ(v->previousForm, kFormNone);
    EXPECT_EQ(v->transformProgress, kFullyFormed);
    // The death effect stops; the form's mode and the road noise play.
    const std::vector<std::string> playing = platform::headless::HapticsPlaying();
    EXPECT_EQ(std::count(playing.begin(), playing.end(), "DeathExplosion/0"), 0);
    EXPECT_EQ(std::count(playing.begin(), playing.end(), c.mode), 1);
    EXPECT_EQ(std::count(playing.begin(), playing.end(), "RoadNoise/0"), 1);
    EXPECT_EQ(FirstParams(0).positiveSaturation, c.xSpring * 100);
    EXPECT_EQ(FirstParams(1).positiveSaturation, c.ySpring * 100);
    EXPECT_EQ(FirstParams(0).centreX, 0);
    EXPECT_EQ(v->swims, c.form == kFormHovercraft || c.form == kFormSkimmer);
    EXPECT_EQ(v->mass, c.form == kFormTruck ? 800 : 400);
    delete v;
  }
  PlayerVehicle* buggy = Vehicle(kFormBuggy);
  EXPECT_EQ(buggy->gear, kGearNeutral);
  EXPECT_EQ(buggy->engineParams, &kEngineBuggy);
  EXPECT_EQ(buggy->contactParams, &kContactBuggy);
  EXPECT_EQ(buggy->engineLoadVolume, 2000);
  PlayerVehicle* helijet = Vehicle(kFormHelijet);
  EXPECT_EQ(helijet->flight[1], 0x7FFF);
  PlayerVehicle* skimmer = Vehicle(kFormSkimmer);
  EXPECT_EQ(skimmer->contactParams, &kContactSkimmer);
  EXPECT_EQ(CameraPresets.back(), 1u);  // the skimmer's far view
  // A truck of a template heavier than half the mass field is as heavy as
  // the field holds, not light.
  EXPECT_EQ(Vehicle(kFormTruck, {0, 300, 0}, 40000)->mass, 65535);
  // The network variants in a session, the race's in game type 3.
  NetSessionActive = 1;
  EXPECT_EQ(Vehicle(kFormTruck)->engineParams, &kEngineTruckNetwork);
  EXPECT_EQ(Vehicle(kFormBuggy)->engineParams, &kEngineBuggyNetwork);
  Settings_Word(kSettingGameType) = 3;
  PlayerVehicle* racer = Vehicle(kFormBuggy);
  EXPECT_EQ(racer->engineParams, &kEngineBuggyRace);
  EXPECT_EQ(racer->slipParams, &kSlipBuggyRace);
  Settings_Word(kSettingGameType) = 4;
  EXPECT_EQ(Vehicle(kFormHovercraft)->engineParams, &kEngineHovercraftBall);
}

TEST_F(DrivingTest, BetweenBuggyAndTruckTheSwapComesEarlyAndTheTruckGrowsFromThere) {
  PlayerVehicle* v = Vehicle(kFormBuggy);
  Items({1, 2});
  v->steerTarget = 1000;
  CameraPresets.clear();
  ControlRecord r{};
  r.vehicleForm = kFormTruck;
  v->TakeFormRequest(r, player);
  ASSERT_EQ(v->wantedForm, kFormTruck);
  // A quarter of the frame off the progress each frame: below 0xC000 on
  // the fourth, 80 ms after the request.
  for (int frame = 1; frame <= 3; ++frame) {
    v->Transform(kStep, r);
    EXPECT_EQ(v->form, kFormBuggy);
    EXPECT_EQ(v->transformProgress, 65535 - 5000 * frame);
  }
  v->Transform(kStep, r);
  EXPECT_EQ(v->form, kFormTruck);
  EXPECT_EQ(v->previousForm, kFormBuggy);
  EXPECT_EQ(v->transformProgress, 45535);
  EXPECT_EQ(v->mass, 800);
  EXPECT_EQ(v->steerParams, &kSteerTruck);
  EXPECT_EQ(v->steerTarget, 1000);  // the steering carries over between wheeled forms
  v->Transform(kStep, r);
  EXPECT_EQ(v->transformProgress, 45535 + 1666);
  for (int frame = 0; frame < 20; ++frame) v->Transform(kStep, r);
  EXPECT_EQ(v->transformProgress, kFullyFormed);
  EXPECT_TRUE(CameraPresets.empty());  // no full swap was made
}

TEST_F(DrivingTest, AFullTransformationShrinksSwapsAndGrows) {
  PlayerVehicle* v = Vehicle(kFormBuggy);
  Items({1, 167});
  v->steerTarget = 1000;
  CameraPresets.clear();
  v->mass = 123;
  ControlRecord r{};
  r.vehicleForm = kFormHovercraft;
  v->TakeFormRequest(r, player);
  int frames = 0;
  while (v->form == kFormBuggy && frames < 100) {
    r.flag4 = 1;
    r.lifting = 1;
    v->Transform(kStep, r);
    ++frames;
    EXPECT_EQ(r.flag4, 0);  // no status view while shrinking
  }
  // 65535 shrinks by 5000 a frame to 535, and the next frame swaps.
  EXPECT_EQ(frames, 14);
  EXPECT_EQ(v->form, kFormHovercraft);
  EXPECT_EQ(v->previousForm, kFormBuggy);
  EXPECT_EQ(v->transformProgress, 0);
  EXPECT_EQ(v->mass, 400);
  EXPECT_EQ(r.lifting, 0);
  EXPECT_TRUE(v->flags & (1u << 8));
  EXPECT_EQ(CameraPresets, std::vector<uint32_t>{0});
  EXPECT_EQ(v->steerTarget, 0);
  // Growing: a twelfth of the frame a frame.
  frames = 0;
  while (v->transformProgress < kFullyFormed && frames < 100) {
    v->Transform(kStep, r);
    ++frames;
  }
  EXPECT_EQ(frames, 40);
}

TEST_F(DrivingTest, TheEngineSoundEasesTowardsItsLoad) {
  struct Case {
    int32_t form, load, volume, pitch;
  };
  // 0 gives the least, 256 half way, a large load nearly the most.
  const Case cases[] = {
      {kFormBuggy, 0, 128 * 256, 96 * 256},        {kFormBuggy, 256, 179 * 256, 112 * 256},
      {kFormBuggy, 1000000, 230 * 256, 128 * 256}, {kFormTruck, 256, 179 * 256, 87 * 256},
      {kFormBuggy, -500, 128 * 256, 96 * 256},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.load);
    PlayerVehicle* v = Vehicle(c.form);
    v->engineVolume = 0;
    v->engineLoadVolume = v->engineLoadPitch = c.load;
    v->UpdateEngineSound();
    EXPECT_EQ(v->engineVolume, c.volume >> 2);  // a quarter of the way a frame
    for (int i = 0; i < 60; ++i) v->UpdateEngineSound();
    EXPECT_NEAR(v->engineVolume, c.volume, 3);
    EXPECT_NEAR(v->enginePitch, c.pitch, 3);
    delete v;
  }
}

TEST_F(DrivingTest, BetweenFormsTheVehicleSettlesOnItsSpringsOrKeepsItsHeight) {
  // With a contact block: the springs and the whole motion, gravity too.
  PlayerVehicle* v = Vehicle(kFormBuggy, {0, kGround + 1000, 0});
  v->MoveWhileTransforming(kStep);
  EXPECT_EQ(v->velocity.y, -18);  // a frame's gravity, less its drag
  for (int i = 0; i < 300; ++i) v->MoveWhileTransforming(kStep);
  // On its springs: above the floor they push out to, below their top.
  EXPECT_GE(v->position.y, kGround + 1352 / 16);
  EXPECT_LE(v->position.y, kGround + 3156 / 16);
  // Without one (a form that has none yet): between 128 and 15128 above
  // the ground, nothing else.
  struct Case {
    int32_t above, expected;
  };
  const Case cases[] = {{50, 128}, {500, 500}, {20000, 15128}};
  for (const Case& c : cases) {
    v->contactParams = nullptr;
    v->position.y = int16_t(kGround + c.above);
    v->velocity = {0, -300, 0};
    v->MoveWhileTransforming(kStep);
    EXPECT_EQ(v->position.y, kGround + c.expected) << c.above;
    EXPECT_EQ(v->velocity.y, -300);
  }
}

// ---------------------------------------------------------------------------
// Steering and throttle

TEST_F(DrivingTest, TheDigitalSteeringStepsBySpeedHoldAndBrake) {
  PlayerVehicle* v = Vehicle(kFormBuggy);
  struct Case {
    const char* what;
    int32_t target, hold;
    int32_t steer, lift, thrust;
    uint8_t brake;
    int32_t speed;
    int32_t expected, expectedHold;
  };
  // Rate 625: a step of 1562 at a standstill.
  const Case cases[] = {
      {"held one way from the centre", 0, 0, 1, 0, 0, 0, 0, -1562, 625},
      {"turning back from the other side lands on 0", 5000, 0, 1, 0, 0, 0, 0, 0, 625},
      {"turning back past 0 in one step", 3000, 0, 1, 0, 0, 0, 0, -124, 625},
      {"held the other way to the end", 81000, 0, -1, 0, 0, 0, 0, 81920, 625},
      {"fast: the step shrinks", 0, 0, 1, 0, 0, 0, 1000, -547, 625},
      {"held long: as at a standstill", 0, 40960, 1, 0, 0, 0, 1000, -1562, 41585},
      {"held half as long", 0, 24576, 1, 0, 0, 0, 1000, -800, 25201},
      {"the brake byte (fast turn) steers at eight times the rate", 0, 0, 1, 0, 0, 2, 1000, -5000, 625},
      {"released: back four steps", 81920, 700, 0, 0, 0, 0, 0, 75672, 0},
      {"released fast: four small steps", -10000, 0, 0, 0, 0, 0, 1000, -7812, 0},
      {"released braking: four whole steps", -10000, 0, 0, 0, 5, 0, 1000, -3752, 0},
      {"the hovercraft's call steps by the rate", 0, 0, 1, 0, 0, 0, -1, -625, 625},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    v->steerTarget = c.target;
    v->steerHold = c.hold;
    ControlRecord r{};
    r.steer = c.steer;
    r.lift = c.lift;
    r.thrust = c.thrust;
    r.hold = c.brake;
    v->UpdateSteering(625, r, c.speed);
    EXPECT_EQ(v->steerTarget, c.expected);
    EXPECT_EQ(v->steer, c.expected);
    EXPECT_EQ(v->steerHold, c.expectedHold);
  }
  // Full lock comes back to the centre in 14 frames once the key is let go.
  v->steerTarget = 81920;
  int frames = 0;
  for (ControlRecord r{}; v->steerTarget != 0 && frames < 50; ++frames) v->UpdateSteering(625, r, 0);
  EXPECT_EQ(frames, 14);
}

TEST_F(DrivingTest, TheStickSteersAndThrottles) {
  PlayerVehicle* v = Vehicle(kFormBuggy);
  struct Throttle {
    int32_t axis3, axisY, expected;
  };
  const Throttle throttles[] = {
      {0, 0, 0},
      {7200, 10800, 0},
      {65536, 0, 65535},
      {-65536, 0, -65535},
      {0, 65536, 65535},
      {-20000, 0, 0},
      {-40000, 0, -27285},
      {20000, 20000, 25394},
      {INT32_MAX, 0, 65535},
      {INT32_MIN, 0, -65535},  // the third axis is not clamped by the controls
  };
  for (const Throttle& c : throttles) {
    ControlRecord r{};
    r.axis3 = c.axis3;
    r.axisY = c.axisY;
    EXPECT_EQ(v->AnalogThrottle(r), c.expected) << c.axis3 << ", " << c.axisY;
  }
  struct Steer {
    int32_t h, hold, steer, expected, expectedHold;
  };
  const Steer steers[] = {
      {5999, 300, 100, 100, 0},           {65536, 0, 0, 41738, 19}, {-65536, 500, 0, -61440, 500},
      {-65536, 500, -30000, -81920, 500}, {30000, 200, 0, 5910, 0}, {48000, 0, 1000, 13374, 0},
  };
  for (const Steer& c : steers) {
    v->stickHold = c.hold;
    v->steer = c.steer;
    ControlRecord r{};
    r.axisX = c.h;
    v->AnalogSteering(625, r);
    EXPECT_EQ(v->steer, c.expected) << c.h;
    EXPECT_EQ(v->stickHold, c.expectedHold) << c.h;
  }
}

TEST_F(DrivingTest, TheFrontWheelsEaseTowardsTheSteeringWithoutPassingIt) {
  PlayerVehicle* v = Vehicle(kFormBuggy);
  struct Case {
    int32_t steer, wheel;
    uint32_t dt;
    int32_t expected;
  };
  const Case cases[] = {
      {81920, 0, 20000, 7500},
      {-1000, 0, 20000, -1000},
      {0, 0, 20000, 0},
      {-81920, 81920, 20000, 81920 - 12500 - 1250},
      {81920, -81920, 4000000, 81920},  // a long frame: the product needs 64 bits
  };
  for (const Case& c : cases) {
    v->steer = c.steer;
    v->wheelSteer = c.wheel;
    v->EaseWheelSteer(c.dt);
    EXPECT_EQ(v->wheelSteer, c.expected) << c.steer << " from " << c.wheel;
  }
}

// ---------------------------------------------------------------------------
// The ground

TEST_F(DrivingTest, TheWheelsFeelTheGroundUnderThemAndAhead) {
  PlayerVehicle* v = Vehicle(kFormBuggy);
  FloatVector n;
  EXPECT_EQ(v->SampleGround(n, 1), kGround);
  EXPECT_FLOAT_EQ(n.y, 1.0f);
  EXPECT_FLOAT_EQ(n.x, 0.0f);
  PutSlopedMap();
  v->position = {5120, 1400, 0};  // on the slope, 1280 below
  EXPECT_NEAR(v->SampleGround(n, 1), 1280, 1);
  EXPECT_NEAR(n.x, -0.2425f, 0.002f);
  EXPECT_NEAR(n.y, 0.9701f, 0.002f);
  EXPECT_NEAR(n.z, 0.0f, 0.01f);  // the heights are whole units
  // Uphill at 400 the front wheels feel the ground 100 ahead, 25 higher:
  // the skimmer's mode counts it in the mean, the wheels' does not.
  v->velocity = {400, 0, 0};
  EXPECT_NEAR(v->SampleGround(n, 1), 1280, 1);
  EXPECT_NEAR(v->SampleGround(n, 2), 1292, 1);
  EXPECT_NEAR(n.y, 0.9701f, 0.002f);
  // Turned upside down, the normal still points up.
  v->velocity = {0, 0, 0};
  v->matrix.row[0] = {-1, 0, 0};
  v->matrix.row[1] = {0, -1, 0};
  EXPECT_NEAR(v->SampleGround(n, 1), 1280, 1);
  EXPECT_GT(n.y, 0.96f);
}

TEST_F(DrivingTest, TheSuspensionPushesByTheClearance) {
  struct Case {
    int16_t above, vy;
    int32_t clearance, strength, support, wheelsDown;
    int16_t y, vyAfter;
  };
  // The buggy's block at scale 256: 16 clearance units a world unit.
  const Case cases[] = {
      {400, 0, 6400, 0, 0, 0, 528, 0},                  // clear of the ground
      {300, 0, 4800, 19051, 0, 0, 428, 0},              // above the springs
      {150, 0, 2400, 42515, 964, 65535, 278, 18},       // on the springs
      {150, 100, 2400, 42515, 693, 65535, 278, 113},    // rising: less push
      {150, -100, 2400, 42515, 1340, 65535, 278, -75},  // falling: more
      {50, -300, 1352, 65535, 1360, 65535, 212, 25},    // through: out, and no speed into the ground
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.above);
    PlayerVehicle* v = Vehicle(kFormBuggy, {0, int16_t(kGround + c.above), 0});
    v->velocity = {0, c.vy, 0};
    GroundContact result{};
    FloatVector normal;
    EXPECT_EQ(v->GroundContact(result, kContactBuggy, 625, normal), c.clearance);
    EXPECT_EQ(result.traction, c.strength);
    EXPECT_EQ(result.support, c.support);
    EXPECT_EQ(result.drive, c.wheelsDown);
    EXPECT_EQ(v->position.y, c.y);
    EXPECT_EQ(v->velocity.y, c.vyAfter);
    delete v;
  }
}

TEST_F(DrivingTest, SlipTakesTheSideSpeedWithinTheGripAndSlidesBeyondIt) {
  PlayerVehicle* v = Vehicle(kFormBuggy);
  struct Case {
    int32_t grip;
    ShortVector velocity;
    bool brake;
    int32_t removed;
    ShortVector after;
  };
  // The buggy's block at rate 625 and full grip: 108 held, 18 a frame beyond.
  const Case cases[] = {
      {65535, {100, 0, 300}, false, 100, {0, 0, 300}},
      {65535, {300, 0, 300}, false, 18, {282, 0, 300}},
      {65535, {-300, 5, 300}, false, -18, {-282, 5, 300}},
      {65535, {100, 0, 4}, true, 100, {0, 0, 0}},
      {65535, {3, 0, 200}, true, 3, {0, 0, 182}},
      {0, {1, 0, -200}, false, 0, {0, 0, -200}},
      {0, {4, 0, -3}, true, 0, {0, 0, 0}},
      {0, {2, 0, -3}, false, 0, {2, 0, -3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.velocity.x);
    v->velocity = c.velocity;
    EXPECT_EQ(v->ApplySlip(c.grip, 625, kSlipBuggy, c.brake), c.removed);
    EXPECT_EQ(v->velocity.x, c.after.x);
    EXPECT_EQ(v->velocity.y, c.after.y);
    EXPECT_EQ(v->velocity.z, c.after.z);
  }
}

// ---------------------------------------------------------------------------
// Driving

TEST_F(DrivingTest, GearsShiftOneStepAQuarterSecondApart) {
  PlayerVehicle* v = Vehicle(kFormBuggy, {0, 5000, 0});  // in the air
  v->gear = kGearReverse;
  ControlRecord forward{};
  forward.thrust = -int32_t(kStep);
  std::vector<int> shifts;
  for (int frame = 0; frame < 20; ++frame) {
    const int32_t before = v->gear;
    v->velocity = {0, 0, 0};
    Drive(v, forward);
    if (v->gear != before) shifts.push_back(frame);
  }
  EXPECT_EQ(shifts, (std::vector<int>{0, 13}));
  EXPECT_EQ(v->gear, kGearDrive);
  // Let go, rolling against the gear faster than 64: neutral.
  struct Case {
    int32_t gear;
    int16_t vz;
    int32_t after;
  };
  const Case rolls[] = {{kGearDrive, -65, kGearNeutral},
                        {kGearDrive, -64, kGearDrive},
                        {kGearReverse, 65, kGearNeutral},
                        {kGearReverse, 64, kGearReverse}};
  for (const Case& c : rolls) {
    v->gear = c.gear;
    v->gearTimer = 1234;
    v->velocity = {0, 0, c.vz};
    Drive(v, ControlRecord{});
    EXPECT_EQ(v->gear, c.after) << c.gear << " at " << c.vz;
    EXPECT_EQ(v->gearTimer, 0);
  }
  // Nobody driving: the idle update's record holds only the neutral button.
  ControlRecord idle{};
  idle.menuOpen = 1;
  v->gear = kGearDrive;
  v->velocity = {0, 0, 300};
  Drive(v, idle);
  EXPECT_EQ(v->gear, kGearNeutral);
  EXPECT_EQ(v->ghostEffects & 4, 0);
}

TEST_F(DrivingTest, SteeringHardOverAtAStandstillTurnsOnTheSpot) {
  struct Case {
    int32_t gear, after;
  };
  // The turn throttles at 75, which shifts a standing vehicle into drive;
  // reverse stays.
  const Case cases[] = {{kGearNeutral, kGearDrive}, {kGearDrive, kGearDrive}, {kGearReverse, kGearReverse}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gear);
    PlayerVehicle* v = Vehicle(kFormBuggy);
    v->gear = c.gear;
    ControlRecord left{};
    left.steer = int32_t(kStep);
    Drive(v, left, 3);
    EXPECT_EQ(v->gear, c.gear);  // 4686 is not yet hard over
    const int32_t angle = v->wheelAngle;
    Drive(v, left, 2);
    EXPECT_EQ(v->gear, c.after);
    if (c.gear != kGearReverse) {
      EXPECT_NE(v->wheelAngle, angle);  // the wheels turn with it
    }
    delete v;
  }
}

TEST_F(DrivingTest, TheJumpButtonHopsOrDashes) {
  struct Case {
    const char* what;
    int32_t form;
    std::initializer_list<uint32_t> items;
    int32_t charge;
    bool menu, dashing, analogue;
    int32_t thrust, steer, axisX, axisY;
    int32_t chargeAfter, dashAfter;
    uint8_t hop;
    int32_t sideways;  // the hop's direction d
  };
  const Case cases[] = {
      {"a dash", kFormBuggy, {1, 3}, 2, false, false, false, 0, 0, 0, 0, 1, 2980000, 0, 0},
      {"a hop straight up", kFormBuggy, {1, 3}, 2, false, false, false, 5, 0, 0, 0, 1, 1980000, 1, 0},
      {"a hop to one side", kFormBuggy, {1, 3}, 1, false, false, false, 5, 7, 0, 0, 0, 1980000, 1, 1},
      {"the stick's hop to the other",
       kFormBuggy,
       {1, 3},
       1,
       false,
       false,
       true,
       0,
       0,
       0x9000,
       -0x7000,
       0,
       1980000,
       1,
       -1},
      {"without item 3", kFormBuggy, {1}, 2, false, false, false, 0, 0, 0, 0, 2, 0, 0, 0},
      {"without a charge", kFormBuggy, {1, 3}, 0, false, false, false, 0, 0, 0, 0, 0, 0, 0, 0},
      {"with the menu open", kFormBuggy, {1, 3}, 2, true, false, false, 0, 0, 0, 0, 2, 0, 0, 0},
      {"while a dash runs", kFormBuggy, {1, 3}, 2, false, true, false, 0, 0, 0, 0, 2, 980000, 0, 0},
      {"the truck's dash", kFormTruck, {1, 2, 3}, 2, false, false, false, 0, 0, 0, 0, 1, 2980000, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PlayerVehicle* v = Vehicle(c.form, {0, 5000, 0});
    Items(c.items);
    player->charge = c.charge;
    player->panels.menuOpen = c.menu;
    if (c.dashing) v->dashTimer = 1000000;
    ControlRecord r{};
    r.lifting = 1;
    r.analogue = c.analogue;
    r.thrust = c.thrust;
    r.steer = c.steer;
    r.axisX = c.axisX;
    r.axisY = c.axisY;
    v->DriveWheeled(kStep, r);
    EXPECT_EQ(r.lifting, 0);  // spent in every case
    EXPECT_EQ(player->charge, c.chargeAfter);
    EXPECT_EQ(v->dashTimer, c.dashAfter);
    EXPECT_EQ(v->hopUp, c.hop);
    if (c.hop) {
      // 500 sideways and 800 up, spun 75000 about the forward axis (or
      // tipped 10000 about the side one), less a frame's gravity and drag.
      EXPECT_NEAR(v->velocity.x, -500 * c.sideways, 5);
      EXPECT_NEAR(v->velocity.y, 800 - 19, 5);
      EXPECT_NEAR(v->spin.z, 75000 * c.sideways, 1000);
      EXPECT_NEAR(v->spin.x, c.sideways ? 0 : 10000, 200);
    } else if (c.dashAfter == 2980000) {
      EXPECT_EQ(v->engineParams, c.form == kFormBuggy ? &kEngineBuggyDash : &kEngineTruckDash);
    }
    delete v;
  }
  // A buggy's dash in a network race takes the race's dash block.
  NetSessionActive = 1;
  Settings_Word(kSettingGameType) = 3;
  PlayerVehicle* racer = Vehicle(kFormBuggy, {0, 5000, 0});
  Items({1, 3});
  player->charge = 1;
  ControlRecord r{};
  r.lifting = 1;
  racer->DriveWheeled(kStep, r);
  EXPECT_EQ(racer->engineParams, &kEngineBuggyRaceDash);
}

TEST_F(DrivingTest, ADashRunsThreeSecondsAHopTwoAndABoostEndsOnTheFormsOwnBlock) {
  struct Case {
    int32_t form;
    bool hop;
    int32_t boost;
    int frames;
  };
  const Case cases[] = {{kFormBuggy, false, 0, 150},
                        {kFormBuggy, true, 0, 100},
                        {kFormTruck, false, 0, 150},
                        {kFormBuggy, false, 2000000, 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frames);
    PlayerVehicle* v = Vehicle(c.form, {0, 5000, 0});
    Items({1, 2, 3});
    player->charge = 1;
    ControlRecord r{};
    if (c.boost) {
      v->boostTimer = v->dashTimer = c.boost;
    } else {
      r.lifting = 1;
      r.thrust = c.hop ? 5 : 0;
    }
    int frames = 0;
    do {
      v->position.y = 5000;
      v->DriveWheeled(kStep, r);
      r = ControlRecord{};
      ++frames;
      if (v->dashTimer > 0) {
        EXPECT_EQ(v->gear, kGearDrive);
      }
    } while (v->dashTimer > 0 && frames < 500);
    EXPECT_EQ(frames, c.frames);
    EXPECT_EQ(v->engineParams, c.form == kFormTruck ? &kEngineTruck : &kEngineBuggy);
    EXPECT_EQ(v->boostTimer, 0);
    delete v;
  }
  // A boost whose dash a change of form cut short still hands back the
  // form's own block when it ends, not the race's.
  PlayerVehicle* truck = Vehicle(kFormTruck, {0, 5000, 0});
  truck->boostTimer = 30000;
  Drive(truck, ControlRecord{});
  EXPECT_EQ(truck->engineParams, &kEngineItemBoost);
  Drive(truck, ControlRecord{});
  EXPECT_EQ(truck->engineParams, &kEngineTruck);
}

TEST_F(DrivingTest, TheSkidSoundsAboveAHundredAndDoublesTheDust) {
  struct Case {
    int32_t speed, jolt, volume, expectedVolume, dust;
  };
  // In the air, in neutral: no slip, and the dust is the speed.
  const Case cases[] = {
      {2000, 0, 0, 0, 1000}, {2020, 0, 0, 6144, 4040}, {0, 707, 0, 6144, 0}, {0, 700, 8000, 1500, 0}, {0, 0, 500, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.speed + c.jolt);
    PlayerVehicle* v = Vehicle(kFormBuggy, {0, 5000, 0});
    v->speed = c.speed;
    v->jolt = c.jolt;
    v->skidVolume = c.volume;
    Drive(v, ControlRecord{});
    EXPECT_EQ(v->skidVolume, c.expectedVolume);
    EXPECT_EQ(v->dustStrength, c.dust);
    delete v;
  }
}

TEST_F(DrivingTest, InDeepWaterTheWheelsSlowToTheirWadingSpeedAndNoLower) {
  PutFlatMap(-20, 10);  // ground -640, water 320
  struct Case {
    int32_t form, limit;
  };
  const Case cases[] = {{kFormBuggy, 96}, {kFormTruck, 48}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limit);
    PlayerVehicle* v = Vehicle(c.form, {0, 0, 0});
    v->velocity = {0, 0, 400};
    int frames = 0;
    int32_t last = 400;
    while (Forward(v) > c.limit + 1 && frames < 200) {
      v->position.y = 0;
      v->velocity.y = 0;
      Drive(v, ControlRecord{});
      EXPECT_LT(Forward(v), last);
      last = Forward(v);
      ++frames;
    }
    EXPECT_GT(frames, 3);                // over several frames
    EXPECT_GE(Forward(v), c.limit - 1);  // the frame's drag aside, not below it
    delete v;
  }
}

TEST_F(DrivingTest, TheWheelFeelsTheRoadAndTheGroundUnderIt) {
  struct Case {
    const char* what;
    int32_t form;
    int16_t speed;
    bool air, roof;
    int32_t period, magnitude, strength;
  };
  const Case cases[] = {
      {"the buggy at 500", kFormBuggy, 500, false, false, 40, 1750, 100},
      {"the truck at 500", kFormTruck, 500, false, false, 50, 5000, 100},
      {"too slow for a period", kFormBuggy, 10, false, false, 0, 0, 100},
      {"the truck too slow", kFormTruck, 20, false, false, 0, 0, 100},
      {"in the air", kFormBuggy, 500, true, false, 0, 0, 0},
      {"on its roof", kFormBuggy, 500, false, true, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PlayerVehicle* v = Vehicle(c.form, {0, int16_t(c.air ? 5000 : kGround + kRest), 0});
    if (c.roof) {
      v->matrix.row[0] = {-1, 0, 0};
      v->matrix.row[1] = {0, -1, 0};
    }
    v->velocity = {0, 0, c.speed};
    Drive(v, ControlRecord{});
    EXPECT_EQ(FirstParams(13).period, c.period);
    EXPECT_EQ(FirstParams(13).magnitude, c.magnitude);
    EXPECT_EQ(FirstParams(0).positiveSaturation, c.strength * 100);
    EXPECT_EQ(FirstParams(1).positiveSaturation, c.strength * 100);
    EXPECT_EQ(FirstParams(0).centreX, 0);
    EXPECT_EQ(FirstParams(1).centreY, 0);
    delete v;
  }
  // Across the slope the right wheels stand higher than the left: the x
  // spring's centre leans by the difference, the y spring's stays.
  PutSlopedMap();
  PlayerVehicle* v = Vehicle(kFormBuggy, {5120, 1280 + kRest, 0});
  Drive(v, ControlRecord{});
  EXPECT_NEAR(FirstParams(0).centreX, -7150, 150);
  EXPECT_NEAR(FirstParams(1).centreY, 0, 150);
}

TEST_F(DrivingTest, ANetworkRacesFullThrottleDrivesForward) {
  // The race block's top speed by a scale of 512 times a full throttle
  // passes 2^31: still a forward throttle, which shifts up.
  NetSessionActive = 1;
  Settings_Word(kSettingGameType) = 3;
  PlayerVehicle* v = Vehicle(kFormBuggy, {0, 5000, 0});
  ASSERT_EQ(v->engineParams, &kEngineBuggyRace);
  v->scale = 512;
  ControlRecord r{};
  r.analogue = 1;
  r.axis3 = 65536;
  v->DriveWheeled(kStep, r);
  EXPECT_EQ(v->gear, kGearDrive);
}

TEST_F(DrivingTest, InANetworkRaceTheLeadersAccelerateLess) {
  NetSessionActive = 1;
  Settings_Word(kSettingGameType) = 3;
  Settings_Word(kSettingCatchup) = 100;
  // The first frame's gain from a standstill on full throttle: the rank of
  // the local player's record lowers the acceleration by "Catchup" x (8 -
  // rank) x 10 / 256 thirty-seconds.
  const auto gain = [this](bool race, uint8_t rank) {
    std::unique_ptr<RaceManager> manager = race ? std::make_unique<RaceManager>() : nullptr;
    CurrentRaceManager = manager.get();  // as a race level's manager is
    PlayerVehicle* v = Vehicle(kFormBuggy);
    if (manager) manager->records[Handle_Owner(v->handle)].rank = rank;
    ControlRecord r{};
    r.thrust = -int32_t(kStep);
    v->DriveWheeled(kStep, r);
    const int32_t f = Forward(v);
    delete v;
    CurrentRaceManager = nullptr;
    return f;
  };
  const int32_t leader = gain(true, 0), seventh = gain(true, 6), last = gain(true, 9), alone = gain(false, 0);
  EXPECT_GT(leader, 0);
  EXPECT_LT(leader, seventh);
  EXPECT_LT(seventh, last);
  EXPECT_EQ(last, alone);  // from rank 8 down nobody is held back
}

}  // namespace

namespace {

// The sample vehicle as its template builds it: each form at its top speed
// on flat ground (the helijet pitched forward with its lift held), then head
// on into a wall. Every form lives through the bump; the helijet and the
// skimmer take a collision whole, past the threshold that spares the others
// at theirs.
class TopSpeedBumpTest : public vehicletest::VehicleTest {};

TEST_F(TopSpeedBumpTest, EachFormOfTheSampleVehicleLivesThroughABumpAtItsTopSpeed) {
  const databuilder::ObjectTemplateData sample = databuilder::SampleVehicleTemplate();
  ASSERT_TRUE(sample.dynamic.has_value());
  const databuilder::DynamicTemplate& body = *sample.dynamic;
  uint8_t profile[40];
  for (size_t k = 0; k < 10; ++k)
    for (size_t half = 0; half < 2; ++half) {
      profile[4 * k + 2 * half] = static_cast<uint8_t>(body.damage[k][half]);
      profile[4 * k + 2 * half + 1] = static_cast<uint8_t>(body.damage[k][half] >> 8);
    }
  const WorldServices saved = World_Services;
  World_Services.damageScale = +[] { return uint16_t{256}; };
  struct Case {
    const char* what;
    int32_t form;
    int32_t topAtLeast;  // the speed it reaches, so that the bump is the hardest it meets
    int32_t lostAtMost;  // of the hit points
  };
  const Case cases[] = {
      {"buggy", kFormBuggy, 750, 0},
      {"truck", kFormTruck, 850, body.hitPoints / 10},
      {"hovercraft", kFormHovercraft, 2100, body.hitPoints / 3},
      {"helijet", kFormHelijet, 2900, body.hitPoints * 2 / 3},
      {"skimmer", kFormSkimmer, 3000, body.hitPoints * 2 / 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PlayerVehicle* v = Vehicle(c.form, {0, 300, 0}, body.mass);
    v->scale = sample.dynamic->scale;
    v->damageProfile = profile;
    v->maxHitPoints = v->hitPoints = body.hitPoints;
    int32_t top = 0;
    for (int i = 0; i < 1500; ++i) {
      ControlRecord r{};
      r.thrust = -static_cast<int32_t>(kStep);  // ahead, held all the frame
      if (c.form == kFormHelijet) r.lift = static_cast<int32_t>(kStep);
      v->UpdateControlled(kStep, &r);
      top = std::max<int32_t>(top, v->speed);
    }
    EXPECT_GE(top, c.topAtLeast);
    const auto length = std::sqrt(float(v->velocity.x) * v->velocity.x + float(v->velocity.y) * v->velocity.y +
                                  float(v->velocity.z) * v->velocity.z);
    ASSERT_GT(length, 0);
    const LandscapeContact wall{
        {-float(v->velocity.x) / length, -float(v->velocity.y) / length, -float(v->velocity.z) / length}, 0};
    v->CollideSurface(wall, nullptr, v->position, v->position);
    EXPECT_EQ(v->lifeState, 3);
    EXPECT_LE(body.hitPoints - v->hitPoints, c.lostAtMost);
    delete v;
  }
  // Blasts and shots cost the share of the hit points they would of 1000.
  PlayerVehicle* v = Vehicle(kFormBuggy, {0, 300, 0}, body.mass);
  v->damageProfile = profile;
  v->maxHitPoints = v->hitPoints = body.hitPoints;
  v->ApplyDamage({600, 9, 0}, NoObjectHandle);
  EXPECT_EQ(body.hitPoints - v->hitPoints, 600 * body.hitPoints / 1000);
  delete v;
  World_Services = saved;
}

}  // namespace
