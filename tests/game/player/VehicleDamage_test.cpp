// How the game acts on the vehicle and how its copies follow it: the damage
// it takes by form, game, race and player, with its thud, flash and force on
// the stick; who hit it last; the signals it answers; its deletion setting
// off its charges; and its network record.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "game/base/GameClock.h"
#include "game/base/Settings.h"
#include "game/machines/Race.h"
#include "game/objects/ObjectManager.h"
#include "game/objects/WorldServices.h"
#include "game/ordnance/PlantedCharge.h"
#include "game/player/PlayerController.h"
#include "game/player/PlayerVehicle.h"
#include "game/sound/SoundEffect.h"
#include "kit/Windows/ForceFeedback/ForceFeedback.h"
#include "kit/Windows/Net/Net.h"
#include "kit/core/Resource.h"
#include "platform/Haptics.h"
#include "platform/Headless.h"
#include "support/FeedbackStick.h"
#include "tests/game/objects/ObjectFixture.h"

namespace {

// Every kind from 1 to 9 taken whole.
constexpr uint8_t kWhole[40] = {0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1,
                                0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};

struct Flash {
  ShortVector point;
  int32_t radius;
  int16_t shade;
};
std::vector<Flash> Flashes;

const platform::HapticParams& FirstParams(uint32_t id) {
  return platform::HapticEffectParams(platform::HapticCompoundContained(ForceFeedback_Effect(id), 0));
}
int Playing(const char* label) {
  const std::vector<std::string> playing = platform::headless::HapticsPlaying();
  return static_cast<int>(std::count(playing.begin(), playing.end(), label));
}

class VehicleDamageTest : public objecttest::ObjectTest {
 protected:
  void SetUp() override {
    stick = std::make_unique<testsupport::FeedbackStick>(temp.Path());
    ASSERT_TRUE(stick->Opened());
    Settings_ResetForTest();
    PutFlatMap(0, -20);
    Table(ResourceTable::SoundFX).Put(29, std::vector<uint8_t>(16, 0));
    savedServices = World_Services;
    savedHooks = PlayerWorld;
    Flashes.clear();
    World_Services.flashNear = +[](const ShortVector* point, int32_t radius, int16_t shade) {
      Flashes.push_back({point ? *point : ShortVector{0, 0, 0}, radius, shade});
    };
    World_Services.damageScale = +[] { return uint16_t{256}; };
    PlayerWorld.radarDisturbance = +[] { return &Disturbance; };
    Disturbance = 0;
    player = new PlayerController(&Objects());
    player->panels.boxesHidden = 0;
    vehicle = Vehicle();
  }
  void TearDown() override {
    NetSessionActive = 0;
    CurrentRaceManager = nullptr;
    World_Services = savedServices;
    PlayerWorld = savedHooks;
    Settings_ResetForTest();
    SoundEffect_DestroyAll();
    stick.reset();
  }

  PlayerVehicle* Vehicle() {
    auto* v = new PlayerVehicle;
    v->Validate();
    v->damageProfile = kWhole;
    v->maxHitPoints = v->hitPoints = 5000;
    v->form = kFormBuggy;
    v->transformProgress = kFullyFormed;
    v->position = {0, 500, 0};
    player->vehicle = v->handle;
    return v;
  }
  int32_t Lost(int16_t amount, DamageRecord record, ObjectHandle attacker = NoObjectHandle) {
    const int32_t before = vehicle->hitPoints;
    vehicle->TakeDamage(amount, &record, attacker);
    return before - vehicle->hitPoints;
  }

