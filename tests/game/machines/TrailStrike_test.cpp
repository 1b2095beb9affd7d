// The trail strike's cycle: what it aims at, its trails closing in, its four
// blasts (all of them even when a long step cuts the strike short), its
// rest while carried; and the staged strike's stages with the stage value
// set as the path mover sets it: the item, the strike, the channels, the
// water raised and restored, and the restart.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "game/base/Settings.h"
#include "game/effects/Trail.h"
#include "game/landscape/Landscape.h"
#include "game/landscape/Map.h"
#include "game/machines/ClaimableSite.h"
#include "game/machines/TrailStrike.h"
#include "game/navigation/ObjectAiTarget.h"
#include "game/objects/MobileObject.h"
#include "game/objects/ObjectFactory.h"
#include "game/objects/ObjectPlayer.h"
#include "game/objects/WorldServices.h"
#include "support/RacePlayer.h"
#include "tests/game/objects/BodyFixture.h"
#include "tests/game/objects/OrdnanceFixture.h"

namespace {

constexpr int16_t kStrikeTemplate = 10, kStagedTemplate = 11;
constexpr uint32_t kStep = 20000;

using objecttest::Blast;
using objecttest::Blasts;
using testsupport::RacePlayer;
using Vehicle = testsupport::AimingVehicle;
std::vector<ShortVector> Flashes;

class TrailStrikeTest : public objecttest::BodyTest {
 protected:
  TrailStrikeTest() {
    savedWorld = World_Services;
    savedPlayers = Player_Hooks;
    World_Services.explode = [](const BlastRecord& b, const ShortVector& at, uint32_t o, bool s) {
      Blasts().push_back({b, at, o, s});
    };
    World_Services.flashNear = [](const ShortVector* p, int32_t radius, int16_t shade) {
      EXPECT_EQ(radius, 3840);
      EXPECT_EQ(shade, 0);
      Flashes.push_back(p ? *p : ShortVector{-1, -1, -1});
    };
    testsupport::RacePlayer_FillHooks();
    testsupport::RacePlayer_Current() = &player;
    Blasts().clear();
    Flashes.clear();
    Settings_Word(kSettingAutoAim) = 1;
    SharedStageValue = 0;
    StrikeRestartRequest = 0;
    ClaimableSiteTally[0] = ClaimableSiteTally[1] = 0;
    LandscapeScatterOn = 0;
    PutFlatMap(0, -10);
    PutSphere(140, 150);
    for (auto [id, type] : {std::pair{kStrikeTemplate, kTrailStrikeType}, {kStagedTemplate, kStagedStrikeType}}) {
      databuilder::ObjectTemplateData t =
          databuilder::BodyTemplate(uint16_t(type), 140, 0x107, 1000, 300, 0, 0xFFFF, 0);
      t.dynamic->scale = 300;
      PutTemplate(id, t);
    }
    // The effects the strike leaves: plain objects the test counts.
    for (int16_t id : {kStrikeEndTemplate, kStrikeBlastTemplate}) {
      databuilder::ObjectTemplateData effect;
      effect.typeMinusOne = 3 - 1;
      effect.lists = 0x3;
      effect.dynamic = databuilder::DynamicTemplate{};
      PutTemplate(id, effect);
    }
    databuilder::ObjectTemplateData trail;
    trail.typeMinusOne = kTrailType - 1;
    PutTemplate(kTrailTemplate, trail);
  }
  ~TrailStrikeTest() override {
    World_Services = savedWorld;
    Player_Hooks = savedPlayers;
    testsupport::RacePlayer_Current() = nullptr;
    LandscapeScatterOn = 0;
    ClaimableSiteTally[0] = ClaimableSiteTally[1] = 0;
    Settings_Word(kSettingAutoAim) = 0;
  }

