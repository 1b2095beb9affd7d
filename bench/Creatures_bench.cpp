// The herd creatures on level 22's ground (the sample set's grazer and
// hunter templates, a quarter of them the armed hunter): 50, 200 and 1000
// spread one per 512 x 512, and 1000 crowded into 4096 x 4096. Each figure
// is a 20 ms frame: the creatures' own updates alone (thinking, steering,
// avoidance, moving) and the whole World::Tick (with the collisions), in µs
// per frame and ns per creature, with the grid probes and trial collisions
// per frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "SampleCreatures.h"
#include "SampleWorld.h"
#include "game/creatures/Creature.h"
#include "game/creatures/HerdCreature.h"
#include "game/creatures/NavGrid.h"
#include "game/landscape/Landscape.h"
#include "game/objects/ObjectFactory.h"
#include "game/objects/Side.h"
#include "kit/core/FixMath.h"

namespace {

struct Herd {
  // n creatures on a square grid of the spacing, centred on (cx, cz).
  Herd(int n, int spacing) : level("creatures") {
    // Room in the handle table for a thousand creatures.
    delete level.sample.world;
    Objtable_Init(2, kObjtableMaxSlots);
    level.sample.world = new World;
    level.sample.world->MakeCurrent();
    Catch_Try([] { Preload_LoadOverlay(32); });
    Level_Start();
    SidesModule_Open();
    CreatureBaseModule_Open();
    RandomSeed = 53;
    const int side = static_cast<int>(std::ceil(std::sqrt(double(n))));
    const void* map = Landscape_CurrentMap();
    for (int i = 0; i < n; ++i) {
      const int16_t x = static_cast<int16_t>(8192 + (i % side - side / 2) * spacing);
      const int16_t z = static_cast<int16_t>(8192 + (i / side - side / 2) * spacing);
      const int16_t at[3] = {x, static_cast<int16_t>(Landscape_GetHeight(map, x, z) + 100), z};
      const uint16_t templateId = i % 4 == 3 ? databuilder::kSampleHunterTemplate : databuilder::kSampleGrazerTemplate;
      GameObject* o = ObjectFactory_Create(int16_t(templateId), nullptr, at, nullptr, -1, kCreateLocal, NoObjectHandle);
      if (auto* c = dynamic_cast<HerdCreature*>(o)) creatures.push_back(c);
    }
    // A few seconds in, so that every creature has chosen and grids are
    // partly probed, as in play.
    for (int i = 0; i < 150; ++i) Catch_Try([this] { level.sample.world->Tick(20000, 20000); });
  }
  ~Herd() {
    CreatureBaseModule_Close();
    SidesModule_Close();
  }
  BenchSampleLevel level;
  std::vector<HerdCreature*> creatures;
};

void Report(benchmark::State& state, const Herd& herd, uint64_t probes, uint64_t trials) {
  const double frames = double(state.iterations());
  state.counters["creatures"] = double(herd.creatures.size());
  state.counters["us_per_frame"] =
      benchmark::Counter(frames * 1e-6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["ns_per_creature"] = benchmark::Counter(frames * double(herd.creatures.size()) * 1e-9,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["probes_per_frame"] = double(probes) / frames;
  state.counters["trials_per_frame"] = double(trials) / frames;
}

// The creatures' own updates, nothing else of the frame.
void BM_HerdUpdates(benchmark::State& state) {
  Herd herd(int(state.range(0)), int(state.range(1)));
  const uint64_t probes = NavGrid_ProbeCount, trials = Creature_TrialCollisionCount;
  for (auto _ : state)
    for (HerdCreature* c : herd.creatures) c->Update(20000);
  Report(state, herd, NavGrid_ProbeCount - probes, Creature_TrialCollisionCount - trials);
}
BENCHMARK(BM_HerdUpdates)->Args({50, 512})->Args({200, 512})->Args({1000, 512})->Args({1000, 130});

// The world's whole frame with them.
void BM_HerdWorldTick(benchmark::State& state) {
  Herd herd(int(state.range(0)), int(state.range(1)));
  const uint64_t probes = NavGrid_ProbeCount, trials = Creature_TrialCollisionCount;
  for (auto _ : state) Catch_Try([&] { herd.level.sample.world->Tick(20000, 20000); });
  Report(state, herd, NavGrid_ProbeCount - probes, Creature_TrialCollisionCount - trials);
}
BENCHMARK(BM_HerdWorldTick)->Args({50, 512})->Args({200, 512})->Args({1000, 512})->Args({1000, 130});

}  // namespace