  static inline uint32_t Disturbance = 0;
  std::unique_ptr<testsupport::FeedbackStick> stick;
  WorldServices savedServices{};
  PlayerWorldHooks savedHooks{};
  PlayerController* player = nullptr;
  PlayerVehicle* vehicle = nullptr;
};

TEST_F(VehicleDamageTest, WhatTheVehicleLosesByFormGameRaceItemsAndHandicap) {
  struct Case {
    const char* what;
    int32_t form;
    int32_t gameType;  // -1: no session
    bool race, immune;
    int8_t handicap;
    int16_t amount;
    DamageRecord record;
    int32_t lost;
  };
  const Case cases[] = {
      {"a plain hit", kFormBuggy, -1, false, false, 0, 600, {600, 9, 0}, 600},
      {"game type 2", kFormBuggy, 2, false, false, 0, 600, {600, 9, 0}, 0},
      {"game type 4", kFormBuggy, 4, false, false, 0, 600, {600, 9, 0}, 0},
      {"game type 0", kFormBuggy, 0, false, false, 0, 600, {600, 9, 0}, 600},
      {"a truck's collision of 750", kFormTruck, -1, false, false, 0, 750, {750, 1, 0}, 0},
      {"a truck's collision of 900", kFormTruck, -1, false, false, 0, 900, {900, 1, 0}, 50},
      {"a truck's explosion", kFormTruck, -1, false, false, 0, 900, {900, 9, 0}, 900},
      {"a helijet's collision of 300", kFormHelijet, -1, false, false, 0, 40, {300, 1, 0}, 300},
      {"a helijet's collision of 200", kFormHelijet, -1, false, false, 0, 40, {200, 1, 0}, 40},
      {"a skimmer's collision of 300", kFormSkimmer, -1, false, false, 0, 40, {300, 1, 0}, 300},
      {"a buggy's collision of 300", kFormBuggy, -1, false, false, 0, 40, {300, 1, 0}, 40},
      {"a race", kFormBuggy, -1, true, false, 0, 9000, {9000, 9, 0}, 4999},
      {"item 41", kFormBuggy, -1, false, true, 0, 600, {600, 9, 0}, 0},
      {"handicap 100", kFormBuggy, -1, false, false, 100, 600, {600, 9, 0}, 300},
      {"handicap -50", kFormBuggy, -1, false, false, -50, 600, {600, 9, 0}, 1200},
      // 100 + the handicap at least 1: never a division by 0, never a heal.
      {"handicap -100", kFormBuggy, -1, false, false, -100, 30, {30, 9, 0}, 3000},
      {"handicap -120", kFormBuggy, -1, false, false, -120, 30, {30, 9, 0}, 3000},
  };
  auto* race = new RaceManager;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vehicle = Vehicle();
    vehicle->form = c.form;
    NetSessionActive = c.gameType >= 0;
    Settings_Word(kSettingGameType) = c.gameType >= 0 ? c.gameType : 0;
    CurrentRaceManager = c.race ? race : nullptr;
    std::fill(std::begin(player->itemBits), std::end(player->itemBits), 0u);
    if (c.immune) player->SetItemBit(41);
    player->options[6] = c.handicap;
    EXPECT_EQ(Lost(c.amount, c.record), c.lost);
  }
}

// While the player pilots another object (the path mover's scene, a guided
// missile), its vehicle keeps the player's items and handicap: item 41,
// given as the mover takes the controls, keeps it whole.
TEST_F(VehicleDamageTest, TheOwnersItemsAndHandicapHoldWhileThePlayerPilotsSomethingElse) {
  auto* piloted = new DynamicObject;
  player->controlled = piloted->handle;
  ASSERT_EQ(Player_FindByObject(vehicle->handle), nullptr);
  player->SetItemBit(41);
  EXPECT_EQ(Lost(10000, {10000, 9, 0}), 0);
  std::fill(std::begin(player->itemBits), std::end(player->itemBits), 0u);
  player->options[6] = 100;
  EXPECT_EQ(Lost(600, {600, 9, 0}), 300);
  // Another player's vehicle is not this player's.
  player->vehicle = NoObjectHandle;
  EXPECT_EQ(Lost(600, {600, 9, 0}), 600);
}

TEST_F(VehicleDamageTest, ACollisionThudsByTheJoltAndTheFirstPersonViewFlashes) {
  struct Case {
    int32_t jolt;
    uint32_t volume;
  };
  for (const Case& c : {Case{1, 65}, Case{500, 32768}, Case{1000, 65536}, Case{4000, 65536}}) {
    SCOPED_TRACE(c.jolt);
    vehicle->jolt = c.jolt;
    Lost(100, {100, 1, 0});
    const SoundEffect* thud = SoundEffect_First();
    ASSERT_NE(thud, nullptr);
    EXPECT_EQ(thud->sample, Resource_Entry(ResourceTable::SoundFX, 29));
    EXPECT_EQ(thud->volume, c.volume);
    EXPECT_EQ(thud->pitch, 0x10000u);
    SoundEffect_DestroyAll();
  }
  Lost(100, {100, 9, 0});
  EXPECT_EQ(SoundEffect_Count(), 0u);
  // Seen from the driver's seat: a flash 512 ahead in Shade 40, or 39 when
  // the vehicle is immune (and then nothing is lost).
  EXPECT_TRUE(Flashes.empty());
  vehicle->SetHidden(1);
  vehicle->matrix.row[2] = {0, 0, 1};
  EXPECT_EQ(Lost(100, {100, 9, 0}), 100);
  ASSERT_EQ(Flashes.size(), 1u);
  EXPECT_EQ(Flashes[0].point.x, 0);
  EXPECT_EQ(Flashes[0].point.y, 500);
  EXPECT_EQ(Flashes[0].point.z, 512);
  EXPECT_EQ(Flashes[0].radius, 3840);
  EXPECT_EQ(Flashes[0].shade, 40);
  player->SetItemBit(41);
  EXPECT_EQ(Lost(100, {100, 9, 0}), 0);
  ASSERT_EQ(Flashes.size(), 2u);
  EXPECT_EQ(Flashes[1].shade, 39);
  // Nothing to take, no flash.
  Lost(0, {0, 9, 0});
  EXPECT_EQ(Flashes.size(), 2u);
}

