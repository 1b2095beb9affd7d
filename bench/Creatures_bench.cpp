// The herd creatures on level 22's ground (the sample set's grazer and
// hunter templates, a quarter of them the armed hunter): 10, 100 and 1,000
// spread one per 512 x 512, and 1,000 crowded into 4096 x 4096 (an owner's
// handle table issues slots 1 to 1,023, so a world holds no more: the
// largest case stays within them).
// Each figure is a 20 ms frame: the creatures' own updates alone
// (thinking, steering, avoidance, moving) and the whole World::Tick (with
// the collisions), in µs per frame and ns per creature, so that growth
// shows at a glance, with the grid probes and trial collisions per frame. Then 200 of each other kind (legged of rig
// kinds 0 to 4, swaying, bird, lander, worker, hover, glow and bob turrets, blast emplacement) on the same ground: ns
// per creature per tick of their own updates; and 200 legged creatures, 40 of each rig kind, drawn by the world's view
// from above: ns per leg solved and drawn.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "SampleCreatures.h"
#include "SampleFlocksTurrets.h"
#include "SampleHerdKinds.h"
#include "SampleWorkers.h"
#include "SampleWorld.h"
#include "game/creatures/Creature.h"
#include "game/creatures/HerdCreature.h"
#include "game/creatures/LeggedCreature.h"
#include "game/creatures/NavGrid.h"
#include "game/landscape/Landscape.h"
#include "game/landscape/LandscapeRender.h"
#include "game/landscape/Map.h"
#include "game/objects/ObjectFactory.h"
#include "game/objects/Side.h"
#include "kit/core/FixMath.h"

