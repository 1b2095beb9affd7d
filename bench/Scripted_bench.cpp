// The scripted sequences, fields and guards measured: each section holds one
// engineer's classes.
#include <benchmark/benchmark.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

#include "DataBuilder.h"
#include "HandWorld.h"
#include "SampleFlyers.h"
#include "SampleWorld.h"
#include "game/base/GameClock.h"
#include "game/base/Settings.h"
#include "game/creatures/Creature.h"
#include "game/creatures/TurretCreature.h"
#include "game/landscape/Landscape.h"
#include "game/landscape/Map.h"
#include "game/machines/AreaField.h"
#include "game/machines/BeamBarrier.h"
#include "game/machines/HunterFlyer.h"
#include "game/machines/PathMover.h"
#include "game/machines/ScriptedSequence.h"
#include "game/machines/TerrainDeformer.h"
#include "game/machines/TrailStrike.h"
#include "game/navigation/ObjectAiTarget.h"
#include "game/navigation/PathNode.h"
#include "game/objects/DynamicObject.h"
#include "game/objects/MobileObject.h"
#include "game/objects/ObjectFactory.h"
#include "game/objects/ObjectManager.h"
#include "game/objects/ObjectPlayer.h"
#include "game/objects/Side.h"
#include "game/objects/WeaponBank.h"
#include "game/objects/WorldServices.h"
#include "kit/Windows/Graph2D/DrawList.h"
#include "kit/Windows/Net/Net.h"
#include "kit/core/FixMath.h"
#include "kit/core/ViewState.h"
#include "kit/model/ModelVertices.h"
#include "support/RacePlayer.h"

