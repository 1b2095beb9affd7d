// The barrage's periods, signal and projectiles (the 64-bit firing test),
// the player-area spawner's speed check, and the wave spawner's list read
// from the level block (checked, with its clamps), its waves' minimum and
// maximum, totals, door and damage modes.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <vector>

#include "game/machines/ClaimableSite.h"
#include "game/machines/Spawners.h"
#include "game/objects/ObjectFactory.h"
#include "game/objects/ObjectPlayer.h"
#include "game/objects/WorldServices.h"
#include "game/resources/GameResources.h"
#include "kit/Windows/Net/Net.h"
#include "kit/core/FixMath.h"
#include "support/RacePlayer.h"
#include "tests/game/objects/BodyFixture.h"

namespace {

using databuilder::LevelProperty;
using databuilder::PropertyU16;

constexpr int16_t kBarrage = 141, kWave = 142, kAreaSpawner = 143, kMember = 144;
constexpr uint32_t kStep = 20000;

// Who answered signal 14, and with what.
std::vector<intptr_t> Alarms;
class Listener final : public DynamicObject {
 public:
  int32_t HandleSignal(DynamicObject*, uint32_t, int32_t code, intptr_t value) override {
    if (code == 14) Alarms.push_back(value);
    return 0;
  }
};

std::vector<DynamicObject*> Copies;

class SpawnersTest : public objecttest::BodyTest {
 protected:
  SpawnersTest() {
    savedWorld = World_Services;
    savedPlayers = Player_Hooks;
    savedSeed = RandomSeed;
    Alarms.clear();
    Copies.clear();
    PutFlatMap(0, -10);
    databuilder::ObjectTemplateData barrage;
    barrage.typeMinusOne = kTimedSpawnerType - 1;
    barrage.lists = 0x3;
    PutTemplate(kBarrage, barrage);
    // The projectile: a plain body.
    databuilder::ObjectTemplateData shot;
    shot.typeMinusOne = 3 - 1;
    shot.lists = 0x103;
    shot.dynamic = databuilder::DynamicTemplate{};
    PutTemplate(kBarrageProjectileTemplate, shot);
    PutTemplate(kMember, shot);
    PutTemplate(kPlayerAreaBodyTemplate, shot);
    PutTemplate(kWave, databuilder::BodyTemplate(kWaveSpawnerType, 0xFFFF, 0x107, 500, 100, 0, 0, 256));
    databuilder::ObjectTemplateData area;
    area.typeMinusOne = kPlayerAreaSpawnerType - 1;
    area.lists = 0x2;
    PutTemplate(kAreaSpawner, area);
    World_Services.copyLevelObject = +[](int32_t index) -> GameObject* {
      if (index != 5) return nullptr;
      const int16_t at[3] = {0, 0, 0};
      GameObject* made = ObjectFactory_Create(kMember, nullptr, at, nullptr, -1, kCreateLocal, NoObjectHandle);
      if (made) Copies.push_back(made->AsDynamic());
      return made;
    };
    Player_Hooks.first = +[]() -> ObjectPlayer* { return nullptr; };
  }
  ~SpawnersTest() override {
    World_Services = savedWorld;
    Player_Hooks = savedPlayers;
    RandomSeed = savedSeed;
    NetIsHost = 0;
    NetSessionActive = 0;
    ClaimableSiteTally[0] = 0;
  }

  template <class T>
  T* Create(int16_t id, const void* record, ShortVector at = {0, 0, 0}) {
    const int16_t p[3] = {at.x, at.y, at.z};
    return dynamic_cast<T*>(ObjectFactory_Create(id, record, p, nullptr, 1, kCreateLocal, NoObjectHandle));
  }

