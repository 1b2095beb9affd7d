// The vehicle's weapons: the turret's change, each gun's shot and its
// force-feedback effect, the heat weapons' effects, the ordnance's charge and
// drop-behind, the selection with its items, displays and select buttons,
// the races' silences, the candidate scorer, the target lock and the aim
// vector; and the creatures' point target.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "game/base/GameClock.h"
#include "game/machines/Ball.h"
#include "game/machines/Race.h"
#include "game/navigation/ObjectAiTarget.h"
#include "game/objects/AiTarget.h"
#include "tests/game/player/VehicleFixture.h"

namespace {

using vehicletest::kStep;

constexpr uint32_t kAllWeaponItems[] = {50, 155, 152, 161, 160, 163, 51, 169, 168, 170, 171, 172, 173, 174};

// The force-feedback calls since the last look that start or stop the
// effect ("start" or "stop").
int Calls(const std::vector<std::string>& calls, const std::string& what, const std::string& effect) {
  const std::string prefix = what + " " + effect + "/";
  return static_cast<int>(
      std::count_if(calls.begin(), calls.end(), [&](const std::string& c) { return c.rfind(prefix, 0) == 0; }));
}

int PendingCount(const WeaponBank& bank) {
  int n = 0;
  for (const PendingShot* s = bank.Pending(); s; s = s->next) ++n;
  return n;
}

class VehicleWeaponsTest : public vehicletest::VehicleTest {
 protected:
  void SetUp() override {
    VehicleTest::SetUp();
    PutWeaponJet();
  }
  void TearDown() override {
    CurrentRaceManager = nullptr;
    VehicleTest::TearDown();
  }

