// The race manager's update on the host: 16 racers driving round a ring of
// 32 course markers, each record testing every marker every update, then
// the ranking (µs per update).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "HandWorld.h"
#include "game/machines/Race.h"
#include "game/objects/DynamicObject.h"
#include "game/objects/Objtable.h"
#include "game/resources/GameResources.h"
#include "kit/Windows/Net/Net.h"

namespace {

constexpr int kRacers = 16, kMarkers = 32;
constexpr double kRadius = 6000, kPi = 3.14159265358979323846;

ShortVector OnRing(double t) {
  return {static_cast<int16_t>(std::lround(kRadius * std::sin(t))), 0,
          static_cast<int16_t>(std::lround(kRadius - kRadius * std::cos(t)))};
}

struct Race : benchsupport::HandWorld {
  Race() {
    // Sixteen owners' handles: the tables made anew under a new world.
    world.reset();
    Objtable_Init(17, 256);
    world = std::make_unique<World>();
    world->MakeCurrent();
    // The manager's template, its grid after it in its own block.
    block.assign(20 + 64, 0);
    block[0] = uint8_t(kRaceManagerType - 1);
    block[4] = 3;
    // Laps: so many that nobody finishes while it runs.
    block[8] = block[9] = block[10] = 0xFF;
    block[11] = 0x7F;
    block[16] = 21;
    GameResources_KeepRecordBlock(block.data(), uint32_t(block.size()));
    kept.push_back(block.data());
    manager = new RaceManager;
    const int16_t at[3] = {0, 0, 0};
    const uint16_t graphic = kNoGraphic;
    ByteReader data(block.data() + 4, block.size() - 4, 0x1103, "Creature");
    manager->LoadTemplate({at, nullptr, &graphic, -1}, data);
    for (int k = 0; k < kMarkers; ++k) {
      auto* m = new CourseMarker;
      const double t = 2 * kPi * k / kMarkers;
      m->position = OnRing(t);
      m->matrix.SetIdentity();
      m->matrix.RotateY(static_cast<int16_t>(static_cast<uint16_t>(0x4000 - std::lround(t * 65536 / (2 * kPi)))));
      m->index = uint32_t(k + 1);
      m->nextIndex = uint32_t((k + 1) % kMarkers + 1);
      m->halfWidth = 400;
      m->depth = 300;
    }
    NetSessionActive = 1;
    NetIsHost = 1;
    for (int i = 0; i < kRacers; ++i) {
      NetOwnSlot = uint8_t(i + 1);
      auto* v = new DynamicObject;
      manager->TrackPlayer(v);
      racers.push_back(v);
    }
    NetOwnSlot = 1;
    manager->TickStartState();
    manager->Update(2950000);
    manager->Update(100000);
  }
  ~Race() {
    NetSessionActive = 0;
    NetIsHost = 0;
  }
  // Each racer a little further round the ring, spread out along it.
  void Drive(uint32_t frame) {
    for (int i = 0; i < kRacers; ++i) {
      const double t = 2 * kPi * (frame * 0.002 + i * 0.03);
      racers[size_t(i)]->position = OnRing(t + 0.002);
    }
  }
  std::vector<uint8_t> block;
  RaceManager* manager = nullptr;
  std::vector<DynamicObject*> racers;
};

void BM_RaceManagerUpdate(benchmark::State& state) {
  Race race;
  uint32_t frame = 0;
  for (auto _ : state) {
    race.Drive(frame++);
    race.manager->Update(20000);
    benchmark::DoNotOptimize(race.manager->records);
  }
  // Every racer still racing at the end: each update tested every marker.
  int racing = 0;
  for (const RaceRecord& r : race.manager->records) racing += (r.raceFlags & kRaceRacing) != 0;
  state.counters["racing"] = racing;
  state.counters["laps"] = race.manager->records[1].laps;
}
BENCHMARK(BM_RaceManagerUpdate)->Unit(benchmark::kMicrosecond);

}  // namespace