  // A level record of one property, key 19, whose value points at a wave
  // list of the given head and waves (24 bytes each), laid out as a loaded
  // level block (pointer words hold block offset + 1); `claimed` overrides
  // the list's wave count.
  struct WaveData {
    uint32_t link;
    int16_t minimum, maximum, total, firstDelay, shortest, longest;
    uint16_t flags;
  };
  static constexpr int32_t kAsGiven = INT32_MIN;
  const void* WaveRecord(int16_t mode, int16_t pause, const std::vector<WaveData>& waves, int32_t claimed = kAsGiven) {
    auto bytes = std::make_unique<std::vector<uint8_t>>();
    auto& b = *bytes;
    auto u16 = [&](uint16_t v) { b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)}); };
    auto u32 = [&](uint32_t v) {
      for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
    };
    u32(1);
    u32(8 + 1);  // the property at 8
    u32(19);
    u32(16 + 1);  // the list at 16
    u16(uint16_t(mode));
    u16(uint16_t(pause));
    u32(uint32_t(claimed != kAsGiven ? claimed : int32_t(waves.size())));
    u32(28 + 1);  // the waves at 28
    for (const WaveData& w : waves) {
      u32(w.link);
      for (int16_t v : {w.minimum, w.maximum, w.total, w.firstDelay, w.shortest, w.longest}) u16(uint16_t(v));
      u16(w.flags);
      u16(0);
      u32(0);
    }
    GameResources_KeepRecordBlock(b.data(), uint32_t(b.size()));
    kept.push_back(std::move(bytes));
    return kept.back()->data();
  }
  // Runs the spawner for the time, members dying as the test says.
  int LiveCopies() {
    int n = 0;
    for (DynamicObject* c : Copies) n += c->lifeState >= 2 && (c->flags & kFlagPresent);
    return n;
  }

  size_t Physical() {
    size_t n = 0;
    for (ObjectListNode* node = Objects().physical.First(); node; node = ObjectList_Next(node)) ++n;
    return n;
  }

  WorldServices savedWorld{};
  PlayerHooks savedPlayers{};
  uint32_t savedSeed = 0;
};

TEST_F(SpawnersTest, TheBarrageAlternatesItsPeriodsAndCallsTheAlarmsAtEachStart) {
  new Listener;
  const std::vector<LevelProperty> props{{3, PropertyU16(5)}, {4, PropertyU16(10)}, {5, PropertyU16(1500)}};
  auto* b = Create<TimedSpawner>(kBarrage, PropertyList(props));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->activeTime, 5000000u);
  EXPECT_EQ(b->pauseTime, 10000000u);
  // Active at its first update.
  b->Update(kStep);
  EXPECT_EQ(b->active, 1);
  ASSERT_EQ(Alarms.size(), 1u);
  EXPECT_EQ(Alarms[0], 5000000);
  struct Phase {
    uint32_t seconds;
    uint8_t active;
  };
  // 5 s active, 10 s pause, 5 s active again.
  uint32_t t = kStep;
  for (const Phase& p : {Phase{5, 0}, Phase{15, 1}, Phase{20, 0}}) {
    while (t < p.seconds * 1000000u + kStep) {
      b->Update(kStep);
      t += kStep;
    }
    EXPECT_EQ(b->active, p.active) << p.seconds;
  }
  EXPECT_EQ(Alarms.size(), 2u);
  // Keys above 7 are refused.
  EXPECT_EQ(Create<TimedSpawner>(kBarrage, PropertyList({{8, PropertyU16(1)}})), nullptr);
}

TEST_F(SpawnersTest, ALongWaitFiresAtOnceAndFallingShotsComeDownWithinTwiceTheRadius) {
  const std::vector<LevelProperty> props{{3, PropertyU16(60)}, {4, PropertyU16(1)}, {5, PropertyU16(1500)}};
  auto* b = Create<TimedSpawner>(kBarrage, PropertyList(props), {1000, 0, -1000});
  ASSERT_NE(b, nullptr);
  b->Update(kStep);
  // Half an hour without a shot: r x since passes 32 bits, and every r but
  // 0 fires (cut to 32 bits, every even r would not).
  int shots = 0;
  for (int k = 0; k < 20; ++k) {
    b->sinceLast = 0x80000000u;
    const size_t n = Physical();
    b->Update(kStep);
    if (Physical() > n) {
      ++shots;
      EXPECT_EQ(b->sinceLast, 0u);
    }
  }
  EXPECT_GE(shots, 19);
  // The shots: 24576 along +x of their target, 12288 above the ground,
  // falling at (-1024, -512, 0); the targets within 2 x radius.
  int checked = 0;
  for (ObjectListNode* n = Objects().physical.First(); n; n = ObjectList_Next(n)) {
    auto* d = static_cast<DynamicObject*>(n->owner);
    if (d->templateId != kBarrageProjectileTemplate) continue;
    ++checked;
    EXPECT_EQ(d->position.y, 12288);
    EXPECT_EQ(d->velocity.x, -1024);
    EXPECT_EQ(d->velocity.y, -512);
    EXPECT_EQ(d->velocity.z, 0);
    const int32_t tx = Wrap16(int32_t(d->position.x) - 24576) - 1000, tz = d->position.z + 1000;
    EXPECT_LE(int64_t(tx) * tx + int64_t(tz) * tz, int64_t(3001) * 3001);
  }
  EXPECT_EQ(checked, shots);
}