  template <class T>
  T* MakeStrike(int16_t templateId, ShortVector at) {
    const int16_t p[3] = {at.x, at.y, at.z};
    GameObject* made = ObjectFactory_Create(templateId, nullptr, p, nullptr, -1, kCreateLocal, NoObjectHandle);
    T* strike = made ? dynamic_cast<T*>(made) : nullptr;
    EXPECT_NE(strike, nullptr);
    return strike;
  }
  Vehicle* MakeVehicle(ShortVector at) {
    auto* v = new Vehicle;
    v->position = at;
    player.vehicle = v;
    return v;
  }
  // The objects made from the template that are still in the lists.
  size_t Made(int16_t templateId) {
    size_t n = 0;
    for (ObjectList* list : {Objects().currentUpdate, Objects().nextUpdate})
      for (ObjectListNode* node = list->First(); node; node = ObjectList_Next(node))
        n += static_cast<GameObject*>(node->owner)->templateId == uint16_t(templateId);
    return n;
  }
  // Runs the strike for the time in steps of dt.
  static void Run(TrailStrike* s, uint32_t time, uint32_t dt = kStep) {
    for (uint32_t t = 0; t < time; t += dt) s->Update(dt);
  }
  static Trail* TrailOf(TrailStrike* s, int k) { return Trail_FromHandle(s->trails[k]); }