namespace {

struct Herd {
  // n creatures on a square grid of the spacing, centred on (cx, cz).
  Herd(int n, int spacing) : quiet(n > 1000), level("creatures") {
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
  BenchQuietErrors quiet;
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
BENCHMARK(BM_HerdUpdates)->Args({10, 512})->Args({100, 512})->Args({1000, 512})->Args({1000, 130});

// The world's whole frame with them.
void BM_HerdWorldTick(benchmark::State& state) {
  Herd herd(int(state.range(0)), int(state.range(1)));
  const uint64_t probes = NavGrid_ProbeCount, trials = Creature_TrialCollisionCount;
  for (auto _ : state) Catch_Try([&] { herd.level.sample.world->Tick(20000, 20000); });
  Report(state, herd, NavGrid_ProbeCount - probes, Creature_TrialCollisionCount - trials);
}
BENCHMARK(BM_HerdWorldTick)->Args({10, 512})->Args({100, 512})->Args({1000, 512})->Args({1000, 130});

// 200 of one kind on a grid of 512 around the middle of the ground (the bob
// turrets in the lake, 160 apart), some way above it; a few seconds run in.
struct Kinds {
  Kinds(std::vector<uint16_t> templateIds, int32_t cx, int32_t cz, int32_t spacing, int32_t above)
      : level("creature-kinds") {
    SidesModule_Open();
    HerdCreature_RegisterTypes();
    HerdCreatureModule_Open();
    RandomSeed = 54;
    const void* map = Landscape_CurrentMap();
    constexpr int n = 200, side = 15;
    for (int i = 0; i < n; ++i) {
      const auto x = static_cast<int16_t>(cx + (i % side - side / 2) * spacing);
      const auto z = static_cast<int16_t>(cz + (i / side - side / 2) * spacing);
      const int16_t floor = std::max<int16_t>(Landscape_GetHeight(map, x, z), LandscapeMap_WaterLevel(map));
      const int16_t at[3] = {x, static_cast<int16_t>(floor + above), z};
      const auto id = static_cast<int16_t>(templateIds[size_t(i) % templateIds.size()]);
      GameObject* o = ObjectFactory_Create(id, nullptr, at, nullptr, -1, kCreateLocal, NoObjectHandle);
      if (auto* m = o ? o->AsDynamic() : nullptr) made.push_back(m->handle);
    }
    for (int i = 0; i < 150; ++i) Catch_Try([this] { level.sample.world->Tick(20000, 20000); });
  }
  ~Kinds() {
    HerdCreatureModule_Close();
    SidesModule_Close();
  }
  // Those still there (a kind may remove some of its own).
  std::vector<DynamicObject*> Alive() const {
    std::vector<DynamicObject*> out;
    for (ObjectHandle h : made)
      if (DynamicObject* o = GameObject_FromHandle(h)) out.push_back(o);
    return out;
  }
  BenchSampleLevel level;
  std::vector<ObjectHandle> made;
};

struct Kind {
  const char* name;
  std::vector<uint16_t> templates;
  int32_t cx, cz, spacing, above;
};
const Kind kKinds[] = {
    {"legged", {106, 107, 108, 109, 117}, 8192, 8192, 512, 100},
    {"swaying", {databuilder::kSampleSwayingTemplate}, 8192, 8192, 512, 100},
    {"bird", {databuilder::kSampleBirdTemplate}, 8192, 8192, 512, 800},
    {"lander", {databuilder::kSampleLanderTemplate}, 8192, 8192, 512, 600},
    {"worker", {databuilder::kSampleWorkerTemplate}, 8192, 8192, 512, 40},
    {"hover", {databuilder::kSampleHoverTemplate}, 8192, 8192, 512, 600},
    {"glow", {databuilder::kSampleGlowTemplate}, 8192, 8192, 512, 600},
    {"bob", {databuilder::kSampleBobTemplate}, 16384, 16384, 160, 0},
    {"blast", {databuilder::kSampleBlastTemplate}, 8192, 8192, 512, 0},
};
static_assert(databuilder::kSampleLeggedTemplates[0] == 106 && databuilder::kSampleLeggedTemplates[4] == 117);

// Each kind's own updates: ns per creature per tick.
void BM_KindUpdates(benchmark::State& state) {
  const Kind& kind = kKinds[state.range(0)];
  state.SetLabel(kind.name);
  Kinds scene(kind.templates, kind.cx, kind.cz, kind.spacing, kind.above);
  const std::vector<DynamicObject*> alive = scene.Alive();
  for (auto _ : state)
    for (DynamicObject* o : alive) o->Update(20000);
  state.counters["creatures"] = double(alive.size());
  state.counters["ns_per_creature"] = benchmark::Counter(double(state.iterations()) * double(alive.size()) * 1e-9,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_KindUpdates)->DenseRange(0, int(std::size(kKinds)) - 1);

// 200 legged creatures, 40 of each rig kind, drawn into a 640 x 480 frame
// by the world's view from high above them: each frame solves every drawn
// leg once. ns per leg solved and drawn (the landscape's share included).
void BM_LegsDrawn(benchmark::State& state) {
  Kinds scene(kKinds[0].templates, 8192, 8192, 160, 100);
  BenchFrame frame(640, 480);
  LandscapeRender_Open();
  ProjectionOps projection = DefaultProjectionOps;
  RenderView view{};
  Matrix m;
  m.SetFromAxes({0.0f, -0.8f, 0.6f}, {0, 1, 0}, 0);
  view.drawList = frame.renderer;
  view.camera = {{8192, static_cast<int32_t>(Landscape_GetHeight(Landscape_CurrentMap(), 8192, 6600)) + 2600, 6600}, m};
  view.projection = &projection;
  view.graphicTable = Resource_Table(ResourceTable::Graphic);
  view.colourTable = Resource_Table(ResourceTable::Colour);
  view.shapeTable = Resource_Table(ResourceTable::Shape);
  view.fogStart = 6000, view.fogEnd = 12000;
  view.clipWidth = 640, view.clipHeight = 480;
  SetBenchViewState(view, 640, 480);
  Landscape_SetupView(projection);
  uint64_t legs = 0;
  for (auto _ : state) {
    frame.renderer->Reset();
    scene.level.sample.world->RenderView(view, frame.renderer);
    frame.renderer->Flush();
    for (DynamicObject* o : scene.Alive())
      if (auto* c = dynamic_cast<LeggedCreature*>(o); c && c->rig && (c->flags & kFlagVisible))
        legs += c->rig->LegCount();
    // Each frame's legs solve afresh.
    for (DynamicObject* o : scene.Alive()) o->flags &= ~kFlagVisible;
  }
  LandscapeRender_Close();
  state.counters["legs_per_frame"] = double(legs) / double(state.iterations());
  state.counters["ns_per_leg"] =
      benchmark::Counter(double(legs) * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LegsDrawn)->Unit(benchmark::kMicrosecond);

}  // namespace
