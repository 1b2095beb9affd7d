// The object system's hot paths: the update and draw passes per object, the
// handle lookup with and without a cache hit, a signal broadcast, the two
// searches over the physical list, the trails' and beams' frames, and an
// item station's update in each of its modes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "DataBuilder.h"
#include "HandWorld.h"
#include "game/base/GameClock.h"
#include "game/effects/JetEmitter.h"
#include "game/effects/Trail.h"
#include "game/landscape/Landscape.h"
#include "game/landscape/Map.h"
#include "game/machines/ItemStation.h"
#include "game/machines/LevelExit.h"
#include "game/machines/Pickup.h"
#include "game/objects/DynamicObject.h"
#include "game/objects/ObjectFactory.h"
#include "game/objects/ObjectSearch.h"
#include "game/objects/Objtable.h"
#include "game/objects/SurfaceProbe.h"
#include "game/resources/GameResources.h"
#include "game/world/World.h"
#include "kit/Windows/Graph2D/DrawList.h"
#include "kit/Windows/Net/Net.h"
#include "kit/core/Resource.h"
#include "kit/core/ViewState.h"
#include "kit/model/ModelFormat.h"
#include "kit/model/ModelVertices.h"
#include "support/HandTable.h"
#include "support/RacePlayer.h"

namespace {

class Answering final : public DynamicObject {
 public:
  int32_t HandleSignal(DynamicObject*, uint32_t, int32_t, intptr_t) override { return 1; }
};

class Scorer final : public ObjectScorer {
 public:
  uint32_t Score(DynamicObject* o, uint32_t d2) override { return (o->handle & 7) ? 0xFFFFFFFFu - d2 : 0; }
};

// A world of n objects scattered over 8000 x 8000 units in front of a view
// at the origin; the handle table holds two owners so that 2000 fit.
struct Scene : benchsupport::HandWorld {
  explicit Scene(int n) {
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
  std::vector<DynamicObject*> objects;
  RenderView view{};
};

// A map of rolling ground, a lake below, as Map record 0.
void PutMap(Scene& scene) { scene.PutRollingMap(); }

void BM_IntegrateMotion(benchmark::State& state) {
  Scene scene(200);
  for (size_t i = 0; i < scene.objects.size(); ++i) {
    scene.objects[i]->velocity = {static_cast<int16_t>(300 + i), 200, static_cast<int16_t>(-400)};
    scene.objects[i]->spin = {3000, static_cast<int32_t>(2000 + i), 1000};
  }
  for (auto _ : state) {
    for (DynamicObject* o : scene.objects) {
      o->IntegrateMotion(20000, 31);
      o->velocity.y = 200;  // keeps the work alike from pass to pass
    }
  }
  state.SetItemsProcessed(state.iterations() * int64_t(scene.objects.size()));
}
BENCHMARK(BM_IntegrateMotion);

void BM_FactoryCreate(benchmark::State& state) {
  Scene scene(0);
  databuilder::ObjectTemplateData t;
  t.typeMinusOne = 2;
  t.lists = 0x107;
  t.dynamic = databuilder::DynamicTemplate{};
  scene.PutTemplate(5, t);
  // Velocity, mass and hit points: i32 count, pointers (offset + 1), records.
  std::vector<uint8_t> list = {3, 0, 0, 0, 17,  0, 0,   0, 29, 0, 0,  0, 37, 0,
                               0, 0, 4, 0, 0,   0, 100, 0, 0,  0, 50, 0, 0,  0,  // velocity
                               5, 0, 0, 0, 40,  0, 0,   0,                       // mass
                               8, 0, 0, 0, 200, 0, 0,   0};                      // hit points
  GameResources_KeepRecordBlock(list.data(), uint32_t(list.size()));
  scene.kept.push_back(list.data());
  const int16_t at[3] = {10, 20, 30};
  GameObject* first = ObjectFactory_Create(5, list.data(), at, nullptr, 0, kCreateLocal, NoObjectHandle);
  if (!first || first->AsDynamic()->mass != 40) state.SkipWithError("the object was not made as asked");
  delete first;
  for (auto _ : state) {
    GameObject* o = ObjectFactory_Create(5, list.data(), at, nullptr, 0, kCreateLocal, NoObjectHandle);
    benchmark::DoNotOptimize(o);
    delete o;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FactoryCreate);

// One surface search a run along an upward line over the map, its start
// stepping 37 units in x each time.
template <typename Search>
void RunSurfaceLines(benchmark::State& state, Search search) {
  Scene scene(0);
  PutMap(scene);
  const FloatVector up{0, 1, 0};
  int16_t x = 0;
  for (auto _ : state) {
    ShortVector out;
    search(out, ShortVector{x, 0, 300}, up);
    x = static_cast<int16_t>(x + 37);
  }
}

void BM_ProbeSurface(benchmark::State& state) {
  RunSurfaceLines(state, [](ShortVector& out, const ShortVector& from, const FloatVector& up) {
    Landscape_ProbeSurfaceOnLine(out, from, up, 400, 1);
    benchmark::DoNotOptimize(out);
  });
}
BENCHMARK(BM_ProbeSurface);

void BM_TraceSurface(benchmark::State& state) {
  RunSurfaceLines(state, [](ShortVector& out, const ShortVector& from, const FloatVector& up) {
    benchmark::DoNotOptimize(Landscape_TraceSurfaceOnLine(out, from, up, 400, 1, 4));
  });
}
BENCHMARK(BM_TraceSurface);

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

// Sixteen exit gates, each searching the 200 objects for what comes near
// its ring (every object one a gate looks for): the time of one gate's
// update.
void BM_GateSearch(benchmark::State& state) {
  Scene scene(200);
  for (DynamicObject* o : scene.objects) o->flags |= 0x800;
  std::vector<std::unique_ptr<LevelExitPoint>> gates;
  for (int i = 0; i < 16; ++i) {
    auto g = std::make_unique<LevelExitPoint>();
    g->scale = 800;
    g->position = scene.objects[static_cast<size_t>(i) * 12]->position;
    gates.push_back(std::move(g));
  }
  for (auto _ : state)
    for (auto& g : gates) {
      g->Update(20000);
      benchmark::DoNotOptimize(g->candidate);
    }
  state.SetItemsProcessed(state.iterations() * 16);
}
BENCHMARK(BM_GateSearch)->Unit(benchmark::kMicrosecond);

// A 640 x 480 view from the origin along +z with a draw list of the game's
// size, fog from 3000 to 9000, and the trails' and beams' graphics.
struct DrawScene : Scene {
  DrawScene() : Scene(0), list(kGameDrawListBytes) {
    for (int16_t id : {kTrailGraphic, kBeamGraphic}) Table(ResourceTable::Graphic).Put(id, std::vector<uint8_t>(64, 0));
    ViewState& v = CurrentViewState;
    v = ViewState{};
    v.camera.matrix = IdentityMatrix;
    v.projectionScaleX = v.projectionScaleY = 320;
    v.clipWidth = 640, v.clipHeight = 480, v.centreX = 320, v.centreY = 240;
    View_SetFogRange(3000, 9000);
    view.drawList = &list;
    view.camera = v.camera;
    view.projection = &DefaultProjectionOps;
    view.fogStart = 3000, view.fogEnd = 9000;
  }
  DrawList list;
};

// 64 trails of 30 points winding away in front of the view: each frame
// every trail updates (its points put back first, so that it keeps 30) and
// draws its 29 quads into the draw list.
void BM_Trails(benchmark::State& state) {
  DrawScene scene;
  databuilder::ObjectTemplateData t;
  t.typeMinusOne = kTrailType - 1;
  scene.PutTemplate(kTrailTemplate, t);
  auto* owner = new DynamicObject;
  std::vector<Trail*> trails;
  std::vector<std::vector<TrailPoint>> saved;
  for (int k = 0; k < 64; ++k) {
    Trail* trail = Trail_Create(owner->handle);
    if (!trail) return state.SkipWithError("no trail");
    const int x0 = (k % 8) * 500 - 1750, y0 = (k / 8) * 120 - 400;
    for (int i = 0; i < 30; ++i)
      trail->AddPoint(20000, {static_cast<int16_t>(x0 + (i % 2) * 90), static_cast<int16_t>(y0 + i * 8),
                              static_cast<int16_t>(8000 - 210 * i)});
    if (trail->points.size() < 29) return state.SkipWithError("the trail did not keep its points");
    trails.push_back(trail);
    saved.push_back(trail->points);
  }
  for (auto _ : state) {
    scene.list.Reset();
    for (size_t k = 0; k < trails.size(); ++k) {
      trails[k]->points = saved[k];
      trails[k]->fresh = 2;
      trails[k]->Update(20000);
      trails[k]->Draw(scene.view);
    }
  }
  state.counters["quads"] = benchmark::Counter(double(scene.list.CommandsQueued()) / double(state.iterations()));
}
BENCHMARK(BM_Trails)->Unit(benchmark::kMicrosecond);

// 16 beams of 1500 to 3000 across the view, each frame's two strands drawn.
void BM_Beams(benchmark::State& state) {
  DrawScene scene;
  auto* owner = new DynamicObject;
  std::vector<BeamJetEmitter*> beams;
  for (int k = 0; k < 16; ++k) {
    auto* beam = new BeamJetEmitter;
    beam->parent = owner->handle;
    beam->position = {static_cast<int16_t>(k * 200 - 1600), static_cast<int16_t>(-200 + 25 * k), 2500};
    beam->aim = {static_cast<int16_t>(1200 - 150 * k), 100, static_cast<int16_t>(1500 + 100 * k)};
    beam->beamTime = 1000000;
    beams.push_back(beam);
  }
  for (auto _ : state) {
    scene.list.Reset();
    for (BeamJetEmitter* beam : beams) beam->Draw(scene.view);
  }
  state.counters["quads"] = benchmark::Counter(double(scene.list.CommandsQueued()) / double(state.iterations()));
}
BENCHMARK(BM_Beams)->Unit(benchmark::kMicrosecond);

// A station with a vehicle docked, in the mode of the argument halfway
// through its work: the pull, the mode's step and the loop sound's choice.
void BM_StationUpdate(benchmark::State& state) {
  Scene scene(0);
  const PlayerHooks saved = Player_Hooks;
  testsupport::RacePlayer player;
  testsupport::RacePlayer_Current() = &player;
  testsupport::RacePlayer_FillHooks();
  auto* station = new ItemStation;
  station->scale = 900;
  station->dockPoint = {0, 0, -380};
  auto* vehicle = new DynamicObject;
  vehicle->scale = 182;
  vehicle->maxHitPoints = vehicle->hitPoints = 1000;
  player.vehicle = vehicle;
  station->user = vehicle->handle;
  station->productKind = kStationProductItem;
  station->offered.Add(18);
  const auto mode = static_cast<int32_t>(state.range(0));
  for (auto _ : state) {
    vehicle->position = {30, 0, -350};
    station->mode = mode;
    station->buildDuration = 3000000;
    station->buildElapsed = station->finishTimer = station->deliveryTimer = station->coolDownTimer = 1000000;
    station->Update(20000);
  }
  Player_Hooks = saved;
  testsupport::RacePlayer_Current() = nullptr;
}
BENCHMARK(BM_StationUpdate)->DenseRange(0, 6)->ArgName("mode");

}  // namespace

// 128 pickups of kinds 14, 15, 16 and 3 spread in front of the view, the
// local vehicle out of reach: each draw checks for the vehicle, sets the
// pulsing light and runs the model (kind 3 with its splash). Items are
// pickups drawn.
void BM_PickupsDrawn(benchmark::State& state) {
  DrawScene scene;
  std::vector<Pickup*> pickups;
  const uint16_t kinds[4] = {14, 15, 16, 3};
  for (int k = 0; k < 128; ++k) {
    auto* p = new Pickup;
    p->SetKind(kinds[k % 4]);
    p->position = {static_cast<int16_t>((k % 16) * 200 - 1600), 0, static_cast<int16_t>(1000 + (k / 16) * 300)};
    pickups.push_back(p);
  }
  uint32_t tick = 0;
  for (auto _ : state) {
    scene.list.Reset();
    GameClock.ticks = ++tick;
    for (Pickup* p : pickups) p->Draw(scene.view);
  }
  state.SetItemsProcessed(state.iterations() * int64_t(pickups.size()));
}
BENCHMARK(BM_PickupsDrawn)->Unit(benchmark::kMicrosecond);