  WorldServices savedWorld;
  PlayerHooks savedPlayers;
  RacePlayer player;
};

bool Same(const ShortVector& a, const ShortVector& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// ---------------------------------------------------------------------------
// The trail strike

TEST_F(TrailStrikeTest, TheCycleDescendsThreeSecondsBlastsTwoRestsAndStartsAgain) {
  auto* s = MakeStrike<TrailStrike>(kStrikeTemplate, {0, 0, 0});
  ASSERT_NE(s, nullptr);
  s->Update(kStep);
  EXPECT_EQ(s->state, kStrikeDescent);
  EXPECT_TRUE(s->flags & kFlagFixed);
  EXPECT_FALSE(s->flags & kFlagControllable);
  EXPECT_TRUE(s->dirtyMask & kDirtyFlags);  // marked for sending
  for (int k = 0; k < kStrikeTrails; ++k) {
    ASSERT_NE(TrailOf(s, k), nullptr) << k;
    EXPECT_EQ(TrailOf(s, k)->kind, 1);
    EXPECT_EQ(TrailOf(s, k)->owner, s->handle);
  }
  // Each state lasts its length and the step that finds its timer run out.
  const struct {
    uint32_t after;  // µs from the first update
    uint32_t state;
  } cases[] = {{3020000, kStrikeDescent}, {3040000, kStrikeBlasting}, {5040000, kStrikeBlasting},
               {5060000, kStrikeAfter},   {7060000, kStrikeAfter},    {7080000, kStrikeRest},
               {9080000, kStrikeRest},    {9100000, kStrikeDescent}};
  uint32_t elapsed = kStep;
  for (const auto& c : cases) {
    Run(s, c.after - elapsed);
    elapsed = c.after;
    EXPECT_EQ(s->state, c.state) << c.after;
    if (c.state == kStrikeAfter) {
      for (int k = 0; k < kStrikeTrails; ++k) EXPECT_EQ(TrailOf(s, k), nullptr);
      EXPECT_EQ(s->target, nullptr);
    }
    if (c.state == kStrikeRest) {
      // Now it may be picked up.
      EXPECT_FALSE(s->flags & kFlagFixed);
      EXPECT_TRUE(s->flags & kFlagControllable);
    }
  }
  EXPECT_EQ(Blasts().size(), 4u);
  EXPECT_EQ(Made(kStrikeEndTemplate), 1u);
}

TEST_F(TrailStrikeTest, FourBlastsOfRisingStrengthComeEveryHalfSecondWithFlashesAndEffects) {
  auto* s = MakeStrike<TrailStrike>(kStrikeTemplate, {500, 100, -700});
  ASSERT_NE(s, nullptr);
  while (s->state != kStrikeBlasting) s->Update(kStep);
  // The first blast comes as the strike begins.
  std::vector<uint32_t> at;  // µs into the strike of each blast
  if (!Blasts().empty()) at.push_back(0);
  for (uint32_t t = kStep; s->state == kStrikeBlasting; t += kStep) {
    const size_t before = Blasts().size();
    s->Update(kStep);
    if (Blasts().size() > before) at.push_back(t);
  }
  EXPECT_EQ(at, (std::vector<uint32_t>{0, 500000, 1000000, 1500000}));
  ASSERT_EQ(Blasts().size(), 4u);
  const int16_t damage[4] = {10000, 20000, 30000, 30000};
  const uint8_t kind[4] = {9, 7, 2, 9};
  const uint16_t push[4] = {1000, 2000, 4000, 1000};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(Blasts()[k].record.damage.amount, damage[k]) << k;
    EXPECT_EQ(Blasts()[k].record.damage.kind, kind[k]) << k;
    EXPECT_EQ(Blasts()[k].record.innerRadius, 100);
    EXPECT_EQ(Blasts()[k].record.outerRadius, 3000);
    EXPECT_EQ(Blasts()[k].record.push, push[k]) << k;
    EXPECT_TRUE(Same(Blasts()[k].at, s->position)) << k;  // no vehicle: on itself
    EXPECT_EQ(Blasts()[k].owner, s->handle);
    EXPECT_TRUE(Blasts()[k].send);
  }
  // A flash for each blast and one at the end; an effect for each blast and
  // one more where the trails end, as the timer runs out.
  EXPECT_EQ(Flashes.size(), 5u);
  for (const ShortVector& f : Flashes) EXPECT_TRUE(Same(f, s->position));
  EXPECT_EQ(Made(kStrikeBlastTemplate), 5u);
  EXPECT_EQ(Made(kStrikeEndTemplate), 1u);
}

TEST_F(TrailStrikeTest, AllFourBlastsGoOffWhenALongStepCutsTheStrikeShort) {
  const struct {
    uint32_t dt;      // the steps of the strike state
    size_t together;  // blasts that go off at its end
  } cases[] = {{kStep, 0}, {700000, 1}, {1100000, 2}, {2100000, 3}};
  for (const auto& c : cases) {
    Blasts().clear();
    auto* s = MakeStrike<TrailStrike>(kStrikeTemplate, {0, 0, 0});
    ASSERT_NE(s, nullptr);
    while (s->state != kStrikeBlasting) s->Update(kStep);
    size_t beforeEnd = 0;
    while (s->state == kStrikeBlasting) {
      beforeEnd = Blasts().size();
      s->Update(c.dt);
    }
    EXPECT_EQ(Blasts().size(), 4u) << c.dt;
    EXPECT_EQ(Blasts().size() - beforeEnd, c.together) << c.dt;
    for (size_t k = 0; k < Blasts().size(); ++k)
      EXPECT_EQ(Blasts()[k].record.damage.amount, TrailStrikeBlasts[k].damage.amount) << c.dt;
    s->Kill();
  }
}

TEST_F(TrailStrikeTest, TheVehicleWithin3000IsTheTargetAndTheSideTrailsComeFromItsSide) {
  const struct {
    bool vehicle;
    ShortVector at;        // the vehicle's place; the strike stands at (0, 0, 0)
    int32_t life;          // its life state
    uint8_t targetPlayer;  // the strike's flag
    bool onVehicle;        // the strike follows the vehicle
    ShortVector offset;    // the descent offset
  } cases[] = {
      {true, {-2000, 0, 0}, 3, 1, true, {4000, 4000, 0}},          // within 3000
      {true, {0, 0, 2999}, 3, 1, true, {0, 4000, -4000}},          //
      {true, {-1800, 0, -2400}, 3, 1, false, {2400, 4000, 3200}},  // 3000 away: on itself
      {true, {0, 0, -20000}, 3, 1, false, {0, 4000, 4000}},        // far away, its direction still
      {true, {-2000, 0, 0}, 2, 1, false, {4000, 4000, 0}},         // dying: not looked at
      {true, {-1000, 0, 0}, 3, 0, false, {4000, 4000, 0}},         // the flag off
      {false, {0, 0, 0}, 3, 1, false, {4000, 4000, 0}},            // no vehicle
  };
  for (const auto& c : cases) {
    player.vehicle = nullptr;
    Vehicle* v = c.vehicle ? MakeVehicle(c.at) : nullptr;
    if (v) v->lifeState = c.life;
    auto* s = MakeStrike<TrailStrike>(kStrikeTemplate, {0, 0, 0});
    ASSERT_NE(s, nullptr);
    s->targetPlayer = c.targetPlayer;
    s->Update(kStep);
    const ShortVector& o = s->descentOffset;
    EXPECT_TRUE(Same(o, c.offset)) << c.at.x << "," << c.at.z << ": " << o.x << " " << o.y << " " << o.z;
    ASSERT_NE(s->target, nullptr);
    if (c.onVehicle) {
      EXPECT_EQ(s->target->GetObject(), v);
      EXPECT_TRUE(Same(s->targetPoint, c.at));
    } else {
      EXPECT_EQ(s->target->kind, kAiTargetPoint);
      EXPECT_TRUE(Same(s->targetPoint, s->position));
    }
    s->Kill();
    delete v;
    player.vehicle = nullptr;
  }
}

TEST_F(TrailStrikeTest, TheTrailsCloseInWhileTheirHeightFallsWithTheRootOfTheTimeLeft) {
  auto* s = MakeStrike<TrailStrike>(kStrikeTemplate, {1000, 200, 1000});
  ASSERT_NE(s, nullptr);
  s->Update(kStep);
  for (uint32_t left : {2900000u, 1500000u, 300000u}) {
    while (s->timer > left) s->Update(kStep);
    const double t = s->timer;
    const double k = std::floor(std::sqrt(t)) * 4000 / 1732 + 150;
    const double p = 4000 * std::floor(t / 1024) / 2929;
    const struct { double x, z; } side[5] = {{0, 0}, {p, 0}, {-p, 0}, {0, p}, {0, -p}};
    for (int n = 0; n < kStrikeTrails; ++n) {
      Trail* trail = TrailOf(s, n);
      ASSERT_NE(trail, nullptr);
      const ShortVector& head = trail->points.back().position;
      EXPECT_NEAR(head.x, 1000 + side[n].x, 1) << n << " at " << left;
      EXPECT_NEAR(head.y, 200 + k, 1) << n << " at " << left;
      EXPECT_NEAR(head.z, 1000 + side[n].z, 1) << n << " at " << left;
    }
  }
  // In the strike they all meet at the target, sinking from 150 above it.
  while (s->state == kStrikeDescent) s->Update(kStep);
  for (int n = 0; n < kStrikeTrails; ++n) {
    const ShortVector& head = TrailOf(s, n)->points.back().position;
    EXPECT_EQ(head.x, 1000);
    EXPECT_NEAR(head.y, 200 + 150, 2);
    EXPECT_EQ(head.z, 1000);
  }
}

TEST_F(TrailStrikeTest, AVehicleThatDiesDuringTheDescentLeavesTheStrikeWhereItWasLastSeen) {
  Vehicle* v = MakeVehicle({-1000, 0, 0});
  auto* s = MakeStrike<TrailStrike>(kStrikeTemplate, {0, 0, 0});
  ASSERT_NE(s, nullptr);
  s->Update(kStep);
  ASSERT_EQ(s->target->GetObject(), v);
  // It drives on: the strike follows it.
  v->position = {-1200, 0, 300};
  Run(s, 1000000);
  EXPECT_TRUE(Same(s->targetPoint, ShortVector{-1200, 0, 300}));
  // It dies and its wreck is pushed on: the strike stays where it died.
  v->lifeState = 2;
  Run(s, kStep);
  v->position = {-3000, 0, 900};
  Run(s, 4500000);
  EXPECT_EQ(s->target, nullptr);  // the strike is over
  ASSERT_EQ(Blasts().size(), 4u);
  for (const Blast& b : Blasts()) EXPECT_TRUE(Same(b.at, ShortVector{-1200, 0, 300}));
  delete v;
}

TEST_F(TrailStrikeTest, ACarriedStrikeStaysAtRestAndRestartsTwoSecondsAfterItIsPutDown) {
  auto* s = MakeStrike<TrailStrike>(kStrikeTemplate, {0, 0, 0});
  ASSERT_NE(s, nullptr);
  while (s->state != kStrikeRest) s->Update(kStep);
  auto* carrier = new DynamicObject;
  ASSERT_TRUE(s->TakeControl(true, carrier->handle, nullptr));
  for (int k = 0; k < 1000; ++k) EXPECT_TRUE(s->UpdateCarried(carrier, kStep));
  EXPECT_EQ(s->state, kStrikeRest);
  EXPECT_EQ(s->timer, 2000000u);
  ASSERT_TRUE(s->TakeControl(false, carrier->handle, nullptr));
  Run(s, 1980000);
  EXPECT_EQ(s->state, kStrikeRest);
  s->Update(kStep);
  s->Update(kStep);
  EXPECT_EQ(s->state, kStrikeDescent);
  delete carrier;
}

// ---------------------------------------------------------------------------
// The staged strike

class StagedStrikeTest : public TrailStrikeTest {
 protected:
  ~StagedStrikeTest() override {
    if (vehicle) vehicle->aim = nullptr;
    delete vehicle;
  }
  // A staged strike at the origin that the local vehicle, 2000 away, aims
  // at (the vehicle stays out of its blasts' reach by being no body).
  StagedStrike* AimedAt() {
    vehicle = MakeVehicle({0, 0, -2000});
    auto* s = MakeStrike<StagedStrike>(kStagedTemplate, {0, 0, 0});
    if (s) {
      aim = std::make_unique<ObjectAiTarget>(s->handle);
      vehicle->aim = aim.get();
    }
    return s;
  }
  // Runs until the stage is reached (at most the time), playing the path
  // mover's part: 2 once the strike said 1, 4 once it said 3.
  bool RunTo(StagedStrike* s, uint32_t stage, uint32_t time) {
    for (uint32_t t = 0; t < time && s->stage != stage; t += kStep) {
      if (SharedStageValue == 1) SharedStageValue = 2;
      if (SharedStageValue == 3) SharedStageValue = 4;
      s->Update(kStep);
    }
    return s->stage == stage;
  }
  int16_t Water() { return LandscapeMap_WaterLevel(Landscape_CurrentMap()); }