  // An armed buggy at the centre, facing +z, its turret out.
  PlayerVehicle* Armed(int32_t form = kFormBuggy) {
    PlayerVehicle* v = Vehicle(form, {0, 200, 0});
    v->Validate();
    Items(std::vector<uint32_t>(std::begin(kAllWeaponItems), std::end(kAllWeaponItems)));
    Run(v, 60);
    EXPECT_EQ(v->turretExtension, 65535);
    platform::headless::TakeHapticCalls();
    return v;
  }
  void Items(const std::vector<uint32_t>& ids) {
    std::fill(std::begin(player->itemBits), std::end(player->itemBits), 0u);
    for (uint32_t id : ids) player->SetItemBit(id);
  }
  // Frames of the record as given (cleared of what the vehicle takes).
  void Run(PlayerVehicle* v, int frames, ControlRecord r = {}) {
    for (int i = 0; i < frames; ++i) {
      ControlRecord frame = r;
      GameClock.ticks += 1;
      v->UpdateControlled(kStep, &frame);
    }
  }
  void Drop(WeaponBank& bank) {
    while (PendingShot* s = bank.pending) {
      bank.pending = s->next;
      delete s;
    }
  }
};

TEST_F(VehicleWeaponsTest, AChangeOfGunRetractsOneTurretAndExtendsTheNextBeforeItFires) {
  PlayerVehicle* v = Armed();
  WeaponBank& bank = *v->GetWeaponBank();
  EXPECT_EQ(v->turretWeapon, 1);
  ControlRecord pick{};
  pick.primarySelect = 2 + 1;  // the plasma gun, turret 7
  ControlRecord fire{};
  fire.buttonA = kStep;
  Run(v, 1, pick);
  int frames = 0, shots = 0;
  bool retracted = false;
  while (v->turretWeapon == 1 && frames < 200) {
    retracted = v->turretExtension < 65535;
    Run(v, 1, fire);
    shots += PendingCount(bank);
    ++frames;
  }
  EXPECT_TRUE(retracted);
  EXPECT_EQ(v->turretWeapon, 7);
  EXPECT_NEAR(frames, 52, 2);  // about 1 s: dt / 16 a frame
  while (v->turretExtension < 65535 && frames < 400) {
    EXPECT_EQ(PendingCount(bank), 0);
    Run(v, 1, fire);
    ++frames;
  }
  EXPECT_NEAR(frames, 105, 3);
  EXPECT_EQ(shots, 0);
  Run(v, 1, fire);
  EXPECT_GT(PendingCount(bank), 0);
}

TEST_F(VehicleWeaponsTest, EachGunFiresWithItsEffect) {
  const struct {
    int8_t weapon;
    const char* effect;
  } cases[] = {{0, "FireBullets"}, {1, "FirePlasma"}, {2, "FireLaser"},     {3, "FireFlames"},
               {4, "FireRocket"},  {5, "FireRocket"}, {6, "FireDetonator"}, {7, "FireRocket"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.weapon);
    PlayerVehicle* v = Armed();
    WeaponBank& bank = *v->GetWeaponBank();
    bank.currentPrimary = c.weapon;
    Run(v, 120);  // the turret changes
    bank.fireStates[c.weapon].shotsLeft = 5;
    platform::headless::TakeHapticCalls();
    ControlRecord fire{};
    fire.buttonA = kStep;
    Run(v, 1, fire);
    EXPECT_EQ(PendingCount(bank), bank.definitions[c.weapon].shotsPerVolley);
    EXPECT_EQ(Calls(platform::headless::TakeHapticCalls(), "start", c.effect), 1);
    Drop(bank);
    v->Kill();
  }
}

TEST_F(VehicleWeaponsTest, TheHeatWeaponsStartTheirEffectOnceAndChangeItAtTheLimitOrOnRelease) {
  const struct {
    int8_t weapon;
    bool overheat;
    const char *firing, *after;
  } cases[] = {
      {0, true, "FireBullets", "FireBulletsOverheating"},
      {0, false, "FireBullets", "ReleaseBullets"},
      {2, true, "FireLaser", "ReleaseLaser"},
      {2, false, "FireLaser", "ReleaseLaser"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.firing) + (c.overheat ? " overheated" : " released"));
    PlayerVehicle* v = Armed();
    WeaponBank& bank = *v->GetWeaponBank();
    bank.currentPrimary = c.weapon;
    Run(v, 120);
    platform::headless::TakeHapticCalls();
    ControlRecord fire{};
    fire.buttonA = kStep;
    std::vector<std::string> calls;
    const auto take = [&] {
      for (std::string& s : platform::headless::TakeHapticCalls()) calls.push_back(std::move(s));
      Drop(bank);
    };
    if (c.overheat) {
      bank.definitions[0].interval = 120000;  // item 149's: weapon 0 then outruns its cooling
      for (int i = 0; i < 1000 && bank.GetHeatPercent() < 100; ++i) {
        Run(v, 1, fire);
        take();
      }
      ASSERT_EQ(bank.GetHeatPercent(), 100);
      Run(v, 5, fire);
      take();
    } else {
      Run(v, 10, fire);
      take();
    }
    EXPECT_EQ(Calls(calls, "start", c.firing), 1);
    EXPECT_EQ(Calls(calls, "start", c.after), c.overheat ? 1 : 0);
    // Released: the release effect only when the firing one still ran.
    Run(v, 1);
    take();
    EXPECT_EQ(Calls(calls, "start", c.after), 1);
    EXPECT_GE(Calls(calls, "stop", c.firing), 1);
    EXPECT_EQ(v->heatEffectStarted, 0);
    v->Kill();
  }
}