TEST_F(VehicleDamageTest, TheStickFeelsAHitByItsKindFromTheAttackersSide) {
  // The attacker faces the vehicle's way, faster by 400 across and 200 up.
  auto* attacker = new DynamicObject;
  attacker->matrix.SetIdentity();
  vehicle->matrix.SetIdentity();
  attacker->velocity = {400, 200, 0};
  vehicle->velocity = {0, 0, 0};
  platform::headless::TakeHapticCalls();
  Lost(10, {10, 7, 0}, attacker->handle);
  EXPECT_EQ(Playing("DirectionalDamage/0"), 1);
  EXPECT_EQ(FirstParams(8).directionX, 200);
  EXPECT_EQ(FirstParams(8).directionY, -(750 + 100));
  // Without a known attacker, straight ahead.
  Lost(10, {10, 1, 0});
  EXPECT_EQ(FirstParams(8).directionX, 0);
  EXPECT_EQ(FirstParams(8).directionY, -300);
  // Heat, burning liquid and water only while idle.
  ForceFeedback_StopAll();
  Lost(10, {10, 2, 0});
  EXPECT_EQ(Playing("ProximityDamage/0"), 1);
  platform::headless::TakeHapticCalls();
  Lost(10, {10, 5, 0});
  for (const std::string& call : platform::headless::TakeHapticCalls())
    EXPECT_EQ(call.find("start ProximityDamage"), std::string::npos) << call;
  Lost(10, {10, 9, 0});
  EXPECT_EQ(Playing("ExplosionDamage/0"), 1);
  // Immune, or another player's, it plays nothing.
  ForceFeedback_StopAll();
  player->SetItemBit(41);
  Lost(10, {10, 9, 0});
  EXPECT_EQ(Playing("ExplosionDamage/0"), 0);
  std::fill(std::begin(player->itemBits), std::end(player->itemBits), 0u);
  PlayerVehicle* other = new PlayerVehicle;
  other->Validate();
  other->damageProfile = kWhole;
  other->TakeDamage(10, nullptr, NoObjectHandle);
  const DamageRecord blast{10, 9, 0};
  other->TakeDamage(10, &blast, NoObjectHandle);
  EXPECT_EQ(Playing("ExplosionDamage/0"), 0);
}

TEST_F(VehicleDamageTest, ANetworkGameRemembersTheAttackerAndANamelessHitWithin200TicksRenewsIt) {
  NetSessionActive = 1;
  auto* attacker = new DynamicObject;
  GameClock.ticks = 1000;
  Lost(10, {10, 9, 0}, attacker->handle);
  EXPECT_EQ(vehicle->lastAttacker, attacker->handle);
  EXPECT_EQ(vehicle->lastAttackTick, 1000u);
  struct Case {
    uint32_t tick, after;
  };
  // A hit without an attacker keeps the name alive only while it is fresh.
  for (const Case& c : {Case{1199, 1199}, Case{1398, 1398}, Case{1598, 1398}}) {
    SCOPED_TRACE(c.tick);
    GameClock.ticks = c.tick;
    Lost(10, {10, 9, 0});
    EXPECT_EQ(vehicle->lastAttackTick, c.after);
    EXPECT_EQ(vehicle->lastAttacker, attacker->handle);
  }
  // Outside sessions, or dying, nothing is remembered.
  NetSessionActive = 0;
  PlayerVehicle* single = Vehicle();
  single->TakeDamage(10, nullptr, attacker->handle);
  EXPECT_EQ(single->lastAttacker, NoObjectHandle);
  NetSessionActive = 1;
  single->lifeState = 2;
  single->TakeDamage(10, nullptr, attacker->handle);
  EXPECT_EQ(single->lastAttacker, NoObjectHandle);
  GameClock.ticks = 0;
}

// ---------------------------------------------------------------------------
// Signals