namespace {

// ---------------------------------------------------------------------------
// The scripted sequence, its actors and the path mover

constexpr uint32_t kTenMs = 10 * 1024;

// A World with the camera's and the actors' templates, a local player with
// a vehicle, and a closed route of 64 path nodes (ids 1 to 64) round a
// square 6400 a side, so that the actors never come to its end.
struct SceneWorld : benchsupport::HandWorld {
  SceneWorld() {
    databuilder::ObjectTemplateData camera;
    camera.typeMinusOne = 16 - 1;
    camera.lists = 0;
    camera.dynamic = databuilder::DynamicTemplate{};
    PutTemplate(1, camera);
    databuilder::ObjectTemplateData actor;
    actor.typeMinusOne = kScriptActorType - 1;
    actor.lists = 0;
    actor.dynamic = databuilder::DynamicTemplate{};
    PutTemplate(kScriptActorTemplate, actor);
    // Template 8: a plain mobile object in no list.
    databuilder::ObjectTemplateData plain;
    plain.typeMinusOne = 7 - 1;
    plain.lists = 0;
    plain.dynamic = databuilder::DynamicTemplate{};
    PutTemplate(8, plain);
    for (int16_t i = 0; i < 64; ++i) {
      const int16_t side = int16_t(i / 16), k = int16_t(i % 16);
      const int16_t along = int16_t(-3200 + 400 * k);
      const ShortVector at = side == 0   ? ShortVector{along, 300, -3200}
                             : side == 1 ? ShortVector{3200, 300, along}
                             : side == 2 ? ShortVector{int16_t(-along), 300, 3200}
                                         : ShortVector{-3200, 300, int16_t(-along)};
      auto* node = new PathNode;
      const int16_t position[3] = {at.x, at.y, at.z};
      node->Place(PlaceParams{position, nullptr, nullptr, i});
      node->TakeProperty(3, i == 0 ? 1 : i);
      if (i == 0) node->TakeProperty(4, 0);
    }
    PathNode_BuildGroups();
    saved = Player_Hooks;
    testsupport::RacePlayer_FillHooks();
    testsupport::RacePlayer_Current() = &player;
    vehicle = Plain({-3200, 300, -3000});
    player.vehicle = vehicle;
  }
  ~SceneWorld() {
    testsupport::RacePlayer_Current() = nullptr;
    Player_Hooks = saved;
    SharedStageValue = 0;
    while (PathGroup* g = PathGroup_First()) delete g;
  }
  static DynamicObject* Plain(ShortVector at) {
    const int16_t p[3] = {at.x, at.y, at.z};
    GameObject* made = ObjectFactory_Create(8, nullptr, p, nullptr, -1, kCreateLocal, NoObjectHandle);
    return made ? made->AsDynamic() : nullptr;
  }
  testsupport::RacePlayer player;
  PlayerHooks saved;
  DynamicObject* vehicle = nullptr;
};

// The mover in state 2 (both actors speeding round the route, the strike
// not yet answering) or 5 (the escort: B round the route, A after it).
void BM_PathMoverUpdate(benchmark::State& state) {
  SceneWorld w;
  auto* m = new PathMover;
  m->hasRecord = true;
  m->record[0] = 1, m->record[1] = 33, m->record[2] = 17;
  const auto wanted = uint32_t(state.range(0));
  SharedStageValue = 1;
  for (int u = 0; u < 100000 && m->state < wanted; ++u) {
    if (SharedStageValue == 2) SharedStageValue = 3;
    if (SharedStageValue == 4) SharedStageValue = 5;
    if (m->state == 2 && wanted > 2) SharedStageValue = 3;
    m->Update(kTenMs);
  }
  if (m->state != wanted) state.SkipWithError("the mover did not reach the state");
  for (auto _ : state) m->Update(kTenMs);
  state.counters["state"] = double(m->state);
  delete m;
}
BENCHMARK(BM_PathMoverUpdate)->Arg(2)->Arg(5)->Unit(benchmark::kNanosecond);

// One actor travelling the route at 1000, facing another.
void BM_ScriptActorUpdate(benchmark::State& state) {
  SceneWorld w;
  ScriptActor* a = ScriptActor_Create();
  ScriptActor* b = ScriptActor_Create();
  a->SetPosition(PathNode_FindById(1)->position);
  a->SetMoveTarget(PathNode_FindById(2));
  a->speed = 1000;
  a->arrived = 0;
  a->SetAimTarget(new ObjectAiTarget(b->handle));
  for (auto _ : state) a->Update(kTenMs);
  delete a;
  delete b;
}
BENCHMARK(BM_ScriptActorUpdate)->Unit(benchmark::kNanosecond);

// The sequence in its step 7: the camera actor going round the route while
// four attack members live (each looked at every update).
void BM_ScriptedSequenceUpdate(benchmark::State& state) {
  SceneWorld w;
  auto* s = new ScriptedSequence;
  s->hasRecord = true;
  s->record.startNode = 1;
  s->record.focusNode = 9;
  s->record.departNode = 1;
  for (int16_t i = 0; i < 4; ++i) s->attack.push_back(SceneWorld::Plain({int16_t(500 * i), 0, 0})->handle);
  s->Update(kTenMs);
  while (s->step < 7) s->Update(kTenMs);
  s->timeoutMs = INT_MAX / 2;
  for (auto _ : state) s->Update(kTenMs);
  if (s->step != 7) state.SkipWithError("the sequence left step 7");
  delete s;
}
BENCHMARK(BM_ScriptedSequenceUpdate)->Unit(benchmark::kNanosecond);

}  // namespace

// ---------------------------------------------------------------------------
// Hunter flyers and turret creatures on level 22's ground (the sample set's
// Creatures 66 and 67): 16 of each, spread one per 1024 x 1024, each after a
// body of its own 600 ahead of it, a few seconds into the chase. One figure
// is a 20 ms frame of their own updates (the flyers' steering, sway and
// shots; the turrets' thinking, aiming, tracks and moving), in µs per frame
// and ns per object; the shots queued are launched each frame as a drawn
// frame would.