  Vehicle* vehicle = nullptr;
  std::unique_ptr<ObjectAiTarget> aim;
};

TEST_F(StagedStrikeTest, ItWaitsForTheSitesAndTheVehiclesAimGivesItemFortyOneOnceAndRunsOneStrike) {
  ClaimableSiteTally[0] = 1;
  SharedStageValue = 7;
  auto* s = MakeStrike<StagedStrike>(kStagedTemplate, {0, 0, 0});
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(SharedStageValue, 0);
  vehicle = MakeVehicle({0, 0, -2000});
  Run(s, 1000000);
  EXPECT_EQ(s->stage, 0u);  // a hostile site still stands
  ClaimableSiteTally[0] = 0;
  s->Update(kStep);
  EXPECT_EQ(s->stage, 1u);
  EXPECT_EQ(s->targetPlayer, 0);
  Run(s, 1000000);
  EXPECT_EQ(s->stage, 1u);  // not aimed at yet
  EXPECT_TRUE(player.given.empty());
  ObjectAiTarget aim(s->handle);
  vehicle->aim = &aim;
  s->Update(kStep);
  EXPECT_EQ(s->stage, 2u);
  EXPECT_EQ(SharedStageValue, 1);
  ASSERT_EQ(player.given.size(), 1u);
  EXPECT_EQ(player.given[0], (std::pair<uint32_t, int32_t>{kStagedStrikeItem, 1}));
  // The strike waits for the path mover.
  Run(s, 1000000);
  EXPECT_TRUE(Blasts().empty());
  SharedStageValue = 2;
  Run(s, 5100000);
  EXPECT_EQ(s->stage, 3u);
  EXPECT_EQ(Blasts().size(), 4u);
  for (const Blast& b : Blasts()) EXPECT_TRUE(Same(b.at, s->position));  // on itself, not on the vehicle
  EXPECT_EQ(s->lifeState, 2);
  EXPECT_EQ(LandscapeScatterOn, 1);
  s->Update(kStep);
  EXPECT_EQ(SharedStageValue, 3);
  EXPECT_EQ(player.given.size(), 1u);
  s->Kill();
}

TEST_F(StagedStrikeTest, BelowStageFourChannelsThreeAndFourPulseInOppositionJustBelowFull) {
  ClaimableSiteTally[0] = 1;
  auto* s = MakeStrike<StagedStrike>(kStagedTemplate, {0, 0, 0});
  ASSERT_NE(s, nullptr);
  int32_t low = 65535, high = 0;
  for (int k = 0; k < 400; ++k) {
    s->Update(kStep);
    const auto c3 = uint16_t(s->GetAttribute(3)), c4 = uint16_t(s->GetAttribute(4));
    EXPECT_EQ(c3 + c4, 2 * (65535 - 1092)) << k;
    low = std::min<int32_t>(low, c3);
    high = std::max<int32_t>(high, c3);
  }
  EXPECT_GE(low, 65535 - 2 * 1092);
  EXPECT_LE(high, 65535 - 1);
  EXPECT_GT(high - low, 2000);  // it swings through most of its range
  EXPECT_EQ(uint16_t(s->GetAttribute(1)), 65535);
  EXPECT_EQ(uint16_t(s->GetAttribute(2)), 65535);
  EXPECT_EQ(uint16_t(s->GetAttribute(5)), 65535);
  EXPECT_EQ(s->GetAttribute(6), 0);
}

TEST_F(StagedStrikeTest, TheChannelsMoveTheWaterRisesAThousandOverFortyFiveSecondsAndStageEightRestoresIt) {
  StagedStrike* s = AimedAt();
  ASSERT_NE(s, nullptr);
  const int16_t water = Water();
  const int32_t word = LandscapeMap_WaterWord(Landscape_CurrentMap());
  ASSERT_TRUE(RunTo(s, 4, 10000000));
  // Channel 2 falls to 0 in 0x100000 µs.
  uint32_t fell = 0;
  while (s->stage == 4 && fell < 2000000) {
    s->Update(kStep);
    fell += kStep;
  }
  EXPECT_EQ(s->GetAttribute(2), 0);
  EXPECT_NEAR(double(fell), 0x100000, kStep);
  // Channels 3 and 4 settle at 53248, taking channel 1 down to 0.
  ASSERT_TRUE(RunTo(s, 6, 20000000));
  EXPECT_EQ(uint16_t(s->GetAttribute(3)), 53248);
  EXPECT_EQ(uint16_t(s->GetAttribute(4)), 53248);
  EXPECT_EQ(s->GetAttribute(1), 0);
  // Channel 5 sinks to 53248 and tells the path mover.
  ASSERT_TRUE(RunTo(s, 7, 5000000));
  EXPECT_EQ(uint16_t(s->GetAttribute(5)), 53248);
  EXPECT_EQ(SharedStageValue, 5);
  const struct {
    uint32_t into;  // µs into stage 7
    int32_t raised;
  } cases[] = {{4980000, 0}, {5000000 + 45000 * 100, 100}, {5000000 + 45000 * 500, 500}, {49980000, 999}};
  uint32_t elapsed = 0;
  for (const auto& c : cases) {
    Run(s, c.into - elapsed);
    elapsed = c.into;
    EXPECT_NEAR(Water(), water + c.raised, 1) << c.into;
  }
  ASSERT_TRUE(RunTo(s, 8, 100000));
  s->Update(kStep);
  EXPECT_EQ(LandscapeMap_WaterWord(Landscape_CurrentMap()), word);
  // It starts over at stage 1, its channels full again, and takes back its
  // own request.
  s->Update(kStep);
  EXPECT_EQ(s->stage, 1u);
  for (uint32_t c = 1; c <= 5; ++c) EXPECT_EQ(uint16_t(s->GetAttribute(c)), 65535) << c;
  s->Update(kStep);
  EXPECT_EQ(StrikeRestartRequest, 0);
  s->Kill();
}

TEST_F(StagedStrikeTest, AStagedStrikeDeletedWhileTheWaterIsRaisedWritesTheLevelsWaterBack) {
  // A water word with fraction bits: the level's own comes back to the bit.
  auto& map = Table(ResourceTable::Map).Record(0);
  const int32_t word = -10 * 8192 + 77;
  std::memcpy(map.data(), &word, 4);
  StagedStrike* s = AimedAt();
  ASSERT_NE(s, nullptr);
  ASSERT_TRUE(RunTo(s, 7, 40000000));
  Run(s, 20000000);
  ASSERT_NE(LandscapeMap_WaterWord(Landscape_CurrentMap()), word);
  delete s;
  EXPECT_EQ(LandscapeMap_WaterWord(Landscape_CurrentMap()), word);
}

TEST_F(StagedStrikeTest, AfterTheRestartTheNextStrikeRunsWholeAgain) {
  StagedStrike* s = AimedAt();
  ASSERT_NE(s, nullptr);
  ASSERT_TRUE(RunTo(s, 8, 120000000));
  ASSERT_TRUE(RunTo(s, 1, 100000));
  EXPECT_EQ(Blasts().size(), 4u);
  ASSERT_TRUE(RunTo(s, 3, 10000000));
  EXPECT_EQ(Blasts().size(), 8u);
  EXPECT_EQ(player.given.size(), 2u);
  s->Kill();
}

}  // namespace