TEST_F(VehicleWeaponsTest, OrdnanceChargesWhileHeldAndDropsBehindOnTheDoubleTap) {
  const struct {
    int32_t form;
    int32_t held;  // µs
    bool dropBehind;
    int shots;
    uint32_t power;
    bool raised;
  } cases[] = {
      {kFormBuggy, 180000, false, 0, 0, false},                               // a tap fires nothing
      {kFormBuggy, 500000, false, 1, 0x4000 + (500000 - 200000) / 16, true},  // part charged
      {kFormBuggy, 1000000, false, 1, 0, true},                               // from 1 s the full launch
      {kFormHelijet, 500000, false, 1, 0x4000 + (500000 - 200000) / 16, false},
      {kFormBuggy, 0, true, 1, static_cast<uint32_t>(-0x3000), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.held);
    PlayerVehicle* v = Armed(c.form);
    WeaponBank& bank = *v->GetWeaponBank();
    bank.fireStates[8].shotsLeft = 3;
    ControlRecord hold{};
    hold.buttonB = kStep;
    for (int32_t t = 0; t < c.held; t += kStep) Run(v, 1, hold);
    if (!c.dropBehind) {
      EXPECT_EQ(v->chargeTime, c.held);
    }
    ControlRecord release{};
    release.doubleTap = c.dropBehind ? 1 : 0;
    platform::headless::TakeHapticCalls();
    v->UpdateControlled(kStep, &release);
    EXPECT_EQ(release.doubleTap, 0);
    EXPECT_EQ(v->chargeTime, 0);
    ASSERT_EQ(PendingCount(bank), c.shots);
    EXPECT_EQ(bank.currentPrimary, 0);  // the gun is current again
    if (c.shots) {
      const PendingShot& s = *bank.Pending();
      EXPECT_EQ(s.weapon & 0xFFFF, 8u);
      EXPECT_EQ(s.argument, c.power);
      const FloatVector& f = v->matrix.row[2];
      const float up = s.direction.y - f.y;
      if (c.raised)
        EXPECT_NEAR(up, 2000.0f / std::sqrt(4096.0f * 4096 + 2000 * 2000), 0.02f);
      else
        EXPECT_NEAR(up, 0.0f, 0.01f);
      EXPECT_EQ(Calls(platform::headless::TakeHapticCalls(), "start", "FireGrenade"), c.dropBehind ? 0 : 1);
    }
    Drop(bank);
    v->Kill();
  }
}

TEST_F(VehicleWeaponsTest, SelectionNeedsTheWeaponsItemButWeaponSixAndOrdnanceEightNeedNone) {
  const struct {
    int32_t primary, secondary;
    std::vector<uint32_t> items;
    int8_t primaryAfter, extraAfter;
  } cases[] = {
      {2 + 1, 0, {}, 0, 8},                // no plasma gun without item 155
      {2 + 1, 0, {155}, 1, 8},             //
      {2 + 6, 2 + 8, {}, 6, 8},            // the detonator and the first ordnance are always there
      {1, 0, {161}, 3, 8},                 // a step skips the weapons not held
      {-1, 0, {}, 6, 8},                   // back over 7 to the detonator
      {0, 1, {170}, 0, 11},                // the ordnance the same
      {0, -1, {}, 0, 8},                   // none held but 8: back where it started
      {2 + 9, 2 + 12, {155, 171}, 1, 12},  // a gun's number wraps over the eight
      {2 + 2, 2 + 13, {152}, 2, 13},       // a pick outside sessions stays where it is picked
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.primary << " " << c.secondary);
    PlayerVehicle* v = Armed();
    Items(c.items);
    ControlRecord r{};
    r.primarySelect = c.primary;
    r.secondarySelect = c.secondary;
    v->UpdateControlled(kStep, &r);
    EXPECT_EQ(v->GetWeaponBank()->currentPrimary, c.primaryAfter);
    EXPECT_EQ(v->GetWeaponBank()->currentExtra, c.extraAfter);
    v->Kill();
  }
  // In a session a picked ordnance moves on to one that is held.
  NetSessionActive = 1;
  PlayerVehicle* v = Armed();
  Items({172});
  ControlRecord r{};
  r.secondarySelect = 2 + 10;
  v->UpdateControlled(kStep, &r);
  EXPECT_EQ(v->GetWeaponBank()->currentExtra, 13);
}