TEST_F(SpawnersTest, AClientsBarrageWithAGraphicLeavesItToTheHost) {
  NetSessionActive = 1;
  for (int host = 0; host < 2; ++host) {
    NetIsHost = host;
    auto* b = Create<TimedSpawner>(kBarrage, PropertyList({{2, PropertyU16(5)}}));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(bool(b->flags & 0x8000), !host) << host;
    EXPECT_EQ(bool(b->flags & kFlagInUpdateList), bool(host)) << host;
  }
}

TEST_F(SpawnersTest, TheAreaSpawnerMakesNothingWhileTheVehicleCrossesItsThresholdInUnderASecond) {
  ClaimableSiteTally[0] = 1;
  PutFlatMap(-20, 10);  // all water
  auto vehicle = std::make_unique<DynamicObject>();
  testsupport::RacePlayer player;
  player.vehicle = vehicle.get();
  testsupport::RacePlayer_FillHooks();
  testsupport::RacePlayer_Current() = &player;
  struct Case {
    const char* what;
    int32_t stepX;  // the vehicle's move each update
    bool makes;
  };
  for (const Case& c : {Case{"fast", 60, false}, Case{"slow", 4, true}}) {
    auto* s = Create<PlayerAreaSpawner>(kAreaSpawner, nullptr);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->members.size(), 5u);
    vehicle->position = {0, 0, 0};
    for (int k = 0; k < 400; ++k) {
      vehicle->position.x = Wrap16(int32_t(vehicle->position.x) + c.stepX);
      s->Update(kStep);
    }
    int made = 0;
    for (ObjectHandle h : s->members) made += h != NoObjectHandle;
    EXPECT_EQ(made > 0, c.makes) << c.what << " speed " << s->speed;
    s->Kill();
  }
  // With no side-18 site left it removes itself.
  ClaimableSiteTally[0] = 0;
  auto* s = Create<PlayerAreaSpawner>(kAreaSpawner, nullptr);
  vehicle->position = s->position;
  s->speed = 0;
  for (int k = 0; k < 10; ++k) s->Update(kStep);
  EXPECT_FALSE(s->flags & kFlagInUpdateList);
  testsupport::RacePlayer_Current() = nullptr;
}

TEST_F(SpawnersTest, WaveListsAreCheckedAgainstTheirBlockAndClamped) {
  struct Case {
    const char* what;
    int32_t claimed;  // kAsGiven: as many as given
    int16_t maximum;
    bool made;
    size_t waves;
    int16_t readMaximum;
  };
  const Case cases[] = {
      {"whole", kAsGiven, 3, true, 1, 3},
      {"maximum 0 reads as 1", kAsGiven, 0, true, 1, 1},
      {"maximum below 0 too", kAsGiven, -4, true, 1, 1},
      {"negative count", -5, 3, true, 0, 0},
      {"count past the block", 2, 3, false, 0, 0},
      {"count far past it", 0x7FFFFFFF, 3, false, 0, 0},
  };
  for (const Case& c : cases) {
    const void* record = WaveRecord(3, 10, {{6, 1, c.maximum, 0, 0, 10, 20, 1}}, c.claimed);
    auto* w = Create<WaveSpawner>(kWave, record);
    EXPECT_EQ(w != nullptr, c.made) << c.what;
    if (!w) continue;
    EXPECT_TRUE(w->hasList);
    ASSERT_EQ(w->waves.size(), c.waves) << c.what;
    if (c.waves) {
      EXPECT_EQ(w->waves[0].maximum, c.readMaximum) << c.what;
    }
    w->Kill();
  }
  // Without a list it removes itself at activation.
  auto* bare = Create<WaveSpawner>(kWave, nullptr);
  ASSERT_NE(bare, nullptr);
  bare->Activate();
  EXPECT_FALSE(bare->flags & kFlagInDrawList);
}

