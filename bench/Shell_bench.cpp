// The shells' hot paths: one 20 ms step of 64 shells over flat ground, a
// third in flight, a third rolling and a third at rest, and the proximity
// shell's search for the nearest enemy among 200 bodies.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "HandWorld.h"
#include "game/landscape/Landscape.h"
#include "game/landscape/Map.h"
#include "game/objects/DynamicObject.h"
#include "game/objects/Objtable.h"
#include "game/objects/ParticlePool.h"
#include "game/objects/ProximityShell.h"
#include "game/objects/Shell.h"
#include "game/world/World.h"
#include "kit/core/Resource.h"

namespace {

constexpr uint32_t kStep = 20 * 1024;

// A current world over a map of level ground at 0 with its water below.
struct Ground : benchsupport::HandWorld {
  Ground() {
    std::vector<uint8_t> map(kLandscapeMapFixedBytes, 0);
    const int32_t water = -10 * 8192;
    std::memcpy(map.data(), &water, 4);
    Table(ResourceTable::Map).Put(0, std::move(map));
    LandscapeHeightShift = 5;
    LandscapeWaterShift = 8;
  }
};

struct Start {
  ShortVector position, velocity;
  uint8_t resting;
};

// 64 shells: flying high, rolling on the ground, at rest; each step starts
// them over so the mix holds.
void BM_ShellStep(benchmark::State& state) {
  Ground ground;
  std::vector<Shell*> shells;
  std::vector<Start> starts;
  for (int i = 0; i < 64; ++i) {
    auto* s = new Shell;
    const int16_t x = static_cast<int16_t>(i * 300), z = static_cast<int16_t>(i * 170);
    switch (i % 3) {
      case 0:
        starts.push_back({{x, 3000, z}, {900, 400, -300}, 0});
        break;
      case 1:
        starts.push_back({{x, 0, z}, {200, 0, 150}, 0});
        break;
      default:
        starts.push_back({{x, 0, z}, {0, 0, 0}, 1});
        break;
    }
    shells.push_back(s);
  }
  for (auto _ : state) {
    for (size_t i = 0; i < shells.size(); ++i) {
      Shell& s = *shells[i];
      s.position = starts[i].position;
      s.velocity = starts[i].velocity;
      s.resting = starts[i].resting;
      s.life = 2000;
      s.Update(kStep);
    }
    if (ParticlePool* pool = ParticlePool_Current()) pool->Clear();
  }
  state.counters["per_shell"] = benchmark::Counter(double(state.iterations()) * double(shells.size()),
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ShellStep);

// 16 proximity shells among 200 bodies, each looking again from scratch
// every step (its life at the second's mark drops the target).
void BM_ProximitySearch(benchmark::State& state) {
  Ground ground;
  for (int i = 0; i < 200; ++i) {
    auto* o = new DynamicObject;
    o->position = {static_cast<int16_t>((i % 20) * 400), 0, static_cast<int16_t>((i / 20) * 400)};
    o->side = 2 + i % 3;
  }
  std::vector<ProximityShell*> shells;
  for (int i = 0; i < 16; ++i) {
    auto* p = new ProximityShell;
    p->position = {static_cast<int16_t>((i % 4) * 2000 + 100), 0, static_cast<int16_t>((i / 4) * 1000 + 100)};
    p->range = 1500;
    p->side = 3;
    p->resting = 1;
    shells.push_back(p);
  }
  int64_t found = 0;
  for (auto _ : state) {
    for (ProximityShell* p : shells) {
      p->life = 1000;
      p->Update(kStep);
      found += p->target != nullptr;
    }
  }
  benchmark::DoNotOptimize(found);
  state.counters["per_search"] = benchmark::Counter(double(state.iterations()) * double(shells.size()),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ProximitySearch);

}  // namespace