TEST_F(VehicleDamageTest, TheSignalsItAnswers) {
  const std::string text = "Look out";
  Table(ResourceTable::Text).Put(500, std::vector<uint8_t>(text.begin(), text.end() + 1));
  auto* jammer = new DynamicObject;
  // 4: the Text of the value.
  EXPECT_EQ(vehicle->HandleSignal(jammer, 0, 4, 500), 0);
  EXPECT_EQ(player->panels.lastText, text);
  // 5: damage of kind 7, 400 strong.
  const int32_t before = vehicle->hitPoints;
  vehicle->HandleSignal(jammer, 0, 5, 0);
  EXPECT_EQ(before - vehicle->hitPoints, 400);
  // 13: the aim blocked for a second; 23 seen.
  vehicle->HandleSignal(jammer, 0, 13, 0);
  EXPECT_EQ(vehicle->aimBlockTimer, 1000000);
  vehicle->HandleSignal(jammer, 0, 23, 0);
  EXPECT_EQ(vehicle->signal23Seen, 1);
  // 17 to 19: items 170, 172 and 171, in network games only.
  for (int32_t code : {17, 18, 19}) vehicle->HandleSignal(jammer, 0, code, 0);
  for (uint32_t item : {170u, 171u, 172u}) EXPECT_FALSE(player->HasItem(item)) << item;
  NetSessionActive = 1;
  for (int32_t code : {17, 18, 19}) vehicle->HandleSignal(jammer, 0, code, 0);
  for (uint32_t item : {170u, 171u, 172u}) EXPECT_TRUE(player->HasItem(item)) << item;
  NetSessionActive = 0;
}

TEST_F(VehicleDamageTest, JammingDisturbsTheRadarByDistanceOrFullyFromTheVehiclesOwn) {
  struct Case {
    const char* what;
    bool session, own;
    uint32_t squaredDistance;
    intptr_t value;
    uint32_t disturbance;
  };
  const Case cases[] = {
      {"at the jammer", false, false, 0, 4000, 65535},
      {"halfway", false, false, 2000 * 2000, 4000, 32767},
      {"at its reach", false, false, 4000 * 4000, 4000, 0},
      // Beyond the reach the word does not wrap.
      {"beyond its reach", false, false, 6000 * 6000, 4000, 0},
      {"no reach", false, false, 0, 0, 7},
      {"its own, alone", false, true, 2000 * 2000, 4000, 32767},
      {"its own, in a session", true, true, 2000 * 2000, 4000, 0x3FFF},
      {"another's in a session", true, false, 2000 * 2000, 4000, 32767},
  };
  auto* jammer = new DynamicObject;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NetSessionActive = c.session;
    jammer->parent = c.own ? vehicle->handle : NoObjectHandle;
    for (int32_t code : {11, 12}) {
      Disturbance = 7;
      EXPECT_EQ(vehicle->HandleSignal(jammer, c.squaredDistance, code, c.value), 0);
      EXPECT_EQ(Disturbance, c.disturbance) << code;
    }
  }
  // Without a player, or without a level's radar, nothing.
  NetSessionActive = 0;
  auto* nobodys = new PlayerVehicle;
  Disturbance = 7;
  nobodys->HandleSignal(jammer, 0, 11, 4000);
  EXPECT_EQ(Disturbance, 7u);
  PlayerWorld.radarDisturbance = +[]() -> uint32_t* { return nullptr; };
  vehicle->HandleSignal(jammer, 0, 11, 4000);
}

TEST_F(VehicleDamageTest, ALiveVehicleDeletedSetsOffItsChargesAsItsDeathDoes) {
  auto* charge = new PlantedCharge;
  charge->parent = vehicle->handle;
  charge->life = 5000;
  ASSERT_EQ(charge->armed, 0);
  // As the object manager deletes it.
  vehicle->OnDestroy();
  delete vehicle;
  EXPECT_EQ(charge->armed, 1);
  EXPECT_EQ(charge->life, 0);
}

// A session's charges go at any vehicle death they hear, so they hear only
// this machine's: a remote copy's death is announced on its owner's.
TEST_F(VehicleDamageTest, InASessionARemoteCopysDeathLeavesThisMachinesChargesAlone) {
  NetSessionActive = 1;
  auto* charge = new PlantedCharge;
  charge->SetInUpdateList(true);
  auto* copy = new PlayerVehicle;
  copy->flags |= kFlagGhost;
  // As the life state's fall calls it.
  copy->lifeState = vehicle->lifeState = 1;
  copy->Die(NoObjectHandle);
  EXPECT_EQ(copy->wreckTimer, kWreckTime);
  EXPECT_TRUE(charge->flags & kFlagInUpdateList);
  vehicle->Die(NoObjectHandle);
  EXPECT_FALSE(charge->flags & kFlagInUpdateList);
}