TEST_F(SpawnersTest, AWaveKeepsBetweenItsMinimumAndMaximumAlive) {
  // Minimum 2, maximum 4, released every 0.2 s, no pause.
  auto* w = Create<WaveSpawner>(kWave, WaveRecord(1, 0, {{6, 2, 4, 0, 0, 2, 2, 1}}));
  ASSERT_NE(w, nullptr);
  w->Activate();
  for (int k = 0; k < 1000; ++k) w->Update(kStep);
  EXPECT_EQ(LiveCopies(), 4);
  EXPECT_EQ(w->waves[0].active, 0);
  // Down to 2: still waiting; down to 1: releasing up to 4 again.
  Copies[0]->lifeState = 1;
  Copies[1]->lifeState = 1;
  for (int k = 0; k < 500; ++k) w->Update(kStep);
  EXPECT_EQ(LiveCopies(), 2);
  EXPECT_EQ(Copies.size(), 4u);
  Copies[2]->lifeState = 1;
  for (int k = 0; k < 1000; ++k) w->Update(kStep);
  EXPECT_EQ(LiveCopies(), 4);
  EXPECT_EQ(Copies.size(), 7u);
  // Each release came through the open door; it is open now, waiting on.
  EXPECT_EQ(w->GetAttribute(7), int16_t(w->door));
}

TEST_F(SpawnersTest, AWaveWithATotalIsDoneOnceItsLastMemberDies) {
  auto* w = Create<WaveSpawner>(kWave, WaveRecord(2, 0, {{6, 5, 5, 3, 0, 1, 1, 1}}));
  ASSERT_NE(w, nullptr);
  w->Activate();
  for (int k = 0; k < 1000; ++k) w->Update(kStep);
  ASSERT_EQ(Copies.size(), 3u);
  EXPECT_EQ(w->waves[0].done, 0);
  EXPECT_EQ(w->allDone, 1);  // nothing left to release
  for (DynamicObject* c : Copies) c->lifeState = 1;
  w->Update(kStep);
  EXPECT_EQ(w->waves[0].done, 1);
  EXPECT_EQ(Copies.size(), 3u);
}

TEST_F(SpawnersTest, DamageModesDecideWhenTheSpawnerIsHurt) {
  struct Case {
    int16_t mode;
    bool killMembers;
    bool hurt;
  };
  const Case cases[] = {{0, true, false}, {3, false, false}, {3, true, true}, {1, false, true}, {4, false, false}};
  for (const Case& c : cases) {
    Copies.clear();
    auto* w = Create<WaveSpawner>(kWave, WaveRecord(c.mode, 0, {{6, 1, 1, 0, 0, 1, 1, 1}}));
    ASSERT_NE(w, nullptr);
    w->Activate();
    for (int k = 0; k < 200; ++k) w->Update(kStep);
    ASSERT_FALSE(Copies.empty());
    if (c.killMembers)
      for (DynamicObject* m : Copies) m->lifeState = 1;
    // Counted again before the hit: no member may be released meanwhile.
    w->pause = 10000000;
    w->Update(kStep);
    const int32_t before = w->hitPoints;
    w->TakeDamage(100, nullptr, NoObjectHandle);
    EXPECT_EQ(w->hitPoints < before, c.hurt) << "mode " << c.mode << (c.killMembers ? ", members dead" : "");
    w->Kill();
  }
}

TEST_F(SpawnersTest, SwitchSignalsStopAndRestartTheWaves) {
  auto* w = Create<WaveSpawner>(kWave, WaveRecord(1, 0, {{6, 3, 3, 0, 0, 1, 1, 1}}));
  ASSERT_NE(w, nullptr);
  w->Activate();
  w->HandleSignal(nullptr, 0, 7, 0);
  w->HandleSignal(nullptr, 0, 8, 0);
  for (int k = 0; k < 500; ++k) w->Update(kStep);
  EXPECT_TRUE(Copies.empty());
  w->HandleSignal(nullptr, 0, 7, 0);
  for (int k = 0; k < 500; ++k) w->Update(kStep);
  EXPECT_EQ(Copies.size(), 3u);
}

}  // namespace
