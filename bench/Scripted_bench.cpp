// The scripted level objects' hot paths, each section its class's.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "HandWorld.h"
#include "game/base/GameClock.h"
#include "game/base/Settings.h"
#include "game/landscape/Landscape.h"
#include "game/landscape/Map.h"
#include "game/objects/AreaField.h"
#include "game/objects/DynamicObject.h"
#include "kit/Windows/Graph2D/DrawList.h"
#include "kit/Windows/Net/Net.h"
#include "kit/core/ViewState.h"
#include "kit/model/ModelVertices.h"

namespace {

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

}  // namespace
