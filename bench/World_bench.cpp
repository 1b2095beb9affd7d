// The world's frame: one tick of sample level 22 with 10, 100 and 1,000
// objects (an owner's handle table issues slots 1 to 1,023, so a world holds
// no more: the largest case stays within them), and the pairwise collision
// pass of that tick alone, each with the time per object, so that growth
// shows at a glance; and one view of it drawn by the software renderer at
// 640 x 480.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include <unistd.h>

#include "DataBuilder.h"
#include "bench/SampleWorld.h"
#include "game/base/Settings.h"
#include "game/objects/DynamicObject.h"
#include "game/objects/ObjectFactory.h"
#include "game/objects/Objtable.h"
#include "game/player/PlayerController.h"
#include "game/resources/GameResources.h"
#include "game/world/World.h"
#include "kit/Windows/Graph2D/Renderer.h"
#include "kit/core/App.h"
#include "kit/core/Catch.h"
#include "kit/core/Preload.h"
#include "kit/core/Resource.h"
#include "kit/model/ModelRender.h"

namespace {

struct Level22 {
  BenchQuietErrors quiet;
  BenchSampleWorld sample{"world"};
  World* world = sample.world;

  explicit Level22(int objects = 200) : quiet(objects > 1000) {
    new PlayerController(&world->objects);
    Catch_Try([&] { world->level.StartLevel(); });
    // Level 22's six objects, then bodies of templates 2 to 6 in a grid.
    for (int i = 0; world->objects.physical.First() && Count() < objects; ++i) {
      const int16_t at[3] = {static_cast<int16_t>(-2000 + 200 * (i % 20)), 300,
                             static_cast<int16_t>(-1000 + 200 * (i / 20))};
      ObjectFactory_Create(static_cast<int16_t>(2 + i % 5), nullptr, at, nullptr, -1, kCreateLocal, NoObjectHandle);
    }
  }
  int Count() const {
    int n = 0;
    for (ObjectListNode* o = world->objects.physical.First(); o; o = ObjectList_Next(o)) ++n;
    return n;
  }
};

void BM_WorldTick(benchmark::State& state) {
  Level22 level(static_cast<int>(state.range(0)));
  for (auto _ : state) Catch_Try([&] { level.world->Tick(20000, 20000); });
  state.counters["objects"] = level.Count();
  state.counters["per object"] = benchmark::Counter(double(state.iterations()) * level.Count(),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  int updated = 0;
  for (ObjectList* list : {level.world->objects.currentUpdate, level.world->objects.nextUpdate})
    for (ObjectListNode* n = list->First(); n; n = ObjectList_Next(n)) ++updated;
  state.counters["updated"] = updated;
}
BENCHMARK(BM_WorldTick)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

// The tick's pairwise pass alone, on the world as each tick leaves it:
// with the contacts (the narrow tests counted), and with the pairs only
// counted, the broad phase's own cost.
void BM_WorldPairwisePass(benchmark::State& state) {
  Level22 level(static_cast<int>(state.range(0)));
  const bool contacts = state.range(1) != 0;
  uint64_t pairs = 0;
  const auto count = +[](DynamicObject*, DynamicObject*, const ShortVector&, void* n) {
    ++*static_cast<uint64_t*>(n);
    return false;
  };
  const auto collide = +[](DynamicObject* a, DynamicObject* b, const ShortVector& d, void* n) {
    ++*static_cast<uint64_t*>(n);
    return DynamicObject_Collide(a, b, d);
  };
  for (auto _ : state) {
    state.PauseTiming();
    Catch_Try([&] { level.world->Tick(20000, 20000); });
    state.ResumeTiming();
    level.world->objects.CollidePairs(contacts ? collide : count, &pairs);
  }
  state.counters["objects"] = level.Count();
  state.counters["pairs per object"] = double(pairs) / double(state.iterations()) / level.Count();
  state.counters["per object"] = benchmark::Counter(double(state.iterations()) * level.Count(),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_WorldPairwisePass)
    ->ArgsProduct({{10, 100, 1000}, {1, 0}})
    ->ArgNames({"objects", "contacts"})
    ->Unit(benchmark::kMicrosecond);

void BM_RenderView(benchmark::State& state) {
  Level22 level;
  platform::Surface surface{640, 480, platform::PixelFormat::Rgb565};
  DDCallsDisplay display{};
  DDCalls_InitDisplay(&display, &surface);
  Renderer* renderer = nullptr;
  Catch_Try([&] { renderer = Graph2D_CreateRenderer({&display, 16, 0, 0}); });
  Catch_Try([&] { DDCalls_Lock(&display); });
  RenderView view{renderer,
                  {{0, 400, -2500}, IdentityMatrix},
                  &DefaultProjectionOps,
                  Resource_Table(ResourceTable::Graphic),
                  Resource_Table(ResourceTable::Colour),
                  Resource_Table(ResourceTable::Shape),
                  0,
                  0,
                  0,
                  0};
  view.projectionScaleX = 320;
  view.projectionScaleY = 320;
  view.clipWidth = 640;
  view.clipHeight = 480;
  view.centreX = 320;
  view.centreY = 240;
  for (auto _ : state) {
    Catch_Try([&] {
      renderer->Reset();
      level.world->SetupView(view);
      level.world->RenderView(view, renderer);
      renderer->Flush();
    });
  }
  Graph2D_DeleteRenderer(renderer);
}
BENCHMARK(BM_RenderView)->Unit(benchmark::kMicrosecond);

}  // namespace