TEST_F(VehicleWeaponsTest, TheSelectDisplaysRunASecondAndKeepUp) {
  PlayerVehicle* v = Armed();
  v->ordnanceSelectActive = 1;
  v->ordnanceSelectTimer = 900;
  v->StepPrimarySelect(2);
  EXPECT_EQ(v->primarySelectActive, 1);
  EXPECT_EQ(v->primarySelectTimer, 1000);
  EXPECT_EQ(v->ordnanceSelectTimer, 250);
  EXPECT_EQ(v->primarySelectOffset, 2 * 4096);
  EXPECT_EQ(Calls(platform::headless::TakeHapticCalls(), "start", "SelectNext"), 1);
  const struct {
    int32_t before, after;
  } running[] = {{100, 900}, {249, 751}, {250, 750}, {700, 750}, {750, 750}, {990, 990}};
  for (const auto& c : running) {
    v->primarySelectTimer = c.before;
    v->StepPrimarySelect(0);
    EXPECT_EQ(v->primarySelectTimer, c.after) << c.before;
  }
  EXPECT_EQ(Calls(platform::headless::TakeHapticCalls(), "start", "SelectNext"), 0);
  // A step of the select buttons through the controlled update.
  v->primarySelectActive = 0;
  ControlRecord r{};
  r.primarySelect = 1;
  v->UpdateControlled(kStep, &r);
  EXPECT_EQ(v->GetWeaponBank()->currentPrimary, 1);
  EXPECT_EQ(v->primarySelectActive, 1);
}

TEST_F(VehicleWeaponsTest, TheSelectButtonsTurnTheLateralAxisIntoStepsEveryTwentyTicks) {
  PlayerVehicle* v = Armed();
  WeaponBank& bank = *v->GetWeaponBank();
  ControlRecord r{};
  r.held1 = 1;
  r.steer = -kStep;  // the right key: the next weapon
  const auto frame = [&](ControlRecord record) {
    GameClock.ticks += 1;
    v->UpdateControlled(kStep, &record);
    EXPECT_EQ(record.steer, 0);
  };
  frame(r);
  EXPECT_EQ(bank.currentPrimary, 1);
  for (int i = 0; i < 18; ++i) frame(r);
  EXPECT_EQ(bank.currentPrimary, 1);  // the repeat waits 20 ticks
  EXPECT_TRUE(v->primarySelectActive);
  frame(r);
  frame(r);
  EXPECT_EQ(bank.currentPrimary, 2);
  // Released, the next step comes at once.
  ControlRecord still = r;
  still.steer = 0;
  frame(still);
  r.steer = kStep;
  frame(r);
  EXPECT_EQ(bank.currentPrimary, 1);
  // The ordnance button the same for the ordnance.
  ControlRecord o{};
  o.held2 = 1;
  o.steer = -kStep;
  frame(o);
  EXPECT_EQ(bank.currentExtra, 9);
  // Not in the ball game: the axis steers there.
  NetSessionActive = 1;
  Settings_Word(kSettingGameType) = 4;
  GameClock.ticks += 100;
  ControlRecord ball = r;
  v->UpdateControlled(kStep, &ball);
  EXPECT_NE(ball.steer, 0);
  EXPECT_EQ(bank.currentPrimary, 1);
}

