// The object system's hot paths: the update and draw passes per object, the
// handle lookup with and without a cache hit, a signal broadcast and the
// two searches over the physical list.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <vector>

#include "game/Common/DynamicObject.h"
#include "game/Common/ObjectSearch.h"
#include "game/Common/Objtable.h"
#include "game/Common/World.h"
#include "kit/Windows/Net/Net.h"
#include "kit/core/Resource.h"
#include "kit/model/ModelFormat.h"

namespace {

class Table final : public ResourceType {
 public:
  const char* GetName() const override { return "Bench"; }
  void* Load(OverlaySelector, int32_t, File*) override { return nullptr; }
  void Free(void*, int32_t) override {}
};

class Answering final : public DynamicObject {
 public:
  int32_t HandleSignal(DynamicObject*, uint32_t, int32_t, int32_t) override { return 1; }
};

class Scorer final : public ObjectScorer {
 public:
  uint32_t Score(DynamicObject* o, uint32_t d2) override { return (o->handle & 7) ? 0xFFFFFFFFu - d2 : 0; }
};

// A world of n objects scattered over 8000 x 8000 units in front of a view
// at the origin; the handle table holds two owners so that 2000 fit.
struct Scene {
  explicit Scene(int n) {
    registry.count = kResourceTypeCount;
    for (int i = 0; i < kResourceTypeCount; ++i) registry.types[i] = &tables[i];
    ResourceType_SetRegistry(&registry);
    ObjtableModule_Open();
    Objtable_Init(3, 1024);
    world = std::make_unique<World>();
    world->MakeCurrent();
    uint32_t seed = 12345;
    auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 8; };
    for (int i = 0; i < n; ++i) {
      NetOwnSlot = static_cast<uint8_t>(1 + (i & 1));
      auto* o = new Answering;
      o->position = {static_cast<int16_t>(int(next() % 8000) - 4000), static_cast<int16_t>(next() % 400),
                     static_cast<int16_t>(int(next() % 8000) - 4000)};
      o->scale = 150;
      o->graphicId = 1;  // no record: the model run ends at once
      objects.push_back(o);
    }
    NetOwnSlot = 1;
    view.camera.matrix = IdentityMatrix;
    view.fogEnd = 6000;
  }
  ~Scene() {
    world.reset();
    ObjtableModule_Close();
    ResourceType_SetRegistry(nullptr);
  }
  ResourceTypeList registry{};
  Table tables[kResourceTypeCount];
  std::unique_ptr<World> world;
  std::vector<DynamicObject*> objects;
  RenderView view{};
};

void BM_UpdatePass(benchmark::State& state) {
  Scene scene(static_cast<int>(state.range(0)));
  for (auto _ : state) scene.world->objects.Update(20000);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_UpdatePass)->Arg(200)->Arg(2000);

void BM_DrawPass(benchmark::State& state) {
  Scene scene(static_cast<int>(state.range(0)));
  for (auto _ : state) scene.world->objects.Draw(scene.view);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DrawPass)->Arg(200)->Arg(2000);

void BM_FindCacheHit(benchmark::State& state) {
  Scene scene(200);
  const ObjectHandle h = scene.objects[17]->handle;
  for (auto _ : state) benchmark::DoNotOptimize(Objtable_Find(h));
}
BENCHMARK(BM_FindCacheHit);

void BM_FindCacheMiss(benchmark::State& state) {
  Scene scene(200);
  const ObjectHandle a = scene.objects[17]->handle, b = scene.objects[18]->handle;
  for (auto _ : state) {
    benchmark::DoNotOptimize(Objtable_Find(a));
    benchmark::DoNotOptimize(Objtable_Find(b));
  }
  state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_FindCacheMiss);

void BM_Broadcast(benchmark::State& state) {
  Scene scene(200);
  for (auto _ : state) benchmark::DoNotOptimize(scene.objects[0]->Broadcast(2000, 1, 0));
}
BENCHMARK(BM_Broadcast);

void BM_ObjectSearch(benchmark::State& state) {
  Scene scene(200);
  Scorer scorer;
  ObjectSearch s;
  s.origin = scene.objects[0];
  s.requiredFlags = kFlagPresent;
  s.squaredRadius = 3000u * 3000u;
  for (auto _ : state) {
    s.Run(scorer);
    benchmark::DoNotOptimize(s.best);
  }
}
BENCHMARK(BM_ObjectSearch);

void BM_UnblockedSearch(benchmark::State& state) {
  Scene scene(200);
  Scorer scorer;
  UnblockedObjectSearch s;
  s.origin = scene.objects[0];
  s.squaredRadius = 3000u * 3000u;
  for (auto _ : state) {
    s.Run(scorer);
    benchmark::DoNotOptimize(s.best);
  }
}
BENCHMARK(BM_UnblockedSearch);

}  // namespace