// ---------------------------------------------------------------------------
// The network record

TEST_F(VehicleDamageTest, TheRecordIsTenBytesOfStateThenTheHeldHandles) {
  vehicle->form = kFormTruck;
  vehicle->headlightsOn = 1;
  vehicle->gear = kGearDrive;
  vehicle->turretWeapon = 6;
  vehicle->ghostEffects = 0xB;
  vehicle->wheelSteer = -0x1234;
  vehicle->steer = 0x7777;
  vehicle->transformProgress = 65535;
  vehicle->turretExtension = -2;
  vehicle->wheelAngle = 0x12345;
  ObjectHandle held[3];
  for (ObjectHandle& h : held) {
    auto* o = new DynamicObject;
    o->flags |= kFlagControllable;
    ASSERT_TRUE(vehicle->heldObjects.Take(vehicle->handle, o));
    h = o->handle;
  }
  uint8_t buffer[32] = {};
  EXPECT_EQ(vehicle->WriteNetExtra(buffer, 9), -1);
  EXPECT_EQ(vehicle->WriteNetExtra(buffer, 21), -1);  // the handles do not fit
  ASSERT_EQ(vehicle->WriteNetExtra(buffer, 32), 22);
  // Form 2, lights bit 4, gear 2 at bit 5, weapon 6 at bit 8, effects 0xB at
  // bit 12; the truck's wheelSteer >> 4; the three words.
  const uint16_t bits = 2 | 1 << 4 | 2 << 5 | 6 << 8 | 0xB << 12;
  const int16_t steering = -0x1234 >> 4;
  const std::vector<uint8_t> head = {
      uint8_t(bits), uint8_t(bits >> 8), uint8_t(steering), uint8_t(steering >> 8), 0xFF, 0xFF, 0xFE, 0xFF, 0x45, 0x23};
  EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 10), head);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(uint32_t(buffer[10 + 4 * i]) | uint32_t(buffer[11 + 4 * i]) << 8 | uint32_t(buffer[12 + 4 * i]) << 16 |
                  uint32_t(buffer[13 + 4 * i]) << 24,
              held[i]);
  // The other forms send steer.
  vehicle->form = kFormHelijet;
  vehicle->WriteNetExtra(buffer, 32);
  EXPECT_EQ(int16_t(buffer[2] | buffer[3] << 8), 0x7777 >> 4);
  vehicle->form = kFormTruck;
  vehicle->WriteNetExtra(buffer, 32);

  auto* copy = new PlayerVehicle;
  copy->Validate();
  copy->ReadNetExtra(buffer, 9);  // short: nothing
  EXPECT_EQ(copy->form, kFormNone);
  EXPECT_EQ(copy->transformProgress, 0);
  copy->ReadNetExtra(buffer, 22);
  EXPECT_EQ(copy->form, kFormTruck);
  EXPECT_EQ(copy->headlightsOn, 1);
  EXPECT_EQ(copy->gear, kGearDrive);
  EXPECT_EQ(copy->turretWeapon, 6);
  EXPECT_EQ(copy->ghostEffects, 0xB);
  // Both steering values are the word x 16: the low four bits are lost.
  EXPECT_EQ(copy->wheelSteer, -0x1240);
  EXPECT_EQ(copy->steer, -0x1240);
  EXPECT_EQ(copy->transformProgress, 65535);
  EXPECT_EQ(copy->turretExtension, -2);
  EXPECT_EQ(copy->wheelAngle, 0x2345);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(copy->heldObjects.entries[i].handle, held[i]);
  // A peer's form beyond the five or gear 3 leave the copy's own; the rest
  // is read.
  for (const uint16_t word : {uint16_t(6 | 1 << 5), uint16_t(15 | 3 << 5 | 0x3 << 12)}) {
    buffer[0] = uint8_t(word);
    buffer[1] = uint8_t(word >> 8);
    copy->ReadNetExtra(buffer, 10);
    EXPECT_EQ(copy->form, kFormTruck);
    EXPECT_EQ(copy->gear, (word >> 5 & 3) == 3 ? kGearNeutral : (word >> 5 & 3));
    EXPECT_EQ(copy->headlightsOn, 0);
    EXPECT_EQ(copy->heldObjects.entries[0].handle, NoObjectHandle);
  }
  EXPECT_EQ(copy->ghostEffects, 3);
}

}  // namespace