TEST_F(VehicleWeaponsTest, ARaceKeepsTheGunsSilentFiveSecondsAndTheOrdnanceFiveSecondsAMinute) {
  NetSessionActive = 1;
  Settings_Word(kSettingGameType) = 3;
  NetOwnSlot = 1;
  auto* race = new RaceManager;
  CurrentRaceManager = race;
  const struct {
    uint8_t flags;
    uint16_t raceTime;
    bool gun, ordnance;
  } cases[] = {
      {0, 500, false, false},          {kRaceRacing, 99, false, false},  {kRaceRacing, 100, true, true},
      {kRaceRacing, 1199, true, true}, {kRaceRacing, 1200, true, false}, {kRaceRacing, 1299, true, false},
      {kRaceRacing, 1300, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.raceTime);
    PlayerVehicle* v = Armed();
    WeaponBank& bank = *v->GetWeaponBank();
    bank.fireStates[8].shotsLeft = 3;
    race->records[1].raceFlags = c.flags;
    race->records[1].raceTime = c.raceTime;
    ControlRecord fire{};
    fire.buttonA = kStep;
    v->UpdateControlled(kStep, &fire);
    EXPECT_EQ(PendingCount(bank) > 0, c.gun);
    Drop(bank);
    ControlRecord drop{};
    drop.doubleTap = 1;
    v->UpdateControlled(kStep, &drop);
    EXPECT_EQ(PendingCount(bank) > 0, c.ordnance);
    Drop(bank);
    v->Kill();
  }
  CurrentRaceManager = nullptr;
  delete race;
}

TEST_F(VehicleWeaponsTest, InTheBallGameTheButtonsThrowTheHeldBallAndNoGunFires) {
  NetSessionActive = 1;
  Settings_Word(kSettingGameType) = 4;
  const struct {
    const char* what;
    int32_t form;
    int16_t forwardSpeed;
    int32_t fire, charge;  // µs held: fire this frame, or the ordnance before
    bool dropBehind;
    int32_t along, up;  // the throw in the vehicle's axes; along below 0: less
                        // (moving on) or more (backing) than that at rest
  } cases[] = {
      {"fire", kFormBuggy, 0, kStep, 0, false, 1800, 1200},
      {"fire, the hovercraft", kFormHovercraft, 0, kStep, 0, false, 1600, 1200},
      {"fire, moving on: less", kFormBuggy, 2000, kStep, 0, false, -1800, 1200},
      {"a charge of 0.4 s", kFormBuggy, 0, 0, 400000, false, 500 + 400000 * 4500 / 800000, 0},
      {"a full charge", kFormBuggy, 0, 0, 1000000, false, 5000, 0},
      {"a full charge backing: more", kFormBuggy, -2000, 0, 1000000, false, -5000, 0},
      {"a charge, the hovercraft", kFormHovercraft, 0, 0, 400000, false, 2750 * 9 / 10, 0},
      {"drop behind", kFormBuggy, 0, 0, 0, true, -200, 800},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PlayerVehicle* v = Armed(c.form);
    auto* ball = new Ball;
    ASSERT_EQ(Ball_Get(), ball);
    ball->state = kBallCarried;
    ball->holder = v->handle;
    v->velocity = {0, 0, c.forwardSpeed};
    ControlRecord hold{};
    hold.buttonB = kStep;
    for (int32_t t = 0; t < c.charge; t += kStep) {
      ControlRecord r = hold;
      v->velocity = {0, 0, c.forwardSpeed};
      v->UpdateControlled(kStep, &r);
    }
    EXPECT_EQ(ball->state, kBallCarried);
    ControlRecord r{};
    r.buttonA = c.fire;
    r.doubleTap = c.dropBehind ? 1 : 0;
    v->velocity = {0, 0, c.forwardSpeed};
    v->UpdateControlled(kStep, &r);
    EXPECT_EQ(ball->state, kBallReleased);
    EXPECT_EQ(v->chargeTime, 0);
    // A carried ball's throw spreads by up to a 64th of its length across.
    // Moving, the vehicle slows as it drives: the throw lies beyond the
    // throw at rest by some part of its speed.
    if (c.along < 0 && c.forwardSpeed > 0)
      EXPECT_LT(ball->throwVelocity.z, -c.along - 200);
    else if (c.along < 0 && c.forwardSpeed < 0)
      EXPECT_GT(ball->throwVelocity.z, -c.along + 300);
    else
      EXPECT_NEAR(ball->throwVelocity.z, c.along, std::abs(c.along) / 64 + 2);
    EXPECT_EQ(ball->throwVelocity.y, c.up);
    EXPECT_EQ(PendingCount(*v->GetWeaponBank()), 0);
    delete ball;
    v->Kill();
  }
  // Without the ball the fire button fires nothing either.
  PlayerVehicle* v = Armed();
  ControlRecord fire{};
  fire.buttonA = kStep;
  Run(v, 10, fire);
  EXPECT_EQ(PendingCount(*v->GetWeaponBank()), 0);
}