namespace flyerbench {

struct Chase {
  explicit Chase(uint16_t templateId) : level("flyers") {
    Catch_Try([] {
      Preload_LoadOverlay(0);
      Preload_LoadOverlay(48);
    });
    SidesModule_Open();
    CreatureBaseModule_Open();
    RandomSeed = 61;
    const void* map = Landscape_CurrentMap();
    for (int i = 0; i < 16; ++i) {
      const int16_t x = static_cast<int16_t>(8192 + (i % 4 - 2) * 1024),
                    z = static_cast<int16_t>(8192 + (i / 4 - 2) * 1024);
      const int16_t ground = Landscape_GetHeight(map, x, z);
      const bool flies = templateId == databuilder::kSampleHunterFlyerTemplate;
      const int16_t at[3] = {x, static_cast<int16_t>(ground + (flies ? 600 : 100)), z};
      const int16_t ahead[3] = {x, static_cast<int16_t>(at[1] + 50), static_cast<int16_t>(z + 600)};
      GameObject* o = ObjectFactory_Create(int16_t(templateId), nullptr, at, nullptr, -1, kCreateLocal, NoObjectHandle);
      GameObject* t = ObjectFactory_Create(2, nullptr, ahead, nullptr, -1, kCreateLocal, NoObjectHandle);
      DynamicObject* object = o ? o->AsDynamic() : nullptr;
      DynamicObject* target = t ? t->AsDynamic() : nullptr;
      if (!object || !target) continue;
      if (auto* flyer = dynamic_cast<HunterFlyer*>(object)) {
        flyer->target = new ObjectAiTarget(target->handle);
      } else if (auto* turret = dynamic_cast<TurretCreature*>(object)) {
        turret->target = new ObjectAiTarget(target->handle);
        turret->engaged = 1;
      }
      objects.push_back(object);
    }
    for (int i = 0; i < 100; ++i) Frame();
  }
  ~Chase() {
    CreatureBaseModule_Close();
    SidesModule_Close();
  }
  void Frame() {
    for (DynamicObject* o : objects) {
      o->Update(20000);
      if (WeaponBank* bank = o->GetWeaponBank(); bank && bank->Pending()) bank->ProcessShots(o);
    }
  }
  BenchSampleLevel level;
  std::vector<DynamicObject*> objects;
};

void Chasing(benchmark::State& state, uint16_t templateId) {
  Chase chase(templateId);
  for (auto _ : state) Catch_Try([&] { chase.Frame(); });
  const double frames = double(state.iterations());
  state.counters["objects"] = double(chase.objects.size());
  state.counters["us_per_frame"] =
      benchmark::Counter(frames * 1e-6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["ns_per_object"] = benchmark::Counter(frames * double(chase.objects.size()) * 1e-9,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_HunterFlyers(benchmark::State& state) { Chasing(state, databuilder::kSampleHunterFlyerTemplate); }
BENCHMARK(BM_HunterFlyers);
void BM_TurretCreatures(benchmark::State& state) { Chasing(state, databuilder::kSampleTurretTemplate); }
BENCHMARK(BM_TurretCreatures);

}  // namespace flyerbench

namespace fieldbench {

// ---------------------------------------------------------------------------
// Area field: the walk over the physical list while it is on, and the dome.

// n bodies scattered over 8000 x 8000 units around a field of radius 1500
// at the origin, a tenth of them at its wall; flat ground below.
struct FieldScene : benchsupport::HandWorld {
  explicit FieldScene(int n) {
    std::vector<uint8_t> map(kLandscapeMapFixedBytes, 0);
    Table(ResourceTable::Map).Put(0, std::move(map));
    uint32_t seed = 2024;
    auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 8; };
    for (int i = 0; i < n; ++i) {
      NetOwnSlot = static_cast<uint8_t>(1 + (i & 1));
      auto* o = new DynamicObject;
      if (i % 10 == 0) {
        o->position = {static_cast<int16_t>(1550 + next() % 40), 0, static_cast<int16_t>(int(next() % 200) - 100)};
      } else {
        o->position = {static_cast<int16_t>(int(next() % 8000) - 4000), static_cast<int16_t>(next() % 400),
                       static_cast<int16_t>(int(next() % 8000) - 4000)};
      }
      o->scale = 100;
      bodies.push_back(o);
    }
    NetOwnSlot = 1;
    field = new AreaField;
    field->radius = 1500;
    field->scale = 1500;
    field->position = {0, 0, 8000};
    field->SetActive(true, 0);
  }
  std::vector<DynamicObject*> bodies;
  AreaField* field = nullptr;
};

// One update of a field that is on: every physical object's distance to
// its wall, the pushes at the wall.
void BM_AreaFieldUpdate(benchmark::State& state) {
  FieldScene scene(static_cast<int>(state.range(0)));
  scene.field->position = {0, 0, 0};
  scene.field->SetActive(true, 0);
  std::vector<ShortVector> at;
  for (DynamicObject* o : scene.bodies) at.push_back(o->position);
  for (auto _ : state) {
    scene.field->Update(20000);
    if (!scene.field->on) scene.field->SetActive(true, 0);
    for (size_t i = 0; i < at.size(); ++i) {
      scene.bodies[i]->position = at[i];
      scene.bodies[i]->velocity = {0, 0, 0};
    }
  }
}
BENCHMARK(BM_AreaFieldUpdate)->Arg(200)->Arg(1000)->Unit(benchmark::kMicrosecond);

// The dome 8000 ahead of a 640 x 480 view, at the lower (8 x 16) and the
// top detail level (16 x 32), into a draw list of the game's size.
void BM_AreaFieldDome(benchmark::State& state) {
  FieldScene scene(0);
  for (int16_t id : {690, 691, 692}) scene.Table(ResourceTable::Graphic).Put(id, std::vector<uint8_t>(64, 0));
  DrawList list(kGameDrawListBytes);
  ViewState& v = CurrentViewState;
  v = ViewState{};
  v.camera.matrix = IdentityMatrix;
  v.projectionScaleX = v.projectionScaleY = 320;
  v.clipWidth = 640, v.clipHeight = 480, v.centreX = 320, v.centreY = 240;
  View_SetFogRange(3000, 12000);
  RenderView view{};
  view.drawList = &list;
  view.camera = v.camera;
  view.projection = &DefaultProjectionOps;
  view.fogStart = 3000, view.fogEnd = 12000;
  scene.field->energy = 500000;
  const int32_t saved = Settings_Word(kSettingDetailLevel);
  Settings_Word(kSettingDetailLevel) = static_cast<int32_t>(state.range(0));
  for (auto _ : state) {
    list.Reset();
    ++GameClock.ticks;
    scene.field->Draw(view);
  }
  state.counters["quads"] = benchmark::Counter(double(list.CommandsQueued()) / double(state.iterations()));
  Settings_Word(kSettingDetailLevel) = saved;
}
BENCHMARK(BM_AreaFieldDome)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace fieldbench
// ---------------------------------------------------------------------------
// The beam barrier among 200 bodies scattered over 8000 x 8000 on rolling
// ground (none close enough to the beam to die, so every update does the
// same work), in ns an update; and a terrain deformer's shape over its
// 1024 x 1024 (8 x 8 cells) near the camera, halfway and at the flat end,
// in ns a shape.

namespace guardbench {

struct GuardWorld : benchsupport::HandWorld {
  GuardWorld() {
    PutRollingMap();
    savedServices = World_Services;
    World_Services.viewDistanceSquared = +[](const ShortVector&) { return uint32_t{0}; };
  }
  ~GuardWorld() { World_Services = savedServices; }
  WorldServices savedServices{};
};

void BM_BeamBarrierAmong200(benchmark::State& state) {
  GuardWorld world;
  uint32_t seed = 12345;
  auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 8; };
  for (int i = 0; i < 200; ++i) {
    auto* o = new TimedDynamicObject;
    const int16_t z = static_cast<int16_t>(int(next() % 8000) - 4000);
    o->position = {static_cast<int16_t>(int(next() % 8000) - 4000), static_cast<int16_t>(next() % 400 - 300),
                   static_cast<int16_t>(z >= 0 ? z + 200 : z - 200)};
    o->velocity = {static_cast<int16_t>(next() % 600), 0, static_cast<int16_t>(next() % 600)};
    o->collisionRadius = 60;
  }
  auto* barrier = new BeamBarrier;
  barrier->length = 1200;
  barrier->OnCreated();
  size_t alive = 0;
  for (auto _ : state) barrier->Update(20000);
  for (ObjectListNode* n = ObjectManager_Current()->physical.First(); n; n = ObjectList_Next(n))
    alive += static_cast<DynamicObject*>(n->owner)->lifeState == 3;
  if (alive != 201) state.SkipWithError("a body crossed the beam");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BeamBarrierAmong200)->Unit(benchmark::kNanosecond);

void BM_TerrainDeformerShape(benchmark::State& state) {
  GuardWorld world;
  TerrainDeformer deformer;
  deformer.width = deformer.depth = 1024;
  deformer.drop = 300;
  deformer.morph = 2000;
  if (!deformer.Capture()) state.SkipWithError("no heights captured");
  const auto f = static_cast<int32_t>(state.range(0));
  for (auto _ : state) deformer.Apply(f);
  deformer.Apply(0);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TerrainDeformerShape)->Arg(32768)->Arg(65536)->Unit(benchmark::kNanosecond);

}  // namespace guardbench
