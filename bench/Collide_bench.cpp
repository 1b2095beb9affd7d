// The collision passes: the pairwise pass over 200 collidable objects with a
// few dozen touching (per pass, and per rejected pair), and the landscape
// pass per object.
#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "ShapeAssembler.h"
#include "game/landscape/LandscapeCollide.h"
#include "game/landscape/Map.h"
#include "game/objects/DynamicObject.h"
#include "game/objects/Objtable.h"
#include "game/world/World.h"
#include "kit/core/Resource.h"
#include "support/HandTable.h"

namespace {

class Table final : public testsupport::RecordTable {
 public:
  Table() : RecordTable("Bench") {}
};

// 200 spheres of radius 60 on a 20 x 10 grid over flat ground; every fifth
// row sits close enough to its neighbours to touch.
struct Scene {
  Scene() {
    registry.count = kResourceTypeCount;
    for (int i = 0; i < kResourceTypeCount; ++i) registry.types[i] = &tables[i];
    ResourceType_SetRegistry(&registry);
    ObjtableModule_Open();
    databuilder::ShapeAssembler a;
    a.radius = 60;
    a.collisionRadius = 60;
    a.Vertex(0, 0, 0);
    a.CollisionOp(7).CollisionI16(0);
    a.AllSingles();
    a.CollideSphere(60, 0).CollideEnd();
    a.Op(0);
    tables[static_cast<int>(ResourceTable::Shape)].Put(1, a.Build());
    std::vector<uint8_t> map(kLandscapeMapFixedBytes, 0);
    const int32_t water = -10 * 8192;
    std::memcpy(map.data(), &water, 4);
    tables[static_cast<int>(ResourceTable::Map)].Put(0, std::move(map));
    LandscapeCellSize = 128, LandscapeCellMask = 127, LandscapeHeightShift = 5, LandscapeWaterShift = 8;
    world = std::make_unique<World>();
    world->MakeCurrent();
    for (int i = 0; i < 200; ++i) {
      auto* o = new DynamicObject;
      const int row = i / 20, column = i % 20;
      const int spacing = row % 5 == 0 ? 100 : 400;
      o->position = {static_cast<int16_t>(column * spacing), 200, static_cast<int16_t>(row * 400)};
      o->graphicId = 1;
      o->collisionRadius = 60;
      o->mass = 100;
      objects.push_back(o);
    }
  }
  ~Scene() {
    world.reset();
    ObjtableModule_Close();
    ResourceType_SetRegistry(nullptr);
  }
  // Puts the objects back where they started.
  void Reset() {
    for (size_t i = 0; i < objects.size(); ++i) {
      const int row = int(i) / 20, column = int(i) % 20;
      const int spacing = row % 5 == 0 ? 100 : 400;
      objects[i]->position = {static_cast<int16_t>(column * spacing), 200, static_cast<int16_t>(row * 400)};
      objects[i]->velocity = {0, 0, 0};
    }
  }
  ResourceTypeList registry{};
  Table tables[kResourceTypeCount];
  std::unique_ptr<World> world;
  std::vector<DynamicObject*> objects;
};

void BM_CollidePass(benchmark::State& state) {
  Scene scene;
  for (auto _ : state) {
    state.PauseTiming();
    scene.Reset();
    state.ResumeTiming();
    scene.world->objects.CollidePass(0);
  }
  // 19900 pairs a pass, nearly all rejected by the distance test.
  state.counters["pairs"] = benchmark::Counter(19900.0 * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CollidePass)->Unit(benchmark::kMicrosecond);

void BM_CollidePassRejectedPairs(benchmark::State& state) {
  Scene scene;
  // Spread every row so that no pair touches: only the rejection runs.
  for (size_t i = 0; i < scene.objects.size(); ++i) scene.objects[i]->position.x = static_cast<int16_t>((i % 20) * 400);
  for (auto _ : state) scene.world->objects.CollidePass(0);
  state.SetItemsProcessed(int64_t(state.iterations()) * 19900);
}
BENCHMARK(BM_CollidePassRejectedPairs)->Unit(benchmark::kMicrosecond);

void BM_CollidePass2(benchmark::State& state) {
  Scene scene;
  for (auto _ : state) scene.world->objects.CollidePass2(0);
  state.SetItemsProcessed(int64_t(state.iterations()) * 200);
}
BENCHMARK(BM_CollidePass2)->Unit(benchmark::kMicrosecond);

}  // namespace