// ---- The target lock.

class VehicleTargetTest : public VehicleWeaponsTest {
 protected:
  // A candidate of side 4 at the point: collidable, a live target, alive.
  DynamicObject* Candidate(ShortVector at, uint8_t side = 4) {
    auto* o = new DynamicObject;
    o->position = at;
    o->side = side;
    o->lifeState = 3;
    o->scale = 64;
    o->flags |= kFlagCollidable | kFlagLiveTarget;
    return o;
  }
};

TEST_F(VehicleTargetTest, TheScorerTakesWhatLiesAheadWithinTheWeaponsCone) {
  Settings_Word(kSettingAutoAim) = 1;
  PlayerVehicle* v = Armed();
  v->side = 3;
  WeaponBank& bank = *v->GetWeaponBank();
  // Weapon 4 (a cone of 4096): cos² > 28671 / 32768, about 20.7°.
  bank.currentPrimary = 4;
  const struct {
    const char* what;
    ShortVector at;
    uint8_t side;
    uint8_t lifeState;
    int32_t aimBlock;
    bool scored;
  } cases[] = {
      {"ahead", {0, 200, 1000}, 4, 3, 0, true},
      {"19 degrees off", {344, 200, 1000}, 4, 3, 0, true},
      {"23 degrees off", {424, 200, 1000}, 4, 3, 0, false},
      {"behind", {0, 200, -1000}, 4, 3, 0, false},
      {"its own side", {0, 200, 1000}, 3, 3, 0, false},
      {"side 1", {0, 200, 1000}, 1, 3, 0, false},
      {"gone", {0, 200, 1000}, 4, 0, 0, false},
      {"above a ground form: flattened", {0, 1000, 1000}, 4, 3, 0, true},
      {"blocked aim: only the line itself", {100, 200, 1000}, 4, 3, 1000000, false},
      // c2 x w x 65536 runs past 32 bits far off: still within the cone.
      {"far ahead", {2000, 200, 30000}, 4, 3, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DynamicObject* o = Candidate(c.at, c.side);
    o->lifeState = c.lifeState;
    v->aimBlockTimer = c.aimBlock;
    VehicleTargetScorer scorer(v, NoObjectHandle);
    EXPECT_EQ(scorer.Score(o, 0) != 0, c.scored);
    o->Kill();
  }
  v->aimBlockTimer = 0;
  // Nearer the line scores higher; the lock three quarters of its offset,
  // a dying candidate or one of side 2 a sixteenth.
  DynamicObject* a = Candidate({100, 200, 1000});
  DynamicObject* b = Candidate({200, 200, 1000});
  VehicleTargetScorer none(v, NoObjectHandle);
  const uint32_t sa = none.Score(a, 0), sb = none.Score(b, 0);
  EXPECT_GT(sa, sb);
  VehicleTargetScorer locked(v, b->handle);
  EXPECT_EQ(0x7FFFFFFF - locked.Score(b, 0), (0x7FFFFFFFu - sb) * 3 / 4);
  a->lifeState = 2;
  EXPECT_EQ(none.Score(a, 0), sa / 16);
  a->lifeState = 3;
  a->side = 2;
  EXPECT_EQ(none.Score(a, 0), sa / 16);
  // Without a bank nothing scores.
  auto* unarmed = new PlayerVehicle;
  VehicleTargetScorer idle(unarmed, NoObjectHandle);
  EXPECT_EQ(idle.Score(b, 0), 0u);
}

TEST_F(VehicleTargetTest, WithAutoAimOffTheGroundFormsAimTenDegreesAndTheFlightFormsNone) {
  Settings_Word(kSettingAutoAim) = 0;
  const struct {
    int32_t form;
    int16_t x;
    bool scored;
  } cases[] = {
      {kFormBuggy, 160, true},       // 9.1°
      {kFormBuggy, 200, false},      // 11.3°
      {kFormHovercraft, 160, true},  //
      {kFormHelijet, 0, false},      // not even straight ahead
      {kFormSkimmer, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.form << " " << c.x);
    PlayerVehicle* v = Armed(c.form);
    v->side = 3;
    DynamicObject* o = Candidate({c.x, 200, 1000});
    VehicleTargetScorer scorer(v, NoObjectHandle);
    EXPECT_EQ(scorer.Score(o, 0) != 0, c.scored);
    o->Kill();
    v->Kill();
  }
}

TEST_F(VehicleTargetTest, TheLockFollowsTheCandidateOrWhatTheRayHits) {
  Settings_Word(kSettingAutoAim) = 1;
  PlayerVehicle* v = Armed();
  v->side = 3;
  // Nothing ahead: the ray from the vehicle 3000 along its forward axis
  // meets the flat ground only when it points down.
  v->UpdateTargeting();
  EXPECT_EQ(v->target, nullptr);
  EXPECT_TRUE(v->flags & kFlagCollidable);
  v->matrix = IdentityMatrix;
  v->matrix.RotateX(-8192);
  v->UpdateTargeting();
  EXPECT_EQ(v->target, nullptr);  // up: it meets nothing
  v->matrix = IdentityMatrix;
  v->matrix.RotateX(8192);  // 45° down
  v->UpdateTargeting();
  ASSERT_NE(v->target, nullptr);
  EXPECT_EQ(v->target->kind, kAiTargetPoint);
  EXPECT_NEAR(v->target->GetPosition().y, 128, 40);  // on the ground, within the ray's step
  EXPECT_EQ(v->target->GetObject(), nullptr);
  // A candidate ahead within the awareness: an object lock on it.
  v->matrix = IdentityMatrix;
  DynamicObject* o = Candidate({0, 200, 1500});
  v->UpdateTargeting();
  ASSERT_NE(v->target, nullptr);
  EXPECT_EQ(v->target->kind, kAiTargetObject);
  EXPECT_EQ(v->target->handle, o->handle);
  // The aim vector: to it, and the bank's aim factor against the range.
  ShortVector aim;
  v->GetAimVector(&aim);
  EXPECT_EQ(aim.z, v->target->GetPosition().z - v->position.z);
  const int32_t length = aim.z;
  EXPECT_EQ(v->GetWeaponBank()->aimDistanceFactor, std::min(length * 1024 / 3000, 4095) * 5 / 4);
  // Beyond the awareness (2500) no candidate.
  o->position.z = 2600;
  o->Kill();
  // The aim view drops the lock and writes nothing.
  PlayerWorld.aimView = [] { return true; };
  aim = {1, 2, 3};
  v->GetAimVector(&aim);
  EXPECT_EQ(v->target, nullptr);
  EXPECT_EQ(aim.x, 1);
  EXPECT_EQ(v->GetWeaponBank()->aimDistanceFactor, 0);
  PlayerWorld.aimView = nullptr;
  // No lock: straight ahead.
  v->GetAimVector(&aim);
  EXPECT_EQ(aim.z, 4096);
}

TEST_F(VehicleTargetTest, GunsAimAtTheLockedObject) {
  Settings_Word(kSettingAutoAim) = 1;
  PlayerVehicle* v = Armed();
  v->side = 3;
  Candidate({200, 200, 1500});
  ControlRecord fire{};
  fire.buttonA = kStep;
  v->UpdateControlled(kStep, &fire);
  const WeaponBank& bank = *v->GetWeaponBank();
  ASSERT_NE(bank.Pending(), nullptr);
  EXPECT_GT(bank.Pending()->direction.x, 0.1f);  // towards it, not straight ahead
}

}  // namespace
