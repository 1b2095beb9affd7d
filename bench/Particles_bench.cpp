// The particle pool on sample level 22, 400 particles of every class: one
// update per tick with 0 and 200 physical objects about them (their
// collision walk), the draw into the draw list with the software
// renderer's flush at 640 x 480 and 1920 x 1080 (particles drawn per
// second, a checksum of the frame), and allocation from a full pool, by
// eviction (its destructor included) and refused (the dummy).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "bench/SampleWorld.h"
#include "game/base/DrawContext.h"
#include "game/base/GameClock.h"
#include "game/effects/ParticleKinds.h"
#include "game/landscape/Landscape.h"
#include "game/landscape/LandscapeRender.h"
#include "game/objects/DynamicObject.h"
#include "game/world/Level.h"
#include "kit/Windows/Graph2D/Renderer.h"
#include "kit/core/Catch.h"
#include "kit/core/FixMath.h"
#include "kit/core/Preload.h"
#include "kit/core/Resource.h"
#include "kit/model/ModelRender.h"

namespace {

constexpr int16_t kX = 8000, kZ = 16384;  // on level 22's lakeshore, looking east

// The level started, particles allowed, full detail.
struct ParticleLevel {
  BenchSampleWorld sample{"particles"};
  ParticleLevel() {
    LandscapeRender_Open();
    Catch_Try([] { Preload_LoadOverlay(48); });
    Catch_Try([] { Preload_LoadOverlay(32); });
    Level_Start();
    Landscape_SetDetail(1);
    ParticlePool_GameMode = +[] { return int32_t{4}; };
    SlowdownFactor = 65536;
    RandomSeed = 46;
  }
  ~ParticleLevel() {
    ParticlePool_GameMode = nullptr;
    Level_Stop();
    LandscapeRender_Close();
  }
  ParticlePool& Pool() { return sample.world->particles; }
};

int16_t Ground(int32_t x, int32_t z) {
  return Landscape_GetHeight(Landscape_CurrentMap(), static_cast<int16_t>(x), static_cast<int16_t>(z));
}

// Tops the pool up to 400 with a mix of every class, 2000 to 5000 ahead.
void Fill(ParticlePool& pool) {
  uint32_t k = pool.Count();
  while (pool.Count() < kParticleCells) {
    const int32_t x = kX + 2000 + int32_t(k * 37 % 3000), z = kZ - 1500 + int32_t(k * 53 % 3000);
    const ShortVector at{static_cast<int16_t>(x), static_cast<int16_t>(Ground(x, z) + 200), static_cast<int16_t>(z)};
    const ShortVector v{static_cast<int16_t>(int32_t(k % 7) * 100 - 300), 300, 0};
    switch (k++ % 12) {
      case 0:
        Particle_SpawnExpiring(11, at, v, NoObjectHandle, 0);
        break;
      case 1:
        Particle_SpawnDebris(2 + int32_t(k % 6), at, v, NoObjectHandle, 0);
        break;
      case 2:
        Particle_SpawnTrailing(9, at, v, NoObjectHandle, 0);
        break;
      case 3:
        Particle_SpawnBouncing(int32_t(k % 5), at, v, 0, true);
        break;
      case 4:
        Particle_Spawn(int32_t(k % 12), at, v, 0x800);
        break;
      case 5:
        Particle_SpawnHeavy(int32_t(k % 6), at, v);
        break;
      case 6:
        Particle_SpawnSpinning(0, at);
        break;
      case 7:
        Particle_SpawnBurst(3, at, &v, 0);
        break;
      case 8:
        Particle_SpawnPlain(0, at);
        break;
      case 9:
        Particle_SpawnDrift(int32_t(k % 5), at, v);
        break;
      case 10:
        Particle_SpawnWater(0, at, v);
        break;
      default:
        Particle_SpawnGlow(int32_t(k & 1), at);
        break;
    }
  }
  // They last: the measure is of living particles.
  for (int i = 0; i < kParticleCells; ++i)
    if (Particle* p = pool.Cells()[i].object) p->life = 30000;
  pool.MergeNew();
}

void BM_ParticleUpdate(benchmark::State& state) {
  ParticleLevel level;
  const auto objects = static_cast<int32_t>(state.range(0));
  std::vector<DynamicObject*> bodies;
  for (int32_t i = 0; i < objects; ++i) {
    auto* o = new DynamicObject;
    o->graphicId = 1;
    o->scale = 100;
    o->collisionRadius = 100;
    const int32_t x = kX + 2000 + i * 97 % 3000, z = kZ - 1500 + i * 61 % 3000;
    o->position = {static_cast<int16_t>(x), static_cast<int16_t>(Ground(x, z) + 150), static_cast<int16_t>(z)};
    bodies.push_back(o);
  }
  Fill(level.Pool());
  uint64_t updated = 0;
  for (auto _ : state) {
    updated += level.Pool().Count();
    GameClock_Advance(20000);
    level.Pool().Update(20000);
    state.PauseTiming();
    Fill(level.Pool());
    state.ResumeTiming();
  }
  state.counters["particles_per_second"] = benchmark::Counter(double(updated), benchmark::Counter::kIsRate);
  for (DynamicObject* o : bodies) o->Kill();
  level.sample.world->objects.Update(0);
}
BENCHMARK(BM_ParticleUpdate)->Arg(0)->Arg(200)->Unit(benchmark::kMicrosecond);

void BM_ParticleDraw(benchmark::State& state) {
  const auto width = static_cast<uint32_t>(state.range(0)), height = static_cast<uint32_t>(state.range(1));
  ParticleLevel level;
  BenchFrame frame(width, height);
  Renderer* renderer = frame.renderer;
  ProjectionOps projection = DefaultProjectionOps;
  const float yaw = 90 * float(M_PI) / 180, pitch = 16 * float(M_PI) / 180;
  Matrix m;
  m.SetFromAxes({std::sin(yaw) * std::cos(pitch), -std::sin(pitch), std::cos(yaw) * std::cos(pitch)}, {0, 1, 0}, 0);
  RenderView view{};
  view.drawList = renderer;
  view.camera = {{kX, Ground(kX, kZ) + 1100, kZ}, m};
  view.projection = &projection;
  view.fogStart = 3000;
  view.fogEnd = 10240;
  view.clipWidth = static_cast<int32_t>(width), view.clipHeight = static_cast<int32_t>(height);
  SetBenchViewState(view, width, height);
  Fill(level.Pool());
  // Persistent, so that none dies of the view.
  for (int i = 0; i < kParticleCells; ++i)
    if (Particle* p = level.Pool().Cells()[i].object) p->flags |= kParticlePersistent;
  uint64_t drawn = 0;
  for (auto _ : state) {
    renderer->Reset();
    level.Pool().Draw(view, 0);
    drawn += level.Pool().Count();
    renderer->Flush();
  }
  state.counters["particles_per_second"] = benchmark::Counter(double(drawn), benchmark::Counter::kIsRate);
  state.counters["checksum"] = double(frame.Checksum() & 0xFFFFFF);
}
BENCHMARK(BM_ParticleDraw)->Args({640, 480})->Args({1920, 1080})->Unit(benchmark::kMicrosecond);

// A full pool of stepped visual sprites: each spawn evicts the oldest.
void BM_ParticleAllocEvicting(benchmark::State& state) {
  ParticleLevel level;
  const ShortVector at{kX, 200, kZ};
  while (level.Pool().Count() < kParticleCells) Particle_SpawnPlain(0, at);
  level.Pool().MergeNew();
  level.Pool().Update(0);
  for (auto _ : state) {
    Particle* p = Particle_SpawnPlain(0, at);
    // Stepped at once, it is the next one to go.
    p->flags &= static_cast<uint16_t>(~kParticleNew);
    level.Pool().MergeNew();
  }
}
BENCHMARK(BM_ParticleAllocEvicting);

// A full pool of this frame's projectiles: a visual sprite gets the dummy.
void BM_ParticleAllocRefused(benchmark::State& state) {
  ParticleLevel level;
  const ShortVector at{kX, 200, kZ};
  while (level.Pool().Count() < kParticleCells) Particle_SpawnDebris(2, at, {0, 0, 0}, NoObjectHandle, 1);
  level.Pool().MergeNew();
  for (auto _ : state) benchmark::DoNotOptimize(ParticlePool_Alloc(sizeof(PlainSprite), 1));
}
BENCHMARK(BM_ParticleAllocRefused);

}  // namespace
